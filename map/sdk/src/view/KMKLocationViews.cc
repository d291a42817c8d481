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
  setEnabled3D(true);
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
  // A tap on the icon selects; one on the border only clears the callout.
  const bool tapped = isEnabled() && internal().isSingleTap() && !touches.empty();
  internal().setSingleTap(false);
  platform::ui::View::touchesEnded_withEvent(touches, event);
  if (!tapped) return;
  platform::ui::Point p = touches.front()->locationInView(this);
  double w = bounds().size.width;
  double iw = image() ? image()->pixelWidth() : 0;
  double margin = (w - iw) / 2;
  if (margin <= 0 || Rect(margin, margin, iw, iw).contains(p))
    handleSingleTap();
  else
    KMKNotificationCenter::sharedInstance().defaultCenter()->postNotificationName(KMKNotificationClearPaopao);
}

SingleCircleView::SingleCircleView(const Rect& frame) : View(frame) { setBackgroundColor(std::nullopt); }

void SingleCircleView::drawRect(const Rect& r) {
  platform::ui::GraphicsContext* ctx = platform::ui::currentContext();
  if (!ctx) return;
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
