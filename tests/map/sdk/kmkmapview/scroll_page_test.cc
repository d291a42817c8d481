// The public map view on a scrolling page (a task page): drags, pinches and
// taps on the map are the map's and leave the page where it is; a drag
// beside the map, or on a map whose moving is switched off, scrolls the
// page.
#include <chrono>
#include <cmath>

#include "map/engine/dev/src/app/map/layers/poi/PoiMarkLayer.h"
#include "platform/ui/scroll_view.h"
#include "tests/map/sdk/kmkmapview/kmkmapview_fixture.h"
#include "tests/support/two_fingers.h"

namespace fqtest {
namespace {

namespace uit = platform::ui::testing;
using platform::ui::Touch;
using platform::ui::TouchPhase;

// The fixture's map, 320 x 240 points, 100 points down a page of 1400
// points that scrolls vertically and fills the window.
class MapOnAPageTest : public KMKMapViewTest {
 protected:
  void SetUp() override {
    KMKMapViewTest::SetUp();
    if (HasFatalFailure()) return;
    page_ = std::make_shared<platform::ui::ScrollView>(Rect(0, 0, 320, 480));
    page_->setContentSize({320, 1400});
    window_->addSubview(page_);
    map_->removeFromSuperview();
    map_->setFrame(Rect(0, kMapTop, 320, 240));
    page_->addSubview(map_);
    Frame();
    Log().clear();
  }
  void TearDown() override {
    page_.reset();
    KMKMapViewTest::TearDown();
  }
  KMPoint Centre() const { return map_->glueView()->getMapStatus().ptCenter; }
  double Level() const { return map_->glueView()->getMapStatus().fLevel; }
  // Map units per point: the map's scale, from the map rect it shows.
  double UnitsPerPoint() const { return map_->visibleMapRect().size.width / map_->bounds().width(); }
  // Where the map point is in the window.
  Point InWindow(KMPoint p) const {
    const Point v = map_->glueView()->geoPointToScrpt(p);
    return map_->glueView()->convertPoint_toView(v, nullptr);
  }

  static constexpr double kMapTop = 100;
  std::shared_ptr<platform::ui::ScrollView> page_;
};

TEST_F(MapOnAPageTest, ADragOnTheMapMovesItByTheDraggedDistanceAndThePageStays) {
  struct Case {
    Point from, to;
  } cases[] = {
      {{160, 300}, {160, 180}},  // up: the way the page scrolls
      {{260, 220}, {60, 220}},   // across
      {{200, 300}, {120, 150}},  // both
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from.x);
    const KMPoint start = Centre();
    const double u = UnitsPerPoint();
    Log().clear();
    uit::drag(*window_, c.from, c.to);
    Frame();
    // The map goes with the finger: its centre the other way, east for a
    // drag to the left, north (map y grows north) for a drag downwards.
    EXPECT_NEAR(start.x - (c.to.x - c.from.x) * u, Centre().x, u);
    EXPECT_NEAR(start.y + (c.to.y - c.from.y) * u, Centre().y, u);
    EXPECT_EQ(14, Level());
    EXPECT_EQ(page_->contentOffset(), (Point{0, 0}));
    EXPECT_EQ(Log(), (Lines{"will 0", "did 0"}));
  }
}

TEST_F(MapOnAPageTest, ADragBesideTheMapOrOnAMapThatDoesNotMoveScrollsThePage) {
  const KMPoint start = Centre();
  uit::drag(*window_, Point{160, 420}, Point{160, 330});  // below the map
  EXPECT_NEAR(90, page_->contentOffset().y, 0.5);

  page_->setContentOffset({0, 0});
  map_->setScrollEnabled(false);
  uit::drag(*window_, Point{160, 300}, Point{160, 180});
  Frame();
  EXPECT_NEAR(120, page_->contentOffset().y, 0.5);
  EXPECT_EQ(start.x, Centre().x);
  EXPECT_EQ(start.y, Centre().y);
  EXPECT_TRUE(Log().empty());

  // Switched on again, the map takes the drag once more.
  page_->setContentOffset({0, 0});
  map_->setScrollEnabled(true);
  uit::drag(*window_, Point{160, 300}, Point{160, 180});
  Frame();
  EXPECT_EQ(page_->contentOffset(), (Point{0, 0}));
  EXPECT_NEAR(start.y - 120 * UnitsPerPoint(), Centre().y, UnitsPerPoint());
}

// A pinch adds the base-2 logarithm of the fingers' distance ratio to the
// level, in steps of 1/10000, whether the fingers move alike (the window's
// Ctrl+wheel: 80 to 100 points apart about the pointer) or not, their middle
// then moving far enough to be a drag of the page.
TEST_F(MapOnAPageTest, PinchesZoomTheMapByTheirFactorAndThePageStays) {
  struct Case {
    const char* what;
    Point a0, b0, a1, b1;
  } cases[] = {
      {"wheel up", {160 - 40 * M_SQRT1_2, 220 - 40 * M_SQRT1_2}, {160 + 40 * M_SQRT1_2, 220 + 40 * M_SQRT1_2},
       {160 - 50 * M_SQRT1_2, 220 - 50 * M_SQRT1_2}, {160 + 50 * M_SQRT1_2, 220 + 50 * M_SQRT1_2}},
      {"wheel down", {160 - 40 * M_SQRT1_2, 220 - 40 * M_SQRT1_2}, {160 + 40 * M_SQRT1_2, 220 + 40 * M_SQRT1_2},
       {160 - 32 * M_SQRT1_2, 220 - 32 * M_SQRT1_2}, {160 + 32 * M_SQRT1_2, 220 + 32 * M_SQRT1_2}},
      // 40 apart on each axis to 120: three times the distance, the middle
      // going 30 points right and down.
      {"uneven fingers", {140, 200}, {180, 240}, {130, 190}, {250, 310}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double before = Level();
    const double ratio = std::hypot(c.b1.x - c.a1.x, c.b1.y - c.a1.y) / std::hypot(c.b0.x - c.a0.x, c.b0.y - c.a0.y);
    Log().clear();
    Fingers f(*window_);
    f.Down(c.a0, c.b0);
    f.MoveAndLift(c.a1, c.b1, 4);
    Frame();
    EXPECT_NEAR(before + std::trunc(std::log2(ratio) * 10000) / 10000, Level(), 1e-4);
    EXPECT_EQ(page_->contentOffset(), (Point{0, 0}));
    EXPECT_EQ(Log(), (Lines{"will 0", "did 0"}));
  }
}

// The page ends editing on a tap anywhere (a recogniser of its own); a tap on
// the map is the map's all the same.
TEST_F(MapOnAPageTest, TapsOnAPlaceAndOnAPinReachTheDelegate) {
  platform::foundation::setCurrentClock(nullptr);  // the HTTP client's time-outs run on real time
  int pageTaps = 0;
  page_->addGestureRecognizer(std::make_shared<platform::ui::TapGestureRecognizer>(
      [&](platform::ui::GestureRecognizer&) { ++pageTaps; }));
  auto* control = static_cast<CVMapControl*>(map_->glueView()->controller()->getCMapControl());
  auto* poi = dynamic_cast<_kestu_framework::CPoiMarkLayer*>(control->GetPoiLayer());
  ASSERT_NE(poi, nullptr);
  auto shown = [&] { return poi->DrawnData() && !poi->DrawnData()->m_points.empty(); };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (!shown() && std::chrono::steady_clock::now() < end) {
    if (auto link = KMMapViewManager::sharedInstance().displayLink()) link->step();
    Frame();
    RunLoop::main().runUntil(shown, 10);
  }
  ASSERT_TRUE(shown()) << "the town's place label never showed";

  // The town's place label (the kit environment's town at its place).
  Log().clear();
  uit::tapAt(*window_, InWindow(KMPointMake(8600, 4300)));
  RunLoop::main().runUntil([&] { return !Log().empty(); }, 2000);
  EXPECT_EQ(Log(), (Lines{"poi Quillmarket"}));
  EXPECT_EQ(0, pageTaps);

  // A pin on the map: it is selected.
  auto pin = std::make_shared<KMKPointAnnotation>();
  pin->setCoordinate(At(80, 60));
  pin->setTitle("门店");
  map_->addAnnotation(pin);
  Frame();
  auto view = map_->viewForAnnotation(pin);
  ASSERT_TRUE(view);
  const Rect f = view->convertRect_toView(view->bounds(), nullptr);
  Log().clear();
  uit::tapAt(*window_, Point{f.midX(), f.origin.y + 5});
  EXPECT_TRUE(view->isSelected());
  EXPECT_EQ(Log(), (Lines{"select"}));
  EXPECT_EQ(0, pageTaps);
  // The tap was the pin's: past the wait for a second tap the map reports
  // no tap of its own, which would close the callout again.
  RunLoop::main().runUntil([&] { return false; }, 400);
  EXPECT_TRUE(view->isSelected());
  EXPECT_TRUE(map_->isPaoPaoViewShow());
  EXPECT_EQ(Log(), (Lines{"select"}));

  // Beside the map the page's tap is the page's.
  uit::tapAt(*window_, Point{160, 420});
  EXPECT_EQ(1, pageTaps);
}

// Touches taken away from the map in the middle of a drag (as when the
// system takes them) end the drag: the change of the region is closed and
// the next drag is announced again.
TEST_F(MapOnAPageTest, ADragWhoseTouchesAreCancelledClosesTheRegionChange) {
  auto t = std::make_shared<Touch>();
  auto send = [&](TouchPhase phase, Point p) {
    t->previousLocationInWindow = t->locationInWindow;
    t->locationInWindow = p;
    t->phase = phase;
    platform::ui::Event e;
    e.allTouches = {t};
    window_->sendEvent(e);
  };
  send(TouchPhase::began, Point{160, 300});
  send(TouchPhase::moved, Point{160, 294});
  send(TouchPhase::moved, Point{160, 292});
  send(TouchPhase::cancelled, Point{160, 292});
  EXPECT_EQ(Log(), (Lines{"will 0", "did 0"}));
  EXPECT_FALSE(map_->isMoving());
  Log().clear();
  uit::drag(*window_, Point{160, 300}, Point{160, 250});
  EXPECT_EQ(Log(), (Lines{"will 0", "did 0"}));
}

}  // namespace
}  // namespace fqtest
