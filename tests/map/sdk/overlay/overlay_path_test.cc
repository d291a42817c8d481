// Overlay views drawn with 2-D paths: the base's conversions and rects, the
// path view's properties and grown bounds, the circle view's tilt, and the
// views drawn into snapshots, written as PNG, read back and checked pixel by
// pixel against the shapes the test works out (plus one kept reference).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "map/sdk/src/overlay/KMKOverlayPathView.h"
#include "map/sdk/src/overlay/KMKOverlayView.h"
#include "platform/ui/snapshot.h"
#include "tests/support/render_compare.h"

namespace {

using platform::ui::Color;
using platform::ui::Point;
using platform::ui::Rect;

// A map view of 200 x 150 points showing map units linearly: `unit` map
// units a point from `origin` at its top left (map y grows south like view
// y). Conversions to other views go through the view tree.
class ScreenMap : public platform::ui::View, public KMKBaseView {
 public:
  ScreenMap() : View(Rect(0, 0, 200, 150)) { setBackgroundColor(Color::whiteColor()); }
  KMKMapPoint origin = KMKMapPointForCoordinate({39.9, 116.4});
  double unit = 4;
  KMMapStatus status;

  KMKMapPoint At(double x, double y) const { return {origin.x + x * unit, origin.y + y * unit}; }
  Point Own(KMKMapPoint m) const { return {(m.x - origin.x) / unit, (m.y - origin.y) / unit}; }

  KMMapStatus getIntenalMapStatus() const override { return status; }
  KMKLocationCoordinate convertPoint_toCoordinateFromView(Point p, const platform::ui::View* v) const override {
    Point own = convertPoint_fromView(p, v);
    return KMKCoordinateForMapPoint(At(own.x, own.y));
  }
  Point convertCoordinate_toPointToView(KMKLocationCoordinate c, const platform::ui::View* v) const override {
    return convertPoint_toView(Own(KMKMapPointForCoordinate(c)), v);
  }
  KMKMapRect convertRect_toMapRectFromView(const Rect& r, const platform::ui::View* v) const override {
    Rect own = convertRect_fromView(r, v);
    KMKMapPoint o = At(own.x(), own.y());
    return KMKMapRectMake(o.x, o.y, own.width() * unit, own.height() * unit);
  }
  Rect convertMapRect_toRectToView(const KMKMapRect& m, const platform::ui::View* v) const override {
    if (std::isinf(m.origin.x) || std::isinf(m.origin.y)) return Rect(m.origin.x, m.origin.y, 0, 0);
    Point o = Own(m.origin);
    return convertRect_toView(Rect(o.x, o.y, m.size.width / unit, m.size.height / unit), v);
  }
};

// A path view drawing a path the test gives, in view points.
class GivenPathView : public KMKOverlayPathView {
 public:
  using KMKOverlayPathView::KMKOverlayPathView;
  std::function<KMKPathRef()> make;
  int made = 0;
  double zoomScale = -1;
  void createPath() override {
    ++made;
    if (make) setPath(make());
  }
  void drawMapRect_zoomScale_inContext(const KMKMapRect& m, double z, platform::ui::GraphicsContext& ctx) override {
    zoomScale = z;
    KMKOverlayPathView::drawMapRect_zoomScale_inContext(m, z, ctx);
  }
};

// An overlay covering a map rect.
class RectOverlay : public KMKOverlay {
 public:
  explicit RectOverlay(KMKMapRect r) : rect(r) {}
  KMKMapRect rect;
  KMKMapRect boundingMapRect() override { return rect; }
};

std::shared_ptr<platform::ui::Path> Square(double x0, double y0, double x1, double y1) {
  auto p = std::make_shared<platform::ui::Path>();
  p->addLines({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
  p->closeSubpath();
  return p;
}

TEST(OverlayViewGeometry, RectsAndConversions) {
  auto map = std::make_shared<ScreenMap>();
  auto view = std::make_shared<KMKOverlayView>(nullptr);
  // Without a map view every value passes unchanged.
  EXPECT_EQ(view->rectForMapRect(KMKMapRectMake(5, 6, 0, 0)), Rect(5, 6, 0, 0));
  EXPECT_EQ(view->pointForMapPoint({7, 8}), (Point{7, 8}));
  EXPECT_EQ(view->mapPointForPoint({7, 8}).y, 8);
  EXPECT_EQ(view->mapRectForRect(Rect(1, 2, 3, 4)).size.height, 4);

  map->addSubview(view);
  view->setFrame(Rect(20, 30, 100, 50));
  view->setGeometryDelegate(map);
  // In the view's own points.
  Rect r = view->rectForMapRect(KMKMapRectMake(map->At(40, 50).x, map->At(40, 50).y, 40, 0));
  EXPECT_NEAR(r.x(), 20, 1e-9);
  EXPECT_NEAR(r.y(), 20, 1e-9);
  EXPECT_NEAR(r.width(), 10, 1e-9);
  EXPECT_EQ(r.height(), 1);  // a line along x keeps one point of height
  r = view->rectForMapRect(KMKMapRectMake(map->At(40, 50).x, map->At(40, 50).y, 0, 8));
  EXPECT_EQ(r.width(), 1);
  EXPECT_NEAR(r.height(), 2, 1e-9);
  // The null rect is answered as the map view converts it.
  r = view->rectForMapRect(KMKMapRectNull);
  EXPECT_TRUE(std::isinf(r.x()));
  EXPECT_EQ(r.width(), 0);
  EXPECT_EQ(r.height(), 0);
  Point p = view->pointForMapPoint(map->At(30, 40));
  // Through coordinates, which keep about a map unit (a quarter point).
  EXPECT_NEAR(p.x, 10, 0.3);
  EXPECT_NEAR(p.y, 10, 0.3);
  KMKMapPoint back = view->mapPointForPoint(p);
  EXPECT_NEAR(back.x, map->At(30, 40).x, 2.5);
  EXPECT_NEAR(back.y, map->At(30, 40).y, 2.5);
}

TEST(OverlayPathView, DefaultsAndGrownBounds) {
  GivenPathView v(nullptr);
  EXPECT_FALSE(v.fillColor());
  EXPECT_FALSE(v.strokeColor());
  EXPECT_EQ(v.lineWidth(), 0);
  EXPECT_EQ(v.lineJoin(), 1);
  EXPECT_EQ(v.lineCap(), 1);
  EXPECT_EQ(v.miterLimit(), 10.0);
  EXPECT_EQ(v.lineDashPhase(), 0);
  EXPECT_FALSE(v.lineDashPattern());
  EXPECT_FALSE(v.path());
  EXPECT_TRUE(v.canDrawMapRect_zoomScale(KMKMapRectWorld, 1));
  EXPECT_FALSE(v.respondsToGlRender());

  v.setLineWidth(2);
  // Through the base, as the map view sets frames.
  static_cast<KMKOverlayView&>(v).setFrame(Rect(10, 10, 100, 50));
  EXPECT_EQ(v.bounds(), Rect(-2, -2, 104, 54));
  EXPECT_EQ(v.center(), (Point{60, 35}));
}

TEST(OverlayPathView, PathsAreSharedAndDroppedOnRedraw) {
  auto map = std::make_shared<ScreenMap>();
  auto overlay = std::make_shared<RectOverlay>(KMKMapRectMake(map->At(0, 0).x, map->At(0, 0).y, 400, 400));
  auto v = std::make_shared<GivenPathView>(overlay);
  map->addSubview(v);
  v->setGeometryDelegate(map);
  v->setFrame(Rect(0, 0, 100, 100));
  auto given = Square(10, 10, 50, 50);
  v->make = [given] { return given; };
  v->setStrokeColor(Color::red());
  platform::ui::snapshotView(*map, 1);
  EXPECT_EQ(v->made, 1);
  EXPECT_EQ(v->path(), given);
  platform::ui::snapshotView(*map, 1);
  EXPECT_EQ(v->made, 1);  // kept until asked to draw again
  v->setNeedsDisplayInMapRect(overlay->rect);
  EXPECT_FALSE(v->path());
  EXPECT_TRUE(v->needsDisplay());
  platform::ui::snapshotView(*map, 1);
  EXPECT_EQ(v->made, 2);
  // The GL views hold a path given to them with the giver: dropping either
  // leaves the other's intact.
  auto line = KMKPolylineView::initWithPolyline(nullptr);
  auto path = Square(0, 0, 1, 1);
  line->setPath(path);
  EXPECT_EQ(path.use_count(), 2);
  line->invalidatePath();
  EXPECT_EQ(path.use_count(), 1);
  line->setPath(path);
  line.reset();
  EXPECT_EQ(path.use_count(), 1);
  EXPECT_FALSE(path->isEmpty());
}

TEST(OverlayPathView, ZoomScaleOfTheWholeLevel) {
  auto map = std::make_shared<ScreenMap>();
  auto v = std::make_shared<GivenPathView>(nullptr);
  v->setFrame(Rect(0, 0, 10, 10));
  platform::ui::snapshotView(*v, 1);
  EXPECT_EQ(v->zoomScale, static_cast<float>(1 / std::exp2(18)));  // level 0 without a map view
  v->setGeometryDelegate(map);
  for (double level : {16.0, 16.7}) {
    map->status.fLevel = static_cast<float>(level);
    platform::ui::snapshotView(*v, 1);
    EXPECT_EQ(v->zoomScale, 0.25) << level;
  }
}

TEST(OverlayViews, CircleTiltsWithTheMap) {
  auto circle = KMKCircle::circleWithCenterCoordinate_radius({39.9, 116.4}, 100);
  auto v = KMKCircleView::initWithCircle(circle);
  v->setUserInteractionEnabled(false);
  v->update3DView_overlook(0, 30);
  EXPECT_TRUE(v->isUserInteractionEnabled());
  const auto want = platform::ui::Transform3D::rotation(static_cast<float>(30 * M_PI / -180), 1, 0, 0);
  EXPECT_EQ(v->layer().transform, want);
  EXPECT_NEAR(v->layer().transform.m[1][1], std::cos(M_PI / 6), 1e-6);
  EXPECT_NEAR(v->layer().transform.m[1][2], -std::sin(M_PI / 6), 1e-6);
  v->update3DView_overlook(0, 0);
  EXPECT_TRUE(v->layer().transform.isIdentity());
  v->update3DView_overlook(5, 0);  // turned only: tilted by 0
  EXPECT_TRUE(v->layer().transform.isIdentity());
  // Only the circle view tilts.
  auto line = KMKPolylineView::initWithPolyline(nullptr);
  line->update3DView_overlook(0, 30);
  EXPECT_TRUE(line->layer().transform.isIdentity());
}

// ---- pictures ----

constexpr double kScale = 2;  // pixels a point

class PathPicture : public ::testing::Test {
 protected:
  void SetUp() override { map_ = std::make_shared<ScreenMap>(); }
  // Shows `v` for its overlay as the map view does: frame of the overlay's
  // rect in the map view, then a redraw of that rect.
  void Show(const std::shared_ptr<KMKOverlayView>& v) {
    map_->addSubview(v);
    v->setGeometryDelegate(map_);
    KMKMapRect m = v->overlay()->boundingMapRect();
    v->setFrame(map_->convertMapRect_toRectToView(m, map_.get()));
    v->setNeedsDisplayInMapRect(m);
  }
  // The map view's snapshot as PNG bytes, written for people to look at and
  // decoded again.
  std::shared_ptr<platform::ui::Image> Picture(const std::string& name) {
    auto shot = platform::ui::snapshotView(*map_, kScale);
    std::vector<uint8_t> png = shot->pngData();
    const char* out = std::getenv("FQ_RENDER_OUT");
    std::string dir = out ? out : ::testing::TempDir();
    shot->writeToFile(dir + "/overlay-path-" + name + ".png");
    return platform::ui::Image::fromData(png);
  }
  // Every pixel whose centre and surroundings (1.5 points) agree on the
  // colour `expected` answers (in map-view points) must have it; none means
  // not checked there. Answers the pixels checked of colours other than white.
  int Check(const platform::ui::Image& img, const std::function<std::optional<Color>(double, double)>& expected) {
    int wrong = 0, coloured = 0;
    for (int py = 0; py < img.pixelHeight(); ++py) {
      for (int px = 0; px < img.pixelWidth(); ++px) {
        double x = (px + 0.5) / kScale, y = (py + 0.5) / kScale;
        std::optional<Color> want = expected(x, y);
        bool sure = true;
        for (double dx : {-1.5, 0.0, 1.5})
          for (double dy : {-1.5, 0.0, 1.5}) sure = sure && expected(x + dx, y + dy) == want;
        if (!sure || !want) continue;
        const Color& c = *want;
        uint32_t p = img.pixelAt(px, py);
        int r = p >> 24, g = (p >> 16) & 0xff, b = (p >> 8) & 0xff;
        bool ok = std::abs(r - c.r * 255) < 24 && std::abs(g - c.g * 255) < 24 && std::abs(b - c.b * 255) < 24;
        if (!ok && wrong < 5) ADD_FAILURE() << "pixel " << px << "," << py << " is " << std::hex << p;
        wrong += !ok;
        coloured += c != Color::whiteColor();
      }
    }
    EXPECT_EQ(wrong, 0);
    return coloured;
  }
  std::shared_ptr<ScreenMap> map_;
};

double SegDist(double x, double y, Point a, Point b) {
  double vx = b.x - a.x, vy = b.y - a.y;
  double t = std::clamp(((x - a.x) * vx + (y - a.y) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
  return std::hypot(x - a.x - t * vx, y - a.y - t * vy);
}

TEST_F(PathPicture, PolylineStrokedWithRoundCapsAndJoins) {
  // An L: east along y = 40, then south along x = 150 (map-view points).
  const Point a{30, 40}, b{150, 40}, c{150, 120};
  const KMKMapPoint pts[] = {map_->At(a.x, a.y), map_->At(b.x, b.y), map_->At(c.x, c.y)};
  auto v = KMKPolylineView::initWithOverlay(KMKPolyline::polylineWithPoints_count(pts, 3));
  v->setStrokeColor(Color::red());
  v->setFillColor(Color::blue());  // a line is never filled
  v->setLineWidth(10);
  Show(v);
  // The bounds grow around the frame so the stroke's outer half shows.
  auto img = Picture("polyline");
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixelWidth(), 400);
  int red = Check(*img, [&](double x, double y) -> std::optional<Color> {
    if (SegDist(x, y, a, b) <= 5 || SegDist(x, y, b, c) <= 5) return Color::red();
    return Color::whiteColor();
  });
  EXPECT_GT(red, 4 * 190 * 10 * 0.6);
  // Round caps: a point 4.5 from the first vertex behind it is red, one at
  // 4.5 diagonally off the corner too (a mitre would cover 5.5 there).
  EXPECT_GT(img->pixelAt(static_cast<int>((a.x - 4.2) * kScale), static_cast<int>(a.y * kScale)) >> 24, 200u);
  const uint32_t beyond = img->pixelAt(static_cast<int>((b.x + 4.6) * kScale), static_cast<int>((b.y - 4.6) * kScale));
  EXPECT_GT((beyond >> 8) & 0xff, 200u) << std::hex << beyond;  // white: the round join leaves the corner
}

TEST_F(PathPicture, PathViewFillsThenStrokesInsideItsClip) {
  // A square path view over (40, 30)-(120, 110) filled blue with a red
  // dashed outline 6 wide; the path runs past the overlay's rect on the
  // right, where the clip (rect grown by the line width) cuts it.
  auto overlay = std::make_shared<RectOverlay>(KMKMapRectMake(map_->At(40, 30).x, map_->At(40, 30).y, 80 * 4, 80 * 4));
  auto v = std::make_shared<GivenPathView>(overlay);
  v->make = [] { return Square(0, 0, 120, 80); };  // view points: the frame's origin is (40, 30)
  v->setFillColor(Color::blue());
  v->setStrokeColor(Color::red());
  v->setLineWidth(6);
  v->setLineCap(0);
  v->setLineDashPattern(std::vector<double>{20, 20});
  Show(v);
  auto img = Picture("path-view");
  ASSERT_TRUE(img);
  // The view draws its bounds (the frame grown by 6: x up to 86 in its own
  // points), clipped to their map rect grown by 6 again: map-view x up to
  // 40 + 86 + 6.
  const double clipRight = 40 + 86 + 6;
  int coloured = Check(*img, [&](double x, double y) -> std::optional<Color> {
    if (x > clipRight) return Color::whiteColor();
    bool nearOtherEdge = std::fabs(x - 40) <= 3 || std::fabs(y - 110) <= 3;
    if (nearOtherEdge && y >= 27 && y <= 113 && x >= 37) return std::nullopt;  // not asserted
    if (std::fabs(y - 30) <= 3 && x >= 40) {
      // The top edge from (40, 30) east, dashed 20 on and 20 off.
      if (std::fmod(x - 40, 40) < 20) return Color::red();
      return y > 30 ? Color::blue() : Color::whiteColor();
    }
    if (x >= 40 && y >= 30 && y <= 110) return Color::blue();
    return Color::whiteColor();
  });
  EXPECT_GT(coloured, 4 * 90 * 70);
  // Beyond the clip nothing is drawn, though the path goes on to x = 160.
  const uint32_t cut = img->pixelAt(static_cast<int>((clipRight + 4) * kScale), static_cast<int>(70 * kScale));
  EXPECT_EQ(cut, 0xffffffffu) << std::hex << cut;
}

TEST_F(PathPicture, NoColourPaintsNothingOfItsPart) {
  // Stroke only: the inside stays white (no fill in a default colour); fill
  // only: no outline.
  auto overlay = std::make_shared<RectOverlay>(KMKMapRectMake(map_->At(20, 20).x, map_->At(20, 20).y, 60 * 4, 60 * 4));
  auto strokeOnly = std::make_shared<GivenPathView>(overlay);
  strokeOnly->make = [] { return Square(0, 0, 60, 60); };
  strokeOnly->setStrokeColor(Color::red());
  strokeOnly->setLineWidth(4);
  Show(strokeOnly);
  auto overlay2 = std::make_shared<RectOverlay>(KMKMapRectMake(map_->At(110, 20).x, map_->At(110, 20).y, 60 * 4, 60 * 4));
  auto fillOnly = std::make_shared<GivenPathView>(overlay2);
  fillOnly->make = [] { return Square(0, 0, 60, 60); };
  fillOnly->setFillColor(Color::blue());
  fillOnly->setLineWidth(4);
  Show(fillOnly);
  auto img = Picture("no-colour");
  ASSERT_TRUE(img);
  Check(*img, [&](double x, double y) -> std::optional<Color> {
    bool inA = x >= 20 && x <= 80 && y >= 20 && y <= 80;
    bool edgeA = inA && (x <= 22 || x >= 78 || y <= 22 || y >= 78);
    if (edgeA || (!inA && x >= 18 && x <= 82 && y >= 18 && y <= 82)) return Color::red();
    if (inA) return Color::whiteColor();
    if (x >= 110 && x <= 170 && y >= 20 && y <= 80) return Color::blue();
    return Color::whiteColor();
  });
}

TEST_F(PathPicture, PolygonByEvenOddAndCircleDisc) {
  // A five-pointed star drawn through every second vertex: the even-odd
  // rule leaves its centre pentagon empty.
  const Point centre{60, 75};
  const double R = 55;
  std::vector<KMKMapPoint> star;
  std::vector<Point> starPts;
  for (int i = 0; i < 5; ++i) {
    double t = -M_PI / 2 + i * 4 * M_PI / 5;
    starPts.push_back({centre.x + R * std::cos(t), centre.y + R * std::sin(t)});
    star.push_back(map_->At(starPts.back().x, starPts.back().y));
  }
  auto polygon = KMKPolygonView::initWithOverlay(KMKPolygon::polygonWithPoints_count(star.data(), star.size()));
  polygon->setFillColor(Color::blue());
  Show(polygon);
  // A circle of radius 30 points around (150, 75).
  const double r = 30;
  auto circle = KMKCircle::circleWithMapRect(
      KMKMapRectMake(map_->At(150 - r, 75 - r).x, map_->At(150 - r, 75 - r).y, 2 * r * 4, 2 * r * 4));
  auto disc = KMKCircleView::initWithOverlay(circle);
  disc->setFillColor(Color::red());
  Show(disc);
  // The circle's outline as drawn: its radius measured from its points.
  Point first = map_->Own(circle->points().front());
  const double drawnR = std::hypot(first.x - 150, first.y - 75);
  ASSERT_NEAR(drawnR, r, 1.5);
  auto img = Picture("polygon-circle");
  ASSERT_TRUE(img);
  // Winding number of the star around (x, y): 1 in the tips, 2 in the centre.
  auto winding = [&](double x, double y) {
    double sum = 0;
    for (int i = 0; i < 5; ++i) {
      Point p = starPts[i], q = starPts[(i + 1) % 5];
      double a1 = std::atan2(p.y - y, p.x - x), a2 = std::atan2(q.y - y, q.x - x);
      double d = a2 - a1;
      while (d > M_PI) d -= 2 * M_PI;
      while (d < -M_PI) d += 2 * M_PI;
      sum += d;
    }
    return static_cast<int>(std::lround(std::fabs(sum) / (2 * M_PI)));
  };
  int coloured = Check(*img, [&](double x, double y) -> std::optional<Color> {
    if (std::hypot(x - 150, y - 75) <= drawnR - 0.5) return Color::red();
    if (std::hypot(x - 150, y - 75) <= drawnR + 0.5) return std::nullopt;
    int w = winding(x, y);
    if (w == 1) return Color::blue();
    return Color::whiteColor();  // outside, and the centre under even-odd
  });
  EXPECT_GT(coloured, 4000);
  const uint32_t mid = img->pixelAt(static_cast<int>(centre.x * kScale), static_cast<int>(centre.y * kScale));
  EXPECT_EQ(mid, 0xffffffffu) << std::hex << mid;
  // The whole scene against its kept picture, for changes the shapes above
  // do not catch (antialiasing, dash phase).
  platform::gl::RGBAImage pixels;
  pixels.width = img->pixelWidth();
  pixels.height = img->pixelHeight();
  for (int y = 0; y < pixels.height; ++y)
    for (int x = 0; x < pixels.width; ++x)
      for (int k = 3; k >= 0; --k) pixels.pixels.push_back(static_cast<uint8_t>(img->pixelAt(x, y) >> (8 * k)));
  EXPECT_TRUE(fqtest::MatchesReference(pixels, "tests/map/sdk/overlay/reference/path-polygon-circle.png"));
}

}  // namespace
