// Property lists whose texts hold a NUL character, as a damaged or crafted
// file holds them: libplist keeps such a text but cannot hand it out.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/foundation/plist.h"

namespace platform::foundation::nul_texts {

// The text every test document holds where the NUL goes: "NUL!" (a binary
// plist keeps it ASCII) or "中NUL!" (kept UTF-16). Its "!" becomes the NUL.
inline constexpr const char* kNulMarker = "NUL!";
inline constexpr const char* kNulMarkerUtf16 = "中NUL!";

// The XML and binary forms of the plist `bytes` with the marker's "!" made
// 0 (a NUL byte in XML, U+0000 in a UTF-16 binary text).
inline std::vector<Bytes> withNulText(const Bytes& bytes) {
  PlistResult doc = parsePlist(bytes);
  EXPECT_TRUE(doc.ok()) << doc.error;
  const std::string ascii = kNulMarker, utf16("\0N\0U\0L\0!", 8);
  std::vector<Bytes> out;
  for (PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
    Bytes b = writePlist(doc.value, format);
    bool patched = false;
    for (const std::string* m : {&ascii, &utf16}) {
      auto it = std::search(b.begin(), b.end(), m->begin(), m->end());
      if (it == b.end()) continue;
      *(it + static_cast<ptrdiff_t>(m->size()) - 1) = 0;
      patched = true;
      break;
    }
    EXPECT_TRUE(patched) << "no marker in the document";
    out.push_back(std::move(b));
  }
  return out;
}

// Documents with the marker as a text value and as a key, ASCII and UTF-16.
inline std::vector<Bytes> plistsWithNulTexts() {
  std::vector<Bytes> out;
  for (const char* marker : {kNulMarker, kNulMarkerUtf16}) {
    for (const Value& doc : {Value::dict({{"K", marker}}),
                             Value::dict({{"K", Value::array({Value::dict({{marker, 1}})})}})}) {
      for (Bytes& b : withNulText(writePlist(doc, PlistFormat::Binary))) out.push_back(std::move(b));
    }
  }
  return out;
}

}  // namespace platform::foundation::nul_texts
