// Douglas-Peucker thinning of point lists and point/rectangle-in-polygon
// tests. Both objects are stateless and made on the stack; thread-safe as
// long as each call has its own scratch buffer.
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/inc/vi/vos/VTypes.h"
#include "map/engine/dev/src/app/map/geom/VPointRect.h"

namespace _kestu_framework {

class DPSimplifier {
 public:
  DPSimplifier() = default;
  virtual ~DPSimplifier() = default;

  // Thins unsigned 16-bit points in place: 4-byte (x, y) points when size /
  // 4 equals the count, else 6-byte (x, y, z). Coordinates are taken as
  // signed 16-bit. Interior points whose squared distance to the chord of
  // their range is below tolerance2 are dropped; first and last points are
  // kept. Answers 1 when the pass ran (size and count rewritten), 0 when
  // nothing was done (fewer than 3 points, tolerance2 below 1, no scratch
  // memory, or a size too small for the count). The keep flags come from
  // the scratch buffer; nothing else is allocated.
  int Simplify16(void* points, uint32_t* size, uint16_t* count, int32_t tolerance2,
                 _kestu_vi::CVMemBuffer* scratch);
  // The same for unsigned 32-bit points (8-byte or 12-byte), taken as signed.
  int Simplify32(void* points, uint32_t* size, uint16_t* count, int32_t tolerance2,
                 _kestu_vi::CVMemBuffer* scratch);

  // Squared distance of p to the segment a-b; integer steps wrap at 32 bits.
  static double SegmentDistance2(int32_t px, int32_t py, int32_t ax, int32_t ay, int32_t bx, int32_t by);

 private:
  int Run(unsigned char* points, uint32_t* size, uint16_t* count, int32_t tolerance2,
          _kestu_vi::CVMemBuffer* scratch, bool wide);
};

class GeoTester {
 public:
  GeoTester() = default;
  virtual ~GeoTester() = default;

  // Even-odd test over the closed ring of n points (false for null or n < 1).
  bool PointInPolygon(const _kestu_vi::_VPoint* p, const _kestu_vi::_VPoint* points, int n) const;
  // Whether the rectangle (y up) and the polygon are found to overlap: a
  // corner inside the polygon, a vertex inside the rectangle, or one of the
  // rectangle's sample points (centre, quarters and eighths) inside the
  // polygon. A sampling: a thin strip crossing between the samples is missed.
  bool RectIntersectsPolygon(const _kestu_vi::CVRect* r, const _kestu_vi::_VPoint* points, int n) const;
};

// GeoTester::RectIntersectsPolygon on the given tester: 1 or 0 (0 for a
// null tester).
inline int RectIntersectsPolygon(const GeoTester* tester, const _kestu_vi::CVRect* r,
                                 const _kestu_vi::_VPoint* points, int n) {
  return tester && tester->RectIntersectsPolygon(r, points, n) ? 1 : 0;
}

}  // namespace _kestu_framework
