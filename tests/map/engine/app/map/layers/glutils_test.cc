// Matrices, projection of points, textures of the engine's pixel layouts
// (a padded mip chain drawn minified against its reference) and the
// textured quad.
#include "map/engine/dev/src/app/map/layers/GLUtils.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/map/engine/app/map/layers/map_gl_fixture.h"
#include "tests/support/render_compare.h"

namespace fqtest {
namespace {

void Identity(float* m) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1;
}

TEST(GLMatrix, MultiplyInvertAndSingular) {
  float a[16], b[16], out[16], inv[16];
  Identity(a);
  a[12] = 3;  // translate x
  a[0] = 2;   // scale x
  Identity(b);
  b[13] = -5;
  MatrixMultiply4(out, a, b);
  float v[4] = {1, 1, 0, 1}, r[4];
  MatrixVectorMultiply4(r, out, v);
  EXPECT_FLOAT_EQ(r[0], 5);  // 2 * 1 + 3
  EXPECT_FLOAT_EQ(r[1], -4);
  ASSERT_EQ(1, MatrixInvert4(out, inv));
  float back[4];
  MatrixVectorMultiply4(back, inv, r);
  EXPECT_NEAR(back[0], 1, 1e-6);
  EXPECT_NEAR(back[1], 1, 1e-6);
  float singular[16] = {};
  singular[0] = 1;
  EXPECT_EQ(0, MatrixInvert4(singular, inv));
  EXPECT_EQ(0, MatrixInvert4(nullptr, inv));
  MatrixMultiply4(nullptr, a, b);  // nothing happens
}

TEST(GLProject, EyeZeroFarPlaneAndParallelUnproject) {
  float mv[16], proj[16] = {};
  Identity(mv);
  float n = 1, f = 100;
  proj[0] = proj[5] = 1;
  proj[10] = -(f + n) / (f - n);
  proj[11] = -1;
  proj[14] = -2 * f * n / (f - n);
  int vp[4] = {0, 0, 200, 100};
  float wx = -7, wy = -7, wz = -7;
  EXPECT_EQ(0, ProjectPoint(mv, proj, vp, &wx, &wy, &wz, 1, 1, 0));  // eye z 0
  EXPECT_EQ(-7, wx);
  EXPECT_EQ(1, ProjectPoint(mv, proj, vp, &wx, &wy, &wz, 0, 0, -10));
  EXPECT_FLOAT_EQ(wx, 100);
  EXPECT_FLOAT_EQ(wy, 50);
  EXPECT_EQ(0, ProjectPoint(mv, proj, vp, &wx, &wy, &wz, 0, 0, -200));  // behind the far plane
  EXPECT_GT(wz, 1);
  // Looking along the ground: no ground point under any window point.
  float side[16];
  Identity(side);
  side[5] = 0;
  side[6] = 1;  // y -> z
  side[9] = -1;
  side[10] = 0;
  side[14] = -10;
  float x, y, z;
  EXPECT_EQ(0, UnprojectPoint(side, proj, vp, &x, &y, &z, 100, 50));
  // A view from above: the window centre lies over the origin.
  float above[16];
  Identity(above);
  above[14] = -10;
  ASSERT_EQ(1, UnprojectPoint(above, proj, vp, &x, &y, &z, 100, 50));
  EXPECT_NEAR(x, 0, 1e-5);
  EXPECT_NEAR(y, 0, 1e-5);
  EXPECT_NEAR(z, 0, 1e-5);
}

using GLTextures = MapGLTest;

// A 64 x 64 padded image: levels 64x32, 32x16, ... stacked, each level in
// its own colour; and 2 x 4 (w < h), whose chain goes on past the image.
TEST_F(GLTextures, PaddedChainIsCompleteAndDrawsMinified) {
  MakeSurface(64, 64);
  std::vector<uint8_t> px(64 * 64 * 4, 0);
  const uint8_t levelColors[7][3] = {{255, 0, 0}, {0, 200, 0}, {0, 0, 255}, {255, 255, 0},
                                     {0, 255, 255}, {255, 0, 255}, {90, 90, 90}};
  int row = 0;
  for (int l = 0; l < 7; ++l) {
    int h = 64 >> (l + 1);
    for (int y = row; y < row + h && y < 64; ++y)
      for (int x = 0; x < (64 >> l); ++x) {
        uint8_t* p = &px[(static_cast<size_t>(y) * 64 + x) * 4];
        for (int c = 0; c < 3; ++c) p[c] = levelColors[l][c];
        p[3] = 255;
      }
    row += h;
  }
  GLuint name = 0;
  ASSERT_NE(0u, CreateTexturePadded(&name, 64, 64, 32, px.data()));
  EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
  // Drawn at 16 x 8 pixels the minified texture samples level 2 (blue).
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrthof(0, 64, 0, 64, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(1, 1, 1, 1);
  platform::gl::Clear(GL_COLOR_BUFFER_BIT);
  const float quad[] = {8, 8, 0, 24, 8, 0, 24, 16, 0, 8, 16, 0};
  const float tex[] = {0, 0, 1, 0, 1, 1, 0, 1};
  DrawTexturedQuad(1.0f, name, quad, tex, 4);
  platform::gl::RGBAImage img = surface_->readPixels();
  uint32_t centre = img.pixel(16, 64 - 12);
  EXPECT_GT(centre & 0xFF00, 0x8000u) << std::hex << centre;  // blue, not untextured white
  EXPECT_LT(centre >> 24, 0x40u);
  EXPECT_TRUE(MatchesReference(img, "tests/map/engine/app/map/layers/reference/padded-minified.png"));
  DeleteTexture(&name);
  EXPECT_EQ(0u, name);
  // w < h: the chain runs below the image's own levels without reading past it.
  std::vector<uint8_t> tall(2 * 4 * 4, 200);
  GLuint t2 = 0;
  ASSERT_NE(0u, CreateTexturePadded(&t2, 2, 4, 32, tall.data()));
  EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
  DeleteTexture(&t2);
}

TEST_F(GLTextures, CreatorsAnswerZeroWithoutPixelsAndBindOtherDepths) {
  GLuint name = 9;
  EXPECT_EQ(0u, CreateTextureRGBA(&name, GL_RGBA, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, nullptr));
  EXPECT_EQ(0u, name);
  std::vector<uint8_t> px(16 * 4, 255);
  EXPECT_NE(0u, CreateTextureFromBitmap(&name, 4, 4, 32, px.data()));
  DeleteTexture(&name);
  EXPECT_NE(0u, CreateTextureFromBitmap(&name, 4, 4, 8, px.data()));  // no image, a name
  DeleteTexture(&name);
  EXPECT_NE(0u, CreateTextureMipmapped(&name, GL_RGBA, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, px.data()));
  DeleteTexture(&name);
  DrawTexturedQuad(1, 0, nullptr, nullptr, 0);  // nothing
}

}  // namespace
}  // namespace fqtest
