// Pixel work shared by the layers that upload caller-supplied RGBA images:
// premultiplied to straight alpha, and padding into a power-of-two texture.
#pragma once

#include <cstdint>

namespace _kestu_framework {

class IVStyleInterface;

// Every pixel with a non-zero alpha a gets each colour byte c as
// min(c x 255 / a, 255). Nothing for non-positive sizes.
void UnpremultiplyRGBA(unsigned char* pixels, int width, int height);

// The texture size of an image: the style engine's when given, else the
// next powers of two. 0 when a size is not positive.
int TextureSizeFor(IVStyleInterface* style, int width, int height, uint32_t* texWidth, uint32_t* texHeight);

// A zeroed texWidth x texHeight x 4 buffer from the engine allocator with the
// height rows of width x 4 bytes at its top left; null when a size is not
// positive, the image does not fit or memory runs out.
unsigned char* PadRGBA(const unsigned char* pixels, int width, int height, uint32_t texWidth, uint32_t texHeight);

}  // namespace _kestu_framework
