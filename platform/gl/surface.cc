#include "platform/gl/surface.h"

namespace platform::gl {

GLSurface::GLSurface(double width, double height, double scale) : layer_(GLLayer::create()) {
  layer_->setBounds(width, height);
  layer_->setContentsScale(scale);
  layer_->setOpaque(true);
  GLDrawableProperties props;
  props.retainedBacking = true;
  props.colorFormat = GLColorFormat::RGBA8;
  layer_->setDrawableProperties(props);
}

GLSurface::~GLSurface() {
  if (!context_) return;
  ScopedCurrentContext scope(context_);
  // When the context is current on another thread its objects go with it.
  if (scope.ok()) deleteObjects();
}

void GLSurface::setContext(const std::shared_ptr<GLContext>& context) {
  if (context != context_) {
    deleteFramebuffer();
    if (context_ && context_->isCurrent()) GLContext::clearCurrent();
    context_ = context;
  }
  if (!context_ || !context_->makeCurrent()) return;
  deleteObjects();
  createFramebuffer();
}

bool GLSurface::createFramebuffer() {
  if (!context_ || !context_->makeCurrent()) return false;
  if (framebuffer_ || color_ || depth_) deleteObjects();
  glGenFramebuffersOES(1, &framebuffer_);
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
  glGenRenderbuffersOES(1, &color_);
  glBindRenderbufferOES(GL_RENDERBUFFER_OES, color_);
  context_->renderbufferStorage_fromDrawable(GL_RENDERBUFFER_OES, layer_);
  glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, color_);
  GLint w = 0, h = 0;
  glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &w);
  glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &h);
  width_ = w;
  height_ = h;
  glGenRenderbuffersOES(1, &depth_);
  glBindRenderbufferOES(GL_RENDERBUFFER_OES, depth_);
  glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, width_, height_);
  glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, depth_);
  status_ = glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES);
  glViewport(0, 0, width_, height_);
  created_ = true;
  return status_ == GL_FRAMEBUFFER_COMPLETE_OES;
}

void GLSurface::deleteObjects() {
  if (color_) layer_->releaseStorage();
  if (framebuffer_) glDeleteFramebuffersOES(1, &framebuffer_);
  if (color_) glDeleteRenderbuffersOES(1, &color_);
  if (depth_) glDeleteRenderbuffersOES(1, &depth_);
  framebuffer_ = color_ = depth_ = 0;
  width_ = height_ = 0;
  created_ = false;
}

void GLSurface::deleteFramebuffer() {
  if (!context_ || !context_->makeCurrent()) return;
  deleteObjects();
}

bool GLSurface::setFramebuffer() {
  if (!context_ || !context_->makeCurrent()) return false;
  if (framebuffer_ && width_ > 0 && height_ > 0) {
    // Another surface of the same context may have bound its own.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    if (static_cast<GLuint>(bound) != framebuffer_) {
      glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
      glViewport(0, 0, width_, height_);
    }
    return true;
  }
  deleteObjects();
  createFramebuffer();
  return framebuffer_ && width_ > 0 && height_ > 0;
}

bool GLSurface::presentFramebuffer(bool readBack) {
  if (!context_ || !color_ || !context_->makeCurrent()) return false;
  glBindRenderbufferOES(GL_RENDERBUFFER_OES, color_);
  bool saved = layer_->readsBackOnPresent();
  if (readBack) layer_->setReadsBackOnPresent(true);
  bool ok = context_->presentRenderbuffer(GL_RENDERBUFFER_OES);
  layer_->setReadsBackOnPresent(saved);
  return ok;
}

void GLSurface::setBounds(double width, double height) {
  if (width == layer_->boundsWidth() && height == layer_->boundsHeight()) return;
  layer_->setBounds(width, height);
  if (created_) createFramebuffer();
}

void GLSurface::setScale(double scale) {
  if (scale == layer_->contentsScale()) return;
  layer_->setContentsScale(scale);
  if (created_) createFramebuffer();
}

RGBAImage GLSurface::readPixels() {
  if (!context_ || !framebuffer_ || !context_->makeCurrent()) return RGBAImage();
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
  return gl::readPixels(0, 0, width_, height_);
}

}  // namespace platform::gl
