// Helpers of the GL tests: a current context, pixel-space drawing and
// colour checks with the rounding of a software rasteriser.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/gl/context.h"
#include "platform/gl/gl.h"
#include "platform/gl/image.h"

namespace platform::gl::testing {

class GLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = GLContext::create(kGLRenderingAPIOpenGLES1);
    ASSERT_TRUE(ctx);
    ASSERT_TRUE(ctx->makeCurrent());
  }
  void TearDown() override {
    GLContext::clearCurrent();
    setThreadCheckHandler(nullptr);
  }
  std::shared_ptr<GLContext> ctx;
};

// Projection where one unit is one pixel, origin at the bottom left.
inline void pixelSpace(int w, int h) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrthof(0, static_cast<GLfloat>(w), 0, static_cast<GLfloat>(h), -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// A flat-coloured rectangle in pixel space (two triangles).
inline void fillRect(float x0, float y0, float x1, float y1, float r, float g, float b, float a,
                     float z = 0) {
  const GLfloat v[] = {x0, y0, z, x1, y0, z, x0, y1, z, x1, y0, z, x1, y1, z, x0, y1, z};
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, v);
  glColor4f(r, g, b, a);
  DrawArrays(GL_TRIANGLES, 0, 6);
}

inline int channel(uint32_t c, int i) { return static_cast<int>((c >> (24 - 8 * i)) & 0xFF); }

// Checks the pixel at (x, y) (y from the top) against 0xRRGGBBAA, each
// channel within `tol`.
inline ::testing::AssertionResult colorNear(const RGBAImage& img, int x, int y, uint32_t want, int tol = 2) {
  uint32_t got = img.pixel(x, y);
  if (x < 0 || y < 0 || x >= img.width || y >= img.height) {
    return ::testing::AssertionFailure() << "(" << x << "," << y << ") outside " << img.width << "x" << img.height;
  }
  for (int i = 0; i < 4; ++i) {
    if (std::abs(channel(got, i) - channel(want, i)) > tol) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "pixel (%d,%d) is %08X, expected %08X", x, y, got, want);
      return ::testing::AssertionFailure() << buf;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace platform::gl::testing
