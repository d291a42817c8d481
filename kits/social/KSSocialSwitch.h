// An on/off control drawn from images: a background twice the control's
// width slides inside a clipped, rounded frame, a knob follows it and an
// overlay lies on top. The value read (isOn) is the background's position;
// taps and drags move the position without touching the programmatic state
// and report a value change after every tap and finished drag. Main thread.
#pragma once

#include <memory>

#include "platform/ui/control.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"

class KSSocialSwitch : public platform::ui::Control {
 public:
  explicit KSSocialSwitch(const platform::ui::Rect& frame);

  void layoutSubviews() override;
  double offPosition() const;
  // YES exactly when the background stands at 0.
  bool isOn() const;
  void setOn(bool on);
  void setOn_animated(bool on, bool animated);
  void setCornerRadius(double r);
  double cornerRadius() const;
  void setKnobOffset(platform::ui::Size offset);
  platform::ui::Size knobOffset() const { return knobOffset_; }
  void setBackgroundImage(platform::ui::ImagePtr image);
  void setOverlayImage(platform::ui::ImagePtr image);
  void setKnobImage(platform::ui::ImagePtr image);
  void setHighlightedKnobImage(platform::ui::ImagePtr image);
  const platform::ui::ImagePtr& backgroundImage() const { return backgroundImage_; }
  const platform::ui::ImagePtr& overlayImage() const { return overlayImage_; }
  const platform::ui::ImagePtr& knobImage() const { return knobImage_; }
  const platform::ui::ImagePtr& highlightedKnobImage() const { return highlightedKnobImage_; }

  void panGestureRecognizerDidChange(platform::ui::PanGestureRecognizer& g);
  void tapGestureRecognizerDidChange(platform::ui::TapGestureRecognizer& g);
  void touchesBegan_withEvent(const platform::ui::TouchSet& t, const platform::ui::Event& e) override;
  void touchesEnded_withEvent(const platform::ui::TouchSet& t, const platform::ui::Event& e) override;

  platform::ui::View* backgroundView() const { return backgroundView_.get(); }
  platform::ui::ImageView* knobView() const { return knobView_.get(); }

 private:
  void moveTo(double x);
  void animateTo(double x, double duration, bool sendEvent);
  double knobWidth() const;

  std::shared_ptr<platform::ui::View> containerView_;
  std::shared_ptr<platform::ui::View> backgroundView_;
  std::shared_ptr<platform::ui::ImageView> backgroundImageView_;
  std::shared_ptr<platform::ui::ImageView> overlayImageView_;
  std::shared_ptr<platform::ui::ImageView> knobView_;
  double initialOffset_ = 0;
  platform::ui::Size knobOffset_{0, 0};
  bool on_ = true;
  platform::ui::ImagePtr backgroundImage_, overlayImage_, knobImage_, highlightedKnobImage_;
};
