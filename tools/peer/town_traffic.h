// Traffic of the demo town's main and ring roads as the traffic service
// sends it: unit records (live, or predicted for a week day and hour) of
// road pieces 250 metres long whose congestion varies along each road, and
// a few traffic events on the main roads. Deterministic; any thread.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/peer/town.h"

namespace fqpeer {

// Metres of road each piece of traffic covers.
constexpr double kTownTrafficPiece = 250;

// Congestion of a main or ring road at metres along it: 1 free, 2 slow,
// 3 jammed. Week 0 and hour 0 is the live traffic; otherwise week 1-7
// (Monday first) and hour 0-23 of the prediction.
int TownCongestion(const Town::Road& road, double along, int week, int hour);

// The bound of a traffic unit key "col_row_level" (map units), its data
// level and the factor from map units to its coordinates; nothing for a
// malformed key or a level without traffic.
struct TrafficUnit {
  int64_t left, bottom, right, top;
  int dataLevel;
  double scale;
};
std::optional<TrafficUnit> ParseTrafficUnit(const std::string& key);

// The unit's record of the town's traffic; nothing when no main or ring
// road crosses it.
std::optional<std::string> TownTrafficRecord(const Town& town, const TrafficUnit& unit, int week, int hour);

// Events on the town's main roads, in the events answer's "content" form.
nlohmann::json TownTrafficEvents(const Town& town);

}  // namespace fqpeer
