// Responders, touches and touch events.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/geometry.h"

namespace platform::ui {

class View;
class Window;

enum class TouchPhase { began, moved, stationary, ended, cancelled };

// One finger on the screen. Positions are in window coordinates.
struct Touch {
  TouchPhase phase = TouchPhase::began;
  Point locationInWindow;
  Point previousLocationInWindow;
  int tapCount = 1;
  double timestamp = 0;  // monotonic seconds
  // The view the touch began in and its window (not owned; valid while the
  // touch is delivered).
  View* view = nullptr;
  Window* window = nullptr;

  // Location in `v`'s coordinates (window coordinates when v is null).
  Point locationInView(const View* v) const;
  Point previousLocationInView(const View* v) const;
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

struct Event {
  TouchSet allTouches;
  double timestamp = 0;
};

// Something that can take part in the responder chain (views and view
// controllers). The touch operations pass the touches up the chain by default.
class Responder {
 public:
  virtual ~Responder();
  // Next in the chain: a controller's view answers its controller, a view its
  // superview, a controller the superview of its view. Null at the end.
  virtual Responder* nextResponder() const { return nullptr; }

  virtual bool canBecomeFirstResponder() const { return false; }
  // Makes this the first responder (the previous one is asked to resign
  // first); false when refused.
  virtual bool becomeFirstResponder();
  virtual bool canResignFirstResponder() const { return true; }
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;
  // The current first responder, or null (not owned).
  static Responder* currentFirstResponder();

  virtual void touchesBegan_withEvent(const TouchSet& touches, const Event& event);
  virtual void touchesMoved_withEvent(const TouchSet& touches, const Event& event);
  virtual void touchesEnded_withEvent(const TouchSet& touches, const Event& event);
  virtual void touchesCancelled_withEvent(const TouchSet& touches, const Event& event);

 protected:
  // Called when the first-responder role is gained or lost.
  virtual void didBecomeFirstResponder() {}
  virtual void didResignFirstResponder() {}
};

}  // namespace platform::ui
