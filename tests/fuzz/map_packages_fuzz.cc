// The offline package manager's handling of downloaded bytes: the first
// byte picks a version answer, city directory, hot cities or package.
#include <cstddef>
#include <cstdint>

#include "tests/map/engine/app/map/data/vector/packages_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vmpfuzz::One(data, size);
  return 0;
}
