// A full-screen overlay showing a host's picture, zoomed by pinching, with
// close and delete; delete closes only when the host removes the picture.
// Main thread.
#pragma once

#include <any>
#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view.h"

class KQWFullImageView;

class FullImageViewDelegate {
 public:
  virtual ~FullImageViewDelegate() = default;
  // True when the host has removed the picture (the overlay then closes).
  virtual bool fullImageView_removeImage(KQWFullImageView& view, const std::any& hostData) = 0;
};

class KQWFullImageView : public platform::ui::View {
 public:
  struct Config {
    std::shared_ptr<platform::ui::ImageView> imageView;  // the tapped picture
    std::shared_ptr<platform::ui::View> hostView;        // the frame's coordinates
  };
  KQWFullImageView() = default;

  void setFullImageViewDelegate(std::shared_ptr<FullImageViewDelegate> d) { fullImageViewDelegate = std::move(d); }
  // Builds the overlay on the screen's bounds and opens the picture.
  void buildWithConfig_andHostData(Config config, std::any hostData);
  void onReturnToHost(platform::ui::Control& sender);
  // 1 closes; 2 asks the delegate and closes on its yes.
  void returnToHost(int code);
  void addGestureRecognizerToView(platform::ui::View& view);
  void pinchView(platform::ui::PinchGestureRecognizer& pinch);

  std::shared_ptr<FullImageViewDelegate> fullImageViewDelegate;
  std::any hostData;
  Config config;
  std::shared_ptr<platform::ui::View> titleView, bodyView;
  std::shared_ptr<platform::ui::Button> btnRemove, btnReturn;
  std::shared_ptr<platform::ui::ImageView> imageView;
  double minScaleRate = 0.5, maxScaleRate = 2.0;

 private:
  void scaleAnimated(double factor);
};
