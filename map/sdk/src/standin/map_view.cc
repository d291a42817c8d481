// KMKMapView without the engine: keeps its annotations, zoom, tracking mode
// and user position, and draws a plain grid with the pins and the user's
// mark at their Web Mercator places for snapshots.
#include <algorithm>
#include <cmath>

#include "map/sdk/src/KMKMapView.h"
#include "platform/ui/graphics.h"

namespace ui = platform::ui;

KMKMapView::KMKMapView(const ui::Rect& frame) : ui::View(frame) {
  setClipsToBounds(true);
  setBackgroundColor(ui::Color::rgb255(236, 232, 222));
}

void KMKMapView::addAnnotations(const std::vector<std::shared_ptr<KMKPointAnnotation>>& annotations) {
  // Null entries are left out here because drawRect uses every stored annotation without a check.
  for (const auto& a : annotations)
    if (a) annotations_.push_back(a);
  setNeedsDisplay();
}

void KMKMapView::setShowsUserLocation(bool on) {
  showsUserLocation_ = on;
  setNeedsDisplay();
}

void KMKMapView::setUserTrackingMode(int mode) {
  trackingMode_ = std::clamp(mode, 0, 2);
  // With no user position yet the map stays where it is; the first updateLocationData then does
  // the centring.
  if (trackingMode_ != KMKUserTrackingModeNone && hasUser_) setCenterCoordinate(user_.location.coordinate);
}

void KMKMapView::setZoomLevel(float level) {
  // NaN would pass through std::clamp unchanged, as all its comparisons are false, and then spoil
  // every projected point.
  if (!std::isfinite(level)) return;
  zoomLevel_ = std::clamp(level, kMinZoomLevel, kMaxZoomLevel);
  setNeedsDisplay();
}

void KMKMapView::setCenterCoordinate(KMKCoordinate c) {
  if (!std::isfinite(c.latitude) || !std::isfinite(c.longitude)) return;
  // The Mercator y runs to infinity at the poles, so latitude stops at 85 degrees, the same limit
  // that convertCoordinate applies.
  center_ = {std::clamp(c.latitude, -85.0, 85.0), std::clamp(c.longitude, -180.0, 180.0)};
  setNeedsDisplay();
}

void KMKMapView::updateLocationData(const KMKUserLocation& userLocation) {
  user_ = userLocation;
  hasUser_ = true;
  if (trackingMode_ != KMKUserTrackingModeNone) setCenterCoordinate(user_.location.coordinate);
  setNeedsDisplay();
}

// Projects the point and the map centre into a unit square, scales their difference to the world's
// size at this zoom and adds it to the middle of the view. At zoom 3 the world is 256 * 8 = 2048
// wide, so a point 45 degrees east of the centre lands 45 / 360 * 2048 = 256 to the right of the
// middle.
ui::Point KMKMapView::convertCoordinate(KMKCoordinate c) const {
  auto project = [](KMKCoordinate p) {
    const double lat = std::clamp(p.latitude, -85.0, 85.0) * M_PI / 180.0;
    // Latitude 0 gives y = 0.5 and 85 gives about 0.002, so y grows southwards, as it does in the
    // view.
    return ui::Point{(p.longitude + 180.0) / 360.0, (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / M_PI) / 2.0};
  };
  const double worldSize = 256.0 * std::pow(2.0, zoomLevel_);
  const ui::Point a = project(c), b = project(center_);
  const ui::Rect r = bounds();
  return {r.size.width / 2 + (a.x - b.x) * worldSize, r.size.height / 2 + (a.y - b.y) * worldSize};
}

void KMKMapView::drawRect(const ui::Rect& rect) {
  ui::GraphicsContext* ctx = ui::currentContext();
  if (!ctx) return;
  const ui::Rect r = bounds();
  ctx->setStrokeColor(ui::Color::rgb255(210, 205, 195));
  ctx->setLineWidth(1);
  for (double x = 0; x < r.size.width; x += 32) {
    ctx->beginPath();
    ctx->moveToPoint(x, 0);
    ctx->addLineToPoint(x, r.size.height);
    ctx->strokePath();
  }
  for (double y = 0; y < r.size.height; y += 32) {
    ctx->beginPath();
    ctx->moveToPoint(0, y);
    ctx->addLineToPoint(r.size.width, y);
    ctx->strokePath();
  }
  ctx->setFillColor(ui::Color::red());
  for (const auto& a : annotations_) {
    ui::Point p = convertCoordinate(a->coordinate());
    // The pin's bottom middle, not its centre, sits on the coordinate.
    ctx->fillRect(ui::Rect(p.x - 4, p.y - 12, 8, 12));
  }
  // Drawn after the pins, so the user's mark lies on top of them; it needs both the switch and a
  // received position.
  if (showsUserLocation_ && hasUser_) {
    ui::Point p = convertCoordinate(user_.location.coordinate);
    ctx->setFillColor(ui::Color::blue());
    ctx->beginPath();
    ctx->addEllipseInRect(ui::Rect(p.x - 6, p.y - 6, 12, 12));
    ctx->fillPath();
  }
}
