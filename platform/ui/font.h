// Fonts by name and point size, mapped onto the installed font families.
#pragma once

#include <string>

namespace platform::ui {

enum class FontWeight { regular, medium, bold, light };

// A font as the screens name it. Names the machine does not have fall back:
// CJK and system names ("微软雅黑", "STHeitiSC-Medium", "PingFangSC-Regular",
// "Helvetica", system fonts) map to the CJK sans family installed
// (WenQuanYi Micro Hei), any other name to that family as well, so Chinese
// text always has glyphs. A weight word in the name ("-Bold", "Medium",
// "Light") sets the weight.
class Font {
 public:
  Font() : Font(systemFontOfSize(17)) {}
  // Any font name; an empty name is the system font.
  static Font fontWithName_size(const std::string& name, double pointSize);
  static Font systemFontOfSize(double pointSize);
  static Font boldSystemFontOfSize(double pointSize);

  const std::string& fontName() const { return name_; }
  double pointSize() const { return size_; }
  FontWeight weight() const { return weight_; }
  // The installed family used to draw.
  const std::string& familyName() const { return family_; }
  Font fontWithSize(double pointSize) const;

  // Metrics in points (from the font engine).
  double ascender() const;
  double descender() const;  // negative
  double lineHeight() const;

  // A Pango font description string for this font ("Family Bold 17px").
  std::string pangoDescription() const;

  bool operator==(const Font& o) const {
    return name_ == o.name_ && size_ == o.size_ && weight_ == o.weight_;
  }

 private:
  Font(std::string name, std::string family, double size, FontWeight w)
      : name_(std::move(name)), family_(std::move(family)), size_(size), weight_(w) {}
  std::string name_;
  std::string family_;
  double size_ = 17;
  FontWeight weight_ = FontWeight::regular;
};

}  // namespace platform::ui
