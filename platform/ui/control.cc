/*
 * Turns touches into control events and runs the actions registered for them. A touch-down starts
 * tracking; moves, the end and a cancel do nothing without it. Each handler updates the tracking
 * and highlight flags before it sends, so actions see the new state. The state setters ignore a
 * value already held and otherwise report through stateChanged.
 */
#include "platform/ui/control.h"

#include <algorithm>
#include "platform/foundation/thread_check.h"

namespace platform::ui {

void Control::addTarget_action_forControlEvents(const void* target, Action action,
                                                unsigned events) {
  if (!action || !events) return;
  actions_.push_back({target, std::move(action), events});
}

void Control::removeTarget_action_forControlEvents(const void* target, unsigned events) {
  // Clears bits first, then erases entries left with none: an entry for 65 (down and up inside)
  // removed for 1 stays with 64.
  for (auto& e : actions_)
    if (!target || e.target == target) e.events &= ~events;
  actions_.erase(std::remove_if(actions_.begin(), actions_.end(),
                                [](const Entry& e) { return e.events == 0; }),
                 actions_.end());
}

void Control::sendActionsForControlEvents(unsigned events) {
  FQ_DCHECK_MAIN_THREAD();
  // An action may release the last other reference to this control; this one holds it until the
  // loop ends.
  auto keep = weak_from_this().lock();
  // Actions may add or remove targets, so the loop walks a copy: one removed midway still runs in
  // this send, one added waits for the next.
  auto list = actions_;
  for (auto& e : list)
    if (e.events & events) e.action(*this, events & e.events);
}

unsigned Control::allControlEvents() const {
  unsigned all = 0;
  for (auto& e : actions_) all |= e.events;
  return all;
}

unsigned Control::state() const {
  unsigned s = ControlStateNormal;
  if (highlighted_) s |= ControlStateHighlighted;
  if (!enabled_) s |= ControlStateDisabled;
  if (selected_) s |= ControlStateSelected;
  return s;
}

void Control::setEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  // Set directly, not through setHighlighted, so disabling gives a single stateChanged.
  if (!on) highlighted_ = false;
  stateChanged();
}

void Control::setSelected(bool on) {
  if (selected_ == on) return;
  selected_ = on;
  stateChanged();
}

void Control::setHighlighted(bool on) {
  if (highlighted_ == on) return;
  highlighted_ = on;
  stateChanged();
}

View* Control::hitTest_withEvent(Point p, const Event* event) {
  if (!enabled_) return nullptr;
  return View::hitTest_withEvent(p, event);
}

static bool insideWithSlop(const View& v, Point p) {
  // The platform keeps a touch "inside" a little beyond the bounds.
  return v.bounds().inset(-70, -70).contains(p);
}

void Control::touchesBegan_withEvent(const TouchSet& t, const Event& e) {
  if (!enabled_ || t.empty()) return;
  tracking_ = true;
  inside_ = true;
  setHighlighted(true);
  unsigned ev = ControlEventTouchDown;
  if (t.front()->tapCount > 1) ev |= ControlEventTouchDownRepeat;
  sendActionsForControlEvents(ev);
}

void Control::touchesMoved_withEvent(const TouchSet& t, const Event& e) {
  if (!tracking_ || t.empty()) return;
  bool in = insideWithSlop(*this, t.front()->locationInView(this));
  unsigned ev = in ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
  // A crossing joins the drag event in one send: leaving gives 8 | 32 = 40, and an action
  // registered for both runs once.
  if (in != inside_) ev |= in ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
  inside_ = in;
  setHighlighted(in);
  sendActionsForControlEvents(ev);
}

void Control::touchesEnded_withEvent(const TouchSet& t, const Event& e) {
  if (!tracking_ || t.empty()) return;
  tracking_ = false;
  bool in = insideWithSlop(*this, t.front()->locationInView(this));
  setHighlighted(false);
  if (in) {
    didTapInside();
    sendActionsForControlEvents(ControlEventTouchUpInside);
  } else {
    sendActionsForControlEvents(ControlEventTouchUpOutside);
  }
}

void Control::touchesCancelled_withEvent(const TouchSet& t, const Event& e) {
  if (!tracking_) return;
  tracking_ = false;
  setHighlighted(false);
  sendActionsForControlEvents(ControlEventTouchCancel);
}

}  // namespace platform::ui
