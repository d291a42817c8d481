// The town's map view shown in a window: holding Alt while dragging with the
// left button is a second finger mirrored about the view's centre, so a drag
// away from the centre to twice the distance zooms in one level, and the
// window shows the new frame.
#include <X11/keysym.h>

#include "platform/ui/display/display_window.h"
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

  XServer* x_ = nullptr;  // the program's
  std::unique_ptr<platform::ui::display::DisplayWindow> shown_;
  unsigned long xid_ = 0;
};

TEST_F(WindowPinchTest, AltDragAwayFromTheCentreToTwiceTheDistanceZoomsInOneLevel) {
  ASSERT_NO_FATAL_FAILURE(Settle());
  platform::ui::display::WindowOptions options;
  options.scale = 1;
  std::string error;
  shown_ = platform::ui::display::DisplayWindow::open(options, &error);
  ASSERT_TRUE(shown_) << error;
  xid_ = shown_->nativeWindowId();
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return x_->findWindow("fernquill") == xid_; }, 5000));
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

}  // namespace
}  // namespace fqtest
