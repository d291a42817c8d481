/*
 * Checks GLContext on a real OpenGL ES 1.1 driver: which API it offers, which thread it is current
 * on, what a share group shares and how it counts drawing. GLTest makes ctx current on the test
 * thread before each test, and the plain gl calls act on whichever context is current at that
 * moment. Tests that switch context must therefore switch back before they use ctx's state again.
 * The last test covers the wrappers DrawArrays, DrawElements and Clear when no context is current.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gl/context.h"
#include "platform/gl/version.h"
#include "tests/platform/gl/gl_test_util.h"

namespace platform::gl {
namespace {

using testing::GLTest;

TEST_F(GLTest, ContextIsOpenGLES11AndOtherAPIsAreRefused) {
  EXPECT_EQ(ctx->API(), kGLRenderingAPIOpenGLES1);
  EXPECT_EQ(GLContext::currentContext(), ctx);
  auto version = parseESVersion(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  // Stops the test if the version text could not be parsed, as the lines below read through the
  // result.
  ASSERT_TRUE(version) << glGetString(GL_VERSION);
  EXPECT_EQ(version->profile, ESVersion::kCommon);
  EXPECT_EQ(version->major, 1);
  EXPECT_EQ(version->minor, 1);
  EXPECT_FALSE(GLContext::create(kGLRenderingAPIOpenGLES2));
}

TEST_F(GLTest, UnpackAlignmentIsOneInEveryNewContext) {
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  GLint alignment = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  // GL itself starts at 4, which would expect padding after rows such as the 6 bytes of two RGB
  // pixels.
  EXPECT_EQ(alignment, 1);
  auto other = GLContext::create(kGLRenderingAPIOpenGLES1);
  ASSERT_TRUE(other && other->makeCurrent());
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 1);
}

TEST_F(GLTest, CurrentContextBelongsToOneThreadAtATime) {
  auto other = GLContext::create(kGLRenderingAPIOpenGLES1);
  ASSERT_TRUE(other);
  // Each flag starts as the opposite of what is expected, so a step that never ran fails the test.
  bool workerSawNone = false, workerTookMain = true, workerTookOther = false, workerSawOther = false;
  std::thread worker([&] {
    workerSawNone = GLContext::currentContext() == nullptr;
    // EGL lets a context be current on one thread at a time, so this must fail while the test
    // thread holds it.
    workerTookMain = ctx->makeCurrent();  // current on the test thread
    workerTookOther = other->makeCurrent();
    workerSawOther = GLContext::currentContext() == other && other->isCurrent();
    // Thread ends with `other` current: it must be released.
  });
  worker.join();
  EXPECT_TRUE(workerSawNone);
  EXPECT_FALSE(workerTookMain);
  EXPECT_TRUE(workerTookOther);
  EXPECT_TRUE(workerSawOther);
  EXPECT_TRUE(ctx->isCurrent());
  EXPECT_FALSE(other->isCurrent());
  // This can only work if the end of the worker released the context.
  EXPECT_TRUE(other->makeCurrent()) << "the ended thread still holds the context";
  EXPECT_FALSE(ctx->isCurrent());
  GLContext::clearCurrent();
  EXPECT_EQ(GLContext::currentContext(), nullptr);
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
}

TEST_F(GLTest, ShareGroupSharesTexturesOnly) {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  const uint8_t px[4] = {1, 2, 3, 4};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  // Completes the upload before another context looks at the texture.
  glFinish();
  auto sharing = GLContext::create(kGLRenderingAPIOpenGLES1, ctx->sharegroup());
  auto alone = GLContext::create(kGLRenderingAPIOpenGLES1);
  ASSERT_TRUE(sharing && alone);
  EXPECT_EQ(sharing->sharegroup(), ctx->sharegroup());
  EXPECT_NE(alone->sharegroup(), ctx->sharegroup());
  ASSERT_TRUE(sharing->makeCurrent());
  EXPECT_TRUE(glIsTexture(tex));
  ASSERT_TRUE(alone->makeCurrent());
  // Without a share group the contexts have separate names, so this number means nothing here.
  EXPECT_FALSE(glIsTexture(tex));
}

TEST_F(GLTest, DrawCallsAreCountedPerFrame) {
  // Six vertices in all; the indices below use four of them to make two triangles.
  const GLfloat v[] = {0, 0, 1, 0, 0, 1, 1, 1, 0, 1, 1, 0};
  const GLushort idx[] = {0, 1, 2, 1, 3, 2};
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, v);
  DrawArrays(GL_TRIANGLES, 0, 3);
  DrawArrays(GL_TRIANGLES, 0, 6);
  DrawArrays(GL_TRIANGLES, 0, 0);
  DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, idx);
  // A call with no vertices still counts as a call. The vertices are 3 + 6 + 0 + 6 = 15, where
  // DrawElements counts its indices.
  EXPECT_EQ(ctx->frameStats().drawCalls, 4u);
  EXPECT_EQ(ctx->frameStats().vertices, 15u);

  auto other = GLContext::create(kGLRenderingAPIOpenGLES1);
  ASSERT_TRUE(other && other->makeCurrent());
  // Client state belongs to the context, so the array must be enabled and set again here.
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, v);
  DrawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_EQ(other->frameStats().drawCalls, 1u);
  EXPECT_EQ(ctx->frameStats().drawCalls, 4u) << "counts belong to the current context";

  ASSERT_TRUE(ctx->makeCurrent());
  uint64_t frames = ctx->framesPresented();
  // Ends the frame: its counts become the last frame's, and the current ones start at zero.
  ctx->endFrame();
  EXPECT_EQ(ctx->lastFrameStats().drawCalls, 4u);
  EXPECT_EQ(ctx->lastFrameStats().vertices, 15u);
  EXPECT_EQ(ctx->frameStats().drawCalls, 0u);
  EXPECT_EQ(ctx->framesPresented(), frames + 1);
}

TEST_F(GLTest, GLCallsWithoutACurrentContextAreCaughtAndNotMade) {
  std::vector<std::string> calls;
  std::mutex mu;
  setThreadCheckHandler([&](const char* call) {
    // The handler runs on whichever thread made the call, here both the worker and the test
    // thread.
    std::lock_guard<std::mutex> lock(mu);
    calls.push_back(call);
  });
  // The counter may already hold failures from earlier tests, so only the difference is checked.
  uint64_t before = threadCheckFailures();
  const GLfloat v[] = {0, 0, 1, 0, 0, 1};
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, v);
  EXPECT_TRUE(checkThread("glDrawArrays"));
  DrawArrays(GL_TRIANGLES, 0, 3);

  std::thread worker([&] {
    DrawArrays(GL_TRIANGLES, 0, 3);
    // The null index pointer is never read, because the call is refused before it reaches GL.
    DrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
    Clear(GL_COLOR_BUFFER_BIT);
  });
  worker.join();
  GLContext::clearCurrent();
  DrawArrays(GL_TRIANGLES, 0, 3);

  // Three calls from the worker and one from this thread after its context was cleared; the draw
  // made with ctx current is not among them.
  EXPECT_EQ(threadCheckFailures() - before, 4u);
  EXPECT_EQ(calls, (std::vector<std::string>{"glDrawArrays", "glDrawElements", "glClear", "glDrawArrays"}));
  EXPECT_EQ(ctx->frameStats().drawCalls, 1u) << "refused calls are not counted";
}

}  // namespace
}  // namespace platform::gl
