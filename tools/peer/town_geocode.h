// Forward geocoding of the demo town's addresses ("qt=gc"): a place's name
// or address, a road with a street number ("长安街125号": odd numbers every
// 50 metres from the road piece's first point, the numbers reverse
// geocoding gives), a road alone (its middle) or a district (its middle),
// each optionally after the city's and a district's name. Stateless; any
// thread.
#pragma once

#include <optional>
#include <string>

#include "tools/peer/peer.h"
#include "tools/peer/town.h"

namespace fqpeer {

struct TownAddress {
  TownPoint point;    // degrees
  std::string label;  // the place's, road's or district's name
  const Town::Place* place = nullptr;
};

// The position of an address text in the town; nothing for a text that
// names nothing there.
std::optional<TownAddress> TownResolveAddress(const Town& town, const std::string& text);

// The answer of a geocoding request ("wd" the address, "cn" the city): the
// position in map units; "not found" (result error 1) for an address the
// town's city does not hold; nothing (the module's default) for another
// city's address.
std::optional<std::string> TownGeocodeAnswer(const Town& town, const Request& request);

}  // namespace fqpeer
