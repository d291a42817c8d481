// The map view end to end: the town from the peer drawn and compared with
// its reference, a tap on the place label reaching the delegate with its
// element, drag, pinch and double tap moving the map, and frames that stop
// once nothing changes.
#include <cmath>
#include <filesystem>

#include "platform/ui/testing/driver.h"
#include "tests/map/sdk/mapview_e2e/e2e_fixture.h"
#include "tests/support/render_compare.h"
#include "tests/support/two_fingers.h"

namespace fqtest {
namespace {

namespace ui_testing = platform::ui::testing;

TEST_F(TownTest, DrawsTheTownWithItsPlaceLabel) {
  ASSERT_NO_FATAL_FAILURE(Settle());
  auto pixels = view_->eaglmapview()->displayedPixels();
  ASSERT_TRUE(pixels);
  EXPECT_EQ(640, pixels->width);
  EXPECT_EQ(960, pixels->height);
  EXPECT_TRUE(MatchesReference(*pixels, "tests/map/sdk/mapview_e2e/reference/town.png"));
  // The window as a person sees it.
  std::string shot = (std::filesystem::temp_directory_path() / "fq-mapview-e2e-town.png").string();
  ASSERT_TRUE(ui_testing::screenshot(shot));
  EXPECT_GT(std::filesystem::file_size(shot), 1000u);
}

TEST_F(TownTest, TapOnThePlaceLabelReachesTheDelegateWithItsElement) {
  ASSERT_NO_FATAL_FAILURE(Settle());
  Point p = PlaceOnScreen();
  ui_testing::tapAt(*window_, p);
  RunLoop::main().runFor(400);  // past the wait for a second tap
  ASSERT_TRUE(delegate_->clicked);
  EXPECT_EQ("Quillmarket", delegate_->clicked->text());
  EXPECT_EQ(TownPlace().x, delegate_->clicked->pt().x);
  EXPECT_EQ(TownPlace().y, delegate_->clicked->pt().y);
  EXPECT_EQ(0, Logged("blank"));
  // Far from it, the map itself was tapped.
  delegate_->clicked.reset();
  ui_testing::tapAt(*window_, Point{p.x > 160 ? 30.0 : 290.0, p.y > 240 ? 40.0 : 440.0});
  RunLoop::main().runFor(400);
  EXPECT_FALSE(delegate_->clicked);
  EXPECT_EQ(1, Logged("blank"));
}

TEST_F(TownTest, DragMovesTheMapWithTheFinger) {
  ASSERT_NO_FATAL_FAILURE(Settle());
  const Point from{200, 300}, to{140, 250};
  KMPoint grabbed = view_->scrPtToGeoPoint(from);
  ui_testing::drag(*window_, from, to, 6);
  Step();
  // The spot of the map under the finger went with it.
  KMPoint under = view_->scrPtToGeoPoint(to);
  EXPECT_NEAR(grabbed.x, under.x, 20);
  EXPECT_NEAR(grabbed.y, under.y, 20);
  EXPECT_EQ(14, view_->getMapStatus().fLevel);
}

TEST_F(TownTest, PinchSpreadingTheFingersTwiceAsFarZoomsInOneLevel) {
  ASSERT_NO_FATAL_FAILURE(Settle());
  Fingers f(*window_);
  // Apart along a diagonal: the fingers go opposite ways up and down.
  f.Down(Point{130, 210}, Point{190, 270});
  for (int i = 1; i <= 6; ++i) {
    clock_->advanceMs(16);
    f.Move(Point{130.0 - 5 * i, 210.0 - 5 * i}, Point{190.0 + 5 * i, 270.0 + 5 * i});
  }
  f.Up();
  Step();
  EXPECT_NEAR(15.0, view_->getMapStatus().fLevel, 0.02);
  EXPECT_NEAR(0.0, view_->getMapStatus().fRotation, 0.01);
}

TEST_F(TownTest, DoubleTapZoomsInOnTheTappedPoint) {
  ASSERT_NO_FATAL_FAILURE(Settle());
  Point p{220, 170};
  KMPoint target = view_->scrPtToGeoPoint(p);
  ui_testing::tapAt(*window_, p, 1);
  ui_testing::tapAt(*window_, p, 2);
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(1, Logged("double "));
  ASSERT_TRUE(FramesUntilIdle());
  KMMapStatus s = view_->getMapStatus();
  EXPECT_EQ(15, s.fLevel);
  EXPECT_NEAR(target.x, s.ptCenter.x, 2);
  EXPECT_NEAR(target.y, s.ptCenter.y, 2);
  // The town drawn again at the new level, its label where the tap left it.
  ASSERT_TRUE(FramesUntil([&] { return LabelShown(); }));
  ASSERT_TRUE(FramesUntilIdle());
  EXPECT_FALSE(delegate_->clicked);
  auto pixels = view_->eaglmapview()->displayedPixels();
  ASSERT_TRUE(pixels);
  EXPECT_TRUE(MatchesReference(*pixels, "tests/map/sdk/mapview_e2e/reference/town-zoomed.png"));
}

TEST_F(TownTest, FramesStopWhenIdleAndStartAgainForAChange) {
  ASSERT_NO_FATAL_FAILURE(Settle());
  int frames = Logged("frame");
  for (int i = 0; i < 10; ++i) Step(16);
  EXPECT_EQ(frames, Logged("frame"));  // nothing queued while idle
  ui_testing::drag(*window_, Point{160, 240}, Point{170, 240}, 2);
  RunLoop::main().runUntilIdle();
  EXPECT_TRUE(Drawing());
  Step(16);
  EXPECT_GT(Logged("frame"), frames);
  EXPECT_TRUE(FramesUntilIdle());
}

// Switching predicted traffic on pauses and resumes the map control; the
// map goes on drawing, also when a change was already asking for a frame.
TEST_F(TownTest, PredictedTrafficSwitchedOnKeepsTheMapDrawing) {
  ASSERT_NO_FATAL_FAILURE(Settle());
  for (bool moving : {false, true}) {
    SCOPED_TRACE(moving ? "while moving" : "while idle");
    if (moving) {
      Place(kTownX + 300, kTownY, 14);
      ASSERT_TRUE(FramesUntil([&] { return Control()->GetDrawStatus().m_dCenterX == kTownX + 300; }));
      Place(kTownX + 600, kTownY, 14);  // a frame wanted when the switch comes
    }
    ASSERT_TRUE(view_->showPreTraffic_withWeek_withHour(true, 3, 17));
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(Drawing());
    EXPECT_EQ(1, view_->controller()->drawFlag());
    const int frames = Logged("frame");
    Step(16);
    EXPECT_GT(Logged("frame"), frames);
    EXPECT_EQ(view_->getMapStatus().ptCenter.x, Control()->GetDrawStatus().m_dCenterX);
    ASSERT_TRUE(FramesUntilIdle());
  }
}

}  // namespace
}  // namespace fqtest
