// Values of the location service: positions, headings, errors and the
// authorisation states.
#pragma once

#include <string>

namespace platform::location {

struct Coordinate2D {
  double latitude = 0;   // degrees, WGS-84
  double longitude = 0;
  bool operator==(const Coordinate2D&) const = default;
};

// Accuracy requests (metres; the two "best" values are markers).
constexpr double kLocationAccuracyBestForNavigation = -2;
constexpr double kLocationAccuracyBest = -1;
constexpr double kLocationAccuracyNearestTenMeters = 10;
constexpr double kLocationAccuracyHundredMeters = 100;
constexpr double kLocationAccuracyKilometer = 1000;
constexpr double kLocationAccuracyThreeKilometers = 3000;
// Filters that let every update through.
constexpr double kDistanceFilterNone = -1;
constexpr double kHeadingFilterNone = -1;

// One fix. A negative accuracy marks the value as invalid (horizontal: the
// whole fix; vertical: the altitude); a negative course or speed is unknown.
struct Location {
  Coordinate2D coordinate;
  double altitude = 0;             // metres above sea level
  double horizontalAccuracy = -1;  // metres
  double verticalAccuracy = -1;    // metres
  double course = -1;              // degrees clockwise from true north
  double speed = -1;               // metres a second
  double timestamp = 0;            // seconds since 1970
  // Great-circle distance in metres (mean Earth radius 6371008.8 m).
  double distanceFromLocation(const Location& other) const;
  bool operator==(const Location&) const = default;
};

struct Heading {
  double magneticHeading = 0;  // degrees from magnetic north, 0..360
  double trueHeading = -1;     // degrees from true north; negative when unknown
  double headingAccuracy = -1; // degrees; negative when invalid
  double x = 0, y = 0, z = 0;  // raw field, microtesla
  double timestamp = 0;        // seconds since 1970
  bool operator==(const Heading&) const = default;
};

// The platform location domain and its codes.
constexpr const char* kLocationErrorDomain = "kCLErrorDomain";
enum LocationErrorCode : int {
  kLocationErrorLocationUnknown = 0,
  kLocationErrorDenied = 1,
  kLocationErrorNetwork = 2,
  kLocationErrorHeadingFailure = 3,
};

struct LocationError {
  std::string domain = kLocationErrorDomain;
  int code = kLocationErrorLocationUnknown;
  std::string description;
};

enum class AuthorizationStatus {
  NotDetermined = 0,
  Restricted = 1,
  Denied = 2,
  AuthorizedAlways = 3,
  AuthorizedWhenInUse = 4,
};

}  // namespace platform::location
