// Records that cross between the public map view and the map view bridge:
// the map status in its engine-facing form and one ground image.
#pragma once

#include <cstdint>

#include "map/engine/dev/src/app/map/geom/KMPoint.h"
#include "platform/ui/image.h"

// The map status in doubles. Map units for the centre and the quadrangle,
// pixels for the window rectangle.
struct KMMapStatus {
  double fLevel = 0;
  double fRotation = 0;
  double fOverlooking = 0;
  KMPoint ptCenter;
  KMQuadrangle mapRound;
  KMRect winRound;
  double centerXoffset = 0;
  double centerYoffset = 0;
};

// One ground image: placed by an anchor point at a level (centre mode) or by
// two corners, in map units.
class GroundData {
 public:
  platform::ui::ImagePtr img;
  float level = 0;
  int32_t ID = 0;
  bool isCenter = false;
  int32_t ptx = 0, pty = 0;
  // Fractions of the image size from its top left.
  platform::ui::Point anchor;
  double leftbottomX = 0, leftbottomY = 0, rightTopX = 0, rightTopY = 0;
  // Written back by an add in centre mode: the bottom-left corner placed.
  int32_t left = 0, bottom = 0, width = 0, height = 0;
  double bound[4] = {0, 0, 0, 0};
};
