// The controller's status mapping, zooms, limits and switches on the real
// map control.
#include <cmath>

#include "tests/map/sdk/mapview/mapview_fixture.h"

namespace fqtest {
namespace {

TEST_F(MapViewTest, ZoomsSnapToWholeLevelsWithinTheLimits) {
  ASSERT_FALSE(view_->isMapLoadFinish());  // applied at once until the map has loaded
  struct Case {
    double from;
    bool in;
    bool answer;
    double to;
  } cases[] = {
      {18.5, true, true, 19},    {19, true, false, 19}, {18.9999, true, true, 19}, {12.4, true, true, 13},
      {12.6, true, true, 14},    {3, false, false, 3},  {3.5, false, true, 3},     {12.4, false, true, 11},
  };
  for (const Case& c : cases) {
    Place(1000, 1000, c.from);
    EXPECT_EQ(c.in ? view_->zoomIn() : view_->zoomOut(), c.answer) << c.from;
    EXPECT_FLOAT_EQ(view_->getMapStatus().fLevel, c.to) << c.from << (c.in ? " in" : " out");
  }
}

TEST_F(MapViewTest, ZoomToBoundFitsTheLargerExtentAtAWholeLevel) {
  Place(0, 0, 12);
  EXPECT_TRUE(view_->zoomToBound_withAnimation(KMRectMake(-1000, 1000, 700, -300), true));
  KMMapStatus s = view_->getMapStatus();
  EXPECT_EQ(s.fLevel, 16);  // 2000 halves 4 times to 125 <= 160; 1000 3 times to 125 <= 240
  EXPECT_EQ(s.ptCenter.x, 0);
  EXPECT_EQ(s.ptCenter.y, 200);
  // A bound without height keeps the level and only moves the centre.
  EXPECT_TRUE(view_->zoomToBound_withAnimation(KMRectMake(100, 5000, 40, 40), false));
  s = view_->getMapStatus();
  EXPECT_EQ(s.fLevel, 16);
  EXPECT_EQ(s.ptCenter.x, 2550);
  EXPECT_EQ(s.ptCenter.y, 40);
  // A bound far beyond the world: extents saturate, the level bottoms out.
  EXPECT_TRUE(view_->zoomToBound_withAnimation(KMRectMake(INT64_MIN, INT64_MAX, INT64_MAX, INT64_MIN), false));
  EXPECT_EQ(view_->getMapStatus().fLevel, 3);
  // The view's own limits hold.
  view_->setMinZoomLevel(6);
  view_->setMaxZoomLevel(14);
  EXPECT_TRUE(view_->zoomToBound_withAnimation(KMRectMake(INT64_MIN, INT64_MAX, INT64_MAX, INT64_MIN), false));
  EXPECT_EQ(view_->getMapStatus().fLevel, 6);
  EXPECT_TRUE(view_->zoomToBound_withAnimation(KMRectMake(-1, 1, 1, -1), false));
  EXPECT_EQ(view_->getMapStatus().fLevel, 14);
}

TEST_F(MapViewTest, StatusChangesAnimateOnlyOnceTheMapHasLoaded) {
  CVMapControl* c = Control();
  Place(1000, 1000, 14);
  KMMapStatus s = view_->getMapStatus();
  s.fLevel = 15;
  view_->setMapStatus_withAnimation(s, true);
  EXPECT_FALSE(view_->animationIsRunning());
  EXPECT_EQ(view_->getMapStatus().fLevel, 15);
  int other = 0;
  PostEngineMessage(&other, 39, 100);  // another control's
  EXPECT_FALSE(view_->isMapLoadFinish());
  EXPECT_TRUE(Log().empty());
  PostEngineMessage(c, 39, 100);
  EXPECT_TRUE(view_->isMapLoadFinish());
  EXPECT_EQ(Log(), (std::vector<std::string>{"animation 01"}));
  s.fLevel = 16;
  view_->setMapStatus_withAnimation_withAnimationTime(s, true, 300);
  EXPECT_TRUE(view_->animationIsRunning());
  EXPECT_EQ(view_->getMapStatus().fLevel, 15);
  for (int i = 0; i < 4; ++i) {
    clock_->advanceMs(100);
    Frame();
  }
  EXPECT_FALSE(view_->animationIsRunning());
  EXPECT_EQ(view_->getMapStatus().fLevel, 16);
}

TEST_F(MapViewTest, LimitsAreClampedAndReachTheGestures) {
  // Until set, the view's own integer limits are 0: level 19 is not its
  // maximum, level 3 not its minimum, though the controller holds 3 to 19.
  EXPECT_EQ(view_->minZoomLevel(), 0);
  EXPECT_EQ(view_->maxZoomLevel(), 0);
  Place(0, 0, 19);
  EXPECT_FALSE(view_->isCurrentMapMaxLevel());
  Place(0, 0, 3);
  EXPECT_FALSE(view_->isCurrentMapMinLevel());
  view_->setMinZoomLevel(2.5f);
  EXPECT_EQ(view_->minZoomLevel(), 3);
  EXPECT_EQ(view_->controller()->minZoomLevel(), 3.0f);
  EXPECT_EQ(view_->controller()->_gesture.m_minZoomLevel, 3);
  view_->setMaxZoomLevel(25);
  EXPECT_EQ(view_->maxZoomLevel(), 19);
  EXPECT_EQ(view_->controller()->maxZoomLevel(), 19.0f);
  view_->setMaxZoomLevel(15.5f);
  EXPECT_EQ(view_->maxZoomLevel(), 15);
  EXPECT_EQ(view_->controller()->maxZoomLevel(), 15.5f);
  EXPECT_EQ(view_->controller()->_gesture.m_maxZoomLevel, 15);
  Place(0, 0, 18);
  EXPECT_EQ(view_->getMapStatus().fLevel, 15.5);
  EXPECT_FALSE(view_->isCurrentMapMaxLevel());  // 15.5 is not the integer maximum
  Place(0, 0, 15);
  EXPECT_TRUE(view_->isCurrentMapMaxLevel());
  view_->setMinZoomLevel(6);
  Place(0, 0, 2);
  EXPECT_EQ(view_->getMapStatus().fLevel, 6);
  EXPECT_TRUE(view_->isCurrentMapMinLevel());
}

TEST_F(MapViewTest, StatusMapsBothWays) {
  KMMapStatus k = view_->getMapStatus();
  k.fLevel = 14.25;
  k.fRotation = 30;
  k.fOverlooking = -20;
  k.ptCenter = KMPointMake(1000.5, 2000.25);
  k.centerXoffset = 3;
  k.centerYoffset = -4;
  k.mapRound = KMQuadrangle{};  // the engine keeps its own
  view_->setMapStatus(k);
  CMapStatus e = Control()->GetMapStatus();
  EXPECT_EQ(e.m_fLevel, 14.25f);
  EXPECT_EQ(e.m_fRotation, 30.0f);
  EXPECT_EQ(e.m_fOverlook, -20.0f);
  EXPECT_EQ(e.m_dCenterX, 1000.5);
  EXPECT_EQ(e.m_dCenterY, 2000.25);
  EXPECT_EQ(e.m_fXOffset, 3.0f);
  EXPECT_EQ(e.m_fYOffset, -4.0f);
  KMMapStatus back = view_->getMapStatus();
  EXPECT_EQ(back.fLevel, 14.25);
  EXPECT_EQ(back.fRotation, 30);
  EXPECT_EQ(back.ptCenter.y, 2000.25);
  EXPECT_EQ(back.centerYoffset, -4);
  EXPECT_EQ(back.mapRound.rt.x, e.m_mapRound[kQuadRT].x);
  EXPECT_EQ(back.mapRound.lb.y, e.m_mapRound[kQuadLB].y);
  EXPECT_NE(back.mapRound.rt.x, back.mapRound.lb.x);
  KMRect bound = view_->getMapBound();
  EXPECT_EQ(bound.left, std::min({e.m_mapRound[0].x, e.m_mapRound[1].x, e.m_mapRound[2].x, e.m_mapRound[3].x}));
  EXPECT_EQ(bound.top, std::max({e.m_mapRound[0].y, e.m_mapRound[1].y, e.m_mapRound[2].y, e.m_mapRound[3].y}));
  EXPECT_DOUBLE_EQ(view_->getZoomUnits(), std::pow(2.0, 18 - 14.25));
  // A window of another size resizes the camera first.
  back.winRound = KMRectMake(0, 320, 0, 480);
  view_->setMapStatus(back);
  EXPECT_EQ(Control()->GetCamera()->GetViewWidth(), 320);
  EXPECT_EQ(Control()->GetMapStatus().m_winRound.bottom, 480);
  EXPECT_EQ(view_->getMapStatus().winRound.right, 320);
}

TEST_F(MapViewTest, TrafficSatelliteAndTheFlatMap) {
  CVMapControl* c = Control();
  KMMapStatus k = view_->getMapStatus();
  k.fRotation = 40;
  k.fOverlooking = -30;
  view_->setMapStatus(k);
  EXPECT_TRUE(view_->setMapTo2D());
  EXPECT_EQ(Log(), (std::vector<std::string>{"animation 11"}));
  for (int i = 0; i < 4; ++i) {
    clock_->advanceMs(100);
    Frame();
  }
  EXPECT_EQ(view_->getMapStatus().fRotation, 0);
  EXPECT_EQ(view_->getMapStatus().fOverlooking, 0);
  const int64_t its = c->GetLayerByName(CVString("its"));
  EXPECT_TRUE(view_->showSatellite(true));
  EXPECT_EQ(c->GetStatusLimits().m_nMaxLevel, 20);
  EXPECT_TRUE(view_->showSatellite(false));
  EXPECT_EQ(c->GetStatusLimits().m_nMaxLevel, 19);
  EXPECT_TRUE(view_->showPreTraffic_withWeek_withHour(true, 3, 17));
  EXPECT_TRUE(c->IsLayerShown(its));
  EXPECT_TRUE(view_->showTraffic(false));
  EXPECT_FALSE(c->IsLayerShown(its));
}

}  // namespace
}  // namespace fqtest
