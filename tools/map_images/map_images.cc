// Draws the pictures of mapapi.bundle: the compass needle and dial, the
// location icons (with the two frames of the heading mode and the direction
// wheel around them), the pins (red, green, purple), the two halves of the callout bubble and
// the kit's logo, each at single and double resolution ("name.png",
// "name@2x.png").
// Run it again after a change and commit its output.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "tools/image_draw/image_draw.h"

namespace fs = std::filesystem;

namespace {

std::string gOut;

// Draws at both resolutions; fn draws in points on a w x h canvas.
void save(const std::string& name, int w, int h, const std::function<void(cairo_t*)>& fn) {
  for (int scale : {1, 2}) {
    fs::path path = fs::path(gOut) / "images" / (name + (scale == 2 ? "@2x.png" : ".png"));
    fs::create_directories(path.parent_path());
    image_draw::writePng(path, w, h, fn, scale);
  }
}

void circle(cairo_t* cr, double cx, double cy, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
}

// A bubble half: a rounded body with the pointer at its inner bottom corner.
// The outline leaves out the inner edge, where the two halves meet.
void bubbleHalf(cairo_t* cr, bool left) {
  const double w = 30, h = 41, body = 34, r = 6;
  cairo_save(cr);
  if (!left) {
    cairo_translate(cr, w, 0);
    cairo_scale(cr, -1, 1);
  }
  auto outline = [&] {
    cairo_move_to(cr, w, 0.5);
    cairo_line_to(cr, r, 0.5);
    cairo_arc_negative(cr, r, r, r - 0.5, 3 * M_PI / 2, M_PI);
    cairo_line_to(cr, 0.5, body - r);
    cairo_arc_negative(cr, r, body - r, r - 0.5, M_PI, M_PI / 2);
    cairo_line_to(cr, w - 7, body - 0.5);
    cairo_line_to(cr, w, h);
  };
  outline();
  cairo_close_path(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.96);
  cairo_fill(cr);
  outline();
  cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// The heading mode's location icon: the blue point with the beam of the
// direction faced, `reach` long and of opacity `a`.
void cellphone(cairo_t* cr, double reach, double a) {
  const double c = 19;
  cairo_move_to(cr, c, c);
  cairo_arc(cr, c, c, reach, -M_PI / 2 - 0.5, -M_PI / 2 + 0.5);
  cairo_close_path(cr);
  cairo_pattern_t* beam = cairo_pattern_create_radial(c, c, 4, c, c, reach);
  cairo_pattern_add_color_stop_rgba(beam, 0, 0.16, 0.5, 0.95, a);
  cairo_pattern_add_color_stop_rgba(beam, 1, 0.16, 0.5, 0.95, 0);
  cairo_set_source(cr, beam);
  cairo_fill(cr);
  cairo_pattern_destroy(beam);
  image_draw::disc(cr, c, c, 8, {1, 1, 1});
  image_draw::disc(cr, c, c, 5.5, {0.16, 0.5, 0.95});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: map-images <mapapi.bundle>\n");
    return 2;
  }
  gOut = argv[1];

  save("icon_compass_background", 39, 39, [](cairo_t* cr) {
    circle(cr, 19.5, 19.5, 18);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  });
  save("icon_compass", 13, 31, [](cairo_t* cr) {
    // The red north half, then the grey south half.
    const double halves[][4] = {{0, 0.86, 0.16, 0.14}, {31, 0.4, 0.4, 0.4}};
    for (const auto& h : halves) {
      cairo_move_to(cr, 6.5, h[0]);
      cairo_line_to(cr, 13, 15.5);
      cairo_line_to(cr, 0, 15.5);
      cairo_close_path(cr);
      cairo_set_source_rgb(cr, h[1], h[2], h[3]);
      cairo_fill(cr);
    }
  });
  save("icon_center_point", 20, 20, [](cairo_t* cr) {
    circle(cr, 10, 10, 9);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    circle(cr, 10, 10, 6.5);
    cairo_set_source_rgb(cr, 0.16, 0.5, 0.95);
    cairo_fill(cr);
  });
  save("lumnavi_icon_location_fixed", 26, 26, [](cairo_t* cr) {
    circle(cr, 13, 13, 12);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    cairo_move_to(cr, 13, 3);
    cairo_line_to(cr, 21, 22);
    cairo_line_to(cr, 13, 17);
    cairo_line_to(cr, 5, 22);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.16, 0.5, 0.95);
    cairo_fill(cr);
  });
  // The pins, one per colour of the pin view: red, green, purple.
  const struct {
    const char* name;
    image_draw::Rgb colour;
  } pins[] = {{"pin_red", {0.88, 0.18, 0.16}}, {"pin_green", {0.18, 0.66, 0.24}}, {"pin_purple", {0.58, 0.26, 0.78}}};
  for (const auto& pin : pins)
    save(pin.name, 32, 39, [&pin](cairo_t* cr) {
      cairo_move_to(cr, 16, 39);
      cairo_curve_to(cr, 4, 24, 2, 18, 2, 14);
      cairo_arc(cr, 16, 14, 14, M_PI, 2 * M_PI);
      cairo_curve_to(cr, 30, 18, 28, 24, 16, 39);
      cairo_close_path(cr);
      image_draw::set(cr, pin.colour);
      cairo_fill(cr);
      circle(cr, 16, 14, 5);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_fill(cr);
    });
  save("icon_paopao_middle_left", 30, 41, [](cairo_t* cr) { bubbleHalf(cr, true); });
  save("icon_paopao_middle_right", 30, 41, [](cairo_t* cr) { bubbleHalf(cr, false); });
  for (bool left : {true, false})
    save(left ? "icon_paopao_middle_left_highlighted" : "icon_paopao_middle_right_highlighted", 30, 41, [left](cairo_t* cr) {
      bubbleHalf(cr, left);
      cairo_rectangle(cr, 0, 0, 30, 34);
      cairo_set_source_rgba(cr, 0, 0, 0, 0.12);
      cairo_fill(cr);
    });
  save("icon_cellphone", 38, 38, [](cairo_t* cr) { cellphone(cr, 15, 0.55); });
  save("icon_cellphone2", 38, 38, [](cairo_t* cr) { cellphone(cr, 18, 0.8); });
  save("direction_wheel", 60, 60, [](cairo_t* cr) {
    // A ring with a tick every 30 degrees and the red north mark on top.
    const double c = 30;
    circle(cr, c, c, 27);
    cairo_set_source_rgba(cr, 0.16, 0.5, 0.95, 0.55);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1.5);
    for (int i = 1; i < 12; ++i) {
      const double t = i * M_PI / 6;
      cairo_move_to(cr, c + 23 * std::sin(t), c - 23 * std::cos(t));
      cairo_line_to(cr, c + 27 * std::sin(t), c - 27 * std::cos(t));
    }
    cairo_stroke(cr);
    cairo_move_to(cr, c, 0);
    cairo_line_to(cr, c + 5, 8);
    cairo_line_to(cr, c - 5, 8);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.86, 0.16, 0.14);
    cairo_fill(cr);
  });
  save("kestumap_logo", 66, 22, [](cairo_t* cr) {
    // A small red pin beside the name, on a light rounded plate.
    image_draw::roundedRect(cr, 0.5, 0.5, 65, 21, 4);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.75);
    cairo_fill(cr);
    cairo_move_to(cr, 10, 18);
    cairo_curve_to(cr, 4, 12, 4, 9, 4, 8);
    cairo_arc(cr, 10, 8, 6, M_PI, 2 * M_PI);
    cairo_curve_to(cr, 16, 9, 16, 12, 10, 18);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.88, 0.18, 0.16);
    cairo_fill(cr);
    image_draw::disc(cr, 10, 8, 2.2, {1, 1, 1});
    image_draw::set(cr, {0.2, 0.3, 0.55});
    image_draw::centredText(cr, "Sans", "kestu", 40.5, 11, 12);
  });
  return 0;
}
