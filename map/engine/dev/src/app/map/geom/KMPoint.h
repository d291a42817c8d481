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

// A double truncated toward zero to a signed 64-bit integer: values beyond
// the range give the nearest end of it, NaN gives 0.
inline int64_t KMTrunc64(double v) {
  if (!(v == v)) return 0;
  if (v >= 9.2233720368547758e18) return INT64_MAX;
  if (v <= -9.2233720368547758e18) return INT64_MIN;
  return static_cast<int64_t>(v);
}

// The integer rectangle that bounds the four corners, taken in the order lb,
// lt, rt, rb: the first corner's coordinates truncated (NaN gives 0) start
// the four extremes, and a later coordinate replaces one only when it lies
// strictly beyond it (so NaN never does), truncated in turn. The outcome is
// the truncation of the true extreme.
inline KMRect KMRectFromQuadrangle(const KMQuadrangle& q) {
  const KMPoint* c[4] = {&q.lb, &q.lt, &q.rt, &q.rb};
  KMRect r{KMTrunc64(c[0]->x), KMTrunc64(c[0]->x), KMTrunc64(c[0]->y), KMTrunc64(c[0]->y)};
  for (const KMPoint* p : c) {
    if (p->x < static_cast<double>(r.left)) r.left = KMTrunc64(p->x);
    if (p->x > static_cast<double>(r.right)) r.right = KMTrunc64(p->x);
    if (p->y > static_cast<double>(r.top)) r.top = KMTrunc64(p->y);
    if (p->y < static_cast<double>(r.bottom)) r.bottom = KMTrunc64(p->y);
  }
  return r;
}
