// The stand-in searches' answers: a JSON file of the bundle ("mapapi.bundle/
// standin_search.json") or the file a test sets. {"reverse": [{"lat", "lng",
// "address", "province", "city", "district", "streetName", "streetNumber"}],
// "nearby": [{"lat", "lng", "keyword", "places": [{"name", "address", "lat",
// "lng"}]}]}; an entry matches a point within 0.001 degrees.
#pragma once

#include <string>

#include "platform/foundation/value.h"

namespace kmk_standin {

// Replaces the fixture file (empty: the bundle's again).
void setSearchFixtureFile(const std::string& path);
// The parsed fixture (null when the file is missing or not JSON).
platform::foundation::Value searchFixture();

}  // namespace kmk_standin
