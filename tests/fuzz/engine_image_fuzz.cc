// The engine's PNG and JPEG decoders of in-memory images.
#include <cstddef>
#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/src/vi/vos/vbase/VBitmap.h"

using namespace _kestu_vi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int width = 0, height = 0, depth = 0;
  // In and out: the input's length goes in, and after a successful PNG decode it holds the number
  // of decoded bytes.
  unsigned int n = static_cast<unsigned int>(size);
  if (unsigned char* rgb = DecodePngFromMemory(data, &n, &width, &height, &depth)) {
    // A 4 x 2 image at 24 bits must report 4 * 2 * 3 = 24 bytes.
    if (n != static_cast<unsigned>(width) * static_cast<unsigned>(height) * static_cast<unsigned>(depth / 8))
      __builtin_trap();
    CVMem::Deallocate(rgb);
  }
  // The PNG call may have changed the length, so it is set again.
  n = static_cast<unsigned int>(size);
  if (unsigned char* rgb = DecodeJpegFromMemory(data, &n, &width, &height, &depth)) CVMem::Deallocate(rgb);
  CVBitmap bitmap;
  bitmap.LoadPngFromMemory(data, static_cast<unsigned int>(size));
  bitmap.GetSize(&width, &height);
  return 0;
}
