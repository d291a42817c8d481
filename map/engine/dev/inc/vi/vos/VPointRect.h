// Engine integer points and rectangles. Points travel packed in one 64-bit
// value: x in the low 32 bits, y in the high 32 bits; a rectangle as its
// (left, top) and (right, bottom) points.
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VTypes.h"

namespace _kestu_vi {

inline int64_t VPackPoint(int x, int y) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32) |
                              static_cast<uint32_t>(x));
}
inline int VPackedX(int64_t packed) { return static_cast<int32_t>(static_cast<uint32_t>(packed)); }
inline int VPackedY(int64_t packed) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(packed) >> 32));
}

class CVPoint {
 public:
  CVPoint() = default;
  CVPoint(int px, int py) : x(px), y(py) {}

  void Reset() { x = y = 0; }
  void Set(int px, int py) {
    x = px;
    y = py;
  }
  void SetPacked(int64_t packed) {
    x = VPackedX(packed);
    y = VPackedY(packed);
  }
  CVPoint& operator=(int64_t packed) {
    SetPacked(packed);
    return *this;
  }
  // The touch message form x | y << 16: x is the low 16 bits sign-extended,
  // y the lparam shifted right arithmetically by 16.
  void SetFromLParam(int32_t lparam) {
    x = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(lparam) & 0xFFFFu));
    y = lparam >> 16;
  }
  int64_t Packed() const { return VPackPoint(x, y); }
  bool IsEqual(int64_t packed) const { return x == VPackedX(packed) && y == VPackedY(packed); }
  bool operator==(int64_t packed) const { return IsEqual(packed); }
  // (x - other x, y - other y), wrapping at 32 bits.
  int64_t Subtract(int64_t packed) const {
    return VPackPoint(static_cast<int>(static_cast<uint32_t>(x) - static_cast<uint32_t>(VPackedX(packed))),
                      static_cast<int>(static_cast<uint32_t>(y) - static_cast<uint32_t>(VPackedY(packed))));
  }

  int x = 0;
  int y = 0;
};

// Integer rectangle. Screen rectangles have top < bottom; map rectangles
// (y growing upwards) have top > bottom.
class CVRect {
 public:
  CVRect() = default;
  CVRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

  void SetRectEmpty() { left = top = right = bottom = 0; }
  void Set(int l, int t, int r, int b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
  }
  void SetPoints(int64_t topLeft, int64_t bottomRight) {
    Set(VPackedX(topLeft), VPackedY(topLeft), VPackedX(bottomRight), VPackedY(bottomRight));
  }
  // |right - left| and |bottom - top| of the 32-bit differences.
  int Width() const { return Abs32(static_cast<uint32_t>(right) - static_cast<uint32_t>(left)); }
  int Height() const { return Abs32(static_cast<uint32_t>(bottom) - static_cast<uint32_t>(top)); }
  int64_t TopLeft() const { return VPackPoint(left, top); }
  int64_t BottomRight() const { return VPackPoint(right, bottom); }
  // Halves truncate toward zero; the sums do not overflow.
  int64_t CenterPoint() const {
    return VPackPoint(static_cast<int>((static_cast<int64_t>(left) + right) / 2),
                      static_cast<int>((static_cast<int64_t>(top) + bottom) / 2));
  }
  bool IsEmpty() const { return left == right || top == bottom; }
  // Left and top edges inside, right and bottom outside.
  bool PtInRectXY(int x, int y) const { return left <= x && x < right && top <= y && y < bottom; }
  bool PtInRect(int64_t packed) const { return PtInRectXY(VPackedX(packed), VPackedY(packed)); }
  void InflateRect(int dx, int dy) {
    left -= dx;
    top -= dy;
    right += dx;
    bottom += dy;
  }
  static bool IsOverlapped(const CVRect* a, const CVRect* b) {
    if (!a || !b) return false;
    return a->right > b->left && a->left < b->right && a->top < b->bottom && a->bottom > b->top;
  }
  // This becomes the overlap of a and b; false (this unchanged) when they do
  // not overlap or either is null.
  bool IntersectRect(const CVRect* a, const CVRect* b) {
    if (!IsOverlapped(a, b)) return false;
    Set(a->left > b->left ? a->left : b->left, a->top > b->top ? a->top : b->top,
        a->right < b->right ? a->right : b->right, a->bottom < b->bottom ? a->bottom : b->bottom);
    return true;
  }
  bool operator==(const CVRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const CVRect& o) const { return !(*this == o); }

  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

 private:
  static int Abs32(uint32_t d) {
    int v = static_cast<int32_t>(d);
    return v < 0 ? static_cast<int>(0u - d) : v;
  }
};

// Bounding rectangle of a geographic quadrangle (four corner points, y
// growing upwards; _VPoint or CVPoint): left = smallest x, top = largest y,
// right = largest x, bottom = smallest y.
template <class P>
inline CVRect GeoQuadBound(const P* quad) {
  CVRect r(quad[0].x, quad[0].y, quad[0].x, quad[0].y);
  for (int i = 1; i < 4; ++i) {
    if (quad[i].x < r.left) r.left = quad[i].x;
    if (quad[i].x > r.right) r.right = quad[i].x;
    if (quad[i].y > r.top) r.top = quad[i].y;
    if (quad[i].y < r.bottom) r.bottom = quad[i].y;
  }
  return r;
}

// Copies two doubles (the map view's point and size pairs).
inline void DoublePairAssign(double* target, const double* source) {
  if (!target || !source) return;
  target[0] = source[0];
  target[1] = source[1];
}

}  // namespace _kestu_vi
