// The map kit's location service and the user-location record it hands to
// its delegate. Main thread; callbacks arrive on the main run loop.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/location/location.h"

// The user's position as the kit reports it.
class KMKUserLocation {
 public:
  platform::location::Location location;
  std::optional<platform::location::Heading> heading;
  std::string title;
  std::string subtitle;
  bool updating = false;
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
  void setDelegate(std::weak_ptr<KMKLocationServiceDelegate> delegate);
  // Starts position (and heading) updates; sends willStartLocatingUser when
  // they start, then every update and failure. Nothing when they cannot start.
  void startUserLocationService();
  // Stops them and sends didStopLocatingUser; no callback follows.
  void stopUserLocationService();

  const std::shared_ptr<KMKUserLocation>& userLocation() const { return userLocation_; }

  struct Impl;

 private:
  std::shared_ptr<KMKUserLocation> userLocation_;
  std::shared_ptr<Impl> impl_;
};
