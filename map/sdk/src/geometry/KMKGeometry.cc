/*
 * Converts between degrees, map points and the engine's centred units, and does plain rectangle
 * arithmetic on map points. A coordinate is projected, cut to 32-bit integers, then shifted by
 * half the world with y flipped; the way back reverses these steps. Half the world is read from
 * KMKMapSizeWorld, so that global must be set before a conversion runs.
 */
#include "map/sdk/src/geometry/KMKGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/engine/dev/src/vi/com/gdi/VClip.h"

namespace {

KMKMapSize WorldSize() {
  KMKMapSize s;
  GetWorldMapSize(&s.width, &s.height);
  return s;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// NaN goes first: it fails both comparisons and would reach the cast, which is undefined for it.
// 2.9 gives 2, -2.9 gives -2 and 3e9 gives 2147483647.
inline int32_t Saturate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Half the world, as 32-bit integers.
int64_t W2() { return Saturate(KMKMapSizeWorld.width / 2); }
int64_t H2() { return Saturate(KMKMapSizeWorld.height / 2); }

// The engine point of a map point.
KMPoint EnginePoint(KMKMapPoint p) {
  // The fraction is lost after the shift, towards the centre of the world: with a half width of
  // 100, x = 100.7 gives 0 and x = 98.5 gives -1.
  return KMPoint{static_cast<double>(KMKSaturateToInt32(p.x - static_cast<double>(W2()))),
                 static_cast<double>(KMKSaturateToInt32(static_cast<double>(H2()) - p.y))};
}

// The map point of an engine point, summed in 64 bits.
KMKMapPoint MapPoint(int64_t ex, int64_t ey) {
  return KMKMapPoint{static_cast<double>(W2() + ex), static_cast<double>(H2() - ey)};
}

KMKLocationCoordinate Coordinate(KMKMapPoint p) {
  KMPoint g = MercatorToGeo(EnginePoint(p));
  return KMKLocationCoordinate{g.y, g.x};
}

// The origin is the north-west corner, so north minus south and east minus west keep the spans of
// a normal rectangle from going negative.
KMKCoordinateRegion RegionWithCenter(const KMKMapRect& r, const KMKLocationCoordinate* center) {
  KMKLocationCoordinate nw = Coordinate(r.origin);
  KMKLocationCoordinate se = Coordinate(KMKMapPoint{r.origin.x + r.size.width, r.origin.y + r.size.height});
  KMKCoordinateRegion region;
  region.center = center ? *center
                         : KMKLocationCoordinate{(nw.latitude + se.latitude) / 2, (nw.longitude + se.longitude) / 2};
  region.span = KMKCoordinateSpan{nw.latitude - se.latitude, se.longitude - nw.longitude};
  return region;
}

}  // namespace

KMKMapSize KMKMapSizeWorld = WorldSize();
KMKMapRect KMKMapRectWorld = KMKMapRect{{0, 0}, WorldSize()};
KMKMapRect KMKMapRectNull = KMKMapRect{{kInf, kInf}, {0, 0}};

// W2 and H2 read the global on every call, so later conversions use the new size at once.
void KMKInitWorldMapSize() {
  KMKMapSizeWorld = WorldSize();
  KMKMapRectWorld = KMKMapRect{{0, 0}, KMKMapSizeWorld};
  KMKMapRectNull = KMKMapRect{{kInf, kInf}, {0, 0}};
}

bool KMKMapRectIsNull(const KMKMapRect& r) { return std::isinf(r.origin.x) || std::isinf(r.origin.y); }

int32_t KMKSaturateToInt32(double v) { return Saturate(v); }

KMKLocationCoordinate KMKCoordinateForMapPoint(KMKMapPoint p) { return Coordinate(p); }

KMKMapPoint KMKMapPointForEnginePoint(KMPoint p) { return MapPoint(Saturate(p.x), Saturate(p.y)); }

KMKMapPoint KMKMapPointForCoordinate(KMKLocationCoordinate c) {
  return KMKMapPointForEnginePoint(GeoToMercator(KMPoint{c.longitude, c.latitude}));
}

// Strict comparison: rectangles that only share an edge do not intersect, and one of zero size
// intersects nothing.
bool KMKMapRectIntersectsRect(const KMKMapRect& a, const KMKMapRect& b) {
  double dx = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width) - std::max(a.origin.x, b.origin.x);
  double dy = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height) - std::max(a.origin.y, b.origin.y);
  return dx > 0 && dy > 0;
}

// Half-open: the west and north edges belong to the rectangle, the east and south edges do not, so
// a point on a shared edge lies in one neighbour only.
bool KMKMapRectContainsPoint(const KMKMapRect& r, KMKMapPoint p) {
  return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
         p.y < r.origin.y + r.size.height;
}

// Needs a finite rectangle: starting from KMKMapRectNull the far edge stays infinite. To gather
// points, start with a zero-size rectangle at the first one.
KMKMapRect KMKMapRectUnion(const KMKMapRect& r, KMKMapPoint p) {
  double x0 = std::min(r.origin.x, p.x), y0 = std::min(r.origin.y, p.y);
  double x1 = std::max(r.origin.x + r.size.width, p.x), y1 = std::max(r.origin.y + r.size.height, p.y);
  return KMKMapRect{{x0, y0}, {x1 - x0, y1 - y0}};
}

// Each edge is cut to an integer on its own, so a fractional size may change. Top is numerically
// the larger value here, because engine y grows northwards.
_kestu_vi::CVRect KMKMapRectToEngineBound(const KMKMapRect& r) {
  double w2 = static_cast<double>(W2()), h2 = static_cast<double>(H2());
  return _kestu_vi::CVRect(KMKSaturateToInt32(r.origin.x - w2), KMKSaturateToInt32(h2 - r.origin.y),
                           KMKSaturateToInt32(r.origin.x + r.size.width - w2),
                           KMKSaturateToInt32(h2 - r.origin.y - r.size.height));
}

_kestu_vi::CVRect KMKMapRectToEngineRect(const KMKMapRect& r) {
  _kestu_vi::CVRect b = KMKMapRectToEngineBound(r);
  return _kestu_vi::CVRect(b.left, b.bottom, b.right, b.top);
}

// Expects top as the north edge: top 50 and bottom 20 give a height of 30. The layout of
// KMKMapRectToEngineRect would give a negative height.
KMKMapRect KMKEngineRectToMapRect(const _kestu_vi::CVRect& r) {
  KMKMapPoint origin = MapPoint(r.left, r.top);
  KMKMapPoint corner = MapPoint(r.right, r.bottom);
  return KMKMapRect{origin, {corner.x - origin.x, corner.y - origin.y}};
}

// Half the span goes to each side of the centre: latitude 40 with a delta of 2 runs from 41 down
// to 39.
KMKMapRect KMKCoordinateRegionToMapRect(const KMKCoordinateRegion& region) {
  const KMKLocationCoordinate& c = region.center;
  KMPoint nw = GeoToMercator(
      KMPoint{c.longitude - region.span.longitudeDelta / 2, c.latitude + region.span.latitudeDelta / 2});
  KMPoint se = GeoToMercator(
      KMPoint{c.longitude + region.span.longitudeDelta / 2, c.latitude - region.span.latitudeDelta / 2});
  return KMKEngineRectToMapRect(_kestu_vi::CVRect(KMKSaturateToInt32(nw.x), KMKSaturateToInt32(nw.y),
                                                  KMKSaturateToInt32(se.x), KMKSaturateToInt32(se.y)));
}

KMKCoordinateRegion KMKCoordinateRegionForMapRect(const KMKMapRect& r) { return RegionWithCenter(r, nullptr); }

KMKCoordinateRegion KMKCoordinateRegionForMapRectCenter(const KMKMapRect& r) {
  KMKLocationCoordinate center =
      Coordinate(KMKMapPoint{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
  return RegionWithCenter(r, &center);
}

KMKMapRect KMKMapRectIntersection(const KMKMapRect& a, const KMKMapRect& b) {
  const double x = std::max(a.origin.x, b.origin.x), y = std::max(a.origin.y, b.origin.y);
  const double w = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width) - x;
  const double h = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height) - y;
  // Touching rectangles pass this test: x ranges 0 to 10 and 10 to 20 give a rectangle of width 0
  // at x = 10, not the null one.
  if (w < 0 || h < 0) return KMKMapRectNull;
  return KMKMapRectMake(x, y, w, h);
}
