/*
 * Gives the image tools their basic shapes and text, and turns a drawing function into a PNG or
 * JPEG file. The shape functions work on the caller's context and leave their colour or path on
 * it. Both writers create a surface, run the callback on a context for it, destroy the context and
 * flush before the pixels are read. They draw before the file is opened, so the callback runs even
 * if the path cannot be written.
 */
#include "tools/image_draw/image_draw.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include <cmath>

// Fontconfig keeps process-wide caches behind the toy font face; they are
// not leaks of ours.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libcairo.so\n"; }
#endif

namespace image_draw {

void set(cairo_t* cr, Rgb c, double a) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

void disc(cairo_t* cr, double cx, double cy, double r, Rgb c, double a) {
  set(cr, c, a);
  // The arc is added to the current path, so a path left unfilled by the caller would be filled
  // along with the disc.
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  cairo_fill(cr);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // The four corners clockwise from the top right, each a quarter circle.
  const double cx[] = {x + w - r, x + w - r, x + r, x + r}, cy[] = {y + r, y + h - r, y + h - r, y + r};
  // Without this the first arc would be joined by a line to the point where the last drawing
  // ended.
  cairo_new_sub_path(cr);
  // Cairo links each arc to the one before with a straight line, which makes the sides. With y
  // downwards, k = 0 turns from -90 to 0 degrees, the top right corner.
  for (int k = 0; k < 4; ++k) cairo_arc(cr, cx[k], cy[k], r, (k - 1) * M_PI / 2, k * M_PI / 2);
  cairo_close_path(cr);
}

void centredText(cairo_t* cr, const char* face, const char* t, double cx, double cy, double size, bool bold) {
  cairo_select_font_face(cr, face, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, t, &e);
  // The bearings are the offset from the pen to the ink. For cx = 100, a width of 40 and a bearing
  // of 2 the pen starts at 78 and the ink covers 80 to 120.
  cairo_move_to(cr, cx - e.width / 2 - e.x_bearing, cy - e.height / 2 - e.y_bearing);
  cairo_show_text(cr, t);
}

bool writePng(const std::filesystem::path& path, int w, int h, const std::function<void(cairo_t*)>& draw,
              int scale) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w * scale, h * scale);
  cairo_t* cr = cairo_create(s);
  // The callback goes on drawing in points while the surface has w * scale by h * scale pixels.
  if (scale != 1) cairo_scale(cr, scale, scale);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

bool writeJpeg(const std::filesystem::path& path, int w, int h, const std::function<void(cairo_t*)>& draw,
               int quality) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    cairo_surface_destroy(s);
    return false;
  }
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The standard handler ends the process on a fatal error, so false stands for a failed open or
  // close.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, out);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  std::vector<unsigned char> row(static_cast<size_t>(3 * w));
  while (c.next_scanline < c.image_height) {
    const auto* px = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(stride) * c.next_scanline);
    for (int x = 0; x < w; ++x) {
      // Each pixel is a native 32-bit word with red in bits 16 to 23; shifting it gives the RGB
      // byte order on any endianness.
      row[3 * x] = static_cast<unsigned char>(px[x] >> 16);
      row[3 * x + 1] = static_cast<unsigned char>(px[x] >> 8);
      row[3 * x + 2] = static_cast<unsigned char>(px[x]);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // Buffered data may not reach the disk until the close, so its result decides success.
  const bool ok = std::fclose(out) == 0;
  cairo_surface_destroy(s);
  return ok;
}

}  // namespace image_draw
