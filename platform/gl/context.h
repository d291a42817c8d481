// GL contexts: an OpenGL ES 1.1 context on Mesa, current per thread, with
// share groups and the renderbuffer storage of a drawing layer.
#pragma once

#include <EGL/egl.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gl/gl.h"

namespace platform::gl {

class GLContext;
class GLLayer;

// The API versions a context can be asked for. Only OpenGL ES 1 is served.
enum GLRenderingAPI : int {
  kGLRenderingAPIOpenGLES1 = 1,
  kGLRenderingAPIOpenGLES2 = 2,
};

// Contexts that share textures, buffers and renderbuffers. Held by each of
// its contexts; thread-safe.
class ShareGroup {
 public:
  ShareGroup() = default;
  ShareGroup(const ShareGroup&) = delete;
  ShareGroup& operator=(const ShareGroup&) = delete;

 private:
  friend class GLContext;
  // A live member to share with, or EGL_NO_CONTEXT.
  EGLContext anyMember();
  void add(GLContext* ctx);
  void remove(GLContext* ctx);
  std::mutex mu_;
  std::vector<GLContext*> members_;
};

// One GL context. Created and used on any thread, but current on at most one
// thread at a time; every GL call of its objects must happen on the thread
// where it is current. Owned by shared_ptr; a thread's current context is
// kept alive by that thread until it is replaced or cleared (or the thread
// ends).
class GLContext : public std::enable_shared_from_this<GLContext> {
 public:
  // A new context for `api` sharing objects with `sharegroup` (a new group
  // when empty). Answers empty when the API is not 1 or EGL fails (the reason
  // goes to stderr).
  static std::shared_ptr<GLContext> create(int api, std::shared_ptr<ShareGroup> sharegroup = nullptr);
  ~GLContext();

  int API() const { return api_; }
  std::shared_ptr<ShareGroup> sharegroup() const { return group_; }

  // Makes `ctx` current on the calling thread; empty makes none current.
  // Answers false (and changes nothing) when `ctx` is current on another
  // thread or EGL refuses. The first time a context becomes current it sets
  // GL_UNPACK_ALIGNMENT to 1.
  static bool setCurrentContext(const std::shared_ptr<GLContext>& ctx);
  // The context current on the calling thread, or empty.
  static std::shared_ptr<GLContext> currentContext();
  bool makeCurrent() { return setCurrentContext(shared_from_this()); }
  static void clearCurrent() { setCurrentContext(nullptr); }
  // True when this context is current on the calling thread.
  bool isCurrent() const;

  // Gives the renderbuffer bound to `target` (GL_RENDERBUFFER_OES) colour
  // storage for `drawable`: its bounds times its contents scale in pixels,
  // in its colour format, and makes it the drawable's backing (replacing any
  // earlier one). Requires this context current on the calling thread.
  // Answers false, leaving the old storage, when no renderbuffer is bound,
  // the size is beyond GL_MAX_RENDERBUFFER_SIZE_OES or GL fails.
  bool renderbufferStorage_fromDrawable(GLenum target, const std::shared_ptr<GLLayer>& drawable);
  // Presents the renderbuffer bound to `target`: glFinish, ends the frame
  // (frameStats move to lastFrameStats) and, when the renderbuffer backs a
  // layer that reads back on present, stores its pixels as the layer's
  // contents. Requires this context current. Answers false when no drawable's
  // renderbuffer is bound.
  bool presentRenderbuffer(GLenum target);

  // Counts of the frame being drawn and of the last presented one. Read and
  // written on the thread where the context is current.
  FrameStats frameStats() const { return frame_; }
  FrameStats lastFrameStats() const { return lastFrame_; }
  uint64_t framesPresented() const { return frames_; }
  // Ends a frame without presenting (frameStats move to lastFrameStats).
  void endFrame();

  EGLContext eglContext() const { return context_; }

  GLContext(const GLContext&) = delete;
  GLContext& operator=(const GLContext&) = delete;

 private:
  friend void DrawArrays(GLenum, GLint, GLsizei);
  friend void DrawElements(GLenum, GLsizei, GLenum, const void*);
  friend bool checkThread(const char*);
  friend class GLLayer;
  friend struct ThreadCurrent;
  GLContext() = default;
  // The calling thread's current context (not owned), or null.
  static GLContext* currentRaw();
  // Drops the drawable record of a renderbuffer (the layer let it go).
  void forgetBacking(GLuint renderbuffer, const GLLayer* layer);

  int api_ = 0;
  std::shared_ptr<ShareGroup> group_;
  EGLContext context_ = EGL_NO_CONTEXT;
  EGLSurface pbuffer_ = EGL_NO_SURFACE;
  bool configured_ = false;
  // The thread where the context is current (default id when none).
  std::atomic<std::thread::id> owner_{};
  FrameStats frame_;
  FrameStats lastFrame_;
  uint64_t frames_ = 0;
  // Renderbuffers that back layers, with their layers (not owned).
  std::mutex backingsMu_;
  std::map<GLuint, std::weak_ptr<GLLayer>> backings_;
};

// Makes a context current for a scope and restores the previous one (on the
// same thread) at its end.
class ScopedCurrentContext {
 public:
  explicit ScopedCurrentContext(const std::shared_ptr<GLContext>& ctx);
  ~ScopedCurrentContext();
  // False when the context could not be made current.
  bool ok() const { return ok_; }

  ScopedCurrentContext(const ScopedCurrentContext&) = delete;
  ScopedCurrentContext& operator=(const ScopedCurrentContext&) = delete;

 private:
  std::shared_ptr<GLContext> previous_;
  bool changed_ = false;
  bool ok_ = false;
};

}  // namespace platform::gl
