// Images laid flat on the map: placed at a position with an anchor at the
// level that shows them at their pixel size, or stretched over geographic
// bounds. The view draws nothing itself; the map view hands the overlay to
// the engine's ground layer. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "map/sdk/src/overlay/KMKOverlayView.h"
#include "platform/ui/image.h"

class KMKGroundOverlay : public KMKMultiPoint, public KMKOverlay, public std::enable_shared_from_this<KMKGroundOverlay> {
 public:
  // Placed by position: no points; the level is kept in single precision.
  static std::shared_ptr<KMKGroundOverlay> groundOverlayWithPosition_zoomLevel_anchor_icon(KMKLocationCoordinate pt,
                                                                                          double zoomLevel,
                                                                                          platform::ui::Point anchor,
                                                                                          platform::ui::ImagePtr icon);
  // Placed by bounds: the four corners, north-west first, counter-clockwise.
  static std::shared_ptr<KMKGroundOverlay> groundOverlayWithBounds_icon(const KMKCoordinateBounds& bound,
                                                                       platform::ui::ImagePtr icon);

  // The points of the coordinates, as a polyline builds them.
  void initWithCoordinates_count(const KMKLocationCoordinate* coords, uint64_t count) {
    SetPointsFromCoordinates(coords, count);
  }

  KMKLocationCoordinate pt() const { return pt_; }
  void setPt(KMKLocationCoordinate p) { pt_ = p; }
  platform::ui::Point anchor() const { return anchor_; }
  void setAnchor(platform::ui::Point a) { anchor_ = a; }
  KMKCoordinateBounds bound() const { return bounds_; }
  void setBound(const KMKCoordinateBounds& b) { bounds_ = b; }
  const platform::ui::ImagePtr& icon() const { return icon_; }
  // A different image replacing an earlier one posts "KMKGroundOverlayUpdate"
  // on the kit's centre with the overlay as object.
  void setIcon(platform::ui::ImagePtr icon);
  float zoomLevel() const { return zoomLevel_; }
  bool isCenterPt() const { return isCenterPt_; }

  // Placement fields the map view fills when it hands the image over.
  int32_t left = 0, bottom = 0, width = 0, height = 0;

  // Null for a position-placed overlay.
  KMKMapRect boundingMapRect() override { return PointsBound(); }
  // Considered on every frame.
  bool respondsToIntersectsMapRect() const override { return true; }
  bool intersectsMapRect(const KMKMapRect&) override { return true; }

 private:
  KMKLocationCoordinate pt_{0, 0};
  platform::ui::Point anchor_{0, 0};
  KMKCoordinateBounds bounds_{};
  platform::ui::ImagePtr icon_;
  float zoomLevel_ = 0;
  bool isCenterPt_ = false;
};

class KMKGroundOverlayView : public KMKOverlayView {
 public:
  // Null unless the overlay is a ground overlay.
  static std::shared_ptr<KMKGroundOverlayView> initWithOverlay(const std::shared_ptr<KMKOverlay>& overlay);
  static std::shared_ptr<KMKGroundOverlayView> initWithGroundOverlay(const std::shared_ptr<KMKOverlay>& overlay);
  explicit KMKGroundOverlayView(std::shared_ptr<KMKOverlay> overlay) : KMKOverlayView(std::move(overlay)) {}
  std::shared_ptr<KMKGroundOverlay> groundOverlay() const {
    return std::dynamic_pointer_cast<KMKGroundOverlay>(overlay());
  }
};
