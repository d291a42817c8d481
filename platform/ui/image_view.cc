/*
 * Shows one picture, picked by displayedImage: the running animation's frame first, then the
 * highlighted image, then the plain one. startAnimating sets a repeating main-loop timer whose
 * firings call tick, and tick derives the frame from elapsed time, so late firings skip frames
 * instead of slowing the animation. Sizing, drawing and the drawing state all ask displayedImage
 * and so agree.
 */
#include "platform/ui/image_view.h"

#include "platform/foundation/clock.h"

namespace platform::ui {

ImageView::ImageView() { setUserInteractionEnabled(false); setOpaque(false); }
ImageView::ImageView(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); setOpaque(false); }
ImageView::ImageView(ImagePtr image) : ImageView() {
  // The size is read first, since the next statement moves the image away.
  if (image) setFrame(Rect(0, 0, image->size().width, image->size().height));
  setImage(std::move(image));
}

ImageView::~ImageView() {
  if (timer_) timer_->invalidate();
}

void ImageView::setImage(ImagePtr img) {
  image_ = std::move(img);
  setNeedsDisplay();
}

void ImageView::startAnimating() {
  if (animationImages.empty() || animating_) return;
  animating_ = true;
  frame_ = 0;
  startedMs_ = foundation::monotonicMs();
  double per = animationDuration > 0 ? animationDuration / double(animationImages.size()) : 1.0 / 30;
  // The timer does not keep the view alive. The view must already be owned by a shared_ptr here,
  // or the first firing finds nothing and ends the timer.
  std::weak_ptr<View> weak = weak_from_this();
  timer_ = foundation::RunLoop::main().scheduleTimer(per, true, [weak](foundation::Timer& t) {
    auto self = std::static_pointer_cast<ImageView>(weak.lock());
    if (!self) {
      t.invalidate();
      return;
    }
    self->tick();
  });
}

void ImageView::tick() {
  if (!animating_ || animationImages.empty()) return;
  size_t n = animationImages.size();
  double total = animationDuration > 0 ? animationDuration : double(n) / 30;
  double elapsed = double(foundation::monotonicMs() - startedMs_) / 1000.0;
  auto cycles = static_cast<long>(elapsed / total);
  if (animationRepeatCount > 0 && cycles >= animationRepeatCount) {
    stopAnimating();
    return;
  }
  // Four images over 2 s, at 5.1 s: 2 cycles are done, 1.1 s lies within the third, and 1.1 / 2 *
  // 4 gives frame 2.
  double within = elapsed - double(cycles) * total;
  frame_ = std::min(n - 1, static_cast<size_t>(within / total * double(n)));
  setNeedsDisplay();
}

void ImageView::stopAnimating() {
  animating_ = false;
  frame_ = 0;
  if (timer_) timer_->invalidate();
  timer_.reset();
  setNeedsDisplay();
}

ImagePtr ImageView::displayedImage() const {
  // The list is public and may shrink between ticks; the modulo keeps the index inside it.
  if (animating_ && !animationImages.empty()) return animationImages[frame_ % animationImages.size()];
  if (highlighted_ && highlightedImage_) return highlightedImage_;
  return image_;
}

Size ImageView::sizeThatFits(Size) const {
  ImagePtr img = displayedImage();
  return img ? img->size() : Size{0, 0};
}

void ImageView::drawRect(const Rect&) {
  GraphicsContext* ctx = currentContext();
  ImagePtr img = displayedImage();
  if (!ctx || !img) return;
  Rect r = img->isResizable() ? bounds() : rectForContentMode(contentMode(), img->size(), bounds());
  ctx->saveGState();
  ctx->drawImage(*img, r);
  ctx->restoreGState();
}

void ImageView::addDrawingState(DrawingState& s) const {
  View::addDrawingState(s);
  s.add(static_cast<const void*>(displayedImage().get()));
}

}  // namespace platform::ui
