/*
 * Checks the projection between degrees and map units, the datum shifts and the distances, mostly
 * against known values near Beijing. The WGS shift keeps state between calls: a call with first
 * argument 0 sets the reference position and time, and later calls with 1 are judged against it.
 * The fixture therefore resets that state around each test, so that no test sees another's
 * reference. ConvertCoordinateType joins the parts, picking a datum by name and ending in the same
 * projection as GeoToMercator.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/engine/dev/src/vi/com/gdi/VClip.h"

using _kestu_vi::CVString;

namespace {

// Units per degree, 3600 x 1024, so one unit is 1/1024 of an arc second.
constexpr double kDeg = 3686400.0;

// Takes only degrees from 0 upwards, since converting a negative double to an unsigned integer is
// undefined. 180 degrees gives 663552000, well within 32 bits.
uint32_t Units(double deg) { return static_cast<uint32_t>(deg * kDeg); }

class ProjectionTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetWgsShiftForTesting(); }
  void TearDown() override { ResetWgsShiftForTesting(); }
};

TEST_F(ProjectionTest, BeijingAndBack) {
  KMPoint m = GeoToMercator(KMPoint{116.404, 39.915});
  EXPECT_NEAR(m.x, 12958175.0, 1.0);
  EXPECT_NEAR(m.y, 4825923.77, 1.0);
  KMPoint g = MercatorToGeo(m);
  EXPECT_NEAR(g.x, 116.404, 1e-5);
  EXPECT_NEAR(g.y, 39.915, 1e-5);
}

TEST_F(ProjectionTest, WorldCornersAndSize) {
  KMPoint high = GeoToMercator(KMPoint{180, 85});
  KMPoint low = GeoToMercator(KMPoint{-180, -85});
  EXPECT_DOUBLE_EQ(high.x, 20037726.36953469);
  EXPECT_DOUBLE_EQ(high.y, 40683700.25);
  EXPECT_DOUBLE_EQ(low.x, -high.x);
  EXPECT_DOUBLE_EQ(low.y, -high.y);
  double w = 0, h = 0;
  GetWorldMapSize(&w, &h);
  // The size is twice the corner of GeoToMercator: 2 x 20037726.36953469 and 2 x 40683700.25.
  EXPECT_DOUBLE_EQ(w, 40075452.73906938);
  EXPECT_DOUBLE_EQ(h, 81367400.5);
}

TEST_F(ProjectionTest, InverseClampsAndPushesOffZero) {
  // The inverse clamps at 20037508.342, about 218 units short of the 20037726.37 that the forward
  // projection gives for 180 degrees. That gap is some 0.002 degrees, hence the wide tolerance on
  // the longitude below.
  KMPoint clamped = MercatorToGeo(KMPoint{20037508.342, 1000});
  KMPoint beyond = MercatorToGeo(KMPoint{3e7, 1000});
  EXPECT_DOUBLE_EQ(beyond.x, clamped.x);
  EXPECT_NEAR(beyond.x, 180.0, 5e-3);
  EXPECT_DOUBLE_EQ(MercatorToGeo(KMPoint{0, 0}).y, MercatorToGeo(KMPoint{0, 1e-6}).y);
  // The push off zero keeps the sign, so a tiny negative y gives the mirror image of the result
  // for 0.
  EXPECT_DOUBLE_EQ(MercatorToGeo(KMPoint{0, -1e-9}).y, -MercatorToGeo(KMPoint{0, 0}).y);
  EXPECT_DOUBLE_EQ(MercatorToGeo(KMPoint{0, 9e7}).y, MercatorToGeo(KMPoint{0, 20037508.342}).y);
}

TEST_F(ProjectionTest, NonFiniteInputsTakeTheLastBand) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // NaN compares false with every limit, so a search for a band by comparison has to end on a
  // valid one; the NaN itself must then reach the result.
  EXPECT_TRUE(std::isnan(GeoToMercator(KMPoint{10, nan}).y));
  EXPECT_TRUE(std::isnan(MercatorToGeo(KMPoint{10, nan}).y));
  EXPECT_FALSE(std::isnan(GeoToMercator(KMPoint{10, inf}).x));
  // Infinite map y is clamped to the world's edge.
  EXPECT_NEAR(MercatorToGeo(KMPoint{0, inf}).y, MercatorToGeo(KMPoint{0, 20037508.342}).y, 1e-12);
}

TEST_F(ProjectionTest, GcjToQx09) {
  KMPoint out;
  EXPECT_EQ(GcjToQx09(KMPoint{116.404, 39.915}, nullptr), 0);
  ASSERT_EQ(GcjToQx09(KMPoint{116.404, 39.915}, &out), 1);
  EXPECT_NEAR(out.x, 116.4104, 2e-3);
  EXPECT_NEAR(out.y, 39.9213, 2e-3);
}

TEST_F(ProjectionTest, GcjSinFollowsTheLibrarySine) {
  // The series is close near 0 and drifts towards pi.
  for (double v : {0.0, 0.3, -0.3, 1.0, 7.0, -6.5})
    EXPECT_NEAR(GcjSin(v), std::sin(v), 1e-6) << v;
  // Far arguments must first be brought back by whole turns: 100.0 is almost 16 turns from 0.
  for (double v : {3.0, 3.5, -4.0, -12.0, 100.0, -250.5})
    EXPECT_NEAR(GcjSin(v), std::sin(v), 1e-3) << v;
}

TEST_F(ProjectionTest, WgsToGcjRejections) {
  // Each case breaks a single limit: longitude too small or too large, latitude too small or too
  // large, then height.
  struct Case {
    double lng, lat;
    int32_t height;
  } cases[] = {{72.0, 39.9, 0}, {137.9, 39.9, 0}, {116.4, 0.8, 0}, {116.4, 55.9, 0}, {116.4, 39.9, 5001}};
  for (const Case& c : cases) {
    // Preset to 7 so that the zeros below prove the rejected call wrote both outputs.
    uint32_t ol = 7, oa = 7;
    EXPECT_EQ(WgsToGcj(1, Units(c.lng), Units(c.lat), c.height, 0, 0, &ol, &oa), kWgsShiftRejected);
    EXPECT_EQ(ol, 0u);
    EXPECT_EQ(oa, 0u);
  }
  uint32_t ol = 0, oa = 0;
  // A height of exactly 5000 still passes, and so does a first call with 1 when no reference was
  // set before.
  EXPECT_EQ(WgsToGcj(1, Units(116.4), Units(39.9), 5000, 0, 0, &ol, &oa), 0u);
}

TEST_F(ProjectionTest, WgsToGcjInitialiseThenShift) {
  uint32_t ol = 0, oa = 0;
  // The initialising call stores the reference and hands the position back unshifted.
  ASSERT_EQ(WgsToGcj(0, Units(116.4), Units(39.9), 0, 0, 1000, &ol, &oa), 0u);
  EXPECT_EQ(ol, Units(116.4));
  EXPECT_EQ(oa, Units(39.9));
  ASSERT_EQ(WgsToGcj(1, Units(116.4), Units(39.9), 0, 0, 2000, &ol, &oa), 0u);
  // The GCJ-02 offset near Beijing is a few hundred metres to the east and north.
  EXPECT_NEAR(ol / kDeg - 116.4, 0.0062, 0.001);
  EXPECT_NEAR(oa / kDeg - 39.9, 0.0014, 0.001);
  // A jump of a degree in 200 s after the reference is far above the speed limit.
  EXPECT_EQ(WgsToGcj(1, Units(117.4), Units(39.9), 0, 0, 202000, &ol, &oa), kWgsShiftRejected);
  // One degree of longitude here is about 85 km, so the jump means more than 400 m/s. The
  // rejection also wipes the shifted value that ol still held from the accepted call.
  EXPECT_EQ(ol, 0u);
}

TEST_F(ProjectionTest, ConvertCoordinateTypeByExactName) {
  // Built from the same float values as the calls below. The double 116.404 can differ from its
  // float by a few tenths of a metre, which the exact comparison would not forgive.
  KMPoint own = GeoToMercator(KMPoint{116.404f, 39.915f});
  KMPoint q = ConvertCoordinateType(CVString("qx09ll"), 116.404f, 39.915f);
  EXPECT_DOUBLE_EQ(q.x, own.x);
  KMPoint e = ConvertCoordinateType(CVString(""), 116.404f, 39.915f);
  EXPECT_DOUBLE_EQ(e.y, own.y);
  // Names match by exact case, and an unknown one yields (0, 0) with no other sign of failure.
  for (const char* name : {"QX09LL", "Gcj02", "WGS84", "mercator"}) {
    KMPoint p = ConvertCoordinateType(CVString(name), 116.404f, 39.915f);
    EXPECT_EQ(p.x, 0) << name;
    EXPECT_EQ(p.y, 0) << name;
  }
  KMPoint g = ConvertCoordinateType(CVString("gcj02"), 116.404f, 39.915f);
  EXPECT_GT(g.x - own.x, 500);
  EXPECT_LT(g.x - own.x, 900);
}

TEST_F(ProjectionTest, FirstWgsConversionIsShifted) {
  KMPoint own = GeoToMercator(KMPoint{116.404f, 39.915f});
  // SetUp cleared the reference, so this call has to initialise and still return a shifted point.
  // The second call finds the state set and must agree within 5 units.
  KMPoint w1 = ConvertCoordinateType(CVString("wgs84"), 116.404f, 39.915f);
  // WGS-84 to the map's datum: about 1.3 km east and 700 m north near Beijing.
  EXPECT_GT(w1.x - own.x, 1000);
  EXPECT_LT(w1.x - own.x, 1600);
  EXPECT_GT(w1.y - own.y, 400);
  EXPECT_LT(w1.y - own.y, 1300);
  KMPoint w2 = ConvertCoordinateType(CVString("wgs84"), 116.404f, 39.915f);
  EXPECT_NEAR(w2.x, w1.x, 5);
  // Outside the shift box the point is projected unshifted.
  KMPoint far = ConvertCoordinateType(CVString("wgs84"), 2.35f, 48.85f);
  KMPoint farOwn = GeoToMercator(KMPoint{2.35f, 48.85f});
  EXPECT_DOUBLE_EQ(far.x, farOwn.x);
  // A negative longitude has no form in the unsigned units of WgsToGcj, so it must come back
  // merely projected.
  KMPoint neg = ConvertCoordinateType(CVString("wgs84"), -74.0f, 40.7f);
  EXPECT_DOUBLE_EQ(neg.x, GeoToMercator(KMPoint{-74.0f, 40.7f}).x);
}

TEST_F(ProjectionTest, Distances) {
  EXPECT_EQ(GreatCircleDistance(0.3, 0.3, 0.7, 0.7), 0.0);
  // Equal points must give exactly 0. In a formula ending in acos, a cosine rounded just above 1
  // would give NaN instead.
  EXPECT_EQ(GreatCircleDistance(2.0316, 2.0316, 0.6966, 0.6966), 0.0);
  EXPECT_NEAR(GreatCircleDistance(0, M_PI, 0, 0), M_PI * 6370996.81, 1e-3);
  KMPoint a = GeoToMercator(KMPoint{116.404, 39.915});
  EXPECT_EQ(MapPointDistance(a.x, a.y, a.x, a.y), 0.0);
  KMPoint b = GeoToMercator(KMPoint{116.404, 40.915});
  // One degree of a great circle is pi x 6370996.81 / 180, about 111195 m.
  EXPECT_NEAR(MapPointDistance(a.x, a.y, b.x, b.y), 111195, 100);
}

TEST_F(ProjectionTest, ConcurrentConversions) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 300; ++i) {
        KMPoint p = ConvertCoordinateType(CVString("wgs84"), 116.0f + t * 0.1f, 39.0f + i * 0.001f);
        EXPECT_GT(p.x, 1.29e7);
        uint32_t ol = 0, oa = 0;
        // The result is ignored on purpose: the threads share one reference, and their positions
        // lie whole degrees apart, so whether a call is accepted depends on how they interleave.
        WgsToGcj(1, Units(113.0 + t), Units(30.0), 0, 0, static_cast<uint32_t>(i * 50000), &ol, &oa);
        KMPoint g = MercatorToGeo(GeoToMercator(KMPoint{100.0 + t, 20.0 + i * 0.01}));
        EXPECT_NEAR(g.x, 100.0 + t, 1e-5);
      }
    });
  }
  // Joined before TearDown resets the state the threads use.
  for (auto& th : threads) th.join();
}

}  // namespace
