/*
 * Creates OpenGL ES 1 contexts, hands them to threads and ties renderbuffers to layers. A
 * thread-local record holds a strong reference to the thread's current context, while the atomic
 * owner_ stops a second thread from taking it. renderbufferStorage_fromDrawable records a layer in
 * backings_, and presentRenderbuffer finds it there again. The group's mutex guards its members,
 * and a mutex in each context guards backings_.
 */
#include "platform/gl/context.h"

#include <cstdio>

#include "platform/gl/display.h"
#include "platform/gl/layer.h"

namespace platform::gl {

// The context current on one thread. Its destructor (thread exit) releases
// the context so that it can be made current elsewhere or destroyed.
struct ThreadCurrent {
  std::shared_ptr<GLContext> current;
  bool usedEGL = false;
  // Order matters: EGL lets the context go first, then owner_ is cleared so that another thread
  // may claim it. The reset may run ~GLContext, which makes EGL calls, so eglReleaseThread comes
  // last.
  ~ThreadCurrent() {
    if (current) {
      eglMakeCurrent(Display::shared().eglDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      current->owner_.store(std::thread::id());
      current.reset();
    }
    if (usedEGL) eglReleaseThread();
  }
};

namespace {
thread_local ThreadCurrent tCurrent;
}  // namespace

// The caller holds mu_. One member is enough, since EGL sharing reaches the whole group; with an
// empty group the next context starts without shared objects.
EGLContext ShareGroup::anyMember() {
  for (GLContext* c : members_) {
    if (c->eglContext() != EGL_NO_CONTEXT) return c->eglContext();
  }
  return EGL_NO_CONTEXT;
}

void ShareGroup::add(GLContext* ctx) { members_.push_back(ctx); }

// The caller holds mu_. A context that is not listed is ignored, as when create fails before add
// and the destructor still calls this.
void ShareGroup::remove(GLContext* ctx) {
  for (auto it = members_.begin(); it != members_.end(); ++it) {
    if (*it == ctx) {
      members_.erase(it);
      return;
    }
  }
}

std::shared_ptr<GLContext> GLContext::create(int api, std::shared_ptr<ShareGroup> sharegroup) {
  if (api != kGLRenderingAPIOpenGLES1) {
    std::fprintf(stderr, "platform::gl: OpenGL ES API %d is not available\n", api);
    return nullptr;
  }
  Display& display = Display::shared();
  if (!display.isValid()) {
    std::fprintf(stderr, "platform::gl: %s\n", display.error().c_str());
    return nullptr;
  }
  tCurrent.usedEGL = true;
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return nullptr;

  std::shared_ptr<GLContext> ctx(new GLContext());
  ctx->api_ = api;
  ctx->group_ = sharegroup ? std::move(sharegroup) : std::make_shared<ShareGroup>();
  const EGLint attrs[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
  {
    // Held while creating so that the member shared with is not destroyed.
    std::lock_guard<std::mutex> lock(ctx->group_->mu_);
    ctx->context_ = eglCreateContext(display.eglDisplay(), display.config(), ctx->group_->anyMember(), attrs);
    // Returning from here frees the lock before ctx, which is declared outside the block, so the
    // destructor can lock the same mutex.
    if (ctx->context_ == EGL_NO_CONTEXT) {
      std::fprintf(stderr, "platform::gl: eglCreateContext failed (0x%x)\n", eglGetError());
      return nullptr;
    }
    ctx->group_->add(ctx.get());
  }
  if (!display.surfacelessContexts()) {
    const EGLint pbufferAttrs[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
    ctx->pbuffer_ = eglCreatePbufferSurface(display.eglDisplay(), display.config(), pbufferAttrs);
    if (ctx->pbuffer_ == EGL_NO_SURFACE) {
      std::fprintf(stderr, "platform::gl: eglCreatePbufferSurface failed (0x%x)\n", eglGetError());
      return nullptr;
    }
  }
  return ctx;
}

GLContext::~GLContext() {
  EGLDisplay display = Display::shared().eglDisplay();
  if (group_) {
    // Destroying under the group lock keeps a create on another thread from sharing with a context
    // that is going away.
    std::lock_guard<std::mutex> lock(group_->mu_);
    group_->remove(this);
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display, context_);
  }
  if (pbuffer_ != EGL_NO_SURFACE) eglDestroySurface(display, pbuffer_);
  std::map<GLuint, std::weak_ptr<GLLayer>> backings;
  {
    std::lock_guard<std::mutex> lock(backingsMu_);
    backings.swap(backings_);
  }
  // The storage went with the context.
  for (auto& [rb, weak] : backings) {
    if (auto layer = weak.lock()) {
      // A layer that has moved on to another renderbuffer keeps its backing.
      if (layer->renderbuffer_ == rb) layer->clearBacking();
    }
  }
}

GLContext* GLContext::currentRaw() { return tCurrent.current.get(); }

bool GLContext::isCurrent() const { return tCurrent.current.get() == this; }

std::shared_ptr<GLContext> GLContext::currentContext() { return tCurrent.current; }

bool GLContext::setCurrentContext(const std::shared_ptr<GLContext>& ctx) {
  ThreadCurrent& state = tCurrent;
  if (ctx == state.current) return true;
  EGLDisplay display = Display::shared().eglDisplay();
  state.usedEGL = true;
  if (!ctx) {
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    state.current->owner_.store(std::thread::id());
    state.current.reset();
    return true;
  }
  std::thread::id none;
  // Claims the context atomically: the exchange succeeds only from the default id, so of two
  // threads racing for it one gets false.
  if (!ctx->owner_.compare_exchange_strong(none, std::this_thread::get_id())) return false;
  if (!eglMakeCurrent(display, ctx->pbuffer_, ctx->pbuffer_, ctx->context_)) {
    std::fprintf(stderr, "platform::gl: eglMakeCurrent failed (0x%x)\n", eglGetError());
    ctx->owner_.store(std::thread::id());
    return false;
  }
  // The old context is offered to other threads only after EGL has switched away from it.
  // Replacing the reference may then destroy it.
  if (state.current) state.current->owner_.store(std::thread::id());
  state.current = ctx;
  if (!ctx->configured_) {
    // Rows of 1- and 2-pixel RGB and 565 images are not 4-byte aligned.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    ctx->configured_ = true;
  }
  return true;
}

bool GLContext::renderbufferStorage_fromDrawable(GLenum target, const std::shared_ptr<GLLayer>& drawable) {
  if (!drawable || target != GL_RENDERBUFFER_OES || !isCurrent()) return false;
  GLint bound = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &bound);
  if (bound == 0) return false;
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_OES, &maxSize);
  int w = drawable->pixelWidth();
  int h = drawable->pixelHeight();
  if (w < 0 || h < 0 || w > maxSize || h > maxSize) {
    std::fprintf(stderr, "platform::gl: drawable size %d x %d is not possible\n", w, h);
    return false;
  }
  GLenum format = drawable->drawableProperties().colorFormat == GLColorFormat::RGB565 ? GL_RGB565_OES : GL_RGBA8_OES;
  // Drains errors left by earlier calls, so that the check after the allocation does not mistake
  // them for its own.
  while (glGetError() != GL_NO_ERROR) {
  }
  glRenderbufferStorageOES(GL_RENDERBUFFER_OES, format, w, h);
  if (glGetError() != GL_NO_ERROR) return false;

  GLuint rb = static_cast<GLuint>(bound);
  std::shared_ptr<GLLayer> previous;
  {
    std::lock_guard<std::mutex> lock(backingsMu_);
    auto it = backings_.find(rb);
    if (it != backings_.end()) previous = it->second.lock();
    backings_[rb] = drawable;
  }
  // If renderbuffer 3 backed one layer and is now given to another, the first loses its backing
  // here, after the lock is released.
  if (previous && previous != drawable) previous->clearBacking();
  drawable->setBacking(shared_from_this(), rb, w, h);
  return true;
}

bool GLContext::presentRenderbuffer(GLenum target) {
  if (target != GL_RENDERBUFFER_OES || !isCurrent()) return false;
  GLint bound = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &bound);
  std::shared_ptr<GLLayer> layer;
  if (bound != 0) {
    std::lock_guard<std::mutex> lock(backingsMu_);
    auto it = backings_.find(static_cast<GLuint>(bound));
    if (it != backings_.end()) layer = it->second.lock();
  }
  glFinish();
  endFrame();
  // The frame has ended by now even when this answers false. A record can be stale: a layer listed
  // under 3 but now backed by 5 is not read back when 3 is presented.
  if (!layer || layer->renderbuffer_ != static_cast<GLuint>(bound)) return false;
  if (layer->readsBackOnPresent()) layer->readBack(layer->storageWidth_, layer->storageHeight_);
  return true;
}

void GLContext::endFrame() {
  lastFrame_ = frame_;
  frame_ = FrameStats();
  ++frames_;
}

// Erases the record if it names this layer or one already gone; a record since taken over by
// another live layer stays.
void GLContext::forgetBacking(GLuint renderbuffer, const GLLayer* layer) {
  std::lock_guard<std::mutex> lock(backingsMu_);
  auto it = backings_.find(renderbuffer);
  if (it == backings_.end()) return;
  auto held = it->second.lock();
  if (!held || held.get() == layer) backings_.erase(it);
}

ScopedCurrentContext::ScopedCurrentContext(const std::shared_ptr<GLContext>& ctx)
    : previous_(GLContext::currentContext()) {
  if (!ctx) return;
  if (previous_ == ctx) {
    ok_ = true;
    return;
  }
  ok_ = GLContext::setCurrentContext(ctx);
  changed_ = ok_;
}

// changed_ is false when the context was already current or could not be taken, so nested scopes
// do not undo an outer one. An empty previous_ leaves the thread with no context.
ScopedCurrentContext::~ScopedCurrentContext() {
  if (changed_) GLContext::setCurrentContext(previous_);
}

}  // namespace platform::gl
