// Thinning, polygon tests and the sorters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "map/engine/dev/src/app/map/data/DPSimplifier.h"
#include "map/engine/dev/src/app/map/data/VDBSorter.h"
#include "map/engine/dev/src/app/map/data/VDUnitEnum.h"

using namespace _kestu_framework;
using _kestu_vi::_VPoint;
using _kestu_vi::CVMemBuffer;
using _kestu_vi::CVRect;

namespace {

struct P16 {
  uint16_t x, y, z;
};

// Runs the 16-bit thinning on 6-byte points; answers the result and the
// kept x coordinates.
std::pair<int, std::vector<int>> Thin16(std::vector<P16> pts, int tol2) {
  uint32_t size = static_cast<uint32_t>(pts.size() * 6);
  uint16_t count = static_cast<uint16_t>(pts.size());
  CVMemBuffer scratch;
  int r = DPSimplifier().Simplify16(pts.data(), &size, &count, tol2, &scratch);
  EXPECT_EQ(size, 6u * count);
  std::vector<int> xs;
  for (int i = 0; i < count; ++i) xs.push_back(pts[i].x);
  return {r, xs};
}

}  // namespace

TEST(DPSimplifierTest, Simplify16Cases) {
  struct Case {
    const char* what;
    std::vector<P16> pts;
    int tol2;
    int result;
    std::vector<int> kept;
  } cases[] = {
      {"collinear middle dropped", {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, 1, 1, {0, 10}},
      {"one unit off is kept", {{0, 0, 0}, {10, 1, 0}, {20, 0, 0}}, 1, 0, {0, 10, 20}},
      {"one unit off, tolerance 4", {{0, 0, 0}, {10, 1, 0}, {20, 0, 0}}, 4, 1, {0, 20}},
      {"two points", {{0, 0, 0}, {9, 9, 0}}, 1, 0, {0, 9}},
      {"tolerance 0", {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, 0, 0, {0, 5, 10}},
      {"split at the farthest, drop the near", {{0, 0, 0}, {1, 0, 0}, {5, 50, 0}, {9, 0, 0}, {10, 0, 0}}, 4, 1, {0, 5, 10}},
      // A closed ring: distances to the start point; the farthest splits it.
      {"closed ring", {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}}, 1, 0, {0, 10, 10, 0, 0}},
      // Coordinates of 32768 and more count as negative.
      {"signed 16-bit", {{0, 0, 0}, {0xFFFF, 0, 0}, {2, 0, 0}}, 2, 1, {0, 2}},
      {"signed 16-bit, distance 1", {{0, 0, 0}, {0xFFFF, 0, 0}, {2, 0, 0}}, 1, 0, {0, 0xFFFF, 2}},
  };
  for (const auto& c : cases) {
    auto [r, kept] = Thin16(c.pts, c.tol2);
    EXPECT_EQ(r, c.result) << c.what;
    EXPECT_EQ(kept, c.kept) << c.what;
  }
  // 4-byte points: size / 4 equals the count.
  uint16_t four[] = {0, 0, 5, 0, 10, 0};
  uint32_t size = 12;
  uint16_t count = 3;
  CVMemBuffer scratch;
  EXPECT_EQ(DPSimplifier().Simplify16(four, &size, &count, 1, &scratch), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(four[2], 10);
  EXPECT_EQ(DPSimplifier().Simplify16(four, &size, &count, 1, nullptr), 0);
  EXPECT_EQ(DPSimplifier().Simplify16(nullptr, &size, &count, 1, &scratch), 0);
  // 32-bit points, 12 bytes each, taken as signed.
  int32_t wide[] = {-1000, 0, 0, 3, 0, 0, 1000, 0, 0};
  size = 36;
  count = 3;
  EXPECT_EQ(DPSimplifier().Simplify32(wide, &size, &count, 16, &scratch), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(wide[3], 1000);
}

TEST(DPSimplifierTest, SegmentDistance) {
  EXPECT_DOUBLE_EQ(DPSimplifier::SegmentDistance2(3, 4, 0, 0, 0, 0), 25.0);
  EXPECT_DOUBLE_EQ(DPSimplifier::SegmentDistance2(5, 3, 0, 0, 10, 0), 9.0);
  EXPECT_DOUBLE_EQ(DPSimplifier::SegmentDistance2(-3, 4, 0, 0, 10, 0), 25.0);
  EXPECT_DOUBLE_EQ(DPSimplifier::SegmentDistance2(13, 4, 0, 0, 10, 0), 25.0);
  // Wrapping 32-bit steps stay defined.
  DPSimplifier::SegmentDistance2(INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, 0, 0);
  // A cross product beyond 46341 squares beyond 32 bits: the corner of a
  // unit lies 232 units off the chord of a lake cut at the unit's edges.
  EXPECT_NEAR(DPSimplifier::SegmentDistance2(1024, 1024, 1024, 720, 664, 1024), 109440.0 * 109440.0 / 222016.0, 1e-6);
}

TEST(DPSimplifierTest, AClosedAreaCutAtAUnitCornerKeepsTheCorner) {
  // The closing point repeats the first; the corner comes last but one.
  auto [r, xs] = Thin16({{664, 1024, 0}, {700, 900, 0}, {800, 760, 0}, {1024, 720, 0}, {1024, 1024, 0}, {664, 1024, 0}}, 1);
  EXPECT_EQ(r, 0);  // every point stands well off its chord
  EXPECT_EQ((std::vector<int>{664, 700, 800, 1024, 1024, 664}), xs);
}

TEST(GeoTesterTest, PointsAndRectangles) {
  const _VPoint square[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  GeoTester t;
  struct PointCase {
    _VPoint p;
    bool inside;
  } points[] = {{{50, 50}, true}, {{150, 50}, false}, {{0, 50}, true}, {{100, 50}, false},
                {{50, 0}, true},  {{50, 100}, false}, {{-1, -1}, false}};
  for (const auto& c : points) EXPECT_EQ(t.PointInPolygon(&c.p, square, 4), c.inside) << c.p.x << "," << c.p.y;
  EXPECT_FALSE(t.PointInPolygon(nullptr, square, 4));
  EXPECT_FALSE(t.PointInPolygon(&points[0].p, square, 0));

  const _VPoint big[] = {{-1000, -1000}, {1000, -1000}, {1000, 1000}, {-1000, 1000}};
  // A thin vertical strip crossing the rectangle between its sample points.
  const _VPoint strip[] = {{51, -500}, {53, -500}, {53, 500}, {51, 500}};
  const _VPoint through[] = {{48, -500}, {53, -500}, {53, 500}, {48, 500}};
  struct RectCase {
    const char* what;
    CVRect r;
    const _VPoint* poly;
    int n;
    bool hit;
  } rects[] = {
      {"inside a large polygon", CVRect(10, 20, 20, 10), big, 4, true},
      {"polygon inside the rectangle", CVRect(-10, 200, 200, -10), square, 4, true},
      {"apart", CVRect(200, 300, 300, 200), square, 4, false},
      {"thin strip between the samples", CVRect(0, 100, 100, 0), strip, 4, false},
      {"strip over the centre", CVRect(0, 100, 100, 0), through, 4, true},
      {"vertex on the edge", CVRect(100, 200, 200, 100), square, 4, true},
  };
  for (const auto& c : rects) EXPECT_EQ(t.RectIntersectsPolygon(&c.r, c.poly, c.n), c.hit) << c.what;
  EXPECT_FALSE(t.RectIntersectsPolygon(nullptr, square, 4));
}

namespace {

struct Item {
  int key;
  int tag;
};

int CountingCompare(const void* a, const void* b, void* calls) {
  ++*static_cast<int*>(calls);
  int x = static_cast<const Item*>(a)->key, y = static_cast<const Item*>(b)->key;
  return x < y ? -1 : x > y ? 1 : 0;
}

std::vector<int> Tags(const std::vector<Item>& v) {
  std::vector<int> out;
  for (const auto& i : v) out.push_back(i.tag);
  return out;
}

}  // namespace

TEST(SorterTest, SelectionUpToEightPartitionFromNine) {
  // Eight equal keys: selection keeps the first of equals as the maximum
  // and moves it to the end of the shrinking range each round.
  std::vector<Item> eight;
  for (int i = 0; i < 8; ++i) eight.push_back({1, i});
  int calls = 0;
  CKVMTQSorter().Sort(eight.data(), 8, sizeof(Item), &calls, CountingCompare);
  EXPECT_EQ(Tags(eight), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0}));
  EXPECT_EQ(calls, 28);  // 7 + 6 + ... + 1 comparisons
  // Nine equal keys go through one partition: the middle element is
  // exchanged with the first and both parts come out empty.
  std::vector<Item> nine;
  for (int i = 0; i < 9; ++i) nine.push_back({1, i});
  CKVMTQSorter().Sort(nine.data(), 9, sizeof(Item), &calls, CountingCompare);
  EXPECT_EQ(Tags(nine), (std::vector<int>{4, 1, 2, 3, 0, 5, 6, 7, 8}));
  // Larger inputs come out ordered.
  std::vector<Item> many;
  uint32_t s = 12345;
  for (int i = 0; i < 5000; ++i) {
    s = s * 1103515245u + 12345u;
    many.push_back({static_cast<int>(s >> 20), i});
  }
  CKVMTQSorter().Sort(many.data(), 5000, sizeof(Item), &calls, CountingCompare);
  for (size_t i = 1; i < many.size(); ++i) ASSERT_LE(many[i - 1].key, many[i].key);
  std::vector<Item> one = {{5, 0}};
  CKVMTQSorter().Sort(one.data(), 1, sizeof(Item), &calls, CountingCompare);
  CKVMTQSorter().Sort(one.data(), 1, 0, &calls, CountingCompare);
}

TEST(SorterTest, RankComparatorAndUnitDistance) {
  // The two-argument sorter with a descending comparator.
  std::vector<int> ranks = {3, 9, 9, 1};
  CKVBTQSorter().Sort(ranks.data(), 4, sizeof(int), [](const void* a, const void* b) {
    int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
    return x < y ? 1 : x > y ? -1 : 0;
  });
  EXPECT_EQ(ranks, (std::vector<int>{9, 9, 3, 1}));

  // Identities by the Manhattan distance of their centres to a point.
  std::vector<CKVDBID> ids(12);
  for (int i = 0; i < 12; ++i) {
    int x = (i % 4) * 100, y = (i / 4) * 100;
    ids[i].m_rcBound.Set(x, y + 100, x + 100, y);
    ids[i].m_nCol = i;
    ids[i].m_strAux1 = "unit";
  }
  _kestu_vi::CVPoint centre(250, 150);
  CKVMTQSorter().Sort(ids.data(), 12, &centre, CompareUnitDistance);
  std::vector<int> d;
  for (const auto& id : ids) {
    d.push_back(std::abs(250 - (id.m_rcBound.left + 50)) + std::abs(150 - (id.m_rcBound.bottom + 50)));
    EXPECT_EQ(id.m_rcBound.left, (id.m_nCol % 4) * 100);  // moved as whole objects
    EXPECT_EQ(id.m_strAux1.GetLength(), 4);
  }
  for (size_t i = 1; i < d.size(); ++i) EXPECT_LE(d[i - 1], d[i]) << i;
  EXPECT_EQ(d[0], 0);
  EXPECT_EQ(CompareUnitDistance(&ids[0], &ids[11], &centre), -1);
  EXPECT_EQ(CompareUnitDistance(&ids[11], &ids[0], &centre), 1);
  EXPECT_EQ(CompareUnitDistance(&ids[0], &ids[0], &centre), 0);
}
