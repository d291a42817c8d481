/*
 * Converts between geometry text, points and coordinate systems, and builds the digest text.
 * Positions move along one chain, WGS-84 to GCJ-02 to qx09 to map units, and each coordinate type
 * joins it at its own step. In a KMPoint longitude is x and latitude is y, whereas KMLatLng puts
 * latitude first.
 */
#include "map/engine/dev/src/app/map/core/KMAppTools.h"

#include <cmath>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/src/app/map/geom/VGeoCodec.h"
#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/engine/dev/src/vi/com/util/ComplexPt.h"
#include "map/engine/dev/src/vi/com/util/MD5.h"
#include "platform/foundation/files.h"

using _kestu_vi::CComplexPt;
using _kestu_vi::CVString;

bool KMAppTools::TransGeoToPoint_point(const CVString* geo, KMPoint* point) {
  if (!geo || !point) return false;
  CComplexPt shape;
  if (!shape.FromString(*geo) || shape.GetPartSize() != 1 || shape.GetPartPtCount(0) != 1) return false;
  double x = 0, y = 0;
  shape.GetPartPtDouble(0, 0, &x, &y);
  point->x = x;
  point->y = y;
  // The point has been stored even when this answers false for (0, 0).
  return !(x == 0 && y == 0);
}

bool KMAppTools::TransPointToGeo_outputGeo(KMPoint point, CVString* geo) {
  if (!geo) return false;
  // The casts cut toward zero: 12.345 becomes 1234 and -12.345 becomes -1234, so digits past the
  // second decimal are lost.
  CComplexPt shape(_kestu_vi::_VPoint{static_cast<int>(point.x * 100), static_cast<int>(point.y * 100)});
  return shape.ToString(geo) > 0;
}

bool KMAppTools::TransGeoToPoints_points(const CVString* geo, std::vector<KMPoint>* points) {
  if (!geo || !points) return false;
  CComplexPt shape;
  if (!shape.FromString(*geo) || shape.GetPartSize() > 1) return false;
  // Points already in the vector stay; the new ones follow them.
  for (int i = 0; i < shape.GetPartPtCount(0); ++i) {
    KMPoint p;
    shape.GetPartPtDouble(0, i, &p.x, &p.y);
    points->push_back(p);
  }
  return true;
}

namespace {
// GCJ-02 degrees of a WGS-84 position; the input when the shift fails.
KMPoint WgsToGcjPoint(double longitude, double latitude) {
  KMPoint gcj;
  // The shift takes floats, which near longitude 116 lie about 0.0000076 degrees apart. The
  // fallback returns the doubles unrounded.
  if (!WgsToGcjDegrees(static_cast<float>(longitude), static_cast<float>(latitude), &gcj))
    return KMPoint{longitude, latitude};
  return gcj;
}

KMPoint GcjToQx(KMPoint gcj) {
  KMPoint q;
  GcjToQx09(gcj, &q);
  return q;
}
}  // namespace

KMPoint KMAppTools::CoordinateEncrypt_Latitude_CoorType(double longitude, double latitude, int type) {
  switch (type) {
    case KMCoordTypeGcj02:
      return GeoToMercator(GcjToQx(KMPoint{longitude, latitude}));
    case KMCoordTypeWgs84:
      return GeoToMercator(GcjToQx(WgsToGcjPoint(longitude, latitude)));
    case KMCoordTypeQx09:
      return GeoToMercator(KMPoint{longitude, latitude});
    default:
      // Map units and unknown codes both end here with the input unchanged.
      return KMPoint{longitude, latitude};
  }
}

KMLatLng KMAppTools::Kestu09LLEncrypt_Latitude_CoorType(double longitude, double latitude, int type) {
  KMPoint q{longitude, latitude};
  switch (type) {
    case KMCoordTypeGcj02:
      q = GcjToQx(q);
      break;
    case KMCoordTypeWgs84:
      q = GcjToQx(WgsToGcjPoint(longitude, latitude));
      break;
    case KMCoordTypeMapUnits:
      q = MercatorToGeo(q);
      break;
    default:
      break;
  }
  return KMLatLng{q.y, q.x};
}

bool KMAppTools::Md5AndBase64Encode_withOutPut(const CVString& text, CVString* out) {
  if (!out) return false;
  const int units = text.GetLength();
  // The first call only measures; the second fills a buffer of exactly that size.
  const int size = _kestu_vi::CVCMMap::WideCharToMultiByte(0, text.GetBuffer(), units, nullptr, 0);
  if (size <= 0) return false;
  std::string bytes(static_cast<size_t>(size), '\0');
  _kestu_vi::CVCMMap::WideCharToMultiByte(0, text.GetBuffer(), units, bytes.data(), size);
  char hex[33] = {0};
  _kestu_vi::MD5().DigestHex(hex, reinterpret_cast<const unsigned char*>(bytes.data()),
                             static_cast<unsigned>(bytes.size()));
  if (std::string(hex).size() != 32) return false;
  // Four characters for each started group of three bytes, plus one spare: 5 bytes give 2 * 4 + 1
  // = 9. The resize below then cuts the string to the length written.
  std::string base64(((bytes.size() + 2) / 3) * 4 + 1, '\0');
  const int written =
      Base64Encode(base64.data(), reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  base64.resize(static_cast<size_t>(written));
  *out = CVString((base64 + std::string(hex + 5, 10)).c_str());
  return true;
}

bool KMAppTools::addSkipBackupAttributeToItemAtURL(const std::string& path) {
  return platform::foundation::FileManager::addSkipBackupAttribute(path);
}
