/*
 * Turns the town's extent into a list of tiles, and a request's key back into a column and row.
 * The functions share no state.
 */
#include "tools/peer/town_tiles.h"

#include <charconv>
#include <cmath>

namespace fqpeer {

std::vector<TownTile> TownTiles(const Town& town, int first, int last) {
  std::vector<TownTile> out;
  const TownPoint sw = TownMercator({town.west, town.south}), ne = TownMercator({town.east, town.north});
  for (int level = first; level <= last; ++level) {
    // Level 17 gives sides of 512 map units, level 10 gives 65536.
    const int64_t side = int64_t{1} << (26 - level);
    // Floor, unlike a plain cast, puts -1 in cell -1 rather than 0.
    const auto cell = [&](double v) { return static_cast<int64_t>(std::floor(v / double(side))); };
    for (int64_t row = cell(sw.lat); row <= cell(ne.lat); ++row)
      for (int64_t col = cell(sw.lon); col <= cell(ne.lon); ++col)
        out.push_back({level, col, row, col * side, row * side, side});
  }
  return out;
}

double TownPlaceWeight(const Town::Place& place) {
  const std::string& c = place.category;
  if (c == "station") return 3;
  if (c == "shop" || c == "restaurant") return 2;
  if (c == "school" || c == "hospital" || c == "hotel") return 1.5;
  return 1;
}

std::optional<std::pair<int64_t, int64_t>> ParseTileKey(const std::string& key) {
  const size_t sep = key.find('_');
  // The length bound and the end checks below reject empty halves, trailing text and a second
  // separator; "12_-3" gives 12 and -3.
  if (sep == std::string::npos || sep == 0 || sep + 1 >= key.size() || key.size() > 24) return std::nullopt;
  int64_t col = 0, row = 0;
  const char* begin = key.data();
  auto a = std::from_chars(begin, begin + sep, col);
  auto b = std::from_chars(begin + sep + 1, begin + key.size(), row);
  if (a.ec != std::errc() || a.ptr != begin + sep || b.ec != std::errc() || b.ptr != begin + key.size())
    return std::nullopt;
  return std::make_pair(col, row);
}

}  // namespace fqpeer
