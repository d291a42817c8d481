// Overlay line and region drawing: the strip, cap and triangulation geometry,
// and pictures drawn through Mesa into a GL ES 1.1 surface, checked pixel by
// pixel against the shapes the test works out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/sdk/src/overlay/KMKOverlayView.h"
#include "map/sdk/src/overlay/OverlayRender.h"
#include "platform/gl/context.h"
#include "platform/gl/gl.h"
#include "platform/gl/image.h"
#include "platform/gl/surface.h"
#include "tests/map/sdk/overlay/status_map.h"

namespace {

using kmk_overlay::Vertex;
using platform::ui::Color;

double Dist(const Vertex& a, double x, double y) { return std::hypot(a.x - x, a.y - y); }

// ---- geometry ----

TEST(LineStrip, InnerVertexPairsFollowTheTurn) {
  // h = 1 throughout; the middle vertex is at the origin.
  struct Case {
    const char* name;
    Vertex a, b;
    size_t vertices;  // 6: one mitred pair; 8: two normal pairs
    double middleDistance;
  };
  const double s60 = std::sin(M_PI / 3);
  const Case cases[] = {
      {"straight", {-10, 0, 0}, {10, 0, 0}, 6, 1.0},
      {"120 degrees", {-10, 0, 0}, {static_cast<float>(10 * std::cos(M_PI / 3)), static_cast<float>(10 * s60), 0}, 6,
       1 / s60},
      // West then north: d is -pi/2 in double, just inside the widened bound.
      {"right angle west-north", {-10, 0, 0}, {0, 10, 0}, 8, 1.0},
      // East then north: d is -3pi/2 + ... beyond the widened 3pi/2 bound.
      {"right angle east-south", {10, 0, 0}, {0, -10, 0}, 8, 1.0},
      {"doubling back", {-10, 0, 0}, {-10, 0.01f, 0}, 8, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Vertex pts[] = {c.a, {0, 0, 0}, c.b};
    std::vector<Vertex> out;
    kmk_overlay::BuildLineStrip(out, pts, 3, 2.0f);
    ASSERT_EQ(out.size(), c.vertices);
    EXPECT_NEAR(Dist(out[2], 0, 0), c.middleDistance, 1e-4);
    EXPECT_NEAR(Dist(out[3], 0, 0), c.middleDistance, 1e-4);
    if (c.vertices == 6) {
      // The mitred pair lies on the bisector, on opposite sides.
      EXPECT_NEAR(out[2].x + out[3].x, 0, 1e-4);
      EXPECT_NEAR(out[2].y + out[3].y, 0, 1e-4);
    }
    // End pairs straddle their end points at distance h.
    EXPECT_NEAR(Dist(out[0], c.a.x, c.a.y), 1, 1e-4);
    EXPECT_NEAR(Dist(out.back(), c.b.x, c.b.y), 1, 1e-4);
  }
}

TEST(LineStrip, RightAnglesAtTheSinglePrecisionBounds) {
  // 2pi taken in single precision puts south at 4.7123891552: west then
  // south turns by a little more than pi/2, inside the mitre range; north
  // then west by pi/2 in double, below the widened bound; east and south
  // differ by more than the widened 3pi/2 either way.
  struct Case {
    Vertex a, b;
    size_t vertices;
  };
  const Case cases[] = {
      {{-10, 0, 0}, {0, -10, 0}, 6},  // d = 4.7123891552 - pi > 1.5707963705
      {{0, 10, 0}, {-10, 0, 0}, 8},   // d = pi - pi/2 = 1.5707963268 < 1.5707963705
      {{0, -10, 0}, {10, 0, 0}, 8},   // d = 0 - 4.7123891552 < -4.71238899231
      {{10, 0, 0}, {0, -10, 0}, 8},   // d = 4.7123891552 > 4.71238899231
  };
  for (const auto& c : cases) {
    const Vertex pts[] = {c.a, {0, 0, 0}, c.b};
    std::vector<Vertex> out;
    kmk_overlay::BuildLineStrip(out, pts, 3, 2.0f);
    EXPECT_EQ(out.size(), c.vertices) << c.a.x << "," << c.a.y << " -> " << c.b.x << "," << c.b.y;
  }
}

TEST(LineStrip, EqualConsecutivePointsCollapseOnePair) {
  const Vertex pts[] = {{0, 0, 0}, {5, 0, 0}, {5, 0, 0}, {5, 5, 0}};
  std::vector<Vertex> out;
  kmk_overlay::BuildLineStrip(out, pts, 4, 2.0f);
  // Both inner vertices border the zero-length segment: two pairs each.
  ASSERT_EQ(out.size(), 12u);
  // The zero-length segment's pairs sit on the point itself.
  EXPECT_NEAR(Dist(out[4], 5, 0), 0, 1e-3);
  EXPECT_NEAR(Dist(out[5], 5, 0), 0, 1e-3);
  for (const auto& v : out) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
}

TEST(LineStrip, FewerThanTwoPointsBuildNothing) {
  const Vertex one{1, 1, 0};
  std::vector<Vertex> out;
  kmk_overlay::BuildLineStrip(out, &one, 1, 2.0f);
  EXPECT_TRUE(out.empty());
}

// Distance from (x, y) to the polyline through `pts`.
double PolylineDist(double x, double y, const std::vector<Vertex>& pts);

TEST(RoundCap, HalfDiscFacesAwayFromTheNeighbour) {
  struct Case {
    Vertex neighbour;
    double facingX, facingY;  // direction the half disc lies in
  };
  // Straight above: dx counts as 1e-5, the disc lies below.
  const Case cases[] = {{{10, 0, 0}, -1, 0}, {{-10, 0, 0}, 1, 0}, {{0, 10, 0}, 0, -1}, {{3, -4, 0}, -0.6, 0.8},
                        {{0, -10, 0}, 0, 1}, {{0, 0, 0}, -1, 0}};
  for (const auto& c : cases) {
    std::vector<Vertex> cap;
    kmk_overlay::BuildRoundCap(cap, {0, 0, 0}, c.neighbour, 4.0f);
    // Half a turn in steps of one degree summed in single precision.
    EXPECT_GE(cap.size(), 180u);
    EXPECT_LE(cap.size(), 181u);
    for (size_t i = 0; i < cap.size(); ++i) {
      const Vertex& v = cap[i];
      EXPECT_NEAR(std::hypot(v.x, v.y), 2.0, 1e-4);
      EXPECT_GE(v.x * c.facingX + v.y * c.facingY, -0.05) << c.neighbour.x << "," << c.neighbour.y;
      // One degree from the vertex before.
      if (i) {
        EXPECT_NEAR(std::hypot(v.x - cap[i - 1].x, v.y - cap[i - 1].y), 2 * 2 * std::sin(M_PI / 360), 1e-4);
      }
    }
  }
}

// Area of the batches' triangles.
double Area(const std::vector<kmk_overlay::TriangleBatch>& batches) {
  double area = 0;
  for (const auto& b : batches) {
    for (size_t i = 0; i + 2 < b.indices.size(); i += 3) {
      const Vertex &p = b.vertices[b.indices[i]], &q = b.vertices[b.indices[i + 1]], &r = b.vertices[b.indices[i + 2]];
      area += std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) / 2;
    }
  }
  return area;
}

TEST(Triangulate, RegionsAndBatches) {
  const Vertex square[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  auto b = kmk_overlay::TriangulateRegion(square, 4);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_NEAR(Area(b), 100, 1e-3);
  // An L shape: concave, area 75.
  const Vertex ell[] = {{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {5, 5, 0}, {5, 10, 0}, {0, 10, 0}};
  EXPECT_NEAR(Area(kmk_overlay::TriangulateRegion(ell, 6)), 75, 1e-3);
  EXPECT_TRUE(kmk_overlay::TriangulateRegion(square, 2).empty());
  // A polygon of many vertices cut into batches of at most 7 keeps its area.
  std::vector<Vertex> round;
  for (int i = 0; i < 200; ++i)
    round.push_back({static_cast<float>(50 * std::cos(i * M_PI / 100)), static_cast<float>(50 * std::sin(i * M_PI / 100)), 0});
  auto whole = kmk_overlay::TriangulateRegion(round.data(), round.size());
  auto cut = kmk_overlay::TriangulateRegion(round.data(), round.size(), 7);
  EXPECT_GT(cut.size(), 10u);
  for (const auto& c : cut) EXPECT_LE(c.vertices.size(), 7u);
  EXPECT_NEAR(Area(cut), Area(whole), 1e-2);
  EXPECT_NEAR(Area(whole), 100 * 50 * 50 * std::sin(M_PI / 100), 1);
}

TEST(GLViews, KindChecks) {
  const KMKMapPoint pts[] = {{0, 0}, {10, 0}, {10, 10}};
  std::shared_ptr<KMKOverlay> line = KMKPolyline::polylineWithPoints_count(pts, 3);
  std::shared_ptr<KMKOverlay> area = KMKPolygon::polygonWithPoints_count(pts, 3);
  std::shared_ptr<KMKOverlay> circle = KMKCircle::circleWithCenterCoordinate_radius({39.9, 116.4}, 100);
  std::shared_ptr<KMKOverlay> arc = KMKArcline::arclineWithPoints(pts);
  EXPECT_TRUE(KMKPolylineView::initWithOverlay(line));
  EXPECT_FALSE(KMKPolylineView::initWithOverlay(area));
  EXPECT_TRUE(KMKPolylineView::initWithPolyline(area));  // no check
  EXPECT_TRUE(KMKPolygonView::initWithOverlay(area));
  EXPECT_FALSE(KMKPolygonView::initWithOverlay(line));
  EXPECT_TRUE(KMKCircleView::initWithOverlay(circle));
  EXPECT_FALSE(KMKCircleView::initWithOverlay(area));
  EXPECT_TRUE(KMKArclineView::initWithOverlay(arc));
  EXPECT_FALSE(KMKArclineView::initWithOverlay(line));
  auto v = KMKPolylineView::initWithOverlay(line);
  EXPECT_EQ(v->polyline(), line);
  EXPECT_TRUE(v->respondsToGlRender());
  EXPECT_FALSE(v->strokeColor());
  EXPECT_EQ(v->lineWidth(), 0);
  EXPECT_FALSE(v->delegate());
}

// ---- pictures ----

constexpr int kSize = 128;
constexpr double kLevel = 16;  // 4 map units a pixel

using fqtest::StatusMap;

class OverlayPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = platform::gl::GLContext::create(platform::gl::kGLRenderingAPIOpenGLES1);
    ASSERT_TRUE(ctx_);
    ASSERT_TRUE(ctx_->makeCurrent());
    surface_ = std::make_unique<platform::gl::GLSurface>(kSize, kSize, 1);
    surface_->setContext(ctx_);
    ASSERT_TRUE(surface_->setFramebuffer());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(-kSize / 2.0f, kSize / 2.0f, -kSize / 2.0f, kSize / 2.0f, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
    platform::gl::Clear(GL_COLOR_BUFFER_BIT);
    map_ = std::make_shared<StatusMap>();
    map_->status.fLevel = kLevel;
    map_->status.ptCenter = GeoToMercator(KMPoint{116.40, 39.90});
  }
  void TearDown() override {
    surface_.reset();
    platform::gl::GLContext::clearCurrent();
  }
  // The map point drawn at pixel offset (x, y) from the centre, y up.
  KMKMapPoint At(double x, double y) const {
    double unit = std::exp2(18 - map_->status.fLevel);
    KMPoint geo = MercatorToGeo(KMPoint{map_->status.ptCenter.x + x * unit, map_->status.ptCenter.y + y * unit});
    return KMKMapPointForCoordinate({geo.y, geo.x});
  }
  std::shared_ptr<KMKOverlayView> View() {
    auto v = std::make_shared<KMKOverlayView>(nullptr);
    v->setGeometryDelegate(map_);
    return v;
  }
  // Every pixel whose centre and surroundings (1.5 px) agree on `inside`
  // must be red there and black outside, except where `skip` says so;
  // answers the red pixels checked.
  int Check(const std::function<bool(double, double)>& inside,
            const std::function<bool(double, double)>& skip = nullptr) {
    return CheckColours(
        inside, [](uint32_t p) { return (p >> 24) > 200 && ((p >> 16) & 0xff) < 50; },
        [](uint32_t p) { return (p >> 8) == 0; }, skip);
  }
  // Check with the colours inside and outside told by `isIn` and `isOut`
  // (pixels as 0xRRGGBBAA).
  int CheckColours(const std::function<bool(double, double)>& inside, const std::function<bool(uint32_t)>& isIn,
                   const std::function<bool(uint32_t)>& isOut,
                   const std::function<bool(double, double)>& skip = nullptr) {
    auto img = platform::gl::readPixels(0, 0, kSize, kSize);
    int red = 0, wrong = 0;
    for (int py = 0; py < kSize; ++py) {
      for (int px = 0; px < kSize; ++px) {
        double x = px + 0.5 - kSize / 2.0, y = kSize / 2.0 - (py + 0.5);
        if (skip && skip(x, y)) continue;
        bool in = inside(x, y);
        bool sure = true;
        for (double dx : {-1.5, 0.0, 1.5})
          for (double dy : {-1.5, 0.0, 1.5}) sure = sure && inside(x + dx, y + dy) == in;
        if (!sure) continue;
        uint32_t p = img.pixel(px, py);
        if (in ? !isIn(p) : !isOut(p)) {
          if (++wrong <= 5)
            ADD_FAILURE() << "pixel at (" << x << ", " << y << ") is " << std::hex << p << std::dec
                          << (in ? ", not the line's colour" : ", not the background");
        }
        red += in;
      }
    }
    EXPECT_EQ(wrong, 0);
    if (wrong) SavePicture(img);
    return red;
  }
  // Writes a picture that failed its check to $FQ_RENDER_OUT (default: the
  // temporary folder), named by the test and a running number.
  static void SavePicture(const platform::gl::RGBAImage& img) {
    const char* outEnv = std::getenv("FQ_RENDER_OUT");
    std::filesystem::path out = outEnv ? outEnv : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(out);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    static int n = 0;
    std::string name = std::string("overlay-") + info->name() + "-" + std::to_string(++n) + ".png";
    platform::gl::writePNG(img, (out / name).string());
    ADD_FAILURE() << "picture written to " << (out / name).string();
  }
  std::shared_ptr<platform::gl::GLContext> ctx_;
  std::unique_ptr<platform::gl::GLSurface> surface_;
  std::shared_ptr<StatusMap> map_;
};

// Distance from (x, y) to the segment a-b.
double SegDist(double x, double y, double ax, double ay, double bx, double by) {
  double vx = bx - ax, vy = by - ay;
  double t = std::clamp(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
  return std::hypot(x - ax - t * vx, y - ay - t * vy);
}

double PolylineDist(double x, double y, const std::vector<Vertex>& pts) {
  double best = pts.empty() ? INFINITY : std::hypot(x - pts[0].x, y - pts[0].y);
  for (size_t i = 1; i < pts.size(); ++i)
    best = std::min(best, SegDist(x, y, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y));
  return best;
}

TEST_F(OverlayPicture, StraightLineWithRoundCapsAndStateRestored) {
  auto v = View();
  GLfloat before[16], after[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, before);
  const KMKMapPoint pts[] = {At(-40, -10), At(0, -10), At(40, -10)};
  double lineWidth = 12.0 / v->screenScale();  // 12 pixels
  v->renderLinesWithPoints_pointCount_strokeColor_lineWidth_looped(pts, 3, Color::red(), lineWidth, false);
  // The strip, then either cap's fan.
  EXPECT_EQ(ctx_->frameStats().drawCalls, 3u);
  int red = Check([](double x, double y) { return SegDist(x, y, -40, -10, 40, -10) <= 6; });
  EXPECT_GT(red, 700);
  glGetFloatv(GL_MODELVIEW_MATRIX, after);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(before[i], after[i]);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLboolean array = GL_TRUE;
  glGetBooleanv(GL_VERTEX_ARRAY, &array);
  EXPECT_FALSE(array);
  GLfloat color[4];
  glGetFloatv(GL_CURRENT_COLOR, color);
  EXPECT_EQ(color[0] + color[1] + color[2] + color[3], 4.0f);
}

TEST_F(OverlayPicture, TranslucentLineIsBlendedPieceByPiece) {
  // Black at half alpha over white: the strip and each cap's fan are
  // blended on their own, so every pixel that one of them covers is blended
  // once (128), and a pixel both a cap and the strip cover, twice (64).
  // Within 6 pixels of the path (12 wide, round caps) and nowhere else; the
  // seams where a cap meets the strip (the end pairs) are not checked.
  struct Case {
    const char* name;
    std::vector<Vertex> path;  // pixels from the centre
  };
  const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
  const Case cases[] = {
      {"level", {{-40, 10, 0}, {40, 10, 0}}},
      {"at 30 degrees", {{static_cast<float>(-40 * c30), static_cast<float>(-40 * s30), 0},
                         {static_cast<float>(40 * c30), static_cast<float>(40 * s30), 0}}},
      {"bent by 28 degrees, mitred", {{40, -10, 0}, {0, 0, 0}, {-40, -10, 0}}},
  };
  const double h = 6;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    glClearColor(1, 1, 1, 1);
    platform::gl::Clear(GL_COLOR_BUFFER_BIT);
    auto v = View();
    std::vector<KMKMapPoint> pts;
    for (const auto& p : c.path) pts.push_back(At(p.x, p.y));
    v->renderLinesWithPoints_pointCount_strokeColor_lineWidth_looped(pts.data(), pts.size(), Color::rgba(0, 0, 0, 0.5),
                                                                     2 * h / v->screenScale(), false);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    auto grey = [](uint32_t p) {
      for (int shift : {24, 16, 8})
        if (std::abs(static_cast<int>((p >> shift) & 0xff) - 128) > 3) return false;
      return true;
    };
    auto white = [](uint32_t p) { return (p >> 8) == 0xffffff; };
    // Pixels beyond the ends, in the caps, are counted on their own.
    const Vertex &a = c.path.front(), &a1 = c.path[1], &b = c.path.back(), &b1 = c.path[c.path.size() - 2];
    auto beyond = [](const Vertex& end, const Vertex& next, double x, double y) {
      const double dx = end.x - next.x, dy = end.y - next.y;
      return ((x - end.x) * dx + (y - end.y) * dy) / std::hypot(dx, dy);  // distance past the end
    };
    int capPixels = 0;
    const int in = CheckColours(
        [&](double x, double y) { return PolylineDist(x, y, c.path) <= h; }, grey, white,
        [&](double x, double y) {
          // The outer side of a mitred corner is not round: left out.
          if (c.path.size() > 2 && Dist(c.path[1], x, y) < h + 4) return true;
          const double pa = beyond(a, a1, x, y), pb = beyond(b, b1, x, y);
          if (std::fabs(pa) < 1.5 || std::fabs(pb) < 1.5) return true;  // a seam
          if (PolylineDist(x, y, c.path) <= h - 2.2 && (pa > 0 || pb > 0)) ++capPixels;
          return false;
        });
    EXPECT_GT(in, 450);
    EXPECT_GT(capPixels, 2 * 8);
  }
}

TEST_F(OverlayPicture, CornerOf120DegreesHasItsMitreTip) {
  auto v = View();
  // From (-40, 0) to the origin, then off at 60 degrees up: the directions
  // from the corner differ by 120 degrees.
  double bx = 40 * std::cos(M_PI / 3), by = 40 * std::sin(M_PI / 3);
  const KMKMapPoint pts[] = {At(-40, 0), At(0, 0), At(bx, by)};
  v->renderLinesWithPoints_pointCount_strokeColor_lineWidth_looped(pts, 3, Color::red(), 16.0 / v->screenScale(), false);
  // Away from the corner the line is the two segments widened by 8.
  Check([&](double x, double y) { return SegDist(x, y, -40, 0, 0, 0) <= 8 || SegDist(x, y, 0, 0, bx, by) <= 8; },
        [](double x, double y) { return std::hypot(x, y) < 12; });
  // The outer tip lies at h / sin(60 degrees) from the corner on the
  // bisector, pointing down-right (away from both segments).
  auto img = platform::gl::readPixels(0, 0, kSize, kSize);
  double tip = 8 / std::sin(M_PI / 3), dirX = std::cos(-M_PI / 3), dirY = std::sin(-M_PI / 3);
  auto at = [&](double d) {
    int px = static_cast<int>(std::floor(kSize / 2.0 + d * dirX)), py = static_cast<int>(std::floor(kSize / 2.0 - d * dirY));
    return img.pixel(px, py) >> 24;
  };
  EXPECT_GT(at(tip - 2), 200u);
  EXPECT_LT(at(tip + 2), 50u);
}

TEST_F(OverlayPicture, LoopedLinePutsBothCapsOnTheFirstPoint) {
  auto v = View();
  const KMKMapPoint pts[] = {At(-30, -30), At(30, -30), At(30, 30), At(-30, 30)};
  v->renderLinesWithPoints_pointCount_strokeColor_lineWidth_looped(pts, 4, Color::red(), 6.0 / v->screenScale(), true);
  // The outline of the square, closed through the first point. The joins
  // at the other corners are bevelled or mitred by their turn: not checked.
  Check(
      [](double x, double y) {
        return SegDist(x, y, -30, -30, 30, -30) <= 3 || SegDist(x, y, 30, -30, 30, 30) <= 3 ||
               SegDist(x, y, 30, 30, -30, 30) <= 3 || SegDist(x, y, -30, 30, -30, -30) <= 3;
      },
      [](double x, double y) { return std::hypot(std::fabs(x) - 30, std::fabs(y) - 30) < 6 && !(x < 0 && y < 0); });
  // Both round caps sit on the first point: the corner is rounded outside.
  auto img = platform::gl::readPixels(0, 0, kSize, kSize);
  EXPECT_GT(img.pixel(kSize / 2 - 32, kSize / 2 + 32) >> 24, 200u);  // (-31.5, -31.5), within 3 of the corner
  EXPECT_EQ(img.pixel(kSize / 2 - 34, kSize / 2 + 34) >> 24, 0u);     // (-33.5, -33.5), beyond the cap
}

KMPoint PixelsOf(const KMMapStatus& status, KMKLocationCoordinate c);
constexpr double kCoarseLevel = 13;  // 32 map units a pixel

// Inside the triangle a, b, c (either winding); never inside one of no area.
bool InTriangle(const KMPoint& a, const KMPoint& b, const KMPoint& c, double x, double y) {
  if (std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) < 1e-9) return false;
  auto side = [&](const KMPoint& p, const KMPoint& q) { return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x); };
  const double s1 = side(a, b), s2 = side(b, c), s3 = side(c, a);
  return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
}

// The pieces a wide line of half width h through `path` (pixels) covers,
// worked out from the path: for each segment the rectangle of its normals;
// at each inner point turning by more than a right angle the two triangles
// between the incoming and the outgoing normal pairs (a smaller turn gets
// a mitre, which none of the paths below has); at either end the half disc
// on the side away from the next point, a next point straight above or
// below (or equal) counting as a hair to the right.
struct WidePieces {
  std::vector<std::array<KMPoint, 3>> triangles;
  struct Disc {
    KMPoint centre;
    double fx, fy;  // the side it lies on
  };
  std::vector<Disc> discs;
  double h;

  WidePieces(const std::vector<KMPoint>& path, double half) : h(half) {
    auto normal = [](const KMPoint& a, const KMPoint& b) {
      const double len = std::max(std::hypot(b.x - a.x, b.y - a.y), 1e-5);
      return KMPoint{-(b.y - a.y) / len, (b.x - a.x) / len};
    };
    auto off = [&](const KMPoint& p, const KMPoint& n, double k) { return KMPoint{p.x + k * h * n.x, p.y + k * h * n.y}; };
    for (size_t i = 0; i + 1 < path.size(); ++i) {
      const KMPoint &a = path[i], &b = path[i + 1], n = normal(a, b);
      triangles.push_back({off(a, n, -1), off(a, n, 1), off(b, n, 1)});
      triangles.push_back({off(a, n, -1), off(b, n, 1), off(b, n, -1)});
      if (i + 2 < path.size()) {
        const KMPoint m = normal(b, path[i + 2]);
        triangles.push_back({off(b, n, -1), off(b, n, 1), off(b, m, -1)});
        triangles.push_back({off(b, n, 1), off(b, m, -1), off(b, m, 1)});
      }
    }
    auto disc = [&](const KMPoint& p, const KMPoint& q) {
      double dx = q.x - p.x, dy = q.y - p.y;
      if (dx == 0) dx = 1e-9;
      const double len = std::hypot(dx, dy);
      discs.push_back({p, -dx / len, -dy / len});
    };
    disc(path.front(), path[1]);
    disc(path.back(), path[path.size() - 2]);
  }
  bool operator()(double x, double y) const {
    for (const auto& t : triangles)
      if (InTriangle(t[0], t[1], t[2], x, y)) return true;
    for (const auto& d : discs)
      if (std::hypot(x - d.centre.x, y - d.centre.y) <= h && (x - d.centre.x) * d.fx + (y - d.centre.y) * d.fy >= 0)
        return true;
    return false;
  }
};

TEST_F(OverlayPicture, WideLineIsWidenedThroughEveryPointWithItsCapsFacingItsNeighbours) {
  // At level 10 (256 map units a pixel) the engine's round trip moves the
  // points by well under a hundredth of a pixel; the pieces are worked out
  // from where it puts them.
  map_->status.fLevel = 10;
  struct Case {
    const char* name;
    std::vector<KMPoint> path;  // pixels from the centre
    KMPoint empty;              // a pixel centre no piece reaches
  };
  const Case cases[] = {
      // The second point lies a tenth of a pixel behind the first: the line
      // turns back there (two normal pairs), its start cap faces the line
      // and the left end is square, not round.
      {"a point a hair from the first", {{-40, 0}, {-40.08, 0.04}, {40, 0}}, {-44.5, 0.5}},
      // A repeated first point: the start cap counts its neighbour as a hair
      // to the right and faces left, over the line; the right end is square.
      {"a repeated first point", {{0, 0}, {0, 0}, {-40, 0}}, {3.5, 0.5}},
      {"straight through a middle point", {{-40, -20}, {0, -20}, {40, -20}}, {-40, -27.5}},
  };
  const double h = 6;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::gl::Clear(GL_COLOR_BUFFER_BIT);
    auto v = View();
    std::vector<KMKMapPoint> pts;
    std::vector<KMPoint> path;
    for (const auto& p : c.path) {
      pts.push_back(At(p.x, p.y));
      path.push_back(PixelsOf(map_->status, KMKCoordinateForMapPoint(pts.back())));
    }
    v->renderLinesWithPoints_pointCount_strokeColor_lineWidth_looped(pts.data(), pts.size(), Color::red(),
                                                                     2 * h / v->screenScale(), false);
    const WidePieces inside(path, h);
    ASSERT_FALSE(inside(c.empty.x, c.empty.y));
    const int red = Check(inside);
    EXPECT_GT(red, 300);
    auto img = platform::gl::readPixels(0, 0, kSize, kSize);
    const int px = static_cast<int>(std::floor(c.empty.x + kSize / 2.0)), py = static_cast<int>(std::floor(kSize / 2.0 - c.empty.y));
    EXPECT_EQ(img.pixel(px, py) >> 8, 0u) << "at " << c.empty.x << ", " << c.empty.y;
  }
}

TEST_F(OverlayPicture, LoopedTranslucentCapsOverlapBlendedTwice) {
  // Both caps of a looped square's outline sit on its first corner: the one
  // facing away from the second point (left), the other facing away from
  // the last (down). Where the two half discs overlap, outside the corner,
  // the pixel is blended twice.
  glClearColor(1, 1, 1, 1);
  platform::gl::Clear(GL_COLOR_BUFFER_BIT);
  auto v = View();
  const KMKMapPoint pts[] = {At(-30, -30), At(30, -30), At(30, 30), At(-30, 30)};
  v->renderLinesWithPoints_pointCount_strokeColor_lineWidth_looped(pts, 4, Color::rgba(0, 0, 0, 0.5),
                                                                   12.0 / v->screenScale(), true);
  auto img = platform::gl::readPixels(0, 0, kSize, kSize);
  auto grey = [&](double x, double y) {
    return static_cast<int>((img.pixel(static_cast<int>(std::floor(x + kSize / 2.0)),
                                       static_cast<int>(std::floor(kSize / 2.0 - y))) >> 24) & 0xff);
  };
  EXPECT_NEAR(grey(-32.5, -32.5), 64, 3);  // in both half discs
  EXPECT_NEAR(grey(-33.5, -20.5), 128, 3);  // the last side only
  EXPECT_NEAR(grey(0.5, -30.5), 128, 3);    // the first side
  EXPECT_EQ(grey(-37.5, -37.5), 255);       // beyond both
}

TEST_F(OverlayPicture, KeptLineDrawsThePixelsOfABuiltOne) {
  // A line drawn again with everything the same uses the vertices it built;
  // its pixels are those of a view building it afresh. Once the map moves
  // (by a fraction of a pixel here) it is built again.
  map_->status.fLevel = kCoarseLevel;
  std::vector<KMKMapPoint> pts;
  for (int i = 0; i < 300; ++i) {
    const double t = M_PI * i / 299, r = 24 + 3 * std::sin(7 * t);
    pts.push_back(At(r * std::cos(t), r * std::sin(t) - 10));
  }
  auto line = KMKPolyline::polylineWithPoints_count(pts.data(), pts.size());
  auto make = [&] {
    auto view = KMKPolylineView::initWithOverlay(line);
    view->setGeometryDelegate(map_);
    view->setStrokeColor(Color::rgba(1, 0, 0, 0.6));
    view->setLineWidth(9.0 / view->screenScale());
    return view;
  };
  auto draw = [&](KMKPolylineView& view) {
    glClearColor(0, 0, 0, 1);
    platform::gl::Clear(GL_COLOR_BUFFER_BIT);
    view.glRender();
    return platform::gl::readPixels(0, 0, kSize, kSize);
  };
  auto same = [](const platform::gl::RGBAImage& a, const platform::gl::RGBAImage& b) {
    int differing = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) differing += a.pixel(x, y) != b.pixel(x, y);
    return differing;
  };
  auto kept = make();
  const platform::gl::RGBAImage first = draw(*kept);
  int red = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) red += (first.pixel(x, y) >> 24) > 100;
  EXPECT_GT(red, 500);
  EXPECT_EQ(same(draw(*kept), first), 0);
  EXPECT_EQ(same(draw(*kept), draw(*make())), 0);
  const double unit = std::exp2(18 - map_->status.fLevel);
  map_->status.ptCenter.x += 0.37 * unit;
  map_->status.ptCenter.y -= 0.61 * unit;
  map_->status.fRotation = 20;
  const platform::gl::RGBAImage moved = draw(*kept);
  EXPECT_GT(same(moved, first), 0);
  EXPECT_EQ(same(moved, draw(*make())), 0);
  EXPECT_EQ(same(draw(*kept), moved), 0);
}

TEST_F(OverlayPicture, NoColourDrawsNothing) {
  auto v = View();
  const KMKMapPoint pts[] = {At(-40, 0), At(40, 0), At(0, 40)};
  v->renderLinesWithPoints_pointCount_strokeColor_lineWidth_looped(pts, 3, std::nullopt, 5, false);
  v->renderRegionWithPoints_pointCount_fillColor_usingTriangleFan(pts, 3, std::nullopt, true);
  v->renderATRegionWithPoint_pointCount_fillColor_usingTriangleFan(pts, 3, std::nullopt, true);
  v->renderLinesWithPoints_pointCount_strokeColor_lineWidth_looped(pts, 0, Color::red(), 5, true);
  EXPECT_EQ(ctx_->frameStats().drawCalls, 0u);
}

TEST_F(OverlayPicture, ConcavePolygonIsFilledExactly) {
  auto v = View();
  // An L shape.
  const KMKMapPoint pts[] = {At(-40, -40), At(40, -40), At(40, 0), At(0, 0), At(0, 40), At(-40, 40)};
  v->renderATRegionWithPoint_pointCount_fillColor_usingTriangleFan(pts, 6, Color::red(), true);
  GLfloat width = 0;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 1.0f);
  int red = Check([](double x, double y) {
    bool box = std::fabs(x) <= 40 && std::fabs(y) <= 40;
    return box && !(x > 0 && y > 0);
  });
  EXPECT_GT(red, 4000);
}

TEST_F(OverlayPicture, CircleFanAndArcView) {
  auto circle = KMKCircle::circleWithCenterCoordinate_radius(KMKCoordinateForMapPoint(At(0, 0)), 30 * 4);
  auto view = KMKCircleView::initWithOverlay(circle);
  ASSERT_TRUE(view);
  view->setGeometryDelegate(map_);
  view->setFillColor(Color::red());
  view->glRender();  // no stroke colour: the fill only
  // Map units follow the projection's scale at this latitude; the test
  // measures the radius drawn from the outline's points.
  const auto& pts = circle->points();
  ASSERT_FALSE(pts.empty());
  KMKLocationCoordinate c0 = KMKCoordinateForMapPoint(pts[0]);
  KMPoint m0 = GeoToMercator(KMPoint{c0.longitude, c0.latitude});
  double r = std::hypot(m0.x - map_->status.ptCenter.x, m0.y - map_->status.ptCenter.y) / 4;
  ASSERT_GT(r, 10);
  Check([r](double x, double y) { return std::hypot(x, y) <= r; });
}

TEST_F(OverlayPicture, RegionAboveSixteenBitIndicesIsDrawnWhole) {
  auto v = View();
  // A disc of radius 50 pixels outlined by 70,000 points 18 map units apart
  // (4096 map units a pixel at level 6), all kept by the triangulation.
  map_->status.fLevel = 6;
  const int n = 70000;
  std::vector<KMKMapPoint> pts;
  for (int i = 0; i < n; ++i) pts.push_back(At(50 * std::cos(2 * M_PI * i / n), 50 * std::sin(2 * M_PI * i / n)));
  v->renderATRegionWithPoint_pointCount_fillColor_usingTriangleFan(pts.data(), pts.size(), Color::red(), true);
  EXPECT_GE(ctx_->frameStats().drawCalls, 2u);
  int red = Check([](double x, double y) { return std::hypot(x, y) <= 50; });
  EXPECT_GT(red, 7000);
}

// The engine position of a coordinate, in pixels from the map's centre.
KMPoint PixelsOf(const KMMapStatus& status, KMKLocationCoordinate c) {
  const double unit = std::exp2(18 - status.fLevel);
  KMPoint m = GeoToMercator(KMPoint{c.longitude, c.latitude});
  return {(m.x - status.ptCenter.x) / unit, (m.y - status.ptCenter.y) / unit};
}

// The engine's round trip from map points through coordinates moves a point
// by up to about 1.4 map units: the pictures below draw at levels where that
// stays well under the spacing of the points (an outline whose points zigzag
// gets notches at its sharp turns).
TEST_F(OverlayPicture, KeptWideLineFollowsZoomMovesWidthAndPoints) {
  // A circle outline drawn frame after frame by one view while the map
  // zooms and moves, the width changes and the circle's points change.
  map_->status.fLevel = kCoarseLevel;
  auto circle = KMKCircle::circleWithCenterCoordinate_radius(KMKCoordinateForMapPoint(At(0, 0)), 16 * 32);
  auto view = KMKCircleView::initWithOverlay(circle);
  ASSERT_TRUE(view);
  view->setGeometryDelegate(map_);
  view->setStrokeColor(Color::red());
  const double scale = view->screenScale();
  view->setLineWidth(6 / scale);
  const KMPoint home = map_->status.ptCenter;
  struct Step {
    const char* name;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"first frame", [] {}},
      {"the same frame again", [] {}},
      {"zoomed in a level", [&] { map_->status.fLevel = kCoarseLevel + 1; }},
      {"map moved", [&] { map_->status.ptCenter = KMPoint{home.x + 8 * 16, home.y - 4 * 16}; }},
      {"wider line", [&] { view->setLineWidth(10 / scale); }},
      {"larger circle", [&] { circle->setRadius(20 * 32); }},
      {"circle moved", [&] { circle->setCoordinate(KMKCoordinateForMapPoint(At(8, -6))); }},
      {"map moved far away", [&] { map_->status.ptCenter = KMPoint{home.x + 6000 * 16, home.y - 5000 * 16}; }},
      {"map moved back", [&] { map_->status.ptCenter = KMPoint{home.x + 8 * 16, home.y - 4 * 16}; }},
      {"zoomed out a level, map back", [&] {
         map_->status.fLevel = kCoarseLevel;
         map_->status.ptCenter = home;
       }},
  };
  uint64_t calls = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    platform::gl::Clear(GL_COLOR_BUFFER_BIT);
    view->glRender();
    // The strip and the two caps' fans a frame.
    EXPECT_EQ(ctx_->frameStats().drawCalls - calls, 3u);
    calls = ctx_->frameStats().drawCalls;
    // The ring the test expects: centre and radius from the circle itself
    // at this frame's status, half the width on either side.
    const KMPoint c = PixelsOf(map_->status, circle->coordinate());
    const KMPoint p0 = PixelsOf(map_->status, KMKCoordinateForMapPoint(circle->points()[0]));
    const double r = std::hypot(p0.x - c.x, p0.y - c.y), h = view->lineWidth() * scale / 2;
    ASSERT_GT(r, 2 * h);
    if (std::hypot(c.x, c.y) - r - h > kSize) {  // off the picture
      Check([](double, double) { return false; });
      continue;
    }
    ASSERT_LT(r + h + std::hypot(c.x, c.y), kSize / 2.0);
    int red = Check([&](double x, double y) { return std::fabs(std::hypot(x - c.x, y - c.y) - r) <= h; });
    EXPECT_GT(red, M_PI * r * (2 * h - 3));
  }
}

// Distances to a path, kept on a lattice of half pixels over the picture
// (the points OverlayPicture::Check samples), for points near the path.
class PathDistance {
 public:
  PathDistance(const std::vector<KMPoint>& path, double reach) : d_(kCells * kCells, INFINITY) {
    for (size_t i = 0; i + 1 < path.size(); ++i) {
      const KMPoint &a = path[i], &b = path[i + 1];
      const int x0 = Cell(std::min(a.x, b.x) - reach), x1 = Cell(std::max(a.x, b.x) + reach);
      const int y0 = Cell(std::min(a.y, b.y) - reach), y1 = Cell(std::max(a.y, b.y) + reach);
      for (int cy = std::max(y0, 0); cy <= std::min(y1, kCells - 1); ++cy)
        for (int cx = std::max(x0, 0); cx <= std::min(x1, kCells - 1); ++cx) {
          double& d = d_[static_cast<size_t>(cy) * kCells + cx];
          d = std::min(d, SegDist(Coord(cx), Coord(cy), a.x, a.y, b.x, b.y));
        }
    }
  }
  double operator()(double x, double y) const {
    const int cx = Cell(x), cy = Cell(y);
    if (cx < 0 || cy < 0 || cx >= kCells || cy >= kCells) return INFINITY;
    return d_[static_cast<size_t>(cy) * kCells + cx];
  }

 private:
  static constexpr int kMargin = 8;  // pixels beyond the picture's edge
  static constexpr int kCells = 2 * (kSize + 2 * kMargin) + 1;
  static int Cell(double v) { return static_cast<int>(std::lround((v + kSize / 2.0 + kMargin) * 2)); }
  static double Coord(int c) { return c / 2.0 - kSize / 2.0 - kMargin; }
  std::vector<double> d_;
};

TEST_F(OverlayPicture, DensePolylineIsDrawnAlongItsPathAtEveryLevel) {
  // 1,500 points on a wobbly half circle, a fifth of a pixel apart: the line
  // drawn covers what lies within half its width of the path through the
  // points (where the engine places them), round caps included, at each
  // level, and only that.
  map_->status.fLevel = kCoarseLevel;
  std::vector<KMKMapPoint> pts;
  for (int i = 0; i < 1500; ++i) {
    const double t = M_PI * i / 1499, r = 24 + 2 * std::sin(5 * t);
    pts.push_back(At(r * std::cos(t), r * std::sin(t) - 10));
  }
  auto view = KMKPolylineView::initWithOverlay(KMKPolyline::polylineWithPoints_count(pts.data(), pts.size()));
  ASSERT_TRUE(view);
  view->setGeometryDelegate(map_);
  view->setStrokeColor(Color::red());
  view->setLineWidth(8.0 / view->screenScale());
  for (double level : {kCoarseLevel, kCoarseLevel + 1, kCoarseLevel - 1, kCoarseLevel}) {
    SCOPED_TRACE(level);
    map_->status.fLevel = level;
    platform::gl::Clear(GL_COLOR_BUFFER_BIT);
    view->glRender();
    std::vector<KMPoint> path;
    for (const auto& p : pts) path.push_back(PixelsOf(map_->status, KMKCoordinateForMapPoint(p)));
    const PathDistance distance(path, 8);
    int red = Check([&](double x, double y) { return distance(x, y) <= 4; });
    EXPECT_GT(red, 300 * std::exp2(level - kCoarseLevel));
  }
}

}  // namespace
