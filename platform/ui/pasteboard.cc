/*
 * Keeps at most one value: setting a URL drops the text, and setting a text drops the URL.
 */
#include "platform/ui/pasteboard.h"

namespace platform::ui {

Pasteboard& Pasteboard::generalPasteboard() {
  // Never deleted, so static destructors may still use it.
  static Pasteboard* board = new Pasteboard();
  return *board;
}

void Pasteboard::setURL(const std::string& url) {
  url_ = url;
  text_.reset();
}

void Pasteboard::setString(const std::string& text) {
  text_ = text;
  url_.reset();
}

void Pasteboard::clear() {
  url_.reset();
  text_.reset();
}

}  // namespace platform::ui
