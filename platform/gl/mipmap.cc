/*
 * Lists mip level sizes by repeated halving.
 */
#include "platform/gl/mipmap.h"

#include <algorithm>

namespace platform::gl {

std::vector<MipLevelSize> mipChain(int width, int height) {
  std::vector<MipLevelSize> levels;
  if (width <= 0 || height <= 0) return levels;
  int w = width, h = height;
  for (;;) {
    levels.push_back({w, h});
    if (w == 1 && h == 1) break;
    // 5 × 2 goes to 2 × 1, then 1 × 1, where the loop ends.
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
  }
  return levels;
}

}  // namespace platform::gl
