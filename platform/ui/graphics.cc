/*
 * Draws paths, images, gradients and text through cairo behind a stateful context object. Cairo
 * holds the current path, matrix, clip and line settings, while the fill colour, stroke colour and
 * alpha are held beside it and turned into a cairo source only when something is painted. Fills go
 * through fillCairoPath and image parts through paintPart; both report to a counter of drawings
 * that do not copy pixels one to one. Two static stacks, used without locks, track the current
 * context and the bitmap contexts that own their surfaces.
 */
#include "platform/ui/graphics.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {
double g_screenScale = 2;
uint64_t g_resampled = 0;

bool whole(double v) { return v == std::floor(v); }

// Counts a drawing of a source whose user space maps to device space by
// `m` (source units to device pixels) unless it copies whole pixels.
void noteSampling(const cairo_matrix_t& m) {
  // A 100-pixel image drawn 50 points wide on a context of scale 2 has xx = 0.5 * 2 = 1 and counts
  // as a copy if its origin lands on whole pixels. At x = 10.25 points the origin is device pixel
  // 20.5, so it is counted as resampled.
  bool copy = m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0 && whole(m.x0) && whole(m.y0);
  if (!copy) ++g_resampled;
}
// Holds borrowed pointers: a pushed context must stay alive until it is popped. The image context
// stack below owns its entries.
std::vector<GraphicsContext*>& contextStack() {
  static std::vector<GraphicsContext*> s;
  return s;
}
std::vector<std::unique_ptr<ImageContext>>& imageContextStack() {
  static std::vector<std::unique_ptr<ImageContext>> s;
  return s;
}
}  // namespace

double mainScreenScale() { return g_screenScale; }
uint64_t resampledDrawCount() { return g_resampled; }
// Zero, negative and NaN scales all become 1, so code that multiplies or divides by the scale gets
// a positive number.
void setMainScreenScale(double scale) { g_screenScale = scale > 0 ? scale : 1; }

GraphicsContext* currentContext() {
  auto& s = contextStack();
  return s.empty() ? nullptr : s.back();
}
void pushContext(GraphicsContext* ctx) { contextStack().push_back(ctx); }
void popContext() {
  auto& s = contextStack();
  if (!s.empty()) s.pop_back();
}

// The cairo context is borrowed; whoever created it destroys it after this object is gone.
GraphicsContext::GraphicsContext(cairo_t* cr) : cr_(cr) {}
GraphicsContext::~GraphicsContext() = default;

void GraphicsContext::saveGState() {
  cairo_save(cr_);
  // Cairo's own save knows nothing of these three values, so they are stacked in step with it.
  stack_.push_back({fill_, stroke_, alpha_});
}

void GraphicsContext::restoreGState() {
  // A restore without a matching save is ignored, since cairo_restore would put the cairo context
  // into a lasting error state.
  if (stack_.empty()) return;
  cairo_restore(cr_);
  fill_ = stack_.back().fill;
  stroke_ = stack_.back().stroke;
  alpha_ = stack_.back().alpha;
  stack_.pop_back();
}

void GraphicsContext::translateCTM(double tx, double ty) { cairo_translate(cr_, tx, ty); }
void GraphicsContext::scaleCTM(double sx, double sy) {
  // A zero factor would make the matrix singular, which cairo treats as an error that stops all
  // later drawing on the context. concatCTM refuses such matrices for the same reason.
  if (sx != 0 && sy != 0) cairo_scale(cr_, sx, sy);
}
void GraphicsContext::rotateCTM(double r) { cairo_rotate(cr_, r); }
void GraphicsContext::concatCTM(const AffineTransform& t) {
  if (!t.isInvertible()) return;
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  cairo_transform(cr_, &m);
}
AffineTransform GraphicsContext::getCTM() const {
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  // Cairo names the terms by row and column, so b is yx and c is xy; swapping them would reverse
  // rotations.
  return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void GraphicsContext::setFillColor(const Color& c) { fill_ = c; }
void GraphicsContext::setStrokeColor(const Color& c) { stroke_ = c; }
void GraphicsContext::setLineWidth(double w) { cairo_set_line_width(cr_, std::max(0.0, w)); }
void GraphicsContext::setLineCap(LineCap cap) {
  cairo_set_line_cap(cr_, cap == LineCap::round    ? CAIRO_LINE_CAP_ROUND
                          : cap == LineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                   : CAIRO_LINE_CAP_BUTT);
}
void GraphicsContext::setLineJoin(LineJoin j) {
  cairo_set_line_join(cr_, j == LineJoin::round   ? CAIRO_LINE_JOIN_ROUND
                           : j == LineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                  : CAIRO_LINE_JOIN_MITER);
}
void GraphicsContext::setMiterLimit(double l) { cairo_set_miter_limit(cr_, l); }
void GraphicsContext::setLineDash(double phase, const std::vector<double>& lengths) {
  bool valid = !lengths.empty();
  double sum = 0;
  for (double l : lengths) {
    if (l < 0) valid = false;
    sum += l;
  }
  // Cairo reports an error for a negative length or a sum of zero, so an empty list, {0, 0} or {4,
  // -1} gives a solid line instead.
  if (!valid || sum <= 0) {
    cairo_set_dash(cr_, nullptr, 0, 0);
    return;
  }
  cairo_set_dash(cr_, lengths.data(), int(lengths.size()), phase);
}
void GraphicsContext::setAlpha(double a) { alpha_ = std::clamp(a, 0.0, 1.0); }
void GraphicsContext::setBlendMode(BlendMode m) {
  cairo_operator_t op = CAIRO_OPERATOR_OVER;
  switch (m) {
    case BlendMode::multiply: op = CAIRO_OPERATOR_MULTIPLY; break;
    case BlendMode::screen: op = CAIRO_OPERATOR_SCREEN; break;
    case BlendMode::overlay: op = CAIRO_OPERATOR_OVERLAY; break;
    case BlendMode::clear: op = CAIRO_OPERATOR_CLEAR; break;
    case BlendMode::copy: op = CAIRO_OPERATOR_SOURCE; break;
    // Modes without a case here draw as ordinary source-over.
    default: break;
  }
  cairo_set_operator(cr_, op);
}
void GraphicsContext::setShouldAntialias(bool on) {
  cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void GraphicsContext::beginPath() { cairo_new_path(cr_); }
void GraphicsContext::moveToPoint(double x, double y) { cairo_move_to(cr_, x, y); }
void GraphicsContext::addLineToPoint(double x, double y) {
  if (!cairo_has_current_point(cr_)) cairo_move_to(cr_, x, y);
  else cairo_line_to(cr_, x, y);
}
void GraphicsContext::addCurveToPoint(double a, double b, double c, double d, double x, double y) {
  // With no current point, the curve starts at its own first control point.
  if (!cairo_has_current_point(cr_)) cairo_move_to(cr_, a, b);
  cairo_curve_to(cr_, a, b, c, d, x, y);
}
void GraphicsContext::addQuadCurveToPoint(double cpx, double cpy, double x, double y) {
  double x0 = cpx, y0 = cpy;
  if (cairo_has_current_point(cr_)) cairo_get_current_point(cr_, &x0, &y0);
  else cairo_move_to(cr_, cpx, cpy);
  // Raises the quadratic curve to a cubic by placing each control point two thirds of the way from
  // an end to the quadratic one. From (0, 0) through (30, 60) to (60, 0), the cubic controls are
  // (20, 40) and (40, 40).
  cairo_curve_to(cr_, x0 + 2.0 / 3 * (cpx - x0), y0 + 2.0 / 3 * (cpy - y0),
                 x + 2.0 / 3 * (cpx - x), y + 2.0 / 3 * (cpy - y), x, y);
}
void GraphicsContext::addArc(double x, double y, double r, double a0, double a1, bool clockwise) {
  // In y-down space a "clockwise" flag of the platform sweeps toward
  // decreasing angles on screen.
  if (clockwise) cairo_arc_negative(cr_, x, y, r, a0, a1);
  else cairo_arc(cr_, x, y, r, a0, a1);
}
// Rounds the corner at (x1, y1) between the current point and (x2, y2). From (0, 0) with corner
// (10, 0), end (10, 10) and r = 5, theta is 90 degrees and d is 5, so the tangent points are (5,
// 0) and (10, 5) and the centre is (5, 5). The path runs straight to the first tangent point,
// follows the arc and stops at the second, not at (x2, y2).
void GraphicsContext::addArcToPoint(double x1, double y1, double x2, double y2, double r) {
  double x0 = x1, y0 = y1;
  if (cairo_has_current_point(cr_)) cairo_get_current_point(cr_, &x0, &y0);
  else cairo_move_to(cr_, x1, y1);
  // Tangent arc between the lines (p0,p1) and (p1,p2).
  double ax = x0 - x1, ay = y0 - y1, bx = x2 - x1, by = y2 - y1;
  double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  // If either side has no length there is no direction to normalise, so the corner stays sharp, as
  // it does for a radius of zero or less.
  if (la < 1e-9 || lb < 1e-9 || r <= 0) {
    cairo_line_to(cr_, x1, y1);
    return;
  }
  ax /= la; ay /= la; bx /= lb; by /= lb;
  double cosT = ax * bx + ay * by;
  double theta = std::acos(std::clamp(cosT, -1.0, 1.0));
  // When both sides lie on one line, tan(theta / 2) is zero or the bisector vanishes, so the
  // divisions below would fail.
  if (std::fabs(std::sin(theta)) < 1e-9) {
    cairo_line_to(cr_, x1, y1);
    return;
  }
  double d = r / std::tan(theta / 2);
  double t0x = x1 + ax * d, t0y = y1 + ay * d, t1x = x1 + bx * d, t1y = y1 + by * d;
  double bisx = ax + bx, bisy = ay + by, bl = std::hypot(bisx, bisy);
  double cd = r / std::sin(theta / 2);
  double cx = x1 + bisx / bl * cd, cy = y1 + bisy / bl * cd;
  double s = std::atan2(t0y - cy, t0x - cx), e = std::atan2(t1y - cy, t1x - cx);
  cairo_line_to(cr_, t0x, t0y);
  // The sign tells which way the path turns, which picks the short arc. In the example above it is
  // -1, so the angle grows from -90 degrees to 0.
  double cross = ax * by - ay * bx;
  if (cross > 0) cairo_arc_negative(cr_, cx, cy, r, s, e);
  else cairo_arc(cr_, cx, cy, r, s, e);
}
void GraphicsContext::addRect(const Rect& r) {
  Rect s = r.standardized();
  cairo_rectangle(cr_, s.x(), s.y(), s.width(), s.height());
}
void GraphicsContext::addEllipseInRect(const Rect& r) {
  Rect s = r.standardized();
  // A zero side would also scale the matrix by zero below.
  if (s.width() <= 0 || s.height() <= 0) return;
  // The path is not part of cairo's saved state, so the ellipse survives the restore while the
  // stretched matrix does not; a later stroke keeps an even width.
  cairo_save(cr_);
  cairo_translate(cr_, s.midX(), s.midY());
  cairo_scale(cr_, s.width() / 2, s.height() / 2);
  // Without a new subpath, cairo would draw a line from the current point to the start of the arc.
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
  cairo_close_path(cr_);
  cairo_restore(cr_);
}
void GraphicsContext::addRoundedRect(const Rect& r, double radius) {
  Rect s = r.standardized();
  // The radius is limited to half the shorter side, so a 100 × 20 rectangle with radius 30 gets 10
  // and becomes a pill.
  double rad = std::min({radius, s.width() / 2, s.height() / 2});
  if (rad <= 0) {
    addRect(s);
    return;
  }
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, s.maxX() - rad, s.minY() + rad, rad, -M_PI / 2, 0);
  cairo_arc(cr_, s.maxX() - rad, s.maxY() - rad, rad, 0, M_PI / 2);
  cairo_arc(cr_, s.minX() + rad, s.maxY() - rad, rad, M_PI / 2, M_PI);
  cairo_arc(cr_, s.minX() + rad, s.minY() + rad, rad, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr_);
}
// Appends to the current path without clearing it, so several paths can be combined before one
// fill or clip.
void GraphicsContext::addPath(const Path& path) {
  for (const Path::Element& e : path.elements()) {
    const Point* p = e.points;
    switch (e.op) {
      case Path::Op::move: cairo_move_to(cr_, p[0].x, p[0].y); break;
      case Path::Op::line: cairo_line_to(cr_, p[0].x, p[0].y); break;
      case Path::Op::curve: cairo_curve_to(cr_, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y); break;
      case Path::Op::close: cairo_close_path(cr_); break;
    }
  }
}
void GraphicsContext::closePath() {
  if (cairo_has_current_point(cr_)) cairo_close_path(cr_);
}
bool GraphicsContext::isPathEmpty() const {
  cairo_path_t* p = cairo_copy_path(cr_);
  bool empty = p->num_data == 0;
  cairo_path_destroy(p);
  return empty;
}
Rect GraphicsContext::pathBoundingBox() const {
  double x0, y0, x1, y1;
  cairo_path_extents(cr_, &x0, &y0, &x1, &y1);
  // An empty path gives a zero rectangle at the origin.
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

void Path::moveToPoint(double x, double y) {
  elements_.push_back({Op::move, {{x, y}}});
  open_ = true;
}
void Path::addLineToPoint(double x, double y) {
  // A line with no subpath to continue only sets the starting point.
  if (!open_) return moveToPoint(x, y);
  elements_.push_back({Op::line, {{x, y}}});
}
void Path::addCurveToPoint(double cp1x, double cp1y, double cp2x, double cp2y, double x, double y) {
  if (!open_) moveToPoint(cp1x, cp1y);
  elements_.push_back({Op::curve, {{cp1x, cp1y}, {cp2x, cp2y}, {x, y}}});
}
void Path::addLines(const std::vector<Point>& points) {
  for (size_t i = 0; i < points.size(); ++i) {
    // The first point starts a new subpath, so the list is not joined to what was there before; an
    // empty list changes nothing.
    if (i == 0) moveToPoint(points[i].x, points[i].y);
    else addLineToPoint(points[i].x, points[i].y);
  }
}
void Path::closeSubpath() {
  if (!open_) return;
  // open_ stays set, so a line added after closing is stored as a line and, once replayed in
  // cairo, starts from the closed subpath's first point.
  elements_.push_back({Op::close, {}});
}
Rect Path::boundingBox() const {
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (const Element& e : elements_) {
    // Control points count as well, so the box can be larger than the curve. A curve from (0, 0)
    // to (60, 0) with controls (0, 40) and (60, 40) peaks at y = 30 but gives a height of 40.
    int n = e.op == Op::curve ? 3 : e.op == Op::close ? 0 : 1;
    for (int i = 0; i < n; ++i) {
      const Point& p = e.points[i];
      if (!any) {
        x0 = x1 = p.x;
        y0 = y1 = p.y;
        any = true;
      }
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    }
  }
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

void setCairoSource(cairo_t* cr, const Color& c, double alpha) {
  // Only plain colours take alpha here. For a pattern image the caller has to apply it while
  // painting, as fillCairoPath does.
  if (!c.patternImage) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha);
    return;
  }
  const Image& image = *c.patternImage;
  // Holds the upright copy alive for as long as img refers to it.
  auto up = image.orientation() == ImageOrientation::up ? nullptr : image.fixedOrientation();
  const Image& img = up ? *up : image;
  cairo_surface_t* s = img.createCairoSurface();
  cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
  // The pattern keeps its own reference to the surface, so ours can be dropped at once.
  cairo_surface_destroy(s);
  cairo_matrix_t m;
  double scale = img.scale() > 0 ? img.scale() : 1;
  // A pattern matrix maps user space to pattern space, so a scale of 2 sends point 10 to pixel 20
  // and the tile appears at half its pixel size.
  cairo_matrix_init_scale(&m, scale, scale);
  cairo_pattern_set_matrix(p, &m);
  // Source pixels to device pixels.
  cairo_matrix_t toDevice, ctm;
  cairo_get_matrix(cr, &ctm);
  cairo_matrix_init_scale(&toDevice, 1 / scale, 1 / scale);
  // cairo_matrix_multiply applies its first operand first: pixels become points, then points
  // become device pixels.
  cairo_matrix_multiply(&toDevice, &toDevice, &ctm);
  noteSampling(toDevice);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

void fillCairoPath(cairo_t* cr, const Color& c, double alpha, bool preserve) {
  double a = c.a * alpha;
  // Plain colours carry their alpha in the source, and an opaque pattern needs none, so both can
  // use a normal fill.
  if (!c.patternImage || a >= 1) {
    setCairoSource(cr, c, alpha);
    if (preserve) cairo_fill_preserve(cr);
    else cairo_fill(cr);
    return;
  }
  // A surface pattern carries no alpha: clip to the path and paint.
  cairo_path_t* path = preserve ? cairo_copy_path(cr) : nullptr;
  cairo_save(cr);
  setCairoSource(cr, c, 1);
  // Uses up the path and follows the fill rule set by the caller. A pattern colour with alpha 0.5
  // in a context with alpha 0.5 is then painted at 0.25.
  cairo_clip(cr);
  cairo_paint_with_alpha(cr, a);
  cairo_restore(cr);
  if (path) {
    // cairo_restore does not bring back the path that the clip consumed, so a caller that will
    // stroke next gets it from the copy.
    cairo_append_path(cr, path);
    cairo_path_destroy(path);
  }
}

static void source(cairo_t* cr, const Color& c, double alpha) { setCairoSource(cr, c, alpha); }

void GraphicsContext::fillPath() {
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  fillCairoPath(cr_, fill_, alpha_);
}
void GraphicsContext::eoFillPath() {
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  fillCairoPath(cr_, fill_, alpha_);
  // The rule stays set in cairo, so it goes back to winding for calls that do not choose one
  // themselves.
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}
void GraphicsContext::strokePath() {
  source(cr_, stroke_, alpha_);
  cairo_stroke(cr_);
}
void GraphicsContext::drawPath(PathDrawingMode mode) {
  bool eo = mode == PathDrawingMode::eoFill || mode == PathDrawingMode::eoFillStroke;
  bool fill = mode != PathDrawingMode::stroke;
  bool stroke = mode == PathDrawingMode::stroke || mode == PathDrawingMode::fillStroke ||
                mode == PathDrawingMode::eoFillStroke;
  cairo_set_fill_rule(cr_, eo ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  // The path is kept only when a stroke follows; otherwise the fill clears it.
  if (fill) fillCairoPath(cr_, fill_, alpha_, stroke);
  if (stroke) {
    source(cr_, stroke_, alpha_);
    cairo_stroke(cr_);
  }
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}
void GraphicsContext::fillRect(const Rect& r) {
  // Discards any path under construction, which would otherwise be filled along with the
  // rectangle. The other rectangle and ellipse drawing calls do the same.
  cairo_new_path(cr_);
  addRect(r);
  fillPath();
}
void GraphicsContext::strokeRect(const Rect& r) {
  cairo_new_path(cr_);
  addRect(r);
  strokePath();
}
void GraphicsContext::strokeRectWithWidth(const Rect& r, double w) {
  // Saves only cairo's state, which is enough because the line width is the one setting changed.
  cairo_save(cr_);
  setLineWidth(w);
  strokeRect(r);
  cairo_restore(cr_);
}
void GraphicsContext::clearRect(const Rect& r) {
  cairo_save(cr_);
  // Clearing ignores the fill colour and alpha, so it fills directly instead of calling fillPath;
  // the save and restore bring back the previous operator.
  cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
  cairo_new_path(cr_);
  addRect(r);
  cairo_fill(cr_);
  cairo_restore(cr_);
}
void GraphicsContext::fillEllipseInRect(const Rect& r) {
  cairo_new_path(cr_);
  addEllipseInRect(r);
  fillPath();
}
void GraphicsContext::strokeEllipseInRect(const Rect& r) {
  cairo_new_path(cr_);
  addEllipseInRect(r);
  strokePath();
}
void GraphicsContext::strokeLineSegments(const std::vector<Point>& pts) {
  cairo_new_path(cr_);
  // Takes the points in pairs and strokes all the segments at once. With five points, two segments
  // are drawn and the last point is ignored.
  for (size_t i = 0; i + 1 < pts.size(); i += 2) {
    cairo_move_to(cr_, pts[i].x, pts[i].y);
    cairo_line_to(cr_, pts[i + 1].x, pts[i + 1].y);
  }
  strokePath();
}

void GraphicsContext::clip() {
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  // The new clip is intersected with the old one and the path is consumed. A clip can only shrink,
  // so getting the larger area back takes a saveGState before and a restoreGState after.
  cairo_clip(cr_);
}
void GraphicsContext::eoClip() {
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_clip(cr_);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}
void GraphicsContext::clipToRect(const Rect& r) {
  cairo_new_path(cr_);
  addRect(r);
  cairo_clip(cr_);
}
Rect GraphicsContext::clipBoundingBox() const {
  double x0, y0, x1, y1;
  cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

namespace {
// Paints a part of the surface (source pixels sx..) into a destination rectangle.
void paintPart(cairo_t* cr, cairo_surface_t* s, double sx, double sy, double sw, double sh,
               double dx, double dy, double dw, double dh, double alpha) {
  // Caps of zero width or height arrive here as empty parts; skipping them also keeps the
  // divisions below away from zero.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  // A sub-surface keeps the filter from reaching into neighbouring parts.
  cairo_surface_t* part = cairo_surface_create_for_rectangle(s, sx, sy, sw, sh);
  cairo_save(cr);
  cairo_rectangle(cr, dx, dy, dw, dh);
  cairo_clip(cr);
  cairo_translate(cr, dx, dy);
  cairo_scale(cr, dw / sw, dh / sh);
  cairo_matrix_t toDevice;
  cairo_get_matrix(cr, &toDevice);
  // Measured after the scaling, so the matrix covers the whole way from source pixels to device
  // pixels.
  noteSampling(toDevice);
  cairo_set_source_surface(cr, part, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // Repeats the edge pixels outward, so filtering at the border does not blend in transparency.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
  cairo_surface_destroy(part);
}
}  // namespace

void GraphicsContext::drawImage(const Image& image, const Rect& rect, double alpha) {
  Rect r = rect.standardized();
  if (r.isEmpty()) return;
  auto up = image.orientation() == ImageOrientation::up ? nullptr : image.fixedOrientation();
  const Image& img = up ? *up : image;
  cairo_surface_t* s = img.createCairoSurface();
  double a = alpha * alpha_;
  double W = img.pixelWidth(), H = img.pixelHeight(), sc = img.scale();
  if (!image.isResizable()) {
    paintPart(cr_, s, 0, 0, W, H, r.x(), r.y(), r.width(), r.height(), a);
  } else {
    // Nine parts: caps keep their point size, the middle stretches.
    EdgeInsets c = image.capInsets();
    // Insets are in points while the source is cut in pixels, hence the factor sc. A 40-pixel-wide
    // image at scale 2 with side caps of 8 points splits into 16, 8 and 16 pixels.
    double sl = c.left * sc, st = c.top * sc, sr = c.right * sc, sb = c.bottom * sc;
    // When the caps do not fit, left and top take their share first and right and bottom get the
    // rest, so no part has a negative size.
    sl = std::min(sl, W); sr = std::min(sr, W - sl); st = std::min(st, H); sb = std::min(sb, H - st);
    // The same rule on the destination: with 8-point caps, a width of 100 gives 8, 84 and 8, while
    // a width of 10 gives 8, 0 and 2 and the middle is skipped.
    double dl = std::min(c.left, r.width()), dr = std::min(c.right, r.width() - dl);
    double dt = std::min(c.top, r.height()), db = std::min(c.bottom, r.height() - dt);
    double sxs[3] = {0, sl, W - sr}, sws[3] = {sl, W - sl - sr, sr};
    double sys[3] = {0, st, H - sb}, shs[3] = {st, H - st - sb, sb};
    double dxs[3] = {r.x(), r.x() + dl, r.maxX() - dr}, dws[3] = {dl, r.width() - dl - dr, dr};
    double dys[3] = {r.y(), r.y() + dt, r.maxY() - db}, dhs[3] = {dt, r.height() - dt - db, db};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        paintPart(cr_, s, sxs[j], sys[i], sws[j], shs[i], dxs[j], dys[i], dws[j], dhs[i], a);
  }
  cairo_surface_destroy(s);
}

void GraphicsContext::drawLinearGradient(const std::vector<Color>& colors,
                                         const std::vector<double>& locations, Point start,
                                         Point end) {
  if (colors.empty()) return;
  // A gradient is computed rather than copied, so it counts as resampled at any position.
  ++g_resampled;
  cairo_pattern_t* p = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
  for (size_t i = 0; i < colors.size(); ++i) {
    // Colours without a location are spread evenly by index: three colours get 0, 0.5 and 1. A
    // single colour sits at 0, which avoids dividing by zero.
    double at = i < locations.size() ? locations[i]
                                     : (colors.size() == 1 ? 0 : double(i) / (colors.size() - 1));
    const Color& c = colors[i];
    cairo_pattern_add_color_stop_rgba(p, at, c.r, c.g, c.b, c.a * alpha_);
  }
  cairo_save(cr_);
  cairo_set_source(cr_, p);
  // Paints the whole clip area, and cairo extends the end colours beyond start and end, so callers
  // clip first to limit the gradient.
  cairo_paint(cr_);
  cairo_restore(cr_);
  cairo_pattern_destroy(p);
}

void GraphicsContext::drawText(const std::string& text, const Rect& rect, const TextStyle& style) {
  // Works on a copy so that the context's alpha can be multiplied in without changing the caller's
  // style.
  TextStyle st = style;
  st.color.a *= alpha_;
  platform::ui::drawText(cr_, text, st, rect);
}

void GraphicsContext::drawTextAtPoint(const std::string& text, Point p, const Font& font,
                                      const Color& color) {
  TextStyle st;
  st.font = font;
  st.color = color;
  st.numberOfLines = 1;
  st.lineBreakMode = LineBreakMode::byClipping;
  drawText(text, Rect(p.x, p.y, 0, 0), st);
}

ImageContext::ImageContext(Size size, bool opaque, double scale)
    : size_(size), scale_(scale > 0 ? scale : mainScreenScale()) {
  // Partial pixels round up, so 10.1 points at scale 2 need 21 pixels. The small subtraction
  // absorbs floating-point noise: 200.0000000001 stays 200 instead of becoming 201. An empty size
  // still gets one pixel.
  int w = std::max(1, int(std::ceil(size.width * scale_ - 1e-9)));
  int h = std::max(1, int(std::ceil(size.height * scale_ - 1e-9)));
  surface_ = cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, w, h);
  cr_ = cairo_create(surface_);
  if (opaque) {
    cairo_set_source_rgb(cr_, 0, 0, 0);
    cairo_paint(cr_);
  }
  // From here on drawing is in points; the black fill above came first and covers the surface in
  // raw pixels.
  cairo_scale(cr_, scale_, scale_);
  ctx_ = std::make_unique<GraphicsContext>(cr_);
}

ImageContext::~ImageContext() {
  // The graphics context borrows cr_, so it goes before cr_ is destroyed.
  ctx_.reset();
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

std::shared_ptr<Image> ImageContext::image() const {
  return Image::fromCairoSurface(surface_, scale_);
}

void beginImageContextWithOptions(Size size, bool opaque, double scale) {
  auto ctx = std::make_unique<ImageContext>(size, opaque, scale);
  // The context lives on the heap, so this pointer stays valid when the unique_ptr moves into the
  // stack below.
  pushContext(&ctx->context());
  imageContextStack().push_back(std::move(ctx));
}

std::shared_ptr<Image> getImageFromCurrentImageContext() {
  auto& s = imageContextStack();
  // Answers null while some other context is on top, so the result always comes from the context
  // being drawn into.
  if (s.empty() || currentContext() != &s.back()->context()) return nullptr;
  return s.back()->image();
}

// Closes the most recently begun image context, so nested ones end in reverse order. Fetch the
// image first, because the surface is destroyed here.
void endImageContext() {
  auto& s = imageContextStack();
  if (s.empty()) return;
  if (currentContext() == &s.back()->context()) popContext();
  s.pop_back();
}

}  // namespace platform::ui
