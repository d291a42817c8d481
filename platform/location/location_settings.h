// What the location service needs beyond the device's position source:
// the authorisation state and the user's answer, the services switch and the
// compass.
#pragma once

#include <string>

#include "platform/location/location.h"

namespace platform::location {

struct LocationSettings {
  // The state before the application asks.
  AuthorizationStatus authorizationStatus = AuthorizationStatus::NotDetermined;
  // What the user answers when asked (the kind asked for, or Denied).
  bool userAllowsLocation = true;
  // Location services switched on for the whole device.
  bool locationServicesEnabled = true;
  // A compass is present.
  bool headingAvailable = true;
  // True minus magnetic north, degrees (east positive).
  double magneticDeclination = 0;
  // Accuracy reported with headings, degrees.
  double headingAccuracy = 10;
  // A replayed track starts again after its last point, one final-leg
  // interval later (points at 0, 1, 2 s repeat every 3 s).
  bool loopTrack = false;
};

const LocationSettings& locationSettings();
// Replaces the settings; resets the authorisation to theirs and restarts
// the track. Main thread.
void setLocationSettings(const LocationSettings& settings);

// The position source of the device (the same fields as the device
// profile's): a fixed point, or a track file when trackFile is set.
struct PositionSource {
  double latitude = 39.9087;
  double longitude = 116.3975;
  double altitude = 44;
  double horizontalAccuracy = 10;
  double verticalAccuracy = 10;
  double course = -1;
  double speed = -1;
  double heading = 0;     // true heading of the fixed point, degrees
  std::string trackFile;  // GPX or CSV; "" for the fixed point
  // No position at all (a device that cannot locate itself).
  bool none = false;
};

PositionSource positionSource();
// Sets the source and restarts the track. Main thread.
void setPositionSource(const PositionSource& source);

}  // namespace platform::location
