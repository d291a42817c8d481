// A GL drawing surface: an OES framebuffer object with a colour renderbuffer
// whose storage comes from a GLLayer (RGBA8_OES, bounds × scale pixels) and a
// 16-bit depth renderbuffer of the same size. What a GL-backed view holds.
#pragma once

#include <memory>

#include "platform/gl/context.h"
#include "platform/gl/framebuffer.h"
#include "platform/gl/gl.h"
#include "platform/gl/image.h"
#include "platform/gl/layer.h"

namespace platform::gl {

// Used on the thread that owns its context (the main thread for views).
// Every operation that touches GL objects makes the context current first;
// that context stays current afterwards (as drawing code expects), except in
// the destructor, which restores what was current before.
class GLSurface {
 public:
  // A surface of width × height points at `scale` pixels per point. Its
  // layer is opaque with retained backing, RGBA8. Until setContext gives it a
  // context nothing is created and present answers false; the framebuffer is
  // made by setContext or by the first setFramebuffer.
  GLSurface(double width, double height, double scale);
  // Deletes the framebuffer objects (when the context can be made current).
  ~GLSurface();

  const std::shared_ptr<GLLayer>& layer() const { return layer_; }
  const std::shared_ptr<GLContext>& context() const { return context_; }

  // Takes `context` (deleting the framebuffer of an old, different one; when
  // that one is current on another thread its names are dropped instead),
  // makes it current and creates the framebuffer afresh.
  void setContext(const std::shared_ptr<GLContext>& context);

  // Makes the context current and builds framebuffer, colour storage from the
  // layer and depth storage; reads the size back from GL and sets the
  // viewport. Answers whether the framebuffer is complete.
  bool createFramebuffer();
  // Makes the context current and deletes the three objects (names back to 0).
  void deleteFramebuffer();
  // Makes the context current; when the framebuffer has a non-zero size it
  // stays bound, otherwise it is deleted and created again. Answers whether
  // a framebuffer of non-zero size is bound afterwards.
  bool setFramebuffer();
  // Makes the context current, binds the colour renderbuffer and presents it.
  // With readBack the picture is also copied into layer()->contents().
  // Answers false without a context or framebuffer.
  bool presentFramebuffer(bool readBack = false);

  // New size in points (and scale): a change rebuilds the framebuffer when
  // it exists; the same size does nothing.
  void setBounds(double width, double height);
  void setScale(double scale);

  // Sizes in pixels as GL reports them (0 until created).
  int framebufferWidth() const { return fb_.width(); }
  int framebufferHeight() const { return fb_.height(); }
  bool isCreated() const { return fb_.isCreated(); }
  GLuint defaultFramebuffer() const { return fb_.framebuffer(); }
  GLuint colorRenderbuffer() const { return fb_.colorRenderbuffer(); }
  GLuint depthRenderbuffer() const { return fb_.depthRenderbuffer(); }
  // glCheckFramebufferStatusOES at the last creation.
  GLenum framebufferStatus() const { return fb_.status(); }

  // The colour pixels now, rows upright (makes the context current).
  RGBAImage readPixels();

  GLSurface(const GLSurface&) = delete;
  GLSurface& operator=(const GLSurface&) = delete;

 private:
  std::shared_ptr<GLContext> context_;
  std::shared_ptr<GLLayer> layer_;
  LayerFramebuffer fb_;
};

}  // namespace platform::gl
