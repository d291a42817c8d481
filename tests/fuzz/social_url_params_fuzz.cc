// The query of a URL handed back to the social kit by another program.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kits/social/KSSocialUtility.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KSSocialUtility::parseURLParams(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
