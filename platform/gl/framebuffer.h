// The GL objects behind a layer-backed drawing surface: an OES framebuffer
// with a colour renderbuffer whose storage comes from a GLLayer and a 16-bit
// depth renderbuffer of the same size. Shared by GLSurface and the GL views.
#pragma once

#include <memory>

#include "platform/gl/context.h"
#include "platform/gl/gl.h"
#include "platform/gl/layer.h"

namespace platform::gl {

// Holds names only; every call expects the context that owns them current.
class LayerFramebuffer {
 public:
  // Deletes old objects, then builds framebuffer, colour storage from `layer`
  // and depth storage; reads the size back from GL and sets the viewport.
  // The colour renderbuffer is left bound. Answers whether it is complete.
  bool create(GLContext& context, const std::shared_ptr<GLLayer>& layer);
  // Releases the layer's storage and deletes the objects (names back to 0).
  void destroy(GLLayer& layer);
  // Releases the layer's storage and drops the names without deleting them:
  // for when the context that owns them cannot be made current.
  void forget(GLLayer& layer);
  // Before its owner `context` is left for another: destroy() when the owner
  // can be made current, else forget() (its names never go to another).
  void leave(GLContext& context, GLLayer& layer);
  // A framebuffer of non-zero size exists.
  bool hasSize() const { return framebuffer_ && width_ > 0 && height_ > 0; }
  // Binds the framebuffer and its viewport unless already bound (another
  // user of the context may have bound its own). False when !hasSize().
  bool bind() const;

  int width() const { return width_; }
  int height() const { return height_; }
  bool isCreated() const { return created_; }
  bool hasObjects() const { return framebuffer_ || color_ || depth_; }
  GLuint framebuffer() const { return framebuffer_; }
  GLuint colorRenderbuffer() const { return color_; }
  GLuint depthRenderbuffer() const { return depth_; }
  GLenum status() const { return status_; }

 private:
  void clearNames();
  GLuint framebuffer_ = 0;
  GLuint color_ = 0;
  GLuint depth_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool created_ = false;
  GLenum status_ = 0;
};

}  // namespace platform::gl
