/*
 * Checks the conversions between coordinates, map points and engine rectangles, then the bound of
 * a quadrangle in the engine's own types. Map points shift the engine's x by 20037726 and take its
 * y from 40683700, so map y grows southwards while engine y grows northwards, and top and bottom
 * trade order on the way. Fractions are cut toward zero, and values out of range stop at the
 * integer limits instead of overflowing. Each test builds its own values, so they share no state
 * and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "map/engine/dev/src/app/map/geom/KMPoint.h"
#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/sdk/src/geometry/KMKGeometry.h"

namespace {

TEST(KMKGeometryTest, WorldConstants) {
  EXPECT_DOUBLE_EQ(KMKMapSizeWorld.width, 40075452.73906938);
  EXPECT_DOUBLE_EQ(KMKMapSizeWorld.height, 81367400.5);
  EXPECT_EQ(KMKMapRectWorld.origin.x, 0);
  EXPECT_DOUBLE_EQ(KMKMapRectWorld.size.height, 81367400.5);
  EXPECT_TRUE(KMKMapRectIsNull(KMKMapRectNull));
  EXPECT_FALSE(KMKMapRectIsNull(KMKMapRectWorld));
}

// The zero coordinate lands on the whole-number offsets of the two systems. Map points of
// coordinates are whole units, so the way back can be off by a fraction of one; 1e-5 degrees is
// about 1.1 units (40075452 / 360 is some 111320 units a degree).
TEST(KMKGeometryTest, CoordinateAndMapPoint) {
  KMKMapPoint p = KMKMapPointForCoordinate(KMKLocationCoordinate{0, 0});
  EXPECT_EQ(p.x, 20037726);
  EXPECT_EQ(p.y, 40683700);
  KMKMapPoint bj = KMKMapPointForCoordinate(KMKLocationCoordinate{39.915, 116.404});
  EXPECT_EQ(bj.x, 20037726 + 12958175);
  EXPECT_EQ(bj.y, 40683700 - 4825923);
  KMKLocationCoordinate c = KMKCoordinateForMapPoint(bj);
  EXPECT_NEAR(c.latitude, 39.915, 1e-5);
  EXPECT_NEAR(c.longitude, 116.404, 1e-5);
}

TEST(KMKGeometryTest, SaturatingConversions) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(KMKSaturateToInt32(nan), 0);
  EXPECT_EQ(KMKSaturateToInt32(inf), INT32_MAX);
  EXPECT_EQ(KMKSaturateToInt32(-inf), INT32_MIN);
  EXPECT_EQ(KMKSaturateToInt32(3e10), INT32_MAX);
  // Truncation, not floor, which would give -8.
  EXPECT_EQ(KMKSaturateToInt32(-7.9), -7);
  // The null rectangle's infinite origin saturates instead of overflowing.
  _kestu_vi::CVRect b = KMKMapRectToEngineBound(KMKMapRectNull);
  // Top is 40683700 minus infinity, hence the lower limit, while left keeps the sign of its
  // infinity.
  EXPECT_EQ(b.left, INT32_MAX);
  EXPECT_EQ(b.top, INT32_MIN);
  // Engine points near the integer limits are added in 64 bits.
  KMKMapRect far = KMKEngineRectToMapRect(_kestu_vi::CVRect(INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN));
  // 20037726 + 2147483647 is 2167521373, past the 32-bit range; the sum must be widened before it
  // is made.
  EXPECT_EQ(far.origin.x, 20037726.0 + INT32_MAX);
  EXPECT_EQ(far.origin.y, 40683700.0 - static_cast<double>(INT32_MIN));
  EXPECT_EQ(far.size.width, 0);
  KMKMapPoint nanPoint = KMKMapPointForCoordinate(KMKLocationCoordinate{nan, nan});
  // A NaN coordinate ends as engine x 0, the middle of the world, and not as NaN.
  EXPECT_EQ(nanPoint.x, 20037726);
}

// Rectangles are half open: the left and top edges belong to them, the right and bottom ones do
// not. Two that only share an edge therefore do not intersect.
TEST(KMKGeometryTest, EdgesUnionAndContainment) {
  KMKMapRect a = KMKMapRectMake(0, 0, 10, 10);
  EXPECT_FALSE(KMKMapRectIntersectsRect(a, KMKMapRectMake(10, 0, 5, 5)));
  EXPECT_FALSE(KMKMapRectIntersectsRect(a, KMKMapRectMake(0, 10, 5, 5)));
  EXPECT_TRUE(KMKMapRectIntersectsRect(a, KMKMapRectMake(9.5, 9.5, 5, 5)));
  EXPECT_TRUE(KMKMapRectContainsPoint(a, KMKMapPointMake(0, 0)));
  EXPECT_FALSE(KMKMapRectContainsPoint(a, KMKMapPointMake(10, 5)));
  EXPECT_FALSE(KMKMapRectContainsPoint(a, KMKMapPointMake(5, 10)));
  KMKMapRect same = KMKMapRectUnion(a, KMKMapPointMake(3, 4));
  EXPECT_EQ(same.origin.x, 0);
  EXPECT_EQ(same.size.width, 10);
  EXPECT_EQ(same.size.height, 10);
  // A bounding rectangle grown from its first point.
  KMKMapRect box = KMKMapRectMake(5, 5, 0, 0);
  // The first point gives x -2 to 5 and y 5 to 8; the second stretches them to x -2 to 7 and y 1
  // to 8, so the size is 9 by 7. An empty rectangle must count as a point here, or the start (5,
  // 5) would be lost.
  box = KMKMapRectUnion(box, KMKMapPointMake(-2, 8));
  box = KMKMapRectUnion(box, KMKMapPointMake(7, 1));
  EXPECT_EQ(box.origin.x, -2);
  EXPECT_EQ(box.origin.y, 1);
  EXPECT_EQ(box.size.width, 9);
  EXPECT_EQ(box.size.height, 7);
}

TEST(KMKGeometryTest, EngineRectsRoundTrip) {
  KMKMapRect r = KMKMapRectMake(20037726 + 1000.7, 40683700 - 5000.2, 300.9, 200.4);
  _kestu_vi::CVRect bound = KMKMapRectToEngineBound(r);
  // Every edge is truncated by itself, not derived from a truncated size: right is 1000.7 + 300.9
  // = 1301.6, cut to 1301, and bottom is 5000.2 - 200.4 = 4799.8, cut to 4799. The way back is
  // thus within one unit.
  EXPECT_EQ(bound.left, 1000);
  EXPECT_EQ(bound.top, 5000);
  EXPECT_EQ(bound.right, 1301);
  EXPECT_EQ(bound.bottom, 4799);
  KMKMapRect back = KMKEngineRectToMapRect(bound);
  EXPECT_NEAR(back.origin.x, r.origin.x, 1);
  EXPECT_NEAR(back.origin.y, r.origin.y, 1);
  EXPECT_NEAR(back.size.width, r.size.width, 1);
  EXPECT_NEAR(back.size.height, r.size.height, 1);
  // The engine rectangle holds the same edges with top and bottom swapped, so the two forms are
  // not interchangeable: read back as a bound, its height is 4799 - 5000 = -201.
  _kestu_vi::CVRect south = KMKMapRectToEngineRect(r);
  EXPECT_EQ(south.top, bound.bottom);
  EXPECT_EQ(south.bottom, bound.top);
  EXPECT_LT(KMKEngineRectToMapRect(south).size.height, 0);
}

TEST(KMKGeometryTest, Regions) {
  KMKCoordinateRegion region{{39.915, 116.404}, {0.2, 0.3}};
  KMKMapRect r = KMKCoordinateRegionToMapRect(region);
  EXPECT_GT(r.size.width, 0);
  EXPECT_GT(r.size.height, 0);
  KMKCoordinateRegion byMean = KMKCoordinateRegionForMapRect(r);
  KMKCoordinateRegion byCenter = KMKCoordinateRegionForMapRectCenter(r);
  EXPECT_NEAR(byMean.span.latitudeDelta, 0.2, 1e-4);
  EXPECT_NEAR(byMean.span.longitudeDelta, 0.3, 1e-4);
  EXPECT_NEAR(byMean.center.latitude, 39.915, 1e-4);
  EXPECT_DOUBLE_EQ(byCenter.span.latitudeDelta, byMean.span.latitudeDelta);
  EXPECT_NEAR(byCenter.center.longitude, byMean.center.longitude, 1e-5);
  EXPECT_NE(byCenter.center.latitude, byMean.center.latitude);
  EXPECT_GT(byCenter.center.latitude, byMean.center.latitude);  // the northern half spans fewer degrees
}

}  // namespace

namespace {

TEST(KMRectTest, MakeAndBoundOfAQuadrangle) {
  KMRect r = KMRectMake(1, 2, 3, 4);
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.right, 2);
  EXPECT_EQ(r.top, 3);
  EXPECT_EQ(r.bottom, 4);
  KMPoint p = KMPointMake(1.5, -2.5);
  EXPECT_EQ(p.y, -2.5);
  // A turned view: the corners are not axis-aligned.
  KMQuadrangle q{{10.9, -5.2}, {-3.7, 20.1}, {30.2, 44.8}, {50.6, 15.0}};
  // The bound takes the least and greatest x and y over all four corners, whatever their order;
  // top is the greatest y, since engine y grows northwards.
  KMRect b = KMRectFromQuadrangle(q);
  EXPECT_EQ(b.left, -3);
  EXPECT_EQ(b.right, 50);
  EXPECT_EQ(b.top, 44);
  EXPECT_EQ(b.bottom, -5);
  KMQuadrangle odd{{std::nan(""), 1}, {1e300, 2}, {0, -1e300}, {0, 0}};
  KMRect s = KMRectFromQuadrangle(odd);
  EXPECT_EQ(s.left, 0);
  EXPECT_EQ(s.right, INT64_MAX);
  EXPECT_EQ(s.bottom, INT64_MIN);
}

// The bound of four corners, truncated toward zero; a NaN corner after the
// first never moves an edge, a first NaN starts the edges at 0.
TEST(KMRectTest, BoundTable) {
  const double nan = std::nan("");
  // Wanted edges are listed as left, right, top, bottom. In the fourth row a NaN read as 0 would
  // pull left and bottom from 5 to 0, so it has to drop out before the truncation.
  struct Case {
    KMQuadrangle q;
    KMRect want;
  } cases[] = {
      {{{1.5, -1.5}, {1.5, -1.5}, {1.5, -1.5}, {1.5, -1.5}}, {1, 1, -1, -1}},
      {{{10.7, 20.2}, {10.2, 40.9}, {30.9, 40.1}, {30.1, 20.8}}, {10, 30, 40, 20}},
      {{{-2.9, -3.9}, {-2.5, 3.9}, {2.9, 3.5}, {2.5, -3.5}}, {-2, 2, 3, -3}},
      {{{5, 5}, {nan, nan}, {7, 9}, {6, 6}}, {5, 7, 9, 5}},
      {{{nan, nan}, {5, 5}, {-7, -9}, {6, 6}}, {-7, 6, 6, -9}},
      {{{1e30, -1e30}, {0, 0}, {0, 0}, {0, 0}}, {0, INT64_MAX, 0, INT64_MIN}},
  };
  for (const Case& c : cases) {
    KMRect r = KMRectFromQuadrangle(c.q);
    EXPECT_EQ(r.left, c.want.left);
    EXPECT_EQ(r.right, c.want.right);
    EXPECT_EQ(r.top, c.want.top);
    EXPECT_EQ(r.bottom, c.want.bottom);
  }
  EXPECT_EQ(KMTrunc64(-3.9), -3);
  EXPECT_EQ(KMTrunc64(nan), 0);
  EXPECT_EQ(KMTrunc64(-1e300), INT64_MIN);
}

}  // namespace
