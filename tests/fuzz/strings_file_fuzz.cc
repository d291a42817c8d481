// Strings files of the bundle ("key" = "value"; with comments and escapes).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/bundle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  platform::foundation::parseStringsFile(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  return 0;
}
