#include "kits/social/KSSocialSwitch.h"

namespace ui = platform::ui;

KSSocialSwitch::KSSocialSwitch(const ui::Rect& frame) : Control(frame) {
  const ui::Rect b = bounds();
  containerView_ = std::make_shared<ui::View>(b);
  containerView_->setClipsToBounds(true);
  containerView_->setBackgroundColor(std::nullopt);
  addSubview(containerView_);
  backgroundView_ = std::make_shared<ui::View>(ui::Rect(0, 0, 2 * frame.size.width, frame.size.height));
  backgroundView_->setUserInteractionEnabled(true);
  backgroundView_->setBackgroundColor(std::nullopt);
  containerView_->addSubview(backgroundView_);
  backgroundImageView_ = std::make_shared<ui::ImageView>(ui::Rect());
  backgroundView_->addSubview(backgroundImageView_);
  overlayImageView_ = std::make_shared<ui::ImageView>(b);
  addSubview(overlayImageView_);
  knobView_ = std::make_shared<ui::ImageView>(ui::Rect());
  addSubview(knobView_);
  auto pan = std::make_shared<ui::PanGestureRecognizer>();
  pan->addTarget_action(this, [this](ui::GestureRecognizer& g) {
    panGestureRecognizerDidChange(static_cast<ui::PanGestureRecognizer&>(g));
  });
  auto tap = std::make_shared<ui::TapGestureRecognizer>();
  tap->addTarget_action(this, [this](ui::GestureRecognizer& g) {
    tapGestureRecognizerDidChange(static_cast<ui::TapGestureRecognizer&>(g));
  });
  backgroundView_->addGestureRecognizer(pan);
  backgroundView_->addGestureRecognizer(tap);
  setBackgroundColor(std::nullopt);
  setOn(true);
}

double KSSocialSwitch::knobWidth() const { return knobImage_ ? knobImage_->size().width : 0; }

double KSSocialSwitch::offPosition() const {
  return knobWidth() - bounds().size.width - 2 * knobOffset_.width;
}

bool KSSocialSwitch::isOn() const { return backgroundView_->frame().origin.x == 0.0; }

void KSSocialSwitch::layoutSubviews() {
  Control::layoutSubviews();
  ui::Rect bg = backgroundView_->frame();
  bg.origin.x = on_ ? 0 : offPosition();
  backgroundView_->setFrame(bg);
  backgroundImageView_->setImage(backgroundImage_);
  overlayImageView_->setImage(overlayImage_);
  knobView_->setImage(knobImage_);
  ui::Size bgSize = backgroundImage_ ? backgroundImage_->size() : ui::Size{0, 0};
  backgroundImageView_->setFrame({0, 0, bgSize.width, bgSize.height});
  ui::Size k = knobImage_ ? knobImage_->size() : ui::Size{0, 0};
  knobView_->setFrame({bg.origin.x + bounds().size.width - k.width + knobOffset_.width, knobOffset_.height,
                       k.width, k.height});
}

void KSSocialSwitch::moveTo(double x) {
  ui::Rect bg = backgroundView_->frame();
  bg.origin.x = x;
  backgroundView_->setFrame(bg);
  ui::Rect k = knobView_->frame();
  k.origin.x = x + bounds().size.width - k.size.width + knobOffset_.width;
  knobView_->setFrame(k);
}

void KSSocialSwitch::animateTo(double x, double duration, bool sendEvent) {
  ui::View::animateWithDuration_animations(duration, [this, x] { moveTo(x); });
  if (sendEvent) sendActionsForControlEvents(ui::ControlEventValueChanged);
}

void KSSocialSwitch::setOn(bool on) {
  on_ = on;
  setNeedsLayout();
}

void KSSocialSwitch::setOn_animated(bool on, bool animated) {
  if (!animated) return setOn(on);
  on_ = on;
  animateTo(on ? 0 : offPosition(), 0.25, false);
}

void KSSocialSwitch::setCornerRadius(double r) {
  containerView_->layer().cornerRadius = r;
  containerView_->layer().masksToBounds = true;
}

double KSSocialSwitch::cornerRadius() const { return containerView_->layer().cornerRadius; }

void KSSocialSwitch::setKnobOffset(ui::Size offset) {
  knobOffset_ = offset;
  setNeedsLayout();
}

void KSSocialSwitch::setBackgroundImage(ui::ImagePtr image) {
  backgroundImage_ = std::move(image);
  setNeedsLayout();
}
void KSSocialSwitch::setOverlayImage(ui::ImagePtr image) {
  overlayImage_ = std::move(image);
  setNeedsLayout();
}
void KSSocialSwitch::setKnobImage(ui::ImagePtr image) {
  knobImage_ = std::move(image);
  setNeedsLayout();
}
void KSSocialSwitch::setHighlightedKnobImage(ui::ImagePtr image) {
  highlightedKnobImage_ = std::move(image);
  setNeedsLayout();
}

void KSSocialSwitch::panGestureRecognizerDidChange(ui::PanGestureRecognizer& g) {
  double t = g.translationInView(backgroundView_.get()).x;
  auto state = g.state();
  if (state == ui::GestureRecognizerState::began) initialOffset_ = backgroundView_->frame().origin.x;
  double x = static_cast<float>(initialOffset_ + t);
  if (x > 0) x = 0;
  if (x < offPosition()) x = offPosition();
  moveTo(x);
  if (state == ui::GestureRecognizerState::began && highlightedKnobImage_)
    knobView_->setImage(highlightedKnobImage_);
  if (state == ui::GestureRecognizerState::ended) {
    knobView_->setImage(knobImage_);
    double target = x > -bounds().size.width * 0.5 ? 0 : offPosition();
    animateTo(target, 0.1, true);
  }
}

void KSSocialSwitch::tapGestureRecognizerDidChange(ui::TapGestureRecognizer& g) {
  if (g.state() != ui::GestureRecognizerState::ended) return;
  knobView_->setImage(knobImage_);
  double target = backgroundView_->frame().origin.x == 0.0 ? offPosition() : 0;
  animateTo(target, 0.15, true);
}

void KSSocialSwitch::touchesBegan_withEvent(const ui::TouchSet&, const ui::Event&) {
  if (highlightedKnobImage_) knobView_->setImage(highlightedKnobImage_);
}

void KSSocialSwitch::touchesEnded_withEvent(const ui::TouchSet&, const ui::Event&) {
  knobView_->setImage(knobImage_);
}
