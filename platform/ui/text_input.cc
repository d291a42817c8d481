/*
 * Editable text in two classes, a one-line field and a multi-line view, which keep the same state:
 * UTF-8 text, a caret as a byte offset into it, and marked text that is drawn but not yet part of
 * it. Delegates see ranges in UTF-16 units, so edits convert between units and bytes. Typing and
 * deleting pass through replaceRange in the field and change in the view, which ask the delegate,
 * replace the text, place the caret and then announce the change. Both refuse unless the object is
 * first responder. Gaining and losing that status also pairs Keyboard::textInputBegan with
 * textInputEnded.
 */
#include "platform/ui/text_input.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/notification_center.h"
#include "platform/ui/notifications.h"

namespace platform::ui {

static void post(const char* name, const void* sender) {
  foundation::NotificationCenter::defaultCenter()->postNotificationName(name, sender);
}

size_t utf16Length(const std::string& s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length of the sequence; a stray byte counts as one character, so the
    // loop always advances. Four-byte characters need a surrogate pair, hence two units: a
    // one-byte, a two-byte and a four-byte character make 7 bytes but 4 units.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    n += len == 4 ? 2 : 1;
    i += len;
  }
  return n;
}

// Byte offset of the start of the character before byte offset `end`.
static size_t charStartBefore(const std::string& s, size_t end) {
  if (end == 0) return 0;
  // Steps back over continuation bytes (10xxxxxx) to the lead byte. With a one-byte and a two-byte
  // character and end 3, byte 2 is a continuation, so the answer is 1.
  size_t i = end - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

// Byte offset just after the character at byte offset `at`.
static size_t charEndAfter(const std::string& s, size_t at) {
  if (at >= s.size()) return s.size();
  size_t i = at + 1;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}

// Both offsets are taken in the old text. If the second character takes two bytes, range {1, 1}
// cuts bytes 1 to 3 and keeps what lies on either side.
static std::string replaced(const std::string& text, TextRange r, const std::string& s) {
  size_t a = utf16ToByteOffset(text, r.location);
  size_t b = utf16ToByteOffset(text, r.location + r.length);
  return text.substr(0, a) + s + text.substr(b);
}

TextField::TextField() : TextField(Rect()) {}
TextField::TextField(const Rect& frame) : Control(frame) { setOpaque(false); }

void TextField::setText(const std::string& t) {
  text_ = t;
  // The old offset could lie past the end of the new text or inside one of its characters, so the
  // caret always moves to the end.
  caret_ = text_.size();
  setNeedsDisplay();
}

void TextField::setCaretPosition(size_t units) {
  caret_ = utf16ToByteOffset(text_, units);
  // Never inside a character (a unit count inside a surrogate pair).
  while (caret_ < text_.size() && (static_cast<unsigned char>(text_[caret_]) & 0xC0) == 0x80) ++caret_;
  setNeedsDisplay();
}

void TextField::moveCaret(CaretMove m) {
  switch (m) {
    case CaretMove::left: caret_ = charStartBefore(text_, caret_); break;
    case CaretMove::right: caret_ = charEndAfter(text_, caret_); break;
    case CaretMove::start:
    case CaretMove::lineUp: caret_ = 0; break;
    case CaretMove::end:
    case CaretMove::lineDown: caret_ = text_.size(); break;
  }
  setNeedsDisplay();
}

void TextField::setMarkedText(const std::string& s) {
  if (s == marked_) return;
  marked_ = s;
  setNeedsDisplay();
}

bool TextField::canBecomeFirstResponder() const { return isEnabled(); }

bool TextField::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  // Keeps the field alive through the delegate, notification and action calls below, which may
  // drop its last other owner.
  auto keep = weak_from_this().lock();
  if (delegate && !delegate->textFieldShouldBeginEditing(*this)) return false;
  // Text and caret stay untouched until both the delegate and Responder have agreed.
  if (!Responder::becomeFirstResponder()) return false;
  if (clearsOnBeginEditing) text_.clear();
  // Must follow the clearing above, or the caret could point past the end of the emptied text.
  caret_ = text_.size();
  Keyboard::textInputBegan();
  if (delegate) delegate->textFieldDidBeginEditing(*this);
  post(TextFieldTextDidBeginEditingNotification, this);
  sendActionsForControlEvents(ControlEventEditingDidBegin);
  setNeedsDisplay();
  return true;
}

bool TextField::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  auto keep = weak_from_this().lock();
  if (delegate && !delegate->textFieldShouldEndEditing(*this)) return false;
  if (!Responder::resignFirstResponder()) return false;
  // Text in progress is dropped, not committed, when editing ends.
  marked_.clear();
  Keyboard::textInputEnded();
  if (delegate) delegate->textFieldDidEndEditing(*this);
  post(TextFieldTextDidEndEditingNotification, this);
  sendActionsForControlEvents(ControlEventEditingDidEnd);
  setNeedsDisplay();
  return true;
}

void TextField::didTapInside() { becomeFirstResponder(); }

bool TextField::replaceRange(TextRange r, const std::string& s) {
  if (!isFirstResponder()) return false;
  size_t len = utf16Length(text_);
  // The location is clamped first, so the subtraction for the length cannot wrap below zero. In a
  // text of 5 units {3, 10} becomes {3, 2}, and {9, 1} becomes {5, 0}, an insertion at the end.
  r.location = std::min(r.location, len);
  r.length = std::min(r.length, len - r.location);
  auto keep = weak_from_this().lock();
  if (delegate && !delegate->textField_shouldChangeCharactersInRange_replacementString(*this, r, s))
    return false;
  text_ = replaced(text_, r, s);
  // The text before the range is unchanged, so its offset holds in the new text too; the size of s
  // is already in bytes. Putting a two-byte character over {1, 2} of four ASCII letters leaves the
  // caret at byte 3, which is unit 2.
  caret_ = utf16ToByteOffset(text_, r.location) + s.size();
  setNeedsDisplay();
  sendActionsForControlEvents(ControlEventEditingChanged);
  post(TextFieldTextDidChangeNotification, this);
  return true;
}

bool TextField::insertText(const std::string& s) {
  // Each character arrives on its own, as from a keyboard.
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // The caret is read again for each character, since a delegate or handler may have moved it.
    // Characters accepted before a refusal stay in the text.
    if (!replaceRange({caretPosition(), 0}, s.substr(i, len))) return false;
    i += len;
  }
  return true;
}

bool TextField::deleteBackward() {
  if (caret_ == 0) return false;
  size_t from = charStartBefore(text_, caret_);
  size_t at = utf16Length(text_.substr(0, from));
  // The range covers one whole character in units. For a four-byte character after one letter, the
  // caret is at byte 5, from is 1 and the range is {1, 2}.
  return replaceRange({at, utf16Length(text_.substr(from, caret_ - from))}, "");
}

void TextField::returnKey() {
  auto keep = weak_from_this().lock();
  bool ok = !delegate || delegate->textFieldShouldReturn(*this);
  if (ok && (allControlEvents() & ControlEventEditingDidEndOnExit)) {
    sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
    // The delegate can still refuse here, and the field then stays first responder.
    resignFirstResponder();
  }
}

// Works without the field being first responder, unlike replaceRange, and asks
// textFieldShouldClear in place of the should-change call.
void TextField::clear() {
  auto keep = weak_from_this().lock();
  if (delegate && !delegate->textFieldShouldClear(*this)) return;
  text_.clear();
  caret_ = 0;
  setNeedsDisplay();
  sendActionsForControlEvents(ControlEventEditingChanged);
  post(TextFieldTextDidChangeNotification, this);
}

std::string TextField::displayedText() const {
  if (!secureTextEntry) return text_;
  std::string dots;
  // One dot for each UTF-16 unit rather than each character, so that caretPosition() is also a
  // valid position among the dots; drawRect relies on this.
  for (size_t i = 0, n = utf16Length(text_); i < n; ++i) dots += "\u2022";
  return dots;
}

// A border takes 7 points off each side, and a side view that shows takes its width as well. A
// bordered field 200 wide with a left view of 30 leaves text from x 37, 156 wide. Widths stop at
// zero.
Rect TextField::textRectForBounds(const Rect& b) const {
  Rect r = b.inset(borderStyle == TextBorderStyle::none ? 0 : 7, 0);
  auto shows = [&](TextFieldViewMode m) {
    return m == TextFieldViewMode::always || (m == TextFieldViewMode::whileEditing && isEditing()) ||
           (m == TextFieldViewMode::unlessEditing && !isEditing());
  };
  if (leftView && shows(leftViewMode)) {
    double w = leftView->frame().width();
    r = Rect(r.x() + w, r.y(), std::max(0.0, r.width() - w), r.height());
  }
  if (rightView && shows(rightViewMode)) r.size.width = std::max(0.0, r.width() - rightView->frame().width());
  return r;
}

void TextField::layoutSubviews() {
  auto place = [&](const std::shared_ptr<View>& v, TextFieldViewMode m, bool left) {
    if (!v) return;
    // The same rule as in textRectForBounds. The two must agree, or text would run under a side
    // view or leave a gap for one that is not there.
    bool show = m == TextFieldViewMode::always || (m == TextFieldViewMode::whileEditing && isEditing()) ||
                (m == TextFieldViewMode::unlessEditing && !isEditing());
    if (!show) {
      // Removed only while it is this field's own child, so a view that has since been placed
      // elsewhere is left alone.
      if (v->superview() == this) v->removeFromSuperview();
      return;
    }
    Rect f = v->frame();
    double x = left ? 0 : bounds().width() - f.width();
    v->setFrame(Rect(x, (bounds().height() - f.height()) / 2, f.width(), f.height()));
    if (v->superview() != this) addSubview(v);
  };
  place(leftView, leftViewMode, true);
  place(rightView, rightViewMode, false);
}

void TextField::drawRect(const Rect&) {
  GraphicsContext* ctx = currentContext();
  if (!ctx) return;
  Rect b = bounds();
  if (borderStyle == TextBorderStyle::roundedRect || borderStyle == TextBorderStyle::bezel ||
      borderStyle == TextBorderStyle::line) {
    ctx->setFillColor(Color::whiteColor());
    ctx->setStrokeColor(Color::white(0.8));
    ctx->setLineWidth(1);
    ctx->beginPath();
    // The stroke is centred on its path, so half a point of inset keeps the 1-point line inside
    // the bounds.
    ctx->addRoundedRect(b.inset(0.5, 0.5), borderStyle == TextBorderStyle::roundedRect ? 5 : 0);
    ctx->drawPath(PathDrawingMode::fillStroke);
  }
  Rect r = textRectForBounds(b);
  TextStyle st;
  st.font = font;
  st.alignment = textAlignment;
  st.numberOfLines = 1;
  st.lineBreakMode = LineBreakMode::byClipping;
  // The text with the input method's text in progress at the caret.
  std::string shown = displayedText();
  // caret_ counts bytes of text_, not of the dots. After four ASCII letters caret_ is 4, but four
  // dots take 12 bytes, so the position is converted through units.
  size_t caretByte = secureTextEntry ? utf16ToByteOffset(shown, caretPosition()) : caret_;
  std::string before = shown.substr(0, caretByte) + marked_;
  shown = before + shown.substr(caretByte);
  bool editing = isFirstResponder();
  st.color = textColor;
  // The underlined run starts at the caret: with 3 units before it and 2 marked, before holds 5
  // and the run is 3 long 2.
  if (!marked_.empty())
    st.runs.push_back({utf16Length(before) - utf16Length(marked_), utf16Length(marked_), {}, {}, true});
  TextStyle measure = st;
  measure.runs.clear();
  // The caret stands this far into the aligned line.
  double width = shown.empty() ? 0 : measureText(shown, measure, 0).width;
  double into = before.empty() ? 0 : measureText(before, measure, 0).width;
  // The placeholder is put in only after the widths are measured, so the caret of an empty field
  // stands where typing will begin and not after the hint.
  if (shown.empty()) {
    shown = placeholder;
    st.color = placeholderColor;
  }
  // A space stands in when there is no text and no placeholder, so that the caret still has a line
  // height.
  Size line = measureText(shown.empty() ? " " : shown, measure, 0);
  double y = r.y() + (r.height() - line.height) / 2;
  ctx->saveGState();
  ctx->clipToRect(r);
  if (!shown.empty()) ctx->drawText(shown, Rect(r.x(), y, r.width(), line.height), st);
  if (editing) {
    double x = r.x() + into;
    if (textAlignment == TextAlignment::center) x += (r.width() - width) / 2;
    else if (textAlignment == TextAlignment::right) x += r.width() - width;
    // Text wider than the field is clipped, and the caret is held at the edge. In a rect from 7 to
    // 193 it goes no further than 192, where its one point still shows.
    x = std::min(std::max(x, r.x()), r.maxX() - 1);
    ctx->setFillColor(textColor);
    ctx->fillRect(Rect(std::floor(x), y, 1, line.height));
  }
  ctx->restoreGState();
}

TextView::TextView() : TextView(Rect()) {}
TextView::TextView(const Rect& frame) : ScrollView(frame) { setBackgroundColor(Color::whiteColor()); }

void TextView::setText(const std::string& t) {
  text_ = t;
  caret_ = text_.size();
  // The scrollable height follows the text as wrapped at the current width.
  Size s = sizeThatFits(bounds().size);
  setContentSize({bounds().width(), s.height});
  setNeedsDisplay();
}

// Unlike a text field, the view keeps its caret where it was, and it posts no notification and
// sends no control events here.
bool TextView::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!editable) return false;
  auto keep = weak_from_this().lock();
  if (textViewDelegate && !textViewDelegate->textViewShouldBeginEditing(*this)) return false;
  if (!Responder::becomeFirstResponder()) return false;
  Keyboard::textInputBegan();
  if (textViewDelegate) textViewDelegate->textViewDidBeginEditing(*this);
  setNeedsDisplay();
  return true;
}

bool TextView::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  auto keep = weak_from_this().lock();
  if (textViewDelegate && !textViewDelegate->textViewShouldEndEditing(*this)) return false;
  if (!Responder::resignFirstResponder()) return false;
  // As in the text field, text in progress is discarded and never reaches text().
  marked_.clear();
  setNeedsDisplay();
  Keyboard::textInputEnded();
  if (textViewDelegate) textViewDelegate->textViewDidEndEditing(*this);
  return true;
}

// The range is not clamped here, unlike in replaceRange: callers must pass one that lies within
// the text, as insertText and deleteBackward do by building it from the caret.
bool TextView::change(TextRange r, const std::string& s) {
  if (!isFirstResponder()) return false;
  auto keep = weak_from_this().lock();
  if (textViewDelegate && !textViewDelegate->textView_shouldChangeTextInRange_replacementText(*this, r, s))
    return false;
  setText(replaced(text_, r, s));
  // Has to come after setText, which puts the caret at the end.
  caret_ = utf16ToByteOffset(text_, r.location) + s.size();
  if (textViewDelegate) textViewDelegate->textViewDidChange(*this);
  post(TextViewTextDidChangeNotification, this);
  return true;
}

// Goes character by character, so the delegate gets a line break as a replacement of its own even
// in the middle of a longer text. A refusal stops the rest but keeps what went in before it.
bool TextView::insertText(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (!change({caretPosition(), 0}, s.substr(i, len))) return false;
    i += len;
  }
  return true;
}

bool TextView::deleteBackward() {
  if (caret_ == 0) return false;
  size_t from = charStartBefore(text_, caret_);
  return change({utf16Length(text_.substr(0, from)), utf16Length(text_.substr(from, caret_ - from))}, "");
}

void TextView::moveCaret(CaretMove m) {
  switch (m) {
    case CaretMove::left: caret_ = charStartBefore(text_, caret_); break;
    case CaretMove::right: caret_ = charEndAfter(text_, caret_); break;
    case CaretMove::start: caret_ = 0; break;
    case CaretMove::end: caret_ = text_.size(); break;
    case CaretMove::lineUp:
    case CaretMove::lineDown:
      // Uses the same style and width as drawRect, so that up and down follow the wrapped lines as
      // they appear on screen.
      caret_ = caretIndexOnOtherLine(text_, textStyle(), textWidth(), caret_, m == CaretMove::lineUp ? -1 : 1);
      break;
  }
  setNeedsDisplay();
}

void TextView::setMarkedText(const std::string& s) {
  if (s == marked_) return;
  marked_ = s;
  setNeedsDisplay();
}

TextStyle TextView::textStyle() const {
  TextStyle st;
  st.font = font;
  st.color = textColor;
  st.alignment = textAlignment;
  return st;
}

// The wrapping width, shared by drawing and caret moves: a view 320 wide with the default insets
// of 5 on each side has 310.
double TextView::textWidth() const {
  return bounds().width() - textContainerInset.left - textContainerInset.right;
}

// A width of zero or less means the view's current width. The answer carries the full width, not
// the width the text takes up, and adds the top and bottom insets to the height: 30 of text gives
// 46 with the defaults.
Size TextView::sizeThatFits(Size size) const {
  TextStyle st;
  st.font = font;
  st.alignment = textAlignment;
  double w = (size.width > 0 ? size.width : bounds().width()) - textContainerInset.left -
             textContainerInset.right;
  // An empty text is measured as a space to keep the height of one line, and the floor of 1 covers
  // a view narrower than its insets.
  Size t = measureText(text_.empty() ? " " : text_, st, std::max(1.0, w));
  return {size.width > 0 ? size.width : bounds().width(),
          t.height + textContainerInset.top + textContainerInset.bottom};
}

void TextView::drawRect(const Rect&) {
  GraphicsContext* ctx = currentContext();
  if (!ctx) return;
  // The text with the input method's text in progress, underlined, at the caret.
  std::string shown = text_.substr(0, caret_) + marked_ + text_.substr(caret_);
  TextStyle st = textStyle();
  TextStyle plain = st;
  // The marked text is inserted at the caret, so the caret's unit position is also where the
  // underlined run starts.
  if (!marked_.empty()) st.runs.push_back({caretPosition(), utf16Length(marked_), {}, {}, true});
  Rect r(textContainerInset.left, textContainerInset.top, textWidth(), 0);
  // Marked text counts as content here, so the placeholder goes as soon as composing starts.
  if (shown.empty() && !placeholder.empty()) {
    TextStyle hint = plain;
    hint.color = placeholderColor;
    ctx->drawText(placeholder, r, hint);
  } else {
    ctx->drawText(shown, r, st);
  }
  if (!isFirstResponder()) return;
  // Measured in the composed text, so the caret stands after the text in progress and not before
  // it.
  Rect c = caretRectInText(shown, plain, r.width(), caret_ + marked_.size());
  ctx->setFillColor(textColor);
  // Held one point inside the right edge, so a caret at the end of a full line stays visible: with
  // a width of 310, an x of 310 becomes 309.
  ctx->fillRect(Rect(std::floor(r.x() + std::min(c.x(), r.width() - 1)), r.y() + c.y(), 1, c.height()));
}

void TextView::touchesEnded_withEvent(const TouchSet& t, const Event& e) {
  // Repeated taps do no harm, as becomeFirstResponder returns at once while editing. The touch
  // point is not used, so the caret stays where it was.
  if (editable) becomeFirstResponder();
}

}  // namespace platform::ui
