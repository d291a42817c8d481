/*
 * Holds a text with its attributes and turns them into a TextStyle, which style builds afresh for
 * measuring, line counting and drawing. Setters store a value and ask for a redraw. Because those
 * paths share style, highlight and disabled looks are decided in one place, while the
 * shrink-to-fit font is worked out in drawRect alone.
 */
#include "platform/ui/label.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

Label::Label() { setUserInteractionEnabled(false); setOpaque(false); }
Label::Label(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); setOpaque(false); }

void Label::setText(const std::string& t) {
  text_ = t;
  runs_.clear();
  setNeedsDisplay();
}

void Label::setAttributedText(const AttributedText& a) {
  text_ = a.text;
  runs_ = a.runs;
  setNeedsDisplay();
}

void Label::setFont(const Font& f) { font_ = f; setNeedsDisplay(); }
void Label::setTextColor(const Color& c) { textColor_ = c; setNeedsDisplay(); }
void Label::setTextAlignment(TextAlignment a) { alignment_ = a; setNeedsDisplay(); }
void Label::setNumberOfLines(int n) { lines_ = std::max(0, n); setNeedsDisplay(); }
void Label::setLineBreakMode(LineBreakMode m) { lineBreak_ = m; setNeedsDisplay(); }
void Label::setEnabled(bool on) { enabled_ = on; setNeedsDisplay(); }

TextStyle Label::style() const {
  TextStyle st;
  st.font = font_;
  st.color = textColor_;
  if (highlighted && highlightedTextColor) st.color = *highlightedTextColor;
  // Applied after the highlight choice, so a disabled label dims whichever colour won: an alpha of
  // 0.5 becomes 0.22.
  if (!enabled_) st.color = st.color.withAlpha(st.color.a * 0.44);
  st.alignment = alignment_;
  st.lineBreakMode = lineBreak_;
  st.numberOfLines = lines_;
  st.runs = runs_;
  return st;
}

Size Label::sizeThatFits(Size size) const {
  if (text_.empty()) return {0, 0};
  TextStyle st = style();
  // A width of 0 measures without a limit, as single-line labels need; others wrap at the
  // preferred width, or at the offered one when none is set.
  double width = 0;
  if (lines_ != 1) width = preferredMaxLayoutWidth > 0 ? preferredMaxLayoutWidth : size.width;
  if (lines_ == 1) {
    st.lineBreakMode = LineBreakMode::byClipping;
    st.numberOfLines = 1;
  }
  return measureText(text_, st, width);
}

Rect Label::textRectForBounds(const Rect& b) const {
  if (text_.empty()) return Rect(b.x(), b.midY(), 0, 0);
  TextStyle st = style();
  Size s = measureText(text_, st, b.width());
  double h = std::min(s.height, b.height());
  return Rect(b.x(), b.y() + (b.height() - h) / 2, b.width(), h);
}

int Label::displayedLineCount() const {
  TextStyle st = style();
  return countLines(text_, st, bounds().width());
}

void Label::drawRect(const Rect&) {
  GraphicsContext* ctx = currentContext();
  if (!ctx || text_.empty()) return;
  Rect b = bounds();
  TextStyle st = style();
  if (adjustsFontSizeToFitWidth && lines_ == 1) {
    TextStyle one = st;
    one.lineBreakMode = LineBreakMode::byClipping;
    double w = measureText(text_, one, 0).width;
    // A text 200 wide in bounds of 120 scales by 0.6, so 17 points become 10.2. In bounds of 80
    // the ratio 0.4 is below the default floor of 0.5, giving 8.5.
    double minScale = minimumScaleFactor > 0 ? minimumScaleFactor : 0.5;
    if (w > b.width() && w > 0)
      st.font = st.font.fontWithSize(st.font.pointSize() * std::max(minScale, b.width() / w));
  }
  // Measured after any shrinking, so the centring uses the final font. A text taller than the
  // bounds starts above them, and the clip cuts it evenly at top and bottom.
  Size s = measureText(text_, st, b.width());
  double y = b.y() + (b.height() - s.height) / 2;
  ctx->saveGState();
  ctx->clipToRect(b);
  ctx->drawText(text_, Rect(b.x(), y, b.width(), s.height), st);
  ctx->restoreGState();
}

void Label::addDrawingState(DrawingState& s) const {
  View::addDrawingState(s);
  s.add(text_);
  s.num(static_cast<long long>(runs_.size()));
  s.add(font_);
  s.add(textColor_);
  s.num(static_cast<long long>(alignment_));
  s.num(lines_);
  s.num(static_cast<long long>(lineBreak_));
  s.flag(enabled_);
  s.flag(highlighted);
  // Records whether a colour is set before adding it, since the colour itself is added only when
  // present.
  s.flag(highlightedTextColor.has_value());
  if (highlightedTextColor) s.add(*highlightedTextColor);
  s.flag(adjustsFontSizeToFitWidth);
  s.add(minimumScaleFactor);
}

}  // namespace platform::ui
