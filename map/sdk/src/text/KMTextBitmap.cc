/*
 * Turns UTF-16 labels into pixels and GL textures with Pango and Cairo. Render does the main work:
 * it measures the text, chooses power-of-two sides, draws background, halo and text in that order,
 * and converts the result to RGBA. DrawTextToBitmap uploads those pixels, CreateTextBitmap wraps
 * it for the map layers, and RenderTextPixels hands out the same pixels without using GL.
 * Measuring and drawing share MakeLayout, so both use the same font settings. InstallTextBridge
 * registers the entry points with the layers.
 */
#include "map/sdk/src/text/KMTextBitmap.h"

#include <pango/pangocairo.h>
#include <sys/statvfs.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "map/engine/dev/src/app/map/layers/GLUtils.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/font.h"

namespace kmk {

namespace {

constexpr unsigned short kBackslash = 92;

// Counts the units before the terminating zero, so the text must have one.
size_t Length(const unsigned short* t) {
  size_t n = 0;
  while (t[n]) ++n;
  return n;
}

// UTF-8 of the first n units (a lone surrogate becomes U+FFFD).
std::string Utf8(const unsigned short* t, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = t[i];
    // A high surrogate joins the low one after it: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
    // = 0x1F600. The bound on i + 1 matters for prefixes: one that ends between the halves sees a
    // lone surrogate and must not read past n.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (t[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | c >> 6));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | c >> 12));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | c >> 18));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Owns the Pango and Cairo objects of one drawing and releases them users first: layout, context,
// surface. Members left null are skipped, so a partly filled Layout can be dropped at any point.
struct Layout {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  PangoLayout* layout = nullptr;
  ~Layout() {
    if (layout) g_object_unref(layout);
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }
};

// A layout of the text in the label font on `cr` (a scratch context when null).
void MakeLayout(Layout& l, cairo_t* cr, const std::string& text, uint32_t fontSize) {
  if (!cr) {
    l.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    l.cr = cairo_create(l.surface);
    cr = l.cr;
  }
  cairo_font_options_t* fo = cairo_font_options_create();
  // Without metric hinting the advances are not rounded to whole pixels, so widths scale evenly
  // with the font size.
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
  l.layout = pango_cairo_create_layout(cr);
  PangoContext* pc = pango_layout_get_context(l.layout);
  pango_cairo_context_set_font_options(pc, fo);
  // At 72 dots per inch one point is one pixel.
  pango_cairo_context_set_resolution(pc, 72);
  // The context was altered after the layout had been created from it; Pango has to be told, or
  // the layout may keep using what it worked out before.
  pango_layout_context_changed(l.layout);
  cairo_font_options_destroy(fo);
  platform::ui::Font font = platform::ui::Font::fontWithName_size("STHeitiSC-Medium", fontSize);
  PangoFontDescription* d = pango_font_description_from_string(font.pangoDescription().c_str());
  // Replaces whatever size the description string carries. Pango counts in 1/1024 units, so size
  // 12 becomes 12288.
  pango_font_description_set_absolute_size(d, static_cast<double>(fontSize) * PANGO_SCALE);
  pango_layout_set_font_description(l.layout, d);
  pango_font_description_free(d);
  pango_layout_set_text(l.layout, text.c_str(), static_cast<int>(text.size()));
}

// Lays the text out on a 1 x 1 scratch surface, as measuring needs a context but no room to draw.
// The logical extents are used, not the inked ones, so spaces and full line height count.
void Measure(const std::string& text, uint32_t fontSize, double* w, double* h) {
  Layout l;
  MakeLayout(l, nullptr, text, fontSize);
  PangoRectangle logical;
  pango_layout_get_extents(l.layout, nullptr, &logical);
  *w = static_cast<double>(logical.width) / PANGO_SCALE;
  *h = static_cast<double>(logical.height) / PANGO_SCALE;
}

// Rounds the base-2 logarithm up: 100 gives 6.64, then 7, and a side of 128. A size of 0 has no
// finite logarithm and returns 0, as does an exponent above 16; Render takes 0 as failure. Sizes
// below 1 still get a side of 1.
uint32_t TextureSide(double size) {
  double e = std::ceil(std::log(static_cast<float>(size)) / 0.6931471805599453);
  if (!std::isfinite(e)) return 0;
  if (e < 0) e = 0;
  if (e > 16) return 0;  // beyond any texture
  return 1u << static_cast<unsigned>(e);
}

// Unpacks red from the lowest byte up to alpha in the highest: 0x80FF0000 is blue at about half
// opacity.
void SetColor(cairo_t* cr, uint32_t c) {
  cairo_set_source_rgba(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0,
                        ((c >> 24) & 0xFF) / 255.0);
}

// Sizes, and with `pixels` the RGBA bitmap; false when no bitmap context.
bool Render(const unsigned short* text, uint32_t f, uint32_t textColor, uint32_t haloColor, uint32_t backColor,
            uint32_t haloWidth, uint32_t* outW, uint32_t* outH, uint32_t* outTW, uint32_t* outTH,
            std::vector<unsigned char>* pixels) {
  size_t n = Length(text);
  std::vector<unsigned short> units(text, text + n);
  double w = 0, h = 0;
  Measure(Utf8(units.data(), n), f, &w, &h);
  int p = -1;
  for (size_t i = 0; i < n; ++i)
    if (units[i] == kBackslash) {
      p = static_cast<int>(i);
      break;
    }
  // With a line break the measured size is replaced by an estimate that takes every unit as one
  // font size wide. For AB\CDE at size 20 the longest line is 4, as later lines count their
  // leading backslash, so w = 4 * 20 + 10 = 90 and h = 10 + 40 = 50, giving a 128 x 64 texture.
  if (p >= 0) {
    uint32_t longest = static_cast<uint32_t>(p);
    // Room for the two lines that one backslash makes, plus half a line; each further backslash
    // adds one font size.
    uint32_t height = f / 2 + 2 * f;
    for (;;) {
      int q = -1;
      for (size_t i = static_cast<size_t>(p) + 1; i < n; ++i)
        if (units[i] == kBackslash) {
          q = static_cast<int>(i);
          break;
        }
      // A found backslash lies after p and so is at least 1; only the -1 of a finished search ends
      // the loop.
      if (q < 1) break;
      longest = std::max(longest, static_cast<uint32_t>(q - p));
      height += f;
      p = q;
    }
    // The last line too: from its backslash to the end of the text.
    longest = std::max(longest, static_cast<uint32_t>(n - static_cast<size_t>(p)));
    w = static_cast<double>(longest) * f + f / 2;
    h = height;
  }
  // Done in the local copy, after the backslashes have been counted; the caller's text is not
  // touched. Pango breaks lines at the newline.
  for (auto& u : units)
    if (u == kBackslash) u = 10;
  uint32_t tw = TextureSide(w), th = TextureSide(h);
  // The reported size drops the fraction, while the texture sides come from the unrounded values
  // and so still hold the whole text.
  if (outW) *outW = static_cast<uint32_t>(w);
  if (outH) *outH = static_cast<uint32_t>(h);
  if (outTW) *outTW = tw;
  if (outTH) *outTH = th;
  if (tw == 0 || th == 0) return false;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(tw), static_cast<int>(th));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  Layout l;
  l.surface = surface;
  l.cr = cairo_create(surface);
  cairo_t* cr = l.cr;
  // A fully transparent background needs no fill, since a new Cairo image surface starts cleared.
  if ((backColor >> 24) != 0) {
    SetColor(cr, backColor);
    cairo_rectangle(cr, 0, 0, tw, th);
    cairo_fill(cr);
  }
  MakeLayout(l, cr, Utf8(units.data(), n), f);
  // Gives the centring a box of the text's own width, not the texture's, so the label stays in the
  // top left w x h part of the texture. A line wider than the box wraps, between words if
  // possible, otherwise inside one.
  pango_layout_set_width(l.layout, static_cast<int>(w * PANGO_SCALE));
  pango_layout_set_wrap(l.layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_alignment(l.layout, PANGO_ALIGN_CENTER);
  auto draw = [&](double dx, double dy) {
    cairo_move_to(cr, dx, dy);
    pango_cairo_show_layout(cr, l.layout);
  };
  // haloWidth only switches the halo on or off; its value does not change the shift.
  if (haloWidth != 0 && (haloColor >> 24) != 0) {
    // The halo: the text filled in the halo colour eight times, shifted by
    // two pixels to every side and corner, below the text itself.
    SetColor(cr, haloColor);
    const double offsets[8][2] = {{0, 2}, {2, 0}, {0, -2}, {-2, 0}, {2, 2}, {2, -2}, {-2, -2}, {-2, 2}};
    for (const auto& o : offsets) draw(o[0], o[1]);
  }
  SetColor(cr, textColor);
  draw(0, 0);
  // Cairo must finish pending drawing before the surface's memory is read directly.
  cairo_surface_flush(surface);
  if (pixels) {
    pixels->assign(static_cast<size_t>(tw) * th * 4, 0);
    const unsigned char* src = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (uint32_t y = 0; y < th; ++y)
      for (uint32_t x = 0; x < tw; ++x) {
        uint32_t v;
        // Each Cairo pixel is a native 32-bit word with alpha on top, so reading it whole and
        // shifting works for either byte order. Opaque red, 0xFFFF0000, becomes the bytes 255, 0,
        // 0, 255. Rows are stepped by the stride, which Cairo may make longer than tw * 4. The
        // colours stay premultiplied.
        std::memcpy(&v, src + static_cast<size_t>(y) * stride + x * 4, 4);
        unsigned char* d = &(*pixels)[(static_cast<size_t>(y) * tw + x) * 4];
        uint8_t a = static_cast<uint8_t>(v >> 24);
        // Untouched pixels stay transparent white, so filtering at the
        // glyphs' edges does not darken them.
        d[0] = a ? static_cast<uint8_t>(v >> 16) : 255;
        d[1] = a ? static_cast<uint8_t>(v >> 8) : 255;
        d[2] = a ? static_cast<uint8_t>(v) : 255;
        d[3] = a;
      }
  }
  return true;
}

}  // namespace

// Expects a non-null text, as Render counts its units at once. The texture id is written only
// after a bitmap was made; on failure the caller's old value stays.
uint32_t DrawTextToBitmap(uint32_t* textureId, const unsigned short* text, uint32_t fontSize, uint32_t,
                          uint32_t* width, uint32_t* height, uint32_t* textureWidth, uint32_t* textureHeight,
                          uint32_t textColor, uint32_t haloColor, uint32_t backgroundColor, uint32_t haloWidth) {
  std::vector<unsigned char> pixels;
  uint32_t tw = 0, th = 0;
  const bool made =
      Render(text, fontSize, textColor, haloColor, backgroundColor, haloWidth, width, height, &tw, &th, &pixels);
  // The sizes are written also when no bitmap could be made.
  if (textureWidth) *textureWidth = tw;
  if (textureHeight) *textureHeight = th;
  if (!made) return 0xFFFFFFFFu;
  GLuint name = 0;
  if (_kestu_framework::GetGLBufferObjectsFlag())
    _kestu_framework::CreateTextureMipmapped(&name, GL_RGBA, static_cast<GLsizei>(tw), static_cast<GLsizei>(th),
                                             GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  else
    _kestu_framework::CreateTextureRGBA(&name, GL_RGBA, static_cast<GLsizei>(tw), static_cast<GLsizei>(th), GL_RGBA,
                                        GL_UNSIGNED_BYTE, pixels.data());
  if (textureId) *textureId = name;
  return name;
}

uint32_t CreateTextBitmap(uint32_t* textureId, const unsigned short* text, uint32_t fontSize, uint32_t fontSize2,
                          uint32_t* width, uint32_t* height, uint32_t* textureWidth, uint32_t* textureHeight,
                          uint32_t textColor, uint32_t haloColor, uint32_t backgroundColor, uint32_t haloWidth) {
  // The check belongs here because DrawTextToBitmap does not make it.
  if (!text || !text[0]) return 0;
  uint32_t r = DrawTextToBitmap(textureId, text, fontSize, fontSize2, width, height, textureWidth, textureHeight,
                                textColor, haloColor, backgroundColor, haloWidth);
  // A bitmap that could not be made has no texture: never an old id.
  return r == 0xFFFFFFFFu ? 0 : r;
}

int MeasureTextSize(const unsigned short* text, uint32_t fontSize, uint16_t* widths) {
  if (!text || !widths) return 0;
  size_t n = Length(text);
  // Lays out every prefix anew instead of adding up single widths, so kerning and shaping count;
  // the work grows with the square of the length. widths needs room for one entry per unit.
  // Fractions are dropped: 12.8 is stored as 12.
  for (size_t i = 1; i <= n; ++i) {
    double w = 0, h = 0;
    Measure(Utf8(text, i), fontSize, &w, &h);
    widths[i - 1] = static_cast<uint16_t>(w);
  }
  return 1;
}

// On success the caller owns the buffer, which comes from malloc and must be released with free().
bool RenderTextPixels(const unsigned short* text, uint32_t fontSize, uint32_t textColor, uint32_t haloColor,
                      uint32_t backgroundColor, uint32_t haloWidth, uint32_t* width, uint32_t* height,
                      uint32_t* textureWidth, uint32_t* textureHeight, unsigned char** pixels) {
  if (!text || !text[0] || !pixels) return false;
  std::vector<unsigned char> buffer;
  if (!Render(text, fontSize, textColor, haloColor, backgroundColor, haloWidth, width, height, textureWidth,
              textureHeight, &buffer))
    return false;
  *pixels = static_cast<unsigned char*>(std::malloc(buffer.size()));
  if (!*pixels) return false;
  std::memcpy(*pixels, buffer.data(), buffer.size());
  return true;
}

void InstallTextBridge() { _kestu_framework::SetTextBridge(&CreateTextBitmap, &MeasureTextSize); }

}  // namespace kmk

int64_t UIDevice_Helper::availableDiskSpace() {
  struct statvfs s {};
  if (statvfs(platform::foundation::Sandbox::home().c_str(), &s) != 0) return -1;
  // f_bavail counts blocks of f_frsize bytes that unprivileged processes may use. Both are widened
  // first, so the product is made in 64 bits.
  return static_cast<int64_t>(s.f_frsize) * static_cast<int64_t>(s.f_bavail);
}
