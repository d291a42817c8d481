// Vector unit readers: the first byte picks the unit answer parser, the
// packed record reader or the offline city file reader.
#include <cstddef>
#include <cstdint>

#include "tests/map/engine/app/map/data/vector/vector_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vmdfuzz::One(data, size);
  return 0;
}
