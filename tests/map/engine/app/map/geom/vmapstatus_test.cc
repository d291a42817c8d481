// The map status: the clamp of its values, the view-aware clamp of the
// centre, equality with the trailing block and its copies.
#include "map/engine/dev/src/app/map/geom/VMapStatus.h"

#include <gtest/gtest.h>

namespace _kestu_framework {
namespace {

TEST(MapStatusClamp, LevelOverlookRotationAndCentre) {
  struct Case {
    float level, overlook, rotation;
    double x, y;
    float wantLevel, wantOverlook, wantRotation;
    double wantX, wantY;
  } cases[] = {
      {25, -60, -30, 3e7, -3e7, 19, -45, 330, 20037320, -15955043},
      {1, 10, 370, -3e7, 3e7, 3, 0, 10, -20037028, 19454486},
      {12, -20, 800, 5, 6, 12, -20, 440, 5, 6},  // one wrap only
  };
  StatusLimits limits;
  for (const Case& c : cases) {
    CMapStatus s;
    s.m_fLevel = c.level;
    s.m_fOverlook = c.overlook;
    s.m_fRotation = c.rotation;
    s.m_dCenterX = c.x;
    s.m_dCenterY = c.y;
    ClampMapStatus(limits, s, 0);
    EXPECT_EQ(c.wantLevel, s.m_fLevel) << c.level;
    EXPECT_EQ(c.wantOverlook, s.m_fOverlook) << c.overlook;
    EXPECT_EQ(c.wantRotation, s.m_fRotation) << c.rotation;
    EXPECT_EQ(c.wantX, s.m_dCenterX);
    EXPECT_EQ(c.wantY, s.m_dCenterY);
  }
  StatusLimits sat;
  FillSatelliteStatusLimits(sat);
  CMapStatus s;
  s.m_fLevel = 25;
  ClampMapStatus(sat, s, 0);
  EXPECT_EQ(20, s.m_fLevel);
}

CMapStatus View(double x, double y, int halfW, int halfH) {
  CMapStatus s;
  s.m_fLevel = 10;
  s.m_dCenterX = x;
  s.m_dCenterY = y;
  int cx = static_cast<int>(x), cy = static_cast<int>(y);
  s.m_mapRound[kQuadLB].Set(cx - halfW, cy - halfH);
  s.m_mapRound[kQuadLT].Set(cx - halfW, cy + halfH);
  s.m_mapRound[kQuadRT].Set(cx + halfW, cy + halfH);
  s.m_mapRound[kQuadRB].Set(cx + halfW, cy - halfH);
  return s;
}

TEST(MapStatusClamp, ViewAwareKeepsTheViewInsideTheWorld) {
  StatusLimits l;
  // Near the east edge the view is pulled in by its half width.
  CMapStatus s = View(20037000, 0, 1000, 500);
  ClampMapStatus(l, s, 1);
  EXPECT_EQ(20037320 - 1000, s.m_dCenterX);
  EXPECT_EQ(0, s.m_dCenterY);
  // Tilted: the half height counts 0.7071 of itself.
  s = View(0, 19454486, 1000, 1000);
  s.m_fOverlook = -30;
  ClampMapStatus(l, s, 1);
  EXPECT_EQ(19454486 - 707, s.m_dCenterY);
  // A world narrower than the view holds the centre between both places.
  l.m_nMinX = -100;
  l.m_nMaxX = 100;
  s = View(5000, 0, 1000, 10);
  ClampMapStatus(l, s, 1);
  EXPECT_EQ(900, s.m_dCenterX);  // max(min(x, min + hw), max - hw)
  // Not view aware: only the centre point.
  s = View(20037000, 0, 1000, 500);
  ClampMapStatus(StatusLimits(), s, 0);
  EXPECT_EQ(20037000, s.m_dCenterX);
}

TEST(MapStatusCompare, NumbersRectanglesAndTheTrailingBlock) {
  CMapStatus a = View(100, 200, 10, 10), b = a;
  EXPECT_TRUE(CompareMapStatus(a, b));
  b.m_dCenterX += 1e-8;
  EXPECT_TRUE(CompareMapStatus(a, b));
  b.m_dCenterX += 1e-6;
  EXPECT_FALSE(CompareMapStatus(a, b));
  b = a;
  b.m_extra.m_strText = "x";
  EXPECT_FALSE(CompareMapStatus(a, b));
  a = b;  // copies the text under its lock
  EXPECT_TRUE(CompareMapStatus(a, b));
  EXPECT_TRUE(CopyMapStatusString(a.m_extra) == _kestu_vi::CVString("x"));
  b.m_extra.m_fValue3 = 9;  // not compared
  EXPECT_TRUE(CompareMapStatus(a, b));
  b.m_extra.m_nValue2 = 9;
  EXPECT_FALSE(CompareMapStatus(a, b));
  CopyMapStatusExtra(b.m_extra, b.m_extra);  // itself: nothing
  b = a;
  b.m_mapRound[2].x++;
  EXPECT_FALSE(CompareMapStatus(a, b));
}

TEST(MapStatusBound, QuadrangleBoundTakesAllFourCorners) {
  CVPoint q[4] = {CVPoint(0, -10), CVPoint(-10, 0), CVPoint(0, 10), CVPoint(10, 0)};  // 45 degrees
  CVRect r = _kestu_vi::GeoQuadBound(q);
  EXPECT_EQ(CVRect(-10, 10, 10, -10), r);
}

}  // namespace
}  // namespace _kestu_framework
