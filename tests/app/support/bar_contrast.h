// How well a bar item stands out from the bar it sits on, read from the
// pixels of the screen: the bar's colour is taken from the bar beside the
// item, the item's from its pixel that differs most from that; the answer
// is their contrast ratio (relative luminance, 1 to 21).
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/ui/image.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/testing/audit.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace apptest {

// The contrast ratio of two RGBA pixels (red in the top byte).
inline double contrast(uint32_t a, uint32_t b) {
  auto c = [](uint32_t v, int shift) { return double((v >> shift) & 0xFF) / 255.0; };
  return platform::ui::testing::contrastRatio(c(a, 24), c(a, 16), c(a, 8), c(b, 24), c(b, 16), c(b, 8));
}

// The contrast of `item` (a view on a navigation bar) against `bar`.
inline double barItemContrast(platform::ui::View& item, platform::ui::View& bar) {
  namespace ui = platform::ui;
  auto shot = ui::snapshotScreen();
  if (!shot || !item.window()) return 0;
  const double s = shot->scale();
  const ui::Rect r = item.convertRect_toView(item.bounds(), nullptr);
  const ui::Rect b = bar.convertRect_toView(bar.bounds(), nullptr);
  // The bar beside the item: left of it, or right when it sits at the left.
  const double bx = r.origin.x > b.origin.x + 12 ? r.origin.x - 4 : r.origin.x + r.width() + 4;
  const uint32_t background = shot->pixelAt(int(bx * s), int(r.midY() * s));
  double best = 1;
  for (int y = int(r.origin.y * s); y < int((r.origin.y + r.height()) * s); ++y)
    for (int x = int(r.origin.x * s); x < int((r.origin.x + r.width()) * s); ++x)
      best = std::max(best, contrast(shot->pixelAt(x, y), background));
  return best;
}

}  // namespace apptest
