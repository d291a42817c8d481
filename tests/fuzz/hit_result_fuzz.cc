// Hit-test results (JSON text of the bundle with its geometry texts) through
// the gesture engine's reader and the click result.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/map/sdk/gesture/hit_result_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fqtest::ReadHitResultText(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
