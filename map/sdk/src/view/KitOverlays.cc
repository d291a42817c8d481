/*
 * Keeps the scale bar and the compass in step with the map. Drawing the scale overlay calls its
 * delegate, the scale view, which measures the map, picks a round distance, resizes itself and
 * asks to be repainted. Drawing the compass overlay makes its view read the map status and turn
 * the needle or fade out. The scale view owns its overlay and the compass overlay owns its view;
 * the links back, and those to the map, are weak, so no ownership cycle forms.
 */
#include "map/sdk/src/view/KitOverlays.h"

#include <algorithm>
#include <cmath>

#include "map/engine/dev/src/app/map/geom/VPointRect.h"
#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/engine/dev/src/app/map/layers/IVMapbaseInterface.h"
#include "map/engine/dev/src/app/map/layers/MapCamera.h"
#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"
#include "map/engine/dev/src/app/map/core/KMSDKDeviceInfo.h"
#include "map/sdk/src/view/KMKBundle.h"
#include "map/sdk/src/view/TapDetectingView.h"
#include "platform/ui/animation.h"
#include "platform/ui/graphics.h"
#include "platform/ui/text_layout.h"

using platform::ui::Rect;

namespace {

struct ScaleStep {
  int distance;
  const char* text;
};

// Indexed by whole zoom level, 1 to 19; entry 0 is a filler. Distance and text of an entry must
// agree, since the bar's length comes from one and its caption from the other.
const ScaleStep kScaleSteps[20] = {
    {0, ""},           {10000000, "10000公里"}, {5000000, "5000公里"}, {2000000, "2000公里"}, {1000000, "1000公里"},
    {500000, "500公里"}, {200000, "200公里"},     {100000, "100公里"},   {50000, "50公里"},     {25000, "25公里"},
    {20000, "20公里"},   {10000, "10公里"},       {5000, "5公里"},       {2000, "2公里"},       {1000, "1公里"},
    {500, "500米"},      {200, "200米"},          {100, "100米"},        {50, "50米"},          {20, "20米"},
};

platform::ui::TextStyle ScaleTextStyle() {
  platform::ui::TextStyle style;
  style.font = platform::ui::Font::systemFontOfSize(9);
  return style;
}

}  // namespace

void MapScaleOverlay::draw() {
  if (auto d = delegate.lock()) d->updateScale();
}

std::shared_ptr<BaseMapScaleView> BaseMapScaleView::initWithFrame_andMapView(
    const Rect& frame, const std::shared_ptr<KitOverlayMapView>& map) {
  auto view = std::make_shared<BaseMapScaleView>(frame);
  view->setBackgroundColor(std::nullopt);
  view->matchInternalMap = map;
  view->scaleLay_ = std::make_shared<MapScaleOverlay>(map);
  // The delegate is a weak pointer to the view, which is why this is done here and not in the
  // constructor. It must be set before the draw below, which would otherwise update nothing.
  view->scaleLay_->delegate = std::static_pointer_cast<BaseOverlayDelegate>(view);
  if (map) map->addOverLay(view->scaleLay_);
  view->scaleLay_->show(true);
  view->scaleLay_->draw();
  return view;
}

BaseMapScaleView::~BaseMapScaleView() {
  // The map may be gone before the view; then there is nothing to remove the overlay from.
  if (auto map = matchInternalMap.lock()) map->removeOverLay(scaleLay_);
}

void BaseMapScaleView::setMapScaleShow(bool on) { scaleLay_->show(on); }

int BaseMapScaleView::getScaleDistance(int index) {
  if (index < 1 || index > 19) return 0;
  return kScaleSteps[index].distance * KMSDKDeviceInfo::pixelScale();
}

std::string BaseMapScaleView::getScaleText(int index) {
  if (index < 1 || index > 19) return "";
  return kScaleSteps[index].text;
}

bool BaseMapScaleView::GetScaleData(double* metresPerUnit) {
  auto map = matchInternalMap.lock();
  _kestu_framework::IVMapbaseInterface* control = map ? map->getCMapControl() : nullptr;
  if (!control || !control->GetCamera()) return false;
  int sx = 0, sy = 0;
  if (!control->GetCamera()->WorldToScreenInt(0, 0, 0, &sx, &sy)) return false;
  double a[2] = {0, 0}, b[2] = {0, 0};
  if (!control->ScreenToGeo(_kestu_vi::VPackPoint(sx, sy), a)) return false;
  // Measuring across 10 screen units and dividing evens out the rounding to whole pixels: points
  // 50 metres apart give 5 metres per unit. The output is written only on success, so callers must
  // check the result first.
  if (!control->ScreenToGeo(_kestu_vi::VPackPoint(sx + 10, sy), b)) return false;
  *metresPerUnit = MapPointDistance(a[0], a[1], b[0], b[1]) / 10;
  return true;
}

void BaseMapScaleView::updateScale() {
  auto map = matchInternalMap.lock();
  if (!map) return;
  double level = map->getMapStatus().m_fLevel;
  // Skips the measuring while the level stands still, but a frame of width 50 or less is worked
  // out again on each draw.
  if (std::fabs(level - fMapLevel_) < 1e-6 && frame().size.width > 50) return;
  fMapLevel_ = level;
  Rect f = frame();
  double m = 0;
  // Written as a negated comparison so that a NaN is refused along with zero and negative values
  // before the division.
  if (!GetScaleData(&m) || !(m > 0)) return;
  int i = static_cast<int>(std::floor(level));
  double w = getScaleDistance(i) / m;
  // A bar over 160 moves on to the next, shorter distance. With a pixel scale of 1, level 14.6 and
  // 5 metres per unit, entry 14 gives 1000 / 5 = 200, so entry 15 is used: 500 / 5 = 100.
  if (w > 160) {
    ++i;
    w = getScaleDistance(i) / m;
  }
  if (std::isnan(w)) w = 30;
  scaleFrame_ = Rect(f.origin.x, f.origin.y, w, f.size.height);
  setHidden(false);
  scaleText_ = getScaleText(i);
  double textWidth = platform::ui::measureText(scaleText_, ScaleTextStyle()).width;
  setFrame(Rect(f.origin.x, f.origin.y, std::max(w, scaleText_.empty() ? 0.0 : textWidth), f.size.height));
  setNeedsDisplay();
}

void BaseMapScaleView::setFrame(const Rect& frame) {
  View::setFrame(frame);
  // drawRect takes the bar's length and height from scaleFrame_, so setting a frame resets them
  // too.
  scaleFrame_ = frame;
}

void BaseMapScaleView::drawRect(const Rect&) {
  platform::ui::GraphicsContext* ctx = platform::ui::currentContext();
  if (!ctx) return;
  double w = scaleFrame_.size.width, h = scaleFrame_.size.height;
  ctx->setStrokeColor(platform::ui::Color::black());
  ctx->setLineWidth(2);
  ctx->beginPath();
  ctx->moveToPoint(0, h - 2);
  ctx->addLineToPoint(w, h - 2);
  // The end ticks sit 1 inside the edges because the stroke is 2 wide: for w = 100 they cover 0 to
  // 2 and 98 to 100. They start at 10 to leave room for the text above.
  ctx->moveToPoint(1, 10);
  ctx->addLineToPoint(1, h - 1);
  ctx->moveToPoint(w - 1, 10);
  ctx->addLineToPoint(w - 1, h - 1);
  ctx->strokePath();
  platform::ui::TextStyle style = ScaleTextStyle();
  style.alignment = platform::ui::TextAlignment::center;
  double tw = platform::ui::measureText(scaleText_, style).width;
  ctx->drawText(scaleText_, Rect((bounds().size.width - tw) / 2, 0, tw, h), style);
}

std::shared_ptr<CompassOverlay> CompassOverlay::initWithMapView(const std::shared_ptr<KitOverlayMapView>& map) {
  // The compass view needs a weak pointer to the overlay, so it is made here. An overlay built by
  // the constructor alone has no view, and draw and the position methods would dereference null.
  auto overlay = std::make_shared<CompassOverlay>(map);
  overlay->compass_ = std::make_shared<CompassView>();
  overlay->compass_->init(map ? map->tapDectectView() : nullptr, map, overlay);
  return overlay;
}

CompassOverlay::~CompassOverlay() {
  if (compass_) compass_->removeFromSuperview();
}

void CompassOverlay::showCompassView(bool on) {
  show(on);
  if (!on) compass_->setHidden(true);
}

void CompassOverlay::setCompassPosition(platform::ui::Point p) {
  Rect f = compass_->frame();
  compass_->setFrame(Rect(p, f.size));
}

platform::ui::Point CompassOverlay::getCompassPosition() const { return compass_->frame().origin; }

void CompassOverlay::draw() { compass_->update(); }

void CompassView::init(const std::shared_ptr<TapDetectingView>& host, std::weak_ptr<KitOverlayMapView> map,
                       std::weak_ptr<CompassOverlay> overlay) {
  setFrame(Rect(10, 10, 39, 39));
  tapDetectingView_ = host;
  matchInternalMap_ = std::move(map);
  compassLay_ = std::move(overlay);
  auto place = [this](const char* name) {
    auto iv = std::make_shared<platform::ui::ImageView>(BundleUtil::getImageSource(name));
    iv->sizeToFit();
    Rect f = iv->frame();
    // Centres the image in the 39 by 39 view; one 29 wide starts at x = 5. Alpha 0 keeps it
    // invisible until update finds the map turned or tilted.
    iv->setFrame(Rect((39 - f.size.width) / 2, (39 - f.size.height) / 2, f.size.width, f.size.height));
    iv->setAlpha(0);
    addSubview(iv);
    return iv;
  };
  // The background goes in first so that the needle lies above it.
  compassBackGroundView_ = place("icon_compass_background");
  compassView_ = place("icon_compass");
  if (host) host->addSubview(shared_from_this());
  setUserInteractionEnabled(false);
}

void CompassView::update() {
  auto map = matchInternalMap_.lock();
  if (!map) return;
  _kestu_framework::CMapStatus status = map->getMapStatus();
  double r = status.m_fRotation, o = status.m_fOverlook;
  if (std::fabs(r) + std::fabs(o) < 1e-6) {
    compassView_->layer().transform = platform::ui::Transform3D::identity();
    hideCompassAnimation();
    return;
  }
  // A fade still running from hideCompassAnimation is stopped before the alpha is put back to 1.
  platform::ui::Animator::removeAllAnimations(compassView_.get());
  platform::ui::Animator::removeAllAnimations(compassBackGroundView_.get());
  compassView_->setAlpha(1);
  compassBackGroundView_->setAlpha(1);
  setUserInteractionEnabled(true);
  float rz = static_cast<float>(-r * M_PI / 180), rx = static_cast<float>(-o * M_PI / 180);
  compassView_->layer().transform = platform::ui::Transform3D::rotation(rz, 0, 0, 1).concat(
      platform::ui::Transform3D::rotation(rx, 1, 0, 0));
}

void CompassView::hideCompassAnimation() {
  // The fade sets the needle's alpha to 0 at once, so later frames with an upright map return here
  // instead of starting it again.
  if (!(compassView_->alpha() > 0) || platform::ui::Animator::inAnimationBlock()) return;
  std::weak_ptr<View> weak = weak_from_this();
  auto needle = compassView_, dial = compassBackGroundView_;
  platform::ui::Animator::beginAnimations_context("hidecompass", nullptr);
  platform::ui::Animator::setAnimationDuration(1.0);
  platform::ui::Animator::setAnimationDidStopHandler([weak](const std::string&, bool finished, void*) {
    // A fade cut short by update must leave touches on, as the compass is showing again. The weak
    // pointer keeps the handler from extending the view's life.
    if (!finished) return;
    if (auto self = weak.lock()) self->setUserInteractionEnabled(false);
  });
  needle->setAlpha(0);
  dial->setAlpha(0);
  platform::ui::Animator::commitAnimations();
}

void CompassView::onClickCompass() {
  auto overlay = compassLay_.lock();
  auto d = overlay ? overlay->delegate.lock() : nullptr;
  // A delegate returning true has dealt with the click itself. The notification below is posted in
  // either case.
  if (!d || !d->onClickCompass()) {
    if (auto map = matchInternalMap_.lock()) map->setMapTo2D();
  }
  KMKNotificationCenter::sharedInstance().defaultCenter()->postNotificationName(KMKNotificationClickCompass);
}

void CompassView::touchesBegan_withEvent(const platform::ui::TouchSet&, const platform::ui::Event&) {
  onClickCompass();
}
