// The location manager: authorisation, position and heading updates from the
// device's position source (a fixed point or a track file replayed by the
// platform clock), and what tests push. Main thread only; the delegate is
// called on the main run loop, never inside the call that caused it, and
// never after the matching stop.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/location/location.h"

namespace platform::location {

class LocationManager;

class LocationManagerDelegate {
 public:
  virtual ~LocationManagerDelegate() = default;
  // New fixes, oldest first. Called instead of the one-fix form below when
  // respondsToDidUpdateLocations() answers true.
  virtual bool respondsToDidUpdateLocations() const { return false; }
  virtual void locationManager_didUpdateLocations(LocationManager& manager, const std::vector<Location>& locations) {}
  // One new fix and the one before it (none for the first since start).
  virtual void locationManager_didUpdateToLocation_fromLocation(LocationManager& manager, const Location& newLocation,
                                                                const std::optional<Location>& oldLocation) {}
  virtual void locationManager_didUpdateHeading(LocationManager& manager, const Heading& heading) {}
  // kLocationErrorDenied when the application may not locate (updates stop),
  // kLocationErrorLocationUnknown when no position can be had for now.
  virtual void locationManager_didFailWithError(LocationManager& manager, const LocationError& error) {}
  virtual void locationManager_didChangeAuthorizationStatus(LocationManager& manager, AuthorizationStatus status) {}
};

class LocationManager {
 public:
  LocationManager();
  ~LocationManager();

  // The application's authorisation (process-wide).
  static AuthorizationStatus authorizationStatus();
  static bool locationServicesEnabled();
  static bool headingAvailable();

  // Not owned; called while it lives.
  void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate);
  std::weak_ptr<LocationManagerDelegate> delegate() const;

  // Asks the user when the status is not determined; the answer comes from
  // the location settings and is reported to every manager's delegate.
  void requestWhenInUseAuthorization();
  void requestAlwaysAuthorization();

  double desiredAccuracy() const;
  void setDesiredAccuracy(double metres);
  // Metres a fix must lie from the last delivered one; kDistanceFilterNone
  // (or any value <= 0) delivers every fix.
  double distanceFilter() const;
  void setDistanceFilter(double metres);
  // Degrees a heading must turn; kHeadingFilterNone delivers every heading.
  double headingFilter() const;
  void setHeadingFilter(double degrees);

  // Updates begin once the application is authorised; a denied or
  // restricted application (or switched-off location services) gets
  // kLocationErrorDenied instead.
  void startUpdatingLocation();
  void stopUpdatingLocation();
  // Nothing happens without a heading sensor.
  void startUpdatingHeading();
  void stopUpdatingHeading();
  bool isUpdatingLocation() const;
  bool isUpdatingHeading() const;

  // The last fix and heading delivered to this manager.
  std::optional<Location> location() const;
  std::optional<Heading> heading() const;

  LocationManager(const LocationManager&) = delete;
  LocationManager& operator=(const LocationManager&) = delete;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The device's side, for tests and tools. Main thread.
class LocationSimulator {
 public:
  // The device is now at `location` (a zero timestamp means now); every
  // manager updating locations hears of it.
  static void pushLocation(const Location& location);
  // The compass now reads `heading` (a zero timestamp means now).
  static void pushHeading(const Heading& heading);
  // Every manager updating locations fails with `code` (the fix stays).
  static void failWithError(int code, const std::string& description = "");
  // The user changed the application's authorisation in the settings.
  static void setAuthorizationStatus(AuthorizationStatus status);
  // The track starts again from its first point now.
  static void restartTrack();
  // Everything back to the settings' state; managers keep running.
  static void reset();
};

}  // namespace platform::location
