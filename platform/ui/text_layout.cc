/*
 * Lays out, measures and draws styled text, and maps font names to the families and weights that
 * Pango gets. Measuring, line counting, caret queries, font metrics and drawing all go through
 * makeLayout, so they share the same wrapping, truncation and hinting rules. Queries build their
 * layout on a per-thread context, while drawText builds one on the caller's context. Run ranges
 * arrive in UTF-16 units and become byte offsets before Pango sees them; the caret functions work
 * in byte indices throughout.
 */
#include "platform/ui/text_layout.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <vector>

// Fontconfig, Pango and GTK keep process-wide caches that are never freed;
// they are not leaks of ours.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\n"
         "leak:libpangocairo-1.0.so\nleak:libcairo.so\nleak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\nleak:libharfbuzz.so\nleak:libfreetype.so\n"
         // GTK and the display libraries of a window on a display.
         "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libgio-2.0.so\nleak:libX11.so\n"
         "leak:libatk-1.0.so\nleak:libatk-bridge-2.0.so\nleak:libatspi.so\nleak:libdbus-1.so\n"
         "leak:libgdk_pixbuf-2.0.so\nleak:libgmodule-2.0.so\nleak:libepoxy.so\n"
         "leak:libxkbcommon.so\nleak:libXi.so\nleak:libfribidi.so\n"
         // The web engine's (platform/ui/web).
         "leak:libjavascriptcoregtk-4.1.so\nleak:libwebkit2gtk-4.1.so\nleak:libsoup-3.0.so\n";
}
#endif

namespace platform::ui {

namespace {

const char* kCjkFamily = "WenQuanYi Micro Hei";

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Picks the weight from the first matching group of substrings, ignoring case: bold kinds, then
// medium, then light. A name holding both "bold" and "light" is therefore bold, and one with no
// match is regular.
FontWeight weightFromName(const std::string& name) {
  std::string n = lower(name);
  if (n.find("bold") != std::string::npos || n.find("heavy") != std::string::npos ||
      n.find("black") != std::string::npos || n.find("semibold") != std::string::npos)
    return FontWeight::bold;
  if (n.find("medium") != std::string::npos) return FontWeight::medium;
  if (n.find("light") != std::string::npos || n.find("thin") != std::string::npos)
    return FontWeight::light;
  return FontWeight::regular;
}

std::string familyForName(const std::string& name) {
  std::string n = lower(name);
  // Monospaced names keep a monospaced face; everything else gets the CJK sans
  // family, which also covers Latin text.
  if (n.find("courier") != std::string::npos || n.find("menlo") != std::string::npos ||
      n.find("mono") != std::string::npos)
    return "WenQuanYi Micro Hei Mono";
  return kCjkFamily;
}

// A per-thread Cairo context for measuring.
cairo_t* measuringContext() {
  struct Holder {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(s);
    ~Holder() {
      cairo_destroy(cr);
      cairo_surface_destroy(s);
    }
  };
  // Built on a thread's first call and destroyed when that thread ends, so callers must not
  // destroy the context or hand it to another thread.
  thread_local Holder h;
  return h.cr;
}

struct LayoutDeleter {
  void operator()(PangoLayout* l) const { g_object_unref(l); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

PangoFontDescription* describe(const Font& f) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, f.familyName().c_str());
  // An absolute size is not scaled by the resolution: 12 points become 12 * 1024 = 12288 Pango
  // units.
  pango_font_description_set_absolute_size(d, f.pointSize() * PANGO_SCALE);
  PangoWeight w = PANGO_WEIGHT_NORMAL;
  switch (f.weight()) {
    case FontWeight::bold: w = PANGO_WEIGHT_BOLD; break;
    case FontWeight::medium: w = PANGO_WEIGHT_MEDIUM; break;
    case FontWeight::light: w = PANGO_WEIGHT_LIGHT; break;
    default: break;
  }
  pango_font_description_set_weight(d, w);
  return d;
}

// Maps 0..1 to Pango's 16-bit colour range, clamping first so that out-of-range input cannot wrap:
// 0.5 gives 32768 and 1.2 gives 65535.
guint16 channel(double v) { return static_cast<guint16>(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); }

LayoutPtr makeLayout(cairo_t* cr, const std::string& text, const TextStyle& st, double width) {
  // Metrics without hinting, so sizes do not depend on the device scale.
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
  LayoutPtr layout(pango_cairo_create_layout(cr));
  PangoContext* pc = pango_layout_get_context(layout.get());
  pango_cairo_context_set_font_options(pc, fo);
  pango_cairo_context_set_resolution(pc, 72);
  // The layout must be told that its context changed, or it could keep results computed with the
  // earlier options.
  pango_layout_context_changed(layout.get());
  cairo_font_options_destroy(fo);

  PangoFontDescription* d = describe(st.font);
  pango_layout_set_font_description(layout.get(), d);
  pango_font_description_free(d);
  pango_layout_set_text(layout.get(), text.c_str(), static_cast<int>(text.size()));

  // For a numberOfLines of zero or more this comes down to numberOfLines != 1: a limit of two
  // lines wraps even in a truncating or clipping mode.
  bool wraps = st.numberOfLines != 1 && (st.lineBreakMode == LineBreakMode::byWordWrapping ||
                                         st.lineBreakMode == LineBreakMode::byCharWrapping ||
                                         st.numberOfLines > 1 || st.numberOfLines == 0);
  if (width > 0 && (wraps || st.lineBreakMode != LineBreakMode::byClipping))
    pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
  // WORD_CHAR breaks between words but splits a word that is wider than the whole line.
  pango_layout_set_wrap(layout.get(), st.lineBreakMode == LineBreakMode::byCharWrapping
                                          ? PANGO_WRAP_CHAR
                                          : PANGO_WRAP_WORD_CHAR);
  PangoEllipsizeMode el = PANGO_ELLIPSIZE_NONE;
  switch (st.lineBreakMode) {
    case LineBreakMode::byTruncatingHead: el = PANGO_ELLIPSIZE_START; break;
    case LineBreakMode::byTruncatingTail: el = PANGO_ELLIPSIZE_END; break;
    case LineBreakMode::byTruncatingMiddle: el = PANGO_ELLIPSIZE_MIDDLE; break;
    default: break;
  }
  if (width > 0 && st.numberOfLines > 0) {
    // Limit the lines; the last one is ellipsised (or cut) at the width.
    if (el == PANGO_ELLIPSIZE_NONE) el = PANGO_ELLIPSIZE_END;
    // Ellipsizing needs a layout width, so a clipped single line, whose width is reset to -1
    // below, is not shortened by this.
    pango_layout_set_ellipsize(layout.get(), el);
    // A negative height is a count of lines per paragraph, not a length: a limit of 2 is passed as
    // -2.
    pango_layout_set_height(layout.get(), -st.numberOfLines);
  } else if (width > 0 && el != PANGO_ELLIPSIZE_NONE && st.numberOfLines == 1) {
    pango_layout_set_ellipsize(layout.get(), el);
  }
  if (!wraps && width <= 0) pango_layout_set_width(layout.get(), -1);
  // drawText recognises the -1 and aligns such a line itself.
  if (st.numberOfLines == 1 && width > 0 && st.lineBreakMode == LineBreakMode::byClipping)
    pango_layout_set_width(layout.get(), -1);

  switch (st.alignment) {
    case TextAlignment::center: pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER); break;
    case TextAlignment::right: pango_layout_set_alignment(layout.get(), PANGO_ALIGN_RIGHT); break;
    case TextAlignment::justified:
      pango_layout_set_justify(layout.get(), TRUE);
      pango_layout_set_alignment(layout.get(), PANGO_ALIGN_LEFT);
      break;
    default: pango_layout_set_alignment(layout.get(), PANGO_ALIGN_LEFT); break;
  }
  if (st.lineSpacing > 0) pango_layout_set_spacing(layout.get(), static_cast<int>(st.lineSpacing * PANGO_SCALE));

  PangoAttrList* attrs = pango_attr_list_new();
  for (const TextRun& run : st.runs) {
    // Offsets past the end are clamped, so a run wholly beyond the text comes out empty and is
    // skipped below.
    guint start = static_cast<guint>(utf16ToByteOffset(text, run.location));
    guint end = static_cast<guint>(utf16ToByteOffset(text, run.location + run.length));
    if (end <= start) continue;
    auto add = [&](PangoAttribute* a) {
      a->start_index = start;
      a->end_index = end;
      // The list takes ownership of the attribute, so it is not freed here.
      pango_attr_list_insert(attrs, a);
    };
    if (run.color) {
      add(pango_attr_foreground_new(channel(run.color->r), channel(run.color->g), channel(run.color->b)));
      add(pango_attr_foreground_alpha_new(channel(run.color->a)));
    }
    if (run.font) {
      PangoFontDescription* fd = describe(*run.font);
      add(pango_attr_font_desc_new(fd));
      pango_font_description_free(fd);
    }
    if (run.underline) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  }
  pango_layout_set_attributes(layout.get(), attrs);
  pango_attr_list_unref(attrs);
  return layout;
}

}  // namespace

// Walks the text by the length each lead byte announces and counts a four-byte character as two
// units, its surrogate pair. With 'a', a four-byte character and 'b', 3 units give byte 5; 2 units
// fall inside the pair and also give byte 5, so valid text is not split within a character.
size_t utf16ToByteOffset(const std::string& text, size_t units) {
  size_t i = 0, u = 0;
  while (i < text.size() && u < units) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    u += len == 4 ? 2 : 1;
    i += len;
  }
  // A sequence cut short at the end can carry i beyond the text.
  return std::min(i, text.size());
}

Font Font::fontWithName_size(const std::string& name, double pointSize) {
  if (name.empty()) return systemFontOfSize(pointSize);
  return Font(name, familyForName(name), pointSize, weightFromName(name));
}

Font Font::systemFontOfSize(double pointSize) {
  return Font(".SFUIText", kCjkFamily, pointSize, FontWeight::regular);
}

Font Font::boldSystemFontOfSize(double pointSize) {
  return Font(".SFUIText-Bold", kCjkFamily, pointSize, FontWeight::bold);
}

Font Font::fontWithSize(double pointSize) const {
  Font f = *this;
  f.size_ = pointSize;
  return f;
}

std::string Font::pangoDescription() const {
  PangoFontDescription* d = describe(*this);
  char* s = pango_font_description_to_string(d);
  std::string out = s;
  g_free(s);
  pango_font_description_free(d);
  return out;
}

namespace {
// Descent is negative below the baseline, so ascent - descent equals height: a baseline at 14 in a
// line of 19 gives a descent of -5.
struct Metrics {
  double ascent, descent, height;
};
// Lays out a short sample on one unbounded line and reads the logical box, which follows the
// font's line metrics rather than the ink. Nothing is cached, so each getter below pays for a
// fresh layout.
Metrics metricsOf(const Font& f) {
  TextStyle st;
  st.font = f;
  LayoutPtr l = makeLayout(measuringContext(), "Hg", st, 0);
  PangoRectangle ink, logical;
  pango_layout_get_extents(l.get(), &ink, &logical);
  double base = pango_layout_get_baseline(l.get()) / double(PANGO_SCALE);
  double h = logical.height / double(PANGO_SCALE);
  return {base, base - h, h};
}
}  // namespace

double Font::ascender() const { return metricsOf(*this).ascent; }
double Font::descender() const { return metricsOf(*this).descent; }
double Font::lineHeight() const { return metricsOf(*this).height; }

Size measureText(const std::string& text, const TextStyle& style, double maxWidth) {
  if (text.empty()) return {0, 0};
  LayoutPtr l = makeLayout(measuringContext(), text, style, maxWidth);
  PangoRectangle logical;
  pango_layout_get_extents(l.get(), nullptr, &logical);
  double w = std::ceil(logical.width / double(PANGO_SCALE));
  double h = std::ceil(logical.height / double(PANGO_SCALE));
  // A clipped line is laid out without a width and can exceed the limit: 130.2 against a maxWidth
  // of 99.5 rounds to 131 and is cut to 100.
  if (maxWidth > 0) w = std::min(w, std::ceil(maxWidth));
  return {w, h};
}

int countLines(const std::string& text, const TextStyle& style, double maxWidth) {
  if (text.empty()) return 0;
  LayoutPtr l = makeLayout(measuringContext(), text, style, maxWidth);
  return pango_layout_get_line_count(l.get());
}

// Needs no case for empty text: Pango still lays out one line, whose height the caret takes. An
// index past the end is taken as the end.
Rect caretRectInText(const std::string& text, const TextStyle& style, double width, size_t index) {
  LayoutPtr l = makeLayout(measuringContext(), text, style, width);
  PangoRectangle pos;
  pango_layout_get_cursor_pos(l.get(), int(std::min(index, text.size())), &pos, nullptr);
  return Rect(pos.x / double(PANGO_SCALE), pos.y / double(PANGO_SCALE), 1, pos.height / double(PANGO_SCALE));
}

// Finds the caret's line and x, moves by whole lines and asks that line for the character at the
// same x. Width and style must be those used for drawing, or the lines break elsewhere.
size_t caretIndexOnOtherLine(const std::string& text, const TextStyle& style, double width, size_t index,
                             int lines) {
  LayoutPtr l = makeLayout(measuringContext(), text, style, width);
  int line = 0, x = 0;
  pango_layout_index_to_line_x(l.get(), int(std::min(index, text.size())), FALSE, &line, &x);
  int target = line + lines;
  if (target < 0) return 0;
  if (target >= pango_layout_get_line_count(l.get())) return text.size();
  PangoLayoutLine* pl = pango_layout_get_line_readonly(l.get(), target);
  int at = 0, trailing = 0;
  pango_layout_line_x_to_index(pl, x, &at, &trailing);
  const char* p = text.c_str() + at;
  // A hit on the far half of a character reports its index and a count of characters to step over,
  // so the caret lands after it. The loop stops at the terminating null.
  for (; trailing > 0 && *p; --trailing) p = g_utf8_next_char(p);
  // Never past the line's own end (its line break belongs to the next move).
  size_t end = size_t(pl->start_index + pl->length);
  return std::min(size_t(p - text.c_str()), end);
}

namespace {

uint64_t g_overlappingGlyphs = 0;

// True when the ink of two glyphs of the layout, drawn with its top left at
// the current point of cr, reaches into one device pixel.
bool glyphInksShareAPixel(cairo_t* cr, PangoLayout* layout) {
  // Compares boxes of whole pixels around each cluster's ink, not outlines, so the answer can be
  // true for glyphs whose shapes miss each other.
  double ox = 0, oy = 0;
  cairo_get_current_point(cr, &ox, &oy);
  struct Box {
    long x0, y0, x1, y1;
  };
  std::vector<Box> boxes;
  PangoLayoutIter* it = pango_layout_get_iter(layout);
  do {
    PangoRectangle ink;
    pango_layout_iter_get_cluster_extents(it, &ink, nullptr);
    // In a do-while, continue still runs the condition, so the iterator moves on past blanks.
    if (ink.width <= 0 || ink.height <= 0) continue;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool first = true;
    // Bit 0 of corner picks the right side, bit 1 the bottom. All four are needed because a
    // rotation can put any of them at an extreme.
    for (int corner = 0; corner < 4; ++corner) {
      double x = ox + (ink.x + (corner & 1 ? ink.width : 0)) / double(PANGO_SCALE);
      double y = oy + (ink.y + (corner & 2 ? ink.height : 0)) / double(PANGO_SCALE);
      cairo_user_to_device(cr, &x, &y);
      minX = first ? x : std::min(minX, x);
      maxX = first ? x : std::max(maxX, x);
      minY = first ? y : std::min(minY, y);
      maxY = first ? y : std::max(maxY, y);
      first = false;
    }
    // The pixels its outline touches, with room for the glyph's place
    // being rounded to a part of a pixel.
    boxes.push_back({long(std::floor(minX - 0.25)), long(std::floor(minY - 0.25)), long(std::ceil(maxX + 0.25)),
                     long(std::ceil(maxY + 0.25))});
  } while (pango_layout_iter_next_cluster(it));
  pango_layout_iter_free(it);
  // Up to 400 boxes means at most 79800 pairs; longer texts are reported as overlapping without
  // the quadratic test.
  if (boxes.size() > 400) return true;
  // Boxes are half-open, so neighbours that only touch do not count. Ink from 10.4 to 17.6 fills
  // 10 to 18; a next ink starting at 18.3 begins at pixel 18 and is clear, one at 18.1 begins at
  // 17 and overlaps.
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = i + 1; j < boxes.size(); ++j)
      if (boxes[i].x0 < boxes[j].x1 && boxes[j].x0 < boxes[i].x1 && boxes[i].y0 < boxes[j].y1 &&
          boxes[j].y0 < boxes[i].y1)
        return true;
  return false;
}

}  // namespace

uint64_t overlappingGlyphsDrawCount() { return g_overlappingGlyphs; }

void drawText(cairo_t* cr, const std::string& text, const TextStyle& style, const Rect& rect) {
  if (text.empty()) return;
  LayoutPtr l = makeLayout(cr, text, style, rect.width());
  cairo_save(cr);
  cairo_set_source_rgba(cr, style.color.r, style.color.g, style.color.b, style.color.a);
  double x = rect.x();
  if (rect.width() <= 0 || pango_layout_get_width(l.get()) < 0) {
    // Unbounded layouts are aligned by hand within the rectangle.
    PangoRectangle logical;
    pango_layout_get_extents(l.get(), nullptr, &logical);
    double w = logical.width / double(PANGO_SCALE);
    if (rect.width() > 0) {
      // With a 60-wide text in a 100-wide rectangle, centring adds 20 and right alignment 40. A
      // text wider than the rectangle gives a negative shift and starts to the left of it.
      if (style.alignment == TextAlignment::center) x += (rect.width() - w) / 2;
      else if (style.alignment == TextAlignment::right) x += rect.width() - w;
    }
  }
  cairo_move_to(cr, x, rect.y());
  // Brings the layout in line with the context's current transformation before its extents are
  // read.
  pango_cairo_update_layout(cr, l.get());
  if (glyphInksShareAPixel(cr, l.get())) ++g_overlappingGlyphs;
  pango_cairo_show_layout(cr, l.get());
  cairo_restore(cr);
}

}  // namespace platform::ui
