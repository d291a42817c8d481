// The drawing layer of a GL view: the size and format of the colour storage
// that a context gives a renderbuffer (GLContext::renderbufferStorage_
// fromDrawable), and the picture last presented into it. Knows no view
// system: a view that shows GL owns a layer and draws its contents().
#pragma once

#include <memory>
#include <mutex>

#include "platform/gl/gl.h"
#include "platform/gl/image.h"

namespace platform::gl {

class GLContext;

enum class GLColorFormat {
  RGBA8,   // GL_RGBA8_OES
  RGB565,  // GL_RGB565_OES
};

struct GLDrawableProperties {
  // The renderbuffer keeps its picture after a present. Mesa's renderbuffers
  // always do; contents() keeps the last presented picture either way.
  bool retainedBacking = false;
  GLColorFormat colorFormat = GLColorFormat::RGBA8;
};

// Used on the thread of its context (the main thread for views); contents()
// and setContents may be called from any thread.
class GLLayer : public std::enable_shared_from_this<GLLayer> {
 public:
  static std::shared_ptr<GLLayer> create() { return std::shared_ptr<GLLayer>(new GLLayer()); }
  ~GLLayer();

  // Size in points; the storage is bounds × contentsScale pixels, rounded.
  void setBounds(double width, double height);
  double boundsWidth() const { return width_; }
  double boundsHeight() const { return height_; }
  void setContentsScale(double scale);
  double contentsScale() const { return scale_; }
  int pixelWidth() const;
  int pixelHeight() const;

  // An opaque layer's pictures are shown with alpha 255.
  void setOpaque(bool opaque) { opaque_ = opaque; }
  bool isOpaque() const { return opaque_; }
  void setDrawableProperties(const GLDrawableProperties& p) { properties_ = p; }
  const GLDrawableProperties& drawableProperties() const { return properties_; }

  // When true, every present copies the renderbuffer's pixels into
  // contents() (a read-back per frame); default false.
  void setReadsBackOnPresent(bool on) { readsBack_ = on; }
  bool readsBackOnPresent() const { return readsBack_; }

  // The last picture read back (on present or by snapshot), or empty. It
  // stays after the storage is deleted or resized, until the next read-back.
  std::shared_ptr<const RGBAImage> contents() const;

  // Reads the backing renderbuffer now into contents() and answers it. Makes
  // the backing's context current on the calling thread for the read and
  // restores the previous one. Without live storage (or when the context is
  // current on another thread) answers contents() as it was.
  std::shared_ptr<const RGBAImage> snapshot();

  // The renderbuffer that holds the storage (0 when none) and its context.
  GLuint backingRenderbuffer() const { return renderbuffer_; }
  std::shared_ptr<GLContext> backingContext() const { return context_.lock(); }
  // Forgets the storage; call before deleting its renderbuffer. contents()
  // stays.
  void releaseStorage();

  GLLayer(const GLLayer&) = delete;
  GLLayer& operator=(const GLLayer&) = delete;

 private:
  friend class GLContext;
  GLLayer() = default;
  // Called with the backing's context current.
  void readBack(int width, int height);
  void setBacking(const std::shared_ptr<GLContext>& ctx, GLuint renderbuffer, int w, int h);
  void clearBacking();

  double width_ = 0;
  double height_ = 0;
  double scale_ = 1;
  bool opaque_ = true;
  bool readsBack_ = false;
  GLDrawableProperties properties_;
  std::weak_ptr<GLContext> context_;
  GLuint renderbuffer_ = 0;
  int storageWidth_ = 0;
  int storageHeight_ = 0;
  mutable std::mutex contentsMu_;
  std::shared_ptr<const RGBAImage> contents_;
};

}  // namespace platform::gl
