/*
 * Converts between map and view coordinates for overlay views and draws their shapes, either as GL
 * geometry or as 2-D paths. The conversions go through the map view, held weakly by the delegate,
 * and fall back to passing numbers through when there is no map. On the GL route, glRender hands a
 * shape's points to a render method, which makes them relative to the map centre and draws them
 * inside Draw. On the 2-D route, drawRect leads to drawMapRect_zoomScale_inContext, where
 * PreparePath must succeed before a path is filled or stroked.
 */
#include "map/sdk/src/overlay/KMKOverlayView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "map/engine/dev/src/app/map/core/KMSDKDeviceInfo.h"
#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/sdk/src/overlay/OverlayRender.h"
#include "platform/gl/gl.h"

using kmk_overlay::Vertex;
using platform::ui::Color;

namespace {

// One reading of the map status with the scale derived from it, so that the vertices and the
// matrix of a drawing agree even if the map moves later.
struct Frame {
  KMMapStatus status;
  float unit = 1;  // map units per screen pixel
};

Frame FrameOf(const KMMapStatus& status) {
  // Level 18 is one unit per pixel and each level down doubles it: level 16 gives 4, level 19
  // gives 0.5.
  return {status, static_cast<float>(std::exp2(18.0 - status.fLevel))};
}

std::vector<Vertex> Vertices(const KMKMapPoint* points, size_t count, const KMMapStatus& status) {
  std::vector<Vertex> out;
  // One extra place for the first point, which a looped line appends again.
  out.reserve(count + 1);
  for (size_t i = 0; i < count; ++i) {
    KMKLocationCoordinate c = KMKCoordinateForMapPoint(points[i]);
    KMPoint m = GeoToMercator(KMPoint{c.longitude, c.latitude});
    // The centre is subtracted in double and only the small difference is narrowed to float;
    // narrowing the full map coordinates first would lose precision and make shapes jitter at high
    // levels.
    out.push_back({static_cast<float>(m.x - status.ptCenter.x), static_cast<float>(m.y - status.ptCenter.y), 0});
  }
  return out;
}

// The common drawing sequence around `draw`: the map's tilt and rotation, an
// optional translation in pixels, the scale from map units, blending on, the
// colour; afterwards blending and the vertex array off, the matrix back and
// the colour white. A line width > 0 is set before the colour and reset to 1.
void Draw(const Frame& f, const Color& c, const Vertex* translate, float lineWidth,
          const std::function<void()>& draw) {
  glPushMatrix();
  // GL applies these to a vertex in reverse: it is scaled to pixels, translated, turned about z
  // and last tilted about x. Changing the order of the calls would change the picture.
  glRotatef(static_cast<GLfloat>(f.status.fOverlooking), 1, 0, 0);
  glRotatef(static_cast<GLfloat>(f.status.fRotation), 0, 0, 1);
  // The offset comes in map units but acts after the scaling, so it is divided into pixels here:
  // 400 units at level 16, where a pixel is 4 units, move the shape by 100 pixels.
  if (translate) glTranslatef(translate->x / f.unit, translate->y / f.unit, 0);
  glScalef(1 / f.unit, 1 / f.unit, 1 / f.unit);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (lineWidth > 0) glLineWidth(lineWidth);
  glColor4f(static_cast<GLfloat>(c.r), static_cast<GLfloat>(c.g), static_cast<GLfloat>(c.b),
            static_cast<GLfloat>(c.a));
  draw();
  glDisable(GL_BLEND);
  if (lineWidth > 0) glLineWidth(1);
  glDisableClientState(GL_VERTEX_ARRAY);
  glPopMatrix();
  glColor4f(1, 1, 1, 1);
}

void DrawArray(GLenum mode, const std::vector<Vertex>& v) {
  // Stride 0 means tightly packed vertices of three floats. GL reads this memory during the draw
  // call, so the vector must live until then, and the vertex array must be enabled, which Draw
  // does.
  glVertexPointer(3, GL_FLOAT, 0, v.data());
  platform::gl::DrawArrays(mode, 0, static_cast<GLsizei>(v.size()));
}

}  // namespace

KMKOverlayView::KMKOverlayView(std::shared_ptr<KMKOverlay> overlay)
    : View(platform::ui::Rect{}), overlay_(std::move(overlay)), screenScale_(static_cast<int>(KMSDKDeviceInfo::retinaScreenScale())) {
  setBackgroundColor(Color::clear());
}

void KMKOverlayView::setGeometryDelegate(const std::shared_ptr<KMKBaseView>& mapView) {
  // Created on first use. The delegate does not own the map view, so an overlay view cannot keep
  // its map alive.
  if (!delegate_) delegate_ = std::make_shared<KMKOverlayViewInternal>();
  delegate_->mapView = mapView;
}

namespace {
// The strong pointer returned keeps the map view alive while the caller uses it. It is null when
// no delegate was set or the map view is gone.
std::shared_ptr<KMKBaseView> MapOf(const std::shared_ptr<KMKOverlayViewInternal>& d) {
  return d ? d->mapView.lock() : nullptr;
}
}  // namespace

platform::ui::Rect KMKOverlayView::rectForMapRect(const KMKMapRect& m) const {
  auto map = MapOf(delegate_);
  if (!map) return platform::ui::Rect(m.origin.x, m.origin.y, m.size.width, m.size.height);
  platform::ui::Rect r = map->convertMapRect_toRectToView(m, this);
  // An infinite origin marks a null map rectangle, which is passed on without the minimum size
  // below.
  if (std::isinf(m.origin.x) || std::isinf(m.origin.y)) return r;
  // A flat shape still needs an area to be drawn in: the bounds of a vertical line, 0 by 40,
  // become 1 by 40.
  if (r.size.width == 0) r.size.width = 1;
  if (r.size.height == 0) r.size.height = 1;
  return r;
}

void KMKOverlayView::setNeedsDisplayInMapRect(const KMKMapRect& m) {
  const platform::ui::Rect r = rectForMapRect(m);
  // Marks an area of the converted size at the view's own origin; the converted position is not
  // used.
  setNeedsDisplayInRect(platform::ui::Rect(0, 0, r.size.width, r.size.height));
}

KMMapStatus KMKOverlayView::MapStatus() const {
  auto map = MapOf(delegate_);
  // Without a map view a default status is returned, so callers need no null check.
  return map ? map->getIntenalMapStatus() : KMMapStatus{};
}

platform::ui::Point KMKOverlayView::pointForMapPoint(KMKMapPoint p) const {
  auto map = MapOf(delegate_);
  if (!map) return {p.x, p.y};
  // Goes through the geographic coordinate, as does the way back in mapPointForPoint.
  return map->convertCoordinate_toPointToView(KMKCoordinateForMapPoint(p), this);
}

KMKMapPoint KMKOverlayView::mapPointForPoint(platform::ui::Point p) const {
  auto map = MapOf(delegate_);
  if (!map) return {p.x, p.y};
  return KMKMapPointForCoordinate(map->convertPoint_toCoordinateFromView(p, this));
}

KMKMapRect KMKOverlayView::mapRectForRect(const platform::ui::Rect& r) const {
  auto map = MapOf(delegate_);
  if (!map) return KMKMapRectMake(r.x(), r.y(), r.width(), r.height());
  return map->convertRect_toMapRectFromView(r, this);
}

void KMKOverlayView::drawRect(const platform::ui::Rect& rect) {
  platform::ui::GraphicsContext* ctx = platform::ui::currentContext();
  if (!ctx) return;
  KMKMapRect m = mapRectForRect(rect);
  // The level is cut to a whole number, so the scale changes in steps: 16.7 counts as 16 and gives
  // 1 / 4 = 0.25.
  int level = static_cast<int>(MapStatus().fLevel);
  float zoomScale = static_cast<float>(1 / std::exp2(18 - level));
  drawMapRect_zoomScale_inContext(m, zoomScale, *ctx);
}

// A widened line as last built: what it was built from (the points, the
// looped flag, the width, the map level and centre) and its strip and two
// caps. The build depends on nothing else, so a line drawn again with all
// of them equal uses the very vertices it would build.
struct KMKOverlayView::WideLine {
  std::vector<KMKMapPoint> points;
  bool looped = false;
  // Stands for the map level in the comparison, as it is derived from the level alone.
  float unit = 0;
  float width = 0;
  KMPoint centre{};
  std::vector<Vertex> strip;
  Vertex ends[2]{};  // the caps' points
  std::vector<Vertex> caps[2];

  // Rotation and tilt are left out of the comparison because Draw applies them through the matrix;
  // turning the map reuses the vertices, while moving or zooming it rebuilds them.
  bool BuiltFrom(const KMKMapPoint* p, size_t count, bool loop, float u, float w, const KMPoint& c) const {
    static_assert(sizeof(KMKMapPoint) == 2 * sizeof(double), "map points compared as bytes");
    // The counts are compared before memcmp, so it cannot read past the stored points. A byte
    // comparison is exact: 0.0 and -0.0 count as different, which costs only a rebuild.
    return loop == looped && u == unit && w == width && c.x == centre.x && c.y == centre.y &&
           count == points.size() && std::memcmp(p, points.data(), count * sizeof(KMKMapPoint)) == 0;
  }

  void Build(const KMKMapPoint* p, size_t count, bool loop, float u, float w, const KMMapStatus& status) {
    points.assign(p, p + count);
    looped = loop;
    unit = u;
    width = w;
    centre = status.ptCenter;
    // The old strip and caps are dropped before building, so the early return below cannot leave
    // caps of an earlier line behind.
    strip.clear();
    for (auto& cap : caps) cap.clear();
    std::vector<Vertex> v = Vertices(p, count, status);
    // Closes the ring by repeating its first vertex: three points become four vertices. front()
    // needs at least one point, which the caller's check on count ensures.
    if (loop) v.push_back(v.front());
    kmk_overlay::BuildLineStrip(strip, v.data(), v.size(), w);
    // A single vertex gives no direction for a cap to face, so both caps stay empty.
    if (v.size() < 2) return;
    // One cap at the first point facing away from the second, one at the
    // last facing away from the one before it.
    const size_t n = v.size();
    ends[0] = v[0];
    ends[1] = v[n - 1];
    kmk_overlay::BuildRoundCap(caps[0], v[0], v[1], w);
    kmk_overlay::BuildRoundCap(caps[1], v[n - 1], v[n - 2], w);
  }
};

// Defined here, after WideLine is complete, because destroying the std::unique_ptr that holds it
// needs the full type.
KMKOverlayView::~KMKOverlayView() = default;

void KMKOverlayView::renderLinesWithPoints_pointCount_strokeColor_lineWidth_looped(
    const KMKMapPoint* points, size_t count, const std::optional<Color>& color, double lineWidth, bool looped) {
  // An unset colour means no line at all. The zero count must be refused here because Build reads
  // the first vertex of a looped line.
  if (!color || !points || count == 0) return;
  Frame f = FrameOf(MapStatus());
  // The width is turned into map units because the strip is built in them: width 5 at screen scale
  // 2 and level 16 is 2 * 5 * 4 = 40 units, which Draw scales back to 10 pixels.
  float width = static_cast<float>(screenScale_ * lineWidth * f.unit);
  if (!wideLine_) wideLine_ = std::make_unique<WideLine>();
  WideLine& line = *wideLine_;
  // Build is skipped when the inputs match the last ones, so a still map does not rebuild its
  // lines on each frame. One view keeps one line; drawing two different lines in turn would
  // rebuild each time.
  if (!line.BuiltFrom(points, count, looped, f.unit, width, f.status.ptCenter))
    line.Build(points, count, looped, f.unit, width, f.status);
  if (line.strip.empty()) return;
  Draw(f, *color, nullptr, 0, [&] { DrawArray(GL_TRIANGLE_STRIP, line.strip); });
  // Each cap a fan about its point, translated there in pixels.
  for (int e = 0; e < 2; ++e) Draw(f, *color, &line.ends[e], 0, [&] { DrawArray(GL_TRIANGLE_FAN, line.caps[e]); });
}

void KMKOverlayView::renderRegionWithPoints_pointCount_fillColor_usingTriangleFan(
    const KMKMapPoint* points, size_t count, const std::optional<Color>& color, bool usingTriangleFan) {
  if (!color || !points || count == 0) return;
  Frame f = FrameOf(MapStatus());
  std::vector<Vertex> v = Vertices(points, count, f.status);
  // A fan joins every edge to the first point and so suits convex outlines such as a circle.
  // Without it each three consecutive points form a triangle of their own.
  Draw(f, *color, nullptr, 3.0f * screenScale_,
       [&] { DrawArray(usingTriangleFan ? GL_TRIANGLE_FAN : GL_TRIANGLES, v); });
}

void KMKOverlayView::renderATRegionWithPoint_pointCount_fillColor_usingTriangleFan(
    const KMKMapPoint* points, size_t count, const std::optional<Color>& color, bool) {
  // The last parameter is ignored: the triangulation decides how the region is split, so outlines
  // that are not convex can be passed too.
  if (!color || !points || count == 0) return;
  Frame f = FrameOf(MapStatus());
  std::vector<Vertex> v = Vertices(points, count, f.status);
  std::vector<kmk_overlay::TriangleBatch> batches = kmk_overlay::TriangulateRegion(v.data(), v.size());
  if (batches.empty()) return;
  Draw(f, *color, nullptr, 3.0f * screenScale_, [&] {
    for (const auto& b : batches) {
      // Set again for each batch because its indices count from its own vertices. They are 16-bit,
      // so one batch can address at most 65536 vertices.
      glVertexPointer(3, GL_FLOAT, 0, b.vertices.data());
      platform::gl::DrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.indices.size()), GL_UNSIGNED_SHORT,
                                 b.indices.data());
    }
  });
}

// ---- 2-D paths of the GL views ----

namespace {

// Strokes the prepared path of a GL view when it has a stroke colour.
void StrokeLine(KMKOverlayGLBasicView& v, platform::ui::GraphicsContext& ctx) {
  if (!v.strokeColor()) return;
  // Relies on PreparePath having returned true, as the path is used without a null check.
  KMKPathRef path = v.path();
  ctx.addPath(*path);
  ctx.strokePath();
}

}  // namespace

// False means there is no path to draw, and the context has then not been touched. On true the
// colours, line style and clip are set and path_ is not null.
bool KMKOverlayGLBasicView::PreparePath(const KMKMapRect& m, platform::ui::GraphicsContext& ctx) {
  if (!path_) createPath();
  if (!path_) return false;
  if (strokeColor_) ctx.setStrokeColor(*strokeColor_);
  if (fillColor_) ctx.setFillColor(*fillColor_);
  ctx.setLineWidth(lineWidth_);
  ctx.setLineCap(platform::ui::LineCap::round);
  ctx.setLineJoin(platform::ui::LineJoin::round);
  // The clip is grown by the line width so that strokes along the edge of the rectangle are not
  // cut.
  ctx.clipToRect(rectForMapRect(m).inset(-lineWidth_, -lineWidth_));
  return true;
}

void KMKOverlayGLBasicView::AddPointsToPath(const std::vector<KMKMapPoint>& pts, platform::ui::Path& path,
                                            bool closed) const {
  for (size_t i = 0; i < pts.size(); ++i) {
    platform::ui::Point p = pointForMapPoint(pts[i]);
    // Each call starts a new subpath, so several rings can be added to one path.
    if (i == 0) path.moveToPoint(p.x, p.y);
    else path.addLineToPoint(p.x, p.y);
  }
  if (closed && !pts.empty()) path.closeSubpath();
}

KMKPathRef KMKOverlayGLBasicView::PointsPath(bool closed) const {
  std::vector<KMKMapPoint> pts;
  if (auto circle = std::dynamic_pointer_cast<KMKCircle>(overlay())) pts = circle->points();  // rebuilt when changed
  else if (auto shape = std::dynamic_pointer_cast<KMKMultiPoint>(overlay())) pts = shape->points();
  // Null for an overlay of another type as well as for a shape without points.
  if (pts.empty()) return nullptr;
  auto path = std::make_shared<platform::ui::Path>();
  AddPointsToPath(pts, *path, closed);
  return path;
}

void KMKOverlayGLBasicView::drawMapRect_zoomScale_inContext(const KMKMapRect& m, double,
                                                            platform::ui::GraphicsContext& ctx) {
  if (!PreparePath(m, ctx)) return;
  if (fillColor_) {
    // Held locally so the path outlives the fill even if the view's own reference is replaced.
    KMKPathRef path = path_;
    ctx.addPath(*path);
    ctx.fillPath();
  }
  StrokeLine(*this, ctx);
}

void KMKOverlayGLBasicView::setNeedsDisplayInMapRect(const KMKMapRect& m) {
  KMKOverlayView::setNeedsDisplayInMapRect(m);
  // The path holds view points, which are only right for the map position it was built at, so it
  // is made again at the next draw.
  invalidatePath();
}

namespace {

template <class View, class Shape>
std::shared_ptr<View> Checked(const std::shared_ptr<KMKOverlay>& overlay) {
  // The cast also fails for a null overlay, so a null input gives a null view.
  if (!std::dynamic_pointer_cast<Shape>(overlay)) return nullptr;
  return std::make_shared<View>(overlay);
}

template <class Shape>
void Outline(KMKOverlayGLBasicView& view, Shape& shape, bool looped) {
  // Passes the shape's own storage without copying; the render method uses it only during the
  // call, and WideLine keeps its own copy of the points.
  const auto& pts = shape.points();
  view.renderLinesWithPoints_pointCount_strokeColor_lineWidth_looped(pts.data(), pts.size(), view.strokeColor(),
                                                                     view.lineWidth(), looped);
}

}  // namespace

std::shared_ptr<KMKPolylineView> KMKPolylineView::initWithOverlay(const std::shared_ptr<KMKOverlay>& o) {
  return Checked<KMKPolylineView, KMKPolyline>(o);
}
std::shared_ptr<KMKPolylineView> KMKPolylineView::initWithPolyline(const std::shared_ptr<KMKOverlay>& o) {
  // No type check here, unlike initWithOverlay. glRender casts again and draws nothing for an
  // overlay without points to offer.
  return std::make_shared<KMKPolylineView>(o);
}
void KMKPolylineView::glRender() {
  if (auto s = std::dynamic_pointer_cast<KMKMultiPoint>(overlay())) Outline(*this, *s, false);
}
void KMKPolylineView::drawMapRect_zoomScale_inContext(const KMKMapRect& m, double, platform::ui::GraphicsContext& ctx) {
  // Only stroked: a fill colour set on the view has no effect on a line.
  if (PreparePath(m, ctx)) StrokeLine(*this, ctx);
}

std::shared_ptr<KMKArclineView> KMKArclineView::initWithOverlay(const std::shared_ptr<KMKOverlay>& o) {
  return Checked<KMKArclineView, KMKArcline>(o);
}
std::shared_ptr<KMKArclineView> KMKArclineView::initWithArcline(const std::shared_ptr<KMKOverlay>& o) {
  return std::make_shared<KMKArclineView>(o);
}
void KMKArclineView::glRender() {
  // Drawn as an open line through the stored points; no curve is worked out here.
  if (auto s = std::dynamic_pointer_cast<KMKMultiPoint>(overlay())) Outline(*this, *s, false);
}
void KMKArclineView::drawMapRect_zoomScale_inContext(const KMKMapRect& m, double, platform::ui::GraphicsContext& ctx) {
  if (PreparePath(m, ctx)) StrokeLine(*this, ctx);
}

std::shared_ptr<KMKPolygonView> KMKPolygonView::initWithOverlay(const std::shared_ptr<KMKOverlay>& o) {
  return Checked<KMKPolygonView, KMKPolygon>(o);
}
std::shared_ptr<KMKPolygonView> KMKPolygonView::initWithPolygon(const std::shared_ptr<KMKOverlay>& o) {
  return std::make_shared<KMKPolygonView>(o);
}
void KMKPolygonView::glRender() {
  auto s = std::dynamic_pointer_cast<KMKMultiPoint>(overlay());
  if (!s) return;
  // On this route the fill is drawn after the outline and so covers its inner half; the 2-D route
  // below fills first and strokes on top.
  Outline(*this, *s, true);
  const auto& pts = s->points();
  renderATRegionWithPoint_pointCount_fillColor_usingTriangleFan(pts.data(), pts.size(), fillColor(), true);
}
void KMKPolygonView::addPolygon_toPath(const KMKPolygon& polygon, platform::ui::Path& path) const {
  AddPointsToPath(polygon.points(), path, true);
}
void KMKPolygonView::createPath() {
  auto p = std::dynamic_pointer_cast<KMKPolygon>(overlay());
  // A null path makes PreparePath return false, so nothing is drawn for a missing or empty
  // polygon.
  if (!p || p->points().empty()) return setPath(nullptr);
  auto path = std::make_shared<platform::ui::Path>();
  addPolygon_toPath(*p, *path);
  setPath(path);
}
void KMKPolygonView::drawMapRect_zoomScale_inContext(const KMKMapRect& m, double, platform::ui::GraphicsContext& ctx) {
  if (!PreparePath(m, ctx)) return;
  KMKPathRef path = this->path();
  if (fillColor()) {
    ctx.addPath(*path);
    // Even-odd filling, unlike the base class: where the outline crosses itself, an area enclosed
    // twice stays empty.
    ctx.eoFillPath();
  }
  StrokeLine(*this, ctx);
}

std::shared_ptr<KMKCircleView> KMKCircleView::initWithOverlay(const std::shared_ptr<KMKOverlay>& o) {
  return Checked<KMKCircleView, KMKCircle>(o);
}
std::shared_ptr<KMKCircleView> KMKCircleView::initWithCircle(const std::shared_ptr<KMKOverlay>& o) {
  return std::make_shared<KMKCircleView>(o);
}
void KMKCircleView::glRender() {
  auto c = std::dynamic_pointer_cast<KMKCircle>(overlay());
  if (!c) return;
  // The same list serves the outline and the fill, so both show the same state of the circle.
  const auto& pts = c->points();  // rebuilt first when the circle changed
  renderLinesWithPoints_pointCount_strokeColor_lineWidth_looped(pts.data(), pts.size(), strokeColor(), lineWidth(),
                                                                true);
  renderRegionWithPoints_pointCount_fillColor_usingTriangleFan(pts.data(), pts.size(), fillColor(), true);
}
void KMKCircleView::createPath() {
  KMKPathRef p = PointsPath(true);
  // An empty path stands in when there are no points. It counts as built, so it is kept until the
  // path is invalidated instead of being asked for on every draw.
  setPath(p ? p : std::make_shared<platform::ui::Path>());
}
void KMKCircleView::update3DView_overlook(float rotation, float overlook) {
  if (std::fabs(rotation) + std::fabs(overlook) >= 1e-6) {
    setUserInteractionEnabled(true);
    // Degrees to radians with the sign turned: an overlook of 30 becomes about -0.52. Rotation
    // only helps choose this branch; the layer is turned about the x axis alone.
    const float angle = static_cast<float>(overlook * M_PI / -180);
    setLayerTransform(platform::ui::Transform3D::rotation(angle, 1, 0, 0));
  } else {
    setLayerTransform(platform::ui::Transform3D::identity());
  }
}
