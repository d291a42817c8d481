// PNG, JPEG and GIF decoding of platform/ui images: the first frame and every
// frame with its delays.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ui/image.h"

using platform::ui::Image;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  if (auto image = Image::fromData(bytes)) {
    volatile int w = image->pixelWidth() + image->pixelHeight();
    (void)w;
  }
  std::vector<double> delays;
  Image::framesFromData(bytes, &delays);
  return 0;
}
