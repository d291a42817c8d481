// Draws the pictures of the service's web site as the peer serves them:
// people's pictures (a head and shoulders on a coloured ground, lit from
// above) for the user, the ranks and the friends, and the store survey's
// row icon. Run it again after a change and commit its output:
//   site-images tools/peer/data
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/image_draw/image_draw.h"

namespace fs = std::filesystem;

namespace {

using image_draw::Rgb;

struct Person {
  Rgb ground, ground2;  // background gradient, top to bottom
  Rgb skin, hair, shirt;
  bool longHair;
};

Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

void linear(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(p, 1, bottom.r, bottom.g, bottom.b);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

void radial(cairo_t* cr, double cx, double cy, double r, Rgb inner, Rgb outer) {
  cairo_pattern_t* p = cairo_pattern_create_radial(cx - r * 0.3, cy - r * 0.35, r * 0.1, cx, cy, r);
  cairo_pattern_add_color_stop_rgb(p, 0, inner.r, inner.g, inner.b);
  cairo_pattern_add_color_stop_rgb(p, 1, outer.r, outer.g, outer.b);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

// A person's picture on an s × s square.
void person(cairo_t* cr, double s, const Person& p) {
  linear(cr, 0, s, p.ground, p.ground2);
  cairo_paint(cr);
  // Soft light behind the head.
  cairo_pattern_t* glow = cairo_pattern_create_radial(s * 0.5, s * 0.38, 0, s * 0.5, s * 0.38, s * 0.55);
  cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 1, 0.35);
  cairo_pattern_add_color_stop_rgba(glow, 1, 1, 1, 1, 0);
  cairo_set_source(cr, glow);
  cairo_paint(cr);
  cairo_pattern_destroy(glow);
  // Long hair falls behind the shoulders.
  if (p.longHair) {
    cairo_new_path(cr);
    cairo_move_to(cr, s * 0.27, s * 0.40);
    cairo_curve_to(cr, s * 0.22, s * 0.62, s * 0.26, s * 0.74, s * 0.30, s * 0.80);
    cairo_line_to(cr, s * 0.70, s * 0.80);
    cairo_curve_to(cr, s * 0.74, s * 0.74, s * 0.78, s * 0.62, s * 0.73, s * 0.40);
    cairo_close_path(cr);
    image_draw::set(cr, mix(p.hair, {0, 0, 0}, 0.15));
    cairo_fill(cr);
  }
  // Shoulders and collar.
  cairo_new_path(cr);
  cairo_move_to(cr, s * 0.08, s);
  cairo_curve_to(cr, s * 0.10, s * 0.78, s * 0.28, s * 0.70, s * 0.50, s * 0.70);
  cairo_curve_to(cr, s * 0.72, s * 0.70, s * 0.90, s * 0.78, s * 0.92, s);
  cairo_close_path(cr);
  linear(cr, s * 0.70, s, mix(p.shirt, {1, 1, 1}, 0.18), mix(p.shirt, {0, 0, 0}, 0.25));
  cairo_fill(cr);
  cairo_new_path(cr);
  cairo_move_to(cr, s * 0.42, s * 0.70);
  cairo_line_to(cr, s * 0.50, s * 0.80);
  cairo_line_to(cr, s * 0.58, s * 0.70);
  cairo_close_path(cr);
  image_draw::set(cr, mix(p.skin, {0, 0, 0}, 0.12));
  cairo_fill(cr);
  // Neck.
  cairo_rectangle(cr, s * 0.44, s * 0.56, s * 0.12, s * 0.16);
  image_draw::set(cr, mix(p.skin, {0, 0, 0}, 0.18));
  cairo_fill(cr);
  // Head, lit from the upper left.
  cairo_new_path(cr);
  cairo_save(cr);
  cairo_translate(cr, s * 0.5, s * 0.42);
  cairo_scale(cr, 1.0, 1.15);
  cairo_arc(cr, 0, 0, s * 0.17, 0, 2 * M_PI);
  cairo_restore(cr);
  radial(cr, s * 0.5, s * 0.42, s * 0.22, mix(p.skin, {1, 1, 1}, 0.25), mix(p.skin, {0, 0, 0}, 0.12));
  cairo_fill(cr);
  // Hair on top.
  cairo_new_path(cr);
  cairo_move_to(cr, s * 0.32, s * 0.42);
  cairo_curve_to(cr, s * 0.30, s * 0.20, s * 0.70, s * 0.16, s * 0.69, s * 0.42);
  cairo_curve_to(cr, s * 0.62, s * 0.30, s * 0.45, s * 0.28, s * 0.32, s * 0.42);
  cairo_close_path(cr);
  linear(cr, s * 0.18, s * 0.42, mix(p.hair, {1, 1, 1}, 0.15), p.hair);
  cairo_fill(cr);
  // Eyes and a smile.
  for (double x : {0.44, 0.56}) image_draw::disc(cr, s * x, s * 0.44, s * 0.014, {0.15, 0.12, 0.10});
  cairo_new_path(cr);
  cairo_arc(cr, s * 0.5, s * 0.47, s * 0.06, M_PI * 0.2, M_PI * 0.8);
  cairo_set_line_width(cr, s * 0.012);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  image_draw::set(cr, {0.55, 0.30, 0.25});
  cairo_stroke(cr);
}

// The store survey's row icon: a shop front with a striped awning.
void storeIcon(cairo_t* cr, double s) {
  cairo_new_path(cr);
  image_draw::roundedRect(cr, 0, 0, s, s, s * 0.22);
  linear(cr, 0, s, {0.98, 0.62, 0.25}, {0.90, 0.40, 0.12});
  cairo_fill(cr);
  // Wall and window.
  cairo_rectangle(cr, s * 0.20, s * 0.42, s * 0.60, s * 0.38);
  image_draw::set(cr, {1, 0.97, 0.92});
  cairo_fill(cr);
  cairo_rectangle(cr, s * 0.26, s * 0.50, s * 0.22, s * 0.16);
  linear(cr, s * 0.50, s * 0.66, {0.62, 0.82, 0.96}, {0.35, 0.60, 0.85});
  cairo_fill(cr);
  cairo_rectangle(cr, s * 0.55, s * 0.50, s * 0.18, s * 0.30);
  image_draw::set(cr, {0.55, 0.33, 0.20});
  cairo_fill(cr);
  image_draw::disc(cr, s * 0.70, s * 0.66, s * 0.015, {0.95, 0.85, 0.4});
  // Awning: red and white stripes with scalloped edge.
  const int stripes = 6;
  const double x0 = s * 0.14, w = s * 0.72 / stripes, top = s * 0.24, bottom = s * 0.40;
  for (int i = 0; i < stripes; ++i) {
    cairo_new_path(cr);
    cairo_move_to(cr, x0 + i * w, top);
    cairo_line_to(cr, x0 + (i + 1) * w, top);
    cairo_line_to(cr, x0 + (i + 1) * w, bottom);
    cairo_arc(cr, x0 + (i + 0.5) * w, bottom, w / 2, 0, M_PI);
    cairo_close_path(cr);
    image_draw::set(cr, i % 2 ? Rgb{1, 1, 1} : Rgb{0.85, 0.18, 0.16});
    cairo_fill(cr);
  }
  // Ground line.
  cairo_rectangle(cr, s * 0.14, s * 0.80, s * 0.72, s * 0.03);
  image_draw::set(cr, {0.45, 0.25, 0.10});
  cairo_fill(cr);
}

bool save(const fs::path& path, int size, const std::function<void(cairo_t*, double)>& draw) {
  if (!image_draw::writePng(path, size, size, [&](cairo_t* cr) { draw(cr, size); })) {
    std::fprintf(stderr, "site-images: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: site-images <tools/peer/data>\n");
    return 2;
  }
  const fs::path data = argv[1];
  fs::create_directories(data / "site");
  const Person people[] = {
      // 3: the signed-in user.
      {{0.36, 0.62, 0.90}, {0.18, 0.40, 0.72}, {0.98, 0.82, 0.68}, {0.20, 0.14, 0.10}, {0.20, 0.55, 0.35}, false},
      // 11: the first of the ranks.
      {{0.96, 0.72, 0.36}, {0.88, 0.48, 0.20}, {0.93, 0.75, 0.60}, {0.10, 0.08, 0.08}, {0.25, 0.30, 0.60}, true},
      // 21: a friend.
      {{0.55, 0.80, 0.55}, {0.28, 0.58, 0.36}, {0.85, 0.66, 0.50}, {0.45, 0.28, 0.15}, {0.80, 0.25, 0.30}, false},
      // Any other id.
      {{0.78, 0.78, 0.84}, {0.56, 0.56, 0.66}, {0.96, 0.80, 0.66}, {0.30, 0.22, 0.16}, {0.40, 0.42, 0.50}, false},
  };
  const char* names[] = {"3.png", "11.png", "21.png", "person.png"};
  bool ok = true;
  for (int i = 0; i < 4; ++i)
    ok = save(data / "site" / names[i], 96, [&](cairo_t* cr, double s) { person(cr, s, people[i]); }) && ok;
  ok = save(data / "site" / "7.png", 96, storeIcon) && ok;
  // The main service's copy of the site pictures (its own picture route).
  ok = save(data / "user" / "avatar.png", 96, [&](cairo_t* cr, double s) { person(cr, s, people[0]); }) && ok;
  return ok ? 0 : 1;
}
