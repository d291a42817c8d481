/*
 * Converts colours between 0..1 doubles and 8-bit channels; components are stored unclamped and
 * are limited only when packed.
 */
#include "platform/ui/color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform::ui {

Color Color::rgb255(int r, int g, int b, double a) { return {r / 255.0, g / 255.0, b / 255.0, a}; }

Color Color::hex(uint32_t rgb, double a) {
  return rgb255((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, a);
}

// Clamping first keeps a channel from spilling into its neighbour's bits; 0.5 gives 127.5, rounded
// to 128.
static uint32_t byteOf(double v) {
  return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

uint32_t Color::argb32() const {
  return byteOf(a) << 24 | byteOf(r) << 16 | byteOf(g) << 8 | byteOf(b);
}

std::string toString(const Color& c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "rgba(%g, %g, %g, %g)", c.r, c.g, c.b, c.a);
  return buf;
}

}  // namespace platform::ui
