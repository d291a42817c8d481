// The map engine's one contact with the platform's location service: owns a
// platform location manager, filters its fixes, hands each accepted fix to
// the engine's device layer (VDeviceAPI::OnLocationUpdate) as WGS-84
// degrees, and posts headings and failures on the kit's notification
// centre. Made by the device layer through its location manager factory
// (InstallAsDeviceLocationManager). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "map/engine/dev/inc/vi/vos/VDeviceAPI.h"
#include "platform/foundation/value.h"
#include "platform/location/location.h"
#include "platform/location/location_manager.h"

class IphoneGPSMan : public _kestu_vi::IVLocationManager,
                     public platform::location::LocationManagerDelegate,
                     public std::enable_shared_from_this<IphoneGPSMan> {
 public:
  // Fixes older than this (seconds, negative) are dropped once one was kept.
  static constexpr double kMaxAge = -1.0;
  // Once a fix is kept, coarser fixes (metres) are dropped.
  static constexpr double kMaxAccuracy = 2000.0;

  // Makes the device layer create an IphoneGPSMan when the engine asks for
  // its location bridge.
  static void InstallAsDeviceLocationManager();

  IphoneGPSMan() = default;
  ~IphoneGPSMan() override;

  // A new manager (best accuracy, this as delegate); always-authorisation
  // when the access type is 1, else when-in-use; location and heading
  // updates on.
  void initializeLocation() override;
  // Updates off; the manager and the best fix let go.
  void unInitializeLocation() override;
  void initializeHeading();
  void unInitializeHeading();
  // Zero-filled, then kind 3 with the last kept fix, or kind 1.
  void getLastLocation(_kestu_vi::CVGpsDetailInfo* info) override;
  void setLocationAccessType(int type) override { accessType_ = static_cast<uint64_t>(type); }
  void startUpdatingLocation();
  // Also forgets the fix: getLastLocation answers kind 1 afterwards.
  void stopUpdatingLocation();
  void startUpdatingHeading();
  void stopUpdatingHeading();
  bool compassAvailable() const;

  // The platform manager's calls.
  void locationManager_didUpdateToLocation_fromLocation(platform::location::LocationManager& manager,
                                                        const platform::location::Location& newLocation,
                                                        const std::optional<platform::location::Location>&) override;
  void locationManager_didUpdateHeading(platform::location::LocationManager& manager,
                                        const platform::location::Heading& heading) override;
  void locationManager_didFailWithError(platform::location::LocationManager& manager,
                                        const platform::location::LocationError& error) override;

  const std::optional<platform::location::Location>& bestEffortAtLocation() const { return best_; }
  platform::location::LocationManager* locationManager() const { return manager_.get(); }
  uint64_t locationAccessType() const { return accessType_; }

 private:
  _kestu_vi::CVGpsDetailInfo Record(int kind) const;

  std::unique_ptr<platform::location::LocationManager> manager_;
  std::optional<platform::location::Location> best_;
  int32_t gotLocation_ = 0;
  uint64_t accessType_ = 0;
};

// A heading and a location error as the kit's notifications carry them in
// their userInfo ("heading", "error").
platform::foundation::Value KMKHeadingValue(const platform::location::Heading& heading);
platform::location::Heading KMKHeadingFromValue(const platform::foundation::Value& value);
platform::foundation::Value KMKErrorValue(const platform::location::LocationError& error);
platform::location::LocationError KMKErrorFromValue(const platform::foundation::Value& value);
