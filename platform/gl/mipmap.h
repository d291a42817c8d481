// Sizes of a texture's mip levels.
#pragma once

#include <vector>

namespace platform::gl {

struct MipLevelSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const MipLevelSize&, const MipLevelSize&) = default;
};

// The full chain from width × height down to 1 × 1: each level halves both
// sides, never below 1. Texture code must give GL exactly these sizes: a
// chain whose last level is 1 × 0 (halving a 2 × 1 level without the clamp)
// leaves the texture incomplete on Mesa, which then draws untextured.
// Empty for a side of 0 or below.
std::vector<MipLevelSize> mipChain(int width, int height);

}  // namespace platform::gl
