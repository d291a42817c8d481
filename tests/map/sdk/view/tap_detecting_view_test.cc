/*
 * Feeds made-up touches through a window into TapDetectingView and compares the reports its
 * delegate gets, written as lines of text, with the expected sequence. Single taps, long presses
 * and flings depend on time, so a manual clock is moved by hand, either with the run loop or
 * alone. Two-finger gestures start undecided and then settle on overlook, rotate or scale,
 * measured from a reference that undecided moves leave in place. The fake map supplies the level
 * limits and the tilt, and takes the status that the view writes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "map/sdk/src/view/TapDetectingView.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"

using platform::foundation::RunLoop;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Touch;
using platform::ui::TouchPhase;

namespace {

// Every report as one line of text.
class Recorder : public TapDetectingViewDelegate {
 public:
  std::vector<std::string> log;
  void tapDetectingView_beginTouchPoint(TapDetectingView*, Point p) override { add("begin", p); }
  void tapDetectingView_moveTouchPoint(TapDetectingView*, Point p) override { add("move", p); }
  void tapDetectingView_endTouchPoint(TapDetectingView*, Point p) override { add("end", p); }
  // Keeps the speed and leaves the point out, so a fling line can be compared by speed alone.
  void tapDetectingView_flying_withSpeed(TapDetectingView*, Point, int speed) override {
    log.push_back("fling " + std::to_string(speed));
  }
  void tapDetectingView_gotSingleTapAtPoint(TapDetectingView*, Point p) override { add("single", p); }
  void tapDetectingView_gotDoubleTapAtPoint(TapDetectingView*, Point p) override { add("double", p); }
  void tapDetectingView_gotTwoFingerTapAtPoint(TapDetectingView*, Point p) override { add("twotap", p); }
  void tapDetectingView_gotLongPress(TapDetectingView*, Point p) override { add("long", p); }
  void tapDetectingView_doubleBeginTouchPoint(TapDetectingView*, Point) override { log.push_back("dbegin"); }
  void tapDetectingView_doubleMoveTouchPoint(TapDetectingView*, Point) override { log.push_back("dmove"); }
  void tapDetectingView_doubleEndTouchPoint(TapDetectingView*, Point) override { log.push_back("dend"); }
  void tapDetectingView_scale(TapDetectingView*, int v) override { log.push_back("scale " + std::to_string(v)); }
  void tapDetectingView_roate(TapDetectingView*, int v) override { log.push_back("rotate " + std::to_string(v)); }
  void tapDetectingView_overlook(TapDetectingView*, int v) override {
    log.push_back("overlook " + std::to_string(v));
  }

 private:
  // The cast cuts off fractions, so 120.9 would read as 120; the positions logged in these tests
  // are whole numbers.
  void add(const char* what, Point p) {
    log.push_back(std::string(what) + " " + std::to_string(static_cast<int>(p.x)) + "," +
                  std::to_string(static_cast<int>(p.y)));
  }
};

class FakeMap : public TapDetectingMapView {
 public:
  bool atMax = false, atMin = false;
  _kestu_framework::CMapStatus status;
  int sets = 0;
  bool isCurrentMapMaxLevel() override { return atMax; }
  bool isCurrentMapMinLevel() override { return atMin; }
  // Ten geo units to a point, which makes a converted position easy to tell from a screen
  // position.
  KMPoint scrPtToGeoPoint(Point p) override { return KMPoint{p.x * 10, p.y * 10}; }
  _kestu_framework::CMapStatus getMapStatus() override { return status; }
  void setMapStatus(const _kestu_framework::CMapStatus& s) override {
    status = s;
    ++sets;
  }
};

class TapDetectingViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The bounds matter to the scale test, whose offsets are counted from the screen centre at
    // 160,240.
    platform::ui::Screen::setBounds(Rect(0, 0, 320, 480));
    platform::ui::Screen::setScale(2);
    clock = std::make_shared<platform::foundation::ManualClock>();
    platform::foundation::setCurrentClock(clock);
    window = std::make_shared<platform::ui::Window>();
    window->makeKeyAndVisible();
    view = TapDetectingView::initWithFrame(Rect(0, 0, 320, 480));
    window->addSubview(view);
    view->delegate = recorder;
    view->mapView = map;
  }
  // The view goes first, so timers that are still waiting find it gone when the loop is drained.
  // The loop is emptied before the manual clock is taken away.
  void TearDown() override {
    view.reset();
    window.reset();
    RunLoop::main().runUntilIdle();
    RunLoop::main().reset();
    platform::foundation::setCurrentClock(nullptr);
    platform::ui::Screen::useDeviceProfile();
  }

  std::shared_ptr<Touch> finger(Point p, int tapCount = 1) {
    auto t = std::make_shared<Touch>();
    // Both locations start equal, so the first event carries no movement. The phase is set later
    // by down, moveTo or up.
    t->locationInWindow = t->previousLocationInWindow = p;
    t->tapCount = tapCount;
    return t;
  }
  // Sends one event of these touches, each in its phase (moved fingers go to p).
  void send(const std::vector<std::shared_ptr<Touch>>& touches) {
    platform::ui::Event e;
    e.allTouches = touches;
    window->sendEvent(e);
  }
  // Here all lists the fingers on the glass, including the new ones in changed. The second loop
  // overrides the first for those, so the order of the loops matters; a finger given only in
  // changed would not be sent.
  void down(const std::vector<std::shared_ptr<Touch>>& all, const std::vector<std::shared_ptr<Touch>>& changed) {
    for (auto& t : all) t->phase = TouchPhase::stationary;
    for (auto& t : changed) t->phase = TouchPhase::began;
    send(all);
  }
  void moveTo(const std::vector<std::shared_ptr<Touch>>& all, const std::vector<Point>& to) {
    for (size_t i = 0; i < all.size(); ++i) {
      // The old place has to be saved before it is overwritten. The list to needs one point for
      // each finger in all, in the same order.
      all[i]->previousLocationInWindow = all[i]->locationInWindow;
      all[i]->locationInWindow = to[i];
      all[i]->phase = TouchPhase::moved;
    }
    send(all);
  }
  // Lifts fingers where they last were. A lifted finger is still part of all in this event and has
  // to be left out of the next one.
  void up(const std::vector<std::shared_ptr<Touch>>& all, const std::vector<std::shared_ptr<Touch>>& changed) {
    for (auto& t : all) t->phase = TouchPhase::stationary;
    for (auto& t : changed) t->phase = TouchPhase::ended;
    send(all);
  }
  // Runs the loop for this long, so timers that fall due fire; clock->advanceMs on its own moves
  // the time without running them.
  void advance(int64_t ms) { RunLoop::main().runFor(ms); }
  std::vector<std::string>& log() { return recorder->log; }

  std::shared_ptr<platform::foundation::ManualClock> clock;
  std::shared_ptr<platform::ui::Window> window;
  std::shared_ptr<TapDetectingView> view;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  std::shared_ptr<FakeMap> map = std::make_shared<FakeMap>();
};

using Log = std::vector<std::string>;

TEST_F(TapDetectingViewTest, SingleTapWaitsAndDoubleTapReplacesIt) {
  platform::ui::testing::tapAt(*window, Point{100, 200});
  EXPECT_EQ(log(), (Log{"begin 100,200", "end 100,200"}));
  advance(349);
  EXPECT_EQ(log().size(), 2u);
  // 349 + 1 = 350 ms after the lift the wait is over, and the single tap is reported.
  advance(1);
  EXPECT_EQ(log().back(), "single 100,200");

  log().clear();
  platform::ui::testing::tapAt(*window, Point{50, 60}, 1);
  advance(200);
  // Comes after 200 of the 350 ms, so the waiting single tap is dropped. The long advance below
  // proves that it does not turn up late.
  platform::ui::testing::tapAt(*window, Point{52, 61}, 2);
  advance(1000);
  EXPECT_EQ(log(), (Log{"begin 50,60", "end 50,60", "begin 52,61", "end 52,61", "double 52,61"}));
}

TEST_F(TapDetectingViewTest, DeadZoneKeepsTheLongPress) {
  auto f = finger({100, 100});
  down({f}, {f});
  // 3 points across and 2 down stay inside the dead zone: no move is reported and the timer goes
  // on, yet the new position is kept, as the long press shows.
  moveTo({f}, {{103, 102}});
  EXPECT_EQ(log(), (Log{"begin 100,100"}));
  advance(1000);
  EXPECT_EQ(log().back(), "long 103,102");
  // The timer stays in place after firing: the dead zone still applies.
  moveTo({f}, {{103, 103}});
  EXPECT_EQ(log().size(), 2u);
  moveTo({f}, {{120, 103}});
  EXPECT_EQ(log().back(), "move 120,103");
  up({f}, {f});
  advance(400);
  // Neither the move nor the long press rules out the tap: 400 ms exceed the 350 ms wait and it is
  // reported at the lift point.
  EXPECT_EQ(log().back(), "single 120,103");
}

TEST_F(TapDetectingViewTest, FlingLimitsAreExclusiveAndScaled) {
  struct Case {
    double dx;
    int ms;
    const char* last;
  } cases[] = {{20, 20, "end 120,100"}, {21, 20, "fling 2100"}, {30, 20, "fling 3000"}, {30, 30, "end 130,100"}};
  for (const Case& c : cases) {
    log().clear();
    auto f = finger({100, 100}, 3);
    down({f}, {f});
    // Moves only the clock. The gesture gets its duration, and no timer is run in between.
    clock->advanceMs(c.ms);
    moveTo({f}, {{100 + c.dx, 100}});
    up({f}, {f});
    EXPECT_EQ(log().back(), c.last) << c.dx << " in " << c.ms;
  }
}

TEST_F(TapDetectingViewTest, OverlookFromTheSecondStepAndBackToFlat) {
  map->status.m_fOverlook = 0;
  auto a = finger({100, 300}), b = finger({200, 300});
  down({a, b}, {a, b});
  ASSERT_EQ(log(), (Log{"dbegin"}));
  log().clear();
  // The first step of 3 points settles no mode, so nothing is reported yet, not even a move.
  moveTo({a, b}, {{100, 303}, {200, 303}});
  EXPECT_TRUE(log().empty());
  // Undecided moves keep the reference: the step carries all 6 points.
  moveTo({a, b}, {{100, 306}, {200, 306}});
  // The 6 points since touch-down give -2, and the minus stands for fingers moving down. The
  // overlook report comes before the move, while rotate and scale come after it.
  EXPECT_EQ(log(), (Log{"overlook -2", "dmove"}));
  EXPECT_EQ(view->mode(), TwoFingerModeOverlook);
  up({a, b}, {a, b});
  EXPECT_EQ(log().back(), "dend");

  // Tilted by -10, fingers pushed up: the report brings the map back flat.
  log().clear();
  map->status.m_fOverlook = -10;
  a = finger({100, 300});
  b = finger({200, 300});
  down({a, b}, {a, b});
  moveTo({a, b}, {{100, 297}, {200, 297}});
  moveTo({a, b}, {{100, 294}, {200, 294}});
  // The value is the whole tilt with its sign turned, -10 + 10 = 0, and not a share of the 6
  // points moved.
  EXPECT_EQ(log(), (Log{"dbegin", "overlook 10", "dmove"}));
}

TEST_F(TapDetectingViewTest, OppositeFingersRotateOnceTwentySixDegreesBuildUp) {
  auto a = finger({160, 200}), b = finger({160, 300});
  down({a, b}, {a, b});
  log().clear();
  // Puts the two fingers at opposite ends of a line through 160,250. At 0 degrees and radius 50
  // they are at 160,200 and 160,300, the touch-down points; growing angles turn them clockwise on
  // the screen.
  auto at = [](double deg, double r, bool top) {
    double rad = deg * M_PI / 180;
    double s = top ? -1 : 1;
    return Point{160 - s * r * std::sin(rad), 250 + s * r * std::cos(rad)};
  };
  for (int deg = 5; deg <= 30; deg += 5) {
    moveTo({a, b}, {at(deg, 50, true), at(deg, 50, false)});
    if (deg < 30) {
      EXPECT_TRUE(log().empty()) << deg;
    }
  }
  ASSERT_FALSE(log().empty());
  EXPECT_EQ(view->mode(), TwoFingerModeRotate);
  // Up to 25 degrees nothing is reported. At 30 the turn since touch-down comes in one piece, as
  // 29, and not just the last 5 degrees.
  EXPECT_EQ(log(), (Log{"dmove", "rotate 29"}));
}

TEST_F(TapDetectingViewTest, PinchAtTheMaximumKeepsTheReference) {
  map->atMax = true;
  auto a = finger({100, 200}), b = finger({200, 300});
  down({a, b}, {a, b});
  log().clear();
  moveTo({a, b}, {{80, 180}, {220, 320}});  // same vertical way? a up, b down: opposite
  // Spreading further is ignored while the map is at its maximum level, and the reference must not
  // follow the fingers. If it did, the next step would measure 200 against 180 instead of 200
  // against 100.
  moveTo({a, b}, {{60, 160}, {240, 340}});
  EXPECT_TRUE(log().empty());
  map->atMax = false;
  moveTo({a, b}, {{50, 150}, {250, 350}});
  // Measured from touch-down: double the distance.
  EXPECT_EQ(log(), (Log{"dmove", "scale 10000"}));
  EXPECT_EQ(view->mode(), TwoFingerModeScale);
}

TEST_F(TapDetectingViewTest, ScaleAboutTheFingersWritesTheStatus) {
  view->enableChangeWithTouchPointCenter = true;
  auto a = finger({100, 200}), b = finger({200, 300});
  down({a, b}, {a, b});
  moveTo({a, b}, {{50, 150}, {250, 350}});
  // With the touch point as centre the view writes the map status itself, once for this one move.
  EXPECT_EQ(map->sets, 1);
  // The middle of the fingers is 150,250, and the fake map multiplies it by 10.
  EXPECT_DOUBLE_EQ(map->status.m_dCenterX, 1500);
  EXPECT_DOUBLE_EQ(map->status.m_dCenterY, 2500);
  EXPECT_FLOAT_EQ(map->status.m_fXOffset, (150 - 160) * 2);
  // The middle lies 10 points below the screen centre. The sign is turned for y, so (250 - 240) x
  // 2 becomes -20.
  EXPECT_FLOAT_EQ(map->status.m_fYOffset, -(250 - 240) * 2);
}

TEST_F(TapDetectingViewTest, TwoFingerTaps) {
  // Lifted one after the other: one tap at the mean of the lift points.
  auto a = finger({100, 100}), b = finger({200, 100});
  down({a}, {a});
  down({a, b}, {b});
  // The other finger is still down, so the first lift alone does not settle the tap; its place is
  // remembered for the mean, (100 + 200) / 2 = 150.
  up({a, b}, {a});
  up({b}, {b});
  EXPECT_EQ(log().back(), "twotap 150,100");
  // Neither finger may leave a delayed single tap behind.
  advance(1000);
  EXPECT_EQ(log().back(), "twotap 150,100");

  // A third finger ends the chance.
  log().clear();
  auto c = finger({100, 300}), d = finger({200, 300}), e = finger({150, 400});
  down({c, d}, {c, d});
  down({c, d, e}, {e});
  up({c, d, e}, {e});
  up({c, d}, {c, d});
  advance(1000);
  // Other reports are allowed here; what counts is that no line speaks of a two-finger tap.
  for (const auto& line : log()) EXPECT_EQ(line.find("twotap"), std::string::npos) << line;

  // Both lifted at once.
  log().clear();
  auto f = finger({100, 200}), g = finger({140, 260});
  down({f, g}, {f, g});
  up({f, g}, {f, g});
  EXPECT_EQ(log().back(), "twotap 120,230");
}

TEST_F(TapDetectingViewTest, CancelLeavesNothingPending) {
  // Leaves a single tap waiting, so the cancel below has to clear two timers, this one and the
  // long press.
  platform::ui::testing::tapAt(*window, Point{10, 10});
  auto f = finger({100, 100});
  down({f}, {f});
  ASSERT_TRUE(view->hasPendingLongPress());
  f->phase = TouchPhase::cancelled;
  send({f});
  EXPECT_FALSE(view->hasPendingLongPress());
  EXPECT_FALSE(view->touching());
  size_t before = log().size();
  advance(2000);
  EXPECT_EQ(log().size(), before);
}

// A sequence that moved the map and is then cancelled reports its end, as a
// lift would; one that never moved the map reports nothing.
TEST_F(TapDetectingViewTest, ACancelAfterTheMapMovedReportsTheEnd) {
  auto cancel = [&](const std::vector<std::shared_ptr<Touch>>& all) {
    for (auto& t : all) t->phase = TouchPhase::cancelled;
    send(all);
  };
  auto still = finger({100, 100});
  down({still}, {still});
  moveTo({still}, {{102, 101}});  // inside the dead zone
  cancel({still});
  EXPECT_EQ(log(), (Log{"begin 100,100"}));

  log().clear();
  auto f = finger({100, 100});
  down({f}, {f});
  moveTo({f}, {{120, 100}});
  cancel({f});
  EXPECT_EQ(log(), (Log{"begin 100,100", "move 120,100", "end 120,100"}));

  log().clear();
  auto a = finger({100, 200}), b = finger({200, 300});
  down({a, b}, {a, b});
  moveTo({a, b}, {{50, 150}, {250, 350}});
  cancel({a, b});
  // The end is reported although no finger was lifted, so a delegate that began a two-finger
  // gesture can close it.
  EXPECT_EQ(log(), (Log{"dbegin", "dmove", "scale 10000", "dend"}));
  advance(1000);
  EXPECT_EQ(log().size(), 4u);
}

TEST_F(TapDetectingViewTest, NothingReachesAGoneDelegateOrView) {
  platform::ui::testing::tapAt(*window, Point{10, 10});
  auto f = finger({100, 100});
  std::weak_ptr<Recorder> weak = recorder;
  // The fixture held the last strong reference, so expiry shows that the view does not own its
  // delegate. From here on log() must not be called, as it goes through recorder.
  recorder.reset();
  EXPECT_TRUE(weak.expired());
  advance(1000);  // the delayed single tap finds no delegate

  auto other = std::make_shared<Recorder>();
  view->delegate = other;
  platform::ui::testing::tapAt(*window, Point{20, 20});
  view->removeFromSuperview();
  // Drops the last reference held here while the single tap is still waiting. The timer must cope
  // with a view that no longer exists.
  view.reset();
  advance(1000);
  EXPECT_EQ(other->log, (Log{"begin 20,20", "end 20,20"}));
}

}  // namespace
