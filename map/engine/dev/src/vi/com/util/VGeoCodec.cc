/*
 * Converts geometries to and from compact ASCII text, and bytes to Base64 with the same 64 digits.
 * A geometry text is a type character, then the points of each part closed by a semicolon. A
 * part's first point is written in full after an equals sign, later ones as steps from the point
 * before when those fit. The reader keeps one running point that both decoders update, so codes
 * must be decoded in order.
 */
#include "map/engine/dev/src/vi/com/util/VGeoCodec.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "map/engine/dev/src/vi/com/util/ComplexPt.h"

using _kestu_vi::CComplexPt;
using _kestu_vi::CVArray;
using _kestu_vi::CVString;

namespace {

const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// A step takes 4 digits, or 24 bits: this top bit marks a negative step and the 23 below it hold
// the size.
constexpr int64_t kStepLimit = 0x800000;

int DigitValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// True when text holds at least n characters before its terminator.
bool HasChars(const char* text, int n) {
  for (int i = 0; i < n; ++i)
    if (text[i] == 0) return false;
  return true;
}

// Reads `count` digits, least significant first; false on a bad digit.
bool ReadDigits(const char* text, int count, uint32_t* value) {
  uint32_t v = 0;
  for (int i = 0; i < count; ++i) {
    int d = DigitValue(text[i]);
    if (d < 0) return false;
    // The first digit is the lowest: "BA" reads as 1 and "AB" as 64. With six digits, bits beyond
    // the 32nd are dropped.
    v |= static_cast<uint32_t>(d) << (6 * i);
  }
  *value = v;
  return true;
}

void AppendDigits(std::string& s, uint32_t v, int count) {
  for (int i = 0; i < count; ++i) s += kDigits[(v >> (6 * i)) & 63];
}

void AppendAbsolute(std::string& s, int x, int y) {
  s += '=';
  // Six digits cover all 32 bits, sign included: -1 becomes "/////D".
  AppendDigits(s, static_cast<uint32_t>(x), 6);
  AppendDigits(s, static_cast<uint32_t>(y), 6);
}

// -3 becomes 0x800003 and 5 stays 5. The step must lie strictly between the two limits, or its
// size would run into the sign bit.
uint32_t StepValue(int64_t d) { return static_cast<uint32_t>(d < 0 ? kStepLimit - d : d); }

int32_t StepFromValue(uint32_t v) {
  return v > kStepLimit ? static_cast<int32_t>(kStepLimit - static_cast<int64_t>(v)) : static_cast<int32_t>(v);
}

char TypeChar(int type) { return type == 1 ? '.' : type == 2 ? '-' : '*'; }

}  // namespace

int GeoCodeKind(char c) {
  switch (c) {
    case '.': return 1;
    case '-': return 2;
    case '*': return 3;
    default: return 0;
  }
}

int GeoCodeKind(const char* text) { return text ? GeoCodeKind(text[0]) : 0; }

CVString& EncodePointCode(int x, int y, CVString& out) {
  std::string s;
  AppendAbsolute(s, x, y);
  // Appends to what out already holds, whereas FormatGeoString replaces it.
  out += s.c_str();
  return out;
}

int DecodePointCode(const char* text, _kestu_vi::_VPoint* point) {
  if (!text || !point || !HasChars(text, 8)) return -1;
  uint32_t dx = 0, dy = 0;
  if (!ReadDigits(text, 4, &dx) || !ReadDigits(text + 4, 4, &dy)) return -2;
  // Added as unsigned, so that a sum outside the int range wraps; signed overflow would be
  // undefined.
  point->x = static_cast<int>(static_cast<uint32_t>(point->x) + static_cast<uint32_t>(StepFromValue(dx)));
  point->y = static_cast<int>(static_cast<uint32_t>(point->y) + static_cast<uint32_t>(StepFromValue(dy)));
  return 0;
}

int DecodePointCodeLong(const char* text, _kestu_vi::_VPoint* point) {
  if (!text || !point || !HasChars(text, 13)) return -1;
  uint32_t x = 0, y = 0;
  // Skips the first character, the "=" that ParseComplexGeoString has already matched; 1 + 6 + 6
  // makes the 13 required above.
  if (!ReadDigits(text + 1, 6, &x) || !ReadDigits(text + 7, 6, &y)) return -2;
  point->x = static_cast<int32_t>(x);
  point->y = static_cast<int32_t>(y);
  return 0;
}

int FormatGeoString(const CComplexPt* geometry, CVString* out) {
  if (!geometry) return -1;
  if (!out) return -2;
  int type = geometry->GetType();
  if (type < 1 || type > 3) return -3;
  std::string s(1, TypeChar(type));
  for (int p = 0; p < geometry->GetPartSize(); ++p) {
    const CVArray<_kestu_vi::_VPoint>* part = geometry->GetPart(p);
    int count = part ? part->GetSize() : 0;
    for (int i = 0; i < count; ++i) {
      const _kestu_vi::_VPoint& pt = (*part)[i];
      if (i == 0) {
        AppendAbsolute(s, pt.x, pt.y);
        continue;
      }
      const _kestu_vi::_VPoint& prev = (*part)[i - 1];
      // Widened first, since the difference of two ints may not fit in 32 bits.
      int64_t dx = static_cast<int64_t>(pt.x) - prev.x;
      int64_t dy = static_cast<int64_t>(pt.y) - prev.y;
      // A step of 8388607 still fits the short form; 8388608 makes the whole point absolute, even
      // if the other axis moved little.
      if (dx >= kStepLimit || dx <= -kStepLimit || dy >= kStepLimit || dy <= -kStepLimit) {
        AppendAbsolute(s, pt.x, pt.y);
      } else {
        AppendDigits(s, StepValue(dx), 4);
        AppendDigits(s, StepValue(dy), 4);
      }
    }
    // Written for an empty part too, so that the number of parts survives a round trip.
    s += ';';
  }
  *out = s.c_str();
  if (out->GetLength() != static_cast<int>(s.size())) return -1;
  return out->GetLength();
}

int ParseComplexGeoString(const char* text, CComplexPt* geometry) {
  if (!text || !geometry) return -1;
  size_t length = std::strlen(text);
  if (length < 2) return -1;
  int kind = GeoCodeKind(text);
  // The caller sets the geometry's type beforehand; the text's type is compared with it, not
  // stored.
  if (kind == 0 || kind != geometry->GetType()) return 0;
  _kestu_vi::_VPoint running = {0, 0};
  CVArray<_kestu_vi::_VPoint> points;
  size_t i = 1;
  while (i < length) {
    char c = text[i];
    if (c == ';') {
      // AddPart copies the points, so the array can be emptied and reused. Parts added before a
      // bad code stay in the geometry.
      geometry->AddPart(&points);
      points.RemoveAll();
      ++i;
    } else if (c == '=') {
      if (length - i < 13 || DecodePointCodeLong(text + i, &running) != 0) return 0;
      points.Add(running);
      i += 13;
    } else {
      if (length - i < 8 || DecodePointCode(text + i, &running) != 0) return 0;
      points.Add(running);
      i += 8;
    }
  }
  return 1;
}

// out needs 4 characters for every 3 bytes begun, plus the zero byte: 5 bytes take 8 + 1.
int Base64Encode(char* out, const unsigned char* bytes, int length) {
  if (!out || !bytes) return 0;
  int n = 0;
  int i = 0;
  for (; i + 2 < length; i += 3) {
    uint32_t v = (static_cast<uint32_t>(bytes[i]) << 16) | (static_cast<uint32_t>(bytes[i + 1]) << 8) | bytes[i + 2];
    out[n++] = kDigits[(v >> 18) & 63];
    out[n++] = kDigits[(v >> 12) & 63];
    out[n++] = kDigits[(v >> 6) & 63];
    out[n++] = kDigits[v & 63];
  }
  int rest = length - i;
  if (rest > 0) {
    // One or two bytes are left, padded with zero bits: the single byte 0x4D gives "TQ==".
    uint32_t v = static_cast<uint32_t>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    out[n++] = kDigits[(v >> 18) & 63];
    out[n++] = kDigits[(v >> 12) & 63];
    out[n++] = rest == 2 ? kDigits[(v >> 6) & 63] : '=';
    out[n++] = '=';
  }
  out[n] = 0;
  return n;
}

int Base64Encode(char* out, const char* text) {
  if (!out || !text) return 0;
  return Base64Encode(out, reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
}
