/*
 * Draws a switch, page dots, a progress bar and an activity indicator from their own fields. The
 * value setters store the new value and ask for a redraw, and drawRect then paints from that state
 * into the current graphics context, or does nothing when there is none. Only user input sends
 * value-changed; setting a value from code does not. Each addDrawingState feeds the control's
 * drawing fields into a hash, so a field newly read by drawRect belongs there too.
 */
#include "platform/ui/value_controls.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/animation.h"

namespace platform::ui {

Switch::Switch() : Switch(Rect(0, 0, 51, 31)) {}
// The size in the frame is ignored, as a switch is built at 51 by 31. It is not opaque because its
// rounded ends leave the corners bare.
Switch::Switch(const Rect& frame) : Control(Rect(frame.x(), frame.y(), 51, 31)) { setOpaque(false); }

void Switch::setOn_animated(bool on, bool) {
  on_ = on;
  setNeedsDisplay();
}

void Switch::didTapInside() {
  // The state changes before the event goes out, so a handler that reads isOn sees the new value.
  setOn_animated(!on_, true);
  sendActionsForControlEvents(ControlEventValueChanged);
}

void Switch::drawRect(const Rect&) {
  GraphicsContext* ctx = currentContext();
  if (!ctx) return;
  Rect b = bounds();
  ctx->setFillColor(on_ ? onTintColor.value_or(Color::rgb255(76, 217, 100)) : Color::white(0.9));
  ctx->beginPath();
  ctx->addRoundedRect(b, b.height() / 2);
  ctx->fillPath();
  double d = b.height() - 4;
  ctx->setFillColor(thumbTintColor.value_or(Color::whiteColor()));
  // At 51 by 31 the thumb is 27 wide and sits at x 2 when off and at 51 - 27 - 2 = 22 when on.
  ctx->fillEllipseInRect(Rect(on_ ? b.width() - d - 2 : 2, 2, d, d));
}

void PageControl::setNumberOfPages(long n) {
  pages_ = std::max(0L, n);
  // Going from 5 pages to 3 pulls a current page of 4 back to 2. The inner max keeps the range
  // valid when there are no pages.
  current_ = std::clamp(current_, 0L, std::max(0L, pages_ - 1));
  setNeedsDisplay();
}

void PageControl::setCurrentPage(long p) {
  current_ = std::clamp(p, 0L, std::max(0L, pages_ - 1));
  setNeedsDisplay();
}

void PageControl::touchesEnded_withEvent(const TouchSet& t, const Event& e) {
  if (t.empty() || !isEnabled()) return;
  Point p = t.front()->locationInView(this);
  // The setter clamps, so a tap beyond the first or last page changes nothing and sends no event.
  long before = current_;
  if (p.x < bounds().midX()) setCurrentPage(current_ - 1);
  else setCurrentPage(current_ + 1);
  if (current_ != before) sendActionsForControlEvents(ControlEventValueChanged);
}

void PageControl::drawRect(const Rect&) {
  GraphicsContext* ctx = currentContext();
  if (!ctx || pages_ == 0 || (hidesForSinglePage && pages_ == 1)) return;
  Rect b = bounds();
  // The dots' centres lie 16 apart around the middle: 3 pages in a width of 100 give 34, 50 and
  // 66.
  double step = 16, start = b.midX() - step * double(pages_) / 2 + step / 2;
  for (long i = 0; i < pages_; ++i) {
    Point c{start + step * double(i), b.midY()};
    ImagePtr img = i == current_ ? currentPageIndicatorImage : pageIndicatorImage;
    if (img) {
      Size s = img->size();
      ctx->drawImage(*img, Rect(c.x - s.width / 2, c.y - s.height / 2, s.width, s.height));
      // An image replaces both the dot and its border.
      continue;
    }
    ctx->setFillColor(i == current_ ? currentPageIndicatorTintColor.value_or(Color::whiteColor())
                                    : pageIndicatorTintColor.value_or(Color::white(1, 0.3)));
    ctx->fillEllipseInRect(Rect(c.x - 3.5, c.y - 3.5, 7, 7));
    if (i == current_ && currentPageIndicatorBorderColor) {
      ctx->setStrokeColor(*currentPageIndicatorBorderColor);
      ctx->setLineWidth(1);
      // A 1-wide stroke on a 6-wide circle reaches out to 3.5, just the edge of the 7-wide dot.
      ctx->strokeEllipseInRect(Rect(c.x - 3, c.y - 3, 6, 6));
    }
  }
}

ProgressView::ProgressView(const Rect& frame) : View(frame) { setOpaque(false); }

void ProgressView::setProgress_animated(double p, bool) {
  progress_ = std::clamp(p, 0.0, 1.0);
  setNeedsDisplay();
}

void ProgressView::drawRect(const Rect&) {
  GraphicsContext* ctx = currentContext();
  if (!ctx) return;
  Rect b = bounds();
  ctx->setFillColor(trackTintColor.value_or(Color::white(0.72)));
  ctx->fillRect(b);
  ctx->setFillColor(progressTintColor.value_or(tintColor()));
  ctx->fillRect(Rect(b.x(), b.y(), b.width() * progress_, b.height()));
}

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(style == ActivityIndicatorViewStyle::whiteLarge ? Rect(0, 0, 37, 37) : Rect(0, 0, 20, 20)),
      activityIndicatorViewStyle(style) {
  setOpaque(false);
  setUserInteractionEnabled(false);
  // Starts hidden whatever hidesWhenStopped says; startAnimating shows it.
  setHidden(true);
}

void ActivityIndicatorView::startAnimating() {
  animating_ = true;
  setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
  animating_ = false;
  if (hidesWhenStopped) setHidden(true);
}

void ActivityIndicatorView::drawRect(const Rect&) {
  GraphicsContext* ctx = currentContext();
  if (!ctx) return;
  Rect b = bounds();
  Color c = color.value_or(activityIndicatorViewStyle == ActivityIndicatorViewStyle::gray ? Color::gray()
                                                                                           : Color::whiteColor());
  double r = std::min(b.width(), b.height()) / 2;
  ctx->setLineWidth(r / 4);
  ctx->setLineCap(LineCap::round);
  for (int i = 0; i < 12; ++i) {
    double a = i * M_PI / 6;
    // Opacity climbs from a quarter at spoke 0 to the full colour at spoke 11.
    ctx->setStrokeColor(c.withAlpha(c.a * (0.25 + 0.75 * i / 11.0)));
    ctx->beginPath();
    ctx->moveToPoint(b.midX() + std::cos(a) * r * 0.5, b.midY() + std::sin(a) * r * 0.5);
    ctx->addLineToPoint(b.midX() + std::cos(a) * r * 0.9, b.midY() + std::sin(a) * r * 0.9);
    ctx->strokePath();
  }
}

namespace {
void addOptional(DrawingState& s, const std::optional<Color>& c) {
  // The flag keeps an unset colour apart from a set one, and tells which of two neighbouring
  // colours is set.
  s.flag(c.has_value());
  if (c) s.add(*c);
}
}  // namespace

void Switch::addDrawingState(DrawingState& s) const {
  Control::addDrawingState(s);
  s.flag(on_);
  addOptional(s, onTintColor);
  addOptional(s, thumbTintColor);
}

void PageControl::addDrawingState(DrawingState& s) const {
  Control::addDrawingState(s);
  s.num(pages_);
  s.num(current_);
  s.flag(hidesForSinglePage);
  addOptional(s, pageIndicatorTintColor);
  addOptional(s, currentPageIndicatorTintColor);
  addOptional(s, currentPageIndicatorBorderColor);
  // Images count by address, so another image object changes the hash but new pixels in the same
  // one do not.
  s.add(static_cast<const void*>(pageIndicatorImage.get()));
  s.add(static_cast<const void*>(currentPageIndicatorImage.get()));
}

void ProgressView::addDrawingState(DrawingState& s) const {
  View::addDrawingState(s);
  s.add(progress_);
  addOptional(s, progressTintColor);
  addOptional(s, trackTintColor);
}

void ActivityIndicatorView::addDrawingState(DrawingState& s) const {
  View::addDrawingState(s);
  s.num(static_cast<long long>(activityIndicatorViewStyle));
  addOptional(s, color);
}

}  // namespace platform::ui
