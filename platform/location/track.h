// Track files replayed as the device's movement: GPX (trkpt, rtept or wpt
// with ele, time, course, speed) and a CSV form
// "time_s,lat,lon[,alt,course,speed]" (lines starting with "#" and a header
// line are skipped).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::location {

struct TrackPoint {
  double time = 0;  // seconds after the first point
  double latitude = 0;
  double longitude = 0;
  bool hasAltitude = false;
  double altitude = 0;
  double course = -1;  // computed from the neighbours when the file has none
  double speed = -1;
};

// Parses a track; nullopt with *error (may be null) when the text holds no
// point or a line or element is malformed. Points come in file order; their
// times never go back (a time before the previous one is an error).
std::optional<std::vector<TrackPoint>> parseTrack(const std::string& text, bool gpx, std::string* error);
// Reads a file: GPX when its name ends in ".gpx" or its text starts with
// "<", else CSV. A path that is not a readable file of at most
// kMaxTrackFileBytes is an error.
constexpr uint64_t kMaxTrackFileBytes = 64ull << 20;
std::optional<std::vector<TrackPoint>> loadTrackFile(const std::string& path, std::string* error);

// Initial bearing from a to b, degrees 0..360.
double bearingDegrees(double lat1, double lon1, double lat2, double lon2);
// Great-circle distance in metres.
double distanceMetres(double lat1, double lon1, double lat2, double lon2);

}  // namespace platform::location
