// Windows and the main screen.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/view.h"

namespace platform::ui {

class ViewController;
enum class InterfaceOrientation;

// The main screen: bounds in points and scale, from the device profile
// unless set.
class Screen {
 public:
  static Rect bounds();
  static double scale();
  // The panel's native scale, or nullopt for a screen that does not answer
  // it: what setNativeScale set since the last setScale, else the scale
  // setScale set, else the profile's (nullopt when the profile's is 0 or
  // less).
  static std::optional<double> nativeScale();
  static void setBounds(const Rect& r);
  static void setScale(double s);
  static void setNativeScale(std::optional<double> s);
  // Forgets set values: the device profile answers again.
  static void useDeviceProfile();
};

// Window levels.
constexpr double WindowLevelNormal = 0;
constexpr double WindowLevelStatusBar = 1000;
constexpr double WindowLevelAlert = 2000;

class Window : public View {
 public:
  Window();
  explicit Window(const Rect& frame);
  ~Window() override;

  Window* window() const override { return const_cast<Window*>(this); }

  double windowLevel() const { return level_; }
  void setWindowLevel(double level) { level_ = level; }

  // The root controller; its view fills the window.
  const std::shared_ptr<ViewController>& rootViewController() const { return root_; }
  void setRootViewController(std::shared_ptr<ViewController> vc);

  // Makes this the key window (the previous key window resigns) and shows it.
  virtual void makeKeyAndVisible();
  virtual void makeKeyWindow();
  bool isKeyWindow() const;
  // Hooks of the key role.
  virtual void becomeKeyWindow() {}
  virtual void resignKeyWindow() {}

  // Delivers a touch event: hit-testing on began, gesture recognisers of
  // the touched view and its ancestors, then the responder chain.
  void sendEvent(Event& event);

  // Every live window, lowest level first (equal levels in creation order).
  static std::vector<Window*> allWindows();
  // The key window, or null (not owned).
  static Window* keyWindow();
  // The frontmost visible window taking touches whose frame holds the
  // screen point, or null (not owned).
  static Window* frontWindowAtPoint(Point p);

  // Runs layout in the window's tree.
  void layoutSubviews() override;

  // Turns the interface of every window: each root controller, the
  // controllers it presents and their children hear willRotate (outermost
  // first), the status bar takes the orientation, the windows lay out again,
  // then they hear didRotate with the orientation left. Sizes stay as they
  // are (set the screen bounds for a new shape). Main thread.
  static void rotateToInterfaceOrientation(InterfaceOrientation to, double duration = 0.3);

 private:
  double level_ = WindowLevelNormal;
  std::shared_ptr<ViewController> root_;
  uint64_t order_ = 0;
  // Touches being delivered with their gesture recognisers.
  struct Tracking;
  std::unique_ptr<Tracking> tracking_;
};

using WindowPtr = std::shared_ptr<Window>;

}  // namespace platform::ui
