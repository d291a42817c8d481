/*
 * Puts a black window above the status bar level with the selected view's image fitted into it,
 * and takes it down on a tap. A static strong reference keeps the viewer alive while shown, and a
 * weak one serves current. Showing dismisses the previous viewer first, so one is up at a time.
 */
#include "platform/ui/image_viewer.h"

#include <algorithm>

#include "platform/ui/gesture.h"
#include "platform/ui/screenshot.h"

namespace platform::ui {

namespace {
std::weak_ptr<ImageViewer>& shown() {
  static std::weak_ptr<ImageViewer> viewer;
  return viewer;
}
// Viewers stay alive while on screen.
std::shared_ptr<ImageViewer>& keep() {
  static std::shared_ptr<ImageViewer> viewer;
  return viewer;
}
}  // namespace

std::shared_ptr<ImageViewer> ImageViewer::current() { return shown().lock(); }

void ImageViewer::showWithImageViews_selectedView(std::vector<std::shared_ptr<ImageView>> views, ImageView* selected) {
  if (auto previous = current()) previous->dismiss();
  views_ = std::move(views);
  auto it = std::find_if(views_.begin(), views_.end(), [&](const auto& v) { return v.get() == selected; });
  // Taken from the list, not from the argument, so views_ owns what selected_ points to.
  selected_ = it != views_.end() ? it->get() : (views_.empty() ? nullptr : views_.front().get());
  const Rect screen = Screen::bounds();
  window_ = std::make_shared<Window>(screen);
  window_->setWindowLevel(WindowLevelStatusBar + 1);
  window_->setBackgroundColor(Color::black());
  auto image = std::make_shared<ImageView>(Rect(0, 0, screen.width(), screen.height()));
  image->setContentMode(ViewContentMode::scaleAspectFit);
  image->setUserInteractionEnabled(true);
  if (selected_) image->setImage(selected_->image());
  std::weak_ptr<ImageViewer> weak = shared_from_this();
  image->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer&) {
    if (auto self = weak.lock()) self->dismiss();
  }));
  window_->addSubview(image);
  window_->setHidden(false);
  shown() = weak;
  keep() = shared_from_this();
  notifyScreenChanged();
}

void ImageViewer::dismiss() {
  if (!window_) return;
  // The delegate hears first, while the window exists and views_ still holds the selected view.
  if (delegate_) delegate_->imageViewer_willDismissWithSelectedView(*this, selected_);
  window_.reset();
  views_.clear();
  // Keeps this object alive to the end of the method, as resetting keep may drop the last other
  // reference.
  auto self = shared_from_this();
  if (keep() == self) keep().reset();
  if (shown().lock() == self) shown().reset();
  notifyScreenChanged();
}

}  // namespace platform::ui
