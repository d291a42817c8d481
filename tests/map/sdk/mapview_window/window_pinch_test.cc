// The town's map view shown in a window: holding Alt while dragging with the
// left button is a second finger mirrored about the view's centre, so a drag
// away from the centre to twice the distance zooms in one level, and the
// window shows the new frame. On a scrolling page the map takes the
// window's Ctrl+wheel pinch, its Shift+Alt two-finger drag and the left
// button's drag; the wheel alone scrolls the page.
#include <X11/keysym.h>

#include <initializer_list>

#include "platform/ui/display/display_window.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/snapshot.h"
#include "tests/map/sdk/mapview_e2e/e2e_fixture.h"
#include "tests/support/x_server.h"

namespace fqtest {
namespace {

class WindowPinchTest : public TownTest {
 protected:
  void SetUp() override {
    std::string error;
    x_ = XServer::forProgram(&error);
    ASSERT_TRUE(x_) << error;
    TownTest::SetUp();
  }
  void TearDown() override {
    shown_.reset();
    TownTest::TearDown();
  }
  // Real time for the X server's events (the fixture's clock is manual).
  void Wait(int64_t ms) { RunLoop::main().runUntil([] { return false; }, ms); }
  void MoveTo(Point p) { x_->moveTo(xid_, int(p.x), int(p.y)); }
  void Open() {
    platform::ui::display::WindowOptions options;
    options.scale = 1;
    std::string error;
    shown_ = platform::ui::display::DisplayWindow::open(options, &error);
    ASSERT_TRUE(shown_) << error;
    xid_ = shown_->nativeWindowId();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return x_->findWindow("fernquill") == xid_; }, 5000));
  }
  // The left button pressed at `from` with the keys held, moved to `to` in
  // six steps of `ms` of clock time each, released.
  void DragWith(std::initializer_list<unsigned long> keys, Point from, Point to, int64_t ms = 16) {
    for (unsigned long k : keys) x_->key(k, true);
    MoveTo(from);
    x_->button(1, true);
    Wait(20);
    for (int i = 1; i <= 6; ++i) {
      clock_->advanceMs(ms);
      MoveTo(Point{from.x + (to.x - from.x) * i / 6, from.y + (to.y - from.y) * i / 6});
      Wait(20);
    }
    x_->button(1, false);
    for (unsigned long k : keys) x_->key(k, false);
    Wait(50);
  }

  XServer* x_ = nullptr;  // the program's
  std::unique_ptr<platform::ui::display::DisplayWindow> shown_;
  unsigned long xid_ = 0;
};

TEST_F(WindowPinchTest, AltDragAwayFromTheCentreToTwiceTheDistanceZoomsInOneLevel) {
  ASSERT_NO_FATAL_FAILURE(Settle());
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(14, view_->getMapStatus().fLevel);

  // The view's centre is (160, 240): the mirrored finger goes from (190, 270)
  // to (220, 300) while the pointer goes from (130, 210) to (100, 180).
  x_->key(XK_Alt_L, true);
  MoveTo(Point{130, 210});
  x_->button(1, true);
  Wait(20);
  for (int i = 1; i <= 6; ++i) {
    clock_->advanceMs(16);
    MoveTo(Point{130.0 - 5 * i, 210.0 - 5 * i});
    Wait(20);
  }
  x_->button(1, false);
  x_->key(XK_Alt_L, false);
  Wait(50);
  ASSERT_TRUE(FramesUntilIdle());
  EXPECT_NEAR(15.0, view_->getMapStatus().fLevel, 0.05);

  // The window shows the map's new frame as the headless snapshot does.
  auto snap = platform::ui::snapshotScreen(1);
  ASSERT_TRUE(snap);
  size_t differ = 0;
  for (int i = 0; i < 40; ++i) {
    Wait(50);
    auto pixels = x_->windowPixels(xid_, 320, 480);
    ASSERT_EQ(pixels.size(), 320u * 480u);
    const auto& rgba = snap->rgba();
    differ = 0;
    for (size_t p = 0; p < pixels.size(); ++p)
      differ += pixels[p] != (uint32_t(rgba[p * 4]) << 16 | uint32_t(rgba[p * 4 + 1]) << 8 | rgba[p * 4 + 2]);
    if (differ == 0) break;
  }
  EXPECT_EQ(0u, differ);
}

TEST_F(WindowPinchTest, OnAPageTheMapTakesTheWheelPinchTheTwoFingerDragAndTheDrag) {
  ASSERT_NO_FATAL_FAILURE(Settle());
  auto page = std::make_shared<platform::ui::ScrollView>(Rect(0, 0, 320, 480));
  page->setContentSize({320, 1400});
  window_->addSubview(page);
  view_->removeFromSuperview();
  view_->setFrame(Rect(0, 100, 320, 240));  // its centre at (160, 220)
  page->addSubview(view_);
  ASSERT_TRUE(FramesUntilIdle());
  ASSERT_NO_FATAL_FAILURE(Open());
  const Point still{0, 0};

  // Ctrl+wheel up: the fingers spread from 80 to 100 points apart, the
  // level grows by log2(1.25).
  const double level = view_->getMapStatus().fLevel;
  MoveTo(Point{160, 220});
  x_->key(XK_Control_L, true);
  x_->button(4, true);
  x_->button(4, false);
  x_->key(XK_Control_L, false);
  Wait(50);
  ASSERT_TRUE(FramesUntilIdle());
  EXPECT_NEAR(level + 0.3219, view_->getMapStatus().fLevel, 1e-3);
  EXPECT_EQ(still, page->contentOffset());

  // The left button, slowly (no fling): the spot under it goes with it.
  const KMPoint grabbed = view_->scrPtToGeoPoint(Point{200, 150});
  DragWith({}, Point{200, 250}, Point{120, 190}, 100);
  ASSERT_TRUE(FramesUntilIdle());
  const KMPoint under = view_->scrPtToGeoPoint(Point{120, 90});
  EXPECT_NEAR(grabbed.x, under.x, 40);
  EXPECT_NEAR(grabbed.y, under.y, 40);
  EXPECT_EQ(still, page->contentOffset());

  // Shift+Alt: two fingers drawn down together tilt the map.
  DragWith({XK_Shift_L, XK_Alt_L}, Point{120, 200}, Point{120, 260});
  ASSERT_TRUE(FramesUntilIdle());
  EXPECT_LT(view_->getMapStatus().fOverlooking, -5);
  EXPECT_EQ(still, page->contentOffset());

  // The wheel alone scrolls the page a notch.
  MoveTo(Point{160, 220});
  x_->button(5, true);
  x_->button(5, false);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return page->contentOffset().y != 0; }, 2000));
  EXPECT_EQ((Point{0, 40}), page->contentOffset());
  view_->removeFromSuperview();
}

}  // namespace
}  // namespace fqtest
