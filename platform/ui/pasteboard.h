// The general pasteboard: one URL and one text, kept for the process (tests
// read and clear it). Main thread only.
#pragma once

#include <optional>
#include <string>

namespace platform::ui {

class Pasteboard {
 public:
  static Pasteboard& generalPasteboard();

  // Setting one replaces the other, as a new pasteboard item does.
  void setURL(const std::string& url);
  void setString(const std::string& text);
  const std::optional<std::string>& URL() const { return url_; }
  const std::optional<std::string>& string() const { return text_; }
  void clear();

 private:
  std::optional<std::string> url_, text_;
};

}  // namespace platform::ui
