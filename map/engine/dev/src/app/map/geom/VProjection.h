// Projection between geographic coordinates and engine map units, the datum
// conversions into the map's own datum and two distance functions. Everything
// is pure except the WGS-84 shift state, which one mutex guards.
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/src/app/map/geom/KMPoint.h"

// Result of a rejected WGS-84 shift.
constexpr uint32_t kWgsShiftRejected = 0xFFFF95FFu;

KMPoint ProjectByFactors(KMPoint p, const double* factors);
KMPoint GeoToMercator(KMPoint geo);
KMPoint MercatorToGeo(KMPoint map);

// 1, or 0 (and nothing written) without an output point.
int GcjToQx09(KMPoint gcj, KMPoint* out);

double GcjSin(double radians);
double GcjShiftX(double x, double y);
double GcjShiftY(double x, double y);

// Positions in 1/3686400 degree. Flag 0 initialises the shift state and
// hands the input back; any other flag shifts. 0, or kWgsShiftRejected with
// both outputs 0.
uint32_t WgsToGcj(int flag, uint32_t lng, uint32_t lat, int32_t height, int32_t week, uint32_t time,
                  uint32_t* outLng, uint32_t* outLat);

// GCJ-02 degrees of a WGS-84 position (shifted in 1/3686400 degree,
// computed in single precision); 0 with *gcj untouched when the shift is
// rejected (outside its area).
int WgsToGcjDegrees(float lon, float lat, KMPoint* gcj);

// "qx09ll" or "" (the map's own datum), "gcj02" or "wgs84" to map units;
// any other name gives (0, 0).
KMPoint ConvertCoordinateType(const _kestu_vi::CVString& type, float lon, float lat);

// Radians in, metres out.
double GreatCircleDistance(double lon1, double lon2, double lat1, double lat2);
// Map units in, metres out.
double MapPointDistance(double x1, double y1, double x2, double y2);

// Test hook: forgets the shift state and whether a shift was started.
void ResetWgsShiftForTesting();

// Width and height in map units of the projected world, longitudes -180..180
// and latitudes -85..85.
void GetWorldMapSize(double* width, double* height);
