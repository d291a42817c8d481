// Draws the account kit's images (page skin, navigation bar, page-not-found
// picture, the fill-user-name screen's parts) and writes the skin's stylesheet. Run it again after a change and
// commit its output.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tools/image_draw/image_draw.h"

namespace fs = std::filesystem;

namespace {

using image_draw::roundedRect;

// Set once by main, before the first save call; save reads it to place each picture.
std::string gOut;

void save(const std::string& name, int w, int h, const std::function<void(cairo_t*)>& fn) {
  image_draw::writePng(fs::path(gOut) / name, w, h, fn);
}

// Takes no colour, so a caller sets the cairo source first.
void centredText(cairo_t* cr, const char* t, double cx, double cy, double size) {
  image_draw::centredText(cr, "DejaVu Sans", t, cx, cy, size);
}

// The gradient runs from y = 0 to y = h, so every column shades alike. cairo_set_source keeps its
// own reference to the pattern, which is why the one created here is released at the end.
void barGradient(cairo_t* cr, int w, int h) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.20, 0.62, 0.95);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.10, 0.45, 0.82);
  cairo_set_source(cr, p);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

// shade is the opacity of the blue fill. The fill preserves the path so that the stroke can
// outline the same shape; the 2-wide line straddles the edge, reaching from 1 to 99 across and 1
// to 57 down, inside the 100 x 58 picture.
void backButton(cairo_t* cr, double shade) {
  roundedRect(cr, 2, 2, 96, 54, 10);
  cairo_set_source_rgba(cr, 0.05, 0.30, 0.60, shade);
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.5);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: account-images <resources>\n");
    return 2;
  }
  gOut = argv[1];
  fs::create_directories(gOut);

  save("pexo-nav-top-logo.png", 120, 40, [](cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_arc(cr, 20, 20, 14, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.12, 0.50, 0.88);
    centredText(cr, "W", 20, 20, 18);
    // Back to white, or the word would come out in the blue of the letter on the disc.
    cairo_set_source_rgb(cr, 1, 1, 1);
    centredText(cr, "Wendrel", 78, 20, 16);
  });
  save("pexo-nav-back-btn-bg.png", 100, 58, [](cairo_t* cr) { backButton(cr, 0.6); });
  save("file_tital_bj@2x.png", 640, 88, [](cairo_t* cr) { barGradient(cr, 640, 88); });
  save("file_tital_back_but@2x.png", 100, 58, [](cairo_t* cr) { backButton(cr, 0.45); });
  save("file_tital_back_but_press@2x.png", 100, 58, [](cairo_t* cr) { backButton(cr, 0.85); });
  save("pexo_404@2x.png", 240, 200, [](cairo_t* cr) {
    cairo_set_source_rgb(cr, 0.85, 0.87, 0.90);
    roundedRect(cr, 20, 10, 200, 130, 16);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.45, 0.50, 0.58);
    centredText(cr, "404", 120, 75, 56);
    centredText(cr, "page not found", 120, 170, 20);
  });

  // The fill-user-name screen.
  auto badge = [](double r, double g, double b, const char* glyph) {
    // Captures by value, because the returned function runs after badge has returned and its
    // parameters are gone.
    return [=](cairo_t* cr) {
      cairo_set_source_rgb(cr, r, g, b);
      cairo_arc(cr, 15, 15, 13, 0, 2 * M_PI);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 1, 1, 1);
      centredText(cr, glyph, 15, 15, 18);
    };
  };
  save("Wendrel_icon02@2x.png", 30, 30, badge(0.12, 0.50, 0.88, "i"));
  save("alert_icon@2x.png", 30, 30, badge(0.90, 0.20, 0.20, "!"));
  save("Wendrel_input@2x.png", 608, 88, [](cairo_t* cr) {
    roundedRect(cr, 2, 2, 604, 84, 12);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // Fill before stroke: the inner half of the border lies over the white and would be hidden the
    // other way round.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.80, 0.82, 0.85);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  });
  save("Wendrel_btn_normal@2x.png", 608, 88, [](cairo_t* cr) {
    roundedRect(cr, 0, 0, 608, 88, 12);
    cairo_set_source_rgb(cr, 0.12, 0.50, 0.88);
    cairo_fill(cr);
  });
  for (int i = 1; i <= 12; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "loading_%02d@2x.png", i);
    save(name, 24, 24, [i](cairo_t* cr) {
      for (int k = 0; k < 12; ++k) {
        // Spokes stand 30 degrees apart and each picture turns them one place further. In picture
        // 1 the brightest, k = 11, is at 12 * 30 = 360 degrees, pointing right; picture 12 is one
        // step short of that, so the cycle repeats without a jump.
        double a = (k + i) * M_PI / 6;
        // Opacity climbs from 0.15 at k = 0 to 1 at k = 11, giving the fading tail.
        cairo_set_source_rgba(cr, 1, 1, 1, 0.15 + 0.85 * k / 11.0);
        cairo_set_line_width(cr, 2.5);
        cairo_move_to(cr, 12 + 5 * std::cos(a), 12 + 5 * std::sin(a));
        cairo_line_to(cr, 12 + 10 * std::cos(a), 12 + 10 * std::sin(a));
        cairo_stroke(cr);
      }
    });
  }

  std::ofstream css(fs::path(gOut) / "pexo-custom-style.css");
  // Background sizes are half the pixels of the pictures drawn above: 120 x 40 becomes 60 x 20,
  // and 100 x 58 becomes 50 x 29. The bracketed names go into the file literally.
  css << ".wendrel-header{background:#1f7fe0;height:44px}"
         ".wendrel-header .logo{background:url([wendrel_header_logo_img]) no-repeat center;background-size:60px 20px}"
         ".wendrel-header .back{background:url([wendrel_header_back_btn_bg_img]) no-repeat;background-size:50px 29px}"
         "body{background:#f7f7f7;color:#333}\n";
  return css ? 0 : 1;
}
