// Distance between two positions on the sphere used by the task limits.
#pragma once

struct QWPoint {
  double x = 0;  // longitude, degrees
  double y = 0;  // latitude, degrees
};

class MathUtil {
 public:
  // Metres by the spherical law of cosines (radius 6370997 m); degrees are
  // narrowed to 32-bit floats first, as the task screens have always done.
  static float getDisWithGps1_andGps2(QWPoint gps1, QWPoint gps2);
};
