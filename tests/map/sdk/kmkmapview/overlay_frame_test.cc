// Overlays drawn by their GL views inside a real map frame: the town's map
// from the peer's data, then a polyline, a polygon and a circle drawn from
// the frame's kit-overlay pass, read back through Mesa and checked at the
// places the test projects from the overlays' coordinates.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "map/sdk/src/overlay/KMKOverlayView.h"
#include "map/sdk/src/view/KitOverlays.h"
#include "platform/gl/image.h"
#include "tests/map/sdk/kmkmapview/kmkmapview_fixture.h"

namespace fqtest {
namespace {

using platform::ui::Color;

// The public map view as the overlay views' map view.
class MapGeometry : public KMKBaseView {
 public:
  explicit MapGeometry(KMKMapView* map) : map_(map) {}
  KMMapStatus getIntenalMapStatus() const override { return map_->getIntenalMapStatus(); }
  KMKLocationCoordinate convertPoint_toCoordinateFromView(Point p, const platform::ui::View* v) const override {
    return map_->convertPoint_toCoordinateFromView(p, v);
  }
  Point convertCoordinate_toPointToView(KMKLocationCoordinate c, const platform::ui::View* v) const override {
    return map_->convertCoordinate_toPointToView(c, v);
  }
  KMKMapRect convertRect_toMapRectFromView(const Rect& r, const platform::ui::View* v) const override {
    return map_->convertRect_toMapRectFromView(r, v);
  }
  Rect convertMapRect_toRectToView(const KMKMapRect& m, const platform::ui::View* v) const override {
    return map_->convertMapRect_toRectToView(m, v);
  }

 private:
  KMKMapView* map_;
};

// Runs the views' glRender in the frame's kit-overlay pass, after the
// engine drew its layers, with the frame's context current.
class GLViewsOverlay : public BaseOverlay {
 public:
  using BaseOverlay::BaseOverlay;
  std::vector<std::shared_ptr<KMKOverlayView>> views;
  int frames = 0;
  void draw() override {
    ++frames;
    for (auto& v : views) v->glRender();
  }
};

class OverlayFrameTest : public KMKMapViewTest {
 protected:
  // Frames until the map's units around the centre are drawn.
  void Loaded() {
    platform::foundation::setCurrentClock(nullptr);  // the HTTP client's time-outs run on real time
    auto& manager = KMMapViewManager::sharedInstance();
    auto* c = static_cast<CVMapControl*>(map_->glueView()->controller()->getCMapControl());
    auto* grid = dynamic_cast<CGridLayer*>(reinterpret_cast<CBaseLayer*>(c->GetLayerByName(CVString("map"))));
    ASSERT_NE(grid, nullptr);
    KMMapStatus s = map_->getIntenalMapStatus();
    s.ptCenter = KMPointMake(8192, 4096);
    s.fLevel = 14;
    map_->glueView()->setMapStatus(s);
    auto loaded = [&] {
      CGridData* drawn = grid->DataAt(0);
      return drawn->m_arrUnits.GetSize() >= 4 && drawn->m_arrMissing.GetSize() == 0;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (!loaded() && std::chrono::steady_clock::now() < end) {
      if (auto link = manager.displayLink()) link->step();
      Frame();
      RunLoop::main().runUntil(loaded, 10);
    }
    ASSERT_TRUE(loaded());
  }
  // The frame's pixels as presented, top row first.
  platform::gl::RGBAImage Pixels() {
    auto shown = map_->glueView()->eaglmapview()->displayedPixels();
    return shown ? *shown : platform::gl::RGBAImage{};
  }
  void Write(const platform::gl::RGBAImage& img, const std::string& name) {
    const char* out = std::getenv("FQ_RENDER_OUT");
    platform::gl::writePNG(img, std::string(out ? out : ::testing::TempDir().c_str()) + "/" + name + ".png");
  }
  // The pixel of a point of the map view (scale 2).
  static uint32_t Px(const platform::gl::RGBAImage& img, Point p) {
    return img.pixel(static_cast<int>(std::floor(p.x * 2)), static_cast<int>(std::floor(p.y * 2)));
  }
};

bool Near(uint32_t pixel, const Color& c, int tolerance = 40) {
  const int r = pixel >> 24, g = (pixel >> 16) & 0xff, b = (pixel >> 8) & 0xff;
  return std::abs(r - c.r * 255) <= tolerance && std::abs(g - c.g * 255) <= tolerance &&
         std::abs(b - c.b * 255) <= tolerance;
}

TEST_F(OverlayFrameTest, PolylinePolygonAndCircleOverTheTownsMap) {
  Loaded();
  auto geometry = std::make_shared<MapGeometry>(map_.get());
  // A polyline across the upper part, a square polygon lower left and a
  // circle lower right, given in coordinates of points of the view.
  const KMKLocationCoordinate line[] = {At(40, 100), At(280, 100)};
  auto polyline = KMKPolylineView::initWithOverlay(KMKPolyline::polylineWithCoordinates_count(line, 2));
  polyline->setStrokeColor(Color::magenta());
  polyline->setLineWidth(8);  // points: 16 pixels on this screen
  const KMKLocationCoordinate square[] = {At(40, 260), At(140, 260), At(140, 360), At(40, 360)};
  auto polygon = KMKPolygonView::initWithOverlay(KMKPolygon::polygonWithCoordinates_count(square, 4));
  polygon->setFillColor(Color::blue());
  polygon->setStrokeColor(Color::yellow());
  polygon->setLineWidth(6);
  const KMKLocationCoordinate centre = At(230, 310);
  const KMKLocationCoordinate rim = At(270, 310);
  const double radius = [&] {  // map units
    KMKMapPoint a = KMKMapPointForCoordinate(centre), b = KMKMapPointForCoordinate(rim);
    return std::hypot(a.x - b.x, a.y - b.y);
  }();
  auto circle = KMKCircleView::initWithOverlay(KMKCircle::circleWithCenterCoordinate_radius(centre, radius));
  circle->setFillColor(Color::red());
  ASSERT_TRUE(polyline && polygon && circle);

  auto pass = std::make_shared<GLViewsOverlay>(map_->glueView()->overlayHost());
  for (std::shared_ptr<KMKOverlayView> v : {std::static_pointer_cast<KMKOverlayView>(polyline),
                                            std::static_pointer_cast<KMKOverlayView>(polygon),
                                            std::static_pointer_cast<KMKOverlayView>(circle)}) {
    v->setGeometryDelegate(geometry);
    pass->views.push_back(v);
  }
  Frame();
  const auto before = Pixels();
  ASSERT_EQ(before.width, 640);
  ASSERT_TRUE(map_->glueView()->addOverLay(pass));
  pass->show(true);
  Frame();
  ASSERT_GE(pass->frames, 1);
  auto img = Pixels();
  Write(img, "overlay-frame");
  ASSERT_EQ(img.width, 640);
  ASSERT_EQ(img.height, 960);

  // Where each overlay's coordinates project on the view.
  auto view = [&](KMKLocationCoordinate c) { return map_->convertCoordinate_toPointToView(c, map_.get()); };
  const Point a = view(line[0]), b = view(line[1]);
  int onLine = 0, offLine = 0;
  for (double x = a.x + 6; x <= b.x - 6; x += 3) {
    const double y = a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
    onLine += Near(Px(img, {x, y}), Color::magenta());
    onLine += Near(Px(img, {x, y + 3}), Color::magenta());  // within the half width of 4
    offLine += Near(Px(img, {x, y + 7}), Color::magenta());  // beyond it
  }
  EXPECT_EQ(onLine, 2 * static_cast<int>(std::floor((b.x - a.x - 12) / 3) + 1));
  EXPECT_EQ(offLine, 0);
  // Round caps: 3 points past each end along the line is still drawn.
  EXPECT_TRUE(Near(Px(img, {a.x - 3, a.y}), Color::magenta()));
  EXPECT_TRUE(Near(Px(img, {b.x + 3, b.y}), Color::magenta()));
  EXPECT_FALSE(Near(Px(img, {a.x - 6, a.y}), Color::magenta()));

  // The polygon: blue inside, its yellow outline on the edges (drawn before
  // the fill, which covers its inner half), the map outside.
  const Point q0 = view(square[0]), q2 = view(square[2]);
  for (double fx : {0.2, 0.5, 0.8})
    for (double fy : {0.2, 0.5, 0.8})
      EXPECT_TRUE(Near(Px(img, {q0.x + (q2.x - q0.x) * fx, q0.y + (q2.y - q0.y) * fy}), Color::blue())) << fx << fy;
  EXPECT_TRUE(Near(Px(img, {q0.x - 2, (q0.y + q2.y) / 2}), Color::yellow()));
  EXPECT_TRUE(Near(Px(img, {(q0.x + q2.x) / 2, q2.y + 2}), Color::yellow()));
  EXPECT_EQ(Px(img, {q0.x - 8, (q0.y + q2.y) / 2}), Px(before, {q0.x - 8, (q0.y + q2.y) / 2}));

  // The circle: filled within its radius as the view projects it, the map
  // unchanged beyond.
  const Point o = view(centre);
  const double r = std::hypot(view(rim).x - o.x, view(rim).y - o.y);
  ASSERT_GT(r, 30);
  for (int k = 0; k < 16; ++k) {
    const double t = k * M_PI / 8;
    EXPECT_TRUE(Near(Px(img, {o.x + (r - 3) * std::cos(t), o.y + (r - 3) * std::sin(t)}), Color::red())) << k;
    const Point out{o.x + (r + 3) * std::cos(t), o.y + (r + 3) * std::sin(t)};
    EXPECT_EQ(Px(img, out), Px(before, out)) << k;
  }
  EXPECT_TRUE(Near(Px(img, o), Color::red()));

  // Elsewhere the frame is the map as drawn without the overlays.
  EXPECT_EQ(Px(img, {160, 200}), Px(before, {160, 200}));
  EXPECT_EQ(Px(img, {300, 450}), Px(before, {300, 450}));
  map_->glueView()->removeOverLay(pass);
}

}  // namespace
}  // namespace fqtest
