/*
 * Checks how building outlines become walls and roofs. Both builders append to arrays given by the
 * caller: walls as plain triangles with one colour word per vertex, roofs as vertices plus
 * indices. The z of an outline point is its height, which is multiplied by the last argument;
 * outlines that are too short or too low leave the arrays as they were.
 */
#include "map/engine/dev/src/app/map/layers/basemap/Extrude.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace _kestu_framework {
namespace {

using _kestu_vi::_VPointS3;

TEST(Extrude, BorderWallsAreLeftOut) {
  // Every edge runs along x or y = 0 or 1024, the border of the unit, and such edges get no wall.
  const _VPointS3 border[] = {{0, 0, 30}, {1024, 0, 30}, {1024, 1024, 30}, {0, 1024, 30}};
  ShortVertices v;
  ColourWords c;
  BuildExtrudedWalls(v, c, border, 4, 0x80FFFFFFu, 0, 0);
  EXPECT_EQ(v.GetSize(), 0);
  // One edge inside the unit (1024,0) -> (500,700); the closing edge (0,700)
  // -> (0,0) lies on the border.
  const _VPointS3 inner[] = {{0, 0, 20}, {1024, 0, 20}, {500, 700, 20}, {0, 700, 20}};
  BuildExtrudedWalls(v, c, inner, 4, 0x80FFFFFFu, 0, 2.0f);
  ASSERT_EQ(v.GetSize(), 12);  // (1024,0)-(500,700) and (500,700)-(0,700)
  ASSERT_EQ(c.GetSize(), 12);
  // Two triangles per wall: bottom start, bottom end, top start, then top end, top start, bottom
  // end. The top is the height 20 times the scale 2 = 40.
  const _VPointS3 want[6] = {{1024, 0, 0}, {500, 700, 0}, {1024, 0, 40}, {500, 700, 40}, {1024, 0, 40},
                             {500, 700, 0}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(v[i].x, want[i].x) << i;
    EXPECT_EQ(v[i].y, want[i].y) << i;
    EXPECT_EQ(v[i].z, want[i].z) << i;
    // The alpha of the given colour is kept, and all six vertices of a wall share one colour.
    EXPECT_EQ(c[i] >> 24, 0x80u);
    EXPECT_EQ(c[i], c[0]);
  }
}

TEST(Extrude, WallGreyFollowsDirection) {
  struct Case {
    double degrees;
    // Opposite directions share a grey, 30 and 210 degrees both giving 225, so swapping the ends
    // of an edge does not change its shade.
    unsigned grey;
  } cases[] = {{30, 225}, {210, 225}, {120, 180}, {300, 180}, {0, 194}, {90, 180}};
  for (const Case& k : cases) {
    double r = k.degrees * M_PI / 180.0;
    EXPECT_EQ(WallGrey(0, 0, 1000 * std::cos(r), 1000 * std::sin(r)), k.grey) << k.degrees;
  }
}

TEST(Extrude, RoofTrianglesFollowTheStrips) {
  const _VPointS3 square[] = {{0, 0, 7}, {100, 0, 9}, {100, 100, 9}, {0, 100, 9}};
  ShortVertices v;
  ShortIndices idx;
  v.Add({1, 1, 1});  // indices count from the arrays' current size
  TriangulatePolygon(v, idx, square, 4, 0, 3.0f);
  ASSERT_EQ(v.GetSize(), 5);
  ASSERT_EQ(idx.GetSize(), 6);
  // The vertices form a strip, where triangle i takes i, i + 1 and i + 2. Index 0 is the vertex
  // added beforehand, so the strip starts at 1.
  const unsigned short want[] = {1, 2, 3, 2, 3, 4};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(idx[i], want[i]);
  // 7 x 3 = 21 for all four corners; the 9 of the other points would have given 27.
  for (int i = 1; i < 5; ++i) EXPECT_EQ(v[i].z, 21);  // the first point's height, scaled

  // A pentagon strip of 5 vertices: (0,1,2), (1,2,3), (2,3,4).
  const _VPointS3 pentagon[] = {{0, 0, 5}, {100, 0, 5}, {120, 60, 5}, {50, 110, 5}, {-20, 60, 5}};
  ShortVertices pv;
  ShortIndices pi;
  TriangulatePolygon(pv, pi, pentagon, 5, 0, 1.0f);
  ASSERT_EQ(pv.GetSize(), 5);
  const unsigned short tri[] = {0, 1, 2, 1, 2, 3, 2, 3, 4};
  ASSERT_EQ(pi.GetSize(), 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(pi[i], tri[i]);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pv[i].z, 5);
}

TEST(Extrude, TooFewPointsOrTooLowAddNothing) {
  const _VPointS3 two[] = {{0, 0, 10}, {10, 10, 10}};
  // Only the first height counts: 4 is below the minimum of 5 used below, and the later 50s do not
  // save the outline.
  const _VPointS3 low[] = {{0, 0, 4}, {100, 0, 50}, {50, 80, 50}};
  ShortVertices v;
  ShortIndices i;
  ColourWords c;
  TriangulatePolygon(v, i, two, 2, 0, 1);
  BuildExtrudedWalls(v, c, two, 2, 0xFF000000u, 0, 1);
  TriangulatePolygon(v, i, low, 3, 5, 1);
  BuildExtrudedWalls(v, c, low, 3, 0xFF000000u, 5, 1);
  TriangulatePolygon(v, i, nullptr, 3, 0, 1);
  EXPECT_EQ(v.GetSize(), 0);
  EXPECT_EQ(i.GetSize(), 0);
  EXPECT_EQ(c.GetSize(), 0);
  // A negative height reads as a large unsigned one: above the minimum.
  const _VPointS3 tall[] = {{0, 0, -2}, {100, 0, -2}, {50, 80, -2}};
  TriangulatePolygon(v, i, tall, 3, 5, 1);
  EXPECT_EQ(v.GetSize(), 3);
}

}  // namespace
}  // namespace _kestu_framework
