/*
 * Ties one context, one layer and one framebuffer together for a view. Size and scale live in the
 * layer, and the framebuffer takes them over only when it is created, so a change means building
 * it again. Methods that touch GL first make the context current and give up if that fails.
 */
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
  if (scope.ok()) fb_.destroy(*layer_);
}

void GLSurface::setContext(const std::shared_ptr<GLContext>& context) {
  if (context != context_) {
    if (context_) {
      // Runs while context_ is still the old one, because the names in fb_ belong to it.
      fb_.leave(*context_, *layer_);
      if (context_->isCurrent()) GLContext::clearCurrent();
    }
    context_ = context;
  }
  // A null context ends here: the surface is detached and nothing is created.
  if (!context_ || !context_->makeCurrent()) return;
  fb_.create(*context_, layer_);
}

bool GLSurface::createFramebuffer() {
  if (!context_ || !context_->makeCurrent()) return false;
  return fb_.create(*context_, layer_);
}

void GLSurface::deleteFramebuffer() {
  if (!context_ || !context_->makeCurrent()) return;
  fb_.destroy(*layer_);
}

bool GLSurface::setFramebuffer() {
  if (!context_ || !context_->makeCurrent()) return false;
  if (fb_.bind()) return true;
  fb_.create(*context_, layer_);
  // Asks for a usable size, not for create()'s answer about completeness.
  return fb_.hasSize();
}

bool GLSurface::presentFramebuffer(bool readBack) {
  if (!context_ || !fb_.colorRenderbuffer() || !context_->makeCurrent()) return false;
  // presentRenderbuffer is given a target, not a name, so the colour renderbuffer has to be bound
  // there.
  glBindRenderbufferOES(GL_RENDERBUFFER_OES, fb_.colorRenderbuffer());
  bool saved = layer_->readsBackOnPresent();
  if (readBack) layer_->setReadsBackOnPresent(true);
  bool ok = context_->presentRenderbuffer(GL_RENDERBUFFER_OES);
  // Put back whether or not the present succeeded, so readBack affects this one call.
  layer_->setReadsBackOnPresent(saved);
  return ok;
}

void GLSurface::setBounds(double width, double height) {
  if (width == layer_->boundsWidth() && height == layer_->boundsHeight()) return;
  layer_->setBounds(width, height);
  if (fb_.isCreated()) createFramebuffer();
}

void GLSurface::setScale(double scale) {
  if (scale == layer_->contentsScale()) return;
  layer_->setContentsScale(scale);
  if (fb_.isCreated()) createFramebuffer();
}

RGBAImage GLSurface::readPixels() {
  if (!context_ || !fb_.framebuffer() || !context_->makeCurrent()) return RGBAImage();
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, fb_.framebuffer());
  // The qualifier is needed because the member function hides the free one of the same name.
  return gl::readPixels(0, 0, fb_.width(), fb_.height());
}

}  // namespace platform::gl
