// Status animation on the manual clock, stepped by the control's frames:
// the shorter way round, the minimum time, the exact end with 39/100 twice,
// the fly-over of a long jump, the fling and the stop at the world's edge.
#include <cmath>

#include "tests/map/engine/app/map/control/control_fixture.h"

namespace fqtest {
namespace {

class Animation : public ControlTest {
 protected:
  // An uninitialised control (the data thread leaves it alone) with its
  // camera on a 320 x 480 surface, at `from`.
  CVMapControl* At(const CMapStatus& from) {
    MakeSurface(320, 480);
    CVMapControl* c = First();
    c->GetCamera()->InitGLState();
    c->GetCamera()->SetViewport(320, 480);
    CMapStatus s = from;
    c->SetMapStatus(s, 0, 0);
    c->Draw();
    return c;
  }
  CMapStatus Frame(CVMapControl* c, int64_t ms) {
    Advance(ms);
    c->Draw();
    return c->GetMapStatus();
  }
};

TEST_F(Animation, RotationTakesTheShorterWayThroughZero) {
  CMapStatus from = StatusAt(0, 0, 15);
  from.m_fRotation = 350;
  CVMapControl* c = At(from);
  CMapStatus to = from;
  to.m_fRotation = 10;
  c->SetMapStatus(to, 1, 1000);
  EXPECT_EQ(1, c->IsRunning());
  EXPECT_NEAR(352.5, Frame(c, 250).m_fRotation, 1e-3);  // -10 + 20 / 8, wrapped
  EXPECT_NEAR(7.5, Frame(c, 500).m_fRotation, 1e-3);
  EXPECT_EQ(10, Frame(c, 250).m_fRotation);
  EXPECT_EQ(0, c->IsRunning());
}

TEST_F(Animation, EndsExactlyWithTwoFinishMessages) {
  CVMapControl* c = At(StatusAt(1000, 2000, 15));
  CMapStatus to = StatusAt(1500, 1700, 16.5f);
  to.m_fOverlook = -20;
  to.m_fRotation = 45;
  to.m_fXOffset = 10;
  to.m_fYOffset = -4;
  log_->Deliver();
  int changes = log_->Count(41, 1);
  c->SetMapStatus(to, 1, 40);  // raised to 100 ms
  CMapStatus mid = Frame(c, 60);
  EXPECT_EQ(1, c->IsRunning());
  EXPECT_GT(mid.m_fLevel, 15);
  EXPECT_LT(mid.m_fLevel, 16.5f);
  CMapStatus end = Frame(c, 40);
  EXPECT_EQ(0, c->IsRunning());
  EXPECT_EQ(1500, end.m_dCenterX);
  EXPECT_EQ(1700, end.m_dCenterY);
  EXPECT_EQ(16.5f, end.m_fLevel);
  EXPECT_EQ(-20, end.m_fOverlook);
  EXPECT_EQ(45, end.m_fRotation);
  EXPECT_EQ(10, end.m_fXOffset);
  EXPECT_EQ(-4, end.m_fYOffset);
  log_->Deliver();
  EXPECT_EQ(2, log_->Count(39, 100));
  EXPECT_GT(log_->Count(41, 1), changes);
}

TEST_F(Animation, LongJumpFliesOverAtTheFittingLevel) {
  CVMapControl* c = At(StatusAt(0, 0, 15));
  // 320 x 480 pixels at level 15 are 2560 x 3840 units: 40000 is far more
  // than three views.
  CMapStatus to = StatusAt(40000, 0, 15);
  float fit = c->GetZoomLevelForBound(_kestu_vi::VPackPoint(0, 0), _kestu_vi::VPackPoint(40000, 0));
  EXPECT_EQ(15, fit);  // dy 0: the current level
  to.m_dCenterY = 40000;
  fit = c->GetZoomLevelForBound(_kestu_vi::VPackPoint(0, 0), _kestu_vi::VPackPoint(40000, 40000));
  ASSERT_LT(fit, 15);
  c->SetMapStatus(to, 1, 1000);
  EXPECT_NEAR(fit, Frame(c, 499).m_fLevel, 0.05);  // at half time
  EXPECT_NEAR(20000, c->GetMapStatus().m_dCenterX, 100);
  EXPECT_EQ(15, Frame(c, 501).m_fLevel);
  EXPECT_EQ(40000, c->GetMapStatus().m_dCenterX);
}

TEST_F(Animation, FlingGlidesHalfOfSpeedTimesTime) {
  CVMapControl* c = At(StatusAt(100000, 100000, 15));
  uint32_t speed = 500, duration = 400;
  double ax, ay, bx, by;
  ASSERT_EQ(1, c->GetCamera()->ScreenToWorld(100, 240, &ax, &ay));
  ASSERT_EQ(1, c->GetCamera()->ScreenToWorld(200, 240, &bx, &by));
  c->MoveMap(_kestu_vi::VPackPoint(100, 240), _kestu_vi::VPackPoint(200, 240), speed, duration, 0);
  ASSERT_EQ(1, c->IsRunning());
  double k = std::pow(2.0, 18 - 15) / CMapCamera::GetScreenScale();
  double v = speed * k / 1000.0;  // map units per ms, toward -x
  // The first frame already decelerates: full speed at its start.
  CMapStatus first = Frame(c, 10);
  EXPECT_NEAR(100000 - (v * 10 - v / duration * 50), first.m_dCenterX, 0.5);
  CMapStatus end = Frame(c, duration);
  EXPECT_EQ(0, c->IsRunning());
  EXPECT_NEAR(100000 - v * duration / 2, end.m_dCenterX, 0.5);
  EXPECT_NEAR(100000, end.m_dCenterY, 0.5);
  // No speed or no distance: nothing runs.
  c->MoveMap(_kestu_vi::VPackPoint(100, 240), _kestu_vi::VPackPoint(100, 240), speed, duration, 0);
  EXPECT_EQ(0, c->IsRunning());
}

TEST_F(Animation, StopsWhereTheCentreLeavesTheWorld) {
  CVMapControl* c = At(StatusAt(20037320 - 3000, 0, 15));
  log_->Deliver();
  c->MoveMap(_kestu_vi::VPackPoint(200, 240), _kestu_vi::VPackPoint(100, 240), 20000, 1000, 0);  // east
  ASSERT_EQ(1, c->IsRunning());
  for (int i = 0; i < 100 && c->IsRunning(); ++i) Frame(c, 16);
  EXPECT_EQ(0, c->IsRunning());
  EXPECT_LE(c->GetMapStatus().m_dCenterX, 20037320);
  log_->Deliver();
  EXPECT_EQ(2, log_->Count(39, 100));
}

}  // namespace
}  // namespace fqtest
