// Points, sizes, rectangles, insets and transforms of the view system.
// All values are in points (double).
#pragma once

#include <string>

namespace platform::ui {

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

struct EdgeInsets {
  double top = 0, left = 0, bottom = 0, right = 0;
  bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
  Point origin;
  Size size;

  Rect() = default;
  Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
  Rect(Point o, Size s) : origin(o), size(s) {}
  bool operator==(const Rect&) const = default;

  double x() const { return origin.x; }
  double y() const { return origin.y; }
  double width() const { return size.width; }
  double height() const { return size.height; }
  double minX() const;
  double minY() const;
  double maxX() const;
  double maxY() const;
  double midX() const { return (minX() + maxX()) / 2; }
  double midY() const { return (minY() + maxY()) / 2; }
  // The same rectangle with a non-negative width and height.
  Rect standardized() const;
  bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
  // Half-open: the max edges are outside.
  bool contains(Point p) const;
  bool intersects(const Rect& r) const;
  // Empty Rect() when they do not meet.
  Rect intersection(const Rect& r) const;
  Rect unionWith(const Rect& r) const;
  Rect inset(double dx, double dy) const;
  Rect inset(const EdgeInsets& in) const;
  Rect offset(double dx, double dy) const;
  // Smallest rectangle with integral edges holding this one.
  Rect integral() const;
};

std::string toString(const Point& p);
std::string toString(const Size& s);
std::string toString(const Rect& r);

// A 2D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static AffineTransform identity() { return {}; }
  static AffineTransform translation(double tx, double ty);
  static AffineTransform scale(double sx, double sy);
  static AffineTransform rotation(double radians);
  bool isIdentity() const;
  // `this` applied first, then `other`.
  AffineTransform concat(const AffineTransform& other) const;
  AffineTransform translated(double dx, double dy) const;
  AffineTransform scaled(double sx, double sy) const;
  AffineTransform rotated(double radians) const;
  // Identity when not invertible.
  AffineTransform inverted() const;
  bool isInvertible() const;
  Point apply(Point p) const;
  Size apply(Size s) const;  // no translation
  // Bounding box of the transformed rectangle.
  Rect apply(const Rect& r) const;
  bool operator==(const AffineTransform&) const = default;
};

// A 4x4 layer transform (row vectors, as the layer model uses).
struct Transform3D {
  double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  static Transform3D identity() { return {}; }
  static Transform3D translation(double tx, double ty, double tz);
  static Transform3D scale(double sx, double sy, double sz);
  static Transform3D rotation(double radians, double x, double y, double z);
  static Transform3D fromAffine(const AffineTransform& t);
  bool isIdentity() const;
  // `this` applied first, then `other`.
  Transform3D concat(const Transform3D& other) const;
  bool isAffine() const;
  // The 2D part (x/y rows, perspective ignored).
  AffineTransform affine() const;
  bool operator==(const Transform3D& o) const;
};

}  // namespace platform::ui
