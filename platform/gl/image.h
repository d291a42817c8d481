// RGBA pictures read back from GL, and their PNG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gl/gl.h"

namespace platform::gl {

// Pixels top row first, 4 bytes each (R, G, B, A), rows packed (stride
// width × 4). Values as the framebuffer holds them (not premultiplied by this
// library).
struct RGBAImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  bool empty() const { return width <= 0 || height <= 0; }
  // The pixel at (x, y), y from the top, as 0xRRGGBBAA; 0 outside.
  uint32_t pixel(int x, int y) const;
};

// Reads w × h pixels at (x, y) (GL's bottom-left origin) of the bound
// framebuffer of the current context and turns the rows upright. Answers an
// empty image for a size of 0 or below, or when GL fails.
RGBAImage readPixels(int x, int y, int width, int height);

// Writes the image as an 8-bit RGBA PNG at `path`, replacing it atomically.
// Answers false with a reason in *error (when given) on failure.
bool writePNG(const RGBAImage& image, const std::string& path, std::string* error = nullptr);

}  // namespace platform::gl
