/*
 * Thins point lists in place and tests points and rectangles against polygons. Both public
 * thinning calls lead to one routine that works on raw bytes: it derives the point layout from the
 * sizes, marks the points to drop with an explicit stack instead of recursion, then closes the
 * gaps. The distance steps use wrapping 32-bit arithmetic, so overflow is defined behaviour. The
 * rectangle test is built from repeated point tests, ordered so that it can stop at the first hit.
 */
#include "map/engine/dev/src/app/map/data/DPSimplifier.h"

#include <cstring>

using _kestu_vi::_VPoint;
using _kestu_vi::CVMemBuffer;
using _kestu_vi::CVRect;

namespace _kestu_framework {

namespace {

// Signed 32-bit arithmetic that wraps (computed unsigned).
inline int32_t Sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t Add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t Mul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
inline int32_t Sq(int32_t a) { return Mul(a, a); }

// Truncation toward zero, saturated at the 32-bit range.
inline int32_t ToInt32(double d) {
  // The negated comparison also lets NaN in, which then gives 0; casting NaN or an out-of-range
  // double to an integer would be undefined.
  if (!(d > -2147483648.0)) return d != d ? 0 : INT32_MIN;
  if (d >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(d);
}

// Both ends are inclusive point indexes, and both ends stay; the points between them are the
// candidates for dropping.
struct Range {
  uint32_t first;
  uint32_t last;
};

}  // namespace

// For p (3,4) and the chord (0,0)-(10,0), len2 is 100 and num is 30, so t is 0.3 and the foot lies
// on the chord. The cross product is -40, and 1600 / 100 gives 16, the square of the distance 4.
double DPSimplifier::SegmentDistance2(int32_t px, int32_t py, int32_t ax, int32_t ay, int32_t bx, int32_t by) {
  int32_t len2 = Add(Sq(Sub(ax, bx)), Sq(Sub(ay, by)));
  int32_t d2a = Add(Sq(Sub(px, ax)), Sq(Sub(py, ay)));
  // A closed ring starts and ends at the same point, so its chord has no length; the distance to
  // that point is used and the division by zero avoided.
  if (len2 == 0) return d2a;
  int32_t num = Add(Mul(Sub(bx, ax), Sub(px, ax)), Mul(Sub(by, ay), Sub(py, ay)));
  double t = static_cast<double>(num) / len2;
  if (t >= 0 && t <= 1) {
    // The cross product is squared in double: its square passes 32 bits for
    // points a few hundred units off a chord of a unit's size.
    const double c = Sub(Mul(Sub(ax, bx), Sub(py, ay)), Mul(Sub(by, ay), Sub(ax, px)));
    return c * c / len2;
  }
  // The foot lies beyond an end of the segment, so the nearer end decides.
  int32_t d2b = Add(Sq(Sub(px, bx)), Sq(Sub(py, by)));
  return d2a < d2b ? d2a : d2b;
}

int DPSimplifier::Simplify16(void* points, uint32_t* size, uint16_t* count, int32_t tolerance2, CVMemBuffer* scratch) {
  return Run(static_cast<unsigned char*>(points), size, count, tolerance2, scratch, false);
}

int DPSimplifier::Simplify32(void* points, uint32_t* size, uint16_t* count, int32_t tolerance2, CVMemBuffer* scratch) {
  return Run(static_cast<unsigned char*>(points), size, count, tolerance2, scratch, true);
}

int DPSimplifier::Run(unsigned char* pts, uint32_t* size, uint16_t* count, int32_t tol2, CVMemBuffer* scratch,
                      bool wide) {
  if (!pts || !size || !count || !scratch || *size == 0 || *count < 3 || tol2 < 1) return 0;
  const uint32_t n = *count;
  const uint32_t unit = wide ? 4 : 2;  // bytes per coordinate
  // For ten 16-bit points, 40 bytes give 40 / 4 = 10 and a stride of 4; 60 bytes give 15, which is
  // not the count, so the stride is 6.
  const uint32_t stride = (*size / (2 * unit) == n) ? 2 * unit : 3 * unit;
  if (static_cast<uint64_t>(stride) * n > *size) return 0;
  // Keep flags, then the stack of ranges still to reduce (at most n).
  const uint32_t flagBytes = (n + 7) & ~7u;
  auto* mem = static_cast<unsigned char*>(scratch->Allocate(flagBytes + n * static_cast<uint32_t>(sizeof(Range))));
  if (!mem) return 0;
  unsigned char* keep = mem;
  // The flag area is rounded up to a multiple of 8, 13 points taking 16 bytes, so that the ranges
  // behind it keep the block's alignment.
  auto* stack = reinterpret_cast<Range*>(mem + flagBytes);
  std::memset(keep, 1, n);

  // Coordinate k (0 x, 1 y) of point i, as a signed number.
  auto coord = [&](uint32_t i, uint32_t k) -> int32_t {
    const unsigned char* p = pts + static_cast<size_t>(i) * stride + k * unit;
    if (wide) {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return static_cast<int32_t>(v);
    }
    uint16_t v;
    std::memcpy(&v, p, 2);
    // The cast carries the sign: the stored word 0xFFFF is read as -1.
    return static_cast<int16_t>(v);
  };
  auto X = [&](uint32_t i) { return coord(i, 0); };
  auto Y = [&](uint32_t i) { return coord(i, 1); };

  // The reduction answers 1 when some range dropped its interior points; the
  // order in which ranges are reduced does not change the flags.
  int result = 0;
  uint32_t top = 0;
  stack[top++] = {0, n - 1};
  while (top > 0) {
    Range r = stack[--top];
    if (r.first + 1 >= r.last) continue;
    int32_t ax = X(r.first), ay = Y(r.first), bx = X(r.last), by = Y(r.last);
    int32_t best = -1;
    uint32_t index = r.first;
    for (uint32_t i = r.first + 1; i < r.last; ++i) {
      int32_t d = ToInt32(SegmentDistance2(X(i), Y(i), ax, ay, bx, by));
      if (d > best) {
        best = d;
        index = i;
      }
    }
    // With tolerance2 at least 1, reaching this branch means index was set to an interior point.
    // Both halves are therefore shorter than the range, and the loop ends. They share the point at
    // index, which keeps its flag.
    if (best >= tol2) {
      stack[top++] = {index, r.last};
      stack[top++] = {r.first, index};
    } else {
      std::memset(keep + r.first + 1, 0, r.last - r.first - 1);
      result = 1;
    }
  }
  if (!result) return 0;
  uint32_t kept = 0, bytes = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (!keep[i]) continue;
    // The write position is at or before the read position, so moving points forward in order does
    // not overwrite one still to be read.
    if (bytes != i * stride) std::memmove(pts + bytes, pts + static_cast<size_t>(i) * stride, stride);
    ++kept;
    bytes += stride;
  }
  *count = static_cast<uint16_t>(kept);
  *size = bytes;
  return 1;
}

// Counts the edges crossed by a ray from p toward larger x. In the square (0,0), (10,0), (10,10),
// (0,10) the point (5,5) crosses just the edge at x = 10, and one crossing means inside.
bool GeoTester::PointInPolygon(const _VPoint* p, const _VPoint* pts, int n) const {
  if (!p || !pts || n < 1) return false;
  bool inside = false;
  for (int i = 0; i < n; ++i) {
    const _VPoint& a = pts[i];
    const _VPoint& b = pts[(i + 1) % n];
    if (a.y == b.y) continue;
    int32_t lo = a.y < b.y ? a.y : b.y, hi = a.y < b.y ? b.y : a.y;
    // The lower end counts and the upper one does not, so a ray through a vertex where two rising
    // edges meet is counted once, not twice.
    if (p->y < lo || p->y >= hi) continue;
    double x = static_cast<double>(Sub(p->y, a.y)) * static_cast<double>(Sub(b.x, a.x)) /
                   static_cast<double>(Sub(b.y, a.y)) +
               a.x;
    if (x > p->x) inside = !inside;
  }
  return inside;
}

bool GeoTester::RectIntersectsPolygon(const CVRect* r, const _VPoint* pts, int n) const {
  if (!r || !pts) return false;
  auto in = [&](int32_t x, int32_t y) {
    _VPoint p{x, y};
    return PointInPolygon(&p, pts, n);
  };
  if (in(r->left, r->bottom) || in(r->left, r->top) || in(r->right, r->top) || in(r->right, r->bottom)) return true;
  for (int i = 0; i < n; ++i)
    if (r->left <= pts[i].x && pts[i].x <= r->right && r->bottom <= pts[i].y && pts[i].y <= r->top) return true;
  int32_t w = Sub(r->right, r->left), h = Sub(r->top, r->bottom);
  int32_t cx = Add(r->left, w >> 1), cy = Add(r->bottom, h >> 1);
  if (in(cx, cy)) return true;
  // For a square from 0 to 80 the centre is (40,40), the quarter points lie at 20 and 60, and the
  // points around them at 10, 30, 50 and 70.
  int32_t w8 = w >> 3, h8 = h >> 3, w4 = w >> 2, h4 = h >> 2;
  auto around = [&](int32_t x, int32_t y) {
    return in(Sub(x, w8), Sub(y, h8)) || in(Sub(x, w8), Add(y, h8)) || in(Add(x, w8), Add(y, h8)) ||
           in(Add(x, w8), Sub(y, h8));
  };
  if (around(cx, cy)) return true;
  const int32_t quarters[4][2] = {{Add(r->left, w4), Add(r->bottom, h4)},
                                  {Add(r->left, w4), Sub(r->top, h4)},
                                  {Sub(r->right, w4), Sub(r->top, h4)},
                                  {Sub(r->right, w4), Add(r->bottom, h4)}};
  for (const auto& q : quarters)
    if (in(q[0], q[1]) || around(q[0], q[1])) return true;
  return false;
}

}  // namespace _kestu_framework
