// The cloud table of the demo town's places (table `kTownCloudTable`):
// local ("q", "region" the city or a district), nearby ("location"
// "lng,lat", "radius" metres, with each entry's "distance"), bound
// ("bounds" "lng,lat;lng,lat") and detail ("/geosearch/v2/detail/<uid>")
// searches, filtered by "tags", sorted by "sortby" ("distance:1",
// "weight:-1"), page "page_index" of "page_size". Each entry carries the
// table's fields and its own ("tel", "category", "place_uid", "rating").
// Another table, or a missing "q", answers the service's parameter error.
// Stateless; any thread.
#pragma once

#include <optional>
#include <string>

#include "tools/peer/peer.h"
#include "tools/peer/town.h"

namespace fqpeer {

constexpr long kTownCloudTable = 131001;

// The answer of a kind ("cloud-local", "cloud-nearby", "cloud-bound",
// "cloud-detail") for a request whose access key was checked.
std::optional<std::string> TownCloudAnswer(const Town& town, const std::string& kind, const Request& request);

}  // namespace fqpeer
