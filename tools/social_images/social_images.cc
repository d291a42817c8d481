// Draws the images of KestuSocialShareSource.bundle (platform icons, edit
// screen parts, menu parts), the sample pictures the social peer serves and
// the authorisation header of KestuSocialLoginSource.bundle.
// Run it again after a change and commit its output.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/image.h"
#include "tools/image_draw/image_draw.h"

namespace fs = std::filesystem;

namespace {

// Paints small PNG images from cairo shapes at fixed pixel coordinates and writes them into a
// resource bundle's subfolders, and adds a few sample pictures in PNG, JPEG and GIF form. The
// shape helpers pass a drawing callback to save(), which makes the parent folder and encodes the
// canvas. The bundle root travels through the global gOut, so main() must set it before any bundle
// image is drawn, and it changes the root when a second bundle is asked for. The sample pictures
// take their folder as an argument and do not depend on gOut.
struct RGB {
  double r, g, b;
};

using image_draw::roundedRect;

// Root folder that icon(), line(), panel() and the direct save() calls write under. While it is
// empty, the image names resolve against the current directory.
std::string gOut;

// The caller owns the returned surface and must destroy it. Destroying the context first is fine
// because the surface has its own reference count, and the flush completes pending drawing before
// anyone reads the pixels.
cairo_surface_t* draw(int w, int h, const std::function<void(cairo_t*)>& fn) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  fn(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  return s;
}

void save(const std::string& folder, const std::string& name, int w, int h,
          const std::function<void(cairo_t*)>& fn) {
  // The name may carry a subfolder, such as "common/x.png", so the folder to create is the parent
  // of the joined path and not the root itself. An existing folder is no error.
  fs::path path = fs::path(folder) / name;
  fs::create_directories(path.parent_path());
  image_draw::writePng(path, w, h, fn);
}

void text(cairo_t* cr, const std::string& t, double cx, double cy, double size, RGB c) {
  cairo_set_source_rgb(cr, c.r, c.g, c.b);
  image_draw::centredText(cr, "DejaVu Sans", t.c_str(), cx, cy, size);
}

// cairo_fill also clears the current path, so callers can begin the next shape straight after this
// without cairo_new_path.
void fill(cairo_t* cr, RGB c, double a = 1) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, a);
  cairo_fill(cr);
}

// Writes three files per key: the plain colour, a shared grey and a darkened night version. A red
// of 0.89 becomes about 0.49 at night, and the mark dims from white to 0.85 with it.
void icon(const std::string& key, const std::string& mark, RGB colour) {
  const RGB grey{0.72, 0.72, 0.72};
  struct Variant {
    const char* suffix;
    RGB background;
    RGB markColour;
  } variants[] = {{"", colour, {1, 1, 1}},
                  {"_gray", grey, {1, 1, 1}},
                  {"_night", {colour.r * 0.55, colour.g * 0.55, colour.b * 0.55}, {0.85, 0.85, 0.85}}};
  for (const auto& v : variants)
    save(gOut, "platform_icon/KSSocialSharePlatformIcon_" + key + v.suffix + ".png", 41, 41,
         [&](cairo_t* cr) {
           roundedRect(cr, 0.5, 0.5, 40, 40, 8);
           fill(cr, v.background);
           // Marks longer than two bytes, such as "SMS" and "ALL", drop from size 17 to 11 to fit
           // the 41-pixel tile.
           text(cr, mark, 20.5, 20.5, mark.size() > 2 ? 11 : 17, v.markColour);
         });
}

void line(const std::string& name, int w, int h, RGB c) {
  save(gOut, name, w, h, [&](cairo_t* cr) {
    // The bar is one pixel thick and centred on the height. With h = 5 it fills exactly the row
    // from 2 to 3; with h = 2 it runs from 0.5 to 1.5, so antialiasing spreads it over both rows
    // at half strength.
    cairo_rectangle(cr, 0, h / 2.0 - 0.5, w, 1);
    fill(cr, c);
  });
}

void panel(const std::string& name, int w, int h, RGB background, RGB border) {
  save(gOut, name, w, h, [&](cairo_t* cr) {
    // The half-pixel inset puts the centre of the one-pixel stroke in the middle of the edge
    // pixels. At w = 30 the outline runs from 0.5 to 29.5, so the border covers whole pixels and
    // nothing is cut off.
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 4);
    cairo_set_source_rgb(cr, background.r, background.g, background.b);
    // The path has to survive the fill because the border strokes the same outline.
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, border.r, border.g, border.b);
    cairo_stroke(cr);
  });
}

// The authorisation panel's header: in both the share and the login bundle.
void authorisationImages() {
  const RGB dark{0.2, 0.2, 0.2};
  line("common/KSSocialAuthSplitLine.png", 3, 2, {0.78, 0.78, 0.78});
  save(gOut, "authorizemodal/KSSocialAuthorizeReturnButton.png", 30, 30, [&](cairo_t* cr) {
    cairo_move_to(cr, 19, 6);
    cairo_line_to(cr, 10, 15);
    cairo_line_to(cr, 19, 24);
    cairo_set_source_rgb(cr, dark.r, dark.g, dark.b);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
  });
}

void bundleImages() {
  const RGB white{1, 1, 1}, frame{0.8, 0.8, 0.8}, blue{0.31, 0.51, 0.69};
  icon("sinaweibo", "W", {0.89, 0.16, 0.17});
  icon("qqweibo", "T", {0.23, 0.6, 0.85});
  icon("qqdenglu", "Qz", {0.98, 0.73, 0.1});
  icon("renren", "R", {0.0, 0.4, 0.75});
  icon("kaixin", "K", {0.85, 0.27, 0.2});
  icon("weixin_session", "WX", {0.27, 0.75, 0.2});
  icon("weixin_timeline", "TL", {0.35, 0.7, 0.3});
  icon("qqfriend", "QQ", {0.1, 0.55, 0.9});
  icon("sms", "SMS", {0.3, 0.8, 0.35});
  icon("email", "@", {0.25, 0.5, 0.85});
  icon("copy", "CP", {0.55, 0.55, 0.6});
  icon("ravlo", "RV", {0.0, 0.65, 0.9});
  icon("multi", "ALL", {0.95, 0.45, 0.1});

  panel("editmodal/KSSocialShareEditButton.png", 30, 30, {0.98, 0.98, 0.98}, {0.7, 0.7, 0.7});
  panel("editmodal/KSSocialShareEditInput_bg.png", 30, 30, white, frame);
  save(gOut, "editmodal/KSSocialShareEditPic_bg.png", 20, 20, [&](cairo_t* cr) {
    roundedRect(cr, 1, 1, 18, 18, 3);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2);
    // The same outline is stroked twice: the thin grey line lies over the middle of the white one,
    // leaving about 0.6 pixels of white on either side.
    cairo_stroke_preserve(cr);
    cairo_set_source_rgb(cr, frame.r, frame.g, frame.b);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
  });
  panel("editmodal/KSSocialShareEditPlatform_bg.png", 30, 30, white, frame);
  save(gOut, "editmodal/KSSocialShareEditDefaultImage.png", 63, 78, [&](cairo_t* cr) {
    cairo_rectangle(cr, 0, 0, 63, 78);
    fill(cr, {0.93, 0.93, 0.93});
    cairo_move_to(cr, 8, 62);
    cairo_line_to(cr, 24, 38);
    cairo_line_to(cr, 36, 52);
    cairo_line_to(cr, 44, 44);
    cairo_line_to(cr, 56, 62);
    cairo_close_path(cr);
    fill(cr, {0.75, 0.75, 0.75});
    cairo_arc(cr, 44, 24, 6, 0, 2 * M_PI);
    fill(cr, {0.75, 0.75, 0.75});
  });
  auto badge = [&](const char* name, RGB c, bool tick) {
    save(gOut, name, 20, 20, [&](cairo_t* cr) {
      cairo_arc(cr, 10, 10, 9, 0, 2 * M_PI);
      fill(cr, c);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_set_line_width(cr, 2);
      if (tick) {
        cairo_move_to(cr, 5, 10);
        cairo_line_to(cr, 9, 14);
        cairo_line_to(cr, 15, 6);
      } else {
        cairo_move_to(cr, 10, 5);
        cairo_line_to(cr, 10, 15);
        cairo_move_to(cr, 5, 10);
        cairo_line_to(cr, 15, 10);
      }
      cairo_stroke(cr);
    });
  };
  badge("editmodal/KSSocialShareEditImageAdd.png", {0.6, 0.6, 0.6}, false);
  badge("editmodal/KSSocialShareEditImageSelected.png", {0.2, 0.6, 0.9}, true);
  auto pin = [&](const char* name, RGB c) {
    save(gOut, name, 12, 14, [&](cairo_t* cr) {
      // Cairo raises the end angle until it passes the start, so this sweeps from pi to two pi,
      // the upper half of the circle since y grows downwards. The line to (6, 13.5) and the close
      // then form the point.
      cairo_arc(cr, 6, 5, 4.5, M_PI, 0);
      cairo_line_to(cr, 6, 13.5);
      cairo_close_path(cr);
      fill(cr, c);
      cairo_arc(cr, 6, 5, 1.6, 0, 2 * M_PI);
      fill(cr, {1, 1, 1});
    });
  };
  pin("editmodal/KSSocialShareEditLocationOpen.png", blue);
  pin("editmodal/KSSocialShareEditLocationClose.png", {0.67, 0.67, 0.67});
  // Both states lie side by side, each 64 pixels wide like the switch frame image. The words sit
  // 20 pixels from the outer ends, at x = 20 and 128 - 20 = 108, not in the middle of their
  // halves.
  save(gOut, "editmodal/KSSocialShareEditSwitchBackground.png", 128, 28, [&](cairo_t* cr) {
    cairo_rectangle(cr, 0, 0, 64, 28);
    fill(cr, {0.3, 0.7, 0.35});
    cairo_rectangle(cr, 64, 0, 64, 28);
    fill(cr, {0.86, 0.86, 0.86});
    text(cr, "ON", 20, 14, 11, {1, 1, 1});
    text(cr, "OFF", 108, 14, 11, {0.45, 0.45, 0.45});
  });
  // The knob stands 37 points into its 74-point image (the list's knob offset).
  save(gOut, "editmodal/KSSocialShareEditSwitch.png", 74, 28, [&](cairo_t* cr) {
    cairo_arc(cr, 23.5, 14, 12.5, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  });
  save(gOut, "editmodal/KSSocialShareEditSwitchFrame.png", 64, 28, [&](cairo_t* cr) {
    // The radius is half the outline's height of 27, which makes both ends full semicircles.
    roundedRect(cr, 0.5, 0.5, 63, 27, 13.5);
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  });
  line("editmodal/KSSocialShareEditCellLine.png", 4, 5, {0.85, 0.85, 0.85});
  line("sharemenu_ipad/KSSocialShareMenuSplitLine_light.png", 3, 2, {0.8, 0.8, 0.8});
  line("sharemenu_ipad/KSSocialShareMenuSplitLine_dark.png", 3, 2, {0.3, 0.3, 0.3});
  line("sharemenu/KSSocialShareMenuSplitLine_light.png", 3, 2, {0.8, 0.8, 0.8});
  line("sharemenu/KSSocialShareMenuSplitLine_dark.png", 3, 2, {0.3, 0.3, 0.3});
  authorisationImages();
  save(gOut, "sharemenu/KSSocialShareMenuSide.png", 4, 4, [&](cairo_t* cr) {
    cairo_rectangle(cr, 0, 0, 4, 4);
    fill(cr, {0.9, 0.9, 0.9});
    // Painted after the full square, so the bottom row of pixels becomes a darker edge.
    cairo_rectangle(cr, 0, 3, 4, 1);
    fill(cr, {0.75, 0.75, 0.75});
  });
  save(gOut, "sharemenu/KSSocialShareMenuFooter.png", 4, 4, [&](cairo_t* cr) {
    cairo_rectangle(cr, 0, 0, 4, 4);
    fill(cr, {0.16, 0.16, 0.16});
  });
  save(gOut, "sharemenu/KSSocialShareMenuFooter_light.png", 4, 4, [&](cairo_t* cr) {
    cairo_rectangle(cr, 0, 0, 4, 4);
    fill(cr, {0.94, 0.94, 0.94});
  });
  // Button backgrounds: the button draws its own title over them.
  auto cancel = [&](const char* name, RGB bg) {
    save(gOut, name, 60, 40, [&](cairo_t* cr) {
      roundedRect(cr, 1, 1, 58, 38, 6);
      fill(cr, bg);
    });
  };
  cancel("sharemenu/KSSocialShareMenuCancel_dark_normal.png", {0.25, 0.25, 0.25});
  cancel("sharemenu/KSSocialShareMenuCancel_dark_selected.png", {0.15, 0.15, 0.15});
  cancel("sharemenu/KSSocialShareMenuCancel_light_normal.png", {0.98, 0.98, 0.98});
  cancel("sharemenu/KSSocialShareMenuCancel_light_selected.png", {0.88, 0.88, 0.88});
  auto shareIcon = [&](const char* name, RGB c) {
    save(gOut, name, 24, 24, [&](cairo_t* cr) {
      cairo_set_source_rgb(cr, c.r, c.g, c.b);
      cairo_set_line_width(cr, 2);
      cairo_move_to(cr, 6, 12);
      cairo_line_to(cr, 18, 5);
      cairo_move_to(cr, 6, 12);
      cairo_line_to(cr, 18, 19);
      cairo_stroke(cr);
      // The dots come after the stroke so that they cover the line ends.
      for (auto [x, y] : {std::pair{6, 12}, std::pair{18, 5}, std::pair{18, 19}}) {
        cairo_arc(cr, x, y, 3, 0, 2 * M_PI);
        cairo_fill(cr);
      }
    });
  };
  shareIcon("sharemenu_ipad/KSSocialShareIcon_dark.png", {0.9, 0.9, 0.9});
  shareIcon("sharemenu_ipad/KSSocialShareIcon_light.png", {0.3, 0.3, 0.3});
}

// A 2x2 GIF of four colours; every code is preceded by a clear code so all
// codes stay 3 bits wide.
std::string gif(const char* version) {
  std::string out = std::string("GIF") + version;
  // These literals contain zero bytes, so the explicit lengths are needed; without them the string
  // would end at the first zero.
  out += std::string("\x02\x00\x02\x00\xf1\x00\x00", 7);
  out += std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12);
  out += std::string("\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x00", 10);
  // With a minimum code size of 2, code 4 clears the table and code 5 ends the image; 0 to 3 are
  // the four pixels.
  std::vector<int> codes = {4, 0, 4, 1, 4, 2, 4, 3, 5};
  std::string data;
  uint32_t acc = 0;
  int bits = 0;
  for (int c : codes) {
    // Codes are packed from the lowest bit up. The first three, 4, 0 and 4, give 4 + (4 << 6) =
    // 260, so byte 0x04 goes out and one bit stays in acc for the next byte.
    acc |= static_cast<uint32_t>(c) << bits;
    bits += 3;
    while (bits >= 8) {
      data.push_back(static_cast<char>(acc & 0xff));
      acc >>= 8;
      bits -= 8;
    }
  }
  // Nine codes of 3 bits make 27 bits: three full bytes and 3 bits left over, which need a fourth
  // byte. The data comes to 04 43 71 05.
  if (bits) data.push_back(static_cast<char>(acc & 0xff));
  out.push_back('\x02');  // minimum code size
  // The block length is a single byte, so the data must stay under 256 bytes; here it is 4.
  out.push_back(static_cast<char>(data.size()));
  out += data;
  // A zero-length block ends the image data, and the next byte closes the file.
  out.push_back('\0');
  out.push_back('\x3b');
  return out;
}

// Binary mode keeps the bytes unchanged on platforms that translate line endings. The stream does
// not create folders, so the parent must exist already.
void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Draws one landscape and encodes it as both PNG and JPEG, so these two show the same scene.
void peerPictures(const std::string& folder) {
  fs::create_directories(folder);
  cairo_surface_t* s = draw(96, 64, [](cairo_t* cr) {
    cairo_rectangle(cr, 0, 0, 96, 64);
    fill(cr, {0.55, 0.8, 0.95});
    cairo_rectangle(cr, 0, 44, 96, 20);
    fill(cr, {0.35, 0.65, 0.3});
    cairo_arc(cr, 72, 18, 9, 0, 2 * M_PI);
    fill(cr, {0.98, 0.85, 0.2});
  });
  auto image = platform::ui::Image::fromCairoSurface(s);
  cairo_surface_destroy(s);
  auto png = image->pngData();
  auto jpg = image->jpegData(0.9);
  writeFile(fs::path(folder) / "pic.png", std::string(png.begin(), png.end()));
  writeFile(fs::path(folder) / "pic.jpg", std::string(jpg.begin(), jpg.end()));
  writeFile(fs::path(folder) / "pic.gif", gif("89a"));
  // The same body serves both versions because it uses no extension blocks, which came with 89a.
  writeFile(fs::path(folder) / "pic87.gif", gif("87a"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s <bundle folder> <peer picture folder> [<login bundle folder>]\n", argv[0]);
    return 2;
  }
  gOut = argv[1];
  bundleImages();
  peerPictures(argv[2]);
  if (argc == 4) {
    // Redirects the second run of authorisationImages() to the login bundle; bundleImages() has
    // already written the same files to the first one.
    gOut = argv[3];
    authorisationImages();
  }
  return 0;
}
