/*
 * Wraps GL draw and clear calls with a check that the thread has its context current, and counts
 * draws in that context's frame. A call that fails the check is reported and skipped.
 */
#include <EGL/egl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/gl/context.h"
#include "platform/gl/gl.h"

namespace platform::gl {

namespace {

std::mutex gHandlerMu;
ThreadCheckHandler gHandler;
std::atomic<uint64_t> gFailures{0};

void report(const char* call) {
  gFailures.fetch_add(1);
  ThreadCheckHandler handler;
  {
    // Copied under the lock but called outside it, so that a handler may itself call
    // setThreadCheckHandler without deadlock.
    std::lock_guard<std::mutex> lock(gHandlerMu);
    handler = gHandler;
  }
  if (handler) {
    handler(call);
    return;
  }
  std::fprintf(stderr, "platform::gl: %s called on a thread without its current context\n", call);
#ifndef NDEBUG
  std::abort();
#endif
}

}  // namespace

bool checkThread(const char* call) {
  GLContext* ctx = GLContext::currentRaw();
  // EGL is asked as well, since code calling eglMakeCurrent directly would leave our record out of
  // date.
  if (ctx && eglGetCurrentContext() == ctx->context_) return true;
  report(call);
  return false;
}

void setThreadCheckHandler(ThreadCheckHandler handler) {
  std::lock_guard<std::mutex> lock(gHandlerMu);
  gHandler = std::move(handler);
}

uint64_t threadCheckFailures() { return gFailures.load(); }

void DrawArrays(GLenum mode, GLint first, GLsizei count) {
  if (!checkThread("glDrawArrays")) return;
  GLContext* ctx = GLContext::currentRaw();
  ++ctx->frame_.drawCalls;
  // A negative count cast to unsigned would add a huge number. Counts 6 and 0 give two draw calls
  // and 6 vertices.
  if (count > 0) ctx->frame_.vertices += static_cast<uint64_t>(count);
  glDrawArrays(mode, first, count);
}

void DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  if (!checkThread("glDrawElements")) return;
  GLContext* ctx = GLContext::currentRaw();
  ++ctx->frame_.drawCalls;
  // Counts indices, not distinct vertices: a quad of 4 corners drawn with 6 indices adds 6.
  if (count > 0) ctx->frame_.vertices += static_cast<uint64_t>(count);
  glDrawElements(mode, count, type, indices);
}

void Clear(GLbitfield mask) {
  if (!checkThread("glClear")) return;
  glClear(mask);
}

}  // namespace platform::gl
