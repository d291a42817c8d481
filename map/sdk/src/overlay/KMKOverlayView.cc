#include "map/sdk/src/overlay/KMKOverlayView.h"

#include <cmath>
#include <functional>
#include <vector>

#include "map/engine/dev/src/app/map/core/KMSDKDeviceInfo.h"
#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/sdk/src/overlay/OverlayRender.h"
#include "platform/gl/gl.h"

using kmk_overlay::Vertex;
using platform::ui::Color;

namespace {

struct Frame {
  KMMapStatus status;
  float unit = 1;  // map units per screen pixel
};

Frame FrameOf(const KMMapStatus& status) {
  return {status, static_cast<float>(std::exp2(18.0 - status.fLevel))};
}

std::vector<Vertex> Vertices(const KMKMapPoint* points, size_t count, const KMMapStatus& status) {
  std::vector<Vertex> out;
  out.reserve(count + 1);
  for (size_t i = 0; i < count; ++i) {
    KMKLocationCoordinate c = KMKCoordinateForMapPoint(points[i]);
    KMPoint m = GeoToMercator(KMPoint{c.longitude, c.latitude});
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
  glRotatef(static_cast<GLfloat>(f.status.fOverlooking), 1, 0, 0);
  glRotatef(static_cast<GLfloat>(f.status.fRotation), 0, 0, 1);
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
  glVertexPointer(3, GL_FLOAT, 0, v.data());
  platform::gl::DrawArrays(mode, 0, static_cast<GLsizei>(v.size()));
}

}  // namespace

KMKOverlayView::KMKOverlayView(std::shared_ptr<KMKOverlay> overlay)
    : View(platform::ui::Rect{}), overlay_(std::move(overlay)), screenScale_(static_cast<int>(KMSDKDeviceInfo::retinaScreenScale())) {
  setBackgroundColor(Color::clear());
}

void KMKOverlayView::setGeometryDelegate(const std::shared_ptr<KMKBaseView>& mapView) {
  if (!delegate_) delegate_ = std::make_shared<KMKOverlayViewInternal>();
  delegate_->mapView = mapView;
}

platform::ui::Rect KMKOverlayView::rectForMapRect(const KMKMapRect& m) const {
  auto map = delegate_ ? delegate_->mapView.lock() : nullptr;
  if (!map) return platform::ui::Rect(m.origin.x, m.origin.y, m.size.width, m.size.height);
  platform::ui::Rect r = map->convertMapRect_toRectToView(m, this);
  if (std::isinf(m.origin.x) || std::isinf(m.origin.y)) return r;
  if (r.size.width == 0) r.size.width = 1;
  if (r.size.height == 0) r.size.height = 1;
  return r;
}

void KMKOverlayView::setNeedsDisplayInMapRect(const KMKMapRect& m) {
  const platform::ui::Rect r = rectForMapRect(m);
  setNeedsDisplayInRect(platform::ui::Rect(0, 0, r.size.width, r.size.height));
}

KMMapStatus KMKOverlayView::MapStatus() const {
  auto map = delegate_ ? delegate_->mapView.lock() : nullptr;
  return map ? map->getIntenalMapStatus() : KMMapStatus{};
}

void KMKOverlayView::renderLinesWithPoints_pointCount_strokeColor_lineWidth_looped(
    const KMKMapPoint* points, size_t count, const std::optional<Color>& color, double lineWidth, bool looped) {
  if (!color || !points || count == 0) return;
  Frame f = FrameOf(MapStatus());
  std::vector<Vertex> v = Vertices(points, count, f.status);
  if (looped) v.push_back(v.front());
  float width = static_cast<float>(screenScale_ * lineWidth * f.unit);
  std::vector<Vertex> strip;
  kmk_overlay::BuildLineStrip(strip, v.data(), v.size(), width);
  if (strip.empty()) return;
  Draw(f, *color, nullptr, 0, [&] { DrawArray(GL_TRIANGLE_STRIP, strip); });
  const Vertex* ends[2][2] = {{&v[0], &v[1]}, {&v[v.size() - 1], &v[v.size() - 2]}};
  for (auto& e : ends) {
    std::vector<Vertex> cap;
    kmk_overlay::BuildRoundCap(cap, *e[0], *e[1], width);
    Draw(f, *color, e[0], 0, [&] { DrawArray(GL_TRIANGLE_FAN, cap); });
  }
}

void KMKOverlayView::renderRegionWithPoints_pointCount_fillColor_usingTriangleFan(
    const KMKMapPoint* points, size_t count, const std::optional<Color>& color, bool usingTriangleFan) {
  if (!color || !points || count == 0) return;
  Frame f = FrameOf(MapStatus());
  std::vector<Vertex> v = Vertices(points, count, f.status);
  Draw(f, *color, nullptr, 3.0f * screenScale_,
       [&] { DrawArray(usingTriangleFan ? GL_TRIANGLE_FAN : GL_TRIANGLES, v); });
}

void KMKOverlayView::renderATRegionWithPoint_pointCount_fillColor_usingTriangleFan(
    const KMKMapPoint* points, size_t count, const std::optional<Color>& color, bool) {
  if (!color || !points || count == 0) return;
  Frame f = FrameOf(MapStatus());
  std::vector<Vertex> v = Vertices(points, count, f.status);
  std::vector<kmk_overlay::TriangleBatch> batches = kmk_overlay::TriangulateRegion(v.data(), v.size());
  if (batches.empty()) return;
  Draw(f, *color, nullptr, 3.0f * screenScale_, [&] {
    for (const auto& b : batches) {
      glVertexPointer(3, GL_FLOAT, 0, b.vertices.data());
      platform::gl::DrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.indices.size()), GL_UNSIGNED_SHORT,
                                 b.indices.data());
    }
  });
}

namespace {

template <class View, class Shape>
std::shared_ptr<View> Checked(const std::shared_ptr<KMKOverlay>& overlay) {
  if (!std::dynamic_pointer_cast<Shape>(overlay)) return nullptr;
  return std::make_shared<View>(overlay);
}

template <class Shape>
void Outline(KMKOverlayGLBasicView& view, Shape& shape, bool looped) {
  const auto& pts = shape.points();
  view.renderLinesWithPoints_pointCount_strokeColor_lineWidth_looped(pts.data(), pts.size(), view.strokeColor(),
                                                                     view.lineWidth(), looped);
}

}  // namespace

std::shared_ptr<KMKPolylineView> KMKPolylineView::initWithOverlay(const std::shared_ptr<KMKOverlay>& o) {
  return Checked<KMKPolylineView, KMKPolyline>(o);
}
std::shared_ptr<KMKPolylineView> KMKPolylineView::initWithPolyline(const std::shared_ptr<KMKOverlay>& o) {
  return std::make_shared<KMKPolylineView>(o);
}
void KMKPolylineView::glRender() {
  if (auto s = std::dynamic_pointer_cast<KMKMultiPoint>(overlay())) Outline(*this, *s, false);
}

std::shared_ptr<KMKArclineView> KMKArclineView::initWithOverlay(const std::shared_ptr<KMKOverlay>& o) {
  return Checked<KMKArclineView, KMKArcline>(o);
}
std::shared_ptr<KMKArclineView> KMKArclineView::initWithArcline(const std::shared_ptr<KMKOverlay>& o) {
  return std::make_shared<KMKArclineView>(o);
}
void KMKArclineView::glRender() {
  if (auto s = std::dynamic_pointer_cast<KMKMultiPoint>(overlay())) Outline(*this, *s, false);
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
  Outline(*this, *s, true);
  const auto& pts = s->points();
  renderATRegionWithPoint_pointCount_fillColor_usingTriangleFan(pts.data(), pts.size(), fillColor(), true);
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
  const auto& pts = c->points();  // rebuilt first when the circle changed
  renderLinesWithPoints_pointCount_strokeColor_lineWidth_looped(pts.data(), pts.size(), strokeColor(), lineWidth(),
                                                                true);
  renderRegionWithPoints_pointCount_fillColor_usingTriangleFan(pts.data(), pts.size(), fillColor(), true);
}
