/*
 * Turns an address text into a position in the town and wraps it as a geocoding answer.
 * TownResolveAddress strips the city's and a district's name, then tries places, numbered roads
 * and plain roads in that order, the first hit winning. TownGeocodeAnswer converts the hit to map
 * units, or else decides between "not found" and no answer by whether the request concerns the
 * town's city.
 */
#include "tools/peer/town_geocode.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace fqpeer {

namespace {

bool StartsWith(const std::string& s, const std::string& prefix) {
  // An empty prefix counts as no match, so a nameless city or district claims no text.
  return !prefix.empty() && s.compare(0, prefix.size(), prefix) == 0;
}

double PathMetres(const std::vector<TownPoint>& line) {
  double run = 0;
  for (size_t i = 0; i + 1 < line.size(); ++i) run += TownDistance(line[i], line[i + 1]);
  return run;
}

// The point `along` metres from a line's first point (its last beyond it).
TownPoint PointAlong(const std::vector<TownPoint>& line, double along) {
  // Walks the pieces, using up `along`: with pieces of 100 and 50 metres, 120 leaves 20 for the
  // second and t = 0.4. The test on len avoids dividing by zero on repeated points. The line needs
  // at least one point for the final return.
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const double len = TownDistance(line[i], line[i + 1]);
    if (along <= len && len > 0) {
      const TownPoint a = TownMercator(line[i]), b = TownMercator(line[i + 1]);
      const double t = along / len;
      return TownGeo({a.lon + t * (b.lon - a.lon), a.lat + t * (b.lat - a.lat)});
    }
    along -= len;
  }
  return line.back();
}

// "<digits>号" at the end of a text: the number and where the digits start.
std::optional<std::pair<long, size_t>> StreetNumber(const std::string& s) {
  static const std::string hao = "号";
  if (s.size() <= hao.size() || s.compare(s.size() - hao.size(), hao.size(), hao) != 0) return std::nullopt;
  size_t end = s.size() - hao.size(), start = end;
  while (start > 0 && s[start - 1] >= '0' && s[start - 1] <= '9') --start;
  // Six digits at most keep std::stol from throwing on overflow.
  if (start == end || end - start > 6) return std::nullopt;
  return std::make_pair(std::stol(s.substr(start, end - start)), start);
}

// The mean of the corners, not the centre of the area; the ring must not be empty.
TownPoint RingMiddle(const std::vector<TownPoint>& ring) {
  TownPoint m{0, 0};
  for (const TownPoint& p : ring) m.lon += p.lon, m.lat += p.lat;
  return {m.lon / double(ring.size()), m.lat / double(ring.size())};
}

std::string Fixed2(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

}  // namespace

std::optional<TownAddress> TownResolveAddress(const Town& town, const std::string& input) {
  std::string text = input;
  while (!text.empty() && (text.front() == ' ' || text.back() == ' '))
    text = text.front() == ' ' ? text.substr(1) : text.substr(0, text.size() - 1);
  if (StartsWith(text, town.cityName)) text = text.substr(town.cityName.size());
  const Town::District* district = nullptr;
  for (const Town::District& d : town.districts)
    if (StartsWith(text, d.name)) {
      district = &d;
      text = text.substr(d.name.size());
      break;
    }
  // The city's name alone resolves to nothing, a district's name to its middle.
  if (text.empty()) {
    if (!district) return std::nullopt;
    return TownAddress{RingMiddle(district->ring), district->name, nullptr};
  }
  for (const Town::Place& p : town.places)
    if (p.name == text || p.address == text) return TownAddress{p.point, p.name, &p};
  if (auto number = StreetNumber(text)) {
    const std::string road = text.substr(0, number->second);
    // Number 1 lies at 25 metres, 3 at 75 and 125 at 62 * 50 + 25 = 3125. The integer division
    // puts an even number where the odd one before it lies.
    const double along = double((number->first - 1) / 2) * 50 + 25;
    for (const Town::Road& r : town.roads) {
      if (r.name != road) continue;
      // Several road pieces can share a name; the first one long enough for the number is taken.
      // If none is, the address fails instead of falling back to the road's middle.
      if (number->first >= 1 && along < PathMetres(r.points)) return TownAddress{PointAlong(r.points, along), r.name, nullptr};
    }
    return std::nullopt;
  }
  for (const Town::Road& r : town.roads)
    if (r.name == text) return TownAddress{PointAlong(r.points, PathMetres(r.points) / 2), r.name, nullptr};
  return std::nullopt;
}

std::optional<std::string> TownGeocodeAnswer(const Town& town, const Request& r) {
  const std::string wd = r.paramOr("wd"), cn = r.paramOr("cn");
  if (wd.empty()) return std::nullopt;
  const bool ours = cn == town.cityName || cn == std::to_string(town.cityCode) || StartsWith(wd, town.cityName);
  auto found = TownResolveAddress(town, wd);
  nlohmann::json answer;
  if (found) {
    // With an empty "cn" a hit is accepted even if the text does not name the city; a "cn" naming
    // another city leaves the request to the default.
    if (!ours && !cn.empty()) return std::nullopt;
    const TownPoint m = TownMercator(found->point);
    answer = {{"result", {{"type", 35}, {"error", 0}}},
              {"content", {{"cn", town.cityName}, {"wd", wd}, {"coord", {{"x", Fixed2(m.lon)}, {"y", Fixed2(m.lat)}}}}}};
  } else {
    if (!ours) return std::nullopt;
    answer = {{"result", {{"type", 35}, {"error", 1}}}, {"content", nlohmann::json::object()}};
  }
  return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace fqpeer
