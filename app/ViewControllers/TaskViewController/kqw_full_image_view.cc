/*
 * Builds the overlay as a title bar of 60 points above a body holding the picture, which grows
 * from the thumbnail's place to the body's width. Taps on the bar's two buttons pass through
 * onReturnToHost, which turns tags into codes, to returnToHost, which closes the overlay or asks
 * the delegate first. Pinches multiply the picture view's transform step by step, and
 * scaleAnimated brings the picture back to a fitting size when the fingers lift.
 */
#include "app/ViewControllers/TaskViewController/kqw_full_image_view.h"

#include "app/screens/base/kqw_view_controller.h"
#include "platform/ui/animation.h"
#include "platform/ui/window.h"

namespace ui = platform::ui;

void KQWFullImageView::buildWithConfig_andHostData(Config c, std::any data) {
  hostData = std::move(data);
  config = std::move(c);
  minScaleRate = 0.5;
  maxScaleRate = 2.0;
  const ui::Rect screen = ui::Screen::bounds();
  const double W = screen.width(), H = screen.height();
  setFrame(screen);
  setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.9));
  titleView = std::make_shared<ui::View>(ui::Rect(0, 0, W, 60));
  titleView->setBackgroundColor(ui::Color::rgba(48 / 255.0, 51 / 255.0, 54 / 255.0, 1));
  addSubview(titleView);
  auto button = [&](const ui::Rect& r, const char* image, int tag) {
    auto b = std::make_shared<ui::Button>(r);
    b->setBackgroundImage_forState(KQWResourceImage(image), ui::ControlStateNormal);
    b->addTarget_action_forControlEvents(this, [this](ui::Control& s, unsigned) { onReturnToHost(s); },
                                         ui::ControlEventTouchUpInside);
    b->setTag(tag);
    titleView->addSubview(b);
    return b;
  };
  btnReturn = button(ui::Rect(20, 23, 27, 33), "btn_close", 101);
  btnRemove = button(ui::Rect(W - 40, 23, 27, 33), "btn_del", 102);
  bodyView = std::make_shared<ui::View>(ui::Rect(0, 60, W, H - 60));
  addSubview(bodyView);
  imageView = std::make_shared<ui::ImageView>();
  ui::ImagePtr image;
  // The picture starts at the thumbnail's frame, converted from the host view into the body's
  // coordinates, so the animation seems to lift it off the page.
  if (config.imageView) {
    image = config.imageView->image();
    imageView->setFrame(bodyView->convertRect_fromView(config.imageView->frame(), config.hostView.get()));
  }
  imageView->setImage(image);
  imageView->setUserInteractionEnabled(true);
  imageView->setMultipleTouchEnabled(true);
  addGestureRecognizerToView(*imageView);
  bodyView->addSubview(imageView);
  if (!image || image->size().width <= 0) return;
  const double bw = bodyView->frame().width(), bh = bodyView->frame().height();
  // Fits the width, then shrinks what is too tall. In a body of 320 x 420 a picture of 1000 x 2000
  // gets h = 640 and y = -110, and the factor 420 / 640 brings it to 210 x 420.
  const double h = bw * image->size().height / image->size().width;
  ui::Animator::animate(0.5, 0, 0, [&] { imageView->setFrame(ui::Rect(0, (bh - h) / 2, bw, h)); }, nullptr);
  if (h > bh) scaleAnimated(bh / h);
}

void KQWFullImageView::scaleAnimated(double factor) {
  ui::Animator::beginAnimations_context("scale", this);
  ui::Animator::setAnimationDuration(0.5);
  // The factor multiplies the current transform and does not replace it, so 0.5 followed by 2
  // gives the starting size again.
  imageView->setTransform(imageView->transform().scaled(factor, factor));
  ui::Animator::commitAnimations();
}

void KQWFullImageView::onReturnToHost(ui::Control& sender) {
  if (sender.tag() == btnRemove->tag()) returnToHost(2);
  else if (sender.tag() == btnReturn->tag()) returnToHost(1);
}

void KQWFullImageView::returnToHost(int code) {
  // Removal from the superview may drop the last owner, and the delegate receives references to
  // this view and its hostData, so a reference is held until the method ends.
  auto keep = shared_from_this();
  if (code == 1) {
    removeFromSuperview();
  } else if (code == 2) {
    if (fullImageViewDelegate && fullImageViewDelegate->fullImageView_removeImage(*this, hostData)) removeFromSuperview();
  }
}

void KQWFullImageView::addGestureRecognizerToView(ui::View& view) {
  auto pinch = std::make_shared<ui::PinchGestureRecognizer>();
  pinch->addTarget_action(this, [this](ui::GestureRecognizer& g) { pinchView(static_cast<ui::PinchGestureRecognizer&>(g)); });
  view.addGestureRecognizer(pinch);
}

void KQWFullImageView::pinchView(ui::PinchGestureRecognizer& pinch) {
  using S = ui::GestureRecognizerState;
  const double s = pinch.scale, B = bodyView->frame().width();
  const double w = imageView->frame().width();
  if (pinch.state() == S::began || pinch.state() == S::changed) {
    // The width is tested before the step is applied, so one step can pass a limit. With B = 320
    // growth stops once w reaches 640 and shrinking once w is down to 160.
    if ((s > 1 && w < double(int64_t(maxScaleRate * B))) || (s < 1 && w > double(int64_t(minScaleRate * B)))) {
      imageView->setTransform(imageView->transform().scaled(s, s));
      // The recogniser's scale counts from the last reset; without this the next event would apply
      // the same growth again.
      pinch.scale = 1;
    }
  } else if (pinch.state() == S::ended) {
    if (w < B) {
      scaleAnimated(B / w);
      pinch.scale = 1;
    }
    // Read after the step above, as both may apply. A picture fitted at 210 x 420 in a 320 x 420
    // body first widens to 320 x 640, then its top at -110 brings it back to 420 high.
    const ui::Rect f = imageView->frame();
    if (f.origin.y <= 0 && f.height() > 0) {
      scaleAnimated(bodyView->frame().height() / f.height());
      pinch.scale = 1;
    }
  }
}
