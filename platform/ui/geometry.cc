/*
 * Computes with rectangles, affine transforms and 4x4 transforms as plain values; the operations
 * return new values and leave their operands alone. Rectangles may carry negative sizes, so the
 * set operations and integral work from the min and max edges, not from origin and size. Points
 * are row vectors in both transform types, which fixes the order of factors in concat and puts
 * translation in the last row. The two types meet in fromAffine and affine.
 */
#include "platform/ui/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform::ui {

// A negative width extends left from the origin: origin x 10 with width -4 gives minX 6 and maxX
// 10.
double Rect::minX() const { return std::min(origin.x, origin.x + size.width); }
double Rect::minY() const { return std::min(origin.y, origin.y + size.height); }
double Rect::maxX() const { return std::max(origin.x, origin.x + size.width); }
double Rect::maxY() const { return std::max(origin.y, origin.y + size.height); }

Rect Rect::standardized() const {
  return Rect(minX(), minY(), std::fabs(size.width), std::fabs(size.height));
}

bool Rect::contains(Point p) const {
  return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::intersects(const Rect& r) const { return !intersection(r).isEmpty(); }

Rect Rect::intersection(const Rect& r) const {
  double x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
  double x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
  // Rectangles that merely share an edge give x1 == x0 and count as not meeting, so intersects is
  // false for them too.
  if (x1 <= x0 || y1 <= y0) return Rect();
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::unionWith(const Rect& r) const {
  // An empty operand adds nothing, not even its origin, so a union built up from Rect() is not
  // stretched to (0, 0).
  if (isEmpty()) return r.standardized();
  if (r.isEmpty()) return standardized();
  double x0 = std::min(minX(), r.minX()), y0 = std::min(minY(), r.minY());
  double x1 = std::max(maxX(), r.maxX()), y1 = std::max(maxY(), r.maxY());
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::inset(double dx, double dy) const {
  Rect s = standardized();
  // The size is not clamped: insetting a width of 10 by 6 leaves -2, which isEmpty reports as
  // empty.
  return Rect(s.origin.x + dx, s.origin.y + dy, s.size.width - 2 * dx, s.size.height - 2 * dy);
}

Rect Rect::inset(const EdgeInsets& in) const {
  Rect s = standardized();
  return Rect(s.origin.x + in.left, s.origin.y + in.top, s.size.width - in.left - in.right,
              s.size.height - in.top - in.bottom);
}

Rect Rect::offset(double dx, double dy) const {
  return Rect(origin.x + dx, origin.y + dy, size.width, size.height);
}

Rect Rect::integral() const {
  // Rounding the edges, not the size, keeps the whole area covered: x 0.5 with width 1 spans 0 to
  // 2, so the width becomes 2.
  double x0 = std::floor(minX()), y0 = std::floor(minY());
  double x1 = std::ceil(maxX()), y1 = std::ceil(maxY());
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

static std::string num(double v) {
  char buf[32];
  // %g keeps six significant digits, so 1234567 prints as 1.23457e+06.
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string toString(const Point& p) { return "{" + num(p.x) + ", " + num(p.y) + "}"; }
std::string toString(const Size& s) { return "{" + num(s.width) + ", " + num(s.height) + "}"; }
std::string toString(const Rect& r) {
  return "{" + toString(r.origin) + ", " + toString(r.size) + "}";
}

AffineTransform AffineTransform::translation(double tx, double ty) {
  return {1, 0, 0, 1, tx, ty};
}
AffineTransform AffineTransform::scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
AffineTransform AffineTransform::rotation(double r) {
  double c = std::cos(r), s = std::sin(r);
  return {c, s, -s, c, 0, 0};
}

bool AffineTransform::isIdentity() const { return *this == AffineTransform(); }

AffineTransform AffineTransform::concat(const AffineTransform& o) const {
  // The translation of the left factor passes through the linear part of o: translation(10,
  // 0).concat(scale(2, 2)) has tx = 10 * 2 = 20.
  return {a * o.a + b * o.c,         a * o.b + b * o.d,         c * o.a + d * o.c,
          c * o.b + d * o.d,         tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
}

AffineTransform AffineTransform::translated(double dx, double dy) const {
  // The new step goes before this transform, so dx and dy are measured in untransformed
  // coordinates; scaled and rotated prepend in the same way.
  return translation(dx, dy).concat(*this);
}
AffineTransform AffineTransform::scaled(double sx, double sy) const {
  return scale(sx, sy).concat(*this);
}
AffineTransform AffineTransform::rotated(double r) const { return rotation(r).concat(*this); }

bool AffineTransform::isInvertible() const { return std::fabs(a * d - b * c) > 1e-12; }

AffineTransform AffineTransform::inverted() const {
  double det = a * d - b * c;
  // Must stay the same limit as in isInvertible. It is absolute, so a scale of 1e-7 on both axes,
  // determinant 1e-14, counts as singular.
  if (std::fabs(det) <= 1e-12) return {};
  AffineTransform r;
  r.a = d / det;
  r.b = -b / det;
  r.c = -c / det;
  r.d = a / det;
  // Uses the linear part inverted above, so that must be set first: scale 2 with tx 10 gives r.a
  // 0.5 and r.tx -5.
  r.tx = -(tx * r.a + ty * r.c);
  r.ty = -(tx * r.b + ty * r.d);
  return r;
}

Point AffineTransform::apply(Point p) const {
  return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
}
Size AffineTransform::apply(Size s) const {
  return {a * s.width + c * s.height, b * s.width + d * s.height};
}

Rect AffineTransform::apply(const Rect& r) const {
  Rect s = r.standardized();
  // A rotation can make any corner the extreme one, so all four are needed: a quarter turn takes
  // (0, 0, 10, 20) to about (-20, 0, 20, 10).
  Point p[4] = {apply(Point{s.minX(), s.minY()}), apply(Point{s.maxX(), s.minY()}),
                apply(Point{s.minX(), s.maxY()}), apply(Point{s.maxX(), s.maxY()})};
  double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (auto& q : p) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

Transform3D Transform3D::translation(double tx, double ty, double tz) {
  Transform3D t;
  t.m[3][0] = tx;
  t.m[3][1] = ty;
  t.m[3][2] = tz;
  return t;
}

Transform3D Transform3D::scale(double sx, double sy, double sz) {
  Transform3D t;
  t.m[0][0] = sx;
  t.m[1][1] = sy;
  t.m[2][2] = sz;
  return t;
}

Transform3D Transform3D::rotation(double r, double x, double y, double z) {
  double len = std::sqrt(x * x + y * y + z * z);
  Transform3D t;
  // An axis of no length has no direction and would divide by zero below, so the result is the
  // identity.
  if (len < 1e-12) return t;
  x /= len;
  y /= len;
  z /= len;
  double c = std::cos(r), s = std::sin(r), k = 1 - c;
  // For the axis (0, 0, 1) the upper left 2x2 block equals AffineTransform::rotation.
  t.m[0][0] = c + x * x * k;
  t.m[0][1] = x * y * k + z * s;
  t.m[0][2] = x * z * k - y * s;
  t.m[1][0] = x * y * k - z * s;
  t.m[1][1] = c + y * y * k;
  t.m[1][2] = y * z * k + x * s;
  t.m[2][0] = x * z * k + y * s;
  t.m[2][1] = y * z * k - x * s;
  t.m[2][2] = c + z * z * k;
  return t;
}

Transform3D Transform3D::fromAffine(const AffineTransform& a) {
  // The z row and column stay those of the identity, so isAffine holds for the result and affine
  // gives back the same six values.
  Transform3D t;
  t.m[0][0] = a.a;
  t.m[0][1] = a.b;
  t.m[1][0] = a.c;
  t.m[1][1] = a.d;
  t.m[3][0] = a.tx;
  t.m[3][1] = a.ty;
  return t;
}

bool Transform3D::operator==(const Transform3D& o) const {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (m[i][j] != o.m[i][j]) return false;
  return true;
}

bool Transform3D::isIdentity() const { return *this == Transform3D(); }

Transform3D Transform3D::concat(const Transform3D& o) const {
  Transform3D r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += m[i][k] * o.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

bool Transform3D::isAffine() const {
  // Tests exactly the entries that affine drops, so when this holds the conversion to 2D loses
  // nothing.
  return m[0][2] == 0 && m[0][3] == 0 && m[1][2] == 0 && m[1][3] == 0 && m[2][0] == 0 &&
         m[2][1] == 0 && m[2][2] == 1 && m[2][3] == 0 && m[3][2] == 0 && m[3][3] == 1;
}

AffineTransform Transform3D::affine() const {
  return {m[0][0], m[0][1], m[1][0], m[1][1], m[3][0], m[3][1]};
}

}  // namespace platform::ui
