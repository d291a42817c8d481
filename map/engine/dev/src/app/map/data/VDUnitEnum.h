// The units that cover a view: the image grids of satellite, heat-map and
// traffic units, and the vector grid with its four nested block indices.
// Rectangles are in world coordinates with y up; the world square runs from
// -2^25 to 2^25 on both axes. Units come out row by row from the bottom,
// each row left to right. Pure functions, thread-safe.
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/src/app/map/data/VDBID.h"

namespace _kestu_framework {

constexpr int32_t kVWorldLeft = -33554432;
constexpr int32_t kVWorldTop = 33554432;
constexpr int32_t kVWorldRight = 33554432;
constexpr int32_t kVWorldBottom = -33554432;

// Image units of the view level (row offset 0) or of the row `rowOffset`
// rows coarser (named by that row's last level). The list is emptied and
// filled once the level, row and rectangle are accepted (else left as it
// was). Once 500 units are listed (traffic 400) the rest of a row is
// skipped; every later row still adds its first unit. 1 when some unit was
// listed.
int EnumSatelliteUnits(int level, const _kestu_vi::CVRect* rect, _kestu_vi::CVArray<CKVDBID>& out, int rowOffset);
int EnumHeatmapUnits(int level, const _kestu_vi::CVRect* rect, _kestu_vi::CVArray<CKVDBID>& out, int rowOffset);
int EnumTrafficUnits(int level, const _kestu_vi::CVRect* rect, _kestu_vi::CVArray<CKVDBID>& out, int rowOffset);

// Vector units of the view level's row, or of the row `rowOffset` rows on
// (named by its last level). With `fallback` and offset 0 a view level that
// is its row's first level yields nothing. `margins` (PackUnitMargins) widen
// the rectangle by whole units; `outRect`, when given, gets the clipped
// rectangle snapped to the unit grid (left, bottom and right down, top up).
// 1 when some unit was listed.
int EnumVectorUnits(int level, const _kestu_vi::CVRect* rect, _kestu_vi::CVArray<CKVDBID>& out, int rowOffset,
                    int fallback, uint32_t margins, _kestu_vi::CVRect* outRect);

// The grid step of one row, with the world square and the cuts (x1, y1) ...
// (x4, y4) of its four steps; a unit is a cell of step 4. Fails (array left
// as it was) for an empty or disjoint rectangle or world, or a cut below 1
// or one that leaves no cell. After 500 units the rest of a row is skipped.
// Units whose bound would leave the 32-bit range are not listed.
int EnumGridUnits(int viewLevel, const _kestu_vi::CVRect* rect, int row, int firstLevel, int dataLevel,
                  int requestLevel, const _kestu_vi::CVRect* world, int x1, int y1, int x2, int y2, int x3, int y3,
                  int x4, int y4, _kestu_vi::CVArray<CKVDBID>& out, uint32_t margins, _kestu_vi::CVRect* outRect);

// Margins word: left << 24 | top << 16 | right << 8 | bottom. 0 for null.
int PackUnitMargins(uint32_t* out, uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);

// -1, 0 or 1 as the Manhattan distance of a's bound centre to the point
// (a CVPoint) is smaller than, equal to or larger than b's. Suits
// CKVMTQSorter with the point as context.
int CompareUnitDistance(const CKVDBID* a, const CKVDBID* b, void* point);

}  // namespace _kestu_framework
