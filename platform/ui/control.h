// Controls: target-action by control events and the control states.
#pragma once

#include <functional>
#include <vector>

#include "platform/ui/view.h"

namespace platform::ui {

enum ControlEvents : unsigned {
  ControlEventTouchDown = 1 << 0,
  ControlEventTouchDownRepeat = 1 << 1,
  ControlEventTouchDragInside = 1 << 2,
  ControlEventTouchDragOutside = 1 << 3,
  ControlEventTouchDragEnter = 1 << 4,
  ControlEventTouchDragExit = 1 << 5,
  ControlEventTouchUpInside = 1 << 6,
  ControlEventTouchUpOutside = 1 << 7,
  ControlEventTouchCancel = 1 << 8,
  ControlEventValueChanged = 1 << 12,
  ControlEventEditingDidBegin = 1 << 16,
  ControlEventEditingChanged = 1 << 17,
  ControlEventEditingDidEnd = 1 << 18,
  ControlEventEditingDidEndOnExit = 1 << 19,
  ControlEventAllTouchEvents = 0x00000FFF,
  ControlEventAllEditingEvents = 0x000F0000,
  ControlEventAllEvents = 0xFFFFFFFF,
};

enum ControlState : unsigned {
  ControlStateNormal = 0,
  ControlStateHighlighted = 1 << 0,
  ControlStateDisabled = 1 << 1,
  ControlStateSelected = 1 << 2,
};

enum class ControlContentHorizontalAlignment { center, left, right, fill };
enum class ControlContentVerticalAlignment { center, top, bottom, fill };

class Control : public View {
 public:
  // The action gets the control that sent it and the event set that fired.
  using Action = std::function<void(Control& sender, unsigned events)>;
  using View::View;

  // Adds an action for the events; `target` only identifies it for removal
  // (may be null). Actions run in the order added.
  void addTarget_action_forControlEvents(const void* target, Action action, unsigned events);
  // Removes the actions of `target` (every target when null) for the events.
  void removeTarget_action_forControlEvents(const void* target, unsigned events);
  // Runs the actions registered for any of `events`.
  void sendActionsForControlEvents(unsigned events);
  // Event sets that have actions.
  unsigned allControlEvents() const;

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool on);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool on);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool on);
  bool isTracking() const { return tracking_; }
  unsigned state() const;

  ControlContentHorizontalAlignment contentHorizontalAlignment =
      ControlContentHorizontalAlignment::center;
  ControlContentVerticalAlignment contentVerticalAlignment = ControlContentVerticalAlignment::center;

  // Disabled controls are not hit.
  View* hitTest_withEvent(Point p, const Event* event) override;
  bool blocksAncestorTaps() const override { return true; }

  void touchesBegan_withEvent(const TouchSet& t, const Event& e) override;
  void touchesMoved_withEvent(const TouchSet& t, const Event& e) override;
  void touchesEnded_withEvent(const TouchSet& t, const Event& e) override;
  void touchesCancelled_withEvent(const TouchSet& t, const Event& e) override;

 protected:
  // A completed tap inside the control (before the touch-up-inside actions).
  virtual void didTapInside() {}
  virtual void stateChanged() { setNeedsLayout(); }

 private:
  struct Entry {
    const void* target;
    Action action;
    unsigned events;
  };
  std::vector<Entry> actions_;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
  bool inside_ = false;
};

}  // namespace platform::ui
