// Image and traffic data readers: the first byte picks the satellite or
// heat-map answer reader, the traffic answer and record readers, an offline
// traffic package or an event answer.
#include <cstddef>
#include <cstdint>

#include "tests/map/engine/app/map/data/traffic/tiles_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tilesfuzz::One(data, size);
  return 0;
}
