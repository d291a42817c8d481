// Real image tiles: a baseline JFIF JPEG and an RGBA PNG of one colour.
#pragma once

#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/map_unit_builder.h"

namespace fqtest {

// A baseline JFIF JPEG of w x h RGB pixels of one colour.
inline std::string JpegTile(int w = 16, int h = 16, uint8_t shade = 90) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(w) * 3, shade);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string bytes(reinterpret_cast<char*>(out), size);
  free(out);
  return bytes;
}

inline std::string PngTile(int w = 8, int h = 8, uint32_t rgba = 0xFF300080) {
  Bytes b = PngBytes(w, h, rgba);
  return std::string(b.begin(), b.end());
}

}  // namespace fqtest
