// Device facts of the map kit.
#pragma once

#include <algorithm>

#include "platform/ui/window.h"

class KMSDKDeviceInfo {
 public:
  // The main screen's scale rounded to the nearest step: its integer part is
  // the whole number of pixels per point.
  static double retinaScreenScale() { return platform::ui::Screen::scale() + 0.5; }
  // Pixels per point: the integer part of retinaScreenScale, at least one.
  static int pixelScale() { return std::max(1, static_cast<int>(retinaScreenScale())); }
};
