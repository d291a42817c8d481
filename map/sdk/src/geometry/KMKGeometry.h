// Public map geometry: map points cover the projected world with the origin
// at its north-west corner and y growing southwards; engine map units are
// centred on the projection origin with y growing northwards.
#pragma once

#include <cstdint>

#include "map/engine/dev/src/app/map/geom/KMPoint.h"
#include "map/engine/dev/src/app/map/geom/VPointRect.h"
#include "platform/location/location.h"

using KMKLocationCoordinate = platform::location::Coordinate2D;

struct KMKMapPoint {
  double x = 0, y = 0;
};
struct KMKMapSize {
  double width = 0, height = 0;
};
struct KMKMapRect {
  KMKMapPoint origin;
  KMKMapSize size;
};
struct KMKCoordinateSpan {
  double latitudeDelta = 0, longitudeDelta = 0;
};
struct KMKCoordinateRegion {
  KMKLocationCoordinate center;
  KMKCoordinateSpan span;
};
// Bounds of a ground image.
struct KMKCoordinateBounds {
  KMKLocationCoordinate northEast;
  KMKLocationCoordinate southWest;
};

// The world's size in map units, the rectangle covering it and the null
// rectangle (infinite origin, zero size), set once at load time.
extern KMKMapSize KMKMapSizeWorld;
extern KMKMapRect KMKMapRectWorld;
extern KMKMapRect KMKMapRectNull;
void KMKInitWorldMapSize();

inline KMKMapPoint KMKMapPointMake(double x, double y) { return KMKMapPoint{x, y}; }
inline KMKMapRect KMKMapRectMake(double x, double y, double width, double height) {
  return KMKMapRect{{x, y}, {width, height}};
}
bool KMKMapRectIsNull(const KMKMapRect& r);

// A double as a 32-bit integer: truncated towards 0, saturated at the
// integer limits, NaN giving 0.
int32_t KMKSaturateToInt32(double v);

KMKLocationCoordinate KMKCoordinateForMapPoint(KMKMapPoint p);
KMKMapPoint KMKMapPointForCoordinate(KMKLocationCoordinate c);
// The map point of an engine map point, its coordinates first saturated to
// 32-bit integers (KMKMapPointForCoordinate gives this of the coordinate's
// GeoToMercator).
KMKMapPoint KMKMapPointForEnginePoint(KMPoint p);

bool KMKMapRectIntersectsRect(const KMKMapRect& a, const KMKMapRect& b);
bool KMKMapRectContainsPoint(const KMKMapRect& r, KMKMapPoint p);
KMKMapRect KMKMapRectUnion(const KMKMapRect& r, KMKMapPoint p);
// The overlap of two rects; KMKMapRectNull when they do not overlap.
KMKMapRect KMKMapRectIntersection(const KMKMapRect& a, const KMKMapRect& b);

// Top is the north edge.
_kestu_vi::CVRect KMKMapRectToEngineBound(const KMKMapRect& r);
// Top is the south edge.
_kestu_vi::CVRect KMKMapRectToEngineRect(const KMKMapRect& r);
// The inverse of KMKMapRectToEngineBound.
KMKMapRect KMKEngineRectToMapRect(const _kestu_vi::CVRect& r);

KMKMapRect KMKCoordinateRegionToMapRect(const KMKCoordinateRegion& region);
// Centre: the mean of the corners' coordinates.
KMKCoordinateRegion KMKCoordinateRegionForMapRect(const KMKMapRect& r);
// Centre: the coordinate of the rectangle's centre point.
KMKCoordinateRegion KMKCoordinateRegionForMapRectCenter(const KMKMapRect& r);
