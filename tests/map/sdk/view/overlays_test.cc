/*
 * Drives the scale bar and the compass through a fake map view, without an engine. A test sets the
 * level, rotation or tilt in the fake's status, calls drawOverlays for one frame, and then reads
 * the frames, texts and alphas that result. Compass taps go through a real window, so they pass
 * through hit testing and the enabled state of the view. Clock, screen scale and run loop are
 * global, so the fixture sets them up and puts them back around each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"
#include "map/sdk/src/view/KitOverlays.h"
#include "map/sdk/src/view/TapDetectingView.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/animation.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"

using platform::foundation::RunLoop;
using platform::ui::Rect;

namespace {

// Tests write status directly and the overlays read it at the next draw. With a null map control
// nothing here can reach an engine, so measures have to come from FixedScaleView.
class FakeMapView : public KitOverlayMapView {
 public:
  std::vector<std::shared_ptr<BaseOverlay>> overlays;
  _kestu_framework::CMapStatus status;
  std::shared_ptr<TapDetectingView> tap = TapDetectingView::initWithFrame(Rect(0, 0, 320, 480));
  int to2D = 0;
  void addOverLay(const std::shared_ptr<BaseOverlay>& o) override { overlays.push_back(o); }
  void removeOverLay(const std::shared_ptr<BaseOverlay>& o) override { std::erase(overlays, o); }
  _kestu_framework::CMapStatus getMapStatus() override { return status; }
  _kestu_framework::IVMapbaseInterface* getCMapControl() override { return nullptr; }
  std::shared_ptr<TapDetectingView> tapDectectView() override { return tap; }
  // Really levels the status, so a test can tell by the count and by the rotation who handled a
  // compass tap.
  void setMapTo2D() override {
    ++to2D;
    status.m_fRotation = status.m_fOverlook = 0;
  }
  // One display-link frame's overlay pass.
  void drawOverlays() {
    for (auto& o : overlays)
      if (o->isShow()) o->draw();
  }
};

// A scale bar with a fixed number of metres per screen unit.
class FixedScaleView : public BaseMapScaleView {
 public:
  using BaseMapScaleView::BaseMapScaleView;
  double metres = 10;
  // Counts the measures taken, which tells a bar that was kept from one that was measured again
  // with the same result.
  int asked = 0;
  bool GetScaleData(double* m) override {
    ++asked;
    *m = metres;
    return true;
  }
};

class OverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::Screen::setScale(2);
    clock = std::make_shared<platform::foundation::ManualClock>();
    platform::foundation::setCurrentClock(clock);
    window = std::make_shared<platform::ui::Window>();
    window->makeKeyAndVisible();
    window->addSubview(map->tap);
  }
  // The window goes first and the loop is drained while the manual clock is still in place, so
  // leftover work does not run on the real clock or in the next test.
  void TearDown() override {
    window.reset();
    RunLoop::main().runUntilIdle();
    platform::ui::Animator::clearRecords();
    RunLoop::main().reset();
    platform::foundation::setCurrentClock(nullptr);
    platform::ui::Screen::useDeviceProfile();
  }
  std::shared_ptr<FixedScaleView> scaleView() {
    auto v = std::make_shared<FixedScaleView>(Rect(10, 400, 40, 20));
    v->matchInternalMap = map;
    auto overlay = std::make_shared<MapScaleOverlay>(map);
    overlay->delegate = std::static_pointer_cast<BaseOverlayDelegate>(v);
    overlay->show(true);
    map->addOverLay(overlay);
    return v;
  }
  std::shared_ptr<platform::foundation::ManualClock> clock;
  std::shared_ptr<platform::ui::Window> window;
  std::shared_ptr<FakeMapView> map = std::make_shared<FakeMapView>();
};

TEST_F(OverlayTest, ScaleStepsAndTheOneFurtherStep) {
  auto v = scaleView();
  map->status.m_fLevel = 15.7f;
  map->drawOverlays();
  EXPECT_EQ(v->scaleText(), "500米");
  EXPECT_DOUBLE_EQ(v->scaleFrame().size.width, 100);  // 500 m x 2 / 10
  EXPECT_DOUBLE_EQ(v->frame().size.width, 100);
  // The same level again and wider than 50 points: no new measure.
  int asked = v->asked;
  map->drawOverlays();
  EXPECT_EQ(v->asked, asked);

  v->metres = 4;  // 250 points for 500 m: one step further, never two
  // The new level is what forces the measure: at 15.7 the bar of 100 points would be kept and the
  // 4 metres not asked for. Level 15.2 starts at 500 m again, 500 x 2 / 4 = 250, and the next step
  // gives 200 x 2 / 4 = 100.
  map->status.m_fLevel = 15.2f;
  map->drawOverlays();
  EXPECT_EQ(v->scaleText(), "200米");
  EXPECT_DOUBLE_EQ(v->scaleFrame().size.width, 100);
}

TEST_F(OverlayTest, LevelsOutsideTheTableGiveAnEmptyBar) {
  auto v = scaleView();
  // The fraction of a level is dropped, so 0.5 falls below the first entry, while 20 and 21.3 lie
  // beyond 19, the highest level used here that has one.
  for (float level : {0.5f, 20.0f, 21.3f}) {
    map->status.m_fLevel = level;
    int asked = v->asked;
    map->drawOverlays();
    map->drawOverlays();
    EXPECT_EQ(v->asked, asked + 2) << level;  // width 0: measured on every frame
    EXPECT_EQ(v->scaleText(), "") << level;
    EXPECT_EQ(v->frame().size.width, 0) << level;
  }
  EXPECT_EQ(BaseMapScaleView::getScaleDistance(19), 40);
  EXPECT_EQ(BaseMapScaleView::getScaleText(1), "10000公里");
}

TEST_F(OverlayTest, ATextWiderThanTheBarWidensTheView) {
  auto v = scaleView();
  v->metres = 2e6;  // 10000 km x 2 / 2e6 = 10 points
  map->status.m_fLevel = 1;
  map->drawOverlays();
  EXPECT_EQ(v->scaleText(), "10000公里");
  EXPECT_GT(v->frame().size.width, 10);
  // The bar is stretched along with the view, so it no longer has the measured 10 points.
  EXPECT_DOUBLE_EQ(v->scaleFrame().size.width, v->frame().size.width);
}

TEST_F(OverlayTest, ScaleViewRegistersItsOverlayAndLeavesWithIt) {
  {
    // The factory creates the overlay, shows it and adds it to the map by itself, unlike the
    // scaleView helper, which does this by hand.
    auto v = BaseMapScaleView::initWithFrame_andMapView(Rect(0, 0, 40, 20), map);
    ASSERT_EQ(map->overlays.size(), 1u);
    EXPECT_TRUE(map->overlays[0]->isShow());
    v->setMapScaleShow(false);
    EXPECT_FALSE(map->overlays[0]->isShow());
    map->drawOverlays();  // without a control the bar keeps its frame
    EXPECT_EQ(v->frame().size.width, 40);
  }
  // The map still held the overlay when v went out of scope, so the view's end is what removes it;
  // this works because the overlay does not keep the view alive.
  EXPECT_TRUE(map->overlays.empty());
}

class CompassDelegate : public BaseOverlayDelegate {
 public:
  int clicks = 0;
  // Returning true claims the click, and the map view is then not asked to go to 2D.
  bool onClickCompass() override {
    ++clicks;
    return true;
  }
};

TEST_F(OverlayTest, CompassShowsTurnsAndFades) {
  auto compass = CompassOverlay::initWithMapView(map);
  compass->show(true);
  map->addOverLay(compass);
  auto view = compass->compassView();
  EXPECT_EQ(view->superview(), map->tap.get());
  EXPECT_EQ(view->frame(), Rect(10, 10, 39, 39));
  ASSERT_TRUE(view->needle()->image());

  // Not quite zero, but small enough to count as north up, so the compass stays hidden and takes
  // no touches.
  map->status.m_fRotation = 0.0000005f;
  map->drawOverlays();
  EXPECT_EQ(view->needle()->alpha(), 0);
  EXPECT_FALSE(view->isUserInteractionEnabled());

  map->status.m_fRotation = 30;
  map->status.m_fOverlook = -20;
  map->drawOverlays();
  EXPECT_EQ(view->needle()->alpha(), 1);
  EXPECT_EQ(view->dial()->alpha(), 1);
  EXPECT_TRUE(view->isUserInteractionEnabled());
  EXPECT_FALSE(view->needle()->layer().transform.isIdentity());

  map->status.m_fRotation = 0;
  map->status.m_fOverlook = 0;
  map->drawOverlays();
  EXPECT_TRUE(view->needle()->layer().transform.isIdentity());
  EXPECT_EQ(view->needle()->alpha(), 0);
  // The alpha is already 0 but the fade is still running; touches are switched off when it ends,
  // which the 1100 ms below cover.
  EXPECT_TRUE(view->isUserInteractionEnabled());
  RunLoop::main().runFor(1100);
  EXPECT_FALSE(view->isUserInteractionEnabled());

  compass->setCompassPosition({200, 30});
  EXPECT_EQ(compass->getCompassPosition(), (platform::ui::Point{200, 30}));
  // Hides the view and clears the overlay's own show flag too, so drawOverlays skips it from here
  // on.
  compass->showCompassView(false);
  EXPECT_TRUE(view->isHidden());
  EXPECT_FALSE(compass->isShow());
}

TEST_F(OverlayTest, CompassTapWithAndWithoutADelegate) {
  auto compass = CompassOverlay::initWithMapView(map);
  compass->show(true);
  map->addOverLay(compass);
  int posted = 0;
  auto center = KMKNotificationCenter::sharedInstance().defaultCenter();
  auto obs = center->addObserverForName(KMKNotificationClickCompass, nullptr,
                                        [&](const platform::foundation::Notification&) { ++posted; });
  map->status.m_fRotation = 45;
  map->drawOverlays();
  // The compass covers 10 to 49 in both directions, so 29,29 hits its middle. The draw before it
  // is needed, as the view takes touches only once a turned map was drawn.
  platform::ui::testing::tapAt(*window, platform::ui::Point{29, 29});
  EXPECT_EQ(map->to2D, 1);
  EXPECT_EQ(map->status.m_fRotation, 0);
  EXPECT_EQ(posted, 1);

  auto delegate = std::make_shared<CompassDelegate>();
  compass->delegate = delegate;
  // The first tap set the rotation to 0, so the map is turned and drawn again to make the compass
  // take touches.
  map->status.m_fRotation = 45;
  map->drawOverlays();
  platform::ui::testing::tapAt(*window, platform::ui::Point{29, 29});
  EXPECT_EQ(delegate->clicks, 1);
  EXPECT_EQ(map->to2D, 1);
  // The notification is posted for a click the delegate claimed as well; only the turn to 2D is
  // left out.
  EXPECT_EQ(posted, 2);

  // A delegate that is gone: the map view sets the map upright.
  delegate.reset();
  // The delegate left the map at 45 degrees, so the compass is still active without another draw.
  // The overlay does not own its delegate, so the reset above really ended it.
  platform::ui::testing::tapAt(*window, platform::ui::Point{29, 29});
  EXPECT_EQ(map->to2D, 2);
  // The block refers to the local posted, so it must be gone before the test returns.
  center->removeObserver(obs);
}

}  // namespace
