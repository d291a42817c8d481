// What the location service needs beyond the device's position source:
// the authorisation state and the user's answer, the services switch and the
// compass. Every field is the device profile's entry of the same meaning
// ("locationAuthorization", "userAllowsLocation", "locationServicesEnabled",
// "headingAvailable", "positionAvailable", "magneticDeclination",
// "headingAccuracy", "loopTrack").
#pragma once

#include <string>

#include "platform/device/device_profile.h"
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
  // False for a device that cannot locate itself: starting updates fails
  // with kLocationErrorLocationUnknown (pushed fixes still arrive).
  bool positionAvailable = true;
  // True minus magnetic north, degrees (east positive).
  double magneticDeclination = 0;
  // Accuracy reported with headings, degrees.
  double headingAccuracy = 10;
  // A replayed track starts again after its last point, one final-leg
  // interval later (points at 0, 1, 2 s repeat every 3 s).
  bool loopTrack = false;
  bool operator==(const LocationSettings&) const = default;
};

// The device profile's settings, now. Main thread; the reference is valid
// until the settings change. A changed locationAuthorization in the profile,
// or a reloaded or replaced profile (DeviceProfile::generation), sets the
// authorisation state to the profile's at the next use, without a change
// callback.
const LocationSettings& locationSettings();
// Writes the settings into the device profile (tests); resets the
// authorisation to theirs and restarts the track. Main thread.
void setLocationSettings(const LocationSettings& settings);

// The device profile's position source: a fixed point, or a track file when
// its trackFile is set. A changed source is picked up at the next use, and a
// track is replayed from its first point from then on.
using PositionSource = device::PositionSource;
PositionSource positionSource();

}  // namespace platform::location
