/*
 * Turns touches into recognized gestures. The handleTouches methods gate events on the enabled
 * flag and state, keep the list of fingers down, and pass events to the touches methods of the
 * concrete recognizer, which judge distance, time and finger count and report through setState.
 * setState asks the delegate and the view for permission, may hold back an end until other
 * recognizers have failed, tells those waiting on this one, and fires the targets.
 */
#include "platform/ui/gesture.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/view.h"

namespace platform::ui {

namespace {
Point centroid(const TouchSet& ts) {
  Point c;
  if (ts.empty()) return c;
  for (auto& t : ts) {
    c.x += t->locationInWindow.x;
    c.y += t->locationInWindow.y;
  }
  c.x /= double(ts.size());
  c.y /= double(ts.size());
  return c;
}
double dist(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

GestureRecognizer::GestureRecognizer(Action action) { addTarget_action(nullptr, std::move(action)); }

GestureRecognizer::~GestureRecognizer() {
  for (auto& w : mustFail_)
    if (auto o = w.lock()) {
      // waiters_ holds raw pointers, so this recognizer must leave the lists it entered in
      // requireGestureRecognizerToFail before it goes.
      auto& ws = o->waiters_;
      ws.erase(std::remove(ws.begin(), ws.end(), this), ws.end());
    }
  // Destruction counts as failure, so an end held back for this recognizer can still fire. The
  // copy keeps the loop valid if a callback changes waiters_.
  auto waiters = waiters_;
  for (GestureRecognizer* w : waiters) w->otherFailed(this);
}

void GestureRecognizer::addTarget_action(const void* target, Action action) {
  if (action) targets_.emplace_back(target, std::move(action));
}

void GestureRecognizer::removeTarget_action(const void* target) {
  // Matches by pointer only, so a null target also removes the action given to the constructor.
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                [target](const auto& p) { return p.first == target; }),
                 targets_.end());
}

void GestureRecognizer::setEnabled(bool on) {
  enabled_ = on;
  if (!on) {
    // A gesture in progress is reported as cancelled before the reset, so targets that saw it
    // begin also see it finish.
    if (state_ == GestureRecognizerState::began || state_ == GestureRecognizerState::changed)
      setState(GestureRecognizerState::cancelled);
    reset();
  }
}

void GestureRecognizer::requireGestureRecognizerToFail(
    const std::shared_ptr<GestureRecognizer>& other) {
  if (!other || other.get() == this) return;
  mustFail_.push_back(other);
  other->waiters_.push_back(this);
}

Point GestureRecognizer::locationInView(const View* v) const {
  Point c = centroid(touches_);
  return v ? v->convertPoint_fromView(c, nullptr) : c;
}

bool GestureRecognizer::isFinished() const {
  return state_ == GestureRecognizerState::ended || state_ == GestureRecognizerState::cancelled ||
         state_ == GestureRecognizerState::failed;
}

void GestureRecognizer::fireTargets() {
  // An action may release the last owner of this recognizer or change its targets; keep and the
  // copy let the loop finish either way.
  auto keep = weak_from_this().lock();
  auto targets = targets_;
  for (auto& [t, fn] : targets) fn(*this);
}

void GestureRecognizer::setState(GestureRecognizerState s) {
  using S = GestureRecognizerState;
  // Permission is asked when leaving possible for began or ended, not on later changes. A refusal
  // becomes a failure and so still releases the waiters.
  bool starting = state_ == S::possible && (s == S::began || s == S::ended);
  if (starting) {
    bool ok = !delegate || delegate->gestureRecognizerShouldBegin(*this);
    if (ok && view_) ok = view_->gestureRecognizerShouldBegin(*this);
    if (!ok) s = S::failed;
  }
  // An end straight from possible may have to wait; began does not. When a single tap requires a
  // double tap to fail, its lift sets deferred_ and leaves state_ at possible until otherFailed or
  // otherRecognized settles it. Disabled or destroyed recognizers do not hold it back.
  if (starting && s == S::ended) {
    for (auto& w : mustFail_) {
      auto o = w.lock();
      if (o && o->enabled_ && o->state_ != S::failed) {
        deferred_ = true;
        return;
      }
    }
  }
  state_ = s;
  // Targets are not told of a failure; the waiters are.
  if (s == S::failed) {
    auto waiters = waiters_;
    for (GestureRecognizer* w : waiters) w->otherFailed(this);
    return;
  }
  if (s == S::began || s == S::ended) {
    auto waiters = waiters_;
    for (GestureRecognizer* w : waiters) w->otherRecognized(this);
  }
  if (s == S::began || s == S::changed || s == S::ended || s == S::cancelled) fireTargets();
}

void GestureRecognizer::otherFailed(GestureRecognizer* other) {
  if (!deferred_) return;
  for (auto& w : mustFail_) {
    auto o = w.lock();
    if (o && o.get() != other && o->state_ != GestureRecognizerState::failed) return;
  }
  deferred_ = false;
  // Set directly, because permission was already given when the end was held back and setState
  // would ask again.
  state_ = GestureRecognizerState::ended;
  auto keep = weak_from_this().lock();
  fireTargets();
  if (touches_.empty()) reset();
}

void GestureRecognizer::otherRecognized(GestureRecognizer* other) {
  // The gesture waited for has won, so the held end is dropped without firing. A waiter still at
  // possible fails too; one already at began or changed is left alone.
  if (deferred_) {
    deferred_ = false;
    state_ = GestureRecognizerState::failed;
    if (touches_.empty()) reset();
  } else if (state_ == GestureRecognizerState::possible) {
    state_ = GestureRecognizerState::failed;
  }
}

void GestureRecognizer::reset() {
  state_ = GestureRecognizerState::possible;
  deferred_ = false;
  touches_.clear();
}

void GestureRecognizer::handleTouchesBegan(const TouchSet& t, const Event& e) {
  if (!enabled_) return;
  // A finished gesture starts afresh only once all its earlier fingers are up. Touches are
  // therefore recorded below even after a failure.
  if (isFinished() && touches_.empty()) reset();
  for (auto& x : t) touches_.push_back(x);
  if (state_ == GestureRecognizerState::failed) return;
  touchesBegan(t, e);
}

void GestureRecognizer::handleTouchesMoved(const TouchSet& t, const Event& e) {
  if (!enabled_ || isFinished()) return;
  touchesMoved(t, e);
}

static void dropTouches(TouchSet& mine, const TouchSet& gone) {
  mine.erase(std::remove_if(mine.begin(), mine.end(),
                            [&](const std::shared_ptr<Touch>& x) {
                              return std::find(gone.begin(), gone.end(), x) != gone.end();
                            }),
             mine.end());
}

void GestureRecognizer::handleTouchesEnded(const TouchSet& t, const Event& e) {
  if (!enabled_) return;
  // Runs before dropTouches, so touches() still includes the lifted fingers; the subclasses
  // compare its size with t to learn whether others remain. A held end is not judged a second
  // time.
  if (!isFinished() && !deferred_) touchesEnded(t, e);
  dropTouches(touches_, t);
}

void GestureRecognizer::handleTouchesCancelled(const TouchSet& t, const Event& e) {
  if (!enabled_) return;
  if (!isFinished()) touchesCancelled(t, e);
  dropTouches(touches_, t);
}

void GestureRecognizer::touchesCancelled(const TouchSet&, const Event&) {
  if (state_ == GestureRecognizerState::began || state_ == GestureRecognizerState::changed)
    setState(GestureRecognizerState::cancelled);
  else
    setState(GestureRecognizerState::failed);
}

// Tap.

void TapGestureRecognizer::reset() {
  GestureRecognizer::reset();
  taps_ = 0;
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void TapGestureRecognizer::arm() {
  if (timer_) timer_->invalidate();
  std::weak_ptr<GestureRecognizer> weak = weak_from_this();
  // The weak pointer lets the recognizer be destroyed while the delay is pending. If no further
  // tap starts in time, the failure frees a single tap waiting on this one.
  timer_ = foundation::RunLoop::main().performAfterDelay(0.35, [weak] {
    auto self = std::static_pointer_cast<TapGestureRecognizer>(weak.lock());
    if (!self || self->state() != GestureRecognizerState::possible) return;
    self->setState(GestureRecognizerState::failed);
    if (self->touches().empty()) self->reset();
  });
}

void TapGestureRecognizer::touchesBegan(const TouchSet& t, const Event&) {
  if (timer_) timer_->invalidate();
  if (int(touches().size()) > numberOfTouchesRequired) {
    setState(GestureRecognizerState::failed);
    return;
  }
  Point c = centroid(touches());
  if (taps_ == 0) start_ = c;
  else if (dist(c, start_) > 45) setState(GestureRecognizerState::failed);
}

void TapGestureRecognizer::touchesMoved(const TouchSet& t, const Event&) {
  for (auto& x : t)
    if (dist(x->locationInWindow, start_) > 10 + (taps_ > 0 ? 35 : 0)) {
      setState(GestureRecognizerState::failed);
      return;
    }
}

void TapGestureRecognizer::touchesEnded(const TouchSet& t, const Event&) {
  if (touches().size() > t.size()) return;  // other fingers still down
  ++taps_;
  // For a double tap the first lift makes taps_ 1 and arms the delay; the second makes it 2 and
  // ends the gesture.
  if (taps_ >= numberOfTapsRequired) {
    setState(GestureRecognizerState::ended);
  } else {
    arm();
  }
}

// Long press.

LongPressGestureRecognizer::~LongPressGestureRecognizer() {
  if (timer_) timer_->invalidate();
}

void LongPressGestureRecognizer::reset() {
  GestureRecognizer::reset();
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void LongPressGestureRecognizer::touchesBegan(const TouchSet&, const Event&) {
  start_ = centroid(touches());
  // The delay starts when exactly the required number of fingers is down.
  if (int(touches().size()) != numberOfTouchesRequired) return;
  if (timer_) timer_->invalidate();
  std::weak_ptr<GestureRecognizer> weak = weak_from_this();
  timer_ = foundation::RunLoop::main().performAfterDelay(minimumPressDuration, [weak] {
    auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
    if (self && self->state() == GestureRecognizerState::possible && !self->touches().empty())
      self->setState(GestureRecognizerState::began);
  });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet&, const Event&) {
  // Drift beyond allowableMovement fails the press before recognition; afterwards movement is free
  // and is reported as changed.
  if (state() == GestureRecognizerState::possible) {
    if (dist(centroid(touches()), start_) > allowableMovement) {
      if (timer_) timer_->invalidate();
      setState(GestureRecognizerState::failed);
    }
  } else if (state() == GestureRecognizerState::began ||
             state() == GestureRecognizerState::changed) {
    setState(GestureRecognizerState::changed);
  }
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet&, const Event&) {
  if (timer_) timer_->invalidate();
  if (state() == GestureRecognizerState::began || state() == GestureRecognizerState::changed)
    setState(GestureRecognizerState::ended);
  else
    setState(GestureRecognizerState::failed);
}

// Pan.

void PanGestureRecognizer::reset() {
  GestureRecognizer::reset();
  offset_ = {};
  velocity_ = {};
}

void PanGestureRecognizer::touchesBegan(const TouchSet& t, const Event& e) {
  if (state() == GestureRecognizerState::possible) {
    // Taken anew for each finger added before the pan begins, since the centroid jumps: a second
    // finger 100 points away shifts it by 50, enough to pass the 10 point threshold by itself.
    startWindow_ = centroid(touches());
    lastWindow_ = startWindow_;
    lastTime_ = e.timestamp;
  }
}

void PanGestureRecognizer::touchesMoved(const TouchSet&, const Event& e) {
  Point c = centroid(touches());
  double dt = e.timestamp - lastTime_;
  // Events with equal timestamps keep the previous velocity, which avoids dividing by zero.
  if (dt > 0) velocity_ = {(c.x - lastWindow_.x) / dt, (c.y - lastWindow_.y) / dt};
  lastWindow_ = c;
  lastTime_ = e.timestamp;
  int n = int(touches().size());
  if (state() == GestureRecognizerState::possible) {
    if (n < minimumNumberOfTouches || n > maximumNumberOfTouches) return;
    // startWindow_ stays put, so the translation read at began already includes the distance
    // needed to start.
    if (dist(c, startWindow_) > 10) setState(GestureRecognizerState::began);
  } else if (state() == GestureRecognizerState::began ||
             state() == GestureRecognizerState::changed) {
    setState(GestureRecognizerState::changed);
  }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& t, const Event&) {
  if (touches().size() > t.size()) return;
  if (state() == GestureRecognizerState::began || state() == GestureRecognizerState::changed)
    setState(GestureRecognizerState::ended);
  else
    setState(GestureRecognizerState::failed);
}

Point PanGestureRecognizer::translationInView(const View* v) const {
  Point a = startWindow_, b = lastWindow_;
  if (v) {
    // Both ends are converted before subtracting, so the result is a difference in the coordinates
    // of v.
    a = v->convertPoint_fromView(a, nullptr);
    b = v->convertPoint_fromView(b, nullptr);
  }
  return {b.x - a.x + offset_.x, b.y - a.y + offset_.y};
}

void PanGestureRecognizer::setTranslation_inView(Point t, const View*) {
  // Later translations count from here. A target that sets zero on each change reads steps: moves
  // of 4 and then 3 read as 4 and 3, not 4 and 7.
  startWindow_ = lastWindow_;
  offset_ = t;
}

Point PanGestureRecognizer::velocityInView(const View* v) const { return velocity_; }

// Pinch.

void PinchGestureRecognizer::reset() {
  GestureRecognizer::reset();
  scale = 1;
  velocity = 0;
  startDistance_ = 0;
}

void PinchGestureRecognizer::touchesBegan(const TouchSet&, const Event&) {
  if (touches().size() >= 2)
    startDistance_ = dist(touches()[0]->locationInWindow, touches()[1]->locationInWindow);
}

void PinchGestureRecognizer::touchesMoved(const TouchSet&, const Event&) {
  // Fingers that came down on one spot have no start distance to divide by and give no pinch.
  if (touches().size() < 2 || startDistance_ <= 0) return;
  double d = dist(touches()[0]->locationInWindow, touches()[1]->locationInWindow);
  // Set before setState so that targets read the current value: 100 points apart at the start and
  // 104 now gives 1.04 at began.
  scale = d / startDistance_;
  if (state() == GestureRecognizerState::possible) {
    if (std::fabs(d - startDistance_) > 3) setState(GestureRecognizerState::began);
  } else if (state() == GestureRecognizerState::began ||
             state() == GestureRecognizerState::changed) {
    setState(GestureRecognizerState::changed);
  }
}

void PinchGestureRecognizer::touchesEnded(const TouchSet&, const Event&) {
  // One lifted finger ends the pinch, whereas a pan goes on until the last one lifts.
  if (state() == GestureRecognizerState::began || state() == GestureRecognizerState::changed)
    setState(GestureRecognizerState::ended);
  else
    setState(GestureRecognizerState::failed);
}

// Swipe.

void SwipeGestureRecognizer::touchesBegan(const TouchSet&, const Event&) {
  start_ = centroid(touches());
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet&, const Event&) {}

void SwipeGestureRecognizer::touchesEnded(const TouchSet& t, const Event&) {
  Point end = centroid(t.empty() ? touches() : t);
  double dx = end.x - start_.x, dy = end.y - start_.y;
  unsigned dir = 0;
  // The main axis needs at least 50 points and the other at most half of that travel: dx 80 with
  // dy 30 is a swipe to the right, dx 80 with dy 50 is none.
  if (std::fabs(dx) >= 50 && std::fabs(dy) <= std::fabs(dx) / 2)
    dir = dx > 0 ? SwipeDirectionRight : SwipeDirectionLeft;
  else if (std::fabs(dy) >= 50 && std::fabs(dx) <= std::fabs(dy) / 2)
    dir = dy > 0 ? SwipeDirectionDown : SwipeDirectionUp;
  // direction is a set of flags, so one recognizer can accept several directions. touches() still
  // counts the fingers being lifted.
  if (dir && (direction & dir) && int(touches().size()) >= numberOfTouchesRequired)
    setState(GestureRecognizerState::ended);
  else
    setState(GestureRecognizerState::failed);
}

}  // namespace platform::ui
