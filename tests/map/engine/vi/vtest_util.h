// Helpers of the engine base library tests.
#pragma once

#include <string>

#include "map/engine/dev/inc/vi/vos/VString.h"

namespace vtest {

// Both types are 16 bits wide, so the text units pass through unchanged.
inline _kestu_vi::CVString U(const char16_t* s) {
  return _kestu_vi::CVString(reinterpret_cast<const unsigned short*>(s));
}

inline const unsigned short* W(const char16_t* s) { return reinterpret_cast<const unsigned short*>(s); }

// Tests for empty first, so the buffer is read only when there is text, and then by length.
inline std::u16string Str(const _kestu_vi::CVString& s) {
  return s.IsEmpty() ? std::u16string() : std::u16string(reinterpret_cast<const char16_t*>(s.GetBuffer()), s.GetLength());
}

}  // namespace vtest
