/*
 * Lists the map units whose cells cover a world rectangle, and helps callers widen and sort such
 * lists. Constant tables, one per data kind, say which view levels share a row, which data level
 * the row stands for and how its cells are cut. The image kinds share EnumImageUnits, which steps
 * over square cells of a fixed side. EnumVectorUnits picks a row of kVector and passes its cuts to
 * EnumGridUnits, which gets the cell size by dividing the world four times and numbers a cell by
 * its place within each step. Nothing is kept between calls; results go only to the caller's
 * arguments.
 */
#include "map/engine/dev/src/app/map/data/VDUnitEnum.h"

using _kestu_vi::CVArray;
using _kestu_vi::CVPoint;
using _kestu_vi::CVRect;

namespace _kestu_framework {

namespace {

// Image grids --------------------------------------------------------------

struct ImageRow {
  int first, last, data, width, height;
};

constexpr ImageRow Square(int first, int last, int data, int side) { return {first, last, data, side, side}; }

struct ImageTable {
  ImageRow rows[17];
  int count;
};

// Rows run from level 19 down to level 3, so a larger row index means a coarser row. The side 1 <<
// (26 - level) is 128 at level 19 and doubles with each coarser level up to 2^23 at level 3, where
// eight cells span the world.
constexpr ImageTable SatelliteTable() {
  ImageTable t{};
  for (int r = 0; r < 17; ++r) t.rows[r] = Square(19 - r, 19 - r, 19 - r, 1 << (26 - (19 - r)));
  t.count = 17;
  return t;
}

// Levels 17 to 20 share row 0, whose side 512 equals 1 << (26 - 17); rows 1 to 14 hold one level
// each, 16 down to 3. The last two array entries stay zero, and count keeps the row search out of
// them.
constexpr ImageTable HeatmapTable() {
  ImageTable t{};
  t.rows[0] = Square(17, 20, 17, 512);
  for (int r = 1; r < 15; ++r) t.rows[r] = Square(17 - r, 17 - r, 17 - r, 1 << (26 - (17 - r)));
  t.count = 15;
  return t;
}

constexpr ImageTable kSatellite = SatelliteTable();
constexpr ImageTable kHeatmap = HeatmapTable();
constexpr ImageTable kTraffic = {{Square(17, 20, 18, 8192), Square(16, 16, 18, 8192), Square(15, 15, 18, 16384),
                                  Square(14, 14, 18, 16384), Square(13, 13, 18, 16384), Square(12, 12, 18, 16384),
                                  Square(11, 11, 18, 16384), Square(10, 10, 18, 16384), Square(9, 9, 15, 131072),
                                  Square(8, 8, 14, 262144), Square(7, 7, 13, 524288), Square(6, 6, 12, 1048576)},
                                 12};

int EnumImageUnits(const ImageTable& table, uint32_t kind, int limit, int level, const CVRect* rect,
                   CVArray<CKVDBID>& out, int rowOffset) {
  if (!rect || rect->IsEmpty()) return 0;
  int row = 0;
  while (row < table.count && !(table.rows[row].first <= level && level <= table.rows[row].last)) ++row;
  if (row == table.count) return 0;
  // The offset counts rows, not levels: heat-map level 19 lies in row 0, so offset 1 selects row
  // 1, which is level 16. A row beyond either end of the table yields nothing.
  int shifted = static_cast<int16_t>(row + rowOffset);
  if (shifted < 0 || shifted >= table.count) return 0;
  const ImageRow& r = table.rows[shifted];
  int unitLevel = rowOffset == 0 ? level : r.last;
  if (rect->left > kVWorldRight || rect->right < kVWorldLeft || rect->bottom > kVWorldTop || rect->top < kVWorldBottom)
    return 0;
  int64_t left = rect->left > kVWorldLeft ? rect->left : kVWorldLeft;
  int64_t right = rect->right < kVWorldRight ? rect->right : kVWorldRight;
  int64_t bottom = rect->bottom > kVWorldBottom ? rect->bottom : kVWorldBottom;
  int64_t top = rect->top < kVWorldTop ? rect->top : kVWorldTop;
  out.SetSize(0, limit);
  // Measuring from the world edge keeps the remainder non-negative, so the start also rounds down
  // for coordinates below zero. With width 128, a left of -100 lies 33554332 from the edge, the
  // remainder is 28 and x0 becomes -128.
  int64_t x0 = left - (left - kVWorldLeft) % r.width;
  int64_t y0 = bottom - (bottom - kVWorldBottom) % r.height;
  // A rectangle that only touches the world's top edge passes the disjoint test and ends here,
  // with the list already emptied.
  if (y0 >= top) return 0;
  for (int64_t y = y0; y < top; y += r.height) {
    for (int64_t x = x0; x < right; x += r.width) {
      CKVDBID id;
      id.m_nDataKind = kind;
      id.m_cTableRow = static_cast<int8_t>(shifted);
      id.m_cFirstLevel = static_cast<int8_t>(r.first);
      id.m_cDataLevel = static_cast<int8_t>(r.data);
      id.m_cLevel = static_cast<int8_t>(unitLevel);
      id.m_cViewLevel = static_cast<int8_t>(level);
      // The world edge is a multiple of every side in the tables, so x and y divide without
      // remainder. Cells left of or below zero get negative numbers: x = -128 at width 128 is
      // column -1.
      id.m_nCol = static_cast<int32_t>(x / r.width);
      id.m_nRow = static_cast<int32_t>(y / r.height);
      id.m_rcBound.Set(static_cast<int>(x), static_cast<int>(y + r.height), static_cast<int>(x + r.width),
                       static_cast<int>(y));
      out.Add(id);
      if (out.GetSize() >= limit) break;
    }
  }
  return out.GetSize() > 0 ? 1 : 0;
}

// The vector grid -----------------------------------------------------------

struct VectorRow {
  int first, last, data, x1, y1, x2, y2, x3, y3, x4, y4;
};

// The product of the four x cuts is the number of cells across the world. The first row gives 128
// * 8 * 8 * 8 = 65536 cells of width 1024, the last 2 * 1 * 1 * 4 = 8 cells of width 8388608. A
// cut of 1 leaves its step undivided, so that block index is 0 inside the world.
constexpr VectorRow kVector[12] = {
    {16, 22, 18, 128, 128, 8, 8, 8, 8, 8, 8}, {13, 15, 15, 16, 16, 8, 8, 8, 8, 8, 8},
    {12, 12, 12, 8, 8, 8, 8, 8, 8, 8, 8},     {11, 11, 11, 4, 4, 8, 8, 8, 8, 8, 8},
    {10, 10, 10, 2, 2, 8, 8, 8, 8, 8, 8},     {9, 9, 9, 2, 2, 4, 4, 8, 8, 8, 8},
    {8, 8, 8, 2, 2, 2, 2, 8, 8, 8, 8},        {7, 7, 7, 2, 2, 1, 1, 8, 8, 8, 8},
    {6, 6, 6, 2, 2, 1, 1, 4, 4, 8, 8},        {5, 5, 5, 2, 2, 1, 1, 2, 2, 8, 8},
    {4, 4, 4, 2, 2, 1, 1, 1, 1, 8, 8},        {3, 3, 3, 2, 2, 1, 1, 1, 1, 4, 4},
};

constexpr int kVectorLimit = 500;

// Needed because margins reach up to 255 cells: 255 cells of 8388608 left of the world edge is
// -2172649472, which no longer fits. The test must come before the cast to int.
bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace

int EnumSatelliteUnits(int level, const CVRect* rect, CVArray<CKVDBID>& out, int rowOffset) {
  return EnumImageUnits(kSatellite, kVDataKindSatellite, 500, level, rect, out, rowOffset);
}

int EnumHeatmapUnits(int level, const CVRect* rect, CVArray<CKVDBID>& out, int rowOffset) {
  return EnumImageUnits(kHeatmap, kVDataKindHeatmap, 500, level, rect, out, rowOffset);
}

int EnumTrafficUnits(int level, const CVRect* rect, CVArray<CKVDBID>& out, int rowOffset) {
  return EnumImageUnits(kTraffic, kVDataKindTraffic, 400, level, rect, out, rowOffset);
}

int EnumVectorUnits(int level, const CVRect* rect, CVArray<CKVDBID>& out, int rowOffset, int fallback,
                    uint32_t margins, CVRect* outRect) {
  if (!rect || rect->IsEmpty()) return 0;
  int row = 0;
  while (row < 12 && !(kVector[row].first <= level && level <= kVector[row].last)) ++row;
  if (row == 12) return 0;
  int target = row + rowOffset;
  if (target < 0 || target >= 12) return 0;
  // Only the first two rows span several levels, so at offset 0 with fallback set just levels 14,
  // 15 and 17 to 22 get past this line.
  if (fallback && rowOffset == 0 && level == kVector[row].first) return 0;
  const VectorRow& r = kVector[target];
  CVRect world(kVWorldLeft, kVWorldTop, kVWorldRight, kVWorldBottom);
  return EnumGridUnits(level, rect, target, r.first, r.data, rowOffset != 0 ? r.last : level, &world, r.x1, r.y1,
                       r.x2, r.y2, r.x3, r.y3, r.x4, r.y4, out, margins, outRect);
}

int EnumGridUnits(int viewLevel, const CVRect* rect, int row, int firstLevel, int dataLevel, int requestLevel,
                  const CVRect* world, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                  CVArray<CKVDBID>& out, uint32_t margins, CVRect* outRect) {
  if (!rect || !world || rect->IsEmpty() || world->IsEmpty()) return 0;
  if (rect->left > world->right || rect->right < world->left || rect->bottom > world->top ||
      rect->top < world->bottom)
    return 0;
  if (x1 < 1 || y1 < 1 || x2 < 1 || y2 < 1 || x3 < 1 || y3 < 1 || x4 < 1 || y4 < 1) return 0;
  const int64_t wl = world->left, wb = world->bottom;
  const int64_t W1 = (static_cast<int64_t>(world->right) - wl) / x1, H1 = (static_cast<int64_t>(world->top) - wb) / y1;
  const int64_t W2 = W1 / x2, H2 = H1 / y2, W3 = W2 / x3, H3 = H2 / y3, W4 = W3 / x4, H4 = H3 / y4;
  // W4 and H4 are divisors from here on, so a world too small for its cuts has to stop before the
  // snapping below.
  if (W4 < 1 || H4 < 1) return 0;
  out.SetSize(0, kVectorLimit);

  const int64_t L = rect->left > world->left ? rect->left : world->left;
  const int64_t R = rect->right < world->right ? rect->right : world->right;
  const int64_t B = rect->bottom > world->bottom ? rect->bottom : world->bottom;
  const int64_t T = rect->top < world->top ? rect->top : world->top;
  auto downX = [&](int64_t v) { return v - (v - wl) % W4; };
  auto downY = [&](int64_t v) { return v - (v - wb) % H4; };
  if (outRect) {
    // A top already on a grid line stays; otherwise it moves up to the next one, so with cells of
    // 1024 a T of 100 becomes 1024. The margins do not enter outRect.
    int64_t up = (T - wb) % H4 ? T + H4 - (T - wb) % H4 : T;
    outRect->Set(static_cast<int>(downX(L)), static_cast<int>(up), static_cast<int>(downX(R)),
                 static_cast<int>(downY(B)));
  }
  const int64_t mLeft = margins >> 24, mTop = (margins >> 16) & 0xFF, mRight = (margins >> 8) & 0xFF,
                mBottom = margins & 0xFF;
  // The margins are added after the clip, so listed units may lie outside the world. A word of
  // 0x01000000 starts one cell further left and changes nothing else.
  const int64_t y0 = downY(B) - mBottom * H4, yE = T + mTop * H4;
  if (y0 >= yE) return out.GetSize() > 0 ? 1 : 0;
  const int64_t x0 = downX(L) - mLeft * W4, xE = R + mRight * W4;
  // Past the limit each later row adds one unit; grid sizes from offline
  // files could ask for billions of rows, so the rows stop at twice the limit.
  for (int64_t y = y0; y < yE && x0 < xE && out.GetSize() < 2 * kVectorLimit; y += H4) {
    if (!FitsInt32(y) || !FitsInt32(y + H4)) continue;
    for (int64_t x = x0; x < xE; x += W4) {
      if (!FitsInt32(x) || !FitsInt32(x + W4)) continue;
      const int64_t dx = x - wl, dy = y - wb;
      CKVDBID id;
      id.m_nDataKind = kVDataKindVector;
      id.m_cIndexDepth = 4;
      id.m_cTableRow = static_cast<int8_t>(row);
      id.m_cFirstLevel = static_cast<int8_t>(firstLevel);
      id.m_cDataLevel = static_cast<int8_t>(dataLevel);
      id.m_cLevel = static_cast<int8_t>(requestLevel);
      id.m_cViewLevel = static_cast<int8_t>(viewLevel);
      // Each index is the cell's row times the cut plus its column, counted within the cell of the
      // step before. With W1 to W4 of 524288, 65536, 8192 and 1024, the same heights and x1 = 128,
      // dx = 599040 and dy = 524288 give 129, 1, 1, 1.
      id.m_nBlock[0] = static_cast<int32_t>((dy / H1) * x1 + dx / W1);
      id.m_nBlock[1] = static_cast<int32_t>(((dy % H1) / H2) * x2 + (dx % W1) / W2);
      id.m_nBlock[2] = static_cast<int32_t>(((dy % H2) / H3) * x3 + (dx % W2) / W3);
      id.m_nBlock[3] = static_cast<int32_t>(((dy % H3) / H4) * x4 + (dx % W3) / W4);
      id.m_rcBound.Set(static_cast<int>(x), static_cast<int>(y + H4), static_cast<int>(x + W4), static_cast<int>(y));
      out.Add(id);
      if (out.GetSize() > kVectorLimit - 1) break;
    }
  }
  return out.GetSize() > 0 ? 1 : 0;
}

// The bytes are widened to unsigned before shifting, since a left of 128 or more shifted by 24
// would overflow int. Margins 1, 2, 3, 4 pack to 0x01020304.
int PackUnitMargins(uint32_t* out, uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  if (!out) return 0;
  *out = static_cast<uint32_t>(left) << 24 | static_cast<uint32_t>(top) << 16 | static_cast<uint32_t>(right) << 8 |
         bottom;
  return 1;
}

int CompareUnitDistance(const CKVDBID* a, const CKVDBID* b, void* point) {
  if (!a || !b || !point) return 0;
  const CVPoint* p = static_cast<const CVPoint*>(point);
  // Works in 64 bits, so neither the extent nor the sum of the two distances can overflow. A bound
  // from 0 to 1024 on both axes has its centre at (512, 512) and lies 1024 from the point (0, 0).
  auto distance = [p](const CKVDBID* id) {
    const CVRect& r = id->m_rcBound;
    int64_t cx = r.left + ((static_cast<int64_t>(r.right) - r.left) >> 1);
    int64_t cy = r.bottom + ((static_cast<int64_t>(r.top) - r.bottom) >> 1);
    int64_t dx = p->x - cx, dy = p->y - cy;
    return (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
  };
  int64_t da = distance(a), db = distance(b);
  return da < db ? -1 : da > db ? 1 : 0;
}

}  // namespace _kestu_framework
