// Gzip decoding of in-memory bodies (members, concatenated members, bytes
// that are not gzip), with a small output cap.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/src/vi/com/util/gzip/GZipHelper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  unsigned char* out = nullptr;
  unsigned outLength = 0;
  if (GZipDecompressLimited(data, static_cast<unsigned>(size), &out, &outLength, 1 << 20) == 1) {
    // The whole output and its terminator are readable.
    volatile unsigned sum = 0;
    for (unsigned i = 0; i <= outLength; ++i) sum = sum + out[i];
    _kestu_vi::CVMem::Deallocate(out);
  }
  return 0;
}
