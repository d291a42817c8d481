/*
 * Answers map image, traffic and event queries from tables that the put methods fill, falling back
 * to the town and then to default tiles or empty records. answer() picks a handler by host and
 * "qt"; the image and traffic handlers collect entries in the order of the request's keys and pass
 * the list to the static builders, which lay out the bytes. attach() has to come before requests,
 * as it loads the defaults and the town. Tables, limits and town share mu_, which the handlers
 * take once the parameters are checked and hold until the body is built.
 */
#include "tools/peer/maptiles_module.h"

#include <cstdlib>
#include <sstream>

#include "tools/peer/town_tiles.h"
#include "tools/peer/town_traffic.h"

namespace fqpeer {

namespace {

// Writes the low byte first by shifting, so the host's byte order plays no part: 38 becomes 26 00
// 00 00 in hex.
void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}
void put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}

// Empty text gives no items, which callers read as a missing list. Empty items inside are kept but
// a trailing separator adds none: "a,,b" gives three items, "a," gives one.
std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, by)) out.push_back(item);
  return out;
}

Reply badRequest(const std::string& why) { return Reply::text(why, 400); }

// Path and query parameters of an absolute URL.
struct Inner {
  std::string base, path, query;
  // The first pair of that name wins and only its value is decoded. A missing name, a name without
  // "=" and an empty value all give "", so callers can't tell them apart.
  std::string param(const std::string& name) const {
    for (const std::string& pair : split(query, '&')) {
      size_t eq = pair.find('=');
      if (pair.substr(0, eq) == name) return eq == std::string::npos ? std::string() : formDecode(pair.substr(eq + 1));
    }
    return {};
  }
};

std::optional<Inner> parseUrl(const std::string& url) {
  size_t scheme = url.find("://");
  if (scheme == std::string::npos) return std::nullopt;
  // Starts behind "://", whose own slashes would otherwise be taken for the start of the path.
  size_t slash = url.find('/', scheme + 3);
  if (slash == std::string::npos) return std::nullopt;
  Inner in;
  in.base = url.substr(0, slash);
  size_t q = url.find('?', slash);
  in.path = url.substr(slash, q == std::string::npos ? std::string::npos : q - slash);
  if (q != std::string::npos) in.query = url.substr(q + 1);
  return in;
}

}  // namespace

std::string MapTilesModule::ImageAnswer(const std::vector<std::pair<std::string, int>>& tiles, int headerSize,
                                        uint32_t version, uint32_t lifetime) {
  std::string head, data;
  // The header's size covers the table too, at 8 bytes a tile: with headerSize 16 and two tiles it
  // is 32, and the image data begins there.
  int h = headerSize + 8 * static_cast<int>(tiles.size());
  put32(head, static_cast<uint32_t>(h));
  if (headerSize >= 16) {
    put32(head, version);
    put32(head, lifetime);
  }
  put32(head, static_cast<uint32_t>(tiles.size()));
  for (const auto& [bytes, length] : tiles) {
    // Offsets count from the end of the header, so the first image has 0. A length of 0 or below
    // adds no data and gets offset 0; a negative one is written as its 32-bit pattern.
    put32(head, length > 0 ? static_cast<uint32_t>(data.size()) : 0u);
    put32(head, static_cast<uint32_t>(length));
    if (length > 0) data += bytes.substr(0, static_cast<size_t>(length));
  }
  return head + data;
}

std::string MapTilesModule::TrafficAnswer(const std::vector<std::string>& records) {
  std::string body("KESTU", 5);
  // Pads the mark to 32 bytes. The three 16-bit values that follow bring the body to 38 bytes,
  // where the offset table begins.
  body.resize(32, '\0');
  put16(body, 12);
  put16(body, 0);
  put16(body, static_cast<uint16_t>(records.size()));
  // Offsets count from the start of the body, unlike those of ImageAnswer. With two records the
  // table ends at 38 + 8 = 46, the first record's offset.
  uint32_t at = static_cast<uint32_t>(38 + 4 * records.size());
  for (const std::string& r : records) {
    put32(body, at);
    at += static_cast<uint32_t>(r.size());
  }
  for (const std::string& r : records) body += r;
  return body;
}

// A default image the fixtures lack becomes an empty string, and its tiles then go out with length
// 0. A town handed to setTown before this call is replaced.
void MapTilesModule::attach(const ModuleContext& context) {
  Module::attach(context);
  std::lock_guard<std::mutex> guard(mu_);
  defaultJpeg_ = context_.fixtures->bytes(name(), "satellite.jpg").value_or(std::string());
  defaultPng_ = context_.fixtures->bytes(name(), "heatmap.png").value_or(std::string());
  auto town = Town::load(*context_.fixtures);
  town_ = town ? std::make_shared<const Town>(std::move(*town)) : nullptr;
}

void MapTilesModule::setTown(std::shared_ptr<const Town> town) {
  std::lock_guard<std::mutex> guard(mu_);
  town_ = std::move(town);
}

void MapTilesModule::putSatellite(const std::string& key, std::string bytes, int length) {
  std::lock_guard<std::mutex> guard(mu_);
  satellite_[key] = Tile{std::move(bytes), length};
}

void MapTilesModule::putHeatmap(const std::string& key, std::string bytes, int length) {
  std::lock_guard<std::mutex> guard(mu_);
  heatmap_[key] = Tile{std::move(bytes), length};
}

void MapTilesModule::setHeatmapVersion(uint32_t version, uint32_t lifetime) {
  std::lock_guard<std::mutex> guard(mu_);
  heatVersion_ = version;
  heatLifetime_ = lifetime;
}

void MapTilesModule::setDefaults(bool on) {
  std::lock_guard<std::mutex> guard(mu_);
  defaults_ = on;
}

void MapTilesModule::setMaxUnits(int n) {
  std::lock_guard<std::mutex> guard(mu_);
  maxUnits_ = n;
}

void MapTilesModule::putTraffic(const std::string& key, std::string record) {
  std::lock_guard<std::mutex> guard(mu_);
  traffic_[key] = std::move(record);
}

void MapTilesModule::putPackage(int city, std::string bytes) {
  std::lock_guard<std::mutex> guard(mu_);
  packages_[city] = std::move(bytes);
}

// Also replaces the list eventAnswer has made from the town for the same city.
void MapTilesModule::putEvents(int city, int time, nlohmann::json content, std::string interval) {
  std::lock_guard<std::mutex> guard(mu_);
  events_[city] = Events{time, std::move(content), std::move(interval)};
}

// Tiles are served through the proxy host alone: a request sent straight to the satellite or
// heat-map host ends at the 404.
Reply MapTilesModule::answer(const Request& request) {
  if (request.host == "MAP_PROXY_HOST") {
    if (request.paramOr("qt") != "rg" || request.paramOr("mmproxyver") != "1") return badRequest("not a proxy query");
    return imageAnswer(request);
  }
  if (request.host == "MAP_TRAFFIC_HOST" && request.path() == "/its.php") {
    std::string qt = request.paramOr("qt");
    if (qt == "vtra" || qt == "hisvtra") return trafficAnswer(request);
    if (qt == "etra") return eventAnswer(request);
    if (qt == "geovtra") {
      if (request.paramOr("fv") != "12" || request.paramOr("gv") != "0" || request.paramOr("stv") != "4")
        return badRequest("fv, gv or stv");
      std::lock_guard<std::mutex> guard(mu_);
      // A missing city becomes -1, and text that is no number becomes 0 through atoi.
      auto it = packages_.find(std::atoi(request.paramOr("city", "-1").c_str()));
      if (it == packages_.end()) return Reply::code(404);
      Reply r = Reply::bytes(it->second);
      r.ranges = true;
      return r;
    }
  }
  return Reply::code(404);
}

Reply MapTilesModule::imageAnswer(const Request& request) {
  std::optional<Inner> inner = parseUrl(request.paramOr("url"));
  if (!inner) return badRequest("url");
  bool satellite = inner->path == "/" && (inner->param("type") == "rawsate" || inner->param("type") == "rawsateH");
  bool heat = inner->path == "/heatmap/client" && inner->param("qt") == "heatmap";
  std::string host = satellite ? "MAP_SATELLITE_HOST" : "MAP_HEATMAP_HOST";
  // The inner URL's scheme, host and port must match the expected upstream's base exactly; without
  // a baseURL function this comparison is skipped.
  if ((!satellite && !heat) || (context_.baseURL && inner->base != context_.baseURL(host)))
    return Reply::text("unknown upstream", 502);
  std::vector<std::string> keys = split(inner->param("c"), ',');
  if (keys.empty() || keys.size() > 30 || inner->param("l").empty()) return badRequest("l or c");
  int level = std::atoi(inner->param("l").c_str());
  std::string type = inner->param("type");
  std::lock_guard<std::mutex> guard(mu_);
  std::vector<std::pair<std::string, int>> tiles;
  for (const std::string& k : keys) {
    // Stops collecting at the limit. The header's count follows, since ImageAnswer takes it from
    // the list's size.
    if (maxUnits_ >= 0 && static_cast<int>(tiles.size()) >= maxUnits_) break;
    // The two tables order their keys differently: level 12 and key "3_4" look up "12_3_4" for
    // satellite, but "3_4_12_1" for a heat map of type 1.
    std::string key = satellite ? std::to_string(level) + "_" + k : k + "_" + std::to_string(level) + "_" + type;
    auto& table = satellite ? satellite_ : heatmap_;
    auto it = table.find(key);
    Tile tile;
    // A tile that was put wins even when its length is 0, so a test can remove a single tile while
    // the town and the defaults still serve the others.
    if (it != table.end())
      tile = it->second;
    else if (auto own = townTile(satellite, level, k))
      tile.bytes = std::move(*own);
    else if (defaults_)
      tile.bytes = satellite ? defaultJpeg_ : defaultPng_;
    // Turns -2 into the real size here. A tile found nowhere is still added, with length 0, to
    // keep the answer in step with the keys.
    tiles.emplace_back(tile.bytes, tile.length == -2 ? static_cast<int>(tile.bytes.size()) : tile.length);
  }
  return Reply::bytes(ImageAnswer(tiles, satellite ? 8 : 16, heatVersion_, heatLifetime_));
}

// nullopt (no town, a level outside the range, a malformed key or no such fixture) sends the
// caller on to the defaults. The heat-map name leaves out the type, so all types share one tile.
std::optional<std::string> MapTilesModule::townTile(bool satellite, int level, const std::string& key) const {
  if (!town_ || level < kTownTileFirstLevel || level > kTownTileLastLevel) return std::nullopt;
  auto at = ParseTileKey(key);
  if (!at) return std::nullopt;
  // The name is made of the parsed numbers, never of the request's text.
  const std::string colRow = std::to_string(at->first) + "_" + std::to_string(at->second);
  const std::string file = satellite ? "town/satellite/" + std::to_string(level) + "_" + colRow + ".jpg"
                                     : "town/heatmap/" + colRow + "_" + std::to_string(level) + ".png";
  return context_.fixtures->bytes(name(), file);
}

Reply MapTilesModule::trafficAnswer(const Request& request) {
  bool history = request.paramOr("qt") == "hisvtra";
  if (request.paramOr("fv") != "12" || request.paramOr("stv") != "4") return badRequest("fv or stv");
  if (history && (!request.param("week") || !request.param("hour"))) return badRequest("week or hour");
  std::vector<std::string> keys = split(request.paramOr("idv"), '|');
  // Live queries may name 30 units, historical ones 400; both counts fit the 16-bit field of
  // TrafficAnswer.
  if (keys.empty() || (!history && keys.size() > 30) || keys.size() > 400) return badRequest("idv");
  int week = 0, hour = 0;
  if (history) {
    week = std::atoi(request.paramOr("week").c_str());
    hour = std::atoi(request.paramOr("hour").c_str());
  }
  std::lock_guard<std::mutex> guard(mu_);
  std::vector<std::string> records;
  for (const std::string& k : keys) {
    if (maxUnits_ >= 0 && static_cast<int>(records.size()) >= maxUnits_) break;
    // Only the part before the first comma names the unit: "3_4_12,0,1" looks up "3_4_12".
    auto it = traffic_.find(k.substr(0, k.find(',')));
    if (it != traffic_.end()) {
      records.push_back(it->second);
      continue;
    }
    if (town_)
      if (auto unit = ParseTrafficUnit(k.substr(0, k.find(','))))
        if (auto record = TownTrafficRecord(*town_, *unit, week, hour)) {
          records.push_back(std::move(*record));
          continue;
        }
    // An unknown unit still takes a place, so that record i belongs to key i.
    std::string empty(44, '\0');
    empty[30] = 2;  // kind 2 with neither part
    records.push_back(empty);
  }
  return Reply::bytes(TrafficAnswer(records));
}

Reply MapTilesModule::eventAnswer(const Request& request) {
  int city = std::atoi(request.paramOr("c", "-1").c_str());
  std::lock_guard<std::mutex> guard(mu_);
  auto it = events_.find(city);
  // The town's list is made on the first request and kept with time 1. From then on it is served
  // like one that was put, and a later setTown doesn't change it.
  if (it == events_.end() && town_ && city == town_->cityCode)
    it = events_.emplace(city, Events{1, TownTrafficEvents(*town_), {}}).first;
  nlohmann::json body;
  // The times are compared as text, so a request without "time" gets the full list, and so does
  // "01" when the list's time is 1.
  if (it == events_.end()) {
    body = {{"result", "-1"}};
  } else if (request.paramOr("time") == std::to_string(it->second.time)) {
    body = {{"result", "1"}};
  } else {
    body = {{"result", "0"},
            {"time", it->second.time},
            {"city_code", std::to_string(city)},
            {"content", it->second.content}};
    if (!it->second.interval.empty()) body["Interval"] = it->second.interval;
  }
  Reply r = Reply::json(body.dump());
  r.gzip = request.http.header("Accept-Encoding").find("gzip") != std::string::npos;
  return r;
}

}  // namespace fqpeer
