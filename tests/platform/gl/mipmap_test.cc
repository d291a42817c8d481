/*
 * Checks the sizes of a texture's mip levels, first as plain numbers and then by drawing. The
 * drawing tests upload a chain of red levels and read back one pixel, whose colour tells whether
 * GL accepted the chain as complete.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/gl/mipmap.h"
#include "platform/gl/surface.h"
#include "tests/platform/gl/gl_test_util.h"

namespace platform::gl {
namespace {

using testing::colorNear;
using testing::GLTest;

TEST(MipChainTest, HalvesBothSidesDownToOneByOne) {
  struct Case {
    int w, h;
    std::vector<MipLevelSize> want;
  };
  // Each side is halved and rounded down but never goes below 1, so 5 x 3 gives 2 x 1 and then 1 x
  // 1. A size with a side of zero or less has no levels.
  const Case cases[] = {
      {4, 2, {{4, 2}, {2, 1}, {1, 1}}},
      {1, 4, {{1, 4}, {1, 2}, {1, 1}}},
      {8, 8, {{8, 8}, {4, 4}, {2, 2}, {1, 1}}},
      {5, 3, {{5, 3}, {2, 1}, {1, 1}}},
      {1, 1, {{1, 1}}},
      {0, 4, {}},
      {4, -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    EXPECT_EQ(mipChain(c.w, c.h), c.want);
  }
}

// A red mip chain for a 4 x 2 texture, sampled with a mipmapping filter on a
// white quad: a complete chain draws red, an incomplete one draws white.
class MipCompletenessTest : public GLTest {
 protected:
  uint32_t drawWithLevels(const std::vector<MipLevelSize>& levels) {
    GLSurface surface(8, 8, 1);
    surface.setContext(ctx);
    EXPECT_TRUE(surface.setFramebuffer());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Only a mipmapping filter makes GL demand every level; with GL_NEAREST here a broken chain
    // would go unnoticed.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Room for the 4 x 2 base level, 32 bytes. The smaller levels read from its start, so no level
    // passed in may have more than 8 pixels.
    std::vector<uint8_t> red(4 * 2 * 4);
    for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
    for (size_t level = 0; level < levels.size(); ++level) {
      glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), GL_RGBA, levels[level].width, levels[level].height, 0,
                   GL_RGBA, GL_UNSIGNED_BYTE, red.data());
    }
    glEnable(GL_TEXTURE_2D);
    // Modulating multiplies texel and colour, so red on white gives red. GL treats an incomplete
    // texture as switched off, which leaves the white.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    testing::pixelSpace(8, 8);
    const GLfloat v[] = {0, 0, 8, 0, 0, 8, 8, 8};
    const GLfloat t[] = {0, 0, 1, 0, 0, 1, 1, 1};
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, v);
    glTexCoordPointer(2, GL_FLOAT, 0, t);
    glColor4f(1, 1, 1, 1);
    DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &tex);
    return surface.readPixels().pixel(4, 4);
  }
};

TEST_F(MipCompletenessTest, LastLevelOneByZeroDrawsUntexturedAndClampingFixesIt) {
  // Halving without the clamp: 4x2, 2x1, 1x0.
  uint32_t unclamped = drawWithLevels({{4, 2}, {2, 1}, {1, 0}});
  // Here mipChain ends in 1 x 1, so the same drawing comes out red.
  uint32_t clamped = drawWithLevels(mipChain(4, 2));
  EXPECT_EQ(unclamped, 0xFFFFFFFFu) << "Mesa took the 1x0 chain as complete";
  EXPECT_EQ(clamped, 0xFF0000FFu);
}

}  // namespace
}  // namespace platform::gl
