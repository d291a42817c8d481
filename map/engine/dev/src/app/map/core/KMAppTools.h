// Conversions of the map kit: the engine's geometry text to and from map
// points, positions into the kit's coordinate system (qx09) or engine map
// units, the signed digest text, and the backup exclusion mark. Class
// operations only; any thread (the WGS-84 shift guards its own state).
#pragma once

#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/src/app/map/geom/KMPoint.h"

// Coordinate type codes.
enum KMCoordType : int {
  KMCoordTypeQx09 = 0,       // qx09 longitude and latitude
  KMCoordTypeMapUnits = 1,   // engine map units
  KMCoordTypeWgs84 = 2,      // WGS-84 longitude and latitude
  KMCoordTypeGcj02 = 3,      // GCJ-02 longitude and latitude
};

// A position in degrees (the platform's coordinate record).
struct KMLatLng {
  double latitude = 0;
  double longitude = 0;
};

class KMAppTools {
 public:
  // A geometry text of one part holding one point: that point divided by 100
  // into *point, true unless it is (0, 0). Anything else (no text, another
  // shape, a text that does not read): false, *point untouched.
  static bool TransGeoToPoint_point(const _kestu_vi::CVString* geo, KMPoint* point);
  // The one-point geometry text of (x x 100, y x 100) truncated; false when
  // it cannot be written.
  static bool TransPointToGeo_outputGeo(KMPoint point, _kestu_vi::CVString* geo);
  // A geometry text of at most one part: its points divided by 100 appended
  // in order, true. Two or more parts or a text that does not read: false,
  // nothing appended.
  static bool TransGeoToPoints_points(const _kestu_vi::CVString* geo, std::vector<KMPoint>* points);

  // Engine map units of a position of the given type (type 1 answers the
  // input; a WGS-84 position whose shift fails goes on unshifted).
  static KMPoint CoordinateEncrypt_Latitude_CoorType(double longitude, double latitude, int type);
  // The position in qx09 degrees (types 0 and unknown codes answer the input).
  static KMLatLng Kestu09LLEncrypt_Latitude_CoorType(double longitude, double latitude, int type);

  // Base64 of the text's code-page-0 bytes followed by characters 6 to 15
  // (counting from 1) of their MD5 hex text; false (out untouched) for an
  // empty text.
  static bool Md5AndBase64Encode_withOutPut(const _kestu_vi::CVString& text, _kestu_vi::CVString* out);

  // Sets "com.apple.MobileBackup" to the byte 1 on the item; true when set.
  static bool addSkipBackupAttributeToItemAtURL(const std::string& path);
};
