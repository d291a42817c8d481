// Checks of typing on screens: how dark a text input draws its text, and
// the keyboard's height for one test.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/ui/notifications.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/view.h"

namespace apptest {

// The darkest channel value drawn inside the view, `inset` points in from
// its edges (clear of a border): 255 where nothing darker than white is.
inline int darkestInside(platform::ui::View& v, int inset = 4) {
  auto img = platform::ui::snapshotView(v, 1);
  int darkest = 255;
  for (int y = inset; y < img->pixelHeight() - inset; ++y)
    for (int x = inset; x < img->pixelWidth() - inset; ++x) {
      const uint32_t p = img->pixelAt(x, y);
      if ((p & 0xFF) < 0x80) continue;  // mostly transparent
      darkest = std::min({darkest, int(p >> 24), int((p >> 16) & 0xFF), int((p >> 8) & 0xFF)});
    }
  return darkest;
}

// The on-screen keyboard's height while it lives; the phone's 216 after.
struct KeyboardHeight {
  explicit KeyboardHeight(double h) { platform::ui::Keyboard::setHeight(h); }
  ~KeyboardHeight() { platform::ui::Keyboard::setHeight(216); }
};

}  // namespace apptest
