// A view that shows an image, or cycles through animation images by the clock.
#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/ui/view.h"

namespace platform::ui {

class ImageView : public View {
 public:
  ImageView();
  explicit ImageView(const Rect& frame);
  explicit ImageView(ImagePtr image);
  ~ImageView() override;

  const ImagePtr& image() const { return image_; }
  void setImage(ImagePtr img);
  const ImagePtr& highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(ImagePtr img) { highlightedImage_ = std::move(img); setNeedsDisplay(); }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool on) { highlighted_ = on; setNeedsDisplay(); }

  // Animation: the images shown in turn over animationDuration seconds
  // (0: 1/30 s per image), animationRepeatCount times (0: for ever).
  std::vector<ImagePtr> animationImages;
  double animationDuration = 0;
  int animationRepeatCount = 0;
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  // The image drawn now.
  ImagePtr displayedImage() const;
  size_t currentFrameIndex() const { return frame_; }

  Size sizeThatFits(Size size) const override;
  void drawRect(const Rect& rect) override;
  void addDrawingState(DrawingState& s) const override;

 private:
  void tick();
  ImagePtr image_;
  ImagePtr highlightedImage_;
  bool highlighted_ = false;
  bool animating_ = false;
  size_t frame_ = 0;
  int64_t startedMs_ = 0;
  std::shared_ptr<foundation::Timer> timer_;
};

}  // namespace platform::ui
