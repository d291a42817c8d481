// Draws the task screens' images at the sizes the screens give them and writes
// them into the resources folder. Run it again after a change and commit its
// output.
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>

#include "tools/image_draw/image_draw.h"

namespace fs = std::filesystem;

namespace {

using image_draw::roundedRect;

std::string gOut;

using image_draw::disc;
using image_draw::Rgb;
using image_draw::set;

constexpr Rgb kGreen{135 / 255.0, 187 / 255.0, 125 / 255.0};
constexpr Rgb kDarkGreen{96 / 255.0, 150 / 255.0, 88 / 255.0};
constexpr Rgb kOrange{1.0, 140 / 255.0, 0};
constexpr Rgb kRed{0.86, 0.30, 0.27};
constexpr Rgb kGrey{0.78, 0.78, 0.78};
constexpr Rgb kWhite{1, 1, 1};

void save(const std::string& name, int w, int h, const std::function<void(cairo_t*)>& fn) {
  const fs::path path = fs::path(gOut) / (name + ".png");
  const bool ok = image_draw::writePng(path, w, h, [&](cairo_t* cr) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    fn(cr);
  });
  if (!ok) std::fprintf(stderr, "task-images: cannot write %s\n", path.c_str());
}

// Text centred on (cx, cy); the CJK face carries both Latin and Chinese glyphs.
void centredText(cairo_t* cr, const char* t, double cx, double cy, double size, bool bold = true) {
  image_draw::centredText(cr, "WenQuanYi Micro Hei", t, cx, cy, size, bold);
}

// A white tick across a square of side s at the origin.
void tick(cairo_t* cr, double s, double width) {
  set(cr, kWhite);
  cairo_set_line_width(cr, width);
  cairo_move_to(cr, s * 0.27, s * 0.52);
  cairo_line_to(cr, s * 0.44, s * 0.69);
  cairo_line_to(cr, s * 0.74, s * 0.35);
  cairo_stroke(cr);
}

// A corner ribbon over the top-left triangle of an s × s square, its text on the diagonal.
void cornerBadge(cairo_t* cr, double s, Rgb c, const char* text, double size) {
  set(cr, c);
  cairo_move_to(cr, 0, 0);
  cairo_line_to(cr, s, 0);
  cairo_line_to(cr, 0, s);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_save(cr);
  cairo_translate(cr, s * 0.3, s * 0.3);
  cairo_rotate(cr, -M_PI / 4);
  set(cr, kWhite);
  centredText(cr, text, 0, 0, size, false);
  cairo_restore(cr);
}

// The filter pop-up's menu: a white card under an arrow pointing up at the
// filter button, two rows of 48 points from `top`, the current one in green.
void filterMenu(cairo_t* cr, double top, int current) {
  const double x = 2, w = 153, arrowX = 135;
  const double cardTop = top - 6, cardBottom = top + 96 + 6;
  auto card = [&](double dy) {
    cairo_new_path(cr);
    roundedRect(cr, x, cardTop + dy, w, cardBottom - cardTop, 6);
    cairo_move_to(cr, arrowX - 8, cardTop + dy + 0.5);
    cairo_line_to(cr, arrowX, cardTop + dy - 9);
    cairo_line_to(cr, arrowX + 8, cardTop + dy + 0.5);
    cairo_close_path(cr);
  };
  // A soft shadow, then the card.
  card(1.5);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.15);
  cairo_fill(cr);
  card(0);
  set(cr, kWhite);
  cairo_fill(cr);
  set(cr, kGrey, 0.8);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, x + 12, top + 48.5);
  cairo_line_to(cr, x + w - 12, top + 48.5);
  cairo_stroke(cr);
  const char* rows[] = {"全部任务", "附近任务"};
  for (int i = 0; i < 2; ++i) {
    const double cy = top + 24 + 48 * i;
    if (i == current) {
      disc(cr, x + 20, cy, 4, kGreen);
      set(cr, kDarkGreen);
    } else {
      cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
    }
    centredText(cr, rows[i], x + w / 2 + 4, cy, 16, i == current);
  }
}

// A filled vertical bar with rounded ends, lighter at its left edge.
void bar(cairo_t* cr, int w, int h, Rgb c) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w, 0);
  cairo_pattern_add_color_stop_rgb(p, 0, c.r + (1 - c.r) * 0.3, c.g + (1 - c.g) * 0.3, c.b + (1 - c.b) * 0.3);
  cairo_pattern_add_color_stop_rgb(p, 1, c.r, c.g, c.b);
  cairo_set_source(cr, p);
  roundedRect(cr, 0, 0, w, h, w / 2.0);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

// White strokes, each {x0, y0, x1, y1}.
void whiteLines(cairo_t* cr, double width, std::initializer_list<std::array<double, 4>> lines) {
  set(cr, kWhite);
  cairo_set_line_width(cr, width);
  for (const auto& l : lines) {
    cairo_move_to(cr, l[0], l[1]);
    cairo_line_to(cr, l[2], l[3]);
  }
  cairo_stroke(cr);
}

void statusBadge(const char* name, Rgb c, const std::function<void(cairo_t*)>& mark) {
  save(name, 16, 16, [&](cairo_t* cr) {
    disc(cr, 8, 8, 7.5, c);
    mark(cr);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: task-images <resources>\n");
    return 2;
  }
  gOut = argv[1];
  fs::create_directories(gOut);

  // Navigation bar buttons (32 × 32 on the white bar).
  save("help_icon", 32, 32, [](cairo_t* cr) {
    set(cr, kGreen);
    cairo_set_line_width(cr, 2);
    cairo_arc(cr, 16, 16, 11, 0, 2 * M_PI);
    cairo_stroke(cr);
    centredText(cr, "?", 16, 16.5, 15);
  });
  save("taskfilter", 32, 32, [](cairo_t* cr) {
    set(cr, kGreen);
    cairo_move_to(cr, 6, 8);
    cairo_line_to(cr, 26, 8);
    cairo_line_to(cr, 18.5, 17);
    cairo_line_to(cr, 18.5, 24);
    cairo_line_to(cr, 13.5, 26.5);
    cairo_line_to(cr, 13.5, 17);
    cairo_close_path(cr);
    cairo_set_line_width(cr, 2);
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
  });

  // Row badges in the top-left corner of a scene row (30 × 30) and of the
  // channel's QR button (35 × 35).
  save("recommand", 30, 30, [](cairo_t* cr) { cornerBadge(cr, 30, kOrange, "荐", 11); });
  save("new", 30, 30, [](cairo_t* cr) { cornerBadge(cr, 30, kRed, "NEW", 7); });
  save("v3_i_recommend", 35, 35, [](cairo_t* cr) { cornerBadge(cr, 35, kOrange, "荐", 13); });
  save("applied", 14, 14, [](cairo_t* cr) {
    disc(cr, 7, 7, 6.5, kGreen);
    tick(cr, 14, 1.6);
  });

  // The carousel's stand-in banner (full width × 90).
  save("banner", 320, 90, [](cairo_t* cr) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 320, 90);
    cairo_pattern_add_color_stop_rgb(p, 0, kGreen.r, kGreen.g, kGreen.b);
    cairo_pattern_add_color_stop_rgb(p, 1, kDarkGreen.r, kDarkGreen.g, kDarkGreen.b);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    const double circles[][3] = {{30, 80, 36}, {290, 6, 44}, {250, 86, 18}, {70, 10, 12}};
    for (const auto& c : circles) {
      set(cr, kWhite, 0.12);
      cairo_arc(cr, c[0], c[1], c[2], 0, 2 * M_PI);
      cairo_fill(cr);
    }
    // A clipboard with three ticked lines.
    set(cr, kWhite);
    roundedRect(cr, 134, 14, 52, 64, 6);
    cairo_fill(cr);
    set(cr, kDarkGreen);
    roundedRect(cr, 148, 9, 24, 10, 3);
    cairo_fill(cr);
    for (int i = 0; i < 3; ++i) {
      const double y = 33 + i * 15;
      set(cr, kGreen);
      cairo_set_line_width(cr, 2);
      cairo_move_to(cr, 142, y);
      cairo_line_to(cr, 145.5, y + 3.5);
      cairo_line_to(cr, 151, y - 3);
      cairo_stroke(cr);
      set(cr, kGrey);
      cairo_set_line_width(cr, 3);
      cairo_move_to(cr, 157, y);
      cairo_line_to(cr, 178 - i * 4, y);
      cairo_stroke(cr);
    }
  });

  // Filter menus (157 × 128): the task centre's entry row is the second, the
  // nearby list's the first.
  save("filter_bg1", 157, 128, [](cairo_t* cr) { filterMenu(cr, 16, 0); });
  save("filter_bg2", 157, 128, [](cairo_t* cr) { filterMenu(cr, 18, 1); });

  // Step progress points (15 × 15).
  save("progress_undone", 15, 15, [](cairo_t* cr) {
    disc(cr, 7.5, 7.5, 7, kGrey);
    disc(cr, 7.5, 7.5, 4.5, kWhite);
  });
  save("progress_done", 15, 15, [](cairo_t* cr) {
    disc(cr, 7.5, 7.5, 7, kGreen);
    disc(cr, 7.5, 7.5, 3, kWhite);
  });

  // The channel's target bar (20 × 200, stretched to the bar's frame).
  save("channel_bar", 20, 200, [](cairo_t* cr) { bar(cr, 20, 200, {0.88, 0.88, 0.88}); });
  save("channel_bar_active", 20, 200, [](cairo_t* cr) { bar(cr, 20, 200, {1.0, 127 / 255.0, 0}); });

  // Yesterday's award (40 × 42): a gift box.
  save("award", 40, 42, [](cairo_t* cr) {
    set(cr, {1.0, 127 / 255.0, 0});
    roundedRect(cr, 5, 18, 30, 22, 3);
    cairo_fill(cr);
    roundedRect(cr, 3, 12, 34, 8, 2);
    cairo_fill(cr);
    set(cr, {1.0, 0.85, 0.35});
    cairo_rectangle(cr, 17, 12, 6, 28);
    cairo_fill(cr);
    cairo_set_line_width(cr, 2.5);
    for (int side : {-1, 1}) {
      cairo_move_to(cr, 20, 12);
      cairo_curve_to(cr, 20 + side * 4, 2, 20 + side * 14, 4, 20 + side * 2, 11);
      cairo_stroke(cr);
    }
  });

  // Record status icons (16 × 16): waiting, passed, refused.
  statusBadge("alarm", kOrange, [](cairo_t* cr) { whiteLines(cr, 1.6, {{8, 4, 8, 8.5}, {8, 8.5, 11, 10}}); });
  statusBadge("accept", kGreen, [](cairo_t* cr) { tick(cr, 16, 1.8); });
  statusBadge("deny", kRed, [](cairo_t* cr) { whiteLines(cr, 1.8, {{5.5, 5.5, 10.5, 10.5}, {10.5, 5.5, 5.5, 10.5}}); });
  return 0;
}
