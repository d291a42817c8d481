// Draws the pictures a person meets first and the application's icons,
// at 1× and 2× ("name.png", "name@2x.png"), into the resources
// folder, and the pictures the peer's service fixtures name by host-relative
// addresses ("/files/…") into the peer's data folder. Run it again after a
// change and commit its output.
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/image_draw/image_draw.h"

namespace fs = std::filesystem;

namespace {

using image_draw::disc;
using image_draw::Rgb;
using image_draw::roundedRect;
using image_draw::set;

constexpr Rgb kGreen{135 / 255.0, 187 / 255.0, 125 / 255.0};
constexpr Rgb kDarkGreen{84 / 255.0, 140 / 255.0, 76 / 255.0};
constexpr Rgb kOrange{234 / 255.0, 113 / 255.0, 47 / 255.0};
constexpr Rgb kAmber{1.0, 0.78, 0.25};
constexpr Rgb kRed{0.86, 0.30, 0.27};
constexpr Rgb kBlue{0.29, 0.56, 0.85};
constexpr Rgb kGrey{0.62, 0.62, 0.62};
constexpr Rgb kLight{0.93, 0.93, 0.93};
constexpr Rgb kInk{0.25, 0.25, 0.25};
constexpr Rgb kWhite{1, 1, 1};

using Draw = std::function<void(cairo_t*)>;

bool gFailed = false;

void write(const fs::path& path, int w, int h, const Draw& fn, int scale) {
  const bool ok = image_draw::writePng(path, w, h, [&](cairo_t* cr) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    fn(cr);
  }, scale);
  if (!ok) {
    std::fprintf(stderr, "shell-images: cannot write %s\n", path.c_str());
    gFailed = true;
  }
}

// A resource at 1× and 2×.
void resource(const std::string& out, const std::string& name, int w, int h, const Draw& fn) {
  write(fs::path(out) / (name + ".png"), w, h, fn, 1);
  write(fs::path(out) / (name + "@2x.png"), w, h, fn, 2);
}

void text(cairo_t* cr, const char* t, double cx, double cy, double size, Rgb c, bool bold = true) {
  set(cr, c);
  image_draw::centredText(cr, "WenQuanYi Micro Hei", t, cx, cy, size, bold);
}

void vertical(cairo_t* cr, double w, double h, Rgb top, Rgb bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(p, 1, bottom.r, bottom.g, bottom.b);
  cairo_set_source(cr, p);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

void tick(cairo_t* cr, double x, double y, double s, double width, Rgb c) {
  set(cr, c);
  cairo_set_line_width(cr, width);
  cairo_move_to(cr, x, y + s * 0.5);
  cairo_line_to(cr, x + s * 0.35, y + s * 0.85);
  cairo_line_to(cr, x + s, y);
  cairo_stroke(cr);
}

// The application's mark: a white disc with a green quill-like check, as on
// the cover and the guide pages.
void mark(cairo_t* cr, double cx, double cy, double r) {
  disc(cr, cx, cy, r, kWhite);
  set(cr, kGreen);
  cairo_set_line_width(cr, r * 0.16);
  cairo_move_to(cr, cx - r * 0.45, cy + r * 0.02);
  cairo_line_to(cr, cx - r * 0.12, cy + r * 0.36);
  cairo_line_to(cr, cx + r * 0.5, cy - r * 0.42);
  cairo_stroke(cr);
  // The feather's vane along the long stroke.
  set(cr, kDarkGreen, 0.55);
  cairo_move_to(cr, cx - r * 0.05, cy + r * 0.2);
  cairo_curve_to(cr, cx + r * 0.1, cy - r * 0.25, cx + r * 0.35, cy - r * 0.5, cx + r * 0.5, cy - r * 0.42);
  cairo_curve_to(cr, cx + r * 0.45, cy - r * 0.1, cx + r * 0.2, cy + r * 0.1, cx - r * 0.05, cy + r * 0.2);
  cairo_fill(cr);
}

// A map pin with its point at (x, y).
void pin(cairo_t* cr, double x, double y, double r, Rgb c) {
  set(cr, c);
  cairo_move_to(cr, x, y);
  cairo_arc(cr, x, y - r * 2.1, r, M_PI * 0.8, M_PI * 0.2);
  cairo_close_path(cr);
  cairo_fill(cr);
  disc(cr, x, y - r * 2.1, r * 0.42, kWhite);
}

// A camera of width w with its top left at (x, y).
void camera(cairo_t* cr, double x, double y, double w, Rgb body, Rgb lens) {
  const double h = w * 0.68;
  set(cr, body);
  roundedRect(cr, x + w * 0.3, y, w * 0.4, h * 0.3, w * 0.05);
  cairo_fill(cr);
  roundedRect(cr, x, y + h * 0.18, w, h * 0.82, w * 0.1);
  cairo_fill(cr);
  disc(cr, x + w / 2, y + h * 0.6, w * 0.24, lens);
  disc(cr, x + w / 2, y + h * 0.6, w * 0.15, body);
}

// A microphone of height h standing on (cx, y + h).
void microphone(cairo_t* cr, double cx, double y, double h, Rgb c) {
  const double w = h * 0.4;
  set(cr, c);
  roundedRect(cr, cx - w / 2, y, w, h * 0.62, w / 2);
  cairo_fill(cr);
  cairo_set_line_width(cr, h * 0.07);
  cairo_arc(cr, cx, y + h * 0.4, w * 0.85, 0, M_PI);
  cairo_stroke(cr);
  cairo_move_to(cr, cx, y + h * 0.4 + w * 0.85);
  cairo_line_to(cr, cx, y + h);
  cairo_move_to(cr, cx - w * 0.6, y + h);
  cairo_line_to(cr, cx + w * 0.6, y + h);
  cairo_stroke(cr);
}

// A task card: a white rounded card with a coloured stripe and two lines.
void card(cairo_t* cr, double x, double y, double w, double h, Rgb stripe) {
  set(cr, {0, 0, 0}, 0.12);
  roundedRect(cr, x + 2, y + 3, w, h, 8);
  cairo_fill(cr);
  set(cr, kWhite);
  roundedRect(cr, x, y, w, h, 8);
  cairo_fill(cr);
  set(cr, stripe);
  roundedRect(cr, x + 10, y + 12, h - 24, h - 24, 6);
  cairo_fill(cr);
  set(cr, kGrey);
  cairo_set_line_width(cr, 5);
  cairo_move_to(cr, x + h, y + h * 0.38);
  cairo_line_to(cr, x + w - 18, y + h * 0.38);
  cairo_stroke(cr);
  set(cr, kLight);
  cairo_move_to(cr, x + h, y + h * 0.64);
  cairo_line_to(cr, x + w - 44, y + h * 0.64);
  cairo_stroke(cr);
}

// A guide page (320 × 480): the illustration in its upper part, the headline
// and the line below it, and room at the bottom for the start button.
void guidePage(cairo_t* cr, const char* headline, const char* line1, const char* line2, const Draw& illustration) {
  vertical(cr, 320, 480, {0.97, 0.99, 0.96}, {0.86, 0.94, 0.84});
  illustration(cr);
  text(cr, headline, 160, 300, 26, kDarkGreen);
  text(cr, line1, 160, 338, 14, kInk, false);
  text(cr, line2, 160, 360, 14, kInk, false);
}

// The cover: the mark and the name on the application's green.
void cover(cairo_t* cr, double h) {
  vertical(cr, 320, h, kGreen, kDarkGreen);
  for (const auto& c : std::vector<std::array<double, 3>>{{40, h * 0.15, 70}, {300, h * 0.3, 50}, {60, h * 0.85, 90}})
    disc(cr, c[0], c[1], c[2], kWhite, 0.07);
  mark(cr, 160, h * 0.38, 52);
  text(cr, "fernquill", 160, h * 0.38 + 92, 34, kWhite);
  text(cr, "身边的小任务 · 随手赚礼券", 160, h * 0.38 + 130, 15, kWhite, false);
}

// A bell (notices) of size s at the origin, grey or with the new mark.
void bell(cairo_t* cr, double s, bool fresh) {
  set(cr, kGrey);
  cairo_move_to(cr, s * 0.2, s * 0.72);
  cairo_curve_to(cr, s * 0.28, s * 0.6, s * 0.24, s * 0.25, s * 0.5, s * 0.2);
  cairo_curve_to(cr, s * 0.76, s * 0.25, s * 0.72, s * 0.6, s * 0.8, s * 0.72);
  cairo_close_path(cr);
  cairo_fill(cr);
  disc(cr, s * 0.5, s * 0.8, s * 0.09, kGrey);
  disc(cr, s * 0.5, s * 0.17, s * 0.05, kGrey);
  if (fresh) disc(cr, s * 0.8, s * 0.2, s * 0.15, kRed);
}

// A link notice: a chain of two rounded links.
void chain(cairo_t* cr, double s, bool fresh) {
  set(cr, kBlue);
  cairo_set_line_width(cr, s * 0.1);
  cairo_save(cr);
  cairo_translate(cr, s / 2, s / 2);
  cairo_rotate(cr, -M_PI / 4);
  roundedRect(cr, -s * 0.4, -s * 0.13, s * 0.45, s * 0.26, s * 0.13);
  cairo_stroke(cr);
  roundedRect(cr, -s * 0.05, -s * 0.13, s * 0.45, s * 0.26, s * 0.13);
  cairo_stroke(cr);
  cairo_restore(cr);
  if (fresh) disc(cr, s * 0.8, s * 0.2, s * 0.15, kRed);
}

// A choice tile (50 × 50): a plain option or "其他", chosen or not.
void choiceTile(cairo_t* cr, bool other, bool chosen) {
  set(cr, chosen ? kOrange : kLight);
  roundedRect(cr, 1, 1, 48, 48, 8);
  cairo_fill(cr);
  set(cr, chosen ? kOrange : kGrey);
  cairo_set_line_width(cr, 1.5);
  roundedRect(cr, 1, 1, 48, 48, 8);
  cairo_stroke(cr);
  if (other) {
    text(cr, "其他", 25, chosen ? 20 : 25, 14, chosen ? kWhite : kInk);
  } else {
    set(cr, chosen ? kWhite : kGrey);
    cairo_set_line_width(cr, 2);
    cairo_arc(cr, 25, chosen ? 20 : 25, 9, 0, 2 * M_PI);
    cairo_stroke(cr);
  }
  if (chosen) tick(cr, 17, 31, 16, 3, kWhite);
}

// The score header (320 × 100) behind the total: coins on a band.
void scoreHeader(cairo_t* cr, Rgb top, Rgb bottom) {
  vertical(cr, 320, 100, top, bottom);
  const double coins[][3] = {{30, 78, 16}, {62, 24, 10}, {282, 30, 18}, {250, 82, 9}, {300, 86, 7}};
  for (const auto& c : coins) {
    disc(cr, c[0], c[1], c[2], kAmber, 0.85);
    set(cr, kWhite, 0.7);
    cairo_set_line_width(cr, c[2] * 0.15);
    cairo_arc(cr, c[0], c[1], c[2] * 0.62, 0, 2 * M_PI);
    cairo_stroke(cr);
  }
}

// A shop's door front, the peer's sample photo.
void shopFront(cairo_t* cr, double w, double h) {
  vertical(cr, w, h, {0.75, 0.87, 0.97}, {0.93, 0.96, 0.99});
  set(cr, {0.85, 0.82, 0.76});
  cairo_rectangle(cr, w * 0.08, h * 0.2, w * 0.84, h * 0.8);
  cairo_fill(cr);
  set(cr, kOrange);
  cairo_rectangle(cr, w * 0.06, h * 0.16, w * 0.88, h * 0.16);
  cairo_fill(cr);
  text(cr, "便民超市", w / 2, h * 0.24, h * 0.1, kWhite);
  set(cr, {0.55, 0.75, 0.88});
  cairo_rectangle(cr, w * 0.38, h * 0.42, w * 0.24, h * 0.58);
  cairo_fill(cr);
  cairo_rectangle(cr, w * 0.14, h * 0.42, w * 0.18, h * 0.3);
  cairo_fill(cr);
  cairo_rectangle(cr, w * 0.68, h * 0.42, w * 0.18, h * 0.3);
  cairo_fill(cr);
  set(cr, kInk);
  cairo_set_line_width(cr, 2);
  cairo_move_to(cr, w / 2, h * 0.42);
  cairo_line_to(cr, w / 2, h);
  cairo_stroke(cr);
}

// The questionnaires' pictures: a street scene with a crossing, a traffic
// light (lit red, amber or green) and a road sign.
void streetScene(cairo_t* cr, double w, double h, int light, const char* sign, bool blocked) {
  vertical(cr, w, h, {0.72, 0.85, 0.96}, {0.92, 0.95, 0.99});
  set(cr, {0.80, 0.78, 0.74});  // the buildings behind
  cairo_rectangle(cr, 0, h * 0.18, w * 0.3, h * 0.4);
  cairo_rectangle(cr, w * 0.34, h * 0.1, w * 0.26, h * 0.48);
  cairo_rectangle(cr, w * 0.66, h * 0.24, w * 0.34, h * 0.34);
  cairo_fill(cr);
  set(cr, {0.45, 0.45, 0.47});  // the road
  cairo_rectangle(cr, 0, h * 0.62, w, h * 0.38);
  cairo_fill(cr);
  set(cr, {0.86, 0.84, 0.80});  // the pavement
  cairo_rectangle(cr, 0, h * 0.56, w, h * 0.07);
  cairo_fill(cr);
  set(cr, kWhite);  // the zebra crossing
  for (int i = 0; i < 6; ++i) cairo_rectangle(cr, w * (0.36 + 0.05 * i), h * 0.68, w * 0.03, h * 0.28);
  cairo_fill(cr);
  set(cr, kInk);  // the traffic light
  cairo_rectangle(cr, w * 0.82, h * 0.2, w * 0.015, h * 0.38);
  cairo_fill(cr);
  roundedRect(cr, w * 0.79, h * 0.06, w * 0.075, h * 0.24, 3);
  cairo_fill(cr);
  const Rgb lamps[3] = {kRed, kAmber, kGreen};
  for (int i = 0; i < 3; ++i)
    disc(cr, w * 0.8275, h * (0.1 + 0.075 * i), h * 0.028, i == light ? lamps[i] : Rgb{0.3, 0.3, 0.3});
  set(cr, kBlue);  // the road sign
  roundedRect(cr, w * 0.04, h * 0.36, w * 0.3, h * 0.13, 3);
  cairo_fill(cr);
  text(cr, sign, w * 0.19, h * 0.425, h * 0.08, kWhite);
  if (blocked)  // bicycles parked across the pavement
    for (int i = 0; i < 4; ++i) {
      const double x = w * (0.08 + 0.08 * i), y = h * 0.6;
      set(cr, kInk);
      cairo_set_line_width(cr, 1.5);
      cairo_arc(cr, x, y, h * 0.03, 0, 2 * M_PI);
      cairo_arc(cr, x + w * 0.05, y, h * 0.03, 0, 2 * M_PI);
      cairo_stroke(cr);
    }
}

// A bus stop with its sign and a bus arriving.
void busStop(cairo_t* cr, double w, double h, const char* line) {
  vertical(cr, w, h, {0.74, 0.86, 0.96}, {0.94, 0.96, 0.99});
  set(cr, {0.45, 0.45, 0.47});
  cairo_rectangle(cr, 0, h * 0.7, w, h * 0.3);
  cairo_fill(cr);
  set(cr, kGreen);  // the bus
  roundedRect(cr, w * 0.08, h * 0.36, w * 0.5, h * 0.34, 8);
  cairo_fill(cr);
  set(cr, {0.85, 0.93, 0.98});
  for (int i = 0; i < 4; ++i) cairo_rectangle(cr, w * (0.11 + 0.11 * i), h * 0.42, w * 0.08, h * 0.12);
  cairo_fill(cr);
  disc(cr, w * 0.18, h * 0.71, h * 0.05, kInk);
  disc(cr, w * 0.48, h * 0.71, h * 0.05, kInk);
  set(cr, kInk);  // the stop's pole and sign
  cairo_rectangle(cr, w * 0.78, h * 0.2, w * 0.015, h * 0.5);
  cairo_fill(cr);
  set(cr, kOrange);
  roundedRect(cr, w * 0.7, h * 0.08, w * 0.17, h * 0.2, 4);
  cairo_fill(cr);
  text(cr, line, w * 0.785, h * 0.18, h * 0.1, kWhite);
}

// A park corner: trees, a bench and a path.
void parkCorner(cairo_t* cr, double w, double h) {
  vertical(cr, w, h, {0.76, 0.88, 0.97}, {0.93, 0.97, 0.99});
  set(cr, kGreen);
  cairo_rectangle(cr, 0, h * 0.6, w, h * 0.4);
  cairo_fill(cr);
  set(cr, {0.87, 0.80, 0.66});
  cairo_move_to(cr, w * 0.45, h);
  cairo_line_to(cr, w * 0.55, h * 0.6);
  cairo_line_to(cr, w * 0.62, h * 0.6);
  cairo_line_to(cr, w * 0.75, h);
  cairo_fill(cr);
  for (int i = 0; i < 3; ++i) {
    const double x = w * (0.12 + 0.14 * i);
    set(cr, {0.45, 0.32, 0.2});
    cairo_rectangle(cr, x - 3, h * 0.4, 6, h * 0.22);
    cairo_fill(cr);
    disc(cr, x, h * 0.36, h * 0.12, kDarkGreen);
  }
  set(cr, {0.55, 0.38, 0.22});  // the bench
  cairo_rectangle(cr, w * 0.78, h * 0.62, w * 0.16, h * 0.04);
  cairo_rectangle(cr, w * 0.79, h * 0.66, w * 0.015, h * 0.06);
  cairo_rectangle(cr, w * 0.915, h * 0.66, w * 0.015, h * 0.06);
  cairo_fill(cr);
}

// The store inspection's guide: its three steps.
void inspectionGuide(cairo_t* cr, double w, double h) {
  set(cr, {1.0, 0.95, 0.88});
  roundedRect(cr, 0, 0, w, h, 8);
  cairo_fill(cr);
  const char* steps[3] = {"看营业", "拍门头", "录环境"};
  for (int i = 0; i < 3; ++i) {
    const double cx = w * (0.18 + 0.32 * i);
    disc(cr, cx, h * 0.38, h * 0.2, kOrange);
    text(cr, std::to_string(i + 1).c_str(), cx, h * 0.38, h * 0.2, kWhite);
    text(cr, steps[i], cx, h * 0.78, h * 0.16, kInk);
  }
}

void peerPictures(const std::string& out) {
  const fs::path dir = fs::path(out) / "service" / "files";
  fs::create_directories(dir);
  auto save = [&](const char* name, int w, int h, const Draw& fn) { write(dir / name, w, h, fn, 1); };
  // The "门店" scene's icon.
  save("scene-store.png", 64, 64, [](cairo_t* cr) {
    disc(cr, 32, 32, 31, kGreen);
    set(cr, kWhite);
    cairo_rectangle(cr, 16, 28, 32, 20);
    cairo_fill(cr);
    set(cr, kOrange);
    cairo_move_to(cr, 12, 28);
    cairo_line_to(cr, 18, 16);
    cairo_line_to(cr, 46, 16);
    cairo_line_to(cr, 52, 28);
    cairo_close_path(cr);
    cairo_fill(cr);
    set(cr, kDarkGreen);
    cairo_rectangle(cr, 28, 34, 8, 14);
    cairo_fill(cr);
  });
  // The other scenes' icons, on the same green disc.
  save("scene-vote.png", 64, 64, [](cairo_t* cr) {
    disc(cr, 32, 32, 31, kGreen);
    set(cr, kWhite);
    roundedRect(cr, 18, 14, 28, 36, 4);
    cairo_fill(cr);
    tick(cr, 24, 24, 16, 4, kDarkGreen);
  });
  save("scene-app.png", 64, 64, [](cairo_t* cr) {
    disc(cr, 32, 32, 31, kGreen);
    set(cr, kWhite);
    roundedRect(cr, 21, 12, 22, 40, 5);
    cairo_fill(cr);
    set(cr, kBlue);
    cairo_rectangle(cr, 24, 17, 16, 26);
    cairo_fill(cr);
    disc(cr, 32, 47.5, 2, kDarkGreen);
  });
  save("scene-invite.png", 64, 64, [](cairo_t* cr) {
    disc(cr, 32, 32, 31, kGreen);
    for (const double x : {24.0, 40.0}) {
      const Rgb c = x < 30 ? kWhite : kOrange;
      disc(cr, x, 24, 7, c);
      set(cr, c);
      cairo_arc(cr, x, 48, 12, M_PI, 2 * M_PI);
      cairo_close_path(cr);
      cairo_fill(cr);
    }
  });
  save("scene-sight.png", 64, 64, [](cairo_t* cr) {
    disc(cr, 32, 32, 31, kGreen);
    set(cr, kWhite);
    cairo_move_to(cr, 10, 48);
    cairo_line_to(cr, 26, 22);
    cairo_line_to(cr, 34, 34);
    cairo_line_to(cr, 40, 26);
    cairo_line_to(cr, 54, 48);
    cairo_close_path(cr);
    cairo_fill(cr);
    pin(cr, 44, 24, 5, kOrange);
  });
  save("sample-door.png", 320, 200, [](cairo_t* cr) { shopFront(cr, 320, 200); });
  save("big.png", 320, 240, [](cairo_t* cr) { shopFront(cr, 320, 240); });
  save("small.png", 80, 60, [](cairo_t* cr) { shopFront(cr, 80, 60); });
  // The app-test task's application.
  save("app-icon.png", 120, 120, [](cairo_t* cr) {
    set(cr, kBlue);
    roundedRect(cr, 4, 4, 112, 112, 26);
    cairo_fill(cr);
    disc(cr, 60, 60, 30, kWhite);
    set(cr, kBlue);
    cairo_move_to(cr, 52, 44);
    cairo_line_to(cr, 76, 60);
    cairo_line_to(cr, 52, 76);
    cairo_close_path(cr);
    cairo_fill(cr);
  });
  // The vote's first choice and its background.
  // The questionnaires' own pictures.
  save("mark-label-crossing.png", 280, 160, [](cairo_t* cr) { streetScene(cr, 280, 160, 2, "路口", false); });
  save("mark-label-bus.png", 280, 160, [](cairo_t* cr) { busStop(cr, 280, 160, "1路"); });
  save("mark-label-park.png", 280, 160, [](cairo_t* cr) { parkCorner(cr, 280, 160); });
  save("mark-street-1.png", 300, 180, [](cairo_t* cr) { streetScene(cr, 300, 180, 0, "王府井大街", false); });
  save("mark-street-2.png", 300, 180, [](cairo_t* cr) { streetScene(cr, 300, 180, 1, "东华门大街", true); });
  save("mark-bus-stop.png", 300, 180, [](cairo_t* cr) { busStop(cr, 300, 180, "环线"); });
  save("mark-store-guide.png", 300, 100, [](cairo_t* cr) { inspectionGuide(cr, 300, 100); });
  save("vote-1.png", 200, 120, [](cairo_t* cr) {
    vertical(cr, 200, 120, {1.0, 0.93, 0.8}, {1.0, 0.84, 0.62});
    set(cr, kOrange);
    roundedRect(cr, 60, 30, 80, 60, 8);
    cairo_fill(cr);
    text(cr, "A", 100, 60, 34, kWhite);
  });
  save("vote-bg.png", 320, 160, [](cairo_t* cr) {
    vertical(cr, 320, 160, kGreen, kDarkGreen);
    for (int i = 0; i < 6; ++i) disc(cr, 30 + i * 55, 40 + (i % 2) * 70, 22, kWhite, 0.1);
    text(cr, "投票", 160, 80, 30, kWhite);
  });
}

void resources(const std::string& out) {
  fs::create_directories(out);
  // Guide pages.
  resource(out, "start1", 320, 480, [](cairo_t* cr) {
    guidePage(cr, "身边就有任务", "打开应用，附近门店、街道的小任务", "一目了然，走过去就能做", [](cairo_t* cr) {
      // A map with streets, two task cards and the user's position.
      set(cr, kWhite);
      roundedRect(cr, 40, 60, 240, 190, 16);
      cairo_fill(cr);
      set(cr, kLight);
      cairo_set_line_width(cr, 14);
      cairo_move_to(cr, 40, 150);
      cairo_line_to(cr, 280, 120);
      cairo_move_to(cr, 130, 60);
      cairo_line_to(cr, 170, 250);
      cairo_stroke(cr);
      pin(cr, 110, 130, 14, kOrange);
      pin(cr, 230, 200, 14, kOrange);
      pin(cr, 210, 105, 10, kGreen);
      disc(cr, 160, 170, 16, kBlue, 0.25);
      disc(cr, 160, 170, 7, kBlue);
      card(cr, 20, 200, 150, 48, kOrange);
    });
  });
  resource(out, "start2", 320, 480, [](cairo_t* cr) {
    guidePage(cr, "拍照 · 录音 · 定位", "用照片、声音和位置作答，提交即得礼券", "积分越多，排名越靠前", [](cairo_t* cr) {
      disc(cr, 160, 150, 100, kWhite);
      camera(cr, 82, 92, 70, kGreen, kWhite);
      microphone(cr, 205, 82, 64, kOrange);
      pin(cr, 160, 228, 13, kBlue);
      // A podium of ranks.
      set(cr, kAmber);
      cairo_rectangle(cr, 140, 236, 40, 26);
      cairo_fill(cr);
      set(cr, kGrey);
      cairo_rectangle(cr, 100, 246, 40, 16);
      cairo_rectangle(cr, 180, 250, 40, 12);
      cairo_fill(cr);
      text(cr, "1", 160, 249, 14, kWhite);
    });
  });
  resource(out, "start3", 320, 480, [](cairo_t* cr) {
    guidePage(cr, "礼券换好礼", "完成任务、审核通过即得礼券", "邀请好友一起做，奖励更多", [](cairo_t* cr) {
      // A gift box under the vouchers.
      disc(cr, 160, 150, 100, kWhite);
      set(cr, kOrange);
      cairo_rectangle(cr, 105, 150, 110, 80);
      cairo_fill(cr);
      set(cr, kAmber);
      cairo_rectangle(cr, 97, 128, 126, 26);
      cairo_rectangle(cr, 150, 128, 20, 102);
      cairo_fill(cr);
      card(cr, 60, 70, 120, 40, kGreen);
      card(cr, 150, 92, 110, 36, kOrange);
    });
  });
  // The score screen's switch between scores by task and by month: the
  // shown way in white, the other on dark.
  for (int shown = 0; shown < 2; ++shown)
    resource(out, shown == 0 ? "btn_score_task" : "btn_score_day", 60, 30, [shown](cairo_t* cr) {
      const char* names[] = {"任务", "按月"};
      for (int half = 0; half < 2; ++half) {
        const bool on = half == shown;
        set(cr, on ? kWhite : Rgb{0.55, 0.2, 0.03});
        roundedRect(cr, half * 30 + 0.5, 0.5, 29, 29, 5);
        cairo_fill(cr);
        text(cr, names[half], half * 30 + 15, 15, 12, on ? Rgb{0.62, 0.25, 0.02} : kWhite);
      }
    });
  // Covers for 480 and 568 point high screens.
  resource(out, "cov", 320, 480, [](cairo_t* cr) { cover(cr, 480); });
  resource(out, "cov-568", 320, 568, [](cairo_t* cr) { cover(cr, 568); });
  // The help page's picture, a link to the gift centre.
  resource(out, "helpv2", 320, 480, [](cairo_t* cr) {
    vertical(cr, 320, 480, kWhite, {0.95, 0.98, 0.94});
    text(cr, "如何赚取礼券", 160, 44, 24, kDarkGreen);
    const char* steps[][2] = {{"领取任务", "在任务中心或附近任务里选一个"},
                              {"完成作答", "按页面要求拍照、录音、定位并提交"},
                              {"审核通过", "通过后礼券自动到账，可在积分里查看"}};
    for (int i = 0; i < 3; ++i) {
      const double y = 100 + i * 100;
      disc(cr, 46, y + 20, 20, kGreen);
      char n[4];
      std::snprintf(n, sizeof n, "%d", i + 1);
      text(cr, n, 46, y + 20, 20, kWhite);
      set(cr, kInk);
      image_draw::centredText(cr, "WenQuanYi Micro Hei", steps[i][0], 180, y + 10, 18, true);
      set(cr, kGrey);
      image_draw::centredText(cr, "WenQuanYi Micro Hei", steps[i][1], 180, y + 38, 12, false);
    }
    set(cr, kOrange);
    roundedRect(cr, 60, 410, 200, 44, 22);
    cairo_fill(cr);
    text(cr, "去礼品中心兑换", 160, 432, 17, kWhite);
  });
  // The main screen's navigation bar: 64 points under the status bar from
  // system 7 on, 44 before.
  resource(out, "navi_background", 320, 64, [](cairo_t* cr) {
    vertical(cr, 320, 64, {0.97, 0.97, 0.97}, {0.93, 0.93, 0.93});
    set(cr, kGreen);
    cairo_rectangle(cr, 0, 62, 320, 2);
    cairo_fill(cr);
  });
  resource(out, "navi_background_ios6", 320, 44, [](cairo_t* cr) {
    vertical(cr, 320, 44, {0.98, 0.98, 0.98}, {0.88, 0.88, 0.88});
    set(cr, kGreen);
    cairo_rectangle(cr, 0, 42, 320, 2);
    cairo_fill(cr);
  });
  // Scene icons of the task centre (32 × 32): the channel's troop flag, the
  // snapshot scene's camera, any other scene's clipboard.
  resource(out, "channel", 32, 32, [](cairo_t* cr) {
    disc(cr, 16, 16, 15.5, kRed);
    set(cr, kWhite);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, 10, 25);
    cairo_line_to(cr, 10, 7);
    cairo_stroke(cr);
    cairo_move_to(cr, 11, 7);
    cairo_line_to(cr, 24, 11);
    cairo_line_to(cr, 11, 16);
    cairo_close_path(cr);
    cairo_fill(cr);
  });
  resource(out, "photo", 32, 32, [](cairo_t* cr) {
    disc(cr, 16, 16, 15.5, kBlue);
    camera(cr, 7, 9, 18, kWhite, kBlue);
  });
  resource(out, "sceneIconDefault", 32, 32, [](cairo_t* cr) {
    disc(cr, 16, 16, 15.5, kGreen);
    set(cr, kWhite);
    roundedRect(cr, 9, 8, 14, 18, 2);
    cairo_fill(cr);
    set(cr, kDarkGreen);
    roundedRect(cr, 13, 6, 6, 4, 1);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.5);
    for (double y : {14.0, 18.0, 22.0}) {
      cairo_move_to(cr, 12, y);
      cairo_line_to(cr, 20, y);
    }
    cairo_stroke(cr);
  });
  // Notices (32 × 32): read and new, plain and with a link.
  resource(out, "notice", 32, 32, [](cairo_t* cr) { bell(cr, 32, false); });
  resource(out, "notice_new", 32, 32, [](cairo_t* cr) { bell(cr, 32, true); });
  resource(out, "notice_link", 32, 32, [](cairo_t* cr) { chain(cr, 32, false); });
  resource(out, "notice_link_new", 32, 32, [](cairo_t* cr) { chain(cr, 32, true); });
  // Picture choices without a picture of their own (50 × 50).
  resource(out, "choice_default", 50, 50, [](cairo_t* cr) { choiceTile(cr, false, false); });
  resource(out, "choice_default_selected", 50, 50, [](cairo_t* cr) { choiceTile(cr, false, true); });
  resource(out, "choice_other", 50, 50, [](cairo_t* cr) { choiceTile(cr, true, false); });
  resource(out, "choice_other_selected", 50, 50, [](cairo_t* cr) { choiceTile(cr, true, true); });
  // The score screen's headers: by task and by month.
  resource(out, "total_score_head1", 320, 100, [](cairo_t* cr) { scoreHeader(cr, kOrange, {0.95, 0.55, 0.3}); });
  resource(out, "total_score_head2", 320, 100, [](cairo_t* cr) { scoreHeader(cr, kGreen, kDarkGreen); });
  // A user without a picture (64 × 64).
  resource(out, "default_avatar", 64, 64, [](cairo_t* cr) {
    disc(cr, 32, 32, 32, kLight);
    disc(cr, 32, 25, 11, kGrey);
    set(cr, kGrey);
    cairo_arc(cr, 32, 60, 20, M_PI, 2 * M_PI);
    cairo_fill(cr);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: shell-images <resources> <peer data>\n");
    return 2;
  }
  resources(argv[1]);
  peerPictures(argv[2]);
  return gFailed ? 1 : 0;
}
