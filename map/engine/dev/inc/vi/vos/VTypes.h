// Point records of the engine's arrays.
#pragma once

#include <cstdint>

namespace _kestu_vi {

struct _VPoint {
  int32_t x;
  int32_t y;
};

struct _VPoint3 {
  int32_t x;
  int32_t y;
  int32_t z;
};

struct _VPointF3 {
  float x;
  float y;
  float z;
};

static_assert(sizeof(_VPoint) == 8 && sizeof(_VPoint3) == 12 && sizeof(_VPointF3) == 12);

}  // namespace _kestu_vi
