// The town as map data units: for every view level from 3 to 20 the units
// that cover the town (and a margin of blank units around it), each drawing
// what a map shows at that level: the city's name from afar; water, the ring
// and the main roads; then parks, the campus, streets, the railway, district
// names; then road names, number shields and places; lanes and buildings
// close up.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "map/engine/dev/src/app/map/data/VDBID.h"
#include "map/engine/dev/src/app/map/geom/VPointRect.h"
#include "tests/support/map_unit_builder.h"
#include "tools/towngen/town.h"

namespace towngen {

// Style ids of the map's default style file (tools/map_styles).
enum Style : uint32_t {
  kStyleStreet = 1,
  kStyleThin = 3,
  kStyleRail = 4,
  kStyleWater = 5,
  kStylePark = 6,
  kStyleBuilding = 8,
  kStyleLabel = 9,
  kStyleWaterName = 10,
  kStylePoi = 11,
  kStyleStation = 12,
  kStyleRing = 14,
  kStyleMain = 15,
  kStyleLocal = 16,
  kStyleLane = 17,
  kStyleCampus = 18,
  kStyleGreen = 19,
  kStyleShield = 20,
  kStyleHospital = 21,
  kStyleSchool = 22,
  kStyleShop = 23,
  kStyleFood = 24,
  kStyleDistrict = 27,
  kStyleCity = 28,
  kStyleRiverLine = 29,
};

struct TownUnit {
  std::string file;               // "units/<name>.bin"
  fqtest::Bytes bytes;            // empty: a blank unit
  std::vector<std::string> keys;  // the unit keys (one per view level) served from the file
  int dataLevel = 0, row = 0;
  _kestu_vi::CVRect bound;
};

// Every unit of the town, rows from the finest; the blank margin units share
// one file, "units/blank.bin".
std::vector<TownUnit> TownUnits(const Town& town);
// A blank unit: one area layer without sets (drawn in the land colour).
fqtest::Bytes BlankUnit();
// The unit's key as the map data service names it.
std::string UnitKey(const _kestu_framework::CKVDBID& id);

}  // namespace towngen
