/*
 * Checks GLSurface, which owns a framebuffer with colour and depth renderbuffers and hands
 * finished pictures to its layer. Most tests follow one path: set the context, bind with
 * setFramebuffer, draw, then either read the pixels directly or present and look at the layer's
 * contents. Others cover resizing, moving to another context, deletion and sizes that cannot be
 * stored. GL counts rows from the bottom while the images read back count from the top, so
 * expected positions are flipped between the two. The last test carries a picture through a PNG
 * file and back.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include "platform/foundation/sandbox.h"
#include "platform/gl/surface.h"
#include "tests/platform/gl/gl_test_util.h"

namespace platform::gl {
namespace {

using testing::colorNear;
using testing::fillRect;
using testing::GLTest;
using testing::pixelSpace;

class GLSurfaceTest : public GLTest {
 protected:
  // A surface of w x h points at scale 1, bound and in pixel space.
  std::unique_ptr<GLSurface> makeSurface(double w, double h, double scale = 1) {
    auto s = std::make_unique<GLSurface>(w, h, scale);
    s->setContext(ctx);
    EXPECT_TRUE(s->setFramebuffer());
    // Uses the real size in pixels and not the points passed in: 320 points at scale 2 are 640
    // units wide.
    pixelSpace(s->framebufferWidth(), s->framebufferHeight());
    return s;
  }
  static void clearTo(float r, float g, float b, float a = 1) {
    glClearColor(r, g, b, a);
    // Clears the depth as well, since a depth test against old values would reject new drawing.
    Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
};

TEST_F(GLSurfaceTest, SizeIsBoundsTimesScaleReadBackFromGL) {
  struct Case {
    double w, h, scale;
    int pw, ph;
  };
  // Points times scale, rounded to the nearest pixel: 10.4 becomes 10, 7.6 becomes 8 and 50 at 1.5
  // becomes 75.
  const Case cases[] = {{320, 480, 2, 640, 960}, {10.4, 7.6, 1, 10, 8}, {100, 50, 1.5, 150, 75}, {1, 1, 3, 3, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << "@" << c.scale);
    auto s = makeSurface(c.w, c.h, c.scale);
    EXPECT_EQ(s->framebufferWidth(), c.pw);
    EXPECT_EQ(s->framebufferHeight(), c.ph);
    EXPECT_EQ(s->framebufferStatus(), GLenum(GL_FRAMEBUFFER_COMPLETE_OES));
    GLint format = 0, depthBits = 0, dw = 0, dh = 0;
    // The queries below answer for the bound renderbuffer, so colour and depth are bound in turn.
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, s->colorRenderbuffer());
    glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_INTERNAL_FORMAT_OES, &format);
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, s->depthRenderbuffer());
    glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_DEPTH_SIZE_OES, &depthBits);
    glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &dw);
    glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &dh);
    EXPECT_EQ(format, GL_RGBA8_OES);
    EXPECT_EQ(depthBits, 16);
    EXPECT_EQ(dw, c.pw);
    EXPECT_EQ(dh, c.ph);
    // Binding the surface must also have set the viewport to the full pixel size.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], c.pw);
    EXPECT_EQ(viewport[3], c.ph);
  }
}

TEST_F(GLSurfaceTest, ClearIsReadBackEverywhere) {
  auto s = makeSurface(7, 5);
  clearTo(0.2f, 0.4f, 0.6f);
  RGBAImage img = s->readPixels();
  ASSERT_EQ(img.width, 7);
  ASSERT_EQ(img.height, 5);
  // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153, which is 0x336699. The odd width of 7 would show
  // a mistake in the row length.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) ASSERT_TRUE(colorNear(img, x, y, 0x336699FF, 1));
}

TEST_F(GLSurfaceTest, ColouredTriangleComesBackUpright) {
  auto s = makeSurface(64, 32);
  clearTo(0, 0, 0);
  // Lower-left half in GL's coordinates (origin at the bottom).
  const GLfloat v[] = {0, 0, 64, 0, 0, 32};
  // One colour per vertex, in the order of v: red at the origin, green at the right and blue at
  // the top.
  const GLubyte c[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, v);
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, c);
  glShadeModel(GL_SMOOTH);
  DrawArrays(GL_TRIANGLES, 0, 3);
  // While the array is enabled it overrides glColor4f, so later drawing would not get its own
  // colour.
  glDisableClientState(GL_COLOR_ARRAY);
  RGBAImage img = s->readPixels();
  // Image rows run from the top: the triangle is at the bottom left.
  EXPECT_TRUE(colorNear(img, 0, 31, 0xFF0000FF, 12));  // red corner
  // In the bottom row the slanted edge is at x = 63, so the centre of pixel 62 is inside and that
  // of pixel 63 is not.
  EXPECT_TRUE(colorNear(img, 62, 31, 0x00FF00FF, 12));  // green corner
  EXPECT_TRUE(colorNear(img, 0, 1, 0x0000FFFF, 12));   // blue corner
  EXPECT_TRUE(colorNear(img, 60, 2, 0x000000FF, 0));   // outside
  // This pixel's centre is (16.5, 7.5) in GL's coordinates, which mixes about 51% red, 26% green
  // and 23% blue, or 129, 66 and 60. The limits below lie well under that and only ask that all
  // three take part.
  uint32_t mid = img.pixel(16, 24);
  EXPECT_GT(testing::channel(mid, 0), 64);
  EXPECT_GT(testing::channel(mid, 1), 32);
  EXPECT_GT(testing::channel(mid, 2), 16);
}

TEST_F(GLSurfaceTest, TexturedQuadsFromRowsThatAreNotFourByteAligned) {
  auto s = makeSurface(16, 8);
  clearTo(0, 0, 0);
  // 2 x 2 RGB (rows of 6 bytes): red, green above... row 0 is t = 0 (bottom).
  const uint8_t rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  // 1 x 2 RGB565 (rows of 2 bytes): yellow at the bottom, cyan above.
  const uint16_t rgb565[] = {0xFFE0, 0x07FF};
  GLuint tex[2];
  glGenTextures(2, tex);
  glBindTexture(GL_TEXTURE_2D, tex[0]);
  // With an alignment of 4 GL would step 8 bytes per row and take the second row from the wrong
  // place; the context's alignment of 1 makes it step 6.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  glBindTexture(GL_TEXTURE_2D, tex[1]);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 2, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, rgb565);
  for (GLuint t : tex) {
    glBindTexture(GL_TEXTURE_2D, t);
    // The default filter expects mip levels, and these textures have only one, so without this
    // they would count as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  glEnable(GL_TEXTURE_2D);
  // Replacing takes the texel as it is, so the current colour does not matter.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  const GLfloat tc[] = {0, 0, 1, 0, 0, 1, 1, 1};
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // Both quads list their corners in the same order, so they can share the texture coordinates.
  glTexCoordPointer(2, GL_FLOAT, 0, tc);
  const GLfloat left[] = {0, 0, 8, 0, 0, 8, 8, 8};
  const GLfloat right[] = {8, 0, 16, 0, 8, 8, 16, 8};
  glBindTexture(GL_TEXTURE_2D, tex[0]);
  glVertexPointer(2, GL_FLOAT, 0, left);
  DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glBindTexture(GL_TEXTURE_2D, tex[1]);
  glVertexPointer(2, GL_FLOAT, 0, right);
  DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisable(GL_TEXTURE_2D);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDeleteTextures(2, tex);

  RGBAImage img = s->readPixels();
  // Row 6 of 8 from the top is in the lower half of the quad, where t is below 0.5 and the first
  // texture row is used.
  EXPECT_TRUE(colorNear(img, 1, 6, 0xFF0000FF));   // bottom left: red
  EXPECT_TRUE(colorNear(img, 6, 6, 0x00FF00FF));   // bottom right: green
  EXPECT_TRUE(colorNear(img, 1, 1, 0x0000FFFF));   // top left: blue
  EXPECT_TRUE(colorNear(img, 6, 1, 0xFFFFFFFF));   // top right: white
  EXPECT_TRUE(colorNear(img, 12, 6, 0xFFFF00FF));  // 565 bottom: yellow
  EXPECT_TRUE(colorNear(img, 12, 1, 0x00FFFFFF));  // 565 top: cyan
}

TEST_F(GLSurfaceTest, BlendedQuadMixesWithTheBackground) {
  auto s = makeSurface(10, 10);
  clearTo(0, 0, 1);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  fillRect(0, 0, 5, 10, 1, 0, 0, 0.5f);
  glDisable(GL_BLEND);
  RGBAImage img = s->readPixels();
  // Red and blue each come to half of 255, about 0x80, and alpha to 0.75, which is 0xBF.
  EXPECT_TRUE(colorNear(img, 2, 5, 0x800080BF, 2));  // alpha blends too: .5·.5 + 1·.5
  EXPECT_TRUE(colorNear(img, 7, 5, 0x0000FFFF, 0));
}

TEST_F(GLSurfaceTest, DepthBufferHidesFartherDrawing) {
  auto s = makeSurface(10, 10);
  clearTo(0, 0, 0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  // pixelSpace maps z = 0.5 to depth 0.25 and z = -0.5 to 0.75. The red quad comes later but fails
  // GL_LESS, so the green one stays.
  fillRect(0, 0, 10, 10, 0, 1, 0, 1, 0.5f);  // nearer (ortho z is negated)
  fillRect(0, 0, 10, 10, 1, 0, 0, 1, -0.5f);
  glDisable(GL_DEPTH_TEST);
  EXPECT_TRUE(colorNear(s->readPixels(), 5, 5, 0x00FF00FF, 0));
}

TEST_F(GLSurfaceTest, SurfacesDrawnAlternatelyKeepTheirOwnPictures) {
  // Two views with contexts of their own, and a third sharing the first's.
  auto otherCtx = GLContext::create(kGLRenderingAPIOpenGLES1);
  ASSERT_TRUE(otherCtx);
  // The first and third use the same context, so each turn has to bind its own framebuffer again.
  GLSurface a(12, 12, 1), b(12, 12, 1), c(6, 6, 1);
  a.setContext(ctx);
  b.setContext(otherCtx);
  c.setContext(ctx);
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    ASSERT_TRUE(a.setFramebuffer());
    // The first surface is drawn only once; the later rounds present it unchanged and must still
    // show red.
    if (frame == 0) clearTo(1, 0, 0);
    ASSERT_TRUE(a.presentFramebuffer(true));
    ASSERT_TRUE(b.setFramebuffer());
    if (frame == 0) clearTo(0, 1, 0);
    ASSERT_TRUE(b.presentFramebuffer(true));
    ASSERT_TRUE(c.setFramebuffer());
    if (frame < 2) clearTo(0, 0, 1);
    // The projection belongs to the context, which other surfaces use too, so it is set for this
    // surface's 6 x 6 pixels.
    pixelSpace(6, 6);
    // Covers the left half only, so in the last round the pixel at x = 1 turns yellow and the one
    // at x = 4 stays blue.
    if (frame == 2) fillRect(0, 0, 3, 6, 1, 1, 0, 1);
    ASSERT_TRUE(c.presentFramebuffer(true));
    // The pictures are compared after all three have been presented, so drawing into the wrong
    // surface would show.
    EXPECT_TRUE(colorNear(*a.layer()->contents(), 6, 6, 0xFF0000FF, 0));
    EXPECT_TRUE(colorNear(*b.layer()->contents(), 6, 6, 0x00FF00FF, 0));
    EXPECT_TRUE(colorNear(*c.layer()->contents(), 4, 3, 0x0000FFFF, 0));
    EXPECT_TRUE(colorNear(*c.layer()->contents(), 1, 3, frame == 2 ? 0xFFFF00FF : 0x0000FFFF, 0));
  }
  EXPECT_EQ(a.layer()->contents()->width, 12);
  EXPECT_EQ(c.layer()->contents()->width, 6);
}

TEST_F(GLSurfaceTest, ResizeRebuildsTheFramebufferOnlyForANewSize) {
  auto s = makeSurface(40, 30);
  clearTo(1, 0, 0);
  ASSERT_TRUE(s->presentFramebuffer(true));
  // Kept to tell a rebuilt framebuffer from the old one.
  GLuint fb = s->defaultFramebuffer();
  s->setBounds(40, 30);
  EXPECT_EQ(s->defaultFramebuffer(), fb) << "same size rebuilt the framebuffer";
  EXPECT_TRUE(colorNear(s->readPixels(), 0, 0, 0xFF0000FF, 0));

  // A new size rebuilds the storage at once, before the next setFramebuffer, and the viewport
  // follows.
  s->setBounds(80, 20);
  EXPECT_EQ(s->framebufferWidth(), 80);
  EXPECT_EQ(s->framebufferHeight(), 20);
  EXPECT_EQ(s->framebufferStatus(), GLenum(GL_FRAMEBUFFER_COMPLETE_OES));
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 80);
  EXPECT_EQ(viewport[3], 20);
  ASSERT_TRUE(s->setFramebuffer());
  clearTo(0, 1, 0);
  ASSERT_TRUE(s->presentFramebuffer(true));
  auto pic = s->layer()->contents();
  // The size is asserted first, as the check below reads the very last pixel of an 80 x 20
  // picture.
  ASSERT_EQ(pic->width, 80);
  ASSERT_EQ(pic->height, 20);
  EXPECT_TRUE(colorNear(*pic, 79, 19, 0x00FF00FF, 0));

  // The bounds stay 80 x 20 points; only the scale changes, giving 160 x 40 pixels.
  s->setScale(2);
  EXPECT_EQ(s->framebufferWidth(), 160);
  EXPECT_EQ(s->framebufferHeight(), 40);
}

TEST_F(GLSurfaceTest, LastPictureStaysWhenNothingNewIsDrawn) {
  auto s = makeSurface(8, 8);
  auto layer = s->layer();
  // The layer has no picture until a present reads one back.
  EXPECT_FALSE(layer->contents());
  clearTo(1, 0, 0);
  ASSERT_TRUE(s->presentFramebuffer());  // no read-back asked
  EXPECT_FALSE(layer->contents());
  // A snapshot reads the retained backing, from another context's turn too.
  auto other = GLContext::create(kGLRenderingAPIOpenGLES1);
  // Takes the current context away from the surface, so the snapshot must switch to the surface's
  // own and then back.
  ASSERT_TRUE(other && other->makeCurrent());
  auto snap = layer->snapshot();
  ASSERT_TRUE(snap);
  EXPECT_TRUE(colorNear(*snap, 3, 3, 0xFF0000FF, 0));
  EXPECT_TRUE(other->isCurrent()) << "snapshot did not restore the current context";

  // From here on every present reads back, even without being asked through its argument.
  layer->setReadsBackOnPresent(true);
  for (int frame = 0; frame < 2; ++frame) {  // frames with nothing drawn
    ASSERT_TRUE(s->setFramebuffer());
    ASSERT_TRUE(s->presentFramebuffer());
    EXPECT_TRUE(colorNear(*layer->contents(), 3, 3, 0xFF0000FF, 0));
  }
  // The renderbuffer goes, but the layer keeps its last picture and the snapshot answers with
  // that.
  s->deleteFramebuffer();
  EXPECT_EQ(layer->backingRenderbuffer(), 0u);
  ASSERT_TRUE(layer->contents());
  EXPECT_TRUE(colorNear(*layer->snapshot(), 3, 3, 0xFF0000FF, 0));
}

TEST_F(GLSurfaceTest, TranslucentDrawingShowsOpaqueInAnOpaqueLayer) {
  auto s = makeSurface(4, 4);
  clearTo(0, 0, 0, 0);
  ASSERT_TRUE(s->presentFramebuffer(true));
  // Cleared to alpha 0, yet an opaque layer shows alpha 0xFF.
  EXPECT_TRUE(colorNear(*s->layer()->contents(), 1, 1, 0x000000FF, 0));
  EXPECT_EQ(testing::channel(s->readPixels().pixel(1, 1), 3), 0) << "raw read-back keeps alpha";
  // Takes effect at the next present, which reads the same pixels again and now leaves their alpha
  // alone.
  s->layer()->setOpaque(false);
  ASSERT_TRUE(s->presentFramebuffer(true));
  EXPECT_TRUE(colorNear(*s->layer()->contents(), 1, 1, 0x00000000, 0));
}

TEST_F(GLSurfaceTest, DeletedWithItsOwnerAndPreviousContextRestored) {
  auto s = makeSurface(8, 8);
  // The names are saved here because the surface is gone when they are checked.
  GLuint fb = s->defaultFramebuffer(), color = s->colorRenderbuffer(), depth = s->depthRenderbuffer();
  ASSERT_TRUE(glIsFramebufferOES(fb) && glIsRenderbufferOES(color) && glIsRenderbufferOES(depth));
  auto layer = s->layer();
  auto other = GLContext::create(kGLRenderingAPIOpenGLES1);
  ASSERT_TRUE(other && other->makeCurrent());
  // The objects can only be deleted in their own context, so the destructor has to make that one
  // current for a moment and then restore the other.
  s.reset();
  EXPECT_TRUE(other->isCurrent());
  EXPECT_EQ(layer->backingRenderbuffer(), 0u);
  // The names belong to this context; asking in the other one would answer false whether or not
  // they were deleted.
  ASSERT_TRUE(ctx->makeCurrent());
  EXPECT_FALSE(glIsFramebufferOES(fb));
  EXPECT_FALSE(glIsRenderbufferOES(color));
  EXPECT_FALSE(glIsRenderbufferOES(depth));
}

// The old context is current on another thread: its names must not be
// deleted in the new context, where they may belong to another surface.
TEST_F(GLSurfaceTest, NewContextKeepsOthersObjectsWhenTheOldIsBusy) {
  auto a = GLContext::create(kGLRenderingAPIOpenGLES1);
  auto b = GLContext::create(kGLRenderingAPIOpenGLES1);
  ASSERT_TRUE(a && b);
  // The two contexts share nothing and number their objects separately, so both surfaces may have
  // the same names for different objects.
  GLSurface onB(8, 8, 1);
  onB.setContext(b);
  GLSurface moved(8, 8, 1);
  moved.setContext(a);
  ASSERT_TRUE(onB.isCreated() && moved.isCreated());
  // Frees both contexts from this thread, as the holder could not take one that is still current
  // here.
  GLContext::clearCurrent();

  // The first promise tells this thread that the context is taken, the second tells the holder to
  // let it go.
  std::promise<void> held, done;
  std::thread holder([&] {
    a->makeCurrent();
    held.set_value();
    done.get_future().wait();
    GLContext::clearCurrent();
  });
  held.get_future().wait();
  // The old context cannot be made current now, so the move must build new objects in the new
  // context without deleting the old names there.
  moved.setContext(b);
  done.set_value();
  holder.join();

  ASSERT_TRUE(b->makeCurrent());
  EXPECT_TRUE(moved.isCreated());
  EXPECT_EQ(moved.layer()->backingRenderbuffer(), moved.colorRenderbuffer());
  // The other surface's buffers must still exist and must not have become the moved surface's own.
  for (GLuint rb : {onB.colorRenderbuffer(), onB.depthRenderbuffer()}) {
    EXPECT_TRUE(glIsRenderbufferOES(rb));
    EXPECT_NE(rb, moved.colorRenderbuffer());
    EXPECT_NE(rb, moved.depthRenderbuffer());
  }
  EXPECT_TRUE(glIsFramebufferOES(onB.defaultFramebuffer()));
  EXPECT_NE(onB.defaultFramebuffer(), moved.defaultFramebuffer());
  EXPECT_EQ(onB.layer()->backingRenderbuffer(), onB.colorRenderbuffer());
}

TEST_F(GLSurfaceTest, SizesThatCannotBeStoredDrawNothing) {
  struct Case {
    double w, h, scale;
  };
  // An empty area, a width beyond what a renderbuffer can hold, a negative side and a scale that
  // is not a number.
  const Case cases[] = {{0, 0, 1}, {0, 10, 2}, {100000, 10, 1}, {-5, 10, 1}, {10, 10, std::nan("")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << "@" << c.scale);
    GLSurface s(c.w, c.h, c.scale);
    s.setContext(ctx);
    EXPECT_FALSE(s.setFramebuffer());
    EXPECT_EQ(s.framebufferWidth() * s.framebufferHeight(), 0);
    EXPECT_NE(s.framebufferStatus(), GLenum(GL_FRAMEBUFFER_COMPLETE_OES));
    // The result is not checked; what counts is that no picture appears in the layer.
    s.presentFramebuffer(true);
    EXPECT_FALSE(s.layer()->contents());
    EXPECT_TRUE(s.readPixels().empty());
  }
  GLSurface none(10, 10, 1);
  none.setContext(nullptr);
  EXPECT_FALSE(none.setFramebuffer());
  EXPECT_FALSE(none.presentFramebuffer(true));
  // The failed calls must not have changed which context is current.
  EXPECT_TRUE(ctx->isCurrent());
}

TEST_F(GLSurfaceTest, RenderbufferStorageNeedsABoundRenderbufferAndItsContext) {
  auto layer = GLLayer::create();
  layer->setBounds(4, 4);
  // With name 0 bound there is no renderbuffer that could receive the storage.
  glBindRenderbufferOES(GL_RENDERBUFFER_OES, 0);
  EXPECT_FALSE(ctx->renderbufferStorage_fromDrawable(GL_RENDERBUFFER_OES, layer));
  GLuint rb = 0;
  glGenRenderbuffersOES(1, &rb);
  glBindRenderbufferOES(GL_RENDERBUFFER_OES, rb);
  auto other = GLContext::create(kGLRenderingAPIOpenGLES1);
  EXPECT_FALSE(other->renderbufferStorage_fromDrawable(GL_RENDERBUFFER_OES, layer)) << "not current";
  // The renderbuffer exists but has not been tied to a layer, so there is nowhere to present it.
  EXPECT_FALSE(ctx->presentRenderbuffer(GL_RENDERBUFFER_OES)) << "no drawable behind it yet";
  ASSERT_TRUE(ctx->renderbufferStorage_fromDrawable(GL_RENDERBUFFER_OES, layer));
  EXPECT_EQ(layer->backingRenderbuffer(), rb);
  EXPECT_TRUE(ctx->presentRenderbuffer(GL_RENDERBUFFER_OES));
  glDeleteRenderbuffersOES(1, &rb);
}

// Reads a PNG file back with libpng.
RGBAImage readPNG(const std::string& path) {
  png_image png;
  // libpng expects this structure zeroed, with the version filled in, before the first call.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  RGBAImage img;
  // A file that cannot be read gives an empty image, which the size checks of the caller catch.
  if (!png_image_begin_read_from_file(&png, path.c_str())) return img;
  png.format = PNG_FORMAT_RGBA;
  img.width = static_cast<int>(png.width);
  img.height = static_cast<int>(png.height);
  // The size macro depends on the format, so this has to come after RGBA is chosen: 320 x 240
  // needs 307200 bytes.
  img.pixels.resize(PNG_IMAGE_SIZE(png));
  // A row stride of 0 means rows packed without gaps, the layout that RGBAImage uses here.
  if (!png_image_finish_read(&png, nullptr, img.pixels.data(), 0, nullptr)) return RGBAImage();
  return img;
}

TEST_F(GLSurfaceTest, PictureOfAViewIsWrittenAsAPNG) {
  auto s = makeSurface(160, 120, 2);
  ASSERT_EQ(s->framebufferWidth(), 320);
  pixelSpace(320, 240);
  clearTo(0.96f, 0.95f, 0.94f);  // the map's background
  fillRect(20, 20, 300, 60, 0.2f, 0.5f, 0.9f, 1);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  fillRect(100, 40, 220, 200, 0.9f, 0.2f, 0.1f, 0.6f);
  glDisable(GL_BLEND);
  const GLfloat tri[] = {40, 220, 120, 100, 200, 220};
  // fillRect left the vertex array enabled with three numbers per vertex, so the pointer is set
  // anew for two.
  glVertexPointer(2, GL_FLOAT, 0, tri);
  glColor4f(0.1f, 0.6f, 0.2f, 1);
  DrawArrays(GL_TRIANGLES, 0, 3);
  ASSERT_TRUE(s->presentFramebuffer(true));
  auto pic = s->layer()->contents();
  ASSERT_TRUE(pic);

  std::string path = foundation::Sandbox::tmpPath() + "/gl-view.png";
  std::string error;
  ASSERT_TRUE(writePNG(*pic, path, &error)) << error;
  RGBAImage back = readPNG(path);
  ASSERT_EQ(back.width, 320);
  ASSERT_EQ(back.height, 240);
  // PNG loses nothing, so the pixels must match exactly and need no tolerance.
  EXPECT_EQ(back.pixels, pic->pixels);
  // 0.96, 0.95 and 0.94 of 255 round to 245, 242 and 240, which is 0xF5F2F0.
  EXPECT_TRUE(colorNear(back, 5, 5, 0xF5F2F0FF, 1));
  // Row 200 from the top is about 39.5 from the bottom, inside the bar from 20 to 60, and x = 30
  // lies left of the translucent box.
  EXPECT_TRUE(colorNear(back, 30, 200, 0x3380E6FF, 1));  // bar near the bottom
  // No temporary file may be left beside the finished one.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

  EXPECT_FALSE(writePNG(RGBAImage(), path + "-empty.png", &error));
  // A missing folder is an error to report; writePNG does not create it.
  EXPECT_FALSE(writePNG(*pic, foundation::Sandbox::tmpPath() + "/missing/folder/x.png", &error));
  EXPECT_FALSE(error.empty());

  // Keeps a copy of the picture if the variable names a folder; unset or empty skips this. Passing
  // ec makes the file calls report an error there and not throw.
  if (const char* dir = std::getenv("FQ_ARTIFACTS_DIR"); dir && *dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::filesystem::copy_file(path, std::filesystem::path(dir) / "gl-view.png",
                               std::filesystem::copy_options::overwrite_existing, ec);
    EXPECT_FALSE(ec) << ec.message();
  }
}

}  // namespace
}  // namespace platform::gl
