// GL views in the view tree: their pictures in window snapshots, resizing,
// several views, teardown.
#include "platform/ui/gl/gl_view.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/window.h"
#include "tests/platform/gl/gl_test_util.h"

namespace {

using platform::gl::GLContext;
using platform::gl::kGLRenderingAPIOpenGLES1;
using platform::gl::testing::fillRect;
using platform::gl::testing::pixelSpace;
using namespace platform::ui;

// 0xRRGGBBAA within `tol` per channel.
::testing::AssertionResult near(const Image& img, int x, int y, uint32_t want, int tol = 3) {
  uint32_t got = img.pixelAt(x, y);
  // Runs from alpha (shift 0) up to red (shift 24) and reports at the first channel that is off.
  // With a tolerance of 3, FE0000FF passes for FF0000FF, while FB0000FF fails because red is off
  // by 4.
  for (int shift = 0; shift < 32; shift += 8) {
    // Both channels become int before the subtraction; unsigned values would wrap when `got` is
    // the smaller one.
    int a = static_cast<int>((got >> shift) & 0xFF), b = static_cast<int>((want >> shift) & 0xFF);
    if (std::abs(a - b) > tol) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "pixel (%d,%d) is %08X, expected %08X", x, y, got, want);
      return ::testing::AssertionFailure() << buf;
    }
  }
  return ::testing::AssertionSuccess();
}

// Asks GL about a renderbuffer of the current context, so the caller must have made the right one
// current. The result stays -1 if the query fails, which matches no expected size. `rb` is left
// bound afterwards.
GLint renderbufferParam(GLuint rb, GLenum pname) {
  GLint v = -1;
  glBindRenderbufferOES(GL_RENDERBUFFER_OES, rb);
  glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, pname, &v);
  return v;
}

// Gives each test a white 320x480 window at screen scale 2 and one GLES 1 context. The scale is
// why a view of 100x50 points is expected to have a 200x100 framebuffer.
class GLViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Screen::setBounds(Rect(0, 0, 320, 480));
    Screen::setScale(2);
    window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    window->setBackgroundColor(Color::whiteColor());
    window->makeKeyAndVisible();
    context = GLContext::create(kGLRenderingAPIOpenGLES1);
    ASSERT_TRUE(context);
  }
  void TearDown() override {
    // The window goes first, so views it still holds are freed while the fixture's context is
    // alive. Only then is the current context cleared, and the run loop is drained before it is
    // reset for the next test.
    window.reset();
    GLContext::clearCurrent();
    platform::foundation::RunLoop::main().runUntilIdle();
    platform::foundation::RunLoop::main().reset();
    Screen::useDeviceProfile();
  }
  // The framebuffer exists on return, since setting the context on a view with a size creates it;
  // tests read its width straight away. The window holds the view too, so dropping the returned
  // pointer does not free it.
  std::shared_ptr<EAGLView> addGLView(const Rect& frame,
                                      const std::shared_ptr<GLContext>& ctx) {
    auto v = std::make_shared<EAGLView>(frame);
    window->addSubview(v);
    v->setContext(ctx);
    return v;
  }
  // Clears the view to `clear` and fills its lower half (GL's bottom rows)
  // with `lower`, then presents.
  static void drawHalves(EAGLView& v, const float clear[3], const float lower[3]) {
    // Has to come before any GL call here: with several views, the clear and the fill would
    // otherwise land in whichever framebuffer was used last. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    ASSERT_TRUE(v.setFramebuffer());
    glClearColor(clear[0], clear[1], clear[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    int w = v.framebufferWidth(), h = v.framebufferHeight();
    pixelSpace(w, h);
    fillRect(0, 0, static_cast<float>(w), h / 2.0f, lower[0], lower[1], lower[2], 1);
    ASSERT_TRUE(v.presentFramebuffer());
  }
  std::shared_ptr<Window> window;
  std::shared_ptr<GLContext> context;
};

constexpr float kRed[3] = {1, 0, 0};
constexpr float kGreen[3] = {0, 1, 0};
constexpr float kBlue[3] = {0, 0, 1};

TEST_F(GLViewTest, DrawingAppearsInWindowSnapshotAtItsFrameAndScale) {
  auto v = addGLView(Rect(40, 60, 100, 50), context);
  EXPECT_EQ(v->framebufferWidth(), 200);
  EXPECT_EQ(v->framebufferHeight(), 100);
  EXPECT_EQ(v->framebufferStatus(), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_OES));
  drawHalves(*v, kRed, kGreen);
  // A sibling view drawn over part of the GL view covers it.
  auto cover = std::make_shared<View>(Rect(120, 60, 20, 50));
  cover->setBackgroundColor(Color::black());
  window->addSubview(cover);

  struct Probe {
    double x, y;  // window points
    uint32_t want;
  };
  // The view spans y 60 to 110, so its halves meet at 85, and the probes at 83 and 87 sit on
  // either side of that line. The covered probe lies in the red half, so black there shows that
  // the sibling is drawn on top.
  const Probe probes[] = {
      {42, 62, 0xFF0000FF},    // upper half: the clear colour
      {100, 83, 0xFF0000FF},
      {42, 108, 0x00FF00FF},   // lower half: the filled rows
      {100, 87, 0x00FF00FF},
      {38, 62, 0xFFFFFFFF},    // left of the view: the window
      {100, 58, 0xFFFFFFFF},   // above
      {100, 112, 0xFFFFFFFF},  // below
      {130, 70, 0x000000FF},   // under the covering sibling
  };
  // The GL picture has two pixels per point, so scale 1 shrinks it and scale 3 enlarges it. The
  // probes keep at least two points away from every edge, where resampling could mix colours.
  for (double scale : {2.0, 1.0, 3.0}) {
    auto img = snapshotView(*window, scale);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixelWidth(), static_cast<int>(320 * scale));
    EXPECT_EQ(img->pixelHeight(), static_cast<int>(480 * scale));
    for (const Probe& p : probes)
      EXPECT_TRUE(near(*img, static_cast<int>(p.x * scale), static_cast<int>(p.y * scale), p.want))
          << "scale " << scale << " at " << p.x << "," << p.y;
  }

  std::string path = platform::foundation::Sandbox::tmpPath() + "/gl-view.png";
  ASSERT_TRUE(writeSnapshotPNG(*window, path, 2));
  auto back = Image::fromFile(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixelWidth(), 640);
  // The first and third probes again at scale 2: point (42, 62) is pixel (84, 124), and (42, 108)
  // is (84, 216).
  EXPECT_TRUE(near(*back, 84, 124, 0xFF0000FF));
  EXPECT_TRUE(near(*back, 84, 216, 0x00FF00FF));
  // An unset variable and an empty one both skip the copy. Overwriting lets a repeated run replace
  // its earlier picture.
  if (const char* dir = std::getenv("FQ_ARTIFACTS_DIR"); dir && *dir) {
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(path, std::string(dir) + "/gl-view-in-window.png",
                               std::filesystem::copy_options::overwrite_existing);
  }

  // After a resize the new picture fills the new frame.
  cover->removeFromSuperview();
  v->setFrame(Rect(20, 20, 40, 40));
  drawHalves(*v, kRed, kGreen);
  // At scale 1 the view now covers 20 to 60 both ways, with its halves meeting at 40; x = 61 is
  // just past its right edge.
  auto img = snapshotView(*window, 1);
  EXPECT_TRUE(near(*img, 21, 21, 0xFF0000FF));
  EXPECT_TRUE(near(*img, 58, 58, 0x00FF00FF));
  EXPECT_TRUE(near(*img, 61, 58, 0xFFFFFFFF));
}

TEST_F(GLViewTest, SnapshotShowsThePresentedPictureWhenReadingBackOnPresent) {
  auto v = addGLView(Rect(0, 0, 50, 50), context);
  v->glLayer()->setReadsBackOnPresent(true);
  // Both halves get the same colour, because the probe at (25, 25) lies right where they meet.
  drawHalves(*v, kBlue, kBlue);
  // Drawing of the next frame, not yet presented, is not what is shown.
  glClearColor(1, 1, 0, 1);
  // The view's framebuffer is still bound from drawHalves, so this clear changes the very buffer
  // that was presented. The snapshot stays blue only because it uses the copy taken at the
  // present.
  glClear(GL_COLOR_BUFFER_BIT);
  auto img = snapshotView(*window, 1);
  EXPECT_TRUE(near(*img, 25, 25, 0x0000FFFF));

  // Without read-back the renderbuffer as it is now is shown.
  v->glLayer()->setReadsBackOnPresent(false);
  // Yellow shows up now although it was never presented.
  img = snapshotView(*window, 1);
  EXPECT_TRUE(near(*img, 25, 25, 0xFFFF00FF));
}

TEST_F(GLViewTest, ResizeRecreatesRenderbuffersWithTheNewSize) {
  auto holder = std::make_shared<View>(Rect(0, 0, 100, 100));
  window->addSubview(holder);
  auto v = std::make_shared<EAGLView>(Rect(0, 0, 100, 100));
  // The view takes up the holder's growth in both directions, which the "superview resized" step
  // relies on.
  v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  holder->addSubview(v);
  v->setContext(context);

  struct Step {
    const char* what;
    std::function<void()> change;
    int width, height;
  };
  // The steps build on each other, so their order matters. The 30x70 view at scale 3 gives 90x210;
  // the holder growing from 100 to 110 makes it 40 wide, so 120; and 10.5x7.25 gives 31.5x21.75,
  // rounded to 32x22.
  const Step steps[] = {
      {"created", [] {}, 200, 200},
      {"setFrame", [&] { v->setFrame(Rect(10, 10, 64, 32)); }, 128, 64},
      {"same size moved", [&] { v->setFrame(Rect(0, 0, 64, 32)); }, 128, 64},
      {"setBounds", [&] { v->setBounds(Rect(0, 0, 30, 70)); }, 60, 140},
      {"content scale", [&] { v->setContentScaleFactor(3); }, 90, 210},
      {"superview resized", [&] { holder->setFrame(Rect(0, 0, 110, 100)); }, 120, 210},
      {"odd size rounds", [&] { v->setFrame(Rect(0, 0, 10.5, 7.25)); }, 32, 22},
  };
  for (const Step& s : steps) {
    // Read before the change, so that a mere move can be shown to keep the same renderbuffer.
    GLuint oldColor = v->colorRenderbuffer();
    s.change();
    window->layoutIfNeeded();
    SCOPED_TRACE(s.what);
    EXPECT_EQ(v->framebufferWidth(), s.width);
    EXPECT_EQ(v->framebufferHeight(), s.height);
    // The queries below use plain GL names, which mean something only in the context that made
    // them.
    ASSERT_TRUE(context->isCurrent());
    EXPECT_EQ(renderbufferParam(v->colorRenderbuffer(), GL_RENDERBUFFER_WIDTH_OES), s.width);
    EXPECT_EQ(renderbufferParam(v->colorRenderbuffer(), GL_RENDERBUFFER_HEIGHT_OES), s.height);
    EXPECT_EQ(renderbufferParam(v->colorRenderbuffer(), GL_RENDERBUFFER_INTERNAL_FORMAT_OES),
              GL_RGBA8_OES);
    EXPECT_EQ(renderbufferParam(v->depthRenderbuffer(), GL_RENDERBUFFER_WIDTH_OES), s.width);
    EXPECT_EQ(renderbufferParam(v->depthRenderbuffer(), GL_RENDERBUFFER_HEIGHT_OES), s.height);
    // A lower bound, as GL may pick a deeper format than the one asked for.
    EXPECT_GE(renderbufferParam(v->depthRenderbuffer(), GL_RENDERBUFFER_DEPTH_SIZE_OES), 16);
    // The layer must follow each recreation, or it would go on showing a renderbuffer that has
    // been deleted.
    EXPECT_EQ(v->glLayer()->backingRenderbuffer(), v->colorRenderbuffer());
    // Only the unchanged size is compared. The other steps do not demand a different name, since
    // GL may hand out a freed name again.
    if (std::string(s.what) == "same size moved") {
      EXPECT_EQ(v->colorRenderbuffer(), oldColor);
    }
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Entries 2 and 3 are width and height. GL does not adjust the viewport when another
    // framebuffer is bound, so a resize has to set it.
    EXPECT_EQ(viewport[2], s.width);
    EXPECT_EQ(viewport[3], s.height);
    EXPECT_EQ(glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES),
              static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_OES));
  }

}

TEST_F(GLViewTest, TwoViewsKeepTheirOwnContents) {
  // With two contexts the views must switch the current context at each draw; with one they must
  // switch the framebuffer inside it.
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "one context" : "two contexts");
    auto other = shared ? context : GLContext::create(kGLRenderingAPIOpenGLES1);
    auto a = addGLView(Rect(0, 0, 100, 100), context);
    auto b = addGLView(Rect(150, 0, 60, 120), other);
    // Alternate frames; each view's last picture is its own.
    for (int frame = 0; frame < 3; ++frame) {
      // The colours alternate so that a stale picture is noticed: frame 1 gives a blue top for `a`
      // and a red bottom for `b`, while the last frame, 2, gives red and green again.
      drawHalves(*a, frame % 2 ? kBlue : kRed, kGreen);
      drawHalves(*b, kBlue, frame % 2 ? kRed : kGreen);
    }
    EXPECT_EQ(b->framebufferWidth(), 120);
    EXPECT_EQ(b->framebufferHeight(), 240);
    auto img = snapshotView(*window, 1);
    EXPECT_TRUE(near(*img, 50, 10, 0xFF0000FF));   // a's clear, last frame red
    EXPECT_TRUE(near(*img, 50, 90, 0x00FF00FF));   // a's lower half
    EXPECT_TRUE(near(*img, 180, 10, 0x0000FFFF));  // b's clear
    EXPECT_TRUE(near(*img, 180, 110, 0x00FF00FF)); // b's lower half, last frame green
    EXPECT_TRUE(near(*img, 120, 50, 0xFFFFFFFF));  // between them
    // Taken out so that the next round's views, at the same frames, are alone in the window.
    a->removeFromSuperview();
    b->removeFromSuperview();
  }
}

TEST_F(GLViewTest, DeletingTheViewFreesItsGLObjects) {
  auto v = addGLView(Rect(0, 0, 40, 40), context);
  GLuint fb = v->defaultFramebuffer();
  // The names are noted now, as the view cannot be asked once it is gone.
  GLuint color = v->colorRenderbuffer(), depth = v->depthRenderbuffer();
  ASSERT_TRUE(fb && color && depth);
  ASSERT_TRUE(context->makeCurrent());
  EXPECT_TRUE(glIsFramebufferOES(fb));
  EXPECT_TRUE(glIsRenderbufferOES(color));

  // Another context current at teardown stays current afterwards.
  auto other = GLContext::create(kGLRenderingAPIOpenGLES1);
  ASSERT_TRUE(other->makeCurrent());
  v->removeFromSuperview();
  // Drops the last reference, the window's having gone with removeFromSuperview; the view is
  // destroyed here.
  v.reset();
  EXPECT_TRUE(other->isCurrent());

  // The names have to be looked up in the context that made them. A "not found" in `other` would
  // prove nothing.
  ASSERT_TRUE(context->makeCurrent());
  EXPECT_FALSE(glIsFramebufferOES(fb));
  EXPECT_FALSE(glIsRenderbufferOES(color));
  EXPECT_FALSE(glIsRenderbufferOES(depth));
}

TEST_F(GLViewTest, ContextChangesAndDeletion) {
  auto v = addGLView(Rect(0, 0, 40, 20), context);
  GLuint oldFb = v->defaultFramebuffer();
  ASSERT_NE(oldFb, 0u);

  // A new context: the old one's objects go, new ones are made in the new.
  auto next = GLContext::create(kGLRenderingAPIOpenGLES1);
  v->setContext(next);
  // The framebuffer is made at once in the new context, without waiting for a draw: 40 points at
  // scale 2 give the width of 80.
  EXPECT_TRUE(next->isCurrent());
  EXPECT_EQ(v->framebufferWidth(), 80);
  ASSERT_TRUE(context->makeCurrent());
  EXPECT_FALSE(glIsFramebufferOES(oldFb));

  v->deleteFramebuffer();
  // Deleting by hand leaves the view's own context current, even though `context` was current just
  // before. Destroying a view, by contrast, leaves the other context current.
  EXPECT_TRUE(next->isCurrent());
  EXPECT_FALSE(v->isCreated());
  EXPECT_EQ(v->framebufferWidth(), 0);
  EXPECT_EQ(v->defaultFramebuffer(), 0u);
  // Presenting does not bring the framebuffer back; setFramebuffer does.
  EXPECT_FALSE(v->presentFramebuffer());
  // Drawing recreates it.
  EXPECT_TRUE(v->setFramebuffer());
  EXPECT_EQ(v->framebufferHeight(), 40);

  // Without a context nothing is drawn or presented.
  auto bare = std::make_shared<EAGLView>(Rect(0, 0, 10, 10));
  EXPECT_FALSE(bare->setFramebuffer());
  EXPECT_FALSE(bare->presentFramebuffer());
  EXPECT_FALSE(bare->createFramebuffer());
  EXPECT_FALSE(bare->displayedPixels());
  // This view covers (5, 5) as well, so it must go before the probe can tell what the bare one
  // shows.
  v->removeFromSuperview();
  window->addSubview(bare);
  auto img = snapshotView(*window, 1);
  // A view with no context adds nothing to the picture, and the window's white shows through.
  EXPECT_TRUE(near(*img, 5, 5, 0xFFFFFFFF));
}

}  // namespace
