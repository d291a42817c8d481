// The social kit's readers of outside bytes: URL queries, request answers
// and token records.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/kits/social/social_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  socialFuzzOne(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
