#include "tools/image_draw/image_draw.h"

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
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  cairo_fill(cr);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // The four corners clockwise from the top right, each a quarter circle.
  const double cx[] = {x + w - r, x + w - r, x + r, x + r}, cy[] = {y + r, y + h - r, y + h - r, y + r};
  cairo_new_sub_path(cr);
  for (int k = 0; k < 4; ++k) cairo_arc(cr, cx[k], cy[k], r, (k - 1) * M_PI / 2, k * M_PI / 2);
  cairo_close_path(cr);
}

void centredText(cairo_t* cr, const char* face, const char* t, double cx, double cy, double size, bool bold) {
  cairo_select_font_face(cr, face, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, t, &e);
  cairo_move_to(cr, cx - e.width / 2 - e.x_bearing, cy - e.height / 2 - e.y_bearing);
  cairo_show_text(cr, t);
}

bool writePng(const std::filesystem::path& path, int w, int h, const std::function<void(cairo_t*)>& draw,
              int scale) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w * scale, h * scale);
  cairo_t* cr = cairo_create(s);
  if (scale != 1) cairo_scale(cr, scale, scale);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

}  // namespace image_draw
