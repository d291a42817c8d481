// A full-screen image viewer: shows the images of a list of image views over
// every screen, starting at the tapped one; a tap closes it. Main thread.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/image_view.h"
#include "platform/ui/window.h"

namespace platform::ui {

class ImageViewer;

class ImageViewerDelegate {
 public:
  virtual ~ImageViewerDelegate() = default;
  virtual void imageViewer_willDismissWithSelectedView(ImageViewer& viewer, ImageView* selected) {}
};

class ImageViewer : public std::enable_shared_from_this<ImageViewer> {
 public:
  explicit ImageViewer(ImageViewerDelegate* delegate) : delegate_(delegate) {}  // not owned
  // Shows the selected view's image (the first when it is not in the list);
  // kept alive while shown.
  void showWithImageViews_selectedView(std::vector<std::shared_ptr<ImageView>> views, ImageView* selected);
  void dismiss();
  bool isShowing() const { return window_ != nullptr; }
  ImageView* selectedView() const { return selected_; }
  Window* window() const { return window_.get(); }
  // The viewer on screen, or null.
  static std::shared_ptr<ImageViewer> current();

 private:
  ImageViewerDelegate* delegate_;
  std::vector<std::shared_ptr<ImageView>> views_;
  ImageView* selected_ = nullptr;
  std::shared_ptr<Window> window_;
};

}  // namespace platform::ui
