/*
 * Turns GPX or CSV text into a time-ordered list of points and supplies the great-circle distance
 * and bearing used to complete them. loadTrackFile() reads the file under a size limit and picks
 * the format, then parseTrack() runs the expat-driven or the line-based parser. Both results pass
 * through the same range and order checks before missing courses and speeds are worked out from
 * neighbouring points. A failure gives an empty optional and a message, and one bad coordinate or
 * time rejects the whole track.
 */
#include "platform/location/track.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <numbers>
#include <sstream>

#include "platform/foundation/files.h"

namespace platform::location {

namespace {

constexpr double kEarthRadius = 6371008.8;

double rad(double deg) { return deg * std::numbers::pi / 180.0; }

// Accepts a field only if all of it is one finite number: " 12.5 " passes, while "12.5m", "inf"
// and blanks fail. On failure *out is left as it was.
bool parseNumber(const std::string& text, double* out) {
  std::string t = text;
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
  size_t start = 0;
  while (start < t.size() && std::isspace(static_cast<unsigned char>(t[start]))) ++start;
  if (start == t.size()) return false;
  const char* begin = t.c_str() + start;
  char* end = nullptr;
  double v = std::strtod(begin, &end);
  if (end == begin || *end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// "2024-05-01T08:00:00Z", with optional fraction and "+hh:mm" / "-hh:mm".
bool parseIsoTime(const std::string& text, double* out) {
  int y, mo, d, h, mi;
  double s;
  int used = 0;
  // %n records where the zone suffix begins and does not count towards the six conversions.
  // Reading seconds as a double takes in any fraction.
  if (std::sscanf(text.c_str(), " %4d-%2d-%2dT%2d:%2d:%lf%n", &y, &mo, &d, &h, &mi, &s, &used) != 6) return false;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = 0;
  // timegm reads the fields as UTC, whatever the local zone; the seconds are added afterwards
  // because tm_sec cannot hold a fraction.
  double t = static_cast<double>(timegm(&tm)) + s;
  std::string rest = text.substr(static_cast<size_t>(used));
  while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back()))) rest.pop_back();
  // A time without a suffix counts as UTC, like "Z".
  if (!rest.empty() && rest != "Z") {
    int oh = 0, om = 0;
    char sign = rest[0];
    if ((sign != '+' && sign != '-') || std::sscanf(rest.c_str() + 1, "%2d:%2d", &oh, &om) != 2) return false;
    // Local time ahead of UTC has its offset taken off: 10:00:00+02:00 becomes 08:00:00 UTC.
    double offset = oh * 3600.0 + om * 60.0;
    t += sign == '+' ? -offset : offset;
  }
  *out = t;
  return true;
}

// Passed to the expat callbacks as user data. points and absTimes grow together, so an index means
// the same point in both.
struct GpxState {
  std::vector<TrackPoint> points;
  std::vector<double> absTimes;  // NaN when a point has no time
  bool inPoint = false;
  TrackPoint current;
  double currentTime = NAN;
  std::string element;
  std::string text;
  std::string error;
};

const char* localName(const char* name) {
  // The namespace-aware parser reports names as URI, colon, local name. The URI may hold colons
  // itself, so the last one is the separator.
  const char* colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto* st = static_cast<GpxState*>(data);
  std::string n = localName(name);
  if (n == "trkpt" || n == "rtept" || n == "wpt") {
    st->inPoint = true;
    st->current = TrackPoint{};
    st->currentTime = NAN;
    bool lat = false, lon = false;
    // expat passes names and values alternately, ended by a null pointer.
    for (int i = 0; attrs[i]; i += 2) {
      std::string a = attrs[i];
      if (a == "lat") lat = parseNumber(attrs[i + 1], &st->current.latitude);
      if (a == "lon") lon = parseNumber(attrs[i + 1], &st->current.longitude);
    }
    // Parsing continues after this; the first error is kept and parseGpx() rejects the track at
    // the end.
    if ((!lat || !lon) && st->error.empty()) st->error = "point without lat and lon";
  }
  st->element = n;
  st->text.clear();
}

void XMLCALL onEnd(void* data, const XML_Char* name) {
  auto* st = static_cast<GpxState*>(data);
  std::string n = localName(name);
  // Elements outside a point are ignored, so a time in the file's metadata is not taken for a
  // point's.
  if (st->inPoint) {
    double v = 0;
    if (n == "ele" && parseNumber(st->text, &v)) {
      st->current.hasAltitude = true;
      st->current.altitude = v;
    } else if (n == "course" && parseNumber(st->text, &v)) {
      st->current.course = v;
    } else if (n == "speed" && parseNumber(st->text, &v)) {
      st->current.speed = v;
    } else if (n == "time") {
      // An unreadable time is an error because the replay order depends on it; an unreadable
      // altitude, course or speed just leaves the default.
      if (!parseIsoTime(st->text, &st->currentTime) && st->error.empty()) st->error = "bad time " + st->text;
    } else if (n == "trkpt" || n == "rtept" || n == "wpt") {
      st->points.push_back(st->current);
      st->absTimes.push_back(st->currentTime);
      st->inPoint = false;
    }
  }
  st->text.clear();
}

void XMLCALL onText(void* data, const XML_Char* s, int len) {
  // expat may hand over one run of text in several calls, so the pieces are joined until the next
  // tag.
  static_cast<GpxState*>(data)->text.append(s, static_cast<size_t>(len));
}

bool parseGpx(const std::string& text, std::vector<TrackPoint>* out, std::string* error) {
  GpxState st;
  XML_Parser parser = XML_ParserCreateNS(nullptr, ':');
  XML_SetUserData(parser, &st);
  XML_SetElementHandler(parser, onStart, onEnd);
  XML_SetCharacterDataHandler(parser, onText);
  bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
  // The message must be built before the parser that holds the error is freed.
  if (!ok) *error = std::string("GPX: ") + XML_ErrorString(XML_GetErrorCode(parser)) + " at line " +
                    std::to_string(XML_GetCurrentLineNumber(parser));
  XML_ParserFree(parser);
  if (!ok) return false;
  if (!st.error.empty()) {
    *error = "GPX: " + st.error;
    return false;
  }
  // Times relative to the first timed point; untimed tracks step 1 s a point.
  bool allTimed = !st.points.empty();
  // One point without a time makes the whole track untimed, so real and made-up times never mix.
  // Times 1000 and 1005 become 0 and 5.
  for (double t : st.absTimes) allTimed = allTimed && !std::isnan(t);
  for (size_t i = 0; i < st.points.size(); ++i) {
    st.points[i].time = allTimed ? st.absTimes[i] - st.absTimes[0] : static_cast<double>(i);
  }
  *out = std::move(st.points);
  return true;
}

bool parseCsv(const std::string& text, std::vector<TrackPoint>* out, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  bool first = true;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream ss(line);
    std::string f;
    while (std::getline(ss, f, ',')) fields.push_back(f);
    double values[6];
    // The upper limit also keeps the loop below within values[6].
    bool numeric = fields.size() >= 3 && fields.size() <= 6;
    for (size_t i = 0; numeric && i < fields.size(); ++i) numeric = parseNumber(fields[i], &values[i]);
    if (!numeric) {
      // Only the first line that is neither blank nor a comment may be non-numeric; a later one is
      // an error.
      if (first) {  // a header line
        first = false;
        continue;
      }
      *error = "CSV: bad line " + std::to_string(lineNo);
      return false;
    }
    first = false;
    TrackPoint p;
    p.time = values[0];
    p.latitude = values[1];
    p.longitude = values[2];
    if (fields.size() > 3) {
      p.hasAltitude = true;
      p.altitude = values[3];
    }
    // A column left out keeps the default, and parseTrack() fills in a course or speed that is
    // negative.
    if (fields.size() > 4) p.course = values[4];
    if (fields.size() > 5) p.speed = values[5];
    out->push_back(p);
  }
  return true;
}

}  // namespace

double distanceMetres(double lat1, double lon1, double lat2, double lon2) {
  // Haversine formula on a sphere: one degree of latitude comes to about 111 km.
  double dlat = rad(lat2 - lat1), dlon = rad(lon2 - lon1);
  double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
             std::cos(rad(lat1)) * std::cos(rad(lat2)) * std::sin(dlon / 2) * std::sin(dlon / 2);
  // Rounding can lift a slightly above 1 for opposite points; the clamp keeps the square root from
  // giving NaN.
  return 2 * kEarthRadius * std::atan2(std::sqrt(a), std::sqrt(std::max(0.0, 1 - a)));
}

double bearingDegrees(double lat1, double lon1, double lat2, double lon2) {
  double y = std::sin(rad(lon2 - lon1)) * std::cos(rad(lat2));
  double x = std::cos(rad(lat1)) * std::sin(rad(lat2)) - std::sin(rad(lat1)) * std::cos(rad(lat2)) * std::cos(rad(lon2 - lon1));
  double deg = std::atan2(y, x) * 180.0 / std::numbers::pi;
  // Folds atan2's range of -180 to 180 into 0 up to 360, clockwise from north: due west is -90 and
  // becomes 270.
  return std::fmod(deg + 360.0, 360.0);
}

std::optional<std::vector<TrackPoint>> parseTrack(const std::string& text, bool gpx, std::string* error) {
  std::string scratch;
  std::string* err = error ? error : &scratch;
  // Clears any message left from an earlier call, so the text belongs to this parse.
  err->clear();
  std::vector<TrackPoint> points;
  if (!(gpx ? parseGpx(text, &points, err) : parseCsv(text, &points, err))) return std::nullopt;
  if (points.empty()) {
    *err = "track without points";
    return std::nullopt;
  }
  for (size_t i = 0; i < points.size(); ++i) {
    const TrackPoint& p = points[i];
    if (p.latitude < -90 || p.latitude > 90 || p.longitude < -180 || p.longitude > 180) {
      *err = "point " + std::to_string(i) + " outside the globe";
      return std::nullopt;
    }
    // Equal times are allowed. Going backwards is not, because the replay scans forward and stops
    // at the first later point.
    if (i > 0 && p.time < points[i - 1].time) {
      *err = "point " + std::to_string(i) + " goes back in time";
      return std::nullopt;
    }
  }
  // Course and speed of points that lack them, from the leg that ends at the
  // point (the first point takes the first leg).
  for (size_t i = 0; i < points.size() && points.size() > 1; ++i) {
    const TrackPoint& a = points[i == 0 ? 0 : i - 1];
    const TrackPoint& b = points[i == 0 ? 1 : i];
    double dist = distanceMetres(a.latitude, a.longitude, b.latitude, b.longitude);
    // Two points in the same place have no bearing, so the course stays negative and yields no
    // heading.
    if (points[i].course < 0 && dist > 0) points[i].course = bearingDegrees(a.latitude, a.longitude, b.latitude, b.longitude);
    // A leg that takes no time leaves the speed unset instead of dividing by zero.
    if (points[i].speed < 0 && b.time > a.time) points[i].speed = dist / (b.time - a.time);
  }
  return points;
}

std::optional<std::vector<TrackPoint>> loadTrackFile(const std::string& path, std::string* error) {
  std::string why;
  auto bytes = foundation::FileManager::contentsAtPath(path, &why, kMaxTrackFileBytes);
  if (!bytes) {
    if (error) *error = "cannot read " + why;
    return std::nullopt;
  }
  const std::string& text = *bytes;
  // Skips blanks and the bytes of a UTF-8 byte order mark, so the first real character can be
  // tested.
  size_t first = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  // The suffix test is case-sensitive, but content starting with '<' is read as GPX under any
  // name.
  bool gpx = (path.size() >= 4 && path.compare(path.size() - 4, 4, ".gpx") == 0) ||
             (first != std::string::npos && text[first] == '<');
  return parseTrack(text, gpx, error);
}

}  // namespace platform::location
