/*
 * Copies pixels out of the bound framebuffer into an upright, tightly packed RGBA image and stores
 * such images as PNG files. An image with zero width and height stands for a failed read, and
 * writePNG refuses it.
 */
#include "platform/gl/image.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace platform::gl {

uint32_t RGBAImage::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
  // Bytes 12 34 56 78 (hex) give 0x12345678. The casts come before the shifts because a byte of
  // 128 or more shifted by 24 would not fit an int.
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

RGBAImage readPixels(int x, int y, int width, int height) {
  RGBAImage image;
  if (width <= 0 || height <= 0) return image;
  size_t stride = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> raw(stride * height);
  GLint packAlignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
  // Rows of 4-byte pixels have no padding at this alignment; at 8, a row of 3 pixels would take 16
  // bytes instead of 12 and overrun `raw`.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // Drops errors left by earlier calls, so that `err` speaks for glReadPixels alone.
  while (glGetError() != GL_NO_ERROR) {
  }
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  GLenum err = glGetError();
  glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
  if (err != GL_NO_ERROR) return image;
  image.width = width;
  image.height = height;
  image.pixels.resize(raw.size());
  // GL's rows start at the bottom.
  for (int row = 0; row < height; ++row) {
    std::memcpy(&image.pixels[row * stride], &raw[(height - 1 - row) * stride], stride);
  }
  return image;
}

bool writePNG(const RGBAImage& image, const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (image.empty() || image.pixels.size() < static_cast<size_t>(image.width) * image.height * 4) {
    return fail("empty image");
  }
  // Written beside the target, so the rename stays within one directory and a failed write leaves
  // the old file in place.
  std::string temp = path + ".tmp";
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&png, temp.c_str(), 0, image.pixels.data(), image.width * 4, nullptr)) {
    std::string why = png.message;
    png_image_free(&png);
    std::remove(temp.c_str());
    return fail("cannot write " + path + ": " + why);
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::remove(temp.c_str());
    return fail("cannot write " + path + ": " + ec.message());
  }
  return true;
}

}  // namespace platform::gl
