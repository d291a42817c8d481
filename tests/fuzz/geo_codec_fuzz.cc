// Geometry texts and point codes (the geometry type from the first byte);
// a geometry that was read is written again, and the bytes go through Base64.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "map/engine/dev/src/app/map/geom/VGeoCodec.h"
#include "map/engine/dev/src/vi/com/util/ComplexPt.h"

using namespace _kestu_vi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  CComplexPt geometry;
  geometry.m_nType = 1 + data[0] % 3;
  ParseComplexGeoString(text.c_str(), &geometry);
  if (geometry.GetPartSize() > 0) {
    CVString out;
    FormatGeoString(&geometry, &out);
    geometry.ToString(&out);
  }
  CComplexPt fromChars;
  fromChars.FromChars(text.c_str());
  GeoCodeKind(text.c_str());
  _VPoint point = {0, 0};
  DecodePointCode(text.c_str(), &point);
  DecodePointCodeLong(text.c_str(), &point);
  std::vector<char> base64((text.size() + 2) / 3 * 4 + 1);
  Base64Encode(base64.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  return 0;
}
