// The reading rules that every answer reader of the kit shares: the answer
// text as an engine bundle (a text that is not JSON reads as a bundle
// without keys), a key whose value has another kind than asked reads as
// missing, numbers truncated toward zero to int (saturating), point texts
// decoded into map units. Stateless; any thread.
#pragma once

#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/engine/dev/src/app/map/core/KMAppTools.h"

namespace kmread {

using _kestu_vi::CVBundle;
using _kestu_vi::CVString;

inline CVString K(const char* key) { return CVString(key); }

// The answer as an engine bundle; false when the text is not JSON (the
// bundle then empty).
inline bool Read(const std::string& text, CVBundle& b) {
  return b.InitWithString(_kestu_vi::CVCMMap::Utf8ToUnicode(text.data(), static_cast<int>(text.size()))) != 0;
}

// UTF-8 of the string, ending at its first zero unit. A text of units 1 to
// 127 only (path texts, ids, numbers) is narrowed unit by unit; the scan for
// other units runs without early exits, so that both loops vectorise.
inline std::string Utf8(const CVString& s) {
  const unsigned short* u = s.GetBuffer();
  const int n = s.GetLength();
  // Bit 7 or above of a unit or of the unit less one: a unit 0 or from 0x80.
  unsigned short bits = 0;
  for (int i = 0; i < n; ++i) bits |= static_cast<unsigned short>(u[i] | (u[i] - 1));
  std::string out(static_cast<size_t>(n), '\0');
  if ((bits & 0xFF80) == 0) {
    char* __restrict to = out.data();
    for (int i = 0; i < n; ++i) to[i] = static_cast<char>(u[i]);
    return out;
  }
  for (int i = 0; i < n; ++i) {
    if (u[i] >= 0x80) return _kestu_vi::CVCMMap::UnicodeToUtf8String(s);
    if (u[i] == 0) {
      out.resize(static_cast<size_t>(i));
      break;
    }
    out[static_cast<size_t>(i)] = static_cast<char>(u[i]);
  }
  return out;
}

// A string value; nothing when the key is missing or holds another kind.
inline std::optional<std::string> TextIf(const CVBundle* b, const char* key) {
  const CVString* s = b ? b->GetString(K(key)) : nullptr;
  if (!s) return std::nullopt;
  return Utf8(*s);
}
inline std::string Text(const CVBundle* b, const char* key) { return TextIf(b, key).value_or(std::string()); }
inline int Int(const CVBundle* b, const char* key) { return b ? b->GetInt(K(key)) : 0; }
inline double Number(const CVBundle* b, const char* key) { return b ? b->GetDouble(K(key)) : 0; }
inline bool Bool(const CVBundle* b, const char* key) { return b && b->GetBool(K(key)); }
inline const CVBundle* Object(const CVBundle* b, const char* key) { return b ? b->GetBundle(K(key)) : nullptr; }

inline std::vector<std::string> Texts(const CVBundle* b, const char* key) {
  std::vector<std::string> out;
  if (auto* a = b ? b->GetStringArray(K(key)) : nullptr)
    for (int i = 0; i < a->GetSize(); ++i) out.push_back(Utf8((*a)[i]));
  return out;
}

inline size_t SkipToNumber(const std::string& s, size_t i = 0) {
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

// The leading decimal number of a text; 0 when it holds none.
inline double LeadingNumber(const std::string& s) {
  size_t i = SkipToNumber(s);
  if (i < s.size() && s[i] == '+') ++i;
  size_t digit = i < s.size() && s[i] == '-' ? i + 1 : i;
  if (digit >= s.size() || !(std::isdigit(static_cast<unsigned char>(s[digit])) || s[digit] == '.')) return 0;
  double v = 0;
  auto r = std::from_chars(s.data() + i, s.data() + s.size(), v, std::chars_format::general);
  return r.ec == std::errc() ? v : 0;
}

// The leading decimal integer of a text, saturating at the 32-bit limits; 0
// when it holds none.
inline int32_t LeadingInteger(const std::string& s) {
  size_t i = SkipToNumber(s);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t v = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
    if (v <= INT32_MAX) v = v * 10 + (s[i] - '0');
  if (negative) v = -v;
  return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
}

// A map point of a point text, (0, 0) when it holds no single point.
inline KMPoint MapPointOf(const CVBundle* b, const char* key) {
  KMPoint p{0, 0};
  KMAppTools::TransGeoToPoint_point(b ? b->GetString(K(key)) : nullptr, &p);
  return p;
}

inline KMPoint GeoOf(double x, double y) { return MercatorToGeo(KMPoint{x, y}); }

}  // namespace kmread
