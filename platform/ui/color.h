// Colours: straight (not premultiplied) red, green, blue and alpha in 0..1.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform::ui {

class Image;

struct Color {
  double r = 0, g = 0, b = 0, a = 0;
  // A pattern colour: the image tiled from the drawing's origin at the
  // image's scale (r, g and b unused; a multiplies it).
  std::shared_ptr<const Image> patternImage = nullptr;

  static Color rgba(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
  // Components in 0..255, alpha in 0..1.
  static Color rgb255(int r, int g, int b, double a = 1);
  // 0xRRGGBB.
  static Color hex(uint32_t rgb, double a = 1);
  static Color white(double w, double a = 1) { return {w, w, w, a}; }
  // Null image: clear.
  static Color colorWithPatternImage(std::shared_ptr<const Image> image) {
    return image ? Color{0, 0, 0, 1, std::move(image)} : Color{};
  }

  static Color clear() { return {0, 0, 0, 0}; }
  static Color black() { return {0, 0, 0, 1}; }
  static Color whiteColor() { return {1, 1, 1, 1}; }
  static Color darkGray() { return white(1.0 / 3); }
  static Color lightGray() { return white(2.0 / 3); }
  static Color gray() { return white(0.5); }
  static Color red() { return {1, 0, 0, 1}; }
  static Color green() { return {0, 1, 0, 1}; }
  static Color blue() { return {0, 0, 1, 1}; }
  static Color yellow() { return {1, 1, 0, 1}; }
  static Color orange() { return {1, 0.5, 0, 1}; }
  static Color cyan() { return {0, 1, 1, 1}; }
  static Color magenta() { return {1, 0, 1, 1}; }
  static Color purple() { return {0.5, 0, 0.5, 1}; }
  static Color brown() { return {0.6, 0.4, 0.2, 1}; }
  // The default tint of controls (a system blue).
  static Color tint() { return {0, 122.0 / 255, 1, 1}; }

  Color withAlpha(double alpha) const { return {r, g, b, alpha, patternImage}; }
  bool isClear() const { return a <= 0; }
  // Packed 0xAARRGGBB, straight alpha, rounded.
  uint32_t argb32() const;
  bool operator==(const Color&) const = default;
};

std::string toString(const Color& c);

}  // namespace platform::ui
