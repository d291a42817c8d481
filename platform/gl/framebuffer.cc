/*
 * Builds and tears down a framebuffer whose colour storage comes from a layer, with a matching
 * depth buffer. create and destroy make GL calls and need the context current; leave chooses
 * between destroy and forget by whether it can be made so.
 */
#include "platform/gl/framebuffer.h"

namespace platform::gl {

bool LayerFramebuffer::create(GLContext& context, const std::shared_ptr<GLLayer>& layer) {
  if (hasObjects()) destroy(*layer);
  glGenFramebuffersOES(1, &framebuffer_);
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
  glGenRenderbuffersOES(1, &color_);
  glBindRenderbufferOES(GL_RENDERBUFFER_OES, color_);
  context.renderbufferStorage_fromDrawable(GL_RENDERBUFFER_OES, layer);
  glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                               color_);
  // The size is read back from GL because the depth buffer must match the colour storage; without
  // storage it is 0 and depth gets none.
  GLint w = 0, h = 0;
  glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &w);
  glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &h);
  width_ = w;
  height_ = h;
  glGenRenderbuffersOES(1, &depth_);
  glBindRenderbufferOES(GL_RENDERBUFFER_OES, depth_);
  if (width_ > 0 && height_ > 0)
    glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, width_, height_);
  glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES,
                               depth_);
  // Left bound: present binds the colour renderbuffer itself.
  glBindRenderbufferOES(GL_RENDERBUFFER_OES, color_);
  status_ = glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES);
  glViewport(0, 0, width_, height_);
  // Set even when the framebuffer is incomplete, since the names exist and still need destroy.
  created_ = true;
  return status_ == GL_FRAMEBUFFER_COMPLETE_OES;
}

void LayerFramebuffer::destroy(GLLayer& layer) {
  if (color_) layer.releaseStorage();
  if (framebuffer_) glDeleteFramebuffersOES(1, &framebuffer_);
  if (color_) glDeleteRenderbuffersOES(1, &color_);
  if (depth_) glDeleteRenderbuffersOES(1, &depth_);
  clearNames();
}

// Makes no GL delete calls, so the objects live on until their contexts go.
void LayerFramebuffer::forget(GLLayer& layer) {
  layer.releaseStorage();
  clearNames();
}

void LayerFramebuffer::leave(GLContext& context, GLLayer& layer) {
  if (context.makeCurrent())
    destroy(layer);
  else
    forget(layer);
}

void LayerFramebuffer::clearNames() {
  framebuffer_ = color_ = depth_ = 0;
  width_ = height_ = 0;
  created_ = false;
}

bool LayerFramebuffer::bind() const {
  if (!hasSize()) return false;
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
  // The viewport is set only on a real switch, so one changed by the caller survives repeated
  // binds.
  if (static_cast<GLuint>(bound) != framebuffer_) {
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
    glViewport(0, 0, width_, height_);
  }
  return true;
}

}  // namespace platform::gl
