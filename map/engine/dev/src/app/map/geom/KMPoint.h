// Points, quadrangles and rectangles of doubles and 64-bit integers shared by
// the engine and the kit: geographic (x longitude, y latitude, degrees) or in
// map units, depending on the call.
#pragma once

#include <algorithm>
#include <cstdint>

struct KMPoint {
  double x = 0, y = 0;
};

// Four corners: left bottom, left top, right top, right bottom.
struct KMQuadrangle {
  KMPoint lb, lt, rt, rb;
};

// Map rectangle in map units: lower left (left, bottom), upper right (right, top).
struct KMRect {
  int64_t left = 0, right = 0, top = 0, bottom = 0;
};

inline KMPoint KMPointMake(double x, double y) { return KMPoint{x, y}; }

inline KMRect KMRectMake(int64_t left, int64_t right, int64_t top, int64_t bottom) {
  return KMRect{left, right, top, bottom};
}

// The integer bounding rectangle of the four corners (each coordinate
// truncated to an integer; NaN counts as 0, values beyond 64 bits saturate).
inline KMRect KMRectFromQuadrangle(const KMQuadrangle& q) {
  auto whole = [](double v) -> int64_t {
    if (!(v == v)) return 0;
    if (v >= 9.2233720368547758e18) return INT64_MAX;
    if (v <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<int64_t>(v);
  };
  const KMPoint* c[4] = {&q.lb, &q.lt, &q.rt, &q.rb};
  KMRect r{whole(c[0]->x), whole(c[0]->x), whole(c[0]->y), whole(c[0]->y)};
  for (const KMPoint* p : c) {
    int64_t x = whole(p->x), y = whole(p->y);
    r.left = std::min(r.left, x);
    r.right = std::max(r.right, x);
    r.top = std::max(r.top, y);
    r.bottom = std::min(r.bottom, y);
  }
  return r;
}
