// Transit over the demo town's bus lines ("qt=bus") and a line's details
// ("qt=bsl"). A transit route walks along the roads to a stop, rides its
// line (both ways; a loop either way round), changes at a stop two lines
// share where that is quicker, and walks on; a trip shorter on foot is
// walked. Policies ("sy"): 0 and 4 the quickest, 2 the fewest changes,
// 3 the least walking. Stateless; any thread.
#pragma once

#include <optional>
#include <string>

#include "tools/peer/peer.h"
#include "tools/peer/town.h"

namespace fqpeer {

std::optional<std::string> TownTransitAnswer(const Town& town, const Request& request);
// The line of "uid" with its stops, times and path; nothing for another uid.
std::optional<std::string> TownBusLineAnswer(const Town& town, const Request& request);

}  // namespace fqpeer
