// The map kit's location service and the user-location record it hands to
// its delegate. The service starts and stops the engine's location
// component (shared by every service of the process) and reports the
// device's position in the kit's coordinate system (qx09: WGS-84 through
// GCJ-02), at most once a scan span, and its heading. Main thread; the
// delegate is called from the main run loop.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/notification_center.h"
#include "platform/location/location.h"

// The user's position as the kit reports it. The service's delegate always
// gets the same record, updated in place.
class KMKUserLocation {
 public:
  KMKUserLocation() = default;
  KMKUserLocation(const KMKUserLocation&) = default;
  KMKUserLocation& operator=(const KMKUserLocation&) = default;
  virtual ~KMKUserLocation() = default;
  // The last fix in qx09 degrees; before the first its horizontal accuracy
  // is -1 (no fix). Kept after the service stops.
  platform::location::Location location;
  // The last heading; none before the first.
  std::optional<platform::location::Heading> heading;
  std::string title = "我的位置";
  std::string subtitle;
  // True while the started component has no fix; false after every fix.
  bool updating = false;
  bool isUpdating() const { return updating; }
  bool hasLocation() const { return location.horizontalAccuracy >= 0; }
};

// The service's own record: a user of the engine location component for
// as long as it lives. Main thread.
class KMKLocationServiceInternal : public KMKUserLocation,
                                   public std::enable_shared_from_this<KMKLocationServiceInternal> {
 public:
  KMKLocationServiceInternal();
  ~KMKLocationServiceInternal() override;
  KMKLocationServiceInternal(const KMKLocationServiceInternal&) = delete;
  KMKLocationServiceInternal& operator=(const KMKLocationServiceInternal&) = delete;

  // Observes the component's fixes and the device's headings, sets the
  // access type from the Info settings' usage descriptions and starts the
  // component; false when it does not exist.
  bool startService();
  bool stopService();
  void registNotifier();
  void unregistNotifier();
  // A fix from the component: the record takes it and
  // KMKNotificationLocationDidUpdate is posted with this record as object.
  void updateLocationInfo(const platform::foundation::Notification& notification);
  void onNotificationLocationUpdateHeading(const platform::foundation::Notification& notification);

  // 1 (always) when the Info settings have "NSLocationAlwaysUsageDescription"
  // and no "NSLocationWhenInUseUsageDescription", else 2 (when in use).
  static int accessTypeFromInfo();

 private:
  int state_ = 0;
};

class KMKLocationServiceDelegate {
 public:
  virtual ~KMKLocationServiceDelegate() = default;
  virtual void willStartLocatingUser() {}
  virtual void didStopLocatingUser() {}
  virtual void didUpdateUserLocation(const std::shared_ptr<KMKUserLocation>& userLocation) {}
  virtual void didUpdateUserHeading(const std::shared_ptr<KMKUserLocation>& userLocation) {}
  virtual void didFailToLocateUserWithError(const platform::location::LocationError& error) {}
};

class KMKLocationService : public std::enable_shared_from_this<KMKLocationService> {
 public:
  // Does nothing until started; owns its user-location record.
  KMKLocationService();
  ~KMKLocationService();
  KMKLocationService(const KMKLocationService&) = delete;
  KMKLocationService& operator=(const KMKLocationService&) = delete;

  // Not retained.
  void setDelegate(std::weak_ptr<KMKLocationServiceDelegate> delegate) { delegate_ = std::move(delegate); }
  std::weak_ptr<KMKLocationServiceDelegate> delegate() const { return delegate_; }
  // Starts the updates and sends willStartLocatingUser; afterwards every fix,
  // heading and failure. Nothing is sent when they cannot start.
  void startUserLocationService();
  // Stops them and sends didStopLocatingUser; no callback follows.
  void stopUserLocationService();

  std::shared_ptr<KMKUserLocation> userLocation() const { return internal_; }

  void onNotificationLocationDidUpdate(const platform::foundation::Notification& notification);
  void onNotificationLocationDidUpdateHeading(const platform::foundation::Notification& notification);
  void onNotificationLocationFail(const platform::foundation::Notification& notification);

 private:
  void registNotifier();
  void unregistNotifier();
  std::shared_ptr<KMKLocationServiceInternal> internal_;
  std::weak_ptr<KMKLocationServiceDelegate> delegate_;
};

// The map view's own copy of the user's position, shown as its user-location
// annotation.
class KMKUserLocationInternal {
 public:
  platform::location::Location location;
  std::optional<platform::location::Heading> heading;
  std::string title = "我的位置";
  std::string subtitle;
  bool isUpdating = false;
  platform::location::Coordinate2D coordinate() const { return location.coordinate; }
};

// Display settings of the user-location view.
struct KMKLocationViewDisplayParam {
  float locationViewOffsetX = 0;  // points
  float locationViewOffsetY = 0;
  bool isAccuracyCircleShow = true;
  bool isRotateAngleValid = true;
  std::string locationViewImgName;  // "" for the kit's own image
};
