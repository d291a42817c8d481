// A point of doubles: geographic (x longitude, y latitude, degrees) or in map
// units, depending on the call.
#pragma once

struct KMPoint {
  double x = 0, y = 0;
};
