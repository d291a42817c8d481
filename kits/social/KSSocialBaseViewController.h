// Every screen of the social kit: shown as the root of the kit's own window
// (KSSocialWindow) above the application with a dimming shade, closed with
// the window, or replaced inside it by the next kit screen (change-over).
// Each step is reported to the application's optional UI delegate with the
// screen's view type. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

// 0 web authorisation, 1 share menu, 2 share edit, 3 SMS, 4 e-mail.
enum KSSocialViewType : int32_t {
  KSSocialViewTypeAuthorize = 0,
  KSSocialViewTypeShareMenu = 1,
  KSSocialViewTypeShareEdit = 2,
  KSSocialViewTypeSMS = 3,
  KSSocialViewTypeEmail = 4,
};

// The application's observer of the kit's screens; each operation is
// optional (answered when responds(op) is true).
class KSSocialUIDelegate {
 public:
  enum Operation { WillShow, DidShow, WillClose, DidClose };
  virtual ~KSSocialUIDelegate() = default;
  virtual bool responds(Operation op) const { return true; }
  virtual void socialUIWillShow(int32_t viewType) {}
  virtual void socialUIDidShow(int32_t viewType) {}
  virtual void socialUIWillClose(int32_t viewType) {}
  virtual void socialUIDidClose(int32_t viewType) {}
};

class KSSocialWindow : public platform::ui::Window {
 public:
  using Window::Window;
  ~KSSocialWindow() override;
  // Remembers the key window, lifts the level above normal (7.0 and later),
  // lays the theme's shade, then becomes key and visible.
  void makeKeyAndVisible() override;
  // Resigns, then makes the remembered window key again.
  void resignKeyWindow() override;
  const std::shared_ptr<platform::ui::Window>& oldKeyWindow() const { return oldKeyWindow_; }
  void setOldKeyWindow(std::shared_ptr<platform::ui::Window> w) { oldKeyWindow_ = std::move(w); }

 private:
  std::shared_ptr<platform::ui::Window> oldKeyWindow_;
};

class KSSocialBaseViewController : public platform::ui::ViewController {
 public:
  using ViewController::ViewController;

  // Puts this screen up in a new kit window (a window already up is dropped
  // without its hooks). Not animated: every hook has run on return.
  void show(bool animated, std::function<void()> completion = nullptr);
  void close(bool animated, std::function<void()> completion = nullptr);
  // Replaces this screen (the one up) by `next` inside the kit window.
  void changeToViewController(const std::shared_ptr<KSSocialBaseViewController>& next);
  // Closes the kit screen that is up, without animation.
  static void closeAll();
  // The kit window that is up, if any.
  static std::shared_ptr<KSSocialWindow> currentWindow();

  int32_t viewType() const { return viewType_; }
  void setViewType(int32_t t) { viewType_ = t; }

  // Hooks; overrides call the base version.
  virtual void viewControllerWillShow();
  virtual void viewControllerWillOnForeground() {}
  virtual void viewControllerDidShow();
  virtual void viewControllerWillClose();
  virtual void viewControllerWillOnBackground() {}
  virtual void viewControllerDidClose();
  virtual void viewControllerDidChangeOver();

  // Answers from the configuration and theme.
  bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation o) const override;
  bool shouldAutorotate() const override { return true; }
  unsigned supportedInterfaceOrientations() const override;
  bool prefersStatusBarHidden() const override;
  platform::ui::StatusBarAnimation preferredStatusBarUpdateAnimation() const override {
    return platform::ui::StatusBarAnimation::fade;
  }
  platform::ui::StatusBarStyle preferredStatusBarStyle() const override;

 protected:
  int32_t viewType_ = 0;

 private:
  void runCompletion();
  std::function<void()> completion_;
};

// True on system version 7.0 and later.
bool KSSocialSystemAtLeast7();
// The device's system version is at least this one.
bool KSSocialSystemAtLeast(double version);
