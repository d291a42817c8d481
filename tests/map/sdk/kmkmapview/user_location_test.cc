// The user's position on the public map view: the accuracy circle, the
// tracking modes with their images, heading turns and the compass.
#include <time.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/sdk/src/view/KMKBundle.h"
#include "map/sdk/src/view/KMKLocationViews.h"
#include "platform/ui/snapshot.h"
#include "tests/map/sdk/kmkmapview/kmkmapview_fixture.h"

namespace fqtest {
namespace {

namespace uit = platform::ui::testing;

class UserLocationTest : public KMKMapViewTest {
 protected:
  KMKUserLocation Fix(double x, double y, double accuracy) {
    KMKUserLocation u;
    u.location.coordinate = At(x, y);
    u.location.horizontalAccuracy = accuracy;
    return u;
  }
  void Heading(KMKUserLocation& u, double magnetic, double speed = -1, double course = -1) {
    platform::location::Heading h;
    h.magneticHeading = magnetic;
    u.heading = h;
    u.location.speed = speed;
    u.location.course = course;
  }
};

TEST_F(UserLocationTest, AccuracyCircleSizeAndCap) {
  map_->setShowsUserLocation(true);
  struct Case {
    float level;
    double accuracy, size;
  };
  for (const Case& c : {Case{16, 50, 25}, Case{18, 5000, 300}, Case{14, 5, 0}}) {
    map_->setZoomLevel(c.level);
    Animate(500);
    map_->updateLocationData(Fix(160, 240, c.accuracy));
    Frame();
    ASSERT_TRUE(map_->accuracyCircle());
    EXPECT_EQ(map_->accuracyCircle()->frame().size.width, c.size) << c.level;
    EXPECT_NEAR(map_->accuracyCircle()->center().x, map_->locationView()->center().x, 1);
  }
  ASSERT_TRUE(map_->locationView());
  EXPECT_NEAR(map_->locationView()->center().x, 160, 1);
  EXPECT_NEAR(map_->locationView()->center().y, 240, 1);
  EXPECT_TRUE(map_->isUserLocationVisible());
  EXPECT_EQ(map_->viewForAnnotation(nullptr), nullptr);
}

TEST_F(UserLocationTest, ModesAndTheirImages) {
  map_->setShowsUserLocation(true);
  map_->updateLocationData(Fix(100, 100, 30));
  Frame();
  auto image = [&] { return map_->locationView()->image(); };
  auto pixels = [](const platform::ui::ImagePtr& i) { return i ? i->pixelWidth() * 1000 + i->pixelHeight() : 0; };
  EXPECT_EQ(pixels(image()), pixels(BundleUtil::getImageSource("icon_center_point")));
  EXPECT_TRUE(map_->locationView()->isEnabled3D());

  map_->setUserTrackingMode(KMKUserTrackingModeFollow);
  EXPECT_EQ(pixels(image()), pixels(BundleUtil::getImageSource("lumnavi_icon_location_fixed")));
  EXPECT_FALSE(map_->locationView()->isEnabled3D());
  // A fix in the follow mode centres the map on it.
  const KMKCoordinate fix = At(250, 400);
  map_->updateLocationData(Fix(250, 400, 30));
  Animate(300);
  EXPECT_NEAR(map_->centerCoordinate().latitude, fix.latitude, 1e-4);

  map_->setUserTrackingMode(KMKUserTrackingModeFollowWithHeading);
  EXPECT_FALSE(image());
  EXPECT_TRUE(map_->locationView()->isHidden());
  ASSERT_TRUE(map_->headingView());
  EXPECT_FALSE(map_->headingView()->isHidden());
  Animate(1500);
  EXPECT_EQ(map_->overlooking(), -45);
  // A tap on the compass: back to follow, flat.
  KMKNotificationCenter::sharedInstance().defaultCenter()->postNotificationName(KMKNotificationClickCompass);
  Animate(500);
  EXPECT_EQ(map_->userTrackingMode(), KMKUserTrackingModeFollow);
  EXPECT_EQ(map_->overlooking(), 0);
  EXPECT_TRUE(map_->headingView()->isHidden());
  EXPECT_FALSE(map_->locationView()->isHidden());

  // A pan leaves tracking.
  uit::drag(*window_, Point{200, 300}, Point{150, 250});
  EXPECT_EQ(map_->userTrackingMode(), KMKUserTrackingModeNone);
  EXPECT_TRUE(map_->showsUserLocation());
  EXPECT_EQ(pixels(image()), pixels(BundleUtil::getImageSource("icon_center_point")));

  // A name of one's own, then the default again.
  ASSERT_TRUE(BundleUtil::getImageSource("pin_green") && BundleUtil::getImageSource("pin_purple"));
  map_->updateLocationImageWithImg_forMode("pin_green", KMKUserTrackingModeNone);
  EXPECT_EQ(pixels(image()), pixels(BundleUtil::getImageSource("pin_green")));
  map_->updateLocationImageWithImg_forMode("pin_purple", KMKUserTrackingModeFollow);  // not the current mode
  EXPECT_EQ(pixels(image()), pixels(BundleUtil::getImageSource("pin_green")));
  map_->updateLocationImageWithImg_forMode("", KMKUserTrackingModeNone);
  EXPECT_EQ(pixels(image()), pixels(BundleUtil::getImageSource("icon_center_point")));
}

// Heading images named while another mode is shown are the heading view's
// frames once the heading mode comes, whether the view is new or was made
// by an earlier visit; an empty name brings the defaults back there too.
TEST_F(UserLocationTest, HeadingImagesNamedInAnotherModeReachTheHeadingMode) {
  map_->setShowsUserLocation(true);
  KMKUserLocation user;
  user.location.coordinate = map_->centerCoordinate();
  map_->updateLocationData(user);
  auto frames = [&] {
    std::vector<int> sizes;
    for (const auto& i : map_->headingView()->animationImages) sizes.push_back(i->pixelWidth() * 1000 + i->pixelHeight());
    return sizes;
  };
  auto size = [](const char* name) {
    auto i = BundleUtil::getImageSource(name);
    return i ? i->pixelWidth() * 1000 + i->pixelHeight() : 0;
  };
  ASSERT_NE(size("pin_purple"), size("icon_cellphone"));
  map_->setUserTrackingMode(KMKUserTrackingModeFollow);
  map_->updateLocationImageWithImg_forMode("pin_purple", KMKUserTrackingModeFollowWithHeading);
  map_->setUserTrackingMode(KMKUserTrackingModeFollowWithHeading);
  ASSERT_TRUE(map_->headingView());
  EXPECT_EQ(frames(), (std::vector<int>{size("pin_purple"), size("pin_purple")}));
  EXPECT_EQ(map_->headingView()->image()->pixelWidth() * 1000 + map_->headingView()->image()->pixelHeight(),
            size("pin_purple"));
  // Back in follow mode, the defaults named again: the next visit shows them.
  map_->setUserTrackingMode(KMKUserTrackingModeFollow);
  map_->updateLocationImageWithImg_forMode("", KMKUserTrackingModeFollowWithHeading);
  map_->setUserTrackingMode(KMKUserTrackingModeFollowWithHeading);
  EXPECT_EQ(frames(), (std::vector<int>{size("icon_cellphone"), size("icon_cellphone2")}));
}

// The logo and the heading mode's views show the kit's pictures where the
// view puts them: the logo's red pin at the bottom left corner, the blue
// point of the heading icon on the fix and the wheel's red north mark above
// it.
TEST_F(UserLocationTest, TheLogoAndTheHeadingViewsShowTheKitsPictures) {
  auto size = [](const platform::ui::ImagePtr& i) { return i ? Point{i->size().width, i->size().height} : Point{0, 0}; };
  ASSERT_TRUE(map_->logoView() && map_->logoView()->image());
  EXPECT_EQ(size(map_->logoView()->image()), (Point{66, 22}));
  EXPECT_EQ(map_->logoView()->frame(), Rect(0, 480 - 22, 66, 22));
  map_->setShowsUserLocation(true);
  map_->setUserTrackingMode(KMKUserTrackingModeFollowWithHeading);
  map_->updateLocationData(Fix(160, 240, 5));
  Animate(300);
  auto heading = map_->headingView();
  ASSERT_TRUE(heading && !heading->isHidden());
  ASSERT_EQ(heading->animationImages.size(), 2u);
  EXPECT_EQ(size(heading->animationImages[0]), (Point{38, 38}));
  EXPECT_EQ(size(heading->animationImages[1]), (Point{38, 38}));
  auto* wheel = dynamic_cast<platform::ui::ImageView*>(heading->viewWithTag(1024));
  ASSERT_TRUE(wheel && wheel->image());
  EXPECT_EQ(size(wheel->image()), (Point{60, 60}));

  auto shot = platform::ui::snapshotView(*window_, 2);
  ASSERT_TRUE(shot);
  auto rgb = [&](Point p) {
    const uint32_t v = shot->pixelAt(static_cast<int>(p.x * 2), static_cast<int>(p.y * 2));
    return std::array<int, 3>{static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 0xff),
                              static_cast<int>((v >> 8) & 0xff)};
  };
  auto red = [](std::array<int, 3> c) { return c[0] > 0xc0 && c[1] < 0x60 && c[2] < 0x60; };
  auto blue = [](std::array<int, 3> c) { return c[2] > 0xc0 && c[0] < 0x60; };
  const Point centre = map_->convertCoordinate(map_->userLocation().location.coordinate);
  EXPECT_NEAR(heading->center().x, centre.x, 1);
  EXPECT_TRUE(red(rgb({10, 480 - 22 + 12}))) << "logo pin";
  EXPECT_TRUE(blue(rgb(heading->center()))) << "heading icon";
  EXPECT_TRUE(red(rgb({heading->center().x, heading->center().y - 26}))) << "wheel's north";
  platform::ui::writeSnapshotPNG(*window_, ::testing::TempDir() + "/kmkmapview-heading-mode.png", 2);
}

TEST_F(UserLocationTest, HeadingThresholds) {
  map_->setShowsUserLocation(true);
  map_->setUserTrackingMode(KMKUserTrackingModeFollow);
  KMKUserLocation u = Fix(160, 240, 20);
  Heading(u, 10);
  map_->updateLocationData(u);
  Animate(500);
  EXPECT_NEAR(map_->locationTrueAngle(), 10 / 180.0 * M_PI, 1e-4);
  Heading(u, 15);  // 5 degrees with the map unturned: nothing
  map_->updateLocationData(u);
  EXPECT_NEAR(map_->locationTrueAngle(), 10 / 180.0 * M_PI, 1e-4);
  Heading(u, 16);
  map_->updateLocationData(u);
  EXPECT_NEAR(map_->locationTrueAngle(), 16 / 180.0 * M_PI, 1e-4);

  map_->setUserTrackingMode(KMKUserTrackingModeFollowWithHeading);
  Animate(1500);  // the compass mode entered (1.2 s): heading 16 from before
  Heading(u, 40);
  map_->updateLocationData(u);
  Animate(500);
  EXPECT_NEAR(map_->getIntenalMapStatus().fRotation, 40, 0.5);
  // At 12 m/s the map turns to the course.
  Heading(u, 80, 12, 200);
  map_->updateLocationData(u);
  Animate(500);
  EXPECT_NEAR(map_->getIntenalMapStatus().fRotation, 200, 0.5);
}

TEST_F(UserLocationTest, HeadingTurnsWaitASecondInTheCompassMode) {
  map_->setShowsUserLocation(true);
  KMKUserLocation u = Fix(160, 240, 20);
  map_->updateLocationData(u);
  map_->setUserTrackingMode(KMKUserTrackingModeFollowWithHeading);
  Heading(u, 90);
  map_->updateLocationData(u);  // within the first second: the map keeps its turn
  Frame();
  const double turn = map_->getIntenalMapStatus().fRotation;
  EXPECT_NE(std::lround(turn), 90);
}

// A position that repeats the last one is taken like any other: the map
// that follows the user and was moved away from it centres on it again, and
// the view's record is the new one. At rest, the same position once a
// second moves nothing on screen, so the frame driver draws no frame and
// the window repaints nothing. The CPU time the process uses over a span of
// the manual clock (the display's refreshes and the fixes driven by it, so
// another program's load on the machine does not count) is printed as a
// share of one core and bounded; the frames and repaints counted are the
// part that does not depend on the machine at all.
TEST_F(UserLocationTest, RepeatedPositionsAreTakenAndDrawNothingAtRest) {
  map_->setShowsUserLocation(true);
  map_->setUserTrackingMode(KMKUserTrackingModeFollow);
  KMKUserLocation u = Fix(200, 300, 20);
  u.location.timestamp = 1;
  map_->updateLocationData(u);
  Animate(1500);
  const KMKCoordinate user = u.location.coordinate;
  auto centred = [&] {
    const Point p = map_->convertCoordinate(user);
    return std::fabs(p.x - 160) < 1 && std::fabs(p.y - 240) < 1;
  };
  ASSERT_TRUE(centred());

  KMMapStatus away = map_->getIntenalMapStatus();
  away.ptCenter.x += 400;
  map_->glueView()->setMapStatus(away);
  Frame();
  ASSERT_FALSE(centred());
  u.location.timestamp = 2;
  map_->updateLocationData(u);
  Animate(1500);
  EXPECT_TRUE(centred());
  EXPECT_EQ(map_->userLocation().location.timestamp, 2);
  ASSERT_TRUE(SettleDrawing());

  const auto& gl = map_->glueView()->context();
  ASSERT_TRUE(gl);
  auto cpuSeconds = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
  };
  // The clock's refreshes of one second, each run as the frame driver and
  // the run loop's timers run them.
  auto second = [&] {
    for (int tick = 0; tick < 60; ++tick) {
      clock_->advanceMs(1000 / 60 + (tick % 3 == 0 ? 1 : 0));
      RunLoop::main().runUntilIdle();
    }
  };
  // The frame driver stops once the control has had nothing to draw for a
  // second (its data thread posts the stop): wait for that signal.
  auto& manager = KMMapViewManager::sharedInstance();
  for (int i = 0; i < 600 && manager.displayLink(); ++i) {
    clock_->advanceMs(100);
    RunLoop::main().runUntil([&] { return !manager.displayLink(); }, 20);
  }
  ASSERT_FALSE(manager.displayLink());
  const uint64_t frames = gl->framesPresented(), generation = platform::ui::View::displayGeneration();
  const Point marker = map_->locationView()->center();
  constexpr int kSeconds = 60;
  const double cpu = cpuSeconds();
  for (int i = 0; i < kSeconds; ++i) {
    u.location.timestamp = 3 + i;
    map_->updateLocationData(u);
    second();
  }
  const double used = cpuSeconds() - cpu;
  const uint64_t drawn = gl->framesPresented() - frames, repaints = platform::ui::View::displayGeneration() - generation;
  std::printf("map at rest with the same position each second, over %d s of the clock: %.2f %% of a core, "
              "%llu map frames, %llu window changes\n",
              kSeconds, 100.0 * used / kSeconds, static_cast<unsigned long long>(drawn),
              static_cast<unsigned long long>(repaints));
  EXPECT_EQ(map_->userLocation().location.timestamp, 2 + kSeconds);
  EXPECT_EQ(map_->locationView()->center(), marker);
  EXPECT_EQ(drawn, 0u);
  EXPECT_EQ(repaints, 0u);
  EXPECT_LT(used / kSeconds, 0.02);

  // Still alive: a new position moves the marker and draws.
  u.location.coordinate = At(120, 200);
  map_->updateLocationData(u);
  Animate(500);
  EXPECT_GT(gl->framesPresented(), frames);
  EXPECT_GT(platform::ui::View::displayGeneration(), generation);
}

// The kit's positions of a device at rest wander by about a metre (the
// shift into its coordinates is noisy, its degrees are 32-bit floats), less
// than a point on screen. Each such position is taken (the view's record is
// the newest), but neither the following map nor the marker moves: no frame,
// no repaint. A position a point or more away is followed; without a
// tracking mode the marker alone moves.
TEST_F(UserLocationTest, PositionsWanderingUnderAPointMoveNothingAndAPointMoves) {
  map_->setShowsUserLocation(true);
  map_->setUserTrackingMode(KMKUserTrackingModeFollow);
  KMKUserLocation u = Fix(160, 240, 20);
  map_->updateLocationData(u);
  Animate(1500);
  ASSERT_TRUE(SettleDrawing());
  auto& manager = KMMapViewManager::sharedInstance();
  auto stopped = [&] {
    for (int i = 0; i < 600 && manager.displayLink(); ++i) {
      clock_->advanceMs(100);
      RunLoop::main().runUntil([&] { return !manager.displayLink(); }, 20);
    }
    return !manager.displayLink();
  };
  auto second = [&] {
    for (int tick = 0; tick < 60; ++tick) {
      clock_->advanceMs(1000 / 60 + (tick % 3 == 0 ? 1 : 0));
      RunLoop::main().runUntilIdle();
    }
  };
  ASSERT_TRUE(stopped());
  const auto& gl = map_->glueView()->context();
  ASSERT_TRUE(gl);
  const KMMapStatus centred = map_->getIntenalMapStatus();
  const Point marker = map_->locationView()->center();
  struct Wander {
    double dx, dy;  // points from the first position
  };
  constexpr Wander kAtRest[] = {{0.3, 0}, {-0.4, 0.3}, {0.2, -0.45}, {0, 0.6}, {-0.6, -0.5}, {0.65, 0.65}};
  // Points on screen as map units (y grows north), measured on the map.
  auto screenOf = [&](KMPoint m) { return map_->convertCoordinate(KMKCoordinate{MercatorToGeo(m).y, MercatorToGeo(m).x}); };
  const double unitsPerPoint =
      1000.0 / (screenOf(KMPointMake(centred.ptCenter.x + 1000, centred.ptCenter.y)).x - screenOf(centred.ptCenter).x);
  ASSERT_GT(unitsPerPoint, 1.0);
  auto around = [&](KMPoint centre, double dx, double dy) {
    const KMPoint g = MercatorToGeo(KMPointMake(centre.x + dx * unitsPerPoint, centre.y - dy * unitsPerPoint));
    return KMKCoordinate{g.y, g.x};
  };
  for (const Wander& w : kAtRest) {
    const Point p = map_->convertCoordinate(around(centred.ptCenter, w.dx, w.dy));
    ASSERT_NEAR(p.x, 160 + w.dx, 0.02);
    ASSERT_NEAR(p.y, 240 + w.dy, 0.02);
  }
  std::vector<KMKCoordinate> wander;
  for (const Wander& w : kAtRest) wander.push_back(around(centred.ptCenter, w.dx, w.dy));
  const KMKCoordinate moved = At(163, 238);
  uint64_t frames = gl->framesPresented(), generation = platform::ui::View::displayGeneration();
  int stamp = 10;
  for (const KMKCoordinate& c : wander) {
    u.location.coordinate = c;
    u.location.timestamp = ++stamp;
    map_->updateLocationData(u);
    second();
    EXPECT_EQ(map_->userLocation().location.timestamp, stamp);
    EXPECT_EQ(map_->userLocation().location.coordinate.latitude, c.latitude);
  }
  EXPECT_EQ(map_->getIntenalMapStatus().ptCenter.x, centred.ptCenter.x);
  EXPECT_EQ(map_->getIntenalMapStatus().ptCenter.y, centred.ptCenter.y);
  EXPECT_EQ(map_->locationView()->center(), marker);
  EXPECT_EQ(gl->framesPresented() - frames, 0u);
  EXPECT_EQ(platform::ui::View::displayGeneration() - generation, 0u);

  // Three points east and two up: the map centres on it again.
  u.location.coordinate = moved;
  map_->updateLocationData(u);
  Animate(500);
  EXPECT_GT(gl->framesPresented(), frames);
  const Point p = map_->convertCoordinate(moved);
  EXPECT_NEAR(p.x, 160, 0.01);
  EXPECT_NEAR(p.y, 240, 0.01);

  // Not following: the marker stays for a wander, moves for a point.
  map_->setUserTrackingMode(KMKUserTrackingModeNone);
  Animate(1500);
  ASSERT_TRUE(SettleDrawing());
  ASSERT_TRUE(stopped());
  const Point still = map_->locationView()->center();
  const KMPoint user = GeoToMercator(KMPointMake(u.location.coordinate.longitude, u.location.coordinate.latitude));
  const KMKCoordinate near = around(user, 0.5, -0.5), away = around(user, 1.5, 0);
  generation = platform::ui::View::displayGeneration();
  frames = gl->framesPresented();
  u.location.coordinate = near;
  map_->updateLocationData(u);
  second();
  EXPECT_EQ(map_->locationView()->center(), still);
  EXPECT_EQ(platform::ui::View::displayGeneration() - generation, 0u);
  EXPECT_EQ(gl->framesPresented() - frames, 0u);
  u.location.coordinate = away;
  map_->updateLocationData(u);
  EXPECT_NEAR(map_->locationView()->center().x, still.x + 1.5, 0.01);
  EXPECT_NEAR(map_->accuracyCircle()->center().x, still.x + 1.5, 0.01);
  EXPECT_GT(platform::ui::View::displayGeneration(), generation);
}

TEST_F(UserLocationTest, HidingClosesTheCallout) {
  map_->setShowsUserLocation(true);
  map_->updateLocationData(Fix(160, 240, 20));
  Frame();
  auto lv = map_->locationView();
  ASSERT_TRUE(lv);
  map_->selectAnnotationView_needClear_needNotify(lv, true, true);
  ASSERT_TRUE(lv->paopaoView());  // "我的位置"
  map_->setShowsUserLocation(false);
  EXPECT_FALSE(lv->isSelected());
  EXPECT_FALSE(lv->paopaoView()->superview());
  EXPECT_FALSE(lv->superview());
  EXPECT_FALSE(map_->accuracyCircle());
  EXPECT_FALSE(map_->isUserLocationVisible());
}

// Each position update puts the location view on top of the touch view, or
// at index 1 while a callout is shown.
TEST_F(UserLocationTest, APositionPutsTheLocationViewOnTopOrBelowAShownCallout) {
  map_->setShowsUserLocation(true);
  map_->updateLocationData(Fix(160, 240, 20));
  Frame();
  auto lv = map_->locationView();
  ASSERT_TRUE(lv);
  const auto& touch = map_->glueView()->tapDectectView();
  auto index = [&] {
    const auto& subs = touch->subviews();
    return std::find(subs.begin(), subs.end(), lv) - subs.begin();
  };
  auto cover = std::make_shared<platform::ui::View>(Rect(0, 0, 10, 10));
  touch->addSubview(cover);
  ASSERT_EQ(index(), static_cast<long>(touch->subviews().size()) - 2);
  map_->updateLocationData(Fix(160, 240, 20));
  EXPECT_EQ(index(), static_cast<long>(touch->subviews().size()) - 1);

  auto pin = std::make_shared<KMKPointAnnotation>();
  pin->setCoordinate(At(100, 100));
  pin->setTitle("pin");
  map_->addAnnotation(pin);
  map_->selectAnnotation_animated(pin, false);
  ASSERT_TRUE(map_->viewForAnnotation(pin)->paopaoView());
  map_->updateLocationData(Fix(160, 240, 20));
  EXPECT_EQ(index(), 1);
  // Already in its place: nothing is repainted.
  const auto generation = platform::ui::View::displayGeneration();
  map_->updateLocationData(Fix(160, 240, 20));
  EXPECT_EQ(index(), 1);
  EXPECT_EQ(platform::ui::View::displayGeneration(), generation);
}

}  // namespace
}  // namespace fqtest
