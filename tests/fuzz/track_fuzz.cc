// Track files, GPX or CSV (chosen by the first byte).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/location/track.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string error;
  platform::location::parseTrack(text, (data[0] & 1) != 0, &error);
  return 0;
}
