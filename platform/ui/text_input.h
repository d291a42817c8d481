// Editable text: the one-line text field and the multi-line text view.
// Typing comes from the test driver or the window's keys (insertText /
// deleteBackward / returnKey / moveCaret) while the field is the first
// responder; a text field edits at its insertion point (caret).
#pragma once

#include <memory>
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"

namespace platform::ui {

class TextField;
class TextView;

// Length of a UTF-8 text in UTF-16 units.
size_t utf16Length(const std::string& s);

enum class ReturnKeyType { defaultKey, go, google, join, next, route, search, send, yahoo, done, emergencyCall };
enum class KeyboardType { defaultType, asciiCapable, numbersAndPunctuation, url, numberPad, phonePad, namePhonePad, emailAddress, decimalPad };
enum class TextBorderStyle { none, line, bezel, roundedRect };
enum class TextFieldViewMode { never, whileEditing, unlessEditing, always };
// Where a caret moves: a character left or right, the text's start or end,
// a line up or down (a one-line field goes to its start or end).
enum class CaretMove { left, right, start, end, lineUp, lineDown };

// A range in UTF-16 units.
struct TextRange {
  size_t location = 0;
  size_t length = 0;
};

class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField& f) { return true; }
  virtual void textFieldDidBeginEditing(TextField& f) {}
  virtual bool textFieldShouldEndEditing(TextField& f) { return true; }
  virtual void textFieldDidEndEditing(TextField& f) {}
  virtual bool textField_shouldChangeCharactersInRange_replacementString(TextField& f, TextRange r,
                                                                        const std::string& s) {
    return true;
  }
  virtual bool textFieldShouldClear(TextField& f) { return true; }
  virtual bool textFieldShouldReturn(TextField& f) { return true; }
};

class TextField : public Control {
 public:
  TextField();
  explicit TextField(const Rect& frame);

  const std::string& text() const { return text_; }
  // Setting by code sends no delegate calls or events.
  void setText(const std::string& t);
  std::string placeholder;
  Font font = Font::systemFontOfSize(17);
  Color textColor = Color::black();
  Color placeholderColor = Color::white(0.7);
  TextAlignment textAlignment = TextAlignment::left;
  TextBorderStyle borderStyle = TextBorderStyle::none;
  bool secureTextEntry = false;
  KeyboardType keyboardType = KeyboardType::defaultType;
  ReturnKeyType returnKeyType = ReturnKeyType::defaultKey;
  TextFieldViewMode clearButtonMode = TextFieldViewMode::never;
  bool clearsOnBeginEditing = false;
  std::shared_ptr<View> leftView, rightView;
  TextFieldViewMode leftViewMode = TextFieldViewMode::never;
  TextFieldViewMode rightViewMode = TextFieldViewMode::never;
  std::shared_ptr<View> inputView, inputAccessoryView;
  // Not owned.
  TextFieldDelegate* delegate = nullptr;
  bool isEditing() const { return isFirstResponder(); }

  // Typing (first responder only; false otherwise or when the delegate
  // refuses). Text goes in at the caret, one character at a time.
  bool insertText(const std::string& s);
  // Deletes the character before the caret.
  bool deleteBackward();
  // Replaces a range as a paste would; the caret ends after the new text.
  bool replaceRange(TextRange r, const std::string& s);
  // The caret in UTF-16 units from the start (setting the text puts it at
  // the end). Moves are by whole characters.
  size_t caretPosition() const { return utf16Length(text_.substr(0, caret_)); }
  void setCaretPosition(size_t units);
  void moveCaret(CaretMove m);
  // The input method's text in progress: drawn at the caret, underlined,
  // not part of text() until committed (insertText) or cancelled (empty).
  void setMarkedText(const std::string& s);
  const std::string& markedText() const { return marked_; }
  // The return key: asks textFieldShouldReturn, then sends
  // editing-did-end-on-exit (which ends editing only when actions exist for it).
  void returnKey();
  // The clear button.
  void clear();
  // What is drawn (dots for secure entry).
  std::string displayedText() const;

  bool canBecomeFirstResponder() const override;
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;

  void drawRect(const Rect& rect) override;
  bool keepsDrawnContent() const override { return false; }
  void layoutSubviews() override;
  Rect textRectForBounds(const Rect& b) const;

 protected:
  void didTapInside() override;

 private:
  std::string text_;
  size_t caret_ = 0;  // bytes into text_, at a character's start
  std::string marked_;
};

class TextViewDelegate {
 public:
  virtual ~TextViewDelegate() = default;
  virtual bool textViewShouldBeginEditing(TextView& v) { return true; }
  virtual void textViewDidBeginEditing(TextView& v) {}
  virtual bool textViewShouldEndEditing(TextView& v) { return true; }
  virtual void textViewDidEndEditing(TextView& v) {}
  virtual bool textView_shouldChangeTextInRange_replacementText(TextView& v, TextRange r,
                                                                const std::string& s) {
    return true;
  }
  virtual void textViewDidChange(TextView& v) {}
};

class TextView : public ScrollView {
 public:
  TextView();
  explicit TextView(const Rect& frame);

  const std::string& text() const { return text_; }
  void setText(const std::string& t);
  Font font = Font::systemFontOfSize(12);
  Color textColor = Color::black();
  // Shown in placeholderColor while the text is empty (not part of text());
  // typed text is drawn in textColor.
  std::string placeholder;
  Color placeholderColor = Color::white(0.7);
  TextAlignment textAlignment = TextAlignment::left;
  bool editable = true;
  bool selectable = true;
  ReturnKeyType returnKeyType = ReturnKeyType::defaultKey;
  KeyboardType keyboardType = KeyboardType::defaultType;
  EdgeInsets textContainerInset{8, 5, 8, 5};
  // Not owned.
  TextViewDelegate* textViewDelegate = nullptr;

  // Typing (first responder only), at the caret. "\n" inserts a line break
  // (after the delegate's should-change, which screens use to catch the
  // return key).
  bool insertText(const std::string& s);
  // Deletes the character before the caret.
  bool deleteBackward();
  // The caret in UTF-16 units (setting the text puts it at the end) and the
  // input method's text in progress, as a text field has them.
  size_t caretPosition() const { return utf16Length(text_.substr(0, caret_)); }
  void moveCaret(CaretMove m);
  void setMarkedText(const std::string& s);
  const std::string& markedText() const { return marked_; }

  bool canBecomeFirstResponder() const override { return editable; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  Size sizeThatFits(Size size) const override;
  void drawRect(const Rect& rect) override;
  bool keepsDrawnContent() const override { return false; }
  void touchesEnded_withEvent(const TouchSet& t, const Event& e) override;

 private:
  bool change(TextRange r, const std::string& s);
  TextStyle textStyle() const;
  double textWidth() const;
  std::string text_;
  size_t caret_ = 0;  // bytes into text_, at a character's start
  std::string marked_;
};

}  // namespace platform::ui
