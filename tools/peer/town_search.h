// The search service's answers about the demo town, made at request time
// from its places and roads: place searches in a city ("con"), around a
// place ("bd2"), in a bound ("bd") and by several keywords ("bda"), the
// reverse geocoding of a position ("rgc"), a place's details by uid
// ("detail") and suggestions for a typed prefix ("su"). Each answer is in
// the service's wire form. Place searches around a point of the town or in
// its city answer the town's places only (none found: an empty list); a
// search elsewhere, a position outside the town, an unknown uid or a prefix
// no name holds answer nothing, so the module's default answer stands.
// Stateless; any thread.
#pragma once

#include <optional>
#include <string>

#include "tools/peer/peer.h"
#include "tools/peer/town.h"

namespace fqpeer {

// A rectangle "(x1,y1;x2,y2)" or a point "(x,y)" of map units as requests
// carry them; nothing for another text.
struct MapRect {
  double left, bottom, right, top;
};
std::optional<MapRect> ParseMapRect(const std::string& text);
std::optional<TownPoint> ParseMapPoint(const std::string& text);

// Whether a keyword asks for the place (its name, its tag, its category or
// a category word naming it).
bool TownPlaceMatches(const Town::Place& place, const std::string& keyword);

// The address of a position in the town, as reverse geocoding names it:
// the city, the district whose ring holds it, the nearest named road and a
// street number along it; nothing outside the town.
struct TownPlaceName {
  std::string city, district, street, number;
  std::string formatted;  // the four joined
};
std::optional<TownPlaceName> TownAddressAt(const Town& town, TownPoint at);

// The answer of a kind ("con", "bd2", "bd", "bda", "rgc", "detail", "su")
// for a request.
std::optional<std::string> TownSearchAnswer(const Town& town, const std::string& kind, const Request& request);

}  // namespace fqpeer
