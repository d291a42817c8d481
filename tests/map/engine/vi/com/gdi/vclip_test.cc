#include <gtest/gtest.h>

#include <vector>

#include "map/engine/dev/src/vi/com/gdi/VClip.h"

using _kestu_vi::_VPoint;

namespace {

std::vector<_VPoint> Clip(_VPoint lt, _VPoint rb, std::vector<_VPoint> pts, int* result) {
  std::vector<_VPoint> out(2 * (pts.size() > 1 ? pts.size() - 1 : 1), _VPoint{7, 7});
  std::vector<_VPoint> copy = pts;
  *result = ClipPolylineByRect(lt, rb, pts.data(), out.data(), static_cast<int>(pts.size()));
  for (size_t i = 0; i < pts.size(); ++i) {
    EXPECT_EQ(pts[i].x, copy[i].x);  // the input is left as it was
    EXPECT_EQ(pts[i].y, copy[i].y);
  }
  out.resize(*result > 0 ? *result : 0);
  return out;
}

std::string Text(const std::vector<_VPoint>& pts) {
  std::string s;
  for (auto p : pts) s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
  return s;
}

}  // namespace

TEST(ClipTest, PolylineEdgesAndSeparators) {
  struct Case {
    _VPoint lt, rb;
    std::vector<_VPoint> in;
    const char* out;
  } cases[] = {
      // Entirely inside: every segment as a pair, no separator.
      {{0, 0}, {100, 100}, {{10, 10}, {20, 20}, {30, 10}}, "(10,10)(20,20)(20,20)(30,10)"},
      // Edges belong to the inside.
      {{0, 0}, {100, 100}, {{0, 0}, {100, 100}}, "(0,0)(100,100)"},
      // Entirely outside: 0.
      {{0, 0}, {100, 100}, {{-10, -10}, {-20, 50}, {-5, 200}}, ""},
      // Out, in, out: separator, the middle pair, separator.
      {{0, 0}, {100, 100}, {{-50, -50}, {-40, 50}, {200, 50}, {300, 60}}, "(-1,-1)(0,50)(100,50)(-1,-1)"},
      // Runs of invisible segments give one separator each.
      {{0, 0}, {100, 100}, {{-5, 5}, {-6, 6}, {-7, 7}, {5, 5}, {6, 6}, {-1, 200}, {-2, 300}},
       "(-1,-1)(0,5)(5,5)(5,5)(6,6)(6,6)(2,100)(-1,-1)"},
      // Crossing the left edge: y at 1/256 units is 255.5, rounded half away
      // from zero to 256, then shifted down to 1.
      {{0, 0}, {1000, 1000}, {{-1, 0}, {511, 511}}, "(0,1)(511,511)"},
      {{0, 0}, {100, 100}, {{-1, 10}, {1, 15}}, "(0,12)(1,15)"},
      // The cut is worked out in single precision: at x = 0 it lies at
      // y = 9.997, whose 1/256 units round to 2560 in floats, so 10.
      {{0, 0}, {1000, 1000}, {{-1460, -1038}, {528, 389}}, "(0,10)(528,389)"},
      {{0, 0}, {2000, 2000}, {{-2671, -1961}, {803, 1314}}, "(0,557)(803,1314)"},
      {{0, 0}, {100, 100}, {{-1, -10}, {1, -15}}, ""},
      // Top and bottom edges.
      {{0, 0}, {100, 100}, {{50, -50}, {50, 150}}, "(50,0)(50,100)"},
      {{0, 0}, {100, 100}, {{-50, 50}, {50, -50}}, "(0,0)(0,0)"},
      // Beyond +-8,388,607: computed in 64 bits.
      {{-20000000, -20000000}, {20000000, 20000000}, {{-30000000, 0}, {30000000, 10000000}},
       "(-20000000,1666666)(20000000,8333333)"},
      {{0, 0}, {2000000000, 2000000000}, {{-2000000000, 1000000000}, {2000000000, 1000000000}},
       "(0,1000000000)(2000000000,1000000000)"},
  };
  for (const auto& c : cases) {
    int result = 0;
    std::vector<_VPoint> out = Clip(c.lt, c.rb, c.in, &result);
    EXPECT_EQ(Text(out), c.out) << Text(c.in);
    EXPECT_EQ(result, static_cast<int>(out.size()));
  }
}

TEST(ClipTest, RefusalsAndSegments) {
  _VPoint p[2] = {{1, 1}, {2, 2}}, out[2];
  EXPECT_EQ(ClipPolylineByRect({0, 0}, {9, 9}, nullptr, out, 2), 0);
  EXPECT_EQ(ClipPolylineByRect({0, 0}, {9, 9}, p, nullptr, 2), 0);
  EXPECT_EQ(ClipPolylineByRect({0, 0}, {9, 9}, p, out, 0), 0);
  EXPECT_EQ(ClipPolylineByRect({0, 0}, {9, 9}, p, out, 1), 0);

  _VPoint a, b;
  EXPECT_EQ(ClipSegmentByRect({0, 0}, {10, 10}, {-10, 5}, {20, 5}, &a, &b), 1);
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(b.x, 10);
  EXPECT_EQ(ClipSegmentByRect({0, 0}, {10, 10}, {-10, -5}, {20, -5}, &a, &b), 0);
  // The corner cut: both ends move.
  EXPECT_EQ(ClipSegmentByRect({0, 0}, {10, 10}, {-5, 5}, {5, 15}, &a, &b), 1);
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.y, 10);
  EXPECT_EQ(b.x, 0);
  EXPECT_EQ(b.y, 10);
}
