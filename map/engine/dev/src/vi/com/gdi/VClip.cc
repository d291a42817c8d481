/*
 * Cuts segments and polylines to a rectangle. Points and box are scaled by 256 into 64-bit values,
 * ClipScaled moves outside end points onto the edges, and the results are scaled back to whole
 * units. The polyline version runs the same cut on each pair of neighbouring points.
 */
#include "map/engine/dev/src/vi/com/gdi/VClip.h"

#include <cmath>
#include <cstdint>


namespace {

struct P64 {
  int64_t x;
  int64_t y;
};

struct Box {
  int64_t left, top, right, bottom;
};

int OutCode(const Box& b, const P64& p) {
  int code = 0;
  if (p.x < b.left) code |= 1;
  if (p.x > b.right) code |= 2;
  if (p.y < b.top) code |= 8;
  if (p.y > b.bottom) code |= 4;
  return code;
}

// The cut is worked out in single precision and rounded half away from zero.
int64_t CutOffset(int64_t span, int64_t toEdge, int64_t across) {
  // The divisor is not zero: p lies beyond the edge and q does not. From (-10,0) to (10,10) with
  // the left edge at 0, the scaled values are 2560 * 2560 / 5120 = 1280, so y becomes 5.
  float v = static_cast<float>(span) * static_cast<float>(toEdge) / static_cast<float>(across);
  return static_cast<int64_t>(std::llround(v));
}

// Cohen-Sutherland on 64-bit coordinates with 8 fractional bits.
bool ClipScaled(const Box& b, P64 a, P64 c, P64* outA, P64* outC) {
  int codeA = OutCode(b, a), codeC = OutCode(b, c);
  // Each move puts a point on an edge; a few rounds always settle it.
  for (int round = 0; round < 8; ++round) {
    if ((codeA | codeC) == 0) {
      *outA = a;
      *outC = c;
      return true;
    }
    // Both ends lie beyond the same edge, so no part can be inside.
    if (codeA & codeC) return false;
    bool first = codeA != 0;
    P64& p = first ? a : c;
    const P64& q = first ? c : a;
    int code = first ? codeA : codeC;
    P64 moved;
    // A point beyond a corner has two bits set, such as 9 for left and top. The side is cut first,
    // and the new code decides whether a later round cuts the top or bottom.
    if (code & 1 || code & 2) {
      int64_t edge = (code & 1) ? b.left : b.right;
      moved.x = edge;
      moved.y = p.y + CutOffset(q.y - p.y, edge - p.x, q.x - p.x);
    } else {
      int64_t edge = (code & 4) ? b.bottom : b.top;
      moved.y = edge;
      moved.x = p.x + CutOffset(q.x - p.x, edge - p.y, q.y - p.y);
    }
    p = moved;
    if (first) codeA = OutCode(b, a);
    else codeC = OutCode(b, c);
  }
  return false;
}

Box ScaledBox(const _kestu_vi::_VPoint& lt, const _kestu_vi::_VPoint& rb) {
  // Widened before the multiplication, which could overflow an int.
  return Box{static_cast<int64_t>(lt.x) * 256, static_cast<int64_t>(lt.y) * 256, static_cast<int64_t>(rb.x) * 256,
             static_cast<int64_t>(rb.y) * 256};
}

P64 Scaled(const _kestu_vi::_VPoint& p) { return P64{static_cast<int64_t>(p.x) * 256, static_cast<int64_t>(p.y) * 256}; }

// The shift drops the fraction: 640, which is 2.5, becomes 2.
_kestu_vi::_VPoint Unscaled(const P64& p) { return _kestu_vi::_VPoint{static_cast<int>(p.x >> 8), static_cast<int>(p.y >> 8)}; }

}  // namespace

int ClipSegmentByRect(const _kestu_vi::_VPoint& leftTop, const _kestu_vi::_VPoint& rightBottom, const _kestu_vi::_VPoint& from, const _kestu_vi::_VPoint& to,
                      _kestu_vi::_VPoint* outFrom, _kestu_vi::_VPoint* outTo) {
  P64 a, c;
  if (!ClipScaled(ScaledBox(leftTop, rightBottom), Scaled(from), Scaled(to), &a, &c)) return 0;
  if (outFrom) *outFrom = Unscaled(a);
  if (outTo) *outTo = Unscaled(c);
  return 1;
}

int ClipPolylineByRect(const _kestu_vi::_VPoint& leftTop, const _kestu_vi::_VPoint& rightBottom, const _kestu_vi::_VPoint* points, _kestu_vi::_VPoint* out,
                       int count) {
  if (!points || !out || count < 2) return 0;
  Box box = ScaledBox(leftTop, rightBottom);
  int written = 0;
  bool visible = false;
  bool separated = false;
  for (int i = 0; i + 1 < count; ++i) {
    P64 a, c;
    if (ClipScaled(box, Scaled(points[i]), Scaled(points[i + 1]), &a, &c)) {
      // Inner points appear twice: three points all inside give four written points.
      out[written++] = Unscaled(a);
      out[written++] = Unscaled(c);
      visible = true;
      separated = false;
    } else if (!separated) {
      out[written++] = _kestu_vi::_VPoint{-1, -1};
      separated = true;
    }
  }
  // A marker may already stand in out[0] when nothing was visible; the 0 tells the caller to
  // ignore it.
  return visible ? written : 0;
}
