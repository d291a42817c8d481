// Text measurement and drawing with Pango on Cairo.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/geometry.h"

typedef struct _cairo cairo_t;

namespace platform::ui {

enum class TextAlignment { left, center, right, justified, natural };

enum class LineBreakMode {
  byWordWrapping,
  byCharWrapping,
  byClipping,
  byTruncatingHead,
  byTruncatingTail,
  byTruncatingMiddle
};

// A run of attributes over a range in UTF-16 units (as the screens count
// characters). Unset parts keep the base style.
struct TextRun {
  size_t location = 0;
  size_t length = 0;
  std::optional<Color> color;
  std::optional<Font> font;
  bool underline = false;
};

// How a text is laid out.
struct TextStyle {
  Font font;
  Color color = Color::black();
  TextAlignment alignment = TextAlignment::left;
  LineBreakMode lineBreakMode = LineBreakMode::byWordWrapping;
  // 0: as many lines as needed.
  int numberOfLines = 0;
  // Extra space between lines, in points.
  double lineSpacing = 0;
  std::vector<TextRun> runs;
};

// Size of the laid-out text in points, the width not above maxWidth (a
// maxWidth <= 0 is unbounded), whole points rounded up. Main thread or any
// thread (each thread has its own measuring context).
Size measureText(const std::string& text, const TextStyle& style, double maxWidth = 0);
// Number of lines the text takes at that width.
int countLines(const std::string& text, const TextStyle& style, double maxWidth);

// Draws the text into `rect` (top-aligned; the width is the wrapping width)
// on a Cairo context in user space.
void drawText(cairo_t* cr, const std::string& text, const TextStyle& style, const Rect& rect);
// Counts the drawings of texts two of whose glyphs put ink into one device
// pixel. Cairo lays such glyphs one over another, so their pixels drawn
// into a surface of their own and composed later round apart from the same
// glyphs drawn onto what lies below (a compositor draws them when
// composing). Main thread.
uint64_t overlappingGlyphsDrawCount();

// The caret before byte `index` of the text as drawText lays it out in a
// rectangle of that width at the origin (a one-point-wide line's rectangle:
// x, the top of its line, the line's height).
Rect caretRectInText(const std::string& text, const TextStyle& style, double width, size_t index);
// The byte index nearest the caret's x on the line `lines` away from the
// caret's line (negative: up); the text's start above the first line, its
// end below the last.
size_t caretIndexOnOtherLine(const std::string& text, const TextStyle& style, double width, size_t index,
                             int lines);

// Byte offset in a UTF-8 text of a position counted in UTF-16 units (clamped
// to the text's end).
size_t utf16ToByteOffset(const std::string& text, size_t units);

}  // namespace platform::ui
