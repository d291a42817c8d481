/*
 * Works out a layer's size in pixels, records which renderbuffer of which context holds its
 * storage, and copies that renderbuffer into a shared picture. The context is held weakly, so a
 * layer does not keep it alive and has to lock it before each use. snapshot() checks that the
 * recorded backing still matches what GL reports, then goes through readBack(), which replaces the
 * picture. The mutex covers only that picture; the backing fields rely on being used from one
 * thread.
 */
#include "platform/gl/layer.h"

#include <climits>
#include <cmath>

#include "platform/gl/context.h"

namespace platform::gl {

namespace {

// Pixels of one side: -1 for a size that cannot be stored.
int pixelsOf(double points, double scale) {
  // 10.5 points at scale 1.5 are 15.75, stored as 16 pixels.
  double px = std::round(points * scale);
  if (!std::isfinite(px) || px < 0) return -1;
  // Converting a double beyond int's range is undefined, so it is capped first.
  if (px > INT_MAX) return INT_MAX;
  return static_cast<int>(px);
}

// Reads renderbuffer `rb` of the current context: straight from the bound
// framebuffer when `rb` is its colour attachment, else through a framebuffer
// of its own. Bindings are left as they were.
RGBAImage readRenderbuffer(GLuint rb, int width, int height) {
  GLint oldFramebuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &oldFramebuffer);
  bool direct = false;
  if (oldFramebuffer != 0) {
    GLint type = 0, name = 0;
    glGetFramebufferAttachmentParameterivOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                             GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_OES, &type);
    glGetFramebufferAttachmentParameterivOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                             GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_OES, &name);
    // Textures and renderbuffers are numbered separately, so an equal name alone could belong to a
    // texture.
    direct = type == GL_RENDERBUFFER_OES && static_cast<GLuint>(name) == rb;
  }
  if (direct) return readPixels(0, 0, width, height);
  GLuint temp = 0;
  glGenFramebuffersOES(1, &temp);
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, temp);
  glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, rb);
  RGBAImage image;
  // If GL refuses the attachment the image stays empty, and readBack() then keeps the previous
  // picture.
  if (glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES) {
    image = readPixels(0, 0, width, height);
  }
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(oldFramebuffer));
  glDeleteFramebuffersOES(1, &temp);
  return image;
}

}  // namespace

GLLayer::~GLLayer() {
  if (auto ctx = context_.lock()) ctx->forgetBacking(renderbuffer_, this);
}

void GLLayer::setBounds(double width, double height) {
  width_ = width;
  height_ = height;
}

void GLLayer::setContentsScale(double scale) { scale_ = scale; }

int GLLayer::pixelWidth() const { return pixelsOf(width_, scale_); }
int GLLayer::pixelHeight() const { return pixelsOf(height_, scale_); }

std::shared_ptr<const RGBAImage> GLLayer::contents() const {
  std::lock_guard<std::mutex> lock(contentsMu_);
  return contents_;
}

void GLLayer::setBacking(const std::shared_ptr<GLContext>& ctx, GLuint renderbuffer, int w, int h) {
  auto old = context_.lock();
  // A new size for the same renderbuffer in the same context only updates the fields below.
  if (old && (old != ctx || renderbuffer_ != renderbuffer)) old->forgetBacking(renderbuffer_, this);
  context_ = ctx;
  renderbuffer_ = renderbuffer;
  storageWidth_ = w;
  storageHeight_ = h;
}

void GLLayer::clearBacking() {
  context_.reset();
  renderbuffer_ = 0;
  storageWidth_ = 0;
  storageHeight_ = 0;
}

void GLLayer::releaseStorage() {
  // Needs the recorded context and name, so it comes before clearBacking() wipes them.
  if (auto ctx = context_.lock()) ctx->forgetBacking(renderbuffer_, this);
  clearBacking();
}

void GLLayer::readBack(int width, int height) {
  RGBAImage image = readRenderbuffer(renderbuffer_, width, height);
  if (image.empty()) return;
  if (opaque_) {
    // Alpha is the fourth byte of each pixel: indices 3, 7, 11 and so on.
    for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  }
  auto shared = std::make_shared<const RGBAImage>(std::move(image));
  std::lock_guard<std::mutex> lock(contentsMu_);
  // The finished picture is swapped in whole; a reader that already holds the old pointer keeps an
  // unchanged image.
  contents_ = std::move(shared);
}

std::shared_ptr<const RGBAImage> GLLayer::snapshot() {
  auto ctx = context_.lock();
  if (!ctx || renderbuffer_ == 0 || storageWidth_ <= 0 || storageHeight_ <= 0) return contents();
  ScopedCurrentContext scope(ctx);
  if (!scope.ok()) return contents();
  if (!glIsRenderbufferOES(renderbuffer_)) {
    releaseStorage();
    return contents();
  }
  // The name may have been deleted and handed out again: check the size.
  GLint oldRenderbuffer = 0, w = 0, h = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &oldRenderbuffer);
  glBindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer_);
  glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &w);
  glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &h);
  glBindRenderbufferOES(GL_RENDERBUFFER_OES, static_cast<GLuint>(oldRenderbuffer));
  // Another size means the name now belongs to other storage, so the earlier picture is answered
  // instead of foreign pixels.
  if (w != storageWidth_ || h != storageHeight_) return contents();
  readBack(storageWidth_, storageHeight_);
  return contents();
}

}  // namespace platform::gl
