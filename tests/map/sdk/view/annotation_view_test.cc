/*
 * Exercises annotation views in a live window: pin images and frames, selection by tap, dragging,
 * and the layout of callouts. The fixture lays a touch-counting backdrop in the window and logs
 * three kinds of notification as parallel lists of names and senders, so a test can tell what was
 * posted, by whom and in what order. Pins are subviews of the backdrop, whose count shows whether
 * a touch went on past the pin. Screen scale, run loop, notification centre and animation records
 * outlive a test, so TearDown cleans them up.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"
#include "map/sdk/src/KMKAnnotationView.h"
#include "map/sdk/src/KMKMapView.h"
#include "map/sdk/src/view/KMKBundle.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/animation.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"

using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::View;

namespace {

// Records the touches that reach it.
class Backdrop : public View {
 public:
  using View::View;
  int ended = 0;
  void touchesEnded_withEvent(const platform::ui::TouchSet&, const platform::ui::Event&) override { ++ended; }
};

class AnnotationViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Frames are derived from image pixels divided by the scale, so the scale is fixed before any
    // view is made.
    platform::ui::Screen::setScale(1);
    window = std::make_shared<platform::ui::Window>();
    window->makeKeyAndVisible();
    backdrop = std::make_shared<Backdrop>(Rect(0, 0, 320, 480));
    window->addSubview(backdrop);
    auto center = KMKNotificationCenter::sharedInstance().defaultCenter();
    for (const char* name :
         {KMKNotificationSelectAnnotationView, KMKNotificationClearPaopao, KMKNotificationUptateAnnotationCoordinate})
      observations.push_back(center->addObserverForName(name, nullptr, [this](const platform::foundation::Notification& n) {
        posted.push_back(n.name);
        // Pushed together with the name, so equal indexes belong to one posting. The pointer
        // serves only to compare identity.
        objects.push_back(n.sender);
      }));
  }
  void TearDown() override {
    // The observers capture the fixture, so they go first; work still run by the loop below can
    // then no longer reach the lists.
    for (auto& o : observations) KMKNotificationCenter::sharedInstance().defaultCenter()->removeObserver(o);
    window.reset();
    platform::foundation::RunLoop::main().runUntilIdle();
    platform::ui::Animator::clearRecords();
    platform::foundation::RunLoop::main().reset();
    platform::ui::Screen::useDeviceProfile();
  }
  std::shared_ptr<KMKPinAnnotationView> pin(Point at) {
    auto v = std::make_shared<KMKPinAnnotationView>(std::make_shared<KMKPointAnnotation>(), "pin");
    // The pin has sized itself from its image; only its origin is changed here.
    const Rect f = v->frame();
    v->setFrame(Rect(at.x, at.y, f.size.width, f.size.height));
    backdrop->addSubview(v);
    return v;
  }
  std::shared_ptr<platform::ui::Window> window;
  std::shared_ptr<Backdrop> backdrop;
  std::vector<std::shared_ptr<platform::foundation::Observation>> observations;
  std::vector<std::string> posted;
  std::vector<const void*> objects;
};

TEST_F(AnnotationViewTest, PinImagesSizesAndColours) {
  auto red = BundleUtil::getImageSource("pin_red");
  ASSERT_TRUE(red);
  for (int scale : {1, 2}) {
    platform::ui::Screen::setScale(scale);
    KMKPinAnnotationView v(nullptr, "pinAnnotation");
    // Fetched again inside the loop because the image that a name stands for depends on the
    // current scale.
    auto image = BundleUtil::getImageSource("pin_red");
    EXPECT_EQ(v.reuseIdentifier(), "pinAnnotation");
    EXPECT_EQ(v.pinColor(), 0u);
    EXPECT_FALSE(v.animatesDrop());
    EXPECT_TRUE(v.canShowCallout());
    EXPECT_EQ(v.frame().size.width, image->pixelWidth() / scale);
    EXPECT_EQ(v.frame().size.height, image->pixelHeight() / scale);
    // The marked point is origin plus half the size minus the offset, so an offset of minus half
    // the height puts it on the bottom edge: for a height of 39, 19.5 + 19.5 = 39 below the top.
    EXPECT_EQ(v.centerOffset().y, -v.frame().size.height / 2);
  }
  platform::ui::Screen::setScale(1);
  KMKPinAnnotationView v(nullptr, "p");
  v.setPinColor(1);
  EXPECT_EQ(v.pinColor(), 1u);
  auto green = v.image();
  ASSERT_TRUE(green);
  v.setPinColor(3);  // not a colour: nothing changes
  EXPECT_EQ(v.pinColor(), 1u);
  EXPECT_EQ(v.image(), green);
  // Removing the image collapses the whole frame, origin included.
  v.setImage(nullptr);
  EXPECT_EQ(v.frame(), Rect(0, 0, 0, 0));
}

// Each pin colour gives a pin-sized view that draws a pin of that colour:
// the head (above the white dot) in the colour, the white dot at the head's
// centre, the corners beside the point clear.
TEST_F(AnnotationViewTest, EveryPinColourDrawsItsPin) {
  // The order matches the pin colour numbers 0, 1 and 2, which lets the test cast a colour
  // straight to a Hue.
  enum Hue { kRed, kGreen, kPurple };
  // Green is tried first, then purple, which needs both red and blue to exceed green by more than
  // 60. Whatever is left counts as red.
  auto hueOf = [](const uint8_t* p) {
    if (p[1] > p[0] && p[1] > p[2]) return kGreen;
    if (p[2] > p[1] + 60 && p[0] > p[1] + 60) return kPurple;
    return kRed;
  };
  for (int scale : {1, 2}) {
    platform::ui::Screen::setScale(scale);
    for (uint64_t colour : {0u, 1u, 2u}) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << " colour " << colour);
      KMKPinAnnotationView v(nullptr, "p");
      v.setPinColor(colour);
      ASSERT_TRUE(v.image());
      EXPECT_EQ(v.image()->pixelWidth(), 32 * scale);
      EXPECT_EQ(v.frame().size.width, 32);
      EXPECT_EQ(v.frame().size.height, 39);
      auto shot = platform::ui::snapshotView(v, scale);
      ASSERT_TRUE(shot);
      ASSERT_EQ(shot->pixelWidth(), 32 * scale);
      ASSERT_EQ(shot->pixelHeight(), 39 * scale);
      // Takes points and scales them to snapshot pixels, so the same positions serve both scales:
      // (16, 5) at scale 2 is pixel (32, 10), at byte (10 * 64 + 32) * 4 = 2688.
      auto at = [&](int x, int y) { return &shot->rgba()[(size_t(y * scale) * shot->pixelWidth() + x * scale) * 4]; };
      const uint8_t* head = at(16, 5);
      EXPECT_EQ(head[3], 255);
      EXPECT_EQ(hueOf(head), Hue(colour)) << int(head[0]) << "," << int(head[1]) << "," << int(head[2]);
      const uint8_t* dot = at(16, 14);
      EXPECT_GT(dot[0], 240);
      EXPECT_GT(dot[1], 240);
      EXPECT_GT(dot[2], 240);
      // Only alpha matters here: beside the point, two rows above the bottom, the view must have
      // drawn nothing.
      EXPECT_EQ(at(1, 37)[3], 0);
      EXPECT_EQ(at(30, 37)[3], 0);
    }
  }
}

TEST_F(AnnotationViewTest, NewImageKeepsTheMarkedPoint) {
  KMKAnnotationView v(nullptr, "a");
  v.setCenterOffset(Point{4, -10});
  v.setFrame(Rect(100, 200, 20, 40));
  // marked point: origin + half size - offset = (106, 230)
  v.setImage(BundleUtil::getImageSource("pin_red"));
  // The size changes with the image, so the origin has to move to hold the point still. A 32 by 39
  // frame, for instance, would need its origin at (94, 200.5).
  const Rect f = v.frame();
  EXPECT_NEAR(f.origin.x + f.size.width / 2 - 4, 106, 1e-3);
  EXPECT_NEAR(f.origin.y + f.size.height / 2 + 10, 230, 1e-3);
  EXPECT_EQ(v.originPt(), f.origin);
}

TEST_F(AnnotationViewTest, TapsSelectOnlyAnEnabledUnselectedView) {
  auto v = pin(Point{100, 100});
  auto callout = std::make_shared<KMKActionPaopaoView>();
  v->setPaopaoView(callout);
  const Point inside{v->frame().origin.x + 3, v->frame().origin.y + 3};
  platform::ui::testing::tapAt(*window, inside);
  // An assertion that stops the test, since the next line takes the back of a list that would be
  // empty if nothing was posted.
  ASSERT_EQ(posted, (std::vector<std::string>{KMKNotificationSelectAnnotationView}));
  EXPECT_EQ(objects.back(), v.get());
  EXPECT_TRUE(platform::ui::Animator::keyframeAnimation(callout.get(), "paopaoAnimation"));
  EXPECT_EQ(backdrop->ended, 1);  // the touch goes on to the map below

  // Drops the record of the first animation, so that finding none later proves the next two taps
  // started none.
  platform::ui::Animator::clearRecords();
  v->setSelected(true);
  platform::ui::testing::tapAt(*window, inside);
  // Deselected before it is disabled, so each of the two taps is refused for one reason alone.
  v->setSelected(false);
  v->setEnabled(false);
  platform::ui::testing::tapAt(*window, inside);
  EXPECT_EQ(posted.size(), 1u);
  EXPECT_FALSE(platform::ui::Animator::keyframeAnimation(callout.get(), "paopaoAnimation"));
  // The refused taps still go on to the backdrop: one touch from the first tap and two more here.
  EXPECT_EQ(backdrop->ended, 3);
}

TEST_F(AnnotationViewTest, DragRestsThirtyPointsAbove) {
  auto v = pin(Point{100, 100});
  v->setDraggable(true);
  // Repeated on purpose: switching dragging on twice must not add a second recogniser.
  v->setDraggable(true);
  EXPECT_EQ(v->gestureRecognizers().size(), 1u);
  const Rect start = v->frame();
  const Point grip{start.origin.x + start.size.width / 2, start.origin.y + start.size.height / 2};
  platform::ui::testing::drag(*window, grip, Point{grip.x + 40, grip.y + 100});
  platform::ui::testing::pump();
  EXPECT_EQ(v->dragState(), KMKAnnotationViewDragStateEnding);
  EXPECT_NEAR(v->frame().origin.x, start.origin.x + 40, 1e-6);
  // The pin starts at (100, 100) and the finger moves by (40, 100), so it rests at (140, 170), 30
  // above where the movement alone would leave it.
  EXPECT_NEAR(v->frame().origin.y, start.origin.y + 100 - 30, 1e-6);
  // Only the first and last postings are fixed; how many coordinate updates come between them is
  // left open.
  ASSERT_GE(posted.size(), 2u);
  EXPECT_EQ(posted.front(), KMKNotificationClearPaopao);
  EXPECT_EQ(posted.back(), KMKNotificationUptateAnnotationCoordinate);
  EXPECT_EQ(objects.back(), v.get());
  EXPECT_EQ(backdrop->ended, 0);  // a draggable view keeps its touches

  v->setDraggable(false);
  EXPECT_TRUE(v->gestureRecognizers().empty());
  // Taken after the first drag, as the second must leave the view exactly where that one put it.
  const Rect rest = v->frame();
  platform::ui::testing::drag(*window, Point{rest.origin.x + 3, rest.origin.y + 3},
                              Point{rest.origin.x + 3, rest.origin.y + 103});
  EXPECT_EQ(v->frame(), rest);
}

class Clicks : public KMKActionPaopaoViewDelegate {
 public:
  int clicks = 0;
  void onMoreButtonClicked() override { ++clicks; }
};

TEST_F(AnnotationViewTest, CalloutReservesAndPlacement) {
  KMKActionPaopaoView plain;
  plain.setText_andDetailText("天安门广场", std::string("东城区"));
  const double bubble = plain.paopaoButton()->frame().size.width;
  EXPECT_GT(bubble, 0);
  // With no side views the callout is exactly as large as its bubble.
  EXPECT_EQ(plain.frame().size.width, bubble);
  EXPECT_EQ(plain.frame().size.height, plain.paopaoButton()->frame().size.height);

  auto wide = std::make_shared<View>(Rect(0, 0, 40, 20));
  auto narrow = std::make_shared<View>(Rect(0, 0, 20, 10));
  KMKActionPaopaoView both(wide, narrow);
  EXPECT_EQ(both.leftViewRightViewWidth(), 60);
  both.setText_andDetailText("天安门广场", std::nullopt);
  // The bubble spans the callout, its text moved past the left reserve (35);
  // the right view (20 wide) reserves 23 at the far end.
  const double w = both.frame().size.width;
  EXPECT_EQ(both.paopaoButton()->frame().size.width, w);
  // 5 is the label's own inset, which stays in front of the left reserve.
  EXPECT_EQ(both.paopaoButton()->label()->frame().origin.x, 5 + 35);
  EXPECT_EQ(wide->frame().origin.x, 6);
  // The view is 20 wide, so its right edge falls at w - 6, mirroring the margin of 6 on the left.
  EXPECT_EQ(narrow->frame().origin.x, w - 23 - 3);
  EXPECT_EQ(narrow->frame().origin.y, std::floor((both.paopaoButton()->paopaoHeight - 10) / 2));
  // The side views' 60 come off the limit of 300, so the width must lie between 144 and 240.
  EXPECT_LE(w, 300 - 60);
  EXPECT_GE(w, 86 + 35 + 23);  // the bubble's minimum width and both reserves

  both.showAtPoint(Point{160, 200});
  // The callout stands on the point, centred with half its width rounded down: a width of 145
  // would start at 160 - 72 = 88.
  EXPECT_EQ(both.frame().origin.x, 160 - std::floor(both.frame().size.width / 2));
  EXPECT_EQ(both.frame().origin.y + both.frame().size.height, 200);

  auto clicks = std::make_shared<Clicks>();
  // Only the size of the custom view counts; its origin of (30, 40) is dropped from the callout's
  // frame.
  auto custom = KMKActionPaopaoView::initWithCustomView(std::make_shared<View>(Rect(30, 40, 120, 50)));
  EXPECT_TRUE(custom->getIsCustom());
  EXPECT_EQ(custom->frame(), Rect(0, 0, 120, 50));
  custom->setDelegate(clicks);
  // Moved so that the tap at (60, 60) falls inside it, 10 points from its corner.
  custom->setFrame(Rect(50, 50, 120, 50));
  window->addSubview(custom);
  platform::ui::testing::tapAt(*window, Point{60, 60});
  EXPECT_EQ(clicks->clicks, 1);
}

}  // namespace
