// Code page 0 and UTF-8 to UTF-16 and back, with counting and bounded outputs.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"

using _kestu_vi::CVCMMap;
using _kestu_vi::CVString;

// The return value of each conversion is a length that sizes the next buffer, so the calls run in
// pairs: first with a null output to count, then with a buffer of that count.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const int length = static_cast<int>(size);
  for (unsigned codePage : {0u, 65001u}) {
    int count = CVCMMap::MultiByteToWideChar(codePage, bytes, length, nullptr);
    if (count < 0) continue;
    // The spare unit keeps the buffer non-empty when the count is 0.
    std::vector<unsigned short> units(static_cast<size_t>(count) + 1, 0);
    int got = CVCMMap::MultiByteToWideChar(codePage, bytes, length, units.data(), count + 1);
    // The result is used below as the number of units to read back, so it must lie within the
    // vector's count + 1 units.
    if (got < 0 || got > count + 1) __builtin_trap();
    // A short output is filled only as far as it goes.
    if (count > 1) CVCMMap::MultiByteToWideChar(codePage, bytes, length, units.data(), count / 2);
    int back = CVCMMap::WideCharToMultiByte(codePage, units.data(), got, nullptr);
    if (back > 0) {
      std::vector<char> out(static_cast<size_t>(back) + 1);
      CVCMMap::WideCharToMultiByte(codePage, units.data(), got, out.data(), back);
      CVCMMap::WideCharToMultiByte(codePage, units.data(), got, out.data(), back / 2);
    }
  }
  // UTF-16 input: the bytes taken as units.
  std::vector<unsigned short> units(size / 2 + 1, 0);
  // Low byte first: 0x41 0x00 becomes unit 0x0041. An odd last byte is dropped, so 3 bytes give
  // one unit.
  for (size_t i = 0; i + 1 < size; i += 2) units[i / 2] = static_cast<unsigned short>(data[i] | data[i + 1] << 8);
  int need = CVCMMap::UnicodeToUtf8(units.data(), static_cast<int>(size / 2), nullptr, 0);
  if (need > 0) {
    // Sized exactly to the count, with no spare byte.
    std::vector<char> utf8(static_cast<size_t>(need));
    CVCMMap::UnicodeToUtf8(units.data(), static_cast<int>(size / 2), utf8.data(), need);
  }
  CVString s = CVCMMap::Utf8ToUnicode(bytes, length);
  CVCMMap::UrlEncode(s);
  int outSize = 0;
  if (char* cp0 = CVCMMap::Utf8ToCodePage0(bytes, length, &outSize)) CVCMMap::FreeCodePage0(cp0);
  return 0;
}
