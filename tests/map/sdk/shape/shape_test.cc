#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "map/sdk/src/shape/KMKShape.h"
#include "platform/foundation/console.h"

using platform::foundation::ConsoleCapture;

namespace {

TEST(KMKShapeTest, ShapeBaseHasNoPlace) {
  KMKShape s;
  s.setCoordinate({30, 120});
  EXPECT_EQ(s.coordinate(), (KMKLocationCoordinate{0, 0}));
  s.setTitle("a");
  s.setSubtitle("b");
  EXPECT_EQ(s.title(), "a");
  EXPECT_EQ(s.subtitle(), "b");
}

TEST(KMKShapeTest, PolylineBoundsAndIntersection) {
  struct Case {
    std::vector<KMKMapPoint> points;
    KMKMapRect probe;
    bool hits;
  };
  const Case cases[] = {
      // vertical line: the right edge of the probe counts
      {{{10, 5}, {10, 50}}, KMKMapRectMake(0, 0, 10, 20), true},
      {{{10, 5}, {10, 50}}, KMKMapRectMake(11, 0, 10, 20), false},
      {{{10, 5}, {10, 50}}, KMKMapRectMake(0, 51, 20, 20), false},
      // a single point follows the vertical rule
      {{{7, 7}}, KMKMapRectMake(7, 7, 0, 0), true},
      // horizontal line
      {{{5, 10}, {50, 10}}, KMKMapRectMake(0, 10, 20, 5), true},
      {{{5, 10}, {50, 10}}, KMKMapRectMake(51, 0, 20, 20), false},
      // an area needs positive overlap: touching edges do not count
      {{{0, 0}, {10, 10}}, KMKMapRectMake(5, 5, 10, 10), true},
      {{{0, 0}, {10, 10}}, KMKMapRectMake(10, 0, 10, 10), false},
      // no points: never
      {{}, KMKMapRectMake(-1e9, -1e9, 2e9, 2e9), false},
  };
  for (const Case& c : cases) {
    auto line = KMKPolyline::polylineWithPoints_count(c.points.empty() ? nullptr : c.points.data(), c.points.size());
    EXPECT_EQ(line->intersectsMapRect(c.probe), c.hits) << c.points.size() << " points, probe x " << c.probe.origin.x;
  }
  const KMKMapPoint pts[] = {{30, 40}, {10, 60}, {20, 5}};
  auto line = KMKPolyline::polylineWithPoints_count(pts, 3);
  KMKMapRect b = line->boundingMapRect();
  EXPECT_EQ(b.origin.x, 10);
  EXPECT_EQ(b.origin.y, 5);
  EXPECT_EQ(b.size.width, 20);
  EXPECT_EQ(b.size.height, 55);
  auto empty = KMKPolygon::polygonWithPoints_count(nullptr, 4);
  EXPECT_TRUE(KMKMapRectIsNull(empty->boundingMapRect()));
  EXPECT_EQ(empty->coordinate(), (KMKLocationCoordinate{0, 0}));
}

TEST(KMKShapeTest, CoordinateRanges) {
  const KMKLocationCoordinate in[] = {{10, 100}, {20, 110}, {30, 120}, {40, 130}};
  auto line = KMKPolyline::polylineWithCoordinates_count(in, 4);
  struct Case {
    uint64_t location, length;
    int written;
  };
  for (const Case& c : {Case{2, 10, 2}, Case{0, 4, 4}, Case{1, 1, 1}, Case{4, 1, 0}, Case{0, 0, 0}}) {
    std::vector<KMKLocationCoordinate> out(6, KMKLocationCoordinate{-1, -1});
    line->getCoordinates_range(out.data(), c.location, c.length);
    int written = 0;
    for (const auto& k : out)
      if (k.latitude != -1) ++written;
    EXPECT_EQ(written, c.written) << c.location << "+" << c.length;
    for (int i = 0; i < written; ++i) {
      EXPECT_NEAR(out[i].latitude, in[c.location + i].latitude, 1e-4);
      EXPECT_NEAR(out[i].longitude, in[c.location + i].longitude, 1e-4);
    }
  }
  line->getCoordinates_range(nullptr, 0, 4);
}

TEST(KMKShapeTest, CircleOutlines) {
  auto fromRect = KMKCircle::circleWithMapRect(KMKMapRectMake(100, 200, 40, 10));
  EXPECT_EQ(fromRect->radius(), 20);
  KMKMapRect b = fromRect->boundingMapRect();
  EXPECT_EQ(b.origin.x, 100);
  EXPECT_EQ(b.origin.y, 200);
  EXPECT_EQ(b.size.width, 40);
  EXPECT_EQ(b.size.height, 40);
  const auto& rp = fromRect->points();
  ASSERT_EQ(rp.size(), 361u);
  EXPECT_EQ(rp[0].x, 140);
  EXPECT_EQ(rp[0].y, 220);
  EXPECT_NEAR(rp[90].x, 120, 1e-3);  // a quarter turn: north, y smaller
  EXPECT_NEAR(rp[90].y, 200, 1e-3);
  EXPECT_NEAR(rp[360].x, 140, 1e-3);

  const KMKLocationCoordinate bj{39.915, 116.404};
  auto circle = KMKCircle::circleWithCenterCoordinate_radius(bj, 1000);
  const KMKMapPoint c = KMKMapPointForCoordinate(bj);
  ASSERT_EQ(circle->points().size(), 360u);
  EXPECT_NEAR(circle->points()[359].x, c.x + 1000, 1e-3);  // ends at +x
  EXPECT_NEAR(circle->points()[359].y, c.y, 1e-3);
  EXPECT_LT(circle->points()[0].y, c.y);  // starts one degree past it
  circle->setCoordinate(bj);
  EXPECT_EQ(circle->points().size(), 360u);  // not changed
  circle->setRadius(1000);
  EXPECT_EQ(circle->points().size(), 360u);

  auto dot = KMKCircle::circleWithCenterCoordinate_radius(bj, 0);
  for (const auto& p : dot->points()) EXPECT_EQ(p.x, c.x);
}

// A moved or resized circle is culled by its new extent.
TEST(KMKShapeTest, CircleBoundFollowsCentreAndRadius) {
  auto circle = KMKCircle::circleWithCenterCoordinate_radius({39.915, 116.404}, 1000);
  const KMKLocationCoordinate sh{31.23, 121.47};
  circle->setCoordinate(sh);
  circle->setRadius(500);
  const KMKMapPoint c = KMKMapPointForCoordinate(sh);
  KMKMapRect b = circle->boundingMapRect();
  EXPECT_EQ(b.origin.x, c.x - 500);
  EXPECT_EQ(b.origin.y, c.y - 500);
  EXPECT_EQ(b.size.width, 1000);
  ASSERT_EQ(circle->points().size(), 361u);
  EXPECT_NEAR(circle->points()[0].x, c.x + 500, 1e-3);
  EXPECT_TRUE(KMKMapRectContainsPoint(circle->boundingMapRect(), c));
}

TEST(KMKShapeTest, ArcValidationMessagesInOrder) {
  struct Case {
    KMKMapPoint p[3];
    const char* message;
  };
  const Case cases[] = {
      {{{0, 5}, {0, 0}, {0, 0}}, "弧线绘制失败,弧线起点无效"},
      {{{1, 5}, {3, 0}, {0, 0}}, "弧线绘制失败,弧线途经点无效"},
      {{{1, 5}, {3, 4}, {9, 0}}, "弧线绘制失败,弧线终点无效"},
      {{{1, 5}, {1, 5}, {1, 5}}, "弧线绘制失败,弧线的起点和途经点是同一个点"},
      {{{1, 5}, {2, 5}, {1, 5}}, "弧线绘制失败,弧线的起点和终点是同一个点"},
      {{{1, 5}, {2, 5}, {2, 5}}, "弧线绘制失败,弧线的途经点和终点是同一个点"},
  };
  for (const Case& c : cases) {
    ConsoleCapture log;
    EXPECT_FALSE(KMKArcline::validateInputPoints(c.p));
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0], c.message);
    auto arc = KMKArcline::arclineWithPoints(c.p);
    ASSERT_NE(arc, nullptr);
    EXPECT_EQ(arc->pointCount(), 0u);
  }
  const KMKLocationCoordinate coords[] = {{30, 0}, {31, 121}, {32, 122}};
  ConsoleCapture log;
  EXPECT_FALSE(KMKArcline::validateInputCoordPoints(coords));
  EXPECT_TRUE(log.contains("弧线绘制失败,弧线起点无效"));
}

TEST(KMKShapeTest, HalfTurnArcThroughTheViaPoint) {
  const KMKMapPoint p[] = {{1, 100}, {101, 1}, {201, 100}};
  auto centre = KMKArcline::calcArcCenterWithPoints(p);
  ASSERT_TRUE(centre);
  EXPECT_NEAR(centre->x, 101, 1e-6);
  EXPECT_NEAR(centre->y, 101.00505, 1e-4);
  const KMKMapPoint q[] = {{0, 100}, {100, 0}, {200, 100}};
  KMKArcline arc(q, 3);
  ASSERT_EQ(arc.pointCount(), 181u);
  EXPECT_FALSE(arc.isYouArc());
  const auto& pts = arc.points();
  EXPECT_NEAR(pts.front().x, 0, 1e-3);
  EXPECT_NEAR(pts.front().y, 100, 1e-3);
  EXPECT_NEAR(pts[90].x, 100, 1e-3);
  EXPECT_NEAR(pts[90].y, 0, 1e-3);
  EXPECT_NEAR(pts.back().x, 200, 1e-3);
  KMKMapRect b = arc.boundingMapRect();
  EXPECT_EQ(b.origin.x, 0);
  EXPECT_EQ(b.origin.y, 0);
  EXPECT_EQ(b.size.width, 200);

  // The other way round: the points still run with increasing angle, so
  // from the end to the start.
  const KMKMapPoint back[] = {{200, 100}, {100, 0}, {0, 100}};
  KMKArcline reverse(back, 3);
  ASSERT_EQ(reverse.pointCount(), 181u);
  EXPECT_TRUE(reverse.isYouArc());
  EXPECT_NEAR(reverse.points().front().x, 0, 1e-3);
  EXPECT_NEAR(reverse.points()[90].y, 0, 1e-3);
  EXPECT_NEAR(reverse.points().back().x, 200, 1e-3);
}

TEST(KMKShapeTest, ArcFailures) {
  {
    ConsoleCapture log;
    const KMKMapPoint line[] = {{1, 1}, {2, 2}, {3, 3}};
    KMKArcline arc(line, 3);
    EXPECT_EQ(arc.pointCount(), 0u);
    EXPECT_TRUE(log.contains("三点共线，无法构成一个圆!"));
    const KMKMapPoint flat[] = {{1, 5}, {2, 5}, {3, 5}};
    KMKArcline level(flat, 3);
    EXPECT_EQ(level.pointCount(), 0u);
    KMKMapRect b = level.boundingMapRect();
    EXPECT_EQ(b.size.width, 0);
    EXPECT_EQ(b.origin.x, 0);
  }
  {
    ConsoleCapture log;
    const KMKLocationCoordinate two[] = {{30, 120}, {31, 121}};
    KMKArcline arc(two, 2);
    EXPECT_EQ(arc.pointCount(), 0u);
    EXPECT_TRUE(log.contains("需传入三个坐标点，才能唯一确定一个圆弧"));
    const KMKMapPoint pts[] = {{1, 5}, {2, 6}};
    ConsoleCapture quiet;
    KMKArcline few(pts, 2);
    EXPECT_EQ(few.pointCount(), 0u);
    EXPECT_TRUE(quiet.messages().empty());
  }
  // A sweep under one degree: a single point, the one at the full sweep
  // (back at the start of an arc built end to start), never NaN.
  const KMKMapPoint tiny[] = {{100000, 100000}, {100001, 100000.001}, {100002, 100000}};
  KMKArcline arc(tiny, 3);
  ASSERT_EQ(arc.pointCount(), 1u);
  EXPECT_TRUE(arc.isYouArc());
  EXPECT_NEAR(arc.points()[0].x, 100000, 1e-2);
  EXPECT_NEAR(arc.points()[0].y, 100000, 1e-2);
  // Coordinates on an arc within the world are built.
  const KMKLocationCoordinate coords[] = {{39.9, 116.3}, {40.0, 116.4}, {39.9, 116.5}};
  auto geo = KMKArcline::arclineWithCoordinates(coords);
  EXPECT_GT(geo->pointCount(), 2u);
}

}  // namespace
