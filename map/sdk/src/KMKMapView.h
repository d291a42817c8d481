// The public map view: annotations, zoom, user tracking and the user's
// position mark. Main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "map/sdk/src/KMKLocationService.h"
#include "map/sdk/src/KMKSearchTypes.h"
#include "map/sdk/src/shape/KMKShape.h"
#include "platform/ui/view.h"

// A shape at a coordinate of its own.
class KMKPointAnnotation : public KMKShape {
 public:
  KMKCoordinate coordinate() const override { return coordinate_; }
  void setCoordinate(KMKCoordinate c) override { coordinate_ = c; }

 private:
  KMKCoordinate coordinate_{0, 0};
};

class KMKMapView;

class KMKMapViewDelegate {
 public:
  virtual ~KMKMapViewDelegate() = default;
};

enum KMKUserTrackingMode : int { KMKUserTrackingModeNone = 0, KMKUserTrackingModeFollow = 1, KMKUserTrackingModeFollowWithHeading = 2 };

class KMKMapView : public platform::ui::View {
 public:
  static constexpr float kMinZoomLevel = 3.0f;
  static constexpr float kMaxZoomLevel = 19.0f;

  explicit KMKMapView(const platform::ui::Rect& frame);

  void setDelegate(KMKMapViewDelegate* delegate) { delegate_ = delegate; }  // not owned
  KMKMapViewDelegate* delegate() const { return delegate_; }

  // Shows a view (a red pin) for each.
  void addAnnotations(const std::vector<std::shared_ptr<KMKPointAnnotation>>& annotations);
  const std::vector<std::shared_ptr<KMKPointAnnotation>>& annotations() const { return annotations_; }

  void setShowsUserLocation(bool on);
  bool showsUserLocation() const { return showsUserLocation_; }
  void setUserTrackingMode(int mode);
  int userTrackingMode() const { return trackingMode_; }
  // Clamped to kMinZoomLevel..kMaxZoomLevel.
  void setZoomLevel(float level);
  float zoomLevel() const { return zoomLevel_; }
  KMKCoordinate centerCoordinate() const { return center_; }
  void setCenterCoordinate(KMKCoordinate c);

  // Copies the record into the user position; follow modes centre the map on it.
  void updateLocationData(const KMKUserLocation& userLocation);
  const KMKUserLocation& userLocation() const { return user_; }
  bool hasUserLocation() const { return hasUser_; }

  // Screen point of a coordinate (Web Mercator at the zoom level).
  platform::ui::Point convertCoordinate(KMKCoordinate c) const;
  void drawRect(const platform::ui::Rect& rect) override;

 private:
  KMKMapViewDelegate* delegate_ = nullptr;
  std::vector<std::shared_ptr<KMKPointAnnotation>> annotations_;
  bool showsUserLocation_ = false;
  int trackingMode_ = 0;
  float zoomLevel_ = 12.0f;
  KMKCoordinate center_{39.915, 116.404};
  KMKUserLocation user_;
  bool hasUser_ = false;
};
