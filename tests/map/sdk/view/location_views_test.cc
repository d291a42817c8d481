/*
 * Tests the view for the user's location and the accuracy-style circle drawn with it: what a tap
 * does on the border and on the image, which image each tracking mode shows, and how the circle
 * tilts. The fixture records the names of two notifications from a live window, and its TearDown
 * removes the observers before it drains the run loop, because they write into the fixture.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "map/sdk/src/KMKMapView.h"
#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"
#include "map/sdk/src/view/KMKLocationViews.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/animation.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"

using platform::ui::Point;
using platform::ui::Rect;

namespace {

class LocationViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::Screen::setScale(1);
    window = std::make_shared<platform::ui::Window>();
    window->makeKeyAndVisible();
    auto center = KMKNotificationCenter::sharedInstance().defaultCenter();
    for (const char* name : {KMKNotificationSelectAnnotationView, KMKNotificationClearPaopao})
      observations.push_back(center->addObserverForName(
          name, nullptr, [this](const platform::foundation::Notification& n) { posted.push_back(n.name); }));
  }
  void TearDown() override {
    for (auto& o : observations) KMKNotificationCenter::sharedInstance().defaultCenter()->removeObserver(o);
    window.reset();
    platform::foundation::RunLoop::main().runUntilIdle();
    platform::ui::Animator::clearRecords();
    platform::foundation::RunLoop::main().reset();
    platform::ui::Screen::useDeviceProfile();
  }
  // The size decides how far the image lies from the view's edge, and so whether there is a border
  // to tap.
  std::shared_ptr<LocationView> placed(double size) {
    auto v = LocationView::initWithAnnotation_reuseIdentifier(nullptr, "location");
    v->setFrame(Rect(100, 100, size, size));
    window->addSubview(v);
    return v;
  }
  std::shared_ptr<platform::ui::Window> window;
  std::vector<std::shared_ptr<platform::foundation::Observation>> observations;
  std::vector<std::string> posted;
};

TEST_F(LocationViewTest, BorderTapClearsTheCalloutAndAnImageTapSelects) {
  auto v = placed(40);  // the image is 20 pixels wide at scale 1: margin 10
  ASSERT_TRUE(v->image());
  EXPECT_TRUE(v->isEnabled3D());
  EXPECT_TRUE(v->canShowCallout());
  // The image covers 110 to 130 on both axes, so a tap at 103 falls in the border, while 120 below
  // hits the image.
  platform::ui::testing::tapAt(*window, Point{103, 103});
  EXPECT_EQ(posted, (std::vector<std::string>{KMKNotificationClearPaopao}));
  EXPECT_FALSE(v->internal().isSingleTap());

  auto callout = std::make_shared<platform::ui::View>(Rect(0, 0, 80, 40));
  v->setPaopaoView(callout);
  platform::ui::testing::tapAt(*window, Point{120, 120});
  EXPECT_EQ(posted.back(), KMKNotificationSelectAnnotationView);
  const auto* a = platform::ui::Animator::keyframeAnimation(callout.get(), "paopaoAnimation");
  // Stops the test when there is no animation, as the lines below dereference it.
  ASSERT_TRUE(a);
  EXPECT_EQ(a->keyPath, "transform.scale");
  EXPECT_EQ(a->duration, 0.6);
  EXPECT_EQ(a->values.size(), 12u);
  EXPECT_EQ(a->values[2], 1.2);

  // Already selected: nothing posted, no new animation.
  v->setSelected(true);
  // Without this the first tap's animation would still be found below.
  platform::ui::Animator::clearRecords();
  size_t before = posted.size();
  platform::ui::testing::tapAt(*window, Point{120, 120});
  EXPECT_EQ(posted.size(), before);
  EXPECT_FALSE(platform::ui::Animator::keyframeAnimation(callout.get(), "paopaoAnimation"));
}

TEST_F(LocationViewTest, ImageWideViewOnARetinaScreenSelectsEverywhere) {
  platform::ui::Screen::setScale(2);
  auto v = placed(20);  // 20 points, the image 40 pixels: negative margin
  // The margin is (20 - 40) / 2 = -10, so no border is left and even a tap one point from the
  // corner selects.
  platform::ui::testing::tapAt(*window, Point{101, 101});
  EXPECT_EQ(posted, (std::vector<std::string>{KMKNotificationSelectAnnotationView}));
}

TEST_F(LocationViewTest, ImageFollowsTheTrackingMode) {
  auto v = placed(40);
  // The map is not put in the window; it only supplies the tracking mode.
  auto map = std::make_shared<KMKMapView>(Rect(0, 0, 320, 480));
  v->mapView = map;
  map->setUserTrackingMode(1);
  v->updateLocationImageByMode();
  ASSERT_TRUE(v->image());
  EXPECT_EQ(v->image()->pixelWidth(), 26);
  map->setUserTrackingMode(2);
  v->updateLocationImageByMode();
  EXPECT_FALSE(v->image());
  // Going back to mode 0 after the mode without an image shows that the image is loaded again.
  map->setUserTrackingMode(0);
  v->updateLocationImageByMode();
  EXPECT_EQ(v->image()->pixelWidth(), 20);
}

TEST_F(LocationViewTest, CircleTiltsAndDraws) {
  auto c = std::make_shared<SingleCircleView>(Rect(0, 0, 60, 60));
  // An angle this close to zero counts as flat and leaves the transform untouched.
  c->update3DView_overlook(0.0000001f, 0);
  EXPECT_TRUE(c->layer().transform.isIdentity());
  c->update3DView_overlook(30, -20);
  EXPECT_FALSE(c->layer().transform.isIdentity());
  EXPECT_TRUE(c->isUserInteractionEnabled());
  // Flat angles must also clear a tilt that was set before.
  c->update3DView_overlook(0, 0);
  EXPECT_TRUE(c->layer().transform.isIdentity());

  window->addSubview(c);
  // A very small circle, so that drawing is also run with hardly any room inside the frame.
  auto small = std::make_shared<SingleCircleView>(Rect(100, 0, 4, 4));
  window->addSubview(small);
  auto dir = std::filesystem::temp_directory_path();
  // Only the success of the screenshot is checked, not its pixels.
  EXPECT_TRUE(platform::ui::testing::screenshot((dir / "kestu_location_circle.png").string()));
}

}  // namespace
