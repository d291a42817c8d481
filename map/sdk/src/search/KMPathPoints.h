// Answer points to public positions: an engine map point as a coordinate,
// and a step's path text as its owned array of public map points.
#pragma once

#include <optional>
#include <string>

#include "map/engine/dev/src/app/map/geom/KMPoint.h"
#include "map/sdk/src/KMKRouteTypes.h"

class KMPathPoints {
 public:
  // The coordinate of an engine map point (through MercatorToGeo).
  static KMKCoordinate coordinate(const KMPoint& p);
  // Decodes the path text (a missing one counts as empty; one that does not
  // decode as one part gives no points) into the step's points, each the
  // public map point of its coordinate, in path order.
  static void set(KMKRouteStep& step, const std::optional<std::string>& path);
};
