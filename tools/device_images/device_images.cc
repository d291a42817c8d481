// Draws the pictures the device profile's photo library and camera hold:
// photos of places as a crowd tester takes them (a shop front, a street, a
// row of shops, a building's entrance, a crossing), with daylight, depth,
// signs and the grain of a phone camera. Writes JPEGs into
// <resources>/device/library/ and <resources>/device/camera.jpg. Run it
// again after a change and commit its output.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "tools/image_draw/image_draw.h"

namespace fs = std::filesystem;

namespace {

using image_draw::Rgb;
using image_draw::set;

// The signs are Chinese, so the face named here has to carry those glyphs for the lettering to be
// drawn as intended.
constexpr const char* kFace = "WenQuanYi Micro Hei";

// Interpolates each component in a straight line: t = 0 gives a and t = 1 gives b. Nothing is
// clamped, so callers keep t within 0 to 1.
Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb shade(Rgb c, double f) { return {c.r * f, c.g * f, c.b * f}; }

// Leaves c behind as the context's source, so later code that wants another colour has to set it
// again before it draws.
void rect(cairo_t* cr, double x, double y, double w, double h, Rgb c, double a = 1) {
  set(cr, c, a);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

// Joins the points in the order given and closes the outline back to the first, so the corners
// must be listed around the shape, not across it.
void poly(cairo_t* cr, std::initializer_list<std::pair<double, double>> pts, Rgb c, double a = 1) {
  bool first = true;
  for (auto [x, y] : pts) {
    if (first) cairo_move_to(cr, x, y);
    else cairo_line_to(cr, x, y);
    first = false;
  }
  cairo_close_path(cr);
  set(cr, c, a);
  cairo_fill(cr);
}

// A vertical gradient over a rectangle.
void gradient(cairo_t* cr, double x, double y, double w, double h, Rgb top, Rgb bottom) {
  // The pattern's axis is in canvas coordinates, not relative to the rectangle, which is why it
  // runs from y to y + h instead of from 0 to h.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
  cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(p, 1, bottom.r, bottom.g, bottom.b);
  cairo_set_source(cr, p);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  // The context holds its own reference to the pattern, so this gives up just the one taken at
  // creation.
  cairo_pattern_destroy(p);
}

// Takes the height down to which the sky reaches. Cloud discs can hang below that line, so a scene
// paints the sky first and lets walls and ground cover the overhang.
void sky(cairo_t* cr, double w, double h) {
  gradient(cr, 0, 0, w, h, {0.36, 0.58, 0.86}, {0.80, 0.88, 0.95});
  // A few soft clouds.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  for (int c = 0; c < 5; ++c) {
    // Puffs lie around a centre in the upper 60% of the sky. Their size, 30 to 80 pixels, does not
    // follow w or h.
    double cx = u(rng) * w, cy = u(rng) * h * 0.6, s = 30 + u(rng) * 50;
    // At an opacity of 0.35 the puffs build up where they overlap: two layers cover 1 - 0.65 *
    // 0.65, about 58%, which makes a cloud denser in its middle than at its rim.
    for (int i = 0; i < 7; ++i)
      image_draw::disc(cr, cx + (u(rng) - 0.5) * s * 2.5, cy + (u(rng) - 0.5) * s * 0.5, s * (0.5 + u(rng) * 0.5),
                       {1, 1, 1}, 0.35);
  }
}

// Sets the colour first because centredText paints with whatever source the context has. The
// weight is bold, that function's default.
void text(cairo_t* cr, const char* t, double cx, double cy, double size, Rgb c) {
  set(cr, c);
  image_draw::centredText(cr, kFace, t, cx, cy, size);
}

// A window of a building: frame, glass with the sky's reflection.
void window(cairo_t* cr, double x, double y, double w, double h, double lit) {
  // The frame is a larger rectangle that the glass then covers, which leaves a border of 3 pixels
  // on each side.
  rect(cr, x - 3, y - 3, w + 6, h + 6, {0.85, 0.85, 0.82});
  // lit moves the top of the glass from cool blue at 0 to warm yellow at 1. The facade passes at
  // most 0.4, so red there goes from 0.45 to about 0.65.
  gradient(cr, x, y, w, h, mix({0.45, 0.60, 0.75}, {0.95, 0.85, 0.55}, lit), {0.20, 0.28, 0.36});
  rect(cr, x + w / 2 - 1.5, y, 3, h, {0.85, 0.85, 0.82});
}

// A facade with rows of windows.
void facade(cairo_t* cr, double x, double y, double w, double h, Rgb wall, int cols, int rows, unsigned seed) {
  gradient(cr, x, y, w, h, wall, shade(wall, 0.82));
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  // Each window sits in a cell of cw by rh, 20% in from its left and top, and takes 60% of its
  // width and 55% of its height. The shop front's wall of 1600 by 504 with 6 columns and 2 rows
  // has cells of about 267 by 252 and windows of 160 by 139.
  double cw = w / cols, rh = h / rows;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) window(cr, x + c * cw + cw * 0.2, y + r * rh + rh * 0.2, cw * 0.6, rh * 0.55, u(rng) * 0.4);
}

// A striped awning over a shop.
void awning(cairo_t* cr, double x, double y, double w, double h, Rgb a, Rgb b) {
  // Rounds down to whole stripes of at least 40 pixels, then stretches them to fill w: 1408 gives
  // 35 stripes of about 40.2. A width under 40 gives no stripes, just the bar below.
  int stripes = int(w / 40);
  double sw = w / stripes;
  // The lower edge flares by 12 pixels on both sides, so neighbours overlap by 24 at the bottom
  // and the later stripe covers the earlier one.
  for (int i = 0; i < stripes; ++i) poly(cr, {{x + i * sw, y}, {x + (i + 1) * sw, y}, {x + (i + 1) * sw + 12, y + h}, {x + i * sw - 12, y + h}}, i % 2 ? a : b);
  rect(cr, x - 12, y + h, w + 24, 6, shade(a, 0.6));
}

// A shop window with shelves and goods behind the glass.
void shopWindow(cairo_t* cr, double x, double y, double w, double h, unsigned seed) {
  gradient(cr, x, y, w, h, {0.92, 0.90, 0.80}, {0.70, 0.66, 0.58});
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  const Rgb goods[] = {{0.85, 0.20, 0.18}, {0.15, 0.45, 0.75}, {0.95, 0.75, 0.10}, {0.20, 0.60, 0.30}, {0.95, 0.95, 0.95}};
  // Shelves stand at each quarter of the height. The margin of 10 drops the one that would fall on
  // the lower frame: for h = 336 they lie at 84, 168 and 252, while 336 is past the limit of 326.
  for (double sy = y + h * 0.25; sy < y + h - 10; sy += h * 0.25) {
    rect(cr, x + 6, sy, w - 12, 5, {0.55, 0.50, 0.45});
    // Goods start 14 to 24 pixels apart and are 12 to 18 wide, so some overlap. Stopping 24 short
    // of the right side keeps the widest one within the shelf, which ends 6 short of it.
    for (double gx = x + 10; gx < x + w - 24; gx += 14 + u(rng) * 10) {
      double gh = 20 + u(rng) * 26;
      // The remainder keeps the index within the five colours even if a draw is rounded up to 1.
      rect(cr, gx, sy - gh, 12 + u(rng) * 6, gh, goods[int(u(rng) * 5) % 5]);
    }
  }
  // The glass: a reflection band and the frame.
  cairo_pattern_t* p = cairo_pattern_create_linear(x, y, x + w, y + h);
  // The band runs along the diagonal: clear up to 30% of the way, brightest at 45%, clear again
  // from 60% on. It comes after the goods so that it lies over them.
  cairo_pattern_add_color_stop_rgba(p, 0.3, 1, 1, 1, 0);
  cairo_pattern_add_color_stop_rgba(p, 0.45, 1, 1, 1, 0.35);
  cairo_pattern_add_color_stop_rgba(p, 0.6, 1, 1, 1, 0);
  cairo_set_source(cr, p);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  set(cr, {0.25, 0.25, 0.27});
  // A stroke is centred on its path, so 3 of the 6 pixels fall outside the given rectangle.
  cairo_set_line_width(cr, 6);
  cairo_rectangle(cr, x, y, w, h);
  cairo_stroke(cr);
}

// A person seen from afar.
void person(cairo_t* cr, double x, double feet, double height, Rgb coat) {
  // The head's radius. All other parts are also fractions of height measured up from feet, so a
  // figure farther away needs just a smaller height and a higher feet line.
  double head = height * 0.13;
  image_draw::disc(cr, x, feet - height + head, head, {0.85, 0.68, 0.55});
  // The hair is drawn over the face, a little higher and smaller, and leaves a strip of skin at
  // the chin.
  image_draw::disc(cr, x, feet - height + head * 0.7, head * 0.95, {0.12, 0.10, 0.10});
  poly(cr, {{x - height * 0.14, feet - height * 0.52}, {x + height * 0.14, feet - height * 0.52}, {x + height * 0.12, feet - height + head * 2.1}, {x - height * 0.12, feet - height + head * 2.1}}, coat);
  // The legs span 0.11 to 0.02 of the height on either side of x. The gap between them is 0.04 of
  // it, about 16 pixels for a person of 408.
  rect(cr, x - height * 0.11, feet - height * 0.52, height * 0.09, height * 0.52, {0.18, 0.20, 0.28});
  rect(cr, x + height * 0.02, feet - height * 0.52, height * 0.09, height * 0.52, {0.18, 0.20, 0.28});
}

// size is the trunk's height; the crown can rise to about 1.8 times that above the ground.
void tree(cairo_t* cr, double x, double ground, double size) {
  rect(cr, x - size * 0.06, ground - size, size * 0.12, size, {0.35, 0.25, 0.18});
  // The whole part of x seeds the crown, so trees at different places differ while a rerun repeats
  // each of them. x must not be negative, as such a value has no defined conversion to unsigned.
  std::mt19937 rng{unsigned(x)};
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 14; ++i)
    image_draw::disc(cr, x + (u(rng) - 0.5) * size * 0.9, ground - size - (u(rng) - 0.2) * size * 0.6,
                     size * (0.18 + u(rng) * 0.15), mix({0.20, 0.45, 0.18}, {0.45, 0.65, 0.25}, u(rng)));
}

// What the phone's camera adds: grain, a slight vignette.
void cameraLook(cairo_t* cr, int w, int h, unsigned seed) {
  // Edits the pixels in place, so it has to come after the scene is drawn. The target must be an
  // image surface with 32-bit pixels.
  cairo_surface_t* s = cairo_get_target(cr);
  // Cairo may still hold pending drawing; it has to reach the memory before the pixels are read
  // directly.
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  // The size comes from the surface and not from w and h, which are in points, so a scaled canvas
  // is covered to its edges too.
  int pw = cairo_image_surface_get_width(s), ph = cairo_image_surface_get_height(s);
  std::mt19937 rng(seed);
  std::normal_distribution<double> grain(0, 4.5);
  for (int y = 0; y < ph; ++y) {
    // The stride is in bytes and may include padding, so the row is found on the byte pointer
    // before the cast to pixels.
    auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
    for (int x = 0; x < pw; ++x) {
      // Both offsets run from -0.5 to just under 0.5. The centre keeps its full brightness, and a
      // corner is multiplied by 1 - 0.35 * 0.5 = 0.825.
      double dx = (x - pw / 2.0) / pw, dy = (y - ph / 2.0) / ph;
      double v = 1 - 0.35 * (dx * dx + dy * dy);
      // One draw serves all three channels, which makes the grain a change of brightness and not
      // coloured speckle.
      double n = grain(rng);
      uint32_t p = row[x];
      auto ch = [&](int shift) {
        double c = double((p >> shift) & 0xff) * v + n;
        // Clamped before the conversion and the shift: a value of 250 with grain of 9 would be
        // 259, whose ninth bit would spill into the next channel, and a negative value could not
        // be converted.
        return uint32_t(std::clamp(c, 0.0, 255.0)) << shift;
      };
      row[x] = 0xff000000u | ch(16) | ch(8) | ch(0);
    }
  }
  // Tells Cairo that the memory was changed behind its back, so that it drops anything cached from
  // the old pixels.
  cairo_surface_mark_dirty(s);
  (void)w;
  (void)h;
}

// A convenience store's front, seen from across the pavement.
void shopFront(cairo_t* cr, int w, int h) {
  sky(cr, w, h * 0.3);
  facade(cr, 0, 0, w, h * 0.42, {0.82, 0.74, 0.62}, 6, 2, 11);
  rect(cr, 0, h * 0.42, w, h * 0.36, {0.30, 0.30, 0.32});
  // The sign board.
  rect(cr, w * 0.06, h * 0.30, w * 0.88, h * 0.12, {0.10, 0.50, 0.28});
  text(cr, "便利店 24小时营业", w * 0.5, h * 0.36, h * 0.065, {1, 1, 1});
  awning(cr, w * 0.06, h * 0.42, w * 0.88, h * 0.06, {0.90, 0.92, 0.90}, {0.10, 0.50, 0.28});
  shopWindow(cr, w * 0.08, h * 0.50, w * 0.32, h * 0.28, 3);
  shopWindow(cr, w * 0.60, h * 0.50, w * 0.32, h * 0.28, 5);
  // The glass door, open.
  gradient(cr, w * 0.43, h * 0.50, w * 0.14, h * 0.28, {0.55, 0.60, 0.62}, {0.25, 0.28, 0.30});
  rect(cr, w * 0.43, h * 0.50, 4, h * 0.28, {0.2, 0.2, 0.2});
  text(cr, "欢迎光临", w * 0.50, h * 0.56, h * 0.025, {0.95, 0.85, 0.2});
  // Pavement tiles.
  gradient(cr, 0, h * 0.78, w, h * 0.22, {0.62, 0.60, 0.56}, {0.48, 0.46, 0.43});
  set(cr, {0.38, 0.37, 0.35});
  cairo_set_line_width(cr, 2);
  // Each line keeps its place at the bottom edge, and its top end is drawn 40% closer to the
  // middle. With w = 1600 the line from x = 0 meets the wall at 320, so the loop starts at -w and
  // goes on to 2w to fill the upper corners.
  for (double x = -w; x < 2 * w; x += w / 8.0) {
    cairo_move_to(cr, w / 2 + (x - w / 2) * 0.6, h * 0.78);
    cairo_line_to(cr, x, h);
  }
  // The step grows with the distance below 0.7h, so the rows widen towards the viewer. For h =
  // 1200 they fall at 960, 1002, about 1059 and about 1135.
  for (double y = h * 0.80; y < h; y += (y - h * 0.7) * 0.35) {
    cairo_move_to(cr, 0, y);
    cairo_line_to(cr, w, y);
  }
  // Both sets of lines were gathered in one path, so a single stroke draws them. The person
  // follows so as to stand on top of the tiles.
  cairo_stroke(cr);
  person(cr, w * 0.22, h * 0.93, h * 0.34, {0.75, 0.25, 0.22});
  rect(cr, w * 0.76, h * 0.70, w * 0.10, h * 0.12, {0.20, 0.35, 0.70});  // a drinks cooler outside
  text(cr, "冷饮", w * 0.81, h * 0.74, h * 0.025, {1, 1, 1});
}

// A street going into the distance between buildings.
void street(cairo_t* cr, int w, int h) {
  // The horizon and the x of the vanishing point. Walls, road and lane marks are all built from
  // these two.
  double hz = h * 0.45, vx = w * 0.52;
  sky(cr, w, hz);
  // Far buildings.
  for (int i = 0; i < 9; ++i) {
    // The remainder gives the pattern 0, 2, 4, 1, 3, so heights jump between 0.05h and 0.17h
    // without a random generator.
    double bx = vx - w * 0.2 + i * w * 0.045, bh = h * (0.05 + 0.03 * ((i * 7) % 5));
    rect(cr, bx, hz - bh, w * 0.04, bh, mix({0.70, 0.72, 0.76}, {0.55, 0.58, 0.62}, (i % 3) / 2.0));
  }
  // Left and right facades in perspective.
  poly(cr, {{0, 0}, {vx - w * 0.2, hz - h * 0.12}, {vx - w * 0.2, hz + 4}, {0, h * 0.78}}, {0.72, 0.62, 0.52});
  poly(cr, {{w, h * 0.05}, {vx + w * 0.22, hz - h * 0.1}, {vx + w * 0.22, hz + 4}, {w, h * 0.80}}, {0.62, 0.66, 0.70});
  for (int i = 0; i < 8; ++i) {
    double t0 = i / 8.0, t1 = t0 + 0.06;
    // These three follow the left wall: t = 0 is its near end at the picture's edge, t = 1 its far
    // end. They must agree with the corners of the wall's polygon above, or the windows leave the
    // wall.
    auto lx = [&](double t) { return (vx - w * 0.2) * t; };
    auto top = [&](double t) { return hz - h * 0.12 + (0 - (hz - h * 0.12)) * (1 - t); };
    auto bottom = [&](double t) { return hz + 4 + (h * 0.78 - hz - 4) * (1 - t); };
    for (double r : {0.15, 0.35, 0.55}) {
      // Called with 1 - t, so the columns go from the far end to the near one. The window's height
      // is a tenth of the wall's at that point: on a picture of 1600 by 1200 about 15 pixels at
      // the far end and 88 at the near one.
      double a = top(1 - t0) + (bottom(1 - t0) - top(1 - t0)) * r, b = top(1 - t1) + (bottom(1 - t1) - top(1 - t1)) * r;
      double s0 = (bottom(1 - t0) - top(1 - t0)) * 0.1, s1 = (bottom(1 - t1) - top(1 - t1)) * 0.1;
      poly(cr, {{lx(1 - t0) , a}, {lx(1 - t1), b}, {lx(1 - t1), b + s1}, {lx(1 - t0), a + s0}}, {0.30, 0.38, 0.46});
    }
  }
  // Shop signs along the left.
  poly(cr, {{0, h * 0.52}, {w * 0.22, h * 0.49}, {w * 0.22, h * 0.55}, {0, h * 0.60}}, {0.80, 0.15, 0.15});
  // Road, kerbs and lane marks.
  poly(cr, {{0, h * 0.78}, {vx - w * 0.2, hz + 4}, {vx + w * 0.22, hz + 4}, {w, h * 0.80}, {w, h}, {0, h}}, {0.36, 0.36, 0.38});
  // The pavements are drawn over the road's outer parts and narrow to 0.03w at the horizon.
  poly(cr, {{0, h * 0.78}, {vx - w * 0.2, hz + 4}, {vx - w * 0.17, hz + 4}, {w * 0.12, h}}, {0.66, 0.64, 0.60});
  poly(cr, {{w, h * 0.80}, {vx + w * 0.22, hz + 4}, {vx + w * 0.19, hz + 4}, {w * 0.90, h}}, {0.66, 0.64, 0.60});
  for (int i = 0; i < 7; ++i) {
    // t is nearness: 1 at the bottom edge, 0 at the horizon. Each dash covers t0 down to 0.8 * t0
    // and the next starts at 0.7 * t0. With h = 1200 the first runs from y = 1200 to 1068 and the
    // second starts at 1002.
    double t0 = std::pow(0.7, i), t1 = t0 * 0.8;
    double y0 = hz + (h - hz) * t0, y1 = hz + (h - hz) * t1;
    // The lane line leans from the middle of the bottom edge to the vanishing point, and the
    // dashes thin out by the same factor.
    double x0 = vx + (w * 0.5 - vx) * t0, x1 = vx + (w * 0.5 - vx) * t1;
    poly(cr, {{x0 - 10 * t0, y0}, {x0 + 10 * t0, y0}, {x1 + 10 * t1, y1}, {x1 - 10 * t1, y1}}, {0.95, 0.95, 0.90});
  }
  tree(cr, w * 0.08, h * 0.86, h * 0.30);
  tree(cr, w * 0.90, h * 0.88, h * 0.28);
  // A car ahead.
  rect(cr, vx - w * 0.06, hz + h * 0.06, w * 0.12, h * 0.06, {0.75, 0.10, 0.12});
  rect(cr, vx - w * 0.045, hz + h * 0.035, w * 0.09, h * 0.03, {0.25, 0.30, 0.35});
  image_draw::disc(cr, vx - w * 0.04, hz + h * 0.12, h * 0.014, {0.08, 0.08, 0.08});
  image_draw::disc(cr, vx + w * 0.04, hz + h * 0.12, h * 0.014, {0.08, 0.08, 0.08});
  person(cr, w * 0.16, h * 0.82, h * 0.18, {0.20, 0.35, 0.65});
}

// A row of small shops with their signs.
void shopRow(cairo_t* cr, int w, int h) {
  sky(cr, w, h * 0.25);
  // The wall starts at 0.05h, so a thin strip of the sky stays visible above it.
  facade(cr, 0, h * 0.05, w, h * 0.32, {0.88, 0.86, 0.80}, 8, 2, 17);
  struct Shop {
    const char* name;
    Rgb colour;
  } shops[] = {{"药店", {0.10, 0.55, 0.35}}, {"水果超市", {0.90, 0.45, 0.10}}, {"面馆", {0.75, 0.12, 0.12}}};
  double sw = w / 3.0;
  for (int i = 0; i < 3; ++i) {
    double x = i * sw;
    // The sign's own colour darkened to 35% makes the shop's wall, so a new shop needs just a name
    // and one colour.
    rect(cr, x, h * 0.37, sw, h * 0.43, shade(shops[i].colour, 0.35));
    rect(cr, x + 8, h * 0.37, sw - 16, h * 0.11, shops[i].colour);
    text(cr, shops[i].name, x + sw / 2, h * 0.425, h * 0.06, {1, 1, 1});
    // A seed of its own gives each window other goods.
    shopWindow(cr, x + 18, h * 0.52, sw - 36, h * 0.26, 31 + i);
    // The divider straddles the joint with the shop to the left, so it has to be drawn after both
    // walls. For the first shop half of it falls outside the picture.
    rect(cr, x - 4, h * 0.37, 8, h * 0.43, {0.55, 0.53, 0.50});
  }
  gradient(cr, 0, h * 0.80, w, h * 0.20, {0.58, 0.56, 0.52}, {0.42, 0.41, 0.38});
  person(cr, w * 0.45, h * 0.95, h * 0.30, {0.30, 0.30, 0.32});
  person(cr, w * 0.80, h * 0.90, h * 0.22, {0.85, 0.70, 0.20});
  // An electric scooter parked in front.
  image_draw::disc(cr, w * 0.12, h * 0.93, h * 0.03, {0.1, 0.1, 0.1});
  image_draw::disc(cr, w * 0.22, h * 0.93, h * 0.03, {0.1, 0.1, 0.1});
  poly(cr, {{w * 0.11, h * 0.90}, {w * 0.23, h * 0.90}, {w * 0.21, h * 0.86}, {w * 0.13, h * 0.86}}, {0.15, 0.45, 0.80});
}

// A building's entrance with its name over the door (upright picture).
void entrance(cairo_t* cr, int w, int h) {
  sky(cr, w, h * 0.35);
  gradient(cr, 0, h * 0.35, w, h * 0.45, {0.70, 0.74, 0.70}, {0.60, 0.62, 0.58});  // the neighbours' walls
  gradient(cr, 0, h * 0.78, w, h * 0.22, {0.62, 0.62, 0.58}, {0.45, 0.45, 0.42});  // the square in front
  facade(cr, w * 0.05, h * 0.05, w * 0.9, h * 0.55, {0.78, 0.80, 0.84}, 4, 5, 23);
  // The ground floor covers the lowest part of the facade, including the feet of its last row of
  // windows.
  rect(cr, w * 0.05, h * 0.55, w * 0.9, h * 0.25, {0.60, 0.62, 0.66});
  rect(cr, w * 0.20, h * 0.50, w * 0.60, h * 0.07, {0.20, 0.25, 0.45});
  text(cr, "阳光大厦", w * 0.5, h * 0.535, h * 0.04, {0.98, 0.90, 0.55});
  gradient(cr, w * 0.32, h * 0.60, w * 0.36, h * 0.20, {0.40, 0.48, 0.55}, {0.15, 0.18, 0.22});
  rect(cr, w * 0.498, h * 0.60, w * 0.004 + 2, h * 0.20, {0.7, 0.7, 0.7});
  // Steps.
  for (int i = 0; i < 4; ++i) rect(cr, w * (0.25 - i * 0.03), h * (0.80 + i * 0.025), w * (0.5 + i * 0.06), h * 0.025, shade({0.80, 0.78, 0.74}, 1 - i * 0.06));
  // Begins at 0.90h, where the four steps of 0.025h below 0.80h end.
  gradient(cr, 0, h * 0.90, w, h * 0.10, {0.55, 0.55, 0.52}, {0.45, 0.45, 0.42});
  tree(cr, w * 0.10, h * 0.92, h * 0.22);
  tree(cr, w * 0.90, h * 0.92, h * 0.20);
  person(cr, w * 0.62, h * 0.86, h * 0.12, {0.25, 0.50, 0.30});
}

// A pedestrian crossing at a junction with a traffic light (the camera).
void crossing(cairo_t* cr, int w, int h) {
  double hz = h * 0.42;
  sky(cr, w, hz);
  facade(cr, 0, h * 0.12, w * 0.45, hz - h * 0.12, {0.75, 0.68, 0.60}, 4, 3, 41);
  facade(cr, w * 0.55, h * 0.08, w * 0.45, hz - h * 0.08, {0.66, 0.70, 0.74}, 4, 3, 43);
  rect(cr, w * 0.58, h * 0.30, w * 0.36, h * 0.06, {0.85, 0.55, 0.10});
  text(cr, "银行", w * 0.76, h * 0.33, h * 0.04, {1, 1, 1});
  gradient(cr, 0, hz, w, h - hz, {0.42, 0.42, 0.44}, {0.30, 0.30, 0.32});
  // Zebra stripes in perspective.
  for (int i = 0; i < 9; ++i) {
    // Stripes are 0.06w wide and 0.11w apart on the near side, and the far side shrinks to 55%
    // about the middle. With w = 1600 the first goes from 64 to 160 below and from about 395 to
    // 448 above.
    double x0 = w * (0.04 + i * 0.11), x1 = x0 + w * 0.06;
    poly(cr, {{w * 0.5 + (x0 - w * 0.5) * 0.55, h * 0.62}, {w * 0.5 + (x1 - w * 0.5) * 0.55, h * 0.62}, {x1, h * 0.80}, {x0, h * 0.80}}, {0.93, 0.93, 0.90});
  }
  // The light on its pole.
  rect(cr, w * 0.86, h * 0.22, 10, h * 0.50, {0.25, 0.25, 0.25});
  rect(cr, w * 0.83, h * 0.18, w * 0.06, h * 0.15, {0.12, 0.12, 0.12});
  // The two upper lamps are dim and the green one is bright, so the light shows green.
  image_draw::disc(cr, w * 0.86, h * 0.21, h * 0.018, {0.25, 0.05, 0.05});
  image_draw::disc(cr, w * 0.86, h * 0.255, h * 0.018, {0.30, 0.25, 0.05});
  image_draw::disc(cr, w * 0.86, h * 0.30, h * 0.018, {0.20, 0.95, 0.35});
  person(cr, w * 0.35, h * 0.74, h * 0.22, {0.80, 0.30, 0.50});
  person(cr, w * 0.55, h * 0.70, h * 0.19, {0.20, 0.30, 0.60});
  rect(cr, w * 0.05, h * 0.50, w * 0.18, h * 0.08, {0.90, 0.90, 0.92});  // a bus in the distance
  rect(cr, w * 0.06, h * 0.51, w * 0.16, h * 0.03, {0.30, 0.40, 0.50});
}

// Set by photo and read by main for the exit status, so one picture that fails does not stop the
// others.
bool gFailed = false;
fs::path gPreviews;  // when set, PNG copies to look at

// scene is a plain function pointer, so a scene cannot carry data of its own; seed affects just
// the grain, as the scenes use fixed seeds.
void photo(const fs::path& path, int w, int h, void (*scene)(cairo_t*, int, int), unsigned seed) {
  // Runs once for the JPEG and again for the preview. The generators start anew from the same
  // seeds, so both show the same picture.
  auto draw = [&](cairo_t* cr) {
    scene(cr, w, h);
    cameraLook(cr, w, h, seed);
  };
  bool ok = image_draw::writeJpeg(path, w, h, draw, 85);
  // The preview is skipped if the JPEG failed. Its folder has to exist already, as main creates
  // just the library's.
  if (ok && !gPreviews.empty())
    ok = image_draw::writePng(gPreviews / path.filename().replace_extension(".png"), w, h, draw);
  if (!ok) {
    std::fprintf(stderr, "device-images: cannot write %s\n", path.c_str());
    gFailed = true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: device-images <resources> [<folder for PNG previews>]\n");
    return 2;
  }
  if (argc == 3) gPreviews = argv[2];
  fs::path device = fs::path(argv[1]) / "device";
  // Creates the parent folder as well, which camera.jpg needs.
  fs::create_directories(device / "library");
  photo(device / "library" / "IMG_0101.jpg", 1600, 1200, shopFront, 1);
  photo(device / "library" / "IMG_0102.jpg", 1600, 1200, street, 2);
  photo(device / "library" / "IMG_0103.jpg", 1600, 1200, shopRow, 3);
  photo(device / "library" / "IMG_0104.jpg", 1200, 1600, entrance, 4);
  photo(device / "camera.jpg", 1600, 1200, crossing, 5);
  return gFailed ? 1 : 0;
}
