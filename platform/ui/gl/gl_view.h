// GL-backed views: a view whose layer is a GL drawing layer, and the
// EAGL-style view that owns the framebuffer drawn into that layer. Their
// pictures appear in snapshots of the window. Main thread only.
#pragma once

#include <memory>

#include "platform/gl/context.h"
#include "platform/gl/framebuffer.h"
#include "platform/gl/gl.h"
#include "platform/gl/layer.h"
#include "platform/ui/view.h"

namespace platform::ui {

// A view whose layer class is the GL layer: the layer follows the view's
// bounds and content scale, and its last picture is drawn as the view's
// content in snapshots. Subclasses give a renderbuffer its storage from
// glLayer() with GLContext::renderbufferStorage_fromDrawable.
class GLLayerView : public View {
 public:
  GLLayerView();
  explicit GLLayerView(const Rect& frame);

  const std::shared_ptr<gl::GLLayer>& glLayer() const { return glLayer_; }

  // Pixels per point of the layer's storage; the screen scale when created.
  double contentScaleFactor() const { return glLayer_->contentsScale(); }
  void setContentScaleFactor(double scale);

  // The picture shown: the layer's contents when it reads back on present,
  // else the backing renderbuffer read now (its context is made current for
  // the read and the previous one restored). Empty before any storage.
  std::shared_ptr<const gl::RGBAImage> displayedPixels() const;

  // Paints displayedPixels() over the bounds (pixels / scale points).
  void drawContentIntoSnapshot(GraphicsContext& ctx) override;
  bool keepsDrawnContent() const override { return false; }
  bool drawsInsideBounds() const override { return true; }

 protected:
  void boundsSizeChanged(Size oldSize) override;
  // The layer's size or scale changed (after the layer was updated).
  virtual void layerGeometryChanged() {}

 private:
  std::shared_ptr<gl::GLLayer> glLayer_;
};

// The EAGL-style drawing view: an OES framebuffer with a colour
// renderbuffer whose storage is the view's layer (RGBA8, bounds × content
// scale pixels) and a 16-bit depth renderbuffer of the same size. Every
// operation that touches its GL objects makes its context current first and
// leaves it current (drawing code expects that); the destructor restores the
// context that was current before.
class EAGLView : public GLLayerView {
 public:
  // Layer opaque, retained backing, RGBA8. Nothing is created until a
  // context is set.
  EAGLView();
  explicit EAGLView(const Rect& frame);
  // Deletes the framebuffer objects.
  ~EAGLView() override;

  const std::shared_ptr<gl::GLContext>& context() const { return context_; }
  // A different context: the framebuffer of the old one is deleted and no
  // context left current. Then the new one is made current and the
  // framebuffer deleted and created afresh. Empty leaves no framebuffer.
  void setContext(const std::shared_ptr<gl::GLContext>& context);

  // Builds framebuffer, colour storage from the layer and depth storage,
  // reads the size back from GL and sets the viewport to it. Answers whether
  // the framebuffer is complete.
  bool createFramebuffer();
  // Deletes the three objects (names back to 0); nothing without a context.
  void deleteFramebuffer();
  // Binds the framebuffer (and its viewport) for drawing; one of zero size is
  // created again. Answers whether one of non-zero size is bound.
  bool setFramebuffer();
  // Binds the colour renderbuffer and presents it (glFinish; with
  // readsBackOnPresent on the layer the picture goes to its contents).
  // False without a context or framebuffer.
  bool presentFramebuffer();

  // Sizes in pixels as GL reports them (0 until created).
  int framebufferWidth() const { return fb_.width(); }
  int framebufferHeight() const { return fb_.height(); }
  bool isCreated() const { return fb_.isCreated(); }
  GLuint defaultFramebuffer() const { return fb_.framebuffer(); }
  GLuint colorRenderbuffer() const { return fb_.colorRenderbuffer(); }
  GLuint depthRenderbuffer() const { return fb_.depthRenderbuffer(); }
  // glCheckFramebufferStatusOES at the last creation.
  GLenum framebufferStatus() const { return fb_.status(); }

  // Creates the framebuffer again when its size no longer matches the layer.
  void layoutSubviews() override;

 protected:
  void layerGeometryChanged() override;

 private:
  void initGLES();
  bool sizeMatchesLayer() const;

  std::shared_ptr<gl::GLContext> context_;
  gl::LayerFramebuffer fb_;
};

}  // namespace platform::ui
