// A read-only text view, measured and drawn with the font engine.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/text_layout.h"
#include "platform/ui/view.h"

namespace platform::ui {

// A text with attribute runs (the attributed string of labels).
struct AttributedText {
  std::string text;
  std::vector<TextRun> runs;
};

class Label : public View {
 public:
  Label();
  explicit Label(const Rect& frame);

  const std::string& text() const { return text_; }
  // Replaces the text and drops attribute runs.
  void setText(const std::string& t);
  AttributedText attributedText() const { return {text_, runs_}; }
  void setAttributedText(const AttributedText& a);
  const Font& font() const { return font_; }
  void setFont(const Font& f);
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& c);
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a);
  // 1 by default; 0 for as many as needed.
  int numberOfLines() const { return lines_; }
  void setNumberOfLines(int n);
  LineBreakMode lineBreakMode() const { return lineBreak_; }
  void setLineBreakMode(LineBreakMode m);
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool on);
  std::optional<Color> highlightedTextColor;
  bool highlighted = false;
  // With a width set, sizeToFit wraps multi-line text at this width.
  double preferredMaxLayoutWidth = 0;
  bool adjustsFontSizeToFitWidth = false;
  double minimumScaleFactor = 0;

  // The size the text needs: one line unbounded for single-line labels,
  // wrapped at size.width otherwise.
  Size sizeThatFits(Size size) const override;
  // The text rectangle in the bounds (vertically centred, as drawn).
  Rect textRectForBounds(const Rect& bounds) const;
  // Number of lines the text takes in the current width.
  int displayedLineCount() const;

  void drawRect(const Rect& rect) override;
  void addDrawingState(DrawingState& s) const override;

 private:
  TextStyle style() const;
  std::string text_;
  std::vector<TextRun> runs_;
  Font font_ = Font::systemFontOfSize(17);
  Color textColor_ = Color::black();
  TextAlignment alignment_ = TextAlignment::left;
  int lines_ = 1;
  LineBreakMode lineBreak_ = LineBreakMode::byTruncatingTail;
  bool enabled_ = true;
};

}  // namespace platform::ui
