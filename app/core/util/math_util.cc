/*
 * Turns degrees into radians with a rounding step in 32-bit floats, then computes the great-circle
 * distance in doubles. One degree of latitude comes to about 111.2 km.
 */
#include "app/core/util/math_util.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace {
double toRadians(double degrees) {
  const float pi = std::bit_cast<float>(uint32_t{0x40490FDA});
  float product = static_cast<float>(degrees) * pi;
  return static_cast<double>(product) / 180.0;
}
}  // namespace

float MathUtil::getDisWithGps1_andGps2(QWPoint gps1, QWPoint gps2) {
  double lat1 = toRadians(gps1.y), lon1 = toRadians(gps1.x);
  double lat2 = toRadians(gps2.y), lon2 = toRadians(gps2.x);
  double c = std::cos(lat1) * std::cos(lat2) * std::cos(lon1 - lon2) + std::sin(lat1) * std::sin(lat2);
  // For equal or very near points rounding can lift c just above 1, where acos would give NaN.
  if (c >= 1.0) return 0.0f;
  return static_cast<float>(std::acos(c) * 6370997.0);
}
