/*
 * Answers place searches over the demo town in the shape of a cloud table, straight from the Town
 * it is given. TownCloudAnswer checks the kind and the table first, then either picks one entry by
 * its number or reads the filters, collects the indexes of matching places with their distances,
 * sorts them and renders one page. A place's index ties the steps together: the uid, weight and
 * times of an entry are computed from it, so sorting and rendering have to use the same formulas.
 */
#include "tools/peer/town_cloud.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "tools/peer/town_search.h"

namespace fqpeer {

namespace {

using nlohmann::json;

// Invalid UTF-8, such as a broken byte sequence echoed from a request, is replaced instead of
// making dump throw; Chinese text stays unescaped.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string Error(const std::string& message) { return Dump({{"status", 2}, {"message", "参数错误：" + message}}); }

// A whole number of a request text; nothing for another text.
std::optional<long> Whole(const std::string& s) {
  // Nine digits at most keep the value below 2^31, so strtol cannot overflow even a 32-bit long.
  // Signs fail the digit test, hence no result is negative.
  if (s.empty() || s.size() > 9) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  return std::strtol(s.c_str(), nullptr, 10);
}

// "lng,lat" pairs joined by ";": `count` points; nothing for another text.
std::optional<std::vector<TownPoint>> Points(const std::string& s, size_t count) {
  std::vector<TownPoint> out;
  size_t at = 0;
  while (out.size() < count) {
    double v[2];
    for (int k = 0; k < 2; ++k) {
      const char* begin = s.c_str() + at;
      char* end = nullptr;
      v[k] = std::strtod(begin, &end);
      if (end == begin || !std::isfinite(v[k]) || std::fabs(v[k]) > 180) return std::nullopt;
      at = size_t(end - s.c_str());
      // With count 2 the separators wanted are ",", ";", "," and then the end of the text, so a
      // third point or trailing characters refuse the whole text.
      const char want = k == 0 ? ',' : out.size() + 1 == count ? '\0' : ';';
      if (want == '\0') {
        if (at != s.size()) return std::nullopt;
      } else {
        if (at >= s.size() || s[at] != want) return std::nullopt;
        ++at;
      }
    }
    if (std::fabs(v[1]) > 90) return std::nullopt;
    out.push_back({v[0], v[1]});
  }
  return out;
}

// Splits at spaces and commas, dropping empty words. A "%20" still present counts as a space:
// "a%20b,,c" gives a, b and c.
std::vector<std::string> Words(std::string s) {
  for (size_t at; (at = s.find("%20")) != std::string::npos;) s.replace(at, 3, " ");
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t at = 0; at <= s.size(); ++at)
    if (at == s.size() || s[at] == ' ' || s[at] == ',') {
      if (at > start) out.push_back(s.substr(start, at - start));
      start = at + 1;
    }
  return out;
}

std::string KindWord(const std::string& category) {
  static const std::pair<const char*, const char*> words[] = {
      {"park", "景点"},   {"square", "景点"}, {"restaurant", "美食"}, {"shop", "购物"}, {"station", "交通"},
      {"school", "教育"}, {"hospital", "医疗"}, {"bank", "金融"},      {"hotel", "住宿"}};
  for (const auto& [kind, word] : words)
    if (category == kind) return word;
  return "生活服务";
}

// The uid is the index plus one, which the detail search undoes. For index 2 the uid is 3, the
// weight 14 % 10 = 4, the rating 4.5 and the times lie two hours after the base. "location" is
// written latitude first, the reverse of the order requests use.
json Entry(const Town& town, size_t i, std::optional<double> metres) {
  const Town::Place& p = town.places[i];
  const Town::District* d = town.districtAt(p.point);
  json e = {{"uid", long(i) + 1},
            {"geotable_id", kTownCloudTable},
            {"title", p.name},
            {"address", p.address},
            {"province", town.cityName},
            {"city", town.cityName},
            {"district", d ? d->name : std::string()},
            {"location", {p.point.lat, p.point.lon}},
            {"tags", p.tag + " " + KindWord(p.category)},
            {"weight", long((i * 7) % 10)},
            {"create_time", 1798000000L + long(i) * 3600},
            {"modify_time", 1798086400L + long(i) * 3600},
            {"type", 0},
            {"tel", p.tel},
            {"category", p.category},
            {"place_uid", p.uid},
            {"rating", 3.5 + double(i % 4) * 0.5}};
  if (metres) e["distance"] = std::llround(*metres);
  return e;
}

}  // namespace

std::optional<std::string> TownCloudAnswer(const Town& town, const std::string& kind, const Request& r) {
  if (kind != "cloud-local" && kind != "cloud-nearby" && kind != "cloud-bound" && kind != "cloud-detail")
    return std::nullopt;
  auto table = Whole(r.paramOr("geotable_id"));
  if (!table) return Error("geotable_id");
  if (*table != kTownCloudTable) return Dump({{"status", 3}, {"message", "geotable_id不存在"}});
  if (kind == "cloud-detail") {
    const std::string path = r.path();
    // Takes what follows the last slash; with no slash rfind gives npos, which plus one wraps to 0
    // and leaves the whole path. A number outside the table still answers status 0, with empty
    // contents.
    auto id = Whole(path.substr(path.rfind('/') + 1));
    json contents = json::array();
    if (id && *id >= 1 && size_t(*id) <= town.places.size()) contents.push_back(Entry(town, size_t(*id) - 1, std::nullopt));
    return Dump({{"status", 0}, {"total", contents.size()}, {"size", contents.size()}, {"contents", contents}});
  }
  const std::string q = r.paramOr("q");
  if (q.empty()) return Error("q");
  const std::vector<std::string> tags = Words(r.paramOr("tags"));
  std::optional<TownPoint> centre;
  std::optional<double> radius;
  std::optional<std::vector<TownPoint>> bounds;
  std::string region;
  if (kind == "cloud-nearby") {
    auto at = Points(r.paramOr("location"), 1);
    if (!at) return Error("location");
    centre = at->front();
    // A missing or malformed radius becomes 1000 metres, whereas a malformed location is an error.
    auto given = Whole(r.paramOr("radius", "1000"));
    radius = given ? double(*given) : 1000;
  } else if (kind == "cloud-bound") {
    bounds = Points(r.paramOr("bounds"), 2);
    if (!bounds) return Error("bounds");
  } else {
    region = r.paramOr("region");
  }
  struct Found {
    size_t index;
    double metres;
  };
  std::vector<Found> found;
  for (size_t i = 0; i < town.places.size(); ++i) {
    const Town::Place& p = town.places[i];
    const std::string entryTags = p.tag + " " + KindWord(p.category);
    if (!TownPlaceMatches(p, q) && p.address.find(q) == std::string::npos && entryTags.find(q) == std::string::npos)
      continue;
    // A place must carry every requested tag; each is sought as a substring of its own tag and the
    // kind word, the same text Entry writes to "tags".
    if (std::any_of(tags.begin(), tags.end(), [&](const std::string& t) { return entryTags.find(t) == std::string::npos; }))
      continue;
    // An empty region or the city's name filters nothing; another name must be that of the
    // district holding the place.
    if (!region.empty() && region != town.cityName) {
      const Town::District* d = town.districtAt(p.point);
      if (!d || d->name != region) continue;
    }
    const double metres = centre ? TownDistance(*centre, p.point) : 0;
    if (radius && metres > *radius) continue;
    if (bounds) {
      // The two corners may come in either order, since each axis takes its own minimum and
      // maximum.
      const TownPoint a = (*bounds)[0], b = (*bounds)[1];
      if (p.point.lon < std::min(a.lon, b.lon) || p.point.lon > std::max(a.lon, b.lon) ||
          p.point.lat < std::min(a.lat, b.lat) || p.point.lat > std::max(a.lat, b.lat))
        continue;
    }
    found.push_back({i, metres});
  }
  const std::string sortby = r.paramOr("sortby", centre ? "distance:1" : "");
  // Sorting by distance needs a centre; elsewhere the distances are all 0. Any other unknown
  // "sortby" keeps the table's order, as do ties, because the sort is stable.
  const bool byDistance = centre && sortby.rfind("distance:", 0) == 0;
  const bool byWeight = sortby.rfind("weight:", 0) == 0;
  const bool down = sortby.size() > 2 && sortby.compare(sortby.size() - 2, 2, "-1") == 0;
  if (byDistance || byWeight)
    std::stable_sort(found.begin(), found.end(), [&](const Found& a, const Found& b) {
      // The weight formula must stay equal to the one in Entry, or the order would contradict the
      // weights shown.
      const double x = byDistance ? a.metres : double((a.index * 7) % 10);
      const double y = byDistance ? b.metres : double((b.index * 7) % 10);
      return down ? x > y : x < y;
    });
  long size = Whole(r.paramOr("page_size", "10")).value_or(10);
  if (size > 50) size = 50;
  const long page = Whole(r.paramOr("page_index", "0")).value_or(0);
  json contents = json::array();
  // Pages count from 0: page 2 of size 10 covers matches 20 to 29. A size of 0 or a page past the
  // end gives empty contents, while "total" still counts the matches of all pages.
  for (size_t i = size_t(page) * size_t(size); size > 0 && i < found.size() && i < size_t(page + 1) * size_t(size); ++i)
    contents.push_back(Entry(town, found[i].index, centre ? std::optional<double>(found[i].metres) : std::nullopt));
  return Dump({{"status", 0}, {"total", found.size()}, {"size", contents.size()}, {"contents", contents}});
}

}  // namespace fqpeer
