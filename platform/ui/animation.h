// View animations. Values set inside an animation block take effect at once
// (the model value, as the platform reports it); each block is recorded with
// its duration, delay, options and the properties it changed, and its
// completion runs on the main run loop once the clock has reached
// delay + duration (a test moves a ManualClock with RunLoop::runFor).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class View;

enum AnimationOptions : unsigned {
  AnimationOptionLayoutSubviews = 1 << 0,
  AnimationOptionAllowUserInteraction = 1 << 1,
  AnimationOptionBeginFromCurrentState = 1 << 2,
  AnimationOptionRepeat = 1 << 3,
  AnimationOptionAutoreverse = 1 << 4,
  AnimationOptionCurveEaseInOut = 0 << 16,
  AnimationOptionCurveEaseIn = 1 << 16,
  AnimationOptionCurveEaseOut = 2 << 16,
  AnimationOptionCurveLinear = 3 << 16,
  AnimationOptionTransitionNone = 0 << 20,
};

enum class AnimationCurve { easeInOut = 0, easeIn = 1, easeOut = 2, linear = 3 };

// One recorded animation.
struct AnimationRecord {
  uint64_t id = 0;
  std::string name;  // begin/commit animations only
  double duration = 0;
  double delay = 0;
  unsigned options = 0;
  AnimationCurve curve = AnimationCurve::easeInOut;
  int64_t startedMs = 0;  // monotonic clock
  // The views and the properties ("frame", "alpha", ...) changed.
  std::vector<std::pair<const View*, std::string>> changes;
  bool finished = false;
  bool cancelled = false;
};

// A layer's key-frame animation of one property ("transform.scale"): values
// at key times (fractions of the duration).
struct KeyframeAnimation {
  std::string keyPath;
  double duration = 0;
  std::vector<double> keyTimes;
  std::vector<double> values;
};

class Animator {
 public:
  // Runs `animations` now, recording it; `completion` (may be empty) gets
  // true after delay + duration, or false when the animation is cancelled.
  // A repeating animation runs until removed (its completion gets false).
  // With animations disabled the completion is posted at once.
  static void animate(double duration, double delay, unsigned options,
                      std::function<void()> animations, std::function<void(bool)> completion);

  // The begin/commit form.
  static void beginAnimations_context(const std::string& name, void* context);
  static void setAnimationDuration(double seconds);
  static void setAnimationDelay(double seconds);
  static void setAnimationCurve(AnimationCurve curve);
  static void setAnimationRepeatCount(float count);
  // Called when the committed block ends (the delegate's stop selector).
  static void setAnimationDidStopHandler(
      std::function<void(const std::string& name, bool finished, void* context)> fn);
  static void setAnimationWillStartHandler(std::function<void(const std::string&, void*)> fn);
  static void commitAnimations();

  static void setAnimationsEnabled(bool on);
  static bool areAnimationsEnabled();
  static void performWithoutAnimation(const std::function<void()>& fn);

  // Inside a block: true.
  static bool inAnimationBlock();
  // Called by the views' animatable setters.
  static void noteChange(const View* v, const char* key);

  // Cancels running animations that changed `v` (the layer's
  // removeAllAnimations); their completions get false.
  static void removeAllAnimations(const View* v);

  // Every animation recorded since the last clearRecords (tests).
  static const std::vector<AnimationRecord>& records();
  // Animations whose completion has not run yet.
  static size_t runningCount();
  static void clearRecords();

  // Key-frame animations added to a view's layer under a key (a later one
  // under the same key replaces it); kept until clearRecords.
  static void addKeyframeAnimation(const View* v, const std::string& key, KeyframeAnimation animation);
  static const KeyframeAnimation* keyframeAnimation(const View* v, const std::string& key);
};

}  // namespace platform::ui
