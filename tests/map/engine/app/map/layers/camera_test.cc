// The camera: its figures for a 640 x 960 view, map/screen round trips,
// the view's corners, the overlook scale and the buffer-objects flag read
// from the GL version text.
#include "map/engine/dev/src/app/map/layers/MapCamera.h"

#include <array>
#include <cmath>

#include "map/engine/dev/src/app/map/layers/GLUtils.h"
#include "platform/gl/image.h"
#include "platform/gl/version.h"
#include "tests/map/engine/app/map/layers/map_gl_fixture.h"

namespace fqtest {
namespace {

class Camera : public MapGLTest {
 protected:
  void SetUp() override {
    MapGLTest::SetUp();
    CMapCamera::SetScreenScale(2.0f);
    camera_.InitGLState();
    camera_.SetViewport(640, 960);
  }
  void TearDown() override {
    CMapCamera::SetScreenScale(1.0f);
    MapGLTest::TearDown();
  }
  void Setup(float overlook, float rotation, float level) {
    float offset[2] = {0, 0};
    camera_.SetupMatrices(offset, 640, 960, 0, overlook, rotation, static_cast<float>(std::pow(2.0, level - 18)));
  }
  CMapCamera camera_;
};

TEST_F(Camera, FiguresOfA640By960View) {
  Setup(0, 0, 18);
  EXPECT_NEAR(camera_.GetEyeDistance(), 2294.811, 0.01);
  EXPECT_NEAR(camera_.GetFovScale(), 1.264490 * 2, 1e-4);
  EXPECT_EQ(640, camera_.GetViewport()[2]);
  const float* p = camera_.GetProjection();
  EXPECT_FLOAT_EQ(p[11], -1);
  EXPECT_NEAR(p[0], 2 * 1.814811 / 0.64, 1e-3);
}

TEST_F(Camera, RoundTripsAndTheViewCorners) {
  struct Case {
    float overlook, rotation, level;
  } cases[] = {{0, 0, 18}, {0, 30, 15}, {-30, 0, 16}, {-45, 200, 12.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.overlook << "/" << c.rotation << "/" << c.level);
    Setup(c.overlook, c.rotation, c.level);
    for (int sx : {0, 100, 320, 639})
      for (int sy : {0, 480, 959}) {
        double wx, wy;
        ASSERT_EQ(1, camera_.ScreenToWorld(sx, sy, &wx, &wy));
        float bx, by;
        ASSERT_EQ(1, camera_.WorldToScreenF(static_cast<float>(wx), static_cast<float>(wy), 0, &bx, &by));
        EXPECT_NEAR(bx, sx, 0.05);
        EXPECT_NEAR(by, sy, 0.05);
      }
  }
  // Straight down, no rotation: the corners span the view width times
  // 2^(18 - level) / screen scale.
  Setup(0, 0, 16);
  int64_t corners[2] = {_kestu_vi::VPackPoint(0, 960), _kestu_vi::VPackPoint(640, 0)};
  double centre[3] = {1000, 2000, 0};
  int out[6];
  ASSERT_EQ(1, camera_.ScreenToWorldArray(out, corners, 2, centre));
  EXPECT_NEAR(out[3] - out[0], 640 * 4 / 2, 2);
  EXPECT_NEAR(out[4] - out[1], 960 * 4 / 2, 2);
  EXPECT_NEAR((out[0] + out[3]) / 2.0, 1000, 1);
  int64_t screen[1];
  int world[3] = {1000, 2000, 0};
  ASSERT_EQ(1, camera_.WorldToScreenArrayI(screen, world, 1, centre));
  EXPECT_NEAR(_kestu_vi::VPackedX(screen[0]), 320, 1);
  EXPECT_NEAR(_kestu_vi::VPackedY(screen[0]), 480, 1);
  EXPECT_EQ(1, camera_.ScreenToWorldArray(out, corners, 0, centre));  // nothing to do
}

TEST_F(Camera, OverlookScaleGrowsTowardTheBottom) {
  Setup(-30, 0, 18);
  float top[2] = {0, 100}, middle[2] = {0, 480}, bottom[2] = {0, 900};
  EXPECT_EQ(1.0f, camera_.GetOverlookScale(bottom, 0.000001f));
  EXPECT_LT(camera_.GetOverlookScale(top, -30), 1.0f);
  EXPECT_FLOAT_EQ(camera_.GetOverlookScale(middle, -30), 1.0f);
  EXPECT_GT(camera_.GetOverlookScale(bottom, -30), 1.0f);
  int ibottom[2] = {0, 900};
  EXPECT_FLOAT_EQ(camera_.GetOverlookScaleFromStatus(ibottom, -30), camera_.GetOverlookScale(bottom, -30));
}

TEST_F(Camera, BufferObjectsFromTheVersionText) {
  // Mesa's "OpenGL ES-CM 1.1 Mesa 21.0.3" carries "1.0" only in its driver
  // number: a 1.1 context has buffer objects.
  EXPECT_EQ(1, camera_.HasBufferObjects());
  EXPECT_EQ(1, GetGLBufferObjectsFlag());
  struct Case {
    const char* text;
    bool objects;
  } cases[] = {{"OpenGL ES-CM 1.1 Mesa 21.0.3", true}, {"OpenGL ES-CL 1.0", false}, {"OpenGL ES-CM 1.0 Mesa 1.1", false}};
  for (const Case& c : cases) EXPECT_EQ(c.objects, *platform::gl::hasBufferObjects(c.text)) << c.text;
  camera_.SetViewport(0, 100);  // size kept
  EXPECT_EQ(640, camera_.GetViewport()[2]);
}

// A frame is cleared only when the view hands its context, and then over
// the whole view, also after the camera met the view at its first, smallest
// size.
TEST_F(Camera, BeginFrameClearsTheWholeViewOnceItGrew) {
  MakeSurface(64, 48);
  glClearColor(0, 0, 0, 1);
  platform::gl::Clear(GL_COLOR_BUFFER_BIT);
  CMapCamera camera;
  camera.InitGLState();
  camera.SetViewport(4, 4);
  float offset[2] = {0, 0};
  camera.SetupMatrices(offset, 64, 48, 0, 0, 0, 1);
  auto pixel = [](int x, int y) {
    const platform::gl::RGBAImage p = platform::gl::readPixels(x, y, 1, 1);
    return std::array<int, 3>{p.pixels[0], p.pixels[1], p.pixels[2]};
  };
  EXPECT_EQ(-1, camera.BeginFrame(nullptr));
  EXPECT_EQ(pixel(32, 24), (std::array<int, 3>{0, 0, 0}));
  camera.BeginFrame(ctx_.get());
  const std::array<int, 3> clear{245, 242, 240};  // (0.96, 0.95, 0.94)
  for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 47}, {63, 47}, {32, 24}}) EXPECT_EQ(pixel(x, y), clear) << x << "," << y;
}

}  // namespace
}  // namespace fqtest
