/*
 * Scrolls by moving the bounds origin, whether code or a finger asks for it. Offset changes end in
 * setContentOffset, which stores the origin, lets the subclass react and then tells the delegate.
 * It does not clamp, so the drag code can overshoot and callers that need a valid offset clamp
 * first. handlePan turns the pan's states into offsets and delegate calls, and settles the view in
 * one step when the finger lifts.
 */
#include "platform/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/thread_check.h"

namespace platform::ui {

ScrollView::ScrollView() : ScrollView(Rect()) {}

ScrollView::ScrollView(const Rect& frame) : View(frame) {
  setClipsToBounds(true);
  pan_ = std::make_shared<PanGestureRecognizer>();
  pan_->cancelsTouchesInView = true;
  ScrollView* self = this;
  pan_->addTarget_action(this, [self](GestureRecognizer& g) {
    self->handlePan(static_cast<PanGestureRecognizer&>(g));
  });
  pan_->delaysTouchesEnded = false;
  // Attached once the view is shared (addGestureRecognizer needs no
  // shared_from_this), so the constructor can do it.
  addGestureRecognizer(pan_);
}

void ScrollView::setContentSize(Size s) {
  contentSize_ = s;
  setNeedsLayout();
}

void ScrollView::setContentInset(EdgeInsets in) {
  contentInset_ = in;
  setNeedsLayout();
}

void ScrollView::setScrollEnabled(bool on) {
  scrollEnabled_ = on;
  pan_->setEnabled(on);
}

Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

// The outer max keeps this from falling below the minimum, which std::clamp requires. With no
// insets, content 300 high in a view 500 high gives max(0, -200) = 0.
Point ScrollView::maximumContentOffset() const {
  Size b = bounds().size;
  double mx = std::max(-contentInset_.left, contentSize_.width + contentInset_.right - b.width);
  double my = std::max(-contentInset_.top, contentSize_.height + contentInset_.bottom - b.height);
  return {mx, my};
}

Point ScrollView::clamp(Point p) const {
  Point lo = minimumContentOffset(), hi = maximumContentOffset();
  return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

void ScrollView::setContentOffset(Point p) {
  FQ_DCHECK_MAIN_THREAD();
  Rect b = bounds();
  // An unchanged offset ends here, without layout or a delegate call.
  if (b.origin == p) return;
  setBounds(Rect(p, b.size));
  contentOffsetChanged();
  setNeedsLayout();
  // Holds the view through the callback, in which its last other reference may be dropped.
  auto keep = weak_from_this().lock();
  if (delegate) delegate->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset_animated(Point p, bool animated) {
  setContentOffset(p);
  if (!animated) return;
  // Held weakly, so a view that goes away before the task runs gets no callback.
  std::weak_ptr<View> weak = weak_from_this();
  foundation::RunLoop::main().post([weak] {
    auto self = std::static_pointer_cast<ScrollView>(weak.lock());
    if (self && self->delegate) self->delegate->scrollViewDidEndScrollingAnimation(*self);
  });
}

// Moves no further than needed: with bounds from y 0 to 500, a rectangle from 600 to 650 gives
// offset 150. The near edges are tested last, so a rectangle larger than the view shows its top
// left part.
void ScrollView::scrollRectToVisible_animated(const Rect& r, bool animated) {
  Rect b = bounds();
  Point o = b.origin;
  if (r.maxX() > b.maxX()) o.x = r.maxX() - b.width();
  if (r.minX() < o.x) o.x = r.minX();
  if (r.maxY() > b.maxY()) o.y = r.maxY() - b.height();
  if (r.minY() < o.y) o.y = r.minY();
  setContentOffset_animated(clamp(o), animated);
}

bool ScrollView::gestureRecognizerShouldBegin(GestureRecognizer& g) {
  if (&g != pan_.get()) return View::gestureRecognizerShouldBegin(g);
  Point t = pan_->translationInView(nullptr);
  // Equal movement on both axes counts as horizontal.
  bool vertical = std::abs(t.y) > std::abs(t.x);
  bool scrolls = vertical ? contentSize_.height > bounds().height() || alwaysBounceVertical
                          : contentSize_.width > bounds().width() || alwaysBounceHorizontal;
  if (scrolls) return true;
  for (View* v = superview(); v; v = v->superview()) {
    auto* outer = dynamic_cast<ScrollView*>(v);
    if (outer && outer->isScrollEnabled()) return false;
  }
  return true;
}

void ScrollView::handlePan(PanGestureRecognizer& g) {
  auto keep = weak_from_this().lock();
  switch (g.state()) {
    case GestureRecognizerState::began:
      dragging_ = true;
      // The translation counts from the start of the drag, so targets are worked out from this
      // offset and not from the current one.
      dragStart_ = contentOffset();
      if (delegate) delegate->scrollViewWillBeginDragging(*this);
      [[fallthrough]];
    case GestureRecognizerState::changed: {
      Point t = g.translationInView(nullptr);
      Point target{dragStart_.x - t.x, dragStart_.y - t.y};
      // An axis whose content fits stays where it is unless it is set to bounce.
      if (contentSize_.width <= bounds().width() && !alwaysBounceHorizontal) target.x = contentOffset().x;
      if (contentSize_.height <= bounds().height() && !alwaysBounceVertical) target.y = contentOffset().y;
      // With a minimum of 0, a target of -40 clamps to 0 and a bouncing view shows -20. Inside the
      // range the two agree and nothing is halved.
      Point c = clamp(target);
      // Past the edges a bouncing view follows the finger at half speed.
      if (bounces) c = {c.x + (target.x - c.x) / 2, c.y + (target.y - c.y) / 2};
      setContentOffset(c);
      break;
    }
    case GestureRecognizerState::ended:
    case GestureRecognizerState::cancelled: {
      dragging_ = false;
      if (pagingEnabled) {
        Size page = bounds().size;
        Point o = contentOffset();
        Point t = g.translationInView(nullptr);
        // Pages count from where the drag began, so one drag turns at most one page. With pages
        // 320 wide and a start at 320, moving -80 passes the threshold of 64 and gives 640, while
        // moving -50 goes back to 320.
        auto snap = [](double off, double start, double moved, double len) {
          if (len <= 0) return off;
          double base = std::round(start / len);
          if (moved < -len * 0.2) base += 1;  // finger went left/up: next page
          else if (moved > len * 0.2) base -= 1;
          return base * len;
        };
        Point target{snap(o.x, dragStart_.x, t.x, page.width), snap(o.y, dragStart_.y, t.y, page.height)};
        if (contentSize_.width <= page.width) target.x = o.x;
        if (contentSize_.height <= page.height) target.y = o.y;
        // The delegate is tested before each call because a callback may clear it.
        if (delegate) delegate->scrollViewDidEndDragging_willDecelerate(*this, true);
        if (delegate) delegate->scrollViewWillBeginDecelerating(*this);
        // The last page may be partial: content 800 wide with pages of 320 stops at 480, not 640.
        setContentOffset(clamp(target));
        if (delegate) delegate->scrollViewDidEndDecelerating(*this);
      } else {
        Point back = clamp(contentOffset());
        bool out = back != contentOffset();
        if (delegate) delegate->scrollViewDidEndDragging_willDecelerate(*this, out);
        if (out) {
          // Clamped afresh, since the delegate may have changed the offset or the insets in the
          // call above.
          setContentOffset(clamp(contentOffset()));
          if (delegate) delegate->scrollViewDidEndDecelerating(*this);
        }
      }
      break;
    }
    default: break;
  }
}

}  // namespace platform::ui
