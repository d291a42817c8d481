// The unit grids: image units (satellite, heat map, traffic) and vector
// units with their block indices, margins and snapped rectangles.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "map/engine/dev/src/app/map/data/VDUnitEnum.h"

using namespace _kestu_framework;
using _kestu_vi::CVArray;
using _kestu_vi::CVRect;

namespace {

// The world runs from -W to W on both axes, 67108864 in all. That is a power of two, as is each
// unit side used below, so whole units fill it with no part unit at an edge.
constexpr int W = 33554432;  // half the world side

using ImageEnum = int (*)(int, const CVRect*, CVArray<CKVDBID>&, int);

}  // namespace

// The three image functions share one signature, so one table drives them. In the satellite cases
// the table row is 19 minus the level in use and the side is 2 to the power 26 minus that level:
// level 18 with offset 2 uses level 16, hence row 3 and side 1024.
TEST(UnitEnumTest, ImageGrids) {
  struct Case {
    const char* what;
    ImageEnum fn;
    int level;
    CVRect rect;
    int offset;
    int count;  // -1: fails
    // Failing cases leave this and the later fields at zero. The loop moves on before it would
    // read them.
    uint32_t kind = 0;
    int row = 0, first = 0, data = 0, unitLevel = 0, side = 0;
    // Column and row of the first unit, counted from the world's centre and rounded down, not
    // towards zero: left -100 with side 128 is column -1, so a rectangle from -100 to 5 needs
    // columns -1 and 0.
    int col0 = 0, row0 = 0;
  } cases[] = {
      {"satellite 19", EnumSatelliteUnits, 19, CVRect(0, 128, 256, 0), 0, 2, 256, 0, 19, 19, 19, 128, 0, 0},
      {"satellite 20", EnumSatelliteUnits, 20, CVRect(0, 128, 256, 0), 0, -1},
      {"satellite 2", EnumSatelliteUnits, 2, CVRect(0, 128, 256, 0), 0, -1},
      {"satellite 3 offset 1", EnumSatelliteUnits, 3, CVRect(0, 128, 256, 0), 1, -1},
      {"satellite 3", EnumSatelliteUnits, 3, CVRect(0, 128, 256, 0), 0, 1, 256, 16, 3, 3, 3, 8388608, 0, 0},
      {"satellite 18 offset 2", EnumSatelliteUnits, 18, CVRect(0, 128, 256, 0), 2, 1, 256, 3, 16, 16, 16, 1024, 0, 0},
      {"negative column", EnumSatelliteUnits, 19, CVRect(-100, 10, 5, 0), 0, 2, 256, 0, 19, 19, 19, 128, -1, 0},
      {"negative row", EnumSatelliteUnits, 19, CVRect(0, -1, 5, -100), 0, 1, 256, 0, 19, 19, 19, 128, 0, -1},
      {"heat map 19", EnumHeatmapUnits, 19, CVRect(0, 512, 512, 0), 0, 1, 0x1000001, 0, 17, 17, 19, 512, 0, 0},
      {"heat map 19 offset 1", EnumHeatmapUnits, 19, CVRect(0, 512, 512, 0), 1, 1, 0x1000001, 1, 16, 16, 16, 1024, 0, 0},
      {"heat map 3", EnumHeatmapUnits, 3, CVRect(0, 5, 5, 0), 0, 1, 0x1000001, 14, 3, 3, 3, 8388608, 0, 0},
      {"heat map 21", EnumHeatmapUnits, 21, CVRect(0, 5, 5, 0), 0, -1},
      {"traffic 20", EnumTrafficUnits, 20, CVRect(0, 8192, 8192, 0), 0, 1, 16, 0, 17, 18, 20, 8192, 0, 0},
      {"traffic 15", EnumTrafficUnits, 15, CVRect(0, 5, 5, 0), 0, 1, 16, 2, 15, 18, 15, 16384, 0, 0},
      {"traffic 9", EnumTrafficUnits, 9, CVRect(0, 5, 5, 0), 0, 1, 16, 8, 9, 15, 9, 131072, 0, 0},
      {"traffic 7 offset 1", EnumTrafficUnits, 7, CVRect(0, 5, 5, 0), 1, 1, 16, 11, 6, 12, 6, 1048576, 0, 0},
      {"traffic 6 offset 1", EnumTrafficUnits, 6, CVRect(0, 5, 5, 0), 1, -1},
      {"traffic 5", EnumTrafficUnits, 5, CVRect(0, 5, 5, 0), 0, -1},
      {"right of the world", EnumSatelliteUnits, 19, CVRect(W + 1, 10, W + 100, 0), 0, -1},
      {"empty rectangle", EnumSatelliteUnits, 19, CVRect(0, 10, 0, 0), 0, -1},
  };
  for (const auto& c : cases) {
    CVArray<CKVDBID> out;
    // The three old entries tell the outcomes apart: a failed call must leave them, a successful
    // one must replace them and not append.
    out.SetSize(3);
    int r = c.fn(c.level, &c.rect, out, c.offset);
    if (c.count < 0) {
      EXPECT_EQ(r, 0) << c.what;
      EXPECT_EQ(out.GetSize(), 3) << c.what;  // left as it was
      continue;
    }
    ASSERT_EQ(r, 1) << c.what;
    ASSERT_EQ(out.GetSize(), c.count) << c.what;
    const CKVDBID& id = out[0];
    EXPECT_EQ(id.m_nDataKind, c.kind) << c.what;
    EXPECT_EQ(id.m_cTableRow, c.row) << c.what;
    EXPECT_EQ(id.m_cFirstLevel, c.first) << c.what;
    EXPECT_EQ(id.m_cDataLevel, c.data) << c.what;
    EXPECT_EQ(id.m_cLevel, c.unitLevel) << c.what;
    EXPECT_EQ(id.m_cViewLevel, c.level) << c.what;
    EXPECT_EQ(id.m_cIndexDepth, 0) << c.what;
    EXPECT_EQ(id.m_nCol, c.col0) << c.what;
    EXPECT_EQ(id.m_nRow, c.row0) << c.what;
    // Top is the larger y, so it comes from the next row up. Column 0, row -1 and side 128 give
    // left 0, top 0, right 128, bottom -128.
    EXPECT_EQ(id.m_rcBound, CVRect(c.col0 * c.side, (c.row0 + 1) * c.side, (c.col0 + 1) * c.side, c.row0 * c.side))
        << c.what;
    for (int i = 1; i < out.GetSize(); ++i) {
      EXPECT_EQ(out[i].m_nCol, out[i - 1].m_nCol + 1) << c.what;
      EXPECT_EQ(out[i].m_rcBound.left, out[i - 1].m_rcBound.right) << c.what;
    }
  }
}

TEST(UnitEnumTest, ImageGridsClipAndLimit) {
  CVArray<CKVDBID> out;
  CVRect wide(-2 * W, W + 5, 2 * W, W - 100);  // wider than the world, one row at its top
  // Clipping leaves 67108864 / 8388608 = 8 columns, and the 5 above W adds no second row.
  ASSERT_EQ(EnumSatelliteUnits(3, &wide, out, 0), 1);
  ASSERT_EQ(out.GetSize(), 8);
  EXPECT_EQ(out[0].m_rcBound, CVRect(-W, W, -W + 8388608, W - 8388608));
  EXPECT_EQ(out[7].m_rcBound.right, W);

  struct Case {
    ImageEnum fn;
    int level, side, limit;
  } cases[] = {{EnumSatelliteUnits, 19, 128, 500}, {EnumHeatmapUnits, 16, 1024, 500}, {EnumTrafficUnits, 18, 8192, 400}};
  for (const auto& c : cases) {
    // 600 units wide and 4 rows high: the first row stops at the limit, every
    // later row adds its first unit.
    CVRect r(0, 4 * c.side, 600 * c.side, 0);
    ASSERT_EQ(c.fn(c.level, &r, out, 0), 1);
    // For limit 500, indices 0 to 499 are row 0 and 500 to 502 are the first units of rows 1 to 3.
    // The result can thus exceed the limit by one unit for each further row.
    ASSERT_EQ(out.GetSize(), c.limit + 3) << c.level;
    EXPECT_EQ(out[c.limit - 1].m_nCol, c.limit - 1);
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(out[c.limit - 1 + k].m_nCol, 0);
      EXPECT_EQ(out[c.limit - 1 + k].m_nRow, k);
    }
  }
}

namespace {

// Side of a vector unit by table row. Row 0 to row 1 is a factor of 8, then each row doubles, so
// the side can't be had by shifting 1024 by the row.
const int W4[12] = {1024, 8192, 16384, 32768, 65536, 131072, 262144, 524288, 1048576, 2097152, 4194304, 8388608};

}  // namespace

TEST(UnitEnumTest, VectorRows) {
  struct Case {
    const char* what;
    // The fallback flag matters at level 13: offset 0 then fails, while offset 1 still reaches row
    // 2. Level 14 gives row 1 with or without it.
    int level, offset, fallback;
    int row, request, data;  // row -1: fails
  } cases[] = {
      {"level 14", 14, 0, 0, 1, 14, 15},
      {"level 14 offset 1", 14, 1, 0, 2, 12, 12},
      {"level 13 fallback", 13, 0, 1, -1, 0, 0},
      {"level 13 fallback offset 1", 13, 1, 1, 2, 12, 12},
      {"level 14 fallback", 14, 0, 1, 1, 14, 15},
      {"level 22", 22, 0, 0, 0, 22, 18},
      {"level 16 offset 1", 16, 1, 0, 1, 15, 15},
      {"level 3", 3, 0, 0, 11, 3, 3},
      {"level 3 offset 1", 3, 1, 0, -1, 0, 0},
      {"level 23", 23, 0, 0, -1, 0, 0},
      {"level 2", 2, 0, 0, -1, 0, 0},
  };
  for (const auto& c : cases) {
    CVArray<CKVDBID> out;
    out.SetSize(2);
    CVRect r(0, 1, 1, 0);  // inside the unit at the world's centre
    int res = EnumVectorUnits(c.level, &r, out, c.offset, c.fallback, 0, nullptr);
    if (c.row < 0) {
      EXPECT_EQ(res, 0) << c.what;
      EXPECT_EQ(out.GetSize(), 2) << c.what;
      continue;
    }
    ASSERT_EQ(res, 1) << c.what;
    ASSERT_EQ(out.GetSize(), 1) << c.what;
    const CKVDBID& id = out[0];
    EXPECT_EQ(id.m_cTableRow, c.row) << c.what;
    // With offset 0 the unit keeps the view's level. A positive offset takes the level from the
    // coarser row instead: level 16 with offset 1 gives 15.
    EXPECT_EQ(id.m_cLevel, c.request) << c.what;
    EXPECT_EQ(id.m_cDataLevel, c.data) << c.what;
    EXPECT_EQ(id.m_cViewLevel, c.level) << c.what;
    EXPECT_EQ(id.m_cIndexDepth, 4) << c.what;
    EXPECT_EQ(id.m_nDataKind, 1u) << c.what;
    EXPECT_EQ(id.m_rcBound, CVRect(0, W4[c.row], W4[c.row], 0)) << c.what;
  }
}

TEST(UnitEnumTest, VectorBlocksMarginsAndLimits) {
  CVArray<CKVDBID> out;
  // Lower left corner of the world, row 0.
  CVRect corner(-W, -W + 1024, -W + 1024, -W);
  ASSERT_EQ(EnumVectorUnits(18, &corner, out, 0, 0, 0, nullptr), 1);
  ASSERT_EQ(out.GetSize(), 1);
  // Block indices count from the world's lower left corner, unlike the image units' columns and
  // rows, which count from its centre.
  EXPECT_EQ(out[0].m_nBlock[0], 0);
  EXPECT_EQ(out[0].m_nBlock[3], 0);

  // Blocks of a unit given cell by cell: cells of 524288, 65536, 8192, 1024.
  int x = -W + 524288 * 3 + 65536 * 2 + 8192 * 5 + 1024 * 7, y = -W + 524288 * 1 + 65536 * 4 + 1024 * 6;
  CVRect one(x, y + 1024, x + 1024, y);
  ASSERT_EQ(EnumVectorUnits(17, &one, out, 0, 0, 0, nullptr), 1);
  ASSERT_EQ(out.GetSize(), 1);
  // Each index is row times columns plus column within the enclosing cell. The world has 128
  // columns of 524288 and every later cut has 8, so the four indices here are 131, 34, 5 and 55.
  // The y sum has no 8192 term, hence row 0 in the third.
  EXPECT_EQ(out[0].m_nBlock[0], 1 * 128 + 3);
  EXPECT_EQ(out[0].m_nBlock[1], 4 * 8 + 2);
  EXPECT_EQ(out[0].m_nBlock[2], 0 * 8 + 5);
  EXPECT_EQ(out[0].m_nBlock[3], 6 * 8 + 7);

  // One unit of margin on every side: 9 units, bottom row first.
  uint32_t margins = 0;
  ASSERT_EQ(PackUnitMargins(&margins, 1, 1, 1, 1), 1);
  ASSERT_EQ(EnumVectorUnits(17, &one, out, 0, 0, margins, nullptr), 1);
  ASSERT_EQ(out.GetSize(), 9);
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(out[i].m_rcBound, CVRect(x + (i % 3 - 1) * 1024, y + (i / 3) * 1024, x + (i % 3) * 1024,
                                       y + (i / 3 - 1) * 1024))
        << i;
  // The middle unit is one row up (8) and one column right (1) of the first: 55 against 46.
  EXPECT_EQ(out[4].m_nBlock[3], out[0].m_nBlock[3] + 9);

  // Margins beyond the world's lower left corner give negative indices.
  ASSERT_EQ(EnumVectorUnits(18, &corner, out, 0, 0, margins, nullptr), 1);
  ASSERT_EQ(out.GetSize(), 9);
  // Margins are added without clipping to the world. Row -1 and column -1 give -1 * 8 - 1 = -9.
  EXPECT_EQ(out[0].m_nBlock[3], -9);  // below and left
  EXPECT_EQ(out[3].m_nBlock[3], -1);  // left
  EXPECT_EQ(out[1].m_nBlock[3], -8);  // below

  // The snapped output rectangle: left, bottom and right down, top up.
  CVRect view(100, 2000, 3000, 50), snapped;
  ASSERT_EQ(EnumVectorUnits(18, &view, out, 0, 0, 0, &snapped), 1);
  // The right edge 3000 goes down to 2048, where the last column starts, so the units themselves
  // reach 3072. That makes three columns, and two rows up to 2048.
  EXPECT_EQ(snapped, CVRect(0, 2048, 2048, 0));
  EXPECT_EQ(out.GetSize(), 3 * 2);

  // Asymmetric margins: two to the left, none elsewhere.
  ASSERT_EQ(PackUnitMargins(&margins, 2, 0, 0, 0), 1);
  // The left margin sits in the top byte.
  EXPECT_EQ(margins, 0x02000000u);
  ASSERT_EQ(EnumVectorUnits(17, &one, out, 0, 0, margins, nullptr), 1);
  ASSERT_EQ(out.GetSize(), 3);
  EXPECT_EQ(out[0].m_rcBound.left, x - 2048);

  // Clipped to the world; outside it nothing.
  CVRect huge(-4 * W, 4 * W, 4 * W, -4 * W);
  // Without margins the rectangle is cut to the world, which leaves 8 by 8 units of 8388608.
  ASSERT_EQ(EnumVectorUnits(3, &huge, out, 0, 0, 0, nullptr), 1);
  EXPECT_EQ(out.GetSize(), 64);
  CVRect outside(W + 10, -W + 10, W + 20, -W);
  out.SetSize(1);
  EXPECT_EQ(EnumVectorUnits(3, &outside, out, 0, 0, 0, nullptr), 0);
  EXPECT_EQ(out.GetSize(), 1);

  // 600 units wide, 3 rows: 500 in the first row, then one per row.
  CVRect band(0, 3 * 1024, 600 * 1024, 0);
  ASSERT_EQ(EnumVectorUnits(18, &band, out, 0, 0, 0, nullptr), 1);
  ASSERT_EQ(out.GetSize(), 502);
  EXPECT_EQ(out[500].m_rcBound, CVRect(0, 2048, 1024, 1024));
  EXPECT_EQ(out[501].m_rcBound, CVRect(0, 3072, 1024, 2048));

  // Margins that reach past 32-bit coordinates at the coarsest row.
  ASSERT_EQ(EnumVectorUnits(3, &huge, out, 0, 0, 0xFFFFFFFFu, nullptr), 1);
  for (int i = 0; i < out.GetSize(); ++i) ASSERT_GT(out[i].m_rcBound.right, out[i].m_rcBound.left);

  // The grid step refuses cuts that make no cell.
  CVRect world(-W, W, W, -W);
  out.SetSize(1);
  // The first call asks for zero columns in the second cut. The next cuts a width of 67108864 into
  // 1 << 30 columns, which rounds to a cell width of zero.
  EXPECT_EQ(EnumGridUnits(18, &corner, 0, 16, 18, 18, &world, 128, 128, 0, 8, 8, 8, 8, 8, out, 0, nullptr), 0);
  EXPECT_EQ(EnumGridUnits(18, &corner, 0, 16, 18, 18, &world, 1 << 30, 1, 1, 1, 1, 1, 1, 1, out, 0, nullptr), 0);
  EXPECT_EQ(out.GetSize(), 1);
  // With the offline file reader's own world.
  CVRect file(0, 4096, 4096, 0);
  // Two cuts by 2 turn 4096 into cells of 2048 and then 1024, so there are 4 by 4 units. Index 5
  // is column 1, row 1: first cell 0, then 1 * 2 + 1 = 3. The table row is the 5 passed in.
  ASSERT_EQ(EnumGridUnits(18, &file, 5, 16, 18, 18, &file, 2, 2, 2, 2, 1, 1, 1, 1, out, 0, nullptr), 1);
  ASSERT_EQ(out.GetSize(), 16);
  EXPECT_EQ(out[5].m_nBlock[0], 0);
  EXPECT_EQ(out[5].m_nBlock[1], 3);
  EXPECT_EQ(out[5].m_cTableRow, 5);
}
