// Touches of the map view: taps through the touch recogniser reach the
// engine's hit test in pixels, the click result reaches the delegate by kind,
// double and two-finger taps zoom within the limits.
#include <cmath>

#include "map/engine/dev/src/vi/com/util/ComplexPt.h"
#include "platform/ui/testing/driver.h"
#include "tests/map/sdk/mapview/mapview_fixture.h"

namespace fqtest {
namespace {

using platform::ui::Touch;
using platform::ui::TouchPhase;
using Lines = std::vector<std::string>;

CVBundle Hit(int type, const char* text, const char* uid = "u") {
  CVBundle b;
  b.SetInt(CVString("ty"), type);
  b.SetInt(CVString("dis"), 0);
  if (text) b.SetString(CVString("tx"), CVString(text));
  b.SetString(CVString("ud"), CVString(uid));
  _kestu_vi::CComplexPt geo(_kestu_vi::_VPoint{5000, 6000});
  CVString geoText;
  geo.ToString(&geoText);
  b.SetString(CVString("geo"), geoText);
  return b;
}

// The overlay that takes the mark of a tap no delegate answers.
class PaopaoOverlay : public BaseOverlay, public OverlayMessageTarget {
 public:
  using BaseOverlay::BaseOverlay;
  bool respondsToSelector(const std::string& s) const override { return s == "setBackMarkData:"; }
  void performSelector_withObject(const std::string&, const std::any& object) override {
    got = std::any_cast<std::shared_ptr<KMGeoElement>>(object);
  }
  std::shared_ptr<KMGeoElement> got;
};

class MapViewTouchTest : public MapViewTest {
 protected:
  void SetUp() override {
    MapViewTest::SetUp();
    delegate_->recordFrames = false;
    CVMapControl* c = Control();
    tile_ = c->AddLayer(nullptr, 0, 0, CVString("tile"));
    ASSERT_NE(tile_, 0);
    c->ShowLayer(tile_, 1);
  }
  void TearDown() override {
    Control()->RemoveLayer(tile_);
    MapViewTest::TearDown();
  }
  std::shared_ptr<Touch> Finger(Point p) {
    auto t = std::make_shared<Touch>();
    t->locationInWindow = t->previousLocationInWindow = p;
    t->tapCount = 1;
    return t;
  }
  void Send(const std::vector<std::shared_ptr<Touch>>& all, const std::vector<std::shared_ptr<Touch>>& changed,
            TouchPhase phase) {
    for (auto& t : all) t->phase = TouchPhase::stationary;
    for (auto& t : changed) t->phase = phase;
    platform::ui::Event e;
    e.allTouches = all;
    window_->sendEvent(e);
  }
  void TwoFingerTap(Point a, Point b) {
    auto f = Finger(a), g = Finger(b);
    Send({f, g}, {f, g}, TouchPhase::began);
    Send({f, g}, {f, g}, TouchPhase::ended);
  }
  // The camera projects the status of the last frame: one is drawn.
  void PlaceDrawn(double x, double y, double level) {
    Place(x, y, level);
    view_->setDrawFlag(true);
    Frame();
  }
  // Frames on the clock until a status animation has ended.
  void Animate() {
    for (int i = 0; i < 5; ++i) {
      clock_->advanceMs(100);
      view_->setDrawFlag(true);
      Frame();
    }
  }
  void Single(Point p) { view_->tapDetectingView_gotSingleTapAtPoint(view_->tapDectectView().get(), p); }

  int64_t tile_ = 0;
};

TEST_F(MapViewTouchTest, AScaleTwoTapReachesTheHitTestInPixels) {
  delegate_->AnswerAll();
  PlaceDrawn(5000, 5000, 18);
  LayerLog().hits = {Hit(17, "Pla\\ce")};
  platform::ui::testing::tapAt(*window_, Point(100, 50));
  EXPECT_EQ(Log(), (Lines{"began", "end"}));
  RunLoop::main().runFor(350);  // the single tap waits for a second one
  ASSERT_EQ(LayerLog().hitTests, 1);
  double g[2];
  ASSERT_TRUE(Control()->ScreenToGeo(_kestu_vi::VPackPoint(200, 100), g));
  EXPECT_EQ(LayerLog().hitPoint, _kestu_vi::VPackPoint(static_cast<int>(g[0]), static_cast<int>(g[1])));
  EXPECT_EQ(LayerLog().hitDistance, 30);  // 15 points at level 18
  EXPECT_EQ(Log(), (Lines{"began", "end", "mark Place", "single 100,50"}));
  ASSERT_TRUE(delegate_->clicked);
  EXPECT_EQ(delegate_->clicked->uid(), std::optional<std::string>("u"));
  EXPECT_EQ(delegate_->clicked->pt().x, 5000);
  EXPECT_EQ(delegate_->clicked->pt().y, 6000);
}

TEST_F(MapViewTouchTest, TheClickResultReachesTheDelegateByItsKind) {
  delegate_->AnswerAll();
  PlaceDrawn(5000, 5000, 16);
  CVBundle event = Hit(22, "Jam");
  event.SetInt(CVString("iest"), 1700000000);
  event.SetInt(CVString("ieend"), 1700003600);
  event.SetString(CVString("iedetail"), CVString("slow"));
  struct Case {
    std::vector<CVBundle> hits;
    const char* line;  // the delegate's line before "single", or null
  } cases[] = {
      {{Hit(4, "a"), Hit(4, "b"), Hit(17, "c")}, "mark a"},  // a chain: the first element, kind 17
      {{Hit(17, "a"), Hit(4, "b")}, "mark a"},               // only the first is read
      {{Hit(4, "a")}, nullptr},                              // kind 4 alone: nothing
      {{event}, "mark Jam"},                                 // a traffic event: its element
      {{Hit(20, "s")}, "street"},
      {{Hit(17, "\\\\\\")}, "mark -"},  // only backslashes: no text
      {{}, "blank 10,20"},              // no hit
  };
  for (const Case& c : cases) {
    Log().clear();
    LayerLog().hits = c.hits;
    Single(Point(10, 20));
    Lines want;
    if (c.line) want.push_back(c.line);
    want.push_back("single 10,20");
    EXPECT_EQ(Log(), want) << (c.line ? c.line : "(none)");
  }
  // A delegate that answers no click: the mark goes to the callout overlay.
  auto paopao = std::make_shared<PaopaoOverlay>(view_->overlayHost());
  view_->addOverLay(paopao);
  delegate_->answers.clear();
  Log().clear();
  LayerLog().hits = {Hit(17, "P\\OI")};
  Single(Point(10, 20));
  EXPECT_TRUE(Log().empty());
  ASSERT_TRUE(paopao->got);
  EXPECT_EQ(paopao->got->text(), std::optional<std::string>("POI"));
}

TEST_F(MapViewTouchTest, ADoubleTapZoomsOnThePointBelowTheMaximum) {
  delegate_->AnswerAll();
  // Before the view's maximum is set (0), level 19 is not at it: the
  // tapped point becomes the centre, the controller keeps the level at 19.
  PlaceDrawn(5000, 5000, 19);
  const KMPoint atTop = view_->scrPtToGeoPoint(Point(60, 80));
  platform::ui::testing::tapAt(*window_, Point(60, 80));
  platform::ui::testing::tapAt(*window_, Point(60, 80), 2);
  EXPECT_EQ(Log(), (Lines{"began", "end", "began", "end", "askdouble", "double 60,80"}));
  Animate();
  EXPECT_EQ(view_->getMapStatus().fLevel, 19);
  EXPECT_NEAR(view_->getMapStatus().ptCenter.x, atTop.x, 1);
  EXPECT_NEAR(view_->getMapStatus().ptCenter.y, atTop.y, 1);
  RunLoop::main().runFor(1000);
  Log().clear();
  // At the view's maximum nothing zooms.
  view_->setMaxZoomLevel(19);
  delegate_->doubleClickSelf = true;
  PlaceDrawn(5000, 5000, 19);
  platform::ui::testing::tapAt(*window_, Point(60, 80));
  platform::ui::testing::tapAt(*window_, Point(60, 80), 2);
  EXPECT_EQ(Log(), (Lines{"began", "end", "began", "end", "askdouble", "selfdouble 60,80"}));
  EXPECT_EQ(view_->getMapStatus().fLevel, 19);
  EXPECT_EQ(view_->getMapStatus().ptCenter.x, 5000);
  // Below the maximum the tapped point becomes the centre, one level deeper.
  Log().clear();
  delegate_->doubleClickSelf = false;
  PlaceDrawn(5000, 5000, 15);
  const KMPoint tapped = view_->scrPtToGeoPoint(Point(60, 80));
  platform::ui::testing::tapAt(*window_, Point(60, 80));
  platform::ui::testing::tapAt(*window_, Point(60, 80), 2);
  EXPECT_EQ(Log(), (Lines{"began", "end", "began", "end", "askdouble", "double 60,80"}));
  Animate();
  KMMapStatus s = view_->getMapStatus();
  EXPECT_EQ(s.fLevel, 16);
  EXPECT_NEAR(s.ptCenter.x, tapped.x, 16);
  EXPECT_NEAR(s.ptCenter.y, tapped.y, 16);
  RunLoop::main().runFor(1000);
  EXPECT_EQ(LayerLog().hitTests, 0);  // no single tap after the double one
}

TEST_F(MapViewTouchTest, ATwoFingerTapZoomsOutAboveTheMinimum) {
  delegate_->AnswerAll();
  PlaceDrawn(5000, 5000, 3);
  TwoFingerTap(Point(100, 200), Point(140, 260));
  EXPECT_EQ(view_->getMapStatus().fLevel, 3);
  for (const auto& line : Log()) EXPECT_EQ(line.find("twofinger"), std::string::npos) << line;
  Log().clear();
  PlaceDrawn(5000, 5000, 10.4);
  TwoFingerTap(Point(100, 200), Point(140, 260));
  Animate();
  EXPECT_EQ(view_->getMapStatus().fLevel, 9);
  EXPECT_NE(std::find(Log().begin(), Log().end(), "twofinger 120,230"), Log().end());
}

TEST_F(MapViewTouchTest, ReportsBecomeTouchMessagesAndDelegateCalls) {
  PlaceDrawn(5000, 5000, 16);
  // A delegate answering none of the optional callbacks gets none of them.
  platform::ui::testing::tapAt(*window_, Point(30, 40));
  RunLoop::main().runFor(2000);
  EXPECT_TRUE(Log().empty());
  delegate_->AnswerAll();
  TapDetectingView* t = view_->tapDectectView().get();
  view_->tapDetectingView_beginTouchPoint(t, Point(100, 100));
  view_->tapDetectingView_moveTouchPoint(t, Point(-20, 110));  // x below 0 reaches the engine as 0
  CMapGesture& g = view_->controller()->_gesture;
  EXPECT_EQ(g.m_ptMove.x, 0);
  EXPECT_EQ(g.m_ptMove.y, 220);
  view_->tapDetectingView_endTouchPoint(t, Point(0, 110));
  view_->tapDetectingView_doubleBeginTouchPoint(t, Point(0, 0));
  view_->tapDetectingView_doubleMoveTouchPoint(t, Point(0, 0));
  view_->tapDetectingView_doubleEndTouchPoint(t, Point(0, 0));
  view_->tapDetectingView_gotLongPress(t, Point(7, 8));
  view_->tapDetectingView_flying_withSpeed(t, Point(50, 60), 3000);
  EXPECT_EQ(Log(), (Lines{"began", "moved", "end", "dbegan", "dmoved", "dend", "long 7,8", "animation 11"}));
  EXPECT_TRUE(view_->animationIsRunning());  // the fling glides
  // Two-finger steps write the status: a pinch adds levels, a rotation turns.
  view_->tapDetectingView_beginTouchPoint(t, Point(100, 100));
  view_->tapDetectingView_scale(t, 10000);
  EXPECT_FLOAT_EQ(view_->getMapStatus().fLevel, 17);
  view_->tapDetectingView_roate(t, 5);
  EXPECT_FLOAT_EQ(view_->getMapStatus().fRotation, 355);
  view_->tapDetectingView_overlook(t, -10);
  EXPECT_FLOAT_EQ(view_->getMapStatus().fOverlooking, -10);
}

TEST_F(MapViewTest, WithoutAControlTapsAreBlankAndConversionsAnswerTheMarker) {
  auto bare = std::make_shared<MapView>(Rect(0, 0, 100, 100));
  auto d = std::make_shared<RecordingDelegate>();
  d->AnswerAll();
  bare->setDelegate(d);
  bare->tapDetectingView_gotSingleTapAtPoint(nullptr, Point(5, 6));
  EXPECT_EQ(d->log, (Lines{"blank 5,6", "single 5,6"}));
  const Point p = bare->geoPointToScrpt(KMPointMake(1, 2));
  EXPECT_EQ(p.x, 16777215.0);
  EXPECT_EQ(p.y, 16777215.0);
  EXPECT_EQ(bare->scrPtToGeoPoint(Point(1, 2)).x, 16777215.0);
  EXPECT_FALSE(bare->zoomIn());
  EXPECT_FALSE(bare->addGroundlayer());
  EXPECT_EQ(bare->getMapStatus().fLevel, 0);
  bare->tapDetectingView_gotDoubleTapAtPoint(nullptr, Point(5, 6));
  EXPECT_EQ(d->log.back(), "askdouble");
}

}  // namespace
}  // namespace fqtest
