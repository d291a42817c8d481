// The map image and traffic services as the peer serves them:
//   MAP_PROXY_HOST "/?qt=rg&mmproxyver=1&url=<inner request>": the inner
//   request (on MAP_SATELLITE_HOST or MAP_HEATMAP_HOST, checked) answered:
//   "?type=rawsate" / "rawsateH" "&l=<level>&c=<col_row,...>": {i32 H, i32 N,
//   N x {i32 offset from H, i32 length}, the JPEG tiles}; "/heatmap/client?
//   qt=heatmap&l=&type=&c=&uid=": {i32 H, u32 version, u32 lifetime, i32 N,
//   table, PNG tiles}. At most 30 keys, else 400. A tile the service lacks
//   has length 0 (no image); tests may cut answers to their first units.
//   MAP_TRAFFIC_HOST "/its.php": "?qt=vtra&idv=<col_row_level,gv,sv|...>
//   &fv=12&stv=4" and "?qt=hisvtra&week=&hour=" answer the traffic body
//   ("KESTU", 12, records in key order; a unit it lacks has an empty record),
//   "?qt=geovtra&city=&fv=12&gv=0&stv=4" a city's package (ranges kept, 404
//   for an unknown city), "?qt=etra&c=&time=" the city's events ({"result":
//   "1"} when time is the list's own, "-1" for an unknown city; gzip when
//   asked for). Units and events no test put are the demo town's
//   (town_traffic.h): live and predicted congestion of its main and ring
//   roads, events on its main roads.
// Tiles no test put: the demo town's of levels 10 to 17 over its extent
// ("maptiles/town/satellite/<level>_<col>_<row>.jpg", "maptiles/town/heatmap/
// <col>_<row>_<level>.png", drawn by make-town-tiles), else the default tiles
// "maptiles/satellite.jpg" and "maptiles/heatmap.png". Any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/peer/peer.h"
#include "tools/peer/town.h"

namespace fqpeer {

class MapTilesModule : public Module {
 public:
  std::string name() const override { return "maptiles"; }
  std::vector<Host> hosts() const override {
    return {Host("MAP_PROXY_HOST"), Host("MAP_SATELLITE_HOST"), Host("MAP_HEATMAP_HOST"), Host("MAP_TRAFFIC_HOST")};
  }
  void attach(const ModuleContext& context) override;
  Reply answer(const Request& request) override;

  // Satellite tiles by "level_col_row"; a length below 0 is sent as such.
  void putSatellite(const std::string& key, std::string bytes, int length = -2);
  // Heat-map tiles by "col_row_level_type" (level at most 17).
  void putHeatmap(const std::string& key, std::string bytes, int length = -2);
  void setHeatmapVersion(uint32_t version, uint32_t lifetime);
  // Without defaults every tile not put has length 0.
  void setDefaults(bool on);
  // Image answers carry at most n units (-1: all).
  void setMaxUnits(int n);
  // Traffic records by "col_row_level" (the request key's first part).
  void putTraffic(const std::string& key, std::string record);
  void putPackage(int city, std::string bytes);
  void putEvents(int city, int time, nlohmann::json content, std::string interval = {});
  // The town whose main and ring roads have traffic in units and events no
  // test put (read from "town/town.json" when attached); nullptr: none.
  void setTown(std::shared_ptr<const Town> town);

  // Answer bodies (also for tests that feed a store by hand).
  static std::string ImageAnswer(const std::vector<std::pair<std::string, int>>& tiles, int headerSize,
                                 uint32_t version = 0, uint32_t lifetime = 0);
  static std::string TrafficAnswer(const std::vector<std::string>& records);

 private:
  struct Tile {
    std::string bytes;
    int length = -2;  // -2: the bytes' length
  };
  Reply imageAnswer(const Request& request);
  Reply trafficAnswer(const Request& request);
  Reply eventAnswer(const Request& request);
  // The town's own tile of a key "col_row" at a level (with mu_ held).
  std::optional<std::string> townTile(bool satellite, int level, const std::string& key) const;

  std::mutex mu_;
  std::map<std::string, Tile> satellite_;
  std::map<std::string, Tile> heatmap_;
  std::string defaultJpeg_, defaultPng_;
  bool defaults_ = true;
  uint32_t heatVersion_ = 1, heatLifetime_ = 3600;
  int maxUnits_ = -1;
  std::map<std::string, std::string> traffic_;
  std::map<int, std::string> packages_;
  struct Events {
    int time = 0;
    nlohmann::json content;
    std::string interval;
  };
  std::map<int, Events> events_;
  std::shared_ptr<const Town> town_;
};

}  // namespace fqpeer
