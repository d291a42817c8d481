/*
 * Holds one number in an atomic, read and written with relaxed order, so it orders no other memory
 * access.
 */
#include "map/engine/dev/src/app/map/data/ImageQuality.h"

#include <atomic>

namespace _kestu_framework {

namespace {
std::atomic<int32_t> g_imageQuality{1};
}

int32_t SetImageQuality(int32_t quality) {
  g_imageQuality.store(quality, std::memory_order_relaxed);
  return 1;
}

int32_t GetImageQuality() { return g_imageQuality.load(std::memory_order_relaxed); }

}  // namespace _kestu_framework
