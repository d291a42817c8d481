/*
 * Prepares caller-supplied RGBA pixels for upload: colours are divided by alpha in place, a
 * texture size is chosen, and the image is copied into a buffer of that size. TextureSizeFor comes
 * before PadRGBA, which needs its result and refuses a texture smaller than the image.
 */
#include "map/engine/dev/src/app/map/layers/overlay/LayerImage.h"

#include <cstring>

#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/src/app/map/layers/IVStyleInterface.h"

namespace _kestu_framework {

// Works in place and must run once per buffer, since a second pass would brighten translucent
// pixels again.
void UnpremultiplyRGBA(unsigned char* pixels, int width, int height) {
  if (!pixels || width <= 0 || height <= 0) return;
  size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < n; ++i) {
    unsigned char* p = pixels + i * 4;
    unsigned a = p[3];
    // Avoids a division by zero; a fully transparent pixel keeps its bytes.
    if (a == 0) continue;
    for (int c = 0; c < 3; ++c) {
      // With alpha 128, colour 64 becomes 127. Colour 200 with alpha 100 gives 510 and is held at
      // 255, where a plain cast would wrap to 254.
      unsigned v = p[c] * 255u / a;
      p[c] = static_cast<unsigned char>(v > 255 ? 255 : v);
    }
  }
}

int TextureSizeFor(IVStyleInterface* style, int width, int height, uint32_t* texWidth, uint32_t* texHeight) {
  if (width <= 0 || height <= 0 || !texWidth || !texHeight) return 0;
  if (style) {
    style->GetTextureSize(static_cast<uint32_t>(width), static_cast<uint32_t>(height), texWidth, texHeight);
  } else {
    // Doubling stops at the first power that fits: 100 gives 128, and 128 stays 128.
    uint32_t w = 1, h = 1;
    while (w < static_cast<uint32_t>(width)) w <<= 1;
    while (h < static_cast<uint32_t>(height)) h <<= 1;
    *texWidth = w;
    *texHeight = h;
  }
  // The style engine's answer is tested too, so a size too small for the image is refused.
  return *texWidth >= static_cast<uint32_t>(width) && *texHeight >= static_cast<uint32_t>(height) ? 1 : 0;
}

unsigned char* PadRGBA(const unsigned char* pixels, int width, int height, uint32_t texWidth, uint32_t texHeight) {
  if (!pixels || width <= 0 || height <= 0 || texWidth < static_cast<uint32_t>(width) ||
      texHeight < static_cast<uint32_t>(height))
    return nullptr;
  // Computed in 64 bits because Allocate takes an unsigned int: 32768 x 32768 x 4 is just one byte
  // too many.
  uint64_t bytes = static_cast<uint64_t>(texWidth) * texHeight * 4;
  if (bytes > 0xFFFFFFFFu) return nullptr;
  auto* out = static_cast<unsigned char*>(
      _kestu_vi::CVMem::Allocate(static_cast<unsigned int>(bytes), __FILE__, __LINE__));
  if (!out) return nullptr;
  std::memset(out, 0, static_cast<size_t>(bytes));
  size_t row = static_cast<size_t>(width) * 4;
  // Source and target rows differ in length: at width 100 in a 128 texture, row y is read at y x
  // 400 and written at y x 512.
  for (int y = 0; y < height; ++y)
    std::memcpy(out + static_cast<size_t>(y) * texWidth * 4, pixels + static_cast<size_t>(y) * row, row);
  return out;
}

}  // namespace _kestu_framework
