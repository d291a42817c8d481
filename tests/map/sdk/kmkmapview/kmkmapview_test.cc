// The public map view's lifecycle and furniture, its camera and the events
// it reports.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <cmath>

#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/engine/dev/src/app/map/layers/poi/PoiMarkLayer.h"
#include "map/sdk/src/view/KMKLocationViews.h"
#include "map/sdk/src/view/KitOverlays.h"
#include "platform/foundation/keyed_archive.h"
#include "platform/ui/snapshot.h"
#include "tests/support/map_view_projection.h"
#include "tests/support/render_compare.h"
#include "tests/map/sdk/kmkmapview/kmkmapview_fixture.h"

namespace fqtest {
namespace {

namespace uit = platform::ui::testing;

TEST_F(KMKMapViewTest, FurnitureComesWithTheAppearance) {
  KMKMapView empty(Rect(0, 0, 0, 0));
  EXPECT_EQ(empty.frame(), Rect(0, 0, 2, 2));

  map_->setCompassPosition(Point{30, 40});
  EXPECT_EQ(map_->compassPosition(), (Point{0, 0}));
  EXPECT_FALSE(uit::findFirst<CompassView>(map_.get()));
  map_->setMapScaleBarPosition(Point{1, 1});
  EXPECT_EQ(map_->mapScaleBarPosition(), (Point{0, 0}));
  EXPECT_FALSE(map_->showMapScaleBar());
  map_->setShowMapScaleBar(true);
  EXPECT_TRUE(map_->showMapScaleBar());
  auto* bar = uit::findFirst<BaseMapScaleView>(map_.get());
  ASSERT_TRUE(bar);
  // Its width follows the scale drawn.
  EXPECT_NEAR(bar->frame().origin.x, 5, 1e-9);
  EXPECT_EQ(bar->frame().origin.y, 420);
  EXPECT_EQ(bar->frame().size.height, 20);
  EXPECT_NEAR(map_->mapScaleBarPosition().x, 5, 1e-9);

  map_->viewWillAppear();
  EXPECT_TRUE(uit::findFirst<CompassView>(map_.get()));
  map_->setCompassPosition(Point{30, 40});
  EXPECT_NE(map_->compassPosition(), (Point{0, 0}));
  map_->viewWillDisappear();
  EXPECT_FALSE(map_->showMapScaleBar());
  map_->viewWillAppear();
  EXPECT_TRUE(map_->showMapScaleBar());

  for (uint64_t type : {8ull, 4ull, 77ull, 1ull}) {
    map_->setMapType(type);
    EXPECT_EQ(map_->mapType(), type);
  }
}

// An archive keeps the visible map rect's four doubles and the map type; a
// view made from it is set up afresh and reads neither back.
TEST_F(KMKMapViewTest, ArchivesKeepTheMapRectAndType) {
  namespace pf = platform::foundation;
  map_->setMapType(77);
  const KMKMapRect visible = map_->visibleMapRect();
  std::string error;
  const pf::Bytes bytes = pf::KeyedArchiver::archivedDataWithRootRecord(*map_, &error);
  ASSERT_FALSE(bytes.empty()) << error;
  const pf::Value tree = pf::KeyedUnarchiver::unarchiveObjectWithData(bytes, &error);
  EXPECT_EQ(tree["$class"].stringValue(), "KMKMapView");
  EXPECT_EQ(tree["MapType"].integerValue(), 77);
  const pf::Bytes rect = tree["MapRect"].bytes();
  ASSERT_EQ(rect.size(), 32u);
  double parts[4];
  std::memcpy(parts, rect.data(), sizeof parts);
  EXPECT_EQ(parts[0], visible.origin.x);
  EXPECT_EQ(parts[1], visible.origin.y);
  EXPECT_EQ(parts[2], visible.size.width);
  EXPECT_EQ(parts[3], visible.size.height);
  EXPECT_GT(parts[2], 0);

  auto made = std::dynamic_pointer_cast<KMKMapView>(pf::KeyedUnarchiver::unarchiveRecordWithData(bytes, &error));
  ASSERT_TRUE(made) << error;
  EXPECT_TRUE(made->glueView());
  EXPECT_TRUE(made->isUserInteractionEnabled());
  EXPECT_TRUE(made->isMultipleTouchEnabled());
  EXPECT_EQ(made->mapType(), KMKMapTypeStandard);
  EXPECT_EQ(made->frame(), Rect(0, 0, 2, 2));
}

// The saved status: the first appearance only stores the default, a
// disappearance saves the live one and the next appearance applies it; an
// appearance with no disappearance since the last one keeps the camera the
// person left.
TEST_F(KMKMapViewTest, AppearancesApplyTheSavedStatus) {
  map_->viewWillAppear();
  EXPECT_EQ(map_->zoomLevel(), 14);
  KMMapStatus s = map_->getIntenalMapStatus();
  s.fLevel = 16;
  s.ptCenter = KMPointMake(9000, 4500);
  map_->glueView()->setMapStatus(s);
  map_->viewWillAppear();
  EXPECT_EQ(map_->zoomLevel(), 16);
  EXPECT_NEAR(map_->getIntenalMapStatus().ptCenter.x, 9000, 1);
  EXPECT_NEAR(map_->getIntenalMapStatus().ptCenter.y, 4500, 1);
  s.fLevel = 15;
  map_->glueView()->setMapStatus(s);
  map_->viewWillDisappear();
  s.fLevel = 5;
  map_->glueView()->setMapStatus(s);
  map_->viewWillAppear();
  EXPECT_EQ(map_->zoomLevel(), 15);
  s.fLevel = 12;
  map_->glueView()->setMapStatus(s);
  map_->viewWillAppear();
  EXPECT_EQ(map_->zoomLevel(), 12);
}

// A view never shown draws once its control is asked to (a status change).
// Drawing is off as the engine itself leaves it, with the map's data in and
// no start of drawing on its way from the data thread.
TEST_F(KMKMapViewTest, ANeverShownViewDrawsAfterAStatusChange) {
  ASSERT_TRUE(SettleDrawing()) << "the map's data never settled";
  auto a = std::make_shared<KMKPointAnnotation>();
  a->setCoordinate(At(160, 240));
  map_->addAnnotations(std::vector<std::shared_ptr<KMKShape>>{a});
  map_->glueView()->controller()->setDrawFlag(0);
  map_->glueView()->drawFrame();
  RunLoop::main().runUntilIdle();
  EXPECT_FALSE(map_->viewForAnnotation(a));
  map_->setZoomLevel(15);
  RunLoop::main().runUntilIdle();  // message 39 turns drawing on
  EXPECT_EQ(map_->glueView()->controller()->drawFlag(), 1);
  map_->glueView()->drawFrame();
  RunLoop::main().runUntilIdle();
  EXPECT_TRUE(map_->viewForAnnotation(a));
}

// The scale-2 snapshot: the map drawn from the peer's data with the pin
// composited, against its reference.
TEST_F(KMKMapViewTest, UpdateMapLaysOutOnlyThisView) {
  auto a = std::make_shared<KMKPointAnnotation>();
  a->setCoordinate(At(160, 240));
  map_->addAnnotations(std::vector<std::shared_ptr<KMKShape>>{a});
  auto other = std::make_shared<KMKMapView>(Rect(0, 0, 100, 100));
  other->updateMap();
  EXPECT_FALSE(map_->viewForAnnotation(a));
  map_->updateMap();
  EXPECT_TRUE(map_->viewForAnnotation(a));
}

TEST_F(KMKMapViewTest, SnapshotHasTheMapAndThePins) {
  platform::foundation::setCurrentClock(nullptr);  // the HTTP client's time-outs run on real time
  auto& manager = KMMapViewManager::sharedInstance();
  auto* c = static_cast<CVMapControl*>(map_->glueView()->controller()->getCMapControl());
  auto* grid = dynamic_cast<CGridLayer*>(reinterpret_cast<CBaseLayer*>(c->GetLayerByName(CVString("map"))));
  ASSERT_NE(grid, nullptr);
  KMMapStatus s = map_->getIntenalMapStatus();
  s.ptCenter = KMPointMake(8192, 4096);
  s.fLevel = 14;
  map_->glueView()->setMapStatus(s);
  auto a = std::make_shared<KMKPointAnnotation>();
  a->setCoordinate(At(160, 240));
  map_->addAnnotation(a);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  auto* poi = dynamic_cast<_kestu_framework::CPoiMarkLayer*>(c->GetPoiLayer());
  ASSERT_NE(poi, nullptr);
  // The units and the town's place label.
  auto loaded = [&] {
    CGridData* drawn = grid->DataAt(0);
    return drawn->m_arrUnits.GetSize() >= 4 && drawn->m_arrMissing.GetSize() == 0 && poi->DrawnData() &&
           !poi->DrawnData()->m_points.empty();
  };
  while (!loaded() && std::chrono::steady_clock::now() < end) {
    if (auto link = manager.displayLink()) link->step();
    Frame();
    RunLoop::main().runUntil(loaded, 10);
  }
  ASSERT_TRUE(loaded());
  map_->setShowMapScaleBar(true);
  Frame();
  auto shot = map_->takeSnapshot();
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->pixelWidth(), 640);
  EXPECT_EQ(shot->pixelHeight(), 960);
  // The pin's red just above the marked point.
  const uint32_t pin = shot->pixelAt(320, 480 - 40);
  EXPECT_GT((pin >> 24) & 0xff, 0xc0u) << std::hex << pin;
  EXPECT_LT((pin >> 8) & 0xff, 0x80u) << std::hex << pin;
  const char* out = std::getenv("FQ_RENDER_OUT");
  const std::string folder = out ? out : ::testing::TempDir();
  auto toRGBA = [](const platform::ui::ImagePtr& image) {
    platform::gl::RGBAImage pixels;
    pixels.width = image->pixelWidth();
    pixels.height = image->pixelHeight();
    for (int y = 0; y < pixels.height; ++y)
      for (int x = 0; x < pixels.width; ++x) {
        const uint32_t p = image->pixelAt(x, y);
        for (int k = 3; k >= 0; --k) pixels.pixels.push_back(static_cast<uint8_t>(p >> (8 * k)));
      }
    return pixels;
  };
  platform::gl::writePNG(toRGBA(shot), folder + "/kmkmapview-snapshot.png");
  // Pixels (x, y) of a and (x + dx, y) of b within 6 per channel, over the
  // rectangle [x0, x1) x [y0, y1) in pixels, as a share.
  auto sameShare = [](const platform::ui::ImagePtr& a, const platform::ui::ImagePtr& b, int dx, int x0, int y0, int x1,
                      int y1) {
    int same = 0, all = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint32_t p = a->pixelAt(x, y), q = b->pixelAt(x + dx, y);
        bool near = true;
        for (int k = 1; k <= 3; ++k)
          near = near && std::abs(static_cast<int>((p >> (8 * k)) & 0xff) - static_cast<int>((q >> (8 * k)) & 0xff)) <= 6;
        same += near;
        ++all;
      }
    return static_cast<double>(same) / all;
  };
  // The whole view as the window shows it (the presented frame under all of
  // the view's own furniture) is what the snapshot holds, logo and scale bar
  // included.
  auto whole = platform::ui::snapshotView(*map_, 2);
  ASSERT_TRUE(whole);
  EXPECT_GT(sameShare(shot, whole, 0, 0, 0, 640, 960), 0.999);
  EXPECT_EQ(sameShare(shot, whole, 0, 0, 2 * (480 - 22), 2 * 66, 960), 1.0) << "the logo's box";
  auto* bar = uit::findFirst<BaseMapScaleView>(map_.get());
  ASSERT_TRUE(bar && !bar->isHidden());
  const Rect barFrame = bar->frame();
  EXPECT_EQ(sameShare(shot, whole, 0, static_cast<int>(2 * barFrame.origin.x), static_cast<int>(2 * barFrame.origin.y),
                      static_cast<int>(2 * (barFrame.origin.x + barFrame.size.width)),
                      static_cast<int>(2 * (barFrame.origin.y + barFrame.size.height))),
            1.0)
      << "the scale bar's box";
  // The logo's own picture: its red pin 10 points in, 4 points down; its
  // light plate lighter than the map just above it.
  const uint32_t logoPin = shot->pixelAt(2 * 10, 2 * (480 - 22 + 4));
  EXPECT_GT((logoPin >> 24) & 0xff, 0xb0u) << std::hex << logoPin;
  EXPECT_LT((logoPin >> 16) & 0xff, 0x80u) << std::hex << logoPin;
  auto lightness = [&](int x, int y) {
    const uint32_t p = shot->pixelAt(x, y);
    return static_cast<int>((p >> 24) & 0xff) + static_cast<int>((p >> 16) & 0xff) + static_cast<int>((p >> 8) & 0xff);
  };
  EXPECT_GE(lightness(2 * 60, 2 * (480 - 3)), lightness(2 * 60, 2 * (480 - 30)));

  // The map moved 10 points east and no frame presented: the snapshot draws
  // the moved map (a band across the north-south road is the old one's 20
  // pixels further right), and the window, once the frame is presented,
  // shows the same.
  s = map_->getIntenalMapStatus();
  s.ptCenter.x += 320;  // 32 map units per point at level 14 (2^(19 - 14))
  map_->glueView()->setMapStatus(s);
  auto moved = map_->takeSnapshot();
  ASSERT_TRUE(moved);
  const double shifted = sameShare(moved, shot, 20, 380, 100, 600, 400);
  EXPECT_GT(shifted, 0.98);
  EXPECT_LT(sameShare(moved, shot, 0, 380, 100, 600, 400), 0.95);
  map_->glueView()->setDrawFlag(true);
  map_->glueView()->drawFrame();
  RunLoop::main().runUntilIdle();
  auto movedWhole = platform::ui::snapshotView(*map_, 2);
  EXPECT_GT(sameShare(moved, movedWhole, 0, 0, 0, 640, 960), 0.99);
  s.ptCenter.x -= 320;
  map_->glueView()->setMapStatus(s);
  map_->setShowMapScaleBar(false);
  Frame();

  // Worked out apart from the view: the pin's tip on its coordinate's
  // projection with its callout centred above it, the accuracy circle's
  // outline at the radius the accuracy gives at this level, and the compass
  // where it was put.
  a->setTitle("Quillmarket");
  map_->selectAnnotation_animated(a, false);
  map_->setShowsUserLocation(true);
  KMKUserLocation user;
  user.location.coordinate = At(100, 320);
  user.location.horizontalAccuracy = 400;  // 2 x 400 / 2^(18 - 14) = 50 points across
  map_->updateLocationData(user);
  Frame();
  shot = map_->takeSnapshot();
  ASSERT_TRUE(shot);
  auto rgb = [&](Point p) {
    const uint32_t v = shot->pixelAt(static_cast<int>(std::lround(p.x * 2)), static_cast<int>(std::lround(p.y * 2)));
    return std::array<int, 3>{static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 0xff),
                              static_cast<int>((v >> 8) & 0xff)};
  };
  auto near = [](std::array<int, 3> a, std::array<int, 3> b, int tolerance) {
    for (int i = 0; i < 3; ++i)
      if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
  };
  const Point tip = ProjectOnMapView(*map_, a->coordinate());
  const auto body = rgb({tip.x, tip.y - 8});
  EXPECT_TRUE(body[0] > 0xc0 && body[1] < 0x60) << "pin " << body[0] << "," << body[1];
  // The callout's white bubble over the pin's top (39 points above its tip),
  // the map's colour just beside the pin's red.
  const double pinTop = tip.y - 39;
  for (double dy : {-3.0, -20.0, -38.0}) {
    const auto c = rgb({tip.x - 20, pinTop + dy});
    EXPECT_GT(c[0] + c[1] + c[2], 3 * 0xe8) << "callout at " << dy;
  }
  const auto mapColour = rgb({tip.x - 20, pinTop + 20});
  EXPECT_FALSE(near(mapColour, rgb({tip.x - 20, pinTop - 20}), 2));
  // The accuracy circle: its outline (stroked 1.6 points wide inside the
  // 50-point square, inset 2) 23 points from the user's point on each side,
  // its translucent fill over the map inside.
  const Point centre = ProjectOnMapView(*map_, user.location.coordinate);
  const std::array<int, 3> outline{118, 162, 219};
  for (double side : {-1.0, 1.0}) {
    EXPECT_TRUE(near(rgb({centre.x + side * 23, centre.y}), outline, 12)) << side;
    EXPECT_FALSE(near(rgb({centre.x + side * 26, centre.y}), outline, 40)) << side;
    EXPECT_FALSE(near(rgb({centre.x + side * 20, centre.y}), outline, 40)) << side;
  }
  const auto ground = rgb({centre.x + 30, centre.y});
  const auto fill = rgb({centre.x, centre.y + 15});
  const std::array<int, 3> blended{static_cast<int>(0.47 * 0.73 * 255 + 0.53 * ground[0]),
                                   static_cast<int>(0.47 * 0.9 * 255 + 0.53 * ground[1]),
                                   static_cast<int>(0.47 * 255 + 0.53 * ground[2])};
  EXPECT_TRUE(near(fill, blended, 6)) << fill[0] << "," << fill[1] << "," << fill[2];
  platform::ui::writeSnapshotPNG(*map_, folder + "/kmkmapview-snapshot-marked.png", 2);

  // The compass, shown once the map turns, where it was put: its dial's rim
  // 18 points around its middle, the dial white beside the turned needle.
  map_->viewWillAppear();
  map_->setCompassPosition(Point{30, 40});
  s = map_->getIntenalMapStatus();
  s.fRotation = 90;
  map_->glueView()->setMapStatus(s);
  Frame();
  ASSERT_EQ(map_->rotation(), 90);
  auto screen = platform::ui::snapshotView(*map_, 2);
  ASSERT_TRUE(screen);
  shot = screen;
  const Point dial{30 + 19.5, 40 + 19.5};
  for (auto [dx, dy] : {std::pair{18.0, 0.0}, {-18.0, 0.0}, {0.0, 18.0}, {0.0, -18.0}}) {
    const auto c = rgb({dial.x + dx, dial.y + dy});
    EXPECT_TRUE(near(c, {140, 140, 140}, 40)) << "rim at " << dx << "," << dy << ": " << c[0];
  }
  for (double dy : {-12.0, 12.0}) EXPECT_GT(rgb({dial.x, dial.y + dy})[0], 0xe0) << "dial at " << dy;
  platform::ui::writeSnapshotPNG(*map_, folder + "/kmkmapview-snapshot-compass.png", 2);
}

// A view made at its smallest size and enlarged while another view's
// context is current draws over its whole new frame: cleared to the camera's
// colour, never left black outside the first size.
TEST_F(KMKMapViewTest, AnEnlargedViewDrawsItsWholeFrame) {
  auto small = std::make_shared<KMKMapView>(Rect(0, 0, 0, 0));
  window_->addSubview(small);
  auto other = std::make_shared<KMKMapView>(Rect(0, 0, 100, 100));
  window_->addSubview(other);
  RunLoop::main().runUntilIdle();
  small->setFrame(Rect(0, 0, 200, 300));
  other->glueView()->setDrawFlag(true);
  other->glueView()->drawFrame();
  small->glueView()->setDrawFlag(true);
  small->glueView()->drawFrame();
  RunLoop::main().runUntilIdle();
  auto pixels = small->glueView()->eaglmapview()->displayedPixels();
  ASSERT_TRUE(pixels && !pixels->empty());
  ASSERT_EQ(pixels->width, 400);
  ASSERT_EQ(pixels->height, 600);
  for (auto [x, y] : {std::pair{1, 1}, {398, 1}, {1, 598}, {398, 598}, {200, 300}}) {
    const uint8_t* p = &pixels->pixels[(static_cast<size_t>(y) * pixels->width + x) * 4];
    EXPECT_GT(p[0] + p[1] + p[2], 3 * 0x80) << x << "," << y;
  }
  small->removeFromSuperview();
  other->removeFromSuperview();
}

// ---- camera ----

TEST_F(KMKMapViewTest, StatusClampsAndNormalises) {
  struct Case {
    float rotation, overlook, level;
    float wantRotation, wantOverlook, wantLevel;
  };
  const Case cases[] = {
      {-30, 10, 25, 330, 0, 19},
      {725, -60, 1, 5, -45, 3},
      {-3600030, -20, 12, 330, -20, 12},
      {359.5f, -45, 19, 359.5f, -45, 19},
  };
  for (const Case& c : cases) {
    auto st = std::make_shared<KMKMapStatus>();
    st->fRotation = c.rotation;
    st->fOverlooking = c.overlook;
    st->fLevel = c.level;
    map_->setMapStatus(st);
    EXPECT_FLOAT_EQ(st->fRotation, c.wantRotation) << c.rotation;
    const KMMapStatus s = map_->getIntenalMapStatus();
    EXPECT_NEAR(s.fRotation, c.wantRotation, 1e-3) << c.rotation;
    EXPECT_NEAR(s.fOverlooking, c.wantOverlook, 1e-3) << c.overlook;
    EXPECT_NEAR(s.fLevel, c.wantLevel, 1e-3) << c.level;
  }
  // A huge negative turn ends, within a turn.
  auto huge = std::make_shared<KMKMapStatus>();
  huge->fRotation = -1e30f;
  map_->setMapStatus(huge);
  EXPECT_GE(huge->fRotation, 0);
  EXPECT_LT(huge->fRotation, 360);
  // Limits only narrow; a fresh status changes what they impose and no more.
  map_->setMinZoomLevel(10);
  map_->setMinZoomLevel(5);
  EXPECT_EQ(map_->minZoomLevel(), 10);
  map_->setMaxZoomLevel(12);
  map_->setMaxZoomLevel(18);
  EXPECT_EQ(map_->maxZoomLevel(), 12);
  const KMMapStatus before = map_->getIntenalMapStatus();
  map_->setMapStatus(std::make_shared<KMKMapStatus>());
  const KMMapStatus after = map_->getIntenalMapStatus();
  EXPECT_EQ(after.fLevel, 12);
  EXPECT_EQ(after.ptCenter.x, before.ptCenter.x);
  EXPECT_EQ(after.fOverlooking, before.fOverlooking);
  map_->setZoomLevel(25);
  Animate();
  EXPECT_EQ(map_->zoomLevel(), 12);
  // setOverlooking ignores what a status would limit.
  const int32_t o = map_->overlooking();
  map_->setOverlooking(-60);
  EXPECT_EQ(map_->overlooking(), o);
  // A target point with x 0 leaves the centre offset.
  auto st = std::make_shared<KMKMapStatus>();
  st->targetScreenPt = Point{0, 100};
  map_->setMapStatus(st);
  EXPECT_EQ(map_->getIntenalMapStatus().centerXoffset, after.centerXoffset);
  st->targetScreenPt = Point{260, 140};
  map_->setMapStatus(st);
  EXPECT_EQ(map_->getIntenalMapStatus().centerXoffset, 2 * 100);
  EXPECT_EQ(map_->getIntenalMapStatus().centerYoffset, 2 * 100);
  EXPECT_NEAR(map_->getMapStatus()->targetScreenPt.x, 260, 1e-3);
}

TEST_F(KMKMapViewTest, FittingConversionsAndTheDegenerateRect) {
  const KMKMapPoint c = KMKMapPointForCoordinate(At(160, 240));
  // 4 x the width in points, less than the height: n = 2.
  const KMKMapRect wide = KMKMapRectMake(c.x - 640, c.y - 100, 1280, 200);
  const KMKMapRect fit = map_->mapRectThatFits(wide);
  EXPECT_EQ(fit.size.width, 4 * 320);
  EXPECT_EQ(fit.size.height, 4 * 480);
  EXPECT_NEAR(fit.origin.x + fit.size.width / 2, c.x, 1);
  EXPECT_NEAR(fit.origin.y + fit.size.height / 2, c.y, 1);
  // Insets of 10 each side: 300 points available, 1280 needs 3 halvings.
  const KMKMapRect padded = map_->mapRectThatFits_edgePadding(wide, KMKEdgeInsets{0, 10, 0, 10});
  EXPECT_EQ(padded.size.width, 8 * 320);
  // A rect spanning the whole 32-bit range: 2^24 units a point, so k x
  // width needs more than 32 bits; the answer is never wrapped.
  const KMKMapRect huge = map_->mapRectThatFits(KMKMapRectMake(-1e12, -1e12, 2e12, 2e12));
  EXPECT_GT(huge.size.width, 4.0e9);
  EXPECT_GT(huge.size.height, 4.0e9);

  for (Point p : {Point{10, 10}, Point{160, 240}, Point{300, 470}}) {
    const Point back = map_->convertCoordinate_toPointToView(At(p.x, p.y), map_.get());
    EXPECT_NEAR(back.x, p.x, 0.6);
    EXPECT_NEAR(back.y, p.y, 0.6);
  }
  const Rect r = map_->convertMapRect_toRectToView(KMKMapRectMake(c.x, c.y - 50, 0, 100), map_.get());
  EXPECT_EQ(r.size.width, 0);
  EXPECT_GT(r.size.height, 0);
  const KMKMapRect visible = map_->visibleMapRect();
  EXPECT_TRUE(KMKMapRectContainsPoint(visible, c));
}

// The conversions take the view of the other side as the platform does: no
// view is the window. The map stands away from the window's corner.
TEST_F(KMKMapViewTest, ConversionsWithNoViewAreInTheWindow) {
  map_->setFrame(Rect(20, 40, 320, 480));
  Frame();
  const Point offset{20, 40};
  for (Point p : {Point{10, 10}, Point{160, 240}, Point{300, 470}}) {
    const KMKCoordinate c = At(p.x, p.y);
    const Point own = map_->convertCoordinate_toPointToView(c, map_.get());
    const Point inWindow = map_->convertCoordinate_toPointToView(c, nullptr);
    EXPECT_NEAR(inWindow.x, own.x + offset.x, 1e-6);
    EXPECT_NEAR(inWindow.y, own.y + offset.y, 1e-6);
    const Point viaWindow = map_->convertCoordinate_toPointToView(c, window_.get());
    EXPECT_NEAR(inWindow.x, viaWindow.x, 1e-6);
    EXPECT_NEAR(inWindow.y, viaWindow.y, 1e-6);
    const KMKCoordinate back = map_->convertPoint_toCoordinateFromView(Point{p.x + offset.x, p.y + offset.y}, nullptr);
    EXPECT_NEAR(back.latitude, c.latitude, 1e-9);
    EXPECT_NEAR(back.longitude, c.longitude, 1e-9);
  }
  const Rect box(30, 50, 100, 80);
  const KMKMapRect fromWindow = map_->convertRect_toMapRectFromView(box, nullptr);
  const KMKMapRect fromOwn = map_->convertRect_toMapRectFromView(Rect(10, 10, 100, 80), map_.get());
  EXPECT_EQ(fromWindow.origin.x, fromOwn.origin.x);
  EXPECT_EQ(fromWindow.origin.y, fromOwn.origin.y);
  EXPECT_EQ(fromWindow.size.width, fromOwn.size.width);
  EXPECT_EQ(fromWindow.size.height, fromOwn.size.height);
  const Rect back = map_->convertMapRect_toRectToView(fromOwn, nullptr);
  const Rect backOwn = map_->convertMapRect_toRectToView(fromOwn, map_.get());
  EXPECT_NEAR(back.origin.x, backOwn.origin.x + offset.x, 1e-6);
  EXPECT_NEAR(back.origin.y, backOwn.origin.y + offset.y, 1e-6);
  EXPECT_NEAR(back.size.width, backOwn.size.width, 1e-6);
  EXPECT_NEAR(back.size.height, backOwn.size.height, 1e-6);
}

TEST_F(KMKMapViewTest, TouchPointCentreRevertsOnce) {
  auto st = std::make_shared<KMKMapStatus>();
  map_->setChangeWithTouchPointCenterEnabled(true);
  const KMKCoordinate under = At(160, 240);
  map_->setChangeWithTouchPointCenterEnabled(false);
  EXPECT_NEAR(map_->centerCoordinate().latitude, under.latitude, 1e-4);
  EXPECT_NEAR(map_->centerCoordinate().longitude, under.longitude, 1e-4);
  map_->setCenterCoordinate(At(10, 10));
  const KMKCoordinate moved = map_->centerCoordinate();
  map_->setChangeWithTouchPointCenterEnabled(true);
  map_->setChangeWithTouchPointCenterEnabled(false);  // not again
  EXPECT_EQ(map_->centerCoordinate(), moved);
}

// ---- events ----

TEST_F(KMKMapViewTest, CameraChangesBracketTheRegion) {
  const KMKCoordinate c = At(100, 100);
  map_->setCenterCoordinate(c);
  EXPECT_EQ(Log(), (Lines{"will 0", "did 0"}));
  Log().clear();
  map_->setCenterCoordinate(c);  // the same centre: nothing
  EXPECT_TRUE(Log().empty());
  map_->setZoomLevel(15);
  map_->setRotation(30);  // still the same open change
  EXPECT_EQ(Log(), (Lines{"will 1"}));
  Animate();
  EXPECT_EQ(Log(), (Lines{"will 1", "did 1"}));
  EXPECT_FALSE(map_->isMoving());

  // A fling: animated, closed by the end of its animation.
  Log().clear();
  auto* tap = map_->glueView()->tapDectectView().get();
  map_->glueView()->tapDetectingView_flying_withSpeed(tap, Point{160, 240}, 800);
  EXPECT_EQ(Log(), (Lines{"will 1"}));
  Animate();
  EXPECT_EQ(Log(), (Lines{"will 1", "did 1"}));

  // A zoom and then a pan: one announcement, the pan's end closes it.
  Log().clear();
  map_->setZoomLevel(13);
  uit::drag(*window_, Point{200, 300}, Point{150, 250});
  EXPECT_EQ(Log(), (Lines{"will 1", "did 0"}));
}

// A touch that never moved, lifted while a change is open and no animation
// runs, closes the change, so the next real change is announced again; with
// an animation running the change stays open until the animation ends.
TEST_F(KMKMapViewTest, ATapThatNeverMovedClosesTheOpenChange) {
  auto glue = map_->glueView()->delegate();
  ASSERT_TRUE(glue);
  // An animation announced that never ran (the engine refused it).
  glue->animationStatus_animate(true, true);
  ASSERT_FALSE(map_->glueView()->controller()->IsRunning());
  EXPECT_EQ(Log(), (Lines{"will 1"}));
  uit::tapAt(*window_, Point{250, 400});
  RunLoop::main().runFor(350);
  EXPECT_EQ(Log(), (Lines{"will 1", "did 0", "blank"}));
  EXPECT_FALSE(map_->isMoving());
  Log().clear();
  uit::drag(*window_, Point{200, 300}, Point{150, 250});
  EXPECT_EQ(Log(), (Lines{"will 0", "did 0"}));

  // A zoom animation running: a tap leaves the change to the animation.
  Log().clear();
  map_->setZoomLevel(15);
  ASSERT_TRUE(map_->glueView()->controller()->IsRunning());
  uit::tapAt(*window_, Point{250, 400});
  EXPECT_EQ(Log(), (Lines{"will 1"}));
  Animate();
  EXPECT_EQ(std::count(Log().begin(), Log().end(), "did 1"), 1);
  EXPECT_EQ(std::count(Log().begin(), Log().end(), "did 0"), 0);
}

TEST_F(KMKMapViewTest, GesturesThroughTheDriver) {
  const KMKCoordinate start = map_->centerCoordinate();
  uit::drag(*window_, Point{200, 300}, Point{120, 200});
  EXPECT_EQ(Log(), (Lines{"will 0", "did 0"}));
  EXPECT_NE(map_->centerCoordinate(), start);

  // Panning switched off: the map stays.
  Log().clear();
  map_->setScrollEnabled(false);
  EXPECT_FALSE(map_->isScrollEnabled());
  const KMKCoordinate still = map_->centerCoordinate();
  uit::drag(*window_, Point{200, 300}, Point{120, 200});
  Frame();
  EXPECT_EQ(map_->centerCoordinate(), still);
  map_->setScrollEnabled(true);

  // A tap on the blank map closes the callout and reports the coordinate.
  auto a = std::make_shared<KMKPointAnnotation>();
  a->setCoordinate(At(100, 100));
  a->setTitle("门店");
  map_->addAnnotation(a);
  map_->selectAnnotation_animated(a, false);
  ASSERT_TRUE(map_->isPaoPaoViewShow());
  Log().clear();
  const KMKCoordinate tapped = At(250, 400);
  uit::tapAt(*window_, Point{250, 400});
  RunLoop::main().runFor(350);
  EXPECT_FALSE(map_->viewForAnnotation(a)->isSelected());
  EXPECT_EQ(Log(), (Lines{"blank", "deselect on screen"}));
  EXPECT_NEAR(delegate_->lastCoordinate.latitude, tapped.latitude, 1e-5);

  Log().clear();
  map_->glueView()->tapDetectingView_gotLongPress(map_->glueView()->tapDectectView().get(), Point{40, 50});
  EXPECT_EQ(Log(), (Lines{"longclick"}));
  EXPECT_EQ(delegate_->lastCoordinate, At(40, 50));
}

TEST_F(KMKMapViewTest, DoubleTapAtTheMaximumStillReportsTheClick) {
  map_->setMaxZoomLevel(14);
  Log().clear();
  uit::doubleTap(*map_->glueView()->tapDectectView());
  Animate(500);
  EXPECT_EQ(Log(), (Lines{"doubleclick"}));
  EXPECT_EQ(map_->zoomLevel(), 14);
}

}  // namespace
}  // namespace fqtest
