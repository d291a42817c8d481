#include "platform/ui/gl/gl_view.h"

#include "platform/ui/window.h"

namespace platform::ui {

// GLLayerView

GLLayerView::GLLayerView() : GLLayerView(Rect()) {}

GLLayerView::GLLayerView(const Rect& frame) : View(frame), glLayer_(gl::GLLayer::create()) {
  glLayer_->setContentsScale(Screen::scale());
  glLayer_->setBounds(bounds().width(), bounds().height());
}

void GLLayerView::setContentScaleFactor(double scale) {
  if (!(scale > 0) || scale == glLayer_->contentsScale()) return;
  glLayer_->setContentsScale(scale);
  layerGeometryChanged();
}

void GLLayerView::boundsSizeChanged(Size oldSize) {
  glLayer_->setBounds(bounds().width(), bounds().height());
  layerGeometryChanged();
  View::boundsSizeChanged(oldSize);
}

std::shared_ptr<const gl::RGBAImage> GLLayerView::displayedPixels() const {
  if (glLayer_->readsBackOnPresent()) return glLayer_->contents();
  return glLayer_->snapshot();
}

void GLLayerView::drawContentIntoSnapshot(GraphicsContext& ctx) {
  auto pixels = displayedPixels();
  if (!pixels || pixels->empty()) return;
  auto image = Image::fromRGBA(pixels->width, pixels->height, pixels->pixels, false,
                               glLayer_->contentsScale());
  if (image) ctx.drawImage(*image, bounds());
}

// EAGLView

EAGLView::EAGLView() : EAGLView(Rect()) {}

EAGLView::EAGLView(const Rect& frame) : GLLayerView(frame) { initGLES(); }

EAGLView::~EAGLView() {
  if (!context_) return;
  gl::ScopedCurrentContext scope(context_);
  // A context current on another thread keeps its objects until it goes.
  if (scope.ok()) deleteObjects();
}

void EAGLView::initGLES() {
  glLayer()->setOpaque(true);
  gl::GLDrawableProperties props;
  props.retainedBacking = true;
  props.colorFormat = gl::GLColorFormat::RGBA8;
  glLayer()->setDrawableProperties(props);
}

void EAGLView::setContext(const std::shared_ptr<gl::GLContext>& context) {
  if (context != context_) {
    if (context_) {
      if (context_->makeCurrent()) {
        deleteObjects();
      } else {
        // The names belong to the old context; never delete them in the new.
        glLayer()->releaseStorage();
        framebuffer_ = color_ = depth_ = 0;
        width_ = height_ = 0;
        created_ = false;
      }
      if (context_->isCurrent()) gl::GLContext::clearCurrent();
    }
    context_ = context;
  }
  if (!context_ || !context_->makeCurrent()) return;
  deleteObjects();
  createFramebuffer();
}

bool EAGLView::createFramebuffer() {
  if (!context_ || !context_->makeCurrent()) return false;
  if (framebuffer_ || color_ || depth_) deleteObjects();
  glGenFramebuffersOES(1, &framebuffer_);
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
  glGenRenderbuffersOES(1, &color_);
  glBindRenderbufferOES(GL_RENDERBUFFER_OES, color_);
  context_->renderbufferStorage_fromDrawable(GL_RENDERBUFFER_OES, glLayer());
  glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                               color_);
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
  created_ = true;
  return status_ == GL_FRAMEBUFFER_COMPLETE_OES;
}

void EAGLView::deleteObjects() {
  if (color_) glLayer()->releaseStorage();
  if (framebuffer_) glDeleteFramebuffersOES(1, &framebuffer_);
  if (color_) glDeleteRenderbuffersOES(1, &color_);
  if (depth_) glDeleteRenderbuffersOES(1, &depth_);
  framebuffer_ = color_ = depth_ = 0;
  width_ = height_ = 0;
  created_ = false;
}

void EAGLView::deleteFramebuffer() {
  if (!context_ || !context_->makeCurrent()) return;
  deleteObjects();
}

bool EAGLView::setFramebuffer() {
  if (!context_ || !context_->makeCurrent()) return false;
  if (framebuffer_ && width_ > 0 && height_ > 0) {
    // Another view drawing with the same context may have bound its own.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    if (static_cast<GLuint>(bound) != framebuffer_) {
      glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
      glViewport(0, 0, width_, height_);
    }
    return true;
  }
  createFramebuffer();
  return framebuffer_ && width_ > 0 && height_ > 0;
}

bool EAGLView::presentFramebuffer() {
  if (!context_ || !color_ || !context_->makeCurrent()) return false;
  glBindRenderbufferOES(GL_RENDERBUFFER_OES, color_);
  return context_->presentRenderbuffer(GL_RENDERBUFFER_OES);
}

bool EAGLView::sizeMatchesLayer() const {
  return width_ == glLayer()->pixelWidth() && height_ == glLayer()->pixelHeight();
}

void EAGLView::layerGeometryChanged() {
  if (created_ && !sizeMatchesLayer()) createFramebuffer();
}

void EAGLView::layoutSubviews() {
  GLLayerView::layoutSubviews();
  if (created_ && !sizeMatchesLayer() && glLayer()->pixelWidth() > 0 &&
      glLayer()->pixelHeight() > 0)
    createFramebuffer();
}

}  // namespace platform::ui
