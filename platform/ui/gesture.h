// Gesture recognisers: tap, long press, pan, pinch and swipe, fed by the
// window's touch delivery. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/ui/geometry.h"
#include "platform/ui/responder.h"

namespace platform::ui {

class View;

enum class GestureRecognizerState { possible, began, changed, ended, cancelled, failed };
constexpr GestureRecognizerState GestureRecognizerStateRecognized = GestureRecognizerState::ended;

class GestureRecognizer;

// Optional questions a recogniser asks before acting.
class GestureRecognizerDelegate {
 public:
  virtual ~GestureRecognizerDelegate() = default;
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer& g) { return true; }
  virtual bool gestureRecognizer_shouldReceiveTouch(GestureRecognizer& g, const Touch& t) {
    return true;
  }
  virtual bool gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
      GestureRecognizer& g, GestureRecognizer& other) {
    return false;
  }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
 public:
  using Action = std::function<void(GestureRecognizer&)>;
  GestureRecognizer() = default;
  explicit GestureRecognizer(Action action);
  virtual ~GestureRecognizer();
  GestureRecognizer(const GestureRecognizer&) = delete;
  GestureRecognizer& operator=(const GestureRecognizer&) = delete;

  // Targets: every action runs on each state change to began, changed,
  // ended (recognised) and cancelled. `target` only groups for removal.
  void addTarget_action(const void* target, Action action);
  void removeTarget_action(const void* target);

  GestureRecognizerState state() const { return state_; }
  // The view it is attached to (not owned), or null.
  View* view() const { return view_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool on);
  bool cancelsTouchesInView = true;
  bool delaysTouchesBegan = false;
  bool delaysTouchesEnded = true;
  // Not owned; must outlive the recogniser or be cleared.
  GestureRecognizerDelegate* delegate = nullptr;
  // This recogniser waits until `other` has failed.
  void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

  // Centroid of the touches in `v`'s coordinates.
  Point locationInView(const View* v) const;
  size_t numberOfTouches() const { return touches_.size(); }

  // Fed by the window.
  void handleTouchesBegan(const TouchSet& t, const Event& e);
  void handleTouchesMoved(const TouchSet& t, const Event& e);
  void handleTouchesEnded(const TouchSet& t, const Event& e);
  void handleTouchesCancelled(const TouchSet& t, const Event& e);
  // Back to possible after a gesture ends, fails or is cancelled.
  virtual void reset();
  bool isFinished() const;

 protected:
  virtual void touchesBegan(const TouchSet& t, const Event& e) {}
  virtual void touchesMoved(const TouchSet& t, const Event& e) {}
  virtual void touchesEnded(const TouchSet& t, const Event& e) {}
  virtual void touchesCancelled(const TouchSet& t, const Event& e);
  // Moves to `s`, asking the delegate before beginning or recognising and
  // running the targets. A recogniser waiting for another to fail defers
  // its recognition until then.
  void setState(GestureRecognizerState s);
  const TouchSet& touches() const { return touches_; }
  void fireTargets();

 private:
  friend class View;
  friend class Window;
  void otherFailed(GestureRecognizer* other);
  void otherRecognized(GestureRecognizer* other);
  View* view_ = nullptr;
  GestureRecognizerState state_ = GestureRecognizerState::possible;
  bool enabled_ = true;
  bool deferred_ = false;
  std::vector<std::pair<const void*, Action>> targets_;
  std::vector<std::weak_ptr<GestureRecognizer>> mustFail_;
  std::vector<GestureRecognizer*> waiters_;
  TouchSet touches_;
};

// Taps: numberOfTapsRequired taps of numberOfTouchesRequired fingers,
// each within 10 points of where it began.
class TapGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  int numberOfTapsRequired = 1;
  int numberOfTouchesRequired = 1;
  void reset() override;

 protected:
  void touchesBegan(const TouchSet& t, const Event& e) override;
  void touchesMoved(const TouchSet& t, const Event& e) override;
  void touchesEnded(const TouchSet& t, const Event& e) override;

 private:
  void arm();
  Point start_;
  int taps_ = 0;
  std::shared_ptr<foundation::Timer> timer_;
};

// Press and hold for minimumPressDuration seconds without moving more than
// allowableMovement: began, changed on moves, ended on lift.
class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  ~LongPressGestureRecognizer() override;
  double minimumPressDuration = 0.5;
  double allowableMovement = 10;
  int numberOfTouchesRequired = 1;
  void reset() override;

 protected:
  void touchesBegan(const TouchSet& t, const Event& e) override;
  void touchesMoved(const TouchSet& t, const Event& e) override;
  void touchesEnded(const TouchSet& t, const Event& e) override;

 private:
  Point start_;
  std::shared_ptr<foundation::Timer> timer_;
};

// Drags: begins after 10 points of movement.
class PanGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  int minimumNumberOfTouches = 1;
  int maximumNumberOfTouches = 100;
  Point translationInView(const View* v) const;
  void setTranslation_inView(Point t, const View* v);
  // Points per second of the last movement.
  Point velocityInView(const View* v) const;
  void reset() override;

 protected:
  void touchesBegan(const TouchSet& t, const Event& e) override;
  void touchesMoved(const TouchSet& t, const Event& e) override;
  void touchesEnded(const TouchSet& t, const Event& e) override;

 private:
  Point startWindow_;
  Point offset_;  // from setTranslation
  Point lastWindow_;
  double lastTime_ = 0;
  Point velocity_;
};

// Two fingers: scale = current distance / distance at the start.
class PinchGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  double scale = 1;
  double velocity = 0;
  void reset() override;

 protected:
  void touchesBegan(const TouchSet& t, const Event& e) override;
  void touchesMoved(const TouchSet& t, const Event& e) override;
  void touchesEnded(const TouchSet& t, const Event& e) override;

 private:
  double startDistance_ = 0;
  TouchSet active_;
};

enum SwipeDirection : unsigned {
  SwipeDirectionRight = 1 << 0,
  SwipeDirectionLeft = 1 << 1,
  SwipeDirectionUp = 1 << 2,
  SwipeDirectionDown = 1 << 3,
};

// A quick stroke of at least 50 points, mostly along one permitted
// direction; recognised when the finger lifts.
class SwipeGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  unsigned direction = SwipeDirectionRight;
  int numberOfTouchesRequired = 1;

 protected:
  void touchesBegan(const TouchSet& t, const Event& e) override;
  void touchesMoved(const TouchSet& t, const Event& e) override;
  void touchesEnded(const TouchSet& t, const Event& e) override;

 private:
  Point start_;
};

}  // namespace platform::ui
