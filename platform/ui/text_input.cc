#include "platform/ui/text_input.h"

#include <algorithm>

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
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    n += len == 4 ? 2 : 1;
    i += len;
  }
  return n;
}

// Byte offset of the last character's start.
static size_t lastCharStart(const std::string& s) {
  if (s.empty()) return 0;
  size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

static std::string replaced(const std::string& text, TextRange r, const std::string& s) {
  size_t a = utf16ToByteOffset(text, r.location);
  size_t b = utf16ToByteOffset(text, r.location + r.length);
  return text.substr(0, a) + s + text.substr(b);
}

TextField::TextField() : TextField(Rect()) {}
TextField::TextField(const Rect& frame) : Control(frame) { setOpaque(false); }

void TextField::setText(const std::string& t) {
  text_ = t;
  setNeedsDisplay();
}

bool TextField::canBecomeFirstResponder() const { return isEnabled(); }

bool TextField::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  auto keep = weak_from_this().lock();
  if (delegate && !delegate->textFieldShouldBeginEditing(*this)) return false;
  if (!Responder::becomeFirstResponder()) return false;
  if (clearsOnBeginEditing) text_.clear();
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
  r.location = std::min(r.location, len);
  r.length = std::min(r.length, len - r.location);
  auto keep = weak_from_this().lock();
  if (delegate && !delegate->textField_shouldChangeCharactersInRange_replacementString(*this, r, s))
    return false;
  text_ = replaced(text_, r, s);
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
    if (!replaceRange({utf16Length(text_), 0}, s.substr(i, len))) return false;
    i += len;
  }
  return true;
}

bool TextField::deleteBackward() {
  if (text_.empty()) return false;
  std::string last = text_.substr(lastCharStart(text_));
  size_t n = utf16Length(last);
  return replaceRange({utf16Length(text_) - n, n}, "");
}

void TextField::returnKey() {
  auto keep = weak_from_this().lock();
  bool ok = !delegate || delegate->textFieldShouldReturn(*this);
  if (ok && (allControlEvents() & ControlEventEditingDidEndOnExit)) {
    sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
    resignFirstResponder();
  }
}

void TextField::clear() {
  auto keep = weak_from_this().lock();
  if (delegate && !delegate->textFieldShouldClear(*this)) return;
  text_.clear();
  setNeedsDisplay();
  sendActionsForControlEvents(ControlEventEditingChanged);
  post(TextFieldTextDidChangeNotification, this);
}

std::string TextField::displayedText() const {
  if (!secureTextEntry) return text_;
  std::string dots;
  for (size_t i = 0, n = utf16Length(text_); i < n; ++i) dots += "\u2022";
  return dots;
}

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
    bool show = m == TextFieldViewMode::always || (m == TextFieldViewMode::whileEditing && isEditing()) ||
                (m == TextFieldViewMode::unlessEditing && !isEditing());
    if (!show) {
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
    ctx->addRoundedRect(b.inset(0.5, 0.5), borderStyle == TextBorderStyle::roundedRect ? 5 : 0);
    ctx->drawPath(PathDrawingMode::fillStroke);
  }
  Rect r = textRectForBounds(b);
  TextStyle st;
  st.font = font;
  st.alignment = textAlignment;
  st.numberOfLines = 1;
  st.lineBreakMode = LineBreakMode::byClipping;
  std::string shown = displayedText();
  if (shown.empty()) {
    shown = placeholder;
    st.color = placeholderColor;
  } else {
    st.color = textColor;
  }
  if (shown.empty()) return;
  Size s = measureText(shown, st, 0);
  ctx->saveGState();
  ctx->clipToRect(r);
  ctx->drawText(shown, Rect(r.x(), r.y() + (r.height() - s.height) / 2, r.width(), s.height), st);
  ctx->restoreGState();
}

TextView::TextView() : TextView(Rect()) {}
TextView::TextView(const Rect& frame) : ScrollView(frame) { setBackgroundColor(Color::whiteColor()); }

void TextView::setText(const std::string& t) {
  text_ = t;
  Size s = sizeThatFits(bounds().size);
  setContentSize({bounds().width(), s.height});
  setNeedsDisplay();
}

bool TextView::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!editable) return false;
  auto keep = weak_from_this().lock();
  if (textViewDelegate && !textViewDelegate->textViewShouldBeginEditing(*this)) return false;
  if (!Responder::becomeFirstResponder()) return false;
  Keyboard::textInputBegan();
  if (textViewDelegate) textViewDelegate->textViewDidBeginEditing(*this);
  return true;
}

bool TextView::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  auto keep = weak_from_this().lock();
  if (textViewDelegate && !textViewDelegate->textViewShouldEndEditing(*this)) return false;
  if (!Responder::resignFirstResponder()) return false;
  Keyboard::textInputEnded();
  if (textViewDelegate) textViewDelegate->textViewDidEndEditing(*this);
  return true;
}

bool TextView::change(TextRange r, const std::string& s) {
  if (!isFirstResponder()) return false;
  auto keep = weak_from_this().lock();
  if (textViewDelegate && !textViewDelegate->textView_shouldChangeTextInRange_replacementText(*this, r, s))
    return false;
  setText(replaced(text_, r, s));
  if (textViewDelegate) textViewDelegate->textViewDidChange(*this);
  post(TextViewTextDidChangeNotification, this);
  return true;
}

bool TextView::insertText(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (!change({utf16Length(text_), 0}, s.substr(i, len))) return false;
    i += len;
  }
  return true;
}

bool TextView::deleteBackward() {
  if (text_.empty()) return false;
  size_t n = utf16Length(text_.substr(lastCharStart(text_)));
  return change({utf16Length(text_) - n, n}, "");
}

Size TextView::sizeThatFits(Size size) const {
  TextStyle st;
  st.font = font;
  st.alignment = textAlignment;
  double w = (size.width > 0 ? size.width : bounds().width()) - textContainerInset.left -
             textContainerInset.right;
  Size t = measureText(text_.empty() ? " " : text_, st, std::max(1.0, w));
  return {size.width > 0 ? size.width : bounds().width(),
          t.height + textContainerInset.top + textContainerInset.bottom};
}

void TextView::drawRect(const Rect&) {
  GraphicsContext* ctx = currentContext();
  if (!ctx || text_.empty()) return;
  TextStyle st;
  st.font = font;
  st.color = textColor;
  st.alignment = textAlignment;
  Rect r(textContainerInset.left, textContainerInset.top,
         bounds().width() - textContainerInset.left - textContainerInset.right, 0);
  ctx->drawText(text_, r, st);
}

void TextView::touchesEnded_withEvent(const TouchSet& t, const Event& e) {
  if (editable) becomeFirstResponder();
}

}  // namespace platform::ui
