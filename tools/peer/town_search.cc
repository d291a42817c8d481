/*
 * Answers map-search queries from the town's in-memory data. TownSearchAnswer picks a handler by
 * the request's kind: place searches, reverse geocoding, place details and suggestions are built
 * here, while geocoding, routes, transit and "cloud-" kinds are handed on. Positions in requests
 * come in map units, so a handler turns them into geographic points with TownGeo before measuring
 * metres, and TownMercator goes back the other way for rectangle tests and output. An empty
 * optional means "no answer" and is passed up unchanged, which differs from an answer whose list
 * is empty.
 */
#include "tools/peer/town_search.h"

#include "tools/peer/town_cloud.h"
#include "tools/peer/town_geocode.h"
#include "tools/peer/town_routes.h"
#include "tools/peer/town_transit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fqpeer {

namespace {

using nlohmann::json;

// A number of a request text: digits with an optional sign and fraction.
std::optional<double> NumberAt(const std::string& s, size_t& at) {
  // Moves `at` past the number as it reads, even on failure, so a caller has to give up on the
  // text once nothing comes back.
  size_t start = at;
  if (at < s.size() && (s[at] == '-' || s[at] == '+')) ++at;
  size_t digits = at;
  while (at < s.size() && ((s[at] >= '0' && s[at] <= '9') || s[at] == '.')) ++at;
  // At least one character must follow the sign, and at most 24 may; the sign itself is not
  // counted.
  if (at == digits || at - digits > 24) return std::nullopt;
  // Converts a copy of just the scanned characters, so strtod cannot run on into an exponent: for
  // "1e5" it sees "1", `at` stops on the "e", and Numbers then rejects the text for lacking a
  // separator.
  double v = std::strtod(s.substr(start, at - start).c_str(), nullptr);
  if (!std::isfinite(v) || std::fabs(v) > 1e9) return std::nullopt;
  return v;
}

// "(n,n;n,n)" or "(n,n)": the numbers in order; nothing for another text.
std::optional<std::vector<double>> Numbers(const std::string& s, size_t count) {
  // The length test comes first because front() and back() need a non-empty string.
  if (s.size() < 2 || s.front() != '(' || s.back() != ')') return std::nullopt;
  std::vector<double> out;
  size_t at = 1;
  while (out.size() < count) {
    auto v = NumberAt(s, at);
    if (!v) return std::nullopt;
    out.push_back(*v);
    // The separator follows from how many numbers are already read. With a count of 4, "(1,2;3,4)"
    // wants "," after the first, ";" after the second, "," after the third and ")" after the
    // fourth; with a count of 2 the second is followed by ")".
    char want = out.size() == count ? ')' : out.size() % 2 ? ',' : ';';
    if (at >= s.size() || s[at] != want) return std::nullopt;
    ++at;
  }
  // Text left after the closing bracket fails the parse: "(1,2)3)" passes the first and last
  // character tests but is refused here.
  if (at != s.size()) return std::nullopt;
  return out;
}

// A matched place and its distance from the search point. The pointer refers into Town::places, so
// it holds only while the town lives and that vector is unchanged.
struct Found {
  const Town::Place* place;
  double metres;
};

// Words of the searches naming a kind of place, and the categories they name.
bool CategoryWord(const std::string& category, const std::string& keyword) {
  // A word may stand in several rows: "景点" covers both parks and squares, so the loop runs on
  // until word and category match in the same row.
  static const std::pair<const char*, const char*> words[] = {
      {"景点", "park"},       {"景点", "square"}, {"美食", "restaurant"}, {"餐饮", "restaurant"},
      {"购物", "shop"},       {"交通", "station"}, {"教育", "school"},     {"医疗", "hospital"},
      {"金融", "bank"},       {"住宿", "hotel"}};
  for (const auto& [word, kind] : words)
    if (keyword == word && category == kind) return true;
  return false;
}

// One decimal place, as text; also used for map-unit coordinates of nearby places.
std::string Meters(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

// The answer's text; bytes of a request that are not UTF-8 (a typed
// keyword echoed) become U+FFFD.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string Units(double v) { return std::to_string(static_cast<long long>(std::llround(v))); }

json CurrentCity(const Town& town) {
  return {{"code", town.cityCode},       {"name", town.cityName}, {"level", 12}, {"sup_bus", 1},
          {"sup_subway", 1},             {"type", 2},             {"geo", TownGeoText(town.center)}};
}

json PlaceRecord(const Town::Place& p, std::optional<double> metres) {
  json r = {{"name", p.name},
            {"uid", p.uid},
            {"addr", p.address},
            {"geo", TownGeoText(p.point)},
            {"tel", p.tel},
            {"poiType", 0},
            {"detail", 1},
            {"ext", {{"src_name", p.category}, {"detail_info", {{"tag", p.tag}}}}}};
  // "dis" is left out, not set to 0, when the search had no point to measure from.
  if (metres) r["dis"] = static_cast<long long>(std::llround(*metres));
  return r;
}

// The keywords of a request: "wd", several joined by "$" for "bda".
std::vector<std::string> Keywords(const std::string& kind, const Request& r) {
  std::string wd = r.paramOr("wd");
  std::vector<std::string> out;
  // Outside "bda" the whole text is one keyword, and a "$" in it is matched literally.
  if (kind != "bda") {
    if (!wd.empty()) out.push_back(wd);
    return out;
  }
  size_t start = 0;
  // Runs one step past the end so that the last piece is closed too. Empty pieces are dropped:
  // "a$$b" gives "a" and "b", and "$" alone gives none, which PlaceSearch answers with nothing.
  for (size_t at = 0; at <= wd.size(); ++at)
    if (at == wd.size() || wd[at] == '$') {
      if (at > start) out.push_back(wd.substr(start, at - start));
      start = at + 1;
    }
  return out;
}

// Both arguments are in map units, and the edges count as inside. It relies on left <= right and
// bottom <= top, which ParseMapRect ensures.
bool InRect(const MapRect& b, TownPoint m) {
  return m.lon >= b.left && m.lon <= b.right && m.lat >= b.bottom && m.lat <= b.top;
}

std::optional<std::string> PlaceSearch(const Town& town, const std::string& kind, const Request& r) {
  std::vector<std::string> keywords = Keywords(kind, r);
  if (keywords.empty()) return std::nullopt;
  std::optional<MapRect> area = ParseMapRect(r.paramOr("ar"));
  std::optional<MapRect> bound = ParseMapRect(r.paramOr("b"));
  std::optional<TownPoint> centre;  // map units
  std::optional<double> radius;
  // A "con" search is tied to a city: a given "c" must equal the town's code or name, and without
  // one the centre must lie in the town. The centre is "loc" if it parses, else the middle of "b";
  // it may stay unset when "c" matches.
  if (kind == "con") {
    const std::string c = r.paramOr("c");
    if (auto loc = ParseMapPoint(r.paramOr("loc"))) centre = *loc;
    else if (bound) centre = TownPoint{(bound->left + bound->right) / 2, (bound->bottom + bound->top) / 2};
    const bool ours = c.empty() ? centre && town.contains(TownGeo(*centre))
                                : c == std::to_string(town.cityCode) || c == town.cityName;
    if (!ours) return std::nullopt;
  } else {
    // The other kinds need the rectangle "ar", and its middle must lie in the town even if a
    // corner of the rectangle overlaps it.
    if (!area) return std::nullopt;
    centre = TownPoint{(area->left + area->right) / 2, (area->bottom + area->top) / 2};
    if (!town.contains(TownGeo(*centre))) return std::nullopt;
    if (kind == "bd2") {
      double d = std::strtod(r.paramOr("distance").c_str(), nullptr);
      // A zero, negative or unreadable distance leaves the radius unset, so the rectangle decides
      // instead.
      if (d > 0 && std::isfinite(d)) radius = d;
    }
  }
  const std::optional<TownPoint> from = centre ? std::optional<TownPoint>(TownGeo(*centre)) : std::nullopt;
  std::vector<Found> found;
  for (const Town::Place& p : town.places) {
    // One matching keyword is enough, and a place matching several is still listed once.
    bool asked = std::any_of(keywords.begin(), keywords.end(),
                             [&](const std::string& k) { return TownPlaceMatches(p, k); });
    if (!asked) continue;
    const TownPoint m = TownMercator(p.point);
    // Without a centre every distance is 0, and the stable sort below then keeps the town's own
    // order.
    const double metres = from ? TownDistance(*from, p.point) : 0;
    // A radius replaces the rectangle test altogether, so a place outside "ar" but within the
    // distance is kept. With neither, as in a "con" search without "ar", no place is dropped for
    // its position.
    if (radius ? metres > *radius : (area && !InRect(*area, m))) continue;
    found.push_back({&p, metres});
  }
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.metres < b.metres; });
  const long page = std::max(0L, std::strtol(r.paramOr("pn", "0").c_str(), nullptr, 10));
  long size = std::strtol(r.paramOr("rn", "10").c_str(), nullptr, 10);
  // Page sizes outside 1 to 50 fall back to 10.
  if (size <= 0 || size > 50) size = 10;
  json content = json::array();
  // Pages count from 0: "pn" 2 with "rn" 10 takes indices 20 to 29. A page past the end gives an
  // empty list, while "total" still counts the matches of all pages.
  for (size_t i = size_t(page) * size_t(size); i < found.size() && i < size_t(page + 1) * size_t(size); ++i)
    content.push_back(PlaceRecord(*found[i].place, from ? std::optional<double>(found[i].metres) : std::nullopt));
  const bool list = kind == "con" || kind == "bda";
  json result = {{"type", list ? 11 : 21}, {"total", found.size()}, {"op_gel", 0}, {"qid", "town-" + kind}};
  if (list) result["wd"] = r.paramOr("wd");
  else result["from"] = "nearby";
  json answer = {{"result", result}, {"current_city", CurrentCity(town)}, {"content", content}};
  return Dump(answer);
}

// The street number of a point along a road: odd numbers every 25 metres
// from its first point.
std::string StreetNumber(const Town::Road& road, TownPoint on, size_t segment) {
  // Sums the whole pieces before `segment`, then adds the part from that segment's first point to
  // `on`. The number rises by 2 with each full 50 metres: 0 to just under 50 metres gives "1号",
  // and 130 metres gives 2 * 2 + 1, "5号".
  double along = 0;
  for (size_t i = 0; i < segment && i + 1 < road.points.size(); ++i) along += TownDistance(road.points[i], road.points[i + 1]);
  if (segment < road.points.size()) along += TownDistance(road.points[segment], on);
  return std::to_string(2 * static_cast<long long>(along / 50) + 1) + "号";
}

}  // namespace

std::optional<TownPlaceName> TownAddressAt(const Town& town, TownPoint at) {
  if (!town.contains(at)) return std::nullopt;
  const Town::Road* road = nullptr;
  double best = INFINITY;
  TownPoint on = at;
  size_t segment = 0;
  for (const Town::Road& candidate : town.roads) {
    // Unnamed roads are passed over even if nearer, since they could not give a street name.
    if (candidate.name.empty()) continue;
    double metres = 0;
    size_t s = 0;
    TownPoint q = TownNearestOnLine(candidate.points, at, &metres, &s);
    // The point and segment must be stored along with their road, as StreetNumber measures along
    // that road with them. On equal distances the earlier road stays.
    if (metres < best) {
      best = metres;
      road = &candidate;
      on = q;
      segment = s;
    }
  }
  TownPlaceName a;
  a.city = town.cityName;
  if (const Town::District* district = town.districtAt(at)) a.district = district->name;
  // A town without named roads still gets an address, with street and number left empty.
  if (road) {
    a.street = road->name;
    a.number = StreetNumber(*road, on, segment);
  }
  a.formatted = a.city + a.district + a.street + a.number;
  return a;
}

namespace {

std::optional<std::string> ReverseGeocode(const Town& town, const Request& r) {
  char* end = nullptr;
  const std::string xs = r.paramOr("x"), ys = r.paramOr("y");
  const double x = std::strtod(xs.c_str(), &end);
  // `end` is reused for "y", so the check on "x" has to come before the second strtod. Empty text
  // needs its own test because strtod then leaves `end` at the terminator, just as after a full
  // parse.
  if (xs.empty() || *end) return std::nullopt;
  const double y = std::strtod(ys.c_str(), &end);
  // strtod also accepts "inf" and "nan", hence the finite tests; the size limit keeps the later
  // rounding to an integer in range.
  if (ys.empty() || *end || !std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 4e7 || std::fabs(y) > 4e7)
    return std::nullopt;
  const TownPoint at = TownGeo({x, y});
  const std::optional<TownPlaceName> address = TownAddressAt(town, at);
  if (!address) return std::nullopt;
  const std::string& districtName = address->district;
  const std::string& street = address->street;
  const std::string& number = address->number;
  std::vector<Found> near;
  for (const Town::Place& p : town.places) {
    double d = TownDistance(at, p.point);
    if (d <= 500) near.push_back({&p, d});
  }
  // Sorting comes before the cut to 10, so the nearest places are the ones kept, and the first two
  // of them form the business text.
  std::stable_sort(near.begin(), near.end(), [](const Found& a, const Found& b) { return a.metres < b.metres; });
  if (near.size() > 10) near.resize(10);
  json pois = json::array();
  for (const Found& f : near) {
    const TownPoint m = TownMercator(f.place->point);
    pois.push_back({{"name", f.place->name},
                    {"addr", f.place->address},
                    {"tel", f.place->tel},
                    {"zip", ""},
                    {"uid", f.place->uid},
                    {"distance", Meters(f.metres)},
                    {"point", {{"x", Meters(m.lon)}, {"y", Meters(m.lat)}}}});
  }
  std::string business;
  for (size_t i = 0; i < near.size() && i < 2; ++i) business += (i ? "," : "") + near[i].place->name;
  json answer = {{"result", {{"type", 44}, {"error", 0}}},
                 {"content",
                  {{"address", town.cityName + districtName + street + number},
                   {"business", business},
                   {"address_detail",
                    {{"city", town.cityName},
                     {"district", districtName},
                     {"province", town.cityName},
                     {"street", street},
                     {"street_number", number},
                     {"city_code", town.cityCode}}},
                   {"point", {{"x", Units(x)}, {"y", Units(y)}}},
                   {"surround_poi", pois}}}};
  return Dump(answer);
}

std::optional<std::string> Detail(const Town& town, const Request& r) {
  // The uid must be known to the town; the location in this answer is geographic degrees, not map
  // units as in the reverse geocoding answer.
  const Town::Place* p = town.place(r.paramOr("uid"));
  if (!p) return std::nullopt;
  json info = {{"tag", p->tag}, {"type", p->category}};
  json answer = {{"status", 0},
                 {"message", "ok"},
                 {"result",
                  {{"uid", p->uid},
                   {"name", p->name},
                   {"location", {{"lat", p->point.lat}, {"lng", p->point.lon}}},
                   {"address", p->address},
                   {"telephone", p->tel},
                   {"detail_info", info}}}};
  return Dump(answer);
}

// "city$district$road$name$city code$$" of places and roads whose name
// holds the typed text; those starting with it first, then by distance
// from the town's centre; at most 10.
std::optional<std::string> Suggestions(const Town& town, const Request& r) {
  const std::string wd = r.paramOr("wd");
  if (wd.empty()) return std::nullopt;
  struct Entry {
    bool prefix;
    double metres;
    std::string text;
  };
  std::vector<Entry> entries;
  const std::string code = std::to_string(town.cityCode);
  auto districtOf = [&](TownPoint p) {
    const Town::District* d = town.districtAt(p);
    return d ? d->name : std::string();
  };
  for (const Town::Place& p : town.places) {
    size_t at = p.name.find(wd);
    if (at == std::string::npos) continue;
    // A place whose road is not found keeps its "$" separators with an empty road field, so the
    // later fields stay in position.
    const Town::Road* road = town.road(p.road);
    entries.push_back({at == 0, TownDistance(town.center, p.point),
                       town.cityName + "$" + districtOf(p.point) + "$" + (road ? road->name : "") + "$" + p.name +
                           "$" + code + "$$"});
  }
  std::vector<std::string> roads;
  for (const Town::Road& road : town.roads) {
    size_t at = road.name.find(wd);
    if (at == std::string::npos || road.points.empty()) continue;
    // A road name shared by several roads is offered once, with the first one's middle point
    // deciding its district and distance.
    if (std::find(roads.begin(), roads.end(), road.name) != roads.end()) continue;
    roads.push_back(road.name);
    // The middle by point count, not by length: index 2 of 5 points, and the last of 2.
    const TownPoint middle = road.points[road.points.size() / 2];
    entries.push_back({at == 0, TownDistance(town.center, middle),
                       town.cityName + "$" + districtOf(middle) + "$" + road.name + "$$" + code + "$$"});
  }
  if (entries.empty()) return std::nullopt;
  // Compares the prefix flag first and distance only between equals, so a far name starting with
  // the text outranks a near one merely containing it. Places and roads are ranked together before
  // the cut to 10.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.prefix != b.prefix ? a.prefix : a.metres < b.metres;
  });
  json s = json::array();
  for (size_t i = 0; i < entries.size() && i < 10; ++i) s.push_back(entries[i].text);
  return Dump(json{{"q", wd}, {"p", 0}, {"t", 0}, {"s", s}});
}

}  // namespace

std::optional<MapRect> ParseMapRect(const std::string& text) {
  auto n = Numbers(text, 4);
  if (!n) return std::nullopt;
  // Corners may come in either order: "(5,8;1,2)" becomes left 1, bottom 2, right 5, top 8.
  MapRect r{std::min((*n)[0], (*n)[2]), std::min((*n)[1], (*n)[3]), std::max((*n)[0], (*n)[2]),
            std::max((*n)[1], (*n)[3])};
  return r;
}

std::optional<TownPoint> ParseMapPoint(const std::string& text) {
  auto n = Numbers(text, 2);
  if (!n) return std::nullopt;
  return TownPoint{(*n)[0], (*n)[1]};
}

bool TownPlaceMatches(const Town::Place& place, const std::string& keyword) {
  // An empty keyword has to be refused first, since find() locates an empty string in any text and
  // every place would match.
  if (keyword.empty()) return false;
  if (place.name.find(keyword) != std::string::npos || place.tag.find(keyword) != std::string::npos) return true;
  // Categories and category words must equal the whole keyword, whereas a name or tag need only
  // contain it.
  return keyword == place.category || CategoryWord(place.category, keyword);
}

std::optional<std::string> TownSearchAnswer(const Town& town, const std::string& kind, const Request& request) {
  if (kind == "con" || kind == "bd2" || kind == "bd" || kind == "bda") return PlaceSearch(town, kind, request);
  if (kind == "rgc") return ReverseGeocode(town, request);
  if (kind == "detail") return Detail(town, request);
  if (kind == "su") return Suggestions(town, request);
  if (kind == "gc") return TownGeocodeAnswer(town, request);
  if (kind == "car" || kind == "walk2") return TownRouteAnswer(town, kind, request);
  if (kind == "bus") return TownTransitAnswer(town, request);
  if (kind == "bsl") return TownBusLineAnswer(town, request);
  // True only when the kind starts with "cloud-": rfind with position 0 looks at the start alone.
  if (kind.rfind("cloud-", 0) == 0) return TownCloudAnswer(town, kind, request);
  return std::nullopt;
}

}  // namespace fqpeer
