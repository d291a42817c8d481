/*
 * Converts positions between geographic degrees and map units, shifts WGS-84 input to GCJ-02 and
 * on to QX09, and measures distances. Projection in both directions picks a band of coefficients
 * by distance from the equator and evaluates it in ProjectByFactors. ConvertCoordinateType chains
 * the steps its type name calls for and ends in GeoToMercator. The WGS-84 shift keeps state
 * between calls (reference position, times, noise) in one global record under g_shiftMutex, so its
 * results depend on earlier calls.
 */
#include "map/engine/dev/src/app/map/geom/VProjection.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// One band: it applies to values strictly greater than above. In f, entries 0 and 1 are the linear
// terms for x, 2 to 8 the polynomial coefficients for y by rising power, and 9 the divisor that
// scales y first.
struct BandRow {
  double above;
  double f[10];
};

const BandRow kGeoBands[6] = {
    {75.0,
     {-0.0015702102444, 111320.7020616939, 1704480524535203.0, -1.033898737604234e+16, 2.611266785660388e+16,
      -3.51496691766537e+16, 2.659570071840392e+16, -1.072501245418824e+16, 1800819912950474.0, 82.5}},
    {60.0,
     {0.0008277824516172526, 111320.7020463578, 647795574.6671607, -4082003173.641316, 10774905663.51142,
      -15171875531.51559, 12053065338.62167, -5124939663.577472, 913311935.9512032, 67.5}},
    {45.0,
     {0.00337398766765, 111320.7020202162, 4481351.045890365, -23393751.19931662, 79682215.47186455,
      -115964993.2797253, 97236711.15602145, -43661946.33752821, 8477230.501135234, 52.5}},
    {30.0,
     {0.00220636496208, 111320.7020209128, 51751.86112841131, 3796837.749470245, 992013.7397791013,
      -1221952.21711287, 1340652.697009075, -620943.6990984312, 144416.9293806241, 37.5}},
    {15.0,
     {-0.0003441963504368392, 111320.7020576856, 278.2353980772752, 2485758.690035394, 6070.750963243378,
      54821.18345352118, 9540.606633304236, -2710.55326746645, 1405.483844121726, 22.5}},
    {0.0,
     {-0.0003218135878613132, 111320.7020701615, 0.00369383431289, 823725.6402795718, 0.46104986909093,
      2351.343141331292, 1.58060784298199, 8.77738589078284, 0.37238884252424, 7.45}},
};

// The inverse direction; here the band values are in map units, not degrees.
const BandRow kMapBands[6] = {
    {12890594.86,
     {1.410526172116255e-08, 8.98305509648872e-06, -1.9939833816331, 200.9824383106796, -187.2403703815547,
      91.6087516669843, -23.38765649603339, 2.57121317296198, -0.03801003308653, 17337981.2}},
    {8362377.87,
     {-7.435856389565537e-09, 8.983055097726239e-06, -0.78625201886289, 96.32687599759846, -1.85204757529826,
      -59.36935905485877, 47.40033549296737, -16.50741931063887, 2.28786674699375, 10260144.86}},
    {5591021.0,
     {-3.030883460898826e-08, 8.98305509983578e-06, 0.30071316287616, 59.74293618442277, 7.357984074871,
      -25.38371002664745, 13.45380521110908, -3.29883767235584, 0.32710905363475, 6856817.37}},
    {3481989.83,
     {-1.981981304930552e-08, 8.983055099779535e-06, 0.03278182852591, 40.31678527705744, 0.65659298677277,
      -4.44255534477492, 0.85341911805263, 0.12923347998204, -0.04625736007561, 4482777.06}},
    {1678043.12,
     {3.09191371068437e-09, 8.983055096812155e-06, 6.995724062e-05, 23.10934304144901, -0.00023663490511,
      -0.6321817810242, -0.00663494467273, 0.03430082397953, -0.00466043876332, 2555164.4}},
    {0.0,
     {2.890871144776878e-09, 8.983055095805407e-06, -3.068298e-08, 7.47137025468032, -3.53937994e-06,
      -0.02145144861037, -1.234426596e-05, 0.00010322952773, -3.23890364e-06, 826088.5}},
};

// The first row whose band value `a` exceeds; a value that matches none
// (NaN, infinities of either sign) takes the last row.
const double* BandFor(const BandRow (&rows)[6], double a) {
  for (const BandRow& row : rows)
    if (a > row.above) return row.f;
  // Zero, negative values and NaN end here; positive infinity has already matched the first row.
  return rows[5].f;
}

constexpr double kMapLimit = 20037508.342;
constexpr double kUnitsPerDegree = 3686400.0;  // 3600 x 1024

// The WGS-84 shift state and whether `ConvertCoordinateType` started it.
struct ShiftState {
  // Time of the current reference position, in milliseconds. It moves only when the reference is
  // renewed.
  uint32_t lastTime = 0;
  uint32_t time = 0;
  double refLng = 0, refLat = 0;
  double curLng = 0, curLat = 0;
  // 3 lets the next long interval go through the speed check; 0 marks a position rejected for
  // speed.
  double stepCount = 0;
  double noise = 0;
  int wgsShiftStarted = 0;
};

std::mutex g_shiftMutex;
ShiftState g_shift;

constexpr double kNoiseMultiplier = 314159269.0;
constexpr double kNoiseAddend = 453806245.0;

// Keeps the remainder modulo 2 and halves it, so the result lies in [0, 1) and can be fed back in.
// From 0, v is 453806245, its remainder is 1 and the result is 0.5.
double NextNoise(double s) {
  double v = s * kNoiseMultiplier + kNoiseAddend;
  v -= 2.0 * static_cast<double>(static_cast<uint32_t>(v / 2.0));
  return v / 2.0;
}

double NoiseSeed(uint32_t time) { return time == 0 ? 0.45 : std::fmod(static_cast<double>(time), 0.7853981); }

uint32_t Reject(uint32_t* outLng, uint32_t* outLat) {
  if (outLng) *outLng = 0;
  if (outLat) *outLat = 0;
  return kWgsShiftRejected;
}

// The caller must hold g_shiftMutex. Coordinates are in 1/3686400 degree. Flag 0 starts a sequence
// and hands the input back unshifted; any other flag shifts it. Positions too high or outside the
// box are rejected before the state is touched.
uint32_t WgsToGcjLocked(int flag, uint32_t lng, uint32_t lat, int32_t height, uint32_t time, uint32_t* outLng,
                        uint32_t* outLat) {
  if (height > 5000) return Reject(outLng, outLat);
  double L = lng / kUnitsPerDegree;
  double B = lat / kUnitsPerDegree;
  if (L < 72.004 || L > 137.8347 || B < 0.8293 || B > 55.8271) return Reject(outLng, outLat);
  ShiftState& s = g_shift;
  if (flag == 0) {
    s.stepCount = 3;
    s.lastTime = s.time = time;
    s.refLng = s.curLng = lng;
    s.refLat = s.curLat = lat;
    s.noise = NoiseSeed(time);
    if (outLng) *outLng = lng;
    if (outLat) *outLat = lat;
    return 0;
  }
  s.time = time;
  // The unsigned difference survives a wrap of the clock: from 4294967000 to 704 is 1000 ms, so dt
  // is 1.
  double dt = static_cast<uint32_t>(time - s.lastTime) / 1000.0;
  auto takeLatest = [&] {
    s.lastTime = time;
    s.refLng = s.curLng;
    s.refLat = s.curLat;
    s.stepCount += 3;
  };
  // Intervals above 0 and up to 120 seconds match no branch, so the reference stays and dt keeps
  // growing from it over later calls.
  if (dt == 0) {
    takeLatest();
  } else if (dt > 120 && s.stepCount != 3) {
    takeLatest();
  } else if (dt > 120) {
    // Stored before the speed test, so a rejected position is still remembered. The next call
    // after a long interval then sees stepCount 0, makes that position the reference through
    // takeLatest and returns to 3.
    s.curLng = lng;
    s.curLat = lat;
    // Units per second: 500000 units in 130 seconds give about 3846, which is rejected.
    double v = std::hypot(lng - s.refLng, lat - s.refLat) / dt;
    if (v > 3185) {
      s.stepCount = 0;
      return Reject(outLng, outLat);
    }
    s.refLng = lng;
    s.refLat = lat;
    s.lastTime = time;
  }
  // Two draws per shifted point, one for each axis; the second also seeds the next call.
  double e1 = NextNoise(s.noise);
  double e2 = NextNoise(e1);
  s.noise = e2;
  double common = height * 0.001 + GcjSin(time * 0.0174532925199433);
  double dx = GcjShiftX(L - 105, B - 35) + common + e1;
  double dy = GcjShiftY(L - 105, B - 35) + common + e2;
  double sB = GcjSin(B * 0.0174532925199433);
  // Radii of curvature of the ellipsoid at this latitude, n along the parallel and m along the
  // meridian. They turn the shifts dx and dy from metres into degrees.
  double w = 1 - 0.00669342 * sB * sB;
  double n = 6378245.0 / std::sqrt(w);
  double m = 6335552.7273521 / (std::sqrt(w) * w);
  double outL = (L + dx * 180 / (n * std::cos(B * 0.0174532925199433) * 3.1415926)) * kUnitsPerDegree;
  double outB = (B + dy * 180 / (m * 3.1415926)) * kUnitsPerDegree;
  if (outLng) *outLng = static_cast<uint32_t>(outL);
  if (outLat) *outLat = static_cast<uint32_t>(outB);
  return 0;
}

}  // namespace

// Works on absolute values and puts the signs back at the end, so one set of bands serves both
// hemispheres.
KMPoint ProjectByFactors(KMPoint p, const double* f) {
  double x = f[0] + f[1] * std::fabs(p.x);
  double t = std::fabs(p.y) / f[9];
  double y = f[2];
  for (int k = 3; k <= 8; ++k) {
    double term = f[k];
    // Multiplies by t k - 2 times: once for f[3], six times for f[8].
    for (int m = 0; m < k - 2; ++m) term = t * term;
    y += term;
  }
  return KMPoint{p.x < 0 ? -x : x, p.y < 0 ? -y : y};
}

KMPoint GeoToMercator(KMPoint geo) {
  double a = std::fabs(geo.y);
  // The floor affects the choice of band only; the projection still gets the original latitude.
  if (a < 1e-7) a = 1e-7;
  return ProjectByFactors(geo, BandFor(kGeoBands, a));
}

KMPoint MercatorToGeo(KMPoint map) {
  map.x = std::clamp(map.x, -kMapLimit, kMapLimit);
  if (map.y >= 0 && map.y < 1e-6)
    map.y = 1e-6;
  else if (map.y > -1e-6 && map.y < 0)
    map.y = -1e-6;
  else
    map.y = std::clamp(map.y, -kMapLimit, kMapLimit);
  return ProjectByFactors(map, BandFor(kMapBands, std::fabs(map.y)));
}

int GcjToQx09(KMPoint g, KMPoint* out) {
  if (!out) return 0;
  double x = g.x, y = g.y;
  // Works in polar form: the radius wavers by at most 2e-5 and the angle by 3e-6 radians, then a
  // fixed offset is added to each axis.
  double r = std::sqrt(x * x + y * y) + 2e-5 * std::sin(y * 3000 * 0.0174532925194);
  double a = std::atan2(y, x) + 3e-6 * std::cos(x * 3000 * 0.0174532925194);
  *out = KMPoint{r * std::cos(a) + 0.0065, r * std::sin(a) + 0.006};
  return 1;
}

double GcjSin(double v) {
  double s = v < 0 ? -1.0 : 1.0;
  double u = std::fabs(v);
  // Reduces to one turn and folds the upper half onto the lower with the sign flipped: 4 becomes
  // about 0.858 with a minus sign.
  u -= std::floor(u / 6.28318530717959) * 6.28318530717959;
  if (u > 3.141592653589793) {
    u -= 3.141592653589793;
    s = -s;
  }
  double u2 = u * u;
  // The series stops at the 11th power and is off by about 0.0004 near pi, so putting std::sin
  // here would change the shifted coordinates.
  double poly = u * (1 + u2 * (-0.166666666666667 +
                               u2 * (0.00833333333333333 +
                                     u2 * (-0.000198412698412698 + u2 * (2.75573192239859e-6 + u2 * -2.50521083854417e-8)))));
  return s * poly;
}

// Eastward shift in metres for a position given in degrees from longitude 105, latitude 35; at
// that origin it is 300.
double GcjShiftX(double x, double y) {
  auto S = GcjSin;
  return 300 + x + 2 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x)) +
         0.6667 * (20 * S(18.849555921538762 * x) + 20 * S(6.283185307179588 * x)) +
         0.6667 * (20 * S(3.141592653589794 * x) + 40 * S(1.047197551196598 * x)) +
         0.6667 * (150 * S(0.2617993877991495 * x) + 300 * S(0.1047197551196598 * x));
}

// Northward counterpart, -100 at the origin. The square root and the first pair of sines take x
// here too; the remaining sines take y.
double GcjShiftY(double x, double y) {
  auto S = GcjSin;
  return -100 + 2 * x + 3 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x)) +
         0.6667 * (20 * S(18.849555921538762 * x) + 20 * S(6.283185307179588 * x)) +
         0.6667 * (20 * S(3.141592653589794 * y) + 40 * S(1.047197551196598 * y)) +
         0.6667 * (160 * S(0.2617993877991495 * y) + 320 * S(0.1047197551196598 * y));
}

uint32_t WgsToGcj(int flag, uint32_t lng, uint32_t lat, int32_t height, int32_t /*week*/, uint32_t time,
                  uint32_t* outLng, uint32_t* outLat) {
  std::lock_guard<std::mutex> lock(g_shiftMutex);
  return WgsToGcjLocked(flag, lng, lat, height, time, outLng, outLat);
}

int WgsToGcjDegrees(float lon, float lat, KMPoint* gcj) {
  if (!gcj) return 0;
  auto units = [](float deg) {
    float v = deg * 3600.0f * 1024.0f;
    // Negative, NaN and oversized degrees become 0, which the box test then rejects.
    return v > 0 && v < 4294967296.0f ? static_cast<uint32_t>(v) : 0u;
  };
  uint32_t lng = units(lon), la = units(lat), outLng = 0, outLat = 0;
  uint32_t rc;
  {
    // One lock spans both calls, so no other thread can change the state between start and shift.
    // The mutex is not recursive, hence the Locked variant.
    std::lock_guard<std::mutex> lock(g_shiftMutex);
    rc = WgsToGcjLocked(g_shift.wgsShiftStarted, lng, la, 0, 0, &outLng, &outLat);
    // The starting call only echoes its input, so the first point is run again to be shifted. Both
    // pass time 0, which makes dt 0 and skips the speed check. A rejected first point leaves the
    // sequence unstarted.
    if (rc == 0 && g_shift.wgsShiftStarted == 0) {
      g_shift.wgsShiftStarted = 1;
      rc = WgsToGcjLocked(1, lng, la, 0, 0, &outLng, &outLat);
    }
  }
  if (rc != 0) return 0;
  *gcj = KMPoint{static_cast<float>(outLng / kUnitsPerDegree), static_cast<float>(outLat / kUnitsPerDegree)};
  return 1;
}

KMPoint ConvertCoordinateType(const _kestu_vi::CVString& type, float lon, float lat) {
  if (type.IsEmpty() || type.Compare("qx09ll") == 0) return GeoToMercator(KMPoint{lon, lat});
  if (type.Compare("gcj02") == 0) {
    KMPoint q;
    GcjToQx09(KMPoint{lon, lat}, &q);
    return GeoToMercator(q);
  }
  // An unknown type yields the point 0, 0.
  if (type.Compare("wgs84") != 0) return KMPoint{};
  KMPoint gcj;
  // A position the shift rejects is projected as it came, without either offset.
  if (!WgsToGcjDegrees(lon, lat, &gcj)) return GeoToMercator(KMPoint{lon, lat});
  KMPoint q;
  GcjToQx09(gcj, &q);
  return GeoToMercator(q);
}

// Takes radians, with both longitudes before both latitudes, and returns metres.
double GreatCircleDistance(double lon1, double lon2, double lat1, double lat2) {
  double c = std::sin(lat1) * std::sin(lat2) + std::cos(lat1) * std::cos(lat2) * std::cos(lon2 - lon1);
  // Rounding can push c slightly past 1 for equal points, where acos would give NaN.
  if (1 - c < 2.220446049250313e-16)
    c = 1;
  else if (c + 1 < 2.220446049250313e-16)
    c = -1;
  return std::acos(c) * 6370996.81;
}

double MapPointDistance(double x1, double y1, double x2, double y2) {
  KMPoint a = MercatorToGeo(KMPoint{x1, y1});
  KMPoint b = MercatorToGeo(KMPoint{x2, y2});
  auto rad = [](double v) { return v * 3.1415927410125732 / 180; };
  return GreatCircleDistance(rad(a.x), rad(b.x), rad(a.y), rad(b.y));
}

// Also clears wgsShiftStarted, so the next wgs84 conversion starts a new sequence.
void ResetWgsShiftForTesting() {
  std::lock_guard<std::mutex> lock(g_shiftMutex);
  g_shift = ShiftState{};
}

void GetWorldMapSize(double* width, double* height) {
  // Latitude stops at 85 degrees on both sides. The width comes to about 40075453 map units.
  KMPoint low = GeoToMercator(KMPoint{-180, -85});
  KMPoint high = GeoToMercator(KMPoint{180, 85});
  if (width) *width = high.x - low.x;
  if (height) *height = high.y - low.y;
}
