// The image tiles of the demo town: which satellite and heat-map tiles
// cover its extent (256 pixels of 2^(18 - level) map units each, keyed by
// level, column and row), the weight of each place in its heat map, and
// the tile keys of requests. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/peer/town.h"

namespace fqpeer {

// Levels with tiles of the town's own (maptiles/town/...); others take the
// default tiles.
constexpr int kTownTileFirstLevel = 10;
constexpr int kTownTileLastLevel = 17;

struct TownTile {
  int level = 0;
  int64_t col = 0, row = 0;
  int64_t left = 0, bottom = 0, side = 0;  // map units
};

// The tiles of each level from first to last that meet the town's extent.
std::vector<TownTile> TownTiles(const Town& town, int first, int last);

// A place's weight in the heat map: stations and shops weigh most.
double TownPlaceWeight(const Town::Place& place);

// The column and row of a request's tile key "col_row" (each a decimal
// integer); nothing for another text.
std::optional<std::pair<int64_t, int64_t>> ParseTileKey(const std::string& key);

}  // namespace fqpeer
