/*
 * Builds ground overlays in two forms, told apart by isCenterPt_: one placed by a point, zoom
 * level and anchor, the other by its bounds. Replacing an overlay's icon is announced by a
 * notification, and the view makers at the end wrap an overlay in its view.
 */
#include "map/sdk/src/overlay/KMKGroundOverlay.h"

#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"

std::shared_ptr<KMKGroundOverlay> KMKGroundOverlay::groundOverlayWithPosition_zoomLevel_anchor_icon(
    KMKLocationCoordinate pt, double zoomLevel, platform::ui::Point anchor, platform::ui::ImagePtr icon) {
  auto o = std::make_shared<KMKGroundOverlay>();
  o->zoomLevel_ = static_cast<float>(zoomLevel);
  o->pt_ = pt;
  o->anchor_ = anchor;
  o->icon_ = std::move(icon);
  o->isCenterPt_ = true;
  return o;
}

std::shared_ptr<KMKGroundOverlay> KMKGroundOverlay::groundOverlayWithBounds_icon(const KMKCoordinateBounds& b,
                                                                                 platform::ui::ImagePtr icon) {
  auto o = std::make_shared<KMKGroundOverlay>();
  o->bounds_ = b;
  o->isCenterPt_ = false;
  o->icon_ = std::move(icon);
  // The order is north-west, south-west, south-east, north-east: (20, 30), (10, 30), (10, 40),
  // (20, 40) for latitudes 10 to 20 and longitudes 30 to 40.
  const KMKLocationCoordinate corners[4] = {{b.northEast.latitude, b.southWest.longitude},
                                            {b.southWest.latitude, b.southWest.longitude},
                                            {b.southWest.latitude, b.northEast.longitude},
                                            {b.northEast.latitude, b.northEast.longitude}};
  o->initWithCoordinates_count(corners, 4);
  return o;
}

void KMKGroundOverlay::setIcon(platform::ui::ImagePtr icon) {
  if (icon == icon_) return;
  // A first icon is set silently, while swapping an icon for null counts as a replacement.
  const bool replaced = icon_ != nullptr;
  icon_ = std::move(icon);
  // Null when no shared pointer owns the overlay; the icon then changes without a notification.
  auto self = weak_from_this().lock();
  if (!replaced || !self) return;
  KMKNotificationCenter::sharedInstance().defaultCenter()->postNotificationName(KMKGroundOverlayUpdate, self);
}

std::shared_ptr<KMKGroundOverlayView> KMKGroundOverlayView::initWithOverlay(const std::shared_ptr<KMKOverlay>& o) {
  // A null overlay fails this cast too; initWithGroundOverlay makes no such check.
  if (!std::dynamic_pointer_cast<KMKGroundOverlay>(o)) return nullptr;
  return std::make_shared<KMKGroundOverlayView>(o);
}

std::shared_ptr<KMKGroundOverlayView> KMKGroundOverlayView::initWithGroundOverlay(
    const std::shared_ptr<KMKOverlay>& o) {
  return std::make_shared<KMKGroundOverlayView>(o);
}
