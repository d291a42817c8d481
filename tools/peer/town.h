// The demo town the peer serves around the default position, read from
// "town/town.json" of the fixture folders (written by tools/towngen): its
// roads, areas, places and districts in kit degrees [longitude, latitude],
// with the measures the search and traffic answers need. Immutable once
// read; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fqpeer {

class Fixtures;

struct TownPoint {
  double lon = 0, lat = 0;
};

struct Town {
  struct Road {
    int id = 0;
    std::string name, nameLatin, ref, kind;  // kind: "ring", "main", "street", "minor"
    double width = 0;
    bool oneway = false;  // driven only along its points
    std::vector<TownPoint> points;
  };
  struct Area {
    int id = 0;
    std::string kind, name;  // "water", "park", "campus", "green"; buildings "building"
    double height = 0;
    std::vector<TownPoint> ring;
  };
  struct Place {
    std::string uid, name, category, tag, address, tel;
    TownPoint point;
    int road = 0;
  };
  struct District {
    std::string name;
    std::vector<TownPoint> ring;
  };
  struct BusStop {
    std::string uid, name;
    TownPoint point;
  };
  // A bus line: its stops in riding order (a loop's last stop is followed
  // by its first; lines run both ways) and its path.
  struct BusLine {
    std::string uid, name, startTime, endTime;
    int road = 0, price = 0;  // price in fen
    bool loop = false;
    std::vector<BusStop> stops;
    std::vector<TownPoint> path;
  };

  int cityCode = 0;
  std::string cityName;
  TownPoint center;
  double west = 0, south = 0, east = 0, north = 0;
  std::vector<Road> roads;     // roads, then nothing else
  std::vector<Road> rivers;    // width in metres
  std::vector<Road> railways;
  std::vector<Area> areas;      // water, parks, campus, greens
  std::vector<Area> buildings;  // with heights
  std::vector<Place> places;
  std::vector<District> districts;
  std::vector<BusLine> busLines;

  // The town of a description; nothing when it lacks the city, the extent
  // or holds a malformed member.
  static std::optional<Town> parse(const nlohmann::json& description);
  // The town of the fixture folders' "town/town.json"; nothing without one.
  static std::optional<Town> load(const Fixtures& fixtures);

  const Road* road(int id) const;
  const Place* place(const std::string& uid) const;
  const BusLine* busLine(const std::string& uid) const;
  // The district whose ring holds the point; nullptr outside every one.
  const District* districtAt(TownPoint p) const;
  bool contains(TownPoint p) const { return p.lon >= west && p.lon <= east && p.lat >= south && p.lat <= north; }
};

// Map units of the engine (its projection) of kit degrees and back.
TownPoint TownMercator(TownPoint geo);
TownPoint TownGeo(TownPoint mercator);
// Metres between two positions in degrees, as the service counts them.
double TownDistance(TownPoint a, TownPoint b);
// The nearest point of a line to p (degrees, measured in map units) and
// the metres to it; the index of the segment it lies on in *segment.
TownPoint TownNearestOnLine(const std::vector<TownPoint>& line, TownPoint p, double* metres, size_t* segment = nullptr);
// Whether a closed ring (degrees) holds the point.
bool TownRingHolds(const std::vector<TownPoint>& ring, TownPoint p);
// The engine's point text of a position ("geo" of place answers).
std::string TownGeoText(TownPoint geo);

}  // namespace fqpeer
