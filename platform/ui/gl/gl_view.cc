/*
 * Keeps a GL layer at the size and scale of its view, and a framebuffer at the pixel size of that
 * layer. A change of bounds or scale updates the layer first and then calls layerGeometryChanged,
 * where EAGLView rebuilds its framebuffer if the sizes differ; layout repeats that check.
 * setContext builds the first framebuffer, and after that a frame goes through setFramebuffer, the
 * GL drawing and presentFramebuffer.
 */
#include "platform/ui/gl/gl_view.h"

#include "platform/ui/window.h"

namespace platform::ui {

// GLLayerView

GLLayerView::GLLayerView() : GLLayerView(Rect()) {}

GLLayerView::GLLayerView(const Rect& frame) : View(frame), glLayer_(gl::GLLayer::create()) {
  glLayer_->setContentsScale(Screen::scale());
  // The View constructor cannot reach the boundsSizeChanged override, so the layer gets its first
  // size here.
  glLayer_->setBounds(bounds().width(), bounds().height());
}

void GLLayerView::setContentScaleFactor(double scale) {
  // The negated test also refuses NaN, and an unchanged scale returns before it can cause a
  // rebuild.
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
  if (scope.ok()) fb_.destroy(*glLayer());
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
      // The framebuffer's names belong to the old context, so they go before context_ is replaced.
      // Passing the same context again skips this and only rebuilds.
      fb_.leave(*context_, *glLayer());
      if (context_->isCurrent()) gl::GLContext::clearCurrent();
    }
    context_ = context;
  }
  if (!context_ || !context_->makeCurrent()) return;
  fb_.create(*context_, glLayer());
}

bool EAGLView::createFramebuffer() {
  if (!context_ || !context_->makeCurrent()) return false;
  return fb_.create(*context_, glLayer());
}

void EAGLView::deleteFramebuffer() {
  if (!context_ || !context_->makeCurrent()) return;
  fb_.destroy(*glLayer());
}

bool EAGLView::setFramebuffer() {
  if (!context_ || !context_->makeCurrent()) return false;
  if (fb_.bind()) return true;
  createFramebuffer();
  return fb_.hasSize();
}

bool EAGLView::presentFramebuffer() {
  if (!context_ || !fb_.colorRenderbuffer() || !context_->makeCurrent()) return false;
  // Presenting acts on whichever renderbuffer is bound to the target, so ours is bound first.
  glBindRenderbufferOES(GL_RENDERBUFFER_OES, fb_.colorRenderbuffer());
  bool presented = context_->presentRenderbuffer(GL_RENDERBUFFER_OES);
  if (presented) noteDisplayChange();  // a window on a display shows the new frame
  return presented;
}

bool EAGLView::sizeMatchesLayer() const {
  return fb_.width() == glLayer()->pixelWidth() && fb_.height() == glLayer()->pixelHeight();
}

void EAGLView::layerGeometryChanged() {
  // At 100 × 50 points, going from scale 2 to 3 takes the layer from 200 × 100 to 300 × 150
  // pixels, which forces a rebuild.
  if (fb_.isCreated() && !sizeMatchesLayer()) createFramebuffer();
}

void EAGLView::layoutSubviews() {
  GLLayerView::layoutSubviews();
  if (fb_.isCreated() && !sizeMatchesLayer() && glLayer()->pixelWidth() > 0 &&
      glLayer()->pixelHeight() > 0)
    createFramebuffer();
}

}  // namespace platform::ui
