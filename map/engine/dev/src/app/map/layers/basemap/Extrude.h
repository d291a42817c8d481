// Flat triangles of an area or roof and the shaded side walls of a building,
// appended to a unit's vertex, index and colour arrays. Footprint points are
// in unit coordinates (0 .. 1024 across a unit), z the height.
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VTempl.h"

namespace _kestu_vi {

struct _VPointS3 {
  int16_t x;
  int16_t y;
  int16_t z;
};
static_assert(sizeof(_VPointS3) == 6);

}  // namespace _kestu_vi

namespace _kestu_framework {

using ShortVertices = _kestu_vi::CVArray<_kestu_vi::_VPointS3>;
using ShortIndices = _kestu_vi::CVArray<unsigned short, unsigned short>;
using ColourWords = _kestu_vi::CVArray<unsigned int>;

// The even-odd fill of the footprint at the first point's height (scaled when
// heightScale is above 0 and not 1). Nothing for fewer than 3 points or when
// minHeight is above 0 and the first point lies below it.
void TriangulatePolygon(ShortVertices& vertices, ShortIndices& indices, const _kestu_vi::_VPointS3* points,
                        int count, int minHeight, float heightScale);
// Two triangles per footprint edge from the ground to the points' heights,
// leaving out edges on the unit border; each vertex a grey of 180 .. 225 by
// the wall's direction with the alpha byte of `colour`.
void BuildExtrudedWalls(ShortVertices& vertices, ColourWords& colours, const _kestu_vi::_VPointS3* points, int count,
                        unsigned int colour, int minHeight, float heightScale);
// The grey of a wall from (ax, ay) to (bx, by).
unsigned int WallGrey(double ax, double ay, double bx, double by);

}  // namespace _kestu_framework
