// Two fingers on a window: down together, moved in steps, lifted together.
#pragma once

#include <memory>

#include "platform/ui/responder.h"
#include "platform/ui/window.h"

namespace fqtest {

// Synthesizes a two-finger gesture by sending events straight to the window. Down makes the pair
// of touches that Move, Up and MoveAndLift then update, so it has to come first; until then both
// pointers are null. Each event carries both touches in one shared phase.
class Fingers {
 public:
  using Point = platform::ui::Point;
  explicit Fingers(platform::ui::Window& w) : window_(w) {}
  void Down(Point a, Point b) {
    // New objects for each gesture, so a second Down doesn't reuse touches already lifted.
    for (auto* t : {&a_, &b_}) *t = std::make_shared<platform::ui::Touch>();
    a_->locationInWindow = a_->previousLocationInWindow = a;
    b_->locationInWindow = b_->previousLocationInWindow = b;
    Send(platform::ui::TouchPhase::began);
  }
  void Move(Point a, Point b) {
    a_->previousLocationInWindow = a_->locationInWindow;
    b_->previousLocationInWindow = b_->locationInWindow;
    a_->locationInWindow = a;
    b_->locationInWindow = b;
    Send(platform::ui::TouchPhase::moved);
  }
  void Up() { Send(platform::ui::TouchPhase::ended); }
  // From where they are to a and b in `steps` moves, then lifted.
  void MoveAndLift(Point a, Point b, int steps) {
    // The starts are copied because Move overwrites them. From x 0 to 100 in 4 steps the finger
    // visits 25, 50, 75 and 100; with 0 steps it only lifts.
    const Point a0 = a_->locationInWindow, b0 = b_->locationInWindow;
    for (int i = 1; i <= steps; ++i) {
      const double k = double(i) / steps;
      Move(Point{a0.x + (a.x - a0.x) * k, a0.y + (a.y - a0.y) * k},
           Point{b0.x + (b.x - b0.x) * k, b0.y + (b.y - b0.y) * k});
    }
    Up();
  }

 private:
  void Send(platform::ui::TouchPhase phase) {
    a_->phase = b_->phase = phase;
    platform::ui::Event e;
    e.allTouches = {a_, b_};
    window_.sendEvent(e);
  }
  platform::ui::Window& window_;
  std::shared_ptr<platform::ui::Touch> a_, b_;
};

}  // namespace fqtest
