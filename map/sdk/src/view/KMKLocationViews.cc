/*
 * Shows the user's position as an annotation view and draws its accuracy circle. The icon comes
 * from the kit's bundle and follows the map's tracking mode. A finished tap passes through the
 * base class first, then either selects the annotation and bounces its callout or posts
 * KMKNotificationClearPaopao. The circle is a separate view that paints itself and takes the map's
 * turn and tilt into its layer transform.
 */
#include "map/sdk/src/view/KMKLocationViews.h"

#include <cmath>

#include "map/sdk/src/KMKMapView.h"
#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"
#include "map/sdk/src/view/KMKBundle.h"
#include "platform/ui/animation.h"
#include "platform/ui/graphics.h"

using platform::ui::Rect;

namespace {

platform::ui::ImagePtr KitImage(const char* relative) {
  auto path = MapBundlePath(relative);
  return path ? platform::ui::Image::fromFile(*path) : nullptr;
}

}  // namespace

LocationView::LocationView(std::shared_ptr<KMKShape> annotation, std::string reuseIdentifier)
    : KMKAnnotationView(std::move(annotation), std::move(reuseIdentifier)) {
  setEnabled(true);
  setEnabled3D(true);
  setCanShowCallout(true);
  setImage(KitImage("images/icon_center_point.png"));
}

void LocationView::updateLocationImageByMode() {
  auto map = mapView.lock();
  if (!map) return;
  switch (map->userTrackingMode()) {
    case 0: setImage(KitImage("images/icon_center_point.png")); break;
    case 1: setImage(KitImage("images/lumnavi_icon_location_fixed.png")); break;
    case 2: setImage(nullptr); break;
    default: break;
  }
}

void LocationView::touchesEnded_withEvent(const platform::ui::TouchSet& touches, const platform::ui::Event& event) {
  KMKAnnotationView::touchesEnded_withEvent(touches, event);
  if (!isEnabled() || !internal().isSingleTap() || touches.empty()) return;
  platform::ui::Point p = touches.front()->locationInView(this);
  double w = bounds().size.width;
  double iw = image() ? image()->pixelWidth() : 0;
  // The icon counts as a centred square of side iw. A view 60 wide with an icon of 20 gives a
  // margin of 20, so taps from 20 to 40 on both axes select. An icon as wide as the view leaves no
  // margin and the whole view selects.
  double margin = (w - iw) / 2;
  if (margin <= 0 || Rect(margin, margin, iw, iw).contains(p))
    handleSingleTap();
  else
    KMKNotificationCenter::sharedInstance().defaultCenter()->postNotificationName(KMKNotificationClearPaopao);
  // Cleared once handled, so the same tap is not acted on twice.
  internal().setSingleTap(false);
}

void LocationView::handleSingleTap() {
  if (!isEnabled() || isSelected()) return;
  // The view must be owned by a shared pointer, as initWithAnnotation_reuseIdentifier makes it;
  // the notification carries that pointer.
  auto self = std::static_pointer_cast<LocationView>(shared_from_this());
  KMKNotificationCenter::sharedInstance().defaultCenter()->postNotificationName(KMKNotificationSelectAnnotationView,
                                                                                 self);
  if (auto callout = paopaoView()) {
    platform::ui::KeyframeAnimation a;
    a.keyPath = "transform.scale";
    a.duration = 0.6;
    // Times are fractions of the duration and pair with the values by index, so both lists must
    // stay equally long. The scale peaks at 1.2 after 0.18 s (0.3 of 0.6) and settles at 1.
    a.keyTimes = {0, 0.2, 0.3, 0.45, 0.5, 0.65, 0.7, 0.77, 0.8, 0.91, 0.94, 1.0};
    a.values = {0, 1.15, 1.2, 0.85, 0.8, 1.05, 1.1, 0.98, 0.95, 1.02, 1.05, 1.0};
    platform::ui::Animator::addKeyframeAnimation(callout.get(), "paopaoAnimation", std::move(a));
  }
}

SingleCircleView::SingleCircleView(const Rect& frame) : View(frame) { setBackgroundColor(std::nullopt); }

void SingleCircleView::drawRect(const Rect& r) {
  platform::ui::GraphicsContext* ctx = platform::ui::currentContext();
  if (!ctx) return;
  // The inset of 2 keeps the 1.6 wide outline inside the rectangle: 100 by 100 gives an oval of 96
  // by 96. Widths up to 4 have no room for it.
  Rect oval = r.size.width > 4 ? Rect(r.origin.x + 2, r.origin.y + 2, r.size.width - 4, r.size.height - 4)
                               : Rect(0, 0, r.size.width, r.size.width);
  ctx->beginPath();
  ctx->addEllipseInRect(oval);
  ctx->setFillColor(platform::ui::Color::rgba(0.73, 0.9, 1.0, 0.47));
  ctx->fillPath();
  ctx->beginPath();
  ctx->addEllipseInRect(oval);
  ctx->setStrokeColor(platform::ui::Color::rgba(0.463, 0.635, 0.86, 1.0));
  ctx->setLineWidth(1.6);
  ctx->strokePath();
}

void SingleCircleView::update3DView_overlook(float rotation, float overlook) {
  if (std::fabs(rotation) + std::fabs(overlook) < 1e-6) {
    layer().transform = platform::ui::Transform3D::identity();
    return;
  }
  setUserInteractionEnabled(true);
  float rx = static_cast<float>(-overlook * M_PI / 180), rz = static_cast<float>(-rotation * M_PI / 180);
  layer().transform =
      platform::ui::Transform3D::rotation(rx, 1, 0, 0).concat(platform::ui::Transform3D::rotation(rz, 0, 0, 1));
}
