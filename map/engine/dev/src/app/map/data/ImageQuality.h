// The process-wide image quality: 1 (low, the value at start) or 2. Set by
// the data query engine's start-up from the map control's density; read by
// the map data URLs and the point-label reader. Any thread (atomic).
#pragma once

#include <cstdint>

namespace _kestu_framework {

// Answers 1.
int32_t SetImageQuality(int32_t quality);
int32_t GetImageQuality();

}  // namespace _kestu_framework
