#include "tools/peer/town.h"

#include <cmath>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/engine/dev/src/vi/com/util/ComplexPt.h"
#include "tools/peer/peer.h"

namespace fqpeer {

namespace {

using nlohmann::json;

bool Number(const json& j) { return j.is_number(); }

std::optional<TownPoint> PointOf(const json& j) {
  if (!j.is_array() || j.size() != 2 || !Number(j[0]) || !Number(j[1])) return std::nullopt;
  TownPoint p{j[0].get<double>(), j[1].get<double>()};
  if (!std::isfinite(p.lon) || !std::isfinite(p.lat) || std::fabs(p.lon) > 180 || std::fabs(p.lat) > 85)
    return std::nullopt;
  return p;
}

bool PointsOf(const json& j, std::vector<TownPoint>& out) {
  if (!j.is_array()) return false;
  for (const json& e : j) {
    auto p = PointOf(e);
    if (!p) return false;
    out.push_back(*p);
  }
  return !out.empty();
}

std::string TextOf(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

double NumberOf(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_number() ? it->get<double>() : 0;
}

int IntOf(const json& o, const char* key) {
  double v = NumberOf(o, key);
  return v >= -2147483648.0 && v <= 2147483647.0 ? static_cast<int>(v) : 0;
}

// Each object of a list member read by `one`; false when a member is no
// object or `one` refuses it.
template <class T, class F>
bool ListOf(const json& d, const char* key, std::vector<T>& out, F one) {
  auto it = d.find(key);
  if (it == d.end()) return true;
  if (!it->is_array()) return false;
  for (const json& e : *it) {
    if (!e.is_object()) return false;
    T t;
    if (!one(e, t)) return false;
    out.push_back(std::move(t));
  }
  return true;
}

bool LineOf(const json& e, Town::Road& r) {
  r.id = IntOf(e, "id");
  r.name = TextOf(e, "name");
  r.nameLatin = TextOf(e, "name_latin");
  r.ref = TextOf(e, "ref");
  r.kind = TextOf(e, "class");
  r.width = NumberOf(e, "width");
  auto oneway = e.find("oneway");
  r.oneway = oneway != e.end() && oneway->is_boolean() && oneway->get<bool>();
  auto p = e.find("points");
  return p != e.end() && PointsOf(*p, r.points);
}

bool AreaOf(const json& e, Town::Area& a) {
  a.id = IntOf(e, "id");
  a.kind = TextOf(e, "kind");
  a.name = TextOf(e, "name");
  a.height = NumberOf(e, "height");
  auto r = e.find("ring");
  return r != e.end() && PointsOf(*r, a.ring) && a.ring.size() >= 3;
}

}  // namespace

std::optional<Town> Town::parse(const json& d) {
  if (!d.is_object()) return std::nullopt;
  Town t;
  auto city = d.find("city");
  auto extent = d.find("extent");
  auto center = d.find("center");
  if (city == d.end() || !city->is_object() || extent == d.end() || !extent->is_object() || center == d.end())
    return std::nullopt;
  t.cityCode = IntOf(*city, "code");
  t.cityName = TextOf(*city, "name");
  auto c = PointOf(*center);
  if (!c) return std::nullopt;
  t.center = *c;
  t.west = NumberOf(*extent, "west");
  t.south = NumberOf(*extent, "south");
  t.east = NumberOf(*extent, "east");
  t.north = NumberOf(*extent, "north");
  if (!(t.west < t.east && t.south < t.north)) return std::nullopt;
  bool ok = ListOf(d, "roads", t.roads, LineOf) && ListOf(d, "rivers", t.rivers, LineOf) &&
            ListOf(d, "railways", t.railways, LineOf) && ListOf(d, "areas", t.areas, AreaOf) &&
            ListOf(d, "buildings", t.buildings, AreaOf) &&
            ListOf(d, "places", t.places,
                   [](const json& e, Place& p) {
                     p.uid = TextOf(e, "uid");
                     p.name = TextOf(e, "name");
                     p.category = TextOf(e, "category");
                     p.tag = TextOf(e, "tag");
                     p.address = TextOf(e, "address");
                     p.tel = TextOf(e, "tel");
                     p.road = IntOf(e, "road");
                     auto pt = e.find("point");
                     auto at = pt == e.end() ? std::nullopt : PointOf(*pt);
                     if (!at || p.uid.empty()) return false;
                     p.point = *at;
                     return true;
                   }) &&
            ListOf(d, "districts", t.districts, [](const json& e, District& dist) {
              dist.name = TextOf(e, "name");
              auto r = e.find("ring");
              return r != e.end() && PointsOf(*r, dist.ring) && dist.ring.size() >= 3;
            }) &&
            ListOf(d, "bus_lines", t.busLines, [](const json& e, BusLine& l) {
              l.uid = TextOf(e, "uid");
              l.name = TextOf(e, "name");
              l.startTime = TextOf(e, "start_time");
              l.endTime = TextOf(e, "end_time");
              l.road = IntOf(e, "road");
              l.price = IntOf(e, "price");
              auto loop = e.find("loop");
              l.loop = loop != e.end() && loop->is_boolean() && loop->get<bool>();
              auto path = e.find("path");
              if (l.uid.empty() || path == e.end() || !PointsOf(*path, l.path) || l.path.size() < 2) return false;
              return ListOf(e, "stops", l.stops, [](const json& s, BusStop& stop) {
                       stop.uid = TextOf(s, "uid");
                       stop.name = TextOf(s, "name");
                       auto pt = s.find("point");
                       auto at = pt == s.end() ? std::nullopt : PointOf(*pt);
                       if (!at || stop.uid.empty()) return false;
                       stop.point = *at;
                       return true;
                     }) &&
                     l.stops.size() >= 2;
            });
  if (!ok) return std::nullopt;
  for (Area& b : t.buildings) b.kind = "building";
  return t;
}

std::optional<Town> Town::load(const Fixtures& fixtures) {
  json d = fixtures.json("town", "town.json");
  if (d.is_null()) return std::nullopt;
  return parse(d);
}

const Town::Road* Town::road(int id) const {
  for (const Road& r : roads)
    if (r.id == id) return &r;
  return nullptr;
}

const Town::Place* Town::place(const std::string& uid) const {
  for (const Place& p : places)
    if (p.uid == uid) return &p;
  return nullptr;
}

const Town::BusLine* Town::busLine(const std::string& uid) const {
  for (const BusLine& l : busLines)
    if (l.uid == uid) return &l;
  return nullptr;
}

const Town::District* Town::districtAt(TownPoint p) const {
  for (const District& d : districts)
    if (TownRingHolds(d.ring, p)) return &d;
  return nullptr;
}

TownPoint TownMercator(TownPoint geo) {
  KMPoint m = GeoToMercator(KMPoint{geo.lon, geo.lat});
  return {m.x, m.y};
}

TownPoint TownGeo(TownPoint mercator) {
  KMPoint g = MercatorToGeo(KMPoint{mercator.lon, mercator.lat});
  return {g.x, g.y};
}

double TownDistance(TownPoint a, TownPoint b) {
  constexpr double rad = 3.14159265358979323846 / 180;
  return GreatCircleDistance(a.lon * rad, b.lon * rad, a.lat * rad, b.lat * rad);
}

TownPoint TownNearestOnLine(const std::vector<TownPoint>& line, TownPoint p, double* metres, size_t* segment) {
  TownPoint best = line.empty() ? p : line.front();
  double bestMetres = line.empty() ? INFINITY : TownDistance(best, p);
  size_t bestSegment = 0;
  const TownPoint m = TownMercator(p);
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    TownPoint a = TownMercator(line[i]), b = TownMercator(line[i + 1]);
    double dx = b.lon - a.lon, dy = b.lat - a.lat, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((m.lon - a.lon) * dx + (m.lat - a.lat) * dy) / l2 : 0;
    t = std::fmin(1, std::fmax(0, t));
    TownPoint q = TownGeo({a.lon + t * dx, a.lat + t * dy});
    double d = TownDistance(q, p);
    if (d < bestMetres) {
      best = q;
      bestMetres = d;
      bestSegment = i;
    }
  }
  if (metres) *metres = bestMetres;
  if (segment) *segment = bestSegment;
  return best;
}

bool TownRingHolds(const std::vector<TownPoint>& ring, TownPoint p) {
  bool in = false;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const TownPoint &a = ring[i], &b = ring[j];
    if ((a.lat > p.lat) != (b.lat > p.lat) && p.lon < (b.lon - a.lon) * (p.lat - a.lat) / (b.lat - a.lat) + a.lon)
      in = !in;
  }
  return in;
}

std::string TownGeoText(TownPoint geo) {
  TownPoint m = TownMercator(geo);
  _kestu_vi::CComplexPt shape(_kestu_vi::_VPoint{static_cast<int>(m.lon * 100), static_cast<int>(m.lat * 100)});
  _kestu_vi::CVString text;
  if (shape.ToString(&text) <= 0) return {};
  return _kestu_vi::CVCMMap::UnicodeToUtf8String(text);
}

}  // namespace fqpeer
