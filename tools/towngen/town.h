// The demo town: its streets, railway, water, parks, buildings, places and
// districts in kit coordinates (degrees, [longitude, latitude]), made by a
// fixed recipe from its centre, so every run gives the same town.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace towngen {

struct LonLat {
  double lon = 0, lat = 0;
};
using Path = std::vector<LonLat>;

struct Road {
  int id = 0;
  std::string name, latin, ref, cls;  // cls: "ring", "main", "street" or "minor"
  double width = 0;                   // metres
  bool oneway = false;                // only along its points
  Path points;
};
struct Railway {
  int id = 0;
  std::string name;
  Path points;
};
struct Area {
  int id = 0;
  std::string kind, name;  // kind: "water", "park", "campus" or "green"
  Path ring;
};
struct River {
  int id = 0;
  std::string name;
  double width = 0;  // metres
  Path points;
};
struct Building {
  int id = 0;
  double height = 0;  // metres
  Path ring;
};
struct Place {
  std::string uid, name, category, tag, address, tel;
  LonLat point;
  int road = 0;
};
struct District {
  std::string name;
  Path ring;
};
// A bus line along a main road or the ring: its stops in riding order (a
// loop's last stop is followed by its first) and its path through them.
struct BusStop {
  std::string uid, name;
  LonLat point;
};
struct BusLine {
  std::string uid, name, startTime, endTime;
  int road = 0, price = 0;  // price in fen
  bool loop = false;
  std::vector<BusStop> stops;
  Path path;
};

struct Town {
  int cityCode = 131;
  std::string cityName, package = "demo";
  LonLat center;
  double west = 0, south = 0, east = 0, north = 0;
  std::vector<Road> roads;
  std::vector<Railway> railways;
  std::vector<Area> areas;
  std::vector<River> rivers;
  std::vector<Building> buildings;
  std::vector<Place> places;
  std::vector<District> districts;
  std::vector<BusLine> busLines;
};

// The kit position of the device profile's default (WGS-84) position.
LonLat DefaultCenter();
// The town around `center`.
Town MakeTown(LonLat center);
// The town's description file ("town.json").
nlohmann::ordered_json TownJson(const Town& town);

// Metres east and north of the centre to kit coordinates and back (a degree
// of latitude is 111320 m; a degree of longitude that times the cosine of
// the centre's latitude).
LonLat FromMetres(LonLat center, double east, double north);

}  // namespace towngen
