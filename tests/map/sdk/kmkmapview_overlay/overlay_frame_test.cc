// A polyline, a polygon and a circle on the map view's overlay list, drawn
// by their GL views inside a real frame of the town's map and read back
// through Mesa: each overlay's colour where the test projects its
// coordinates (stroke widths, round caps, the outline around the fill, the
// circle's radius) and the map as drawn without them everywhere else.
#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/map/sdk/kmkmapview_overlay/overlay_fixture.h"

namespace fqtest {
namespace {

using platform::ui::Color;

TEST_F(MapOverlayTest, PolylinePolygonAndCircleWhereTheirCoordinatesProject) {
  // Over the town until its roads are drawn (a pixel of the middle row or
  // column that is not the ground's colour); the map data's HTTP client
  // keeps real time.
  platform::foundation::setCurrentClock(nullptr);
  Move(8192, 4096);
  ShowMap();
  auto roads = [&] {
    const uint32_t ground = PixelAt(Point{5, 5});
    for (double t = 0; t < 320; t += 2)
      if (PixelAt(Point{t, 240}) != ground || PixelAt(Point{160, t * 1.5}) != ground) return true;
    return false;
  };
  ASSERT_TRUE(FramesUntil(roads)) << "no roads drawn";
  // Given in coordinates of view points: a line across the upper part, a
  // square lower left, a circle of 40 points lower right.
  const KMKLocationCoordinate line[] = {At(40, 100), At(280, 100)};
  auto polyline = KMKPolyline::polylineWithCoordinates_count(line, 2);
  const KMKLocationCoordinate square[] = {At(40, 260), At(140, 260), At(140, 360), At(40, 360)};
  auto polygon = KMKPolygon::polygonWithCoordinates_count(square, 4);
  const KMKLocationCoordinate centre = At(230, 310), rim = At(270, 310);
  const KMKMapPoint c0 = KMKMapPointForCoordinate(centre), c1 = KMKMapPointForCoordinate(rim);
  auto circle = KMKCircle::circleWithCenterCoordinate_radius(centre, std::hypot(c1.x - c0.x, c1.y - c0.y));
  overlays_->makeOverlayView = [](const std::shared_ptr<KMKOverlay>& o) -> std::shared_ptr<KMKOverlayView> {
    if (auto v = KMKPolylineView::initWithOverlay(o)) {
      v->setStrokeColor(Color::magenta());
      v->setLineWidth(8);  // 16 pixels on this screen
      return v;
    }
    if (auto v = KMKPolygonView::initWithOverlay(o)) {
      v->setFillColor(Color::blue());
      v->setStrokeColor(Color::yellow());
      v->setLineWidth(6);
      return v;
    }
    auto v = KMKCircleView::initWithOverlay(o);
    if (v) v->setFillColor(Color::red());
    return v;
  };
  const auto before = Shown();
  map_->addOverlays({polyline, polygon, circle});
  Frame();
  const auto img = Shown();
  ASSERT_EQ(img.width, 640);
  ASSERT_EQ(img.height, 960);
  const char* out = std::getenv("FQ_RENDER_OUT");
  platform::gl::writePNG(img, std::string(out ? out : ::testing::TempDir().c_str()) + "/overlay-frame-shapes.png");
  auto px = [](const platform::gl::RGBAImage& i, Point p) {
    return i.pixel(static_cast<int>(std::floor(2 * p.x)), static_cast<int>(std::floor(2 * p.y)));
  };
  auto is = [](uint32_t p, const Color& c) {
    return IsColour(p, static_cast<int>(c.r * 255), static_cast<int>(c.g * 255), static_cast<int>(c.b * 255));
  };
  auto view = [&](KMKLocationCoordinate c) { return map_->convertCoordinate_toPointToView(c, map_.get()); };

  // The line: its colour within the half width of 4 points, none at 7.
  const Point a = view(line[0]), b = view(line[1]);
  int on = 0, off = 0, steps = 0;
  for (double x = a.x + 6; x <= b.x - 6; x += 3, ++steps) {
    const double y = a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
    on += is(px(img, {x, y}), Color::magenta()) + is(px(img, {x, y - 3}), Color::magenta());
    off += is(px(img, {x, y + 7}), Color::magenta());
  }
  EXPECT_EQ(on, 2 * steps);
  EXPECT_EQ(off, 0);
  // Round caps: 3 points beyond each end on the line, not 6.
  EXPECT_TRUE(is(px(img, {a.x - 3, a.y}), Color::magenta()));
  EXPECT_TRUE(is(px(img, {b.x + 3, b.y}), Color::magenta()));
  EXPECT_FALSE(is(px(img, {a.x - 6, a.y}), Color::magenta()));

  // The polygon: blue inside; the yellow outline, drawn first, shows only
  // its outer half; the map beyond it unchanged.
  const Point q0 = view(square[0]), q2 = view(square[2]);
  for (double fx : {0.1, 0.5, 0.9})
    for (double fy : {0.1, 0.5, 0.9})
      EXPECT_TRUE(is(px(img, {q0.x + (q2.x - q0.x) * fx, q0.y + (q2.y - q0.y) * fy}), Color::blue())) << fx << "," << fy;
  const double midY = (q0.y + q2.y) / 2, midX = (q0.x + q2.x) / 2;
  EXPECT_TRUE(is(px(img, {q0.x - 2, midY}), Color::yellow()));
  EXPECT_TRUE(is(px(img, {midX, q2.y + 2}), Color::yellow()));
  EXPECT_TRUE(is(px(img, {q2.x + 2, midY}), Color::yellow()));
  EXPECT_EQ(px(img, {q0.x - 8, midY}), px(before, {q0.x - 8, midY}));

  // The circle: red within its radius as the view projects it, the map
  // unchanged just beyond, all around.
  const Point o = view(centre);
  const double r = std::hypot(view(rim).x - o.x, view(rim).y - o.y);
  ASSERT_NEAR(r, 40, 1);
  EXPECT_TRUE(is(px(img, o), Color::red()));
  for (int k = 0; k < 16; ++k) {
    const double t = k * M_PI / 8;
    EXPECT_TRUE(is(px(img, {o.x + (r - 3) * std::cos(t), o.y + (r - 3) * std::sin(t)}), Color::red())) << k;
    const Point beyond{o.x + (r + 3) * std::cos(t), o.y + (r + 3) * std::sin(t)};
    EXPECT_EQ(px(img, beyond), px(before, beyond)) << k;
  }
  // Away from the overlays the frame is the map as drawn without them.
  for (Point p : {Point{160, 200}, Point{300, 450}, Point{20, 20}}) EXPECT_EQ(px(img, p), px(before, p));
}

}  // namespace
}  // namespace fqtest
