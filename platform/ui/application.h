// The application object: delegate life cycle, windows, status bar, badge,
// URL opening and remote-notification registration. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace platform::ui {

class Application;

enum class ApplicationState { active, inactive, background };

// Launch option keys.
inline constexpr const char* LaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";
inline constexpr const char* LaunchOptionsSourceApplicationKey =
    "UIApplicationLaunchOptionsSourceApplicationKey";
inline constexpr const char* LaunchOptionsRemoteNotificationKey =
    "UIApplicationLaunchOptionsRemoteNotificationKey";

// An error of a registration or request: domain, code and description.
struct AppError {
  std::string domain;
  int code = 0;
  std::string localizedDescription;
};

// Every operation optional (the defaults do nothing / answer the platform's
// default).
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual bool application_willFinishLaunchingWithOptions(Application& app,
                                                          const foundation::Value& options) {
    return true;
  }
  virtual bool application_didFinishLaunchingWithOptions(Application& app,
                                                         const foundation::Value& options) {
    return true;
  }
  virtual void applicationDidBecomeActive(Application& app) {}
  virtual void applicationWillResignActive(Application& app) {}
  virtual void applicationDidEnterBackground(Application& app) {}
  virtual void applicationWillEnterForeground(Application& app) {}
  virtual void applicationWillTerminate(Application& app) {}
  virtual void applicationDidReceiveMemoryWarning(Application& app) {}
  // Opening a URL handed over by another application; answer whether handled.
  virtual bool application_openURL_sourceApplication_annotation(Application& app,
                                                                const std::string& url,
                                                                const std::string& source,
                                                                const foundation::Value& annotation) {
    return application_handleOpenURL(app, url);
  }
  virtual bool application_handleOpenURL(Application& app, const std::string& url) { return false; }
  virtual void application_didRegisterForRemoteNotificationsWithDeviceToken(
      Application& app, const std::vector<uint8_t>& token) {}
  virtual void application_didFailToRegisterForRemoteNotificationsWithError(Application& app,
                                                                           const AppError& error) {}
  virtual void application_didReceiveRemoteNotification(Application& app,
                                                        const foundation::Value& userInfo) {}
  virtual void application_didRegisterUserNotificationSettings(Application& app,
                                                               unsigned types) {}
};

// How the device answers a remote-notification registration: a token, or
// an error. Kept in the device profile's "remoteNotifications".
struct RemoteNotificationAnswer {
  bool granted = true;
  std::vector<uint8_t> deviceToken{0xfe, 0xed, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                                   0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d,
                                   0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
                                   0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d};
  AppError error{"NSCocoaErrorDomain", 3010, "remote notifications are not supported"};
};

enum RemoteNotificationType : unsigned {
  RemoteNotificationTypeNone = 0,
  RemoteNotificationTypeBadge = 1 << 0,
  RemoteNotificationTypeSound = 1 << 1,
  RemoteNotificationTypeAlert = 1 << 2,
};

class Application {
 public:
  static Application& sharedApplication();

  // The delegate (owned by the application while set).
  const std::shared_ptr<ApplicationDelegate>& delegate() const { return delegate_; }
  void setDelegate(std::shared_ptr<ApplicationDelegate> d) { delegate_ = std::move(d); }

  // Life cycle, as the system drives it. launch: will/didFinishLaunching,
  // then didBecomeActive. Each step moves the state.
  bool launchWithOptions(const foundation::Value& options);
  void resignActive();     // willResignActive; inactive
  void becomeActive();     // didBecomeActive; active
  void enterBackground();  // willResignActive (if active), didEnterBackground
  void enterForeground();  // willEnterForeground, didBecomeActive
  void terminate();        // willTerminate
  // Another application hands a URL over; answers the delegate's answer.
  bool openURLFromOutside(const std::string& url, const std::string& sourceApplication,
                          const foundation::Value& annotation = {});
  void receiveRemoteNotification(const foundation::Value& userInfo);
  void receiveMemoryWarning();
  ApplicationState applicationState() const { return state_; }

  // Windows.
  Window* keyWindow() const { return Window::keyWindow(); }
  std::vector<Window*> windows() const { return Window::allWindows(); }

  // Status bar and badge.
  StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
  void setStatusBarStyle_animated(StatusBarStyle s, bool animated) { statusBarStyle_ = s; }
  bool isStatusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden_withAnimation(bool hidden, StatusBarAnimation a) {
    statusBarHidden_ = hidden;
  }
  InterfaceOrientation statusBarOrientation() const { return orientation_; }
  void setStatusBarOrientation_animated(InterfaceOrientation o, bool animated) { orientation_ = o; }
  Rect statusBarFrame() const;
  long applicationIconBadgeNumber() const { return badge_; }
  void setApplicationIconBadgeNumber(long n) { badge_ = n; }
  bool networkActivityIndicatorVisible = false;
  bool idleTimerDisabled = false;

  // URLs. openURL records the URL and answers canOpenURL's answer; an http
  // or https address it opens is shown in the platform's browser screen
  // (BrowserViewController), presented on the key window's topmost screen
  // once the caller's turn of the run loop is over (`showInBrowser`).
  // canOpenURL answers by scheme: yes for http and https (the browser
  // screen) and schemes made openable by setCanOpenScheme, no for every
  // other: the device has no telephone, messages or mail application (tel,
  // sms, mailto), nor any of another application's schemes. Every query is
  // recorded.
  bool openURL(const std::string& url);
  static void showInBrowser(const std::string& url);
  bool canOpenURL(const std::string& url);
  void setCanOpenScheme(const std::string& scheme, bool can);
  const std::vector<std::string>& openedURLs() const { return opened_; }
  const std::vector<std::string>& canOpenQueries() const { return queried_; }

  // Remote notifications: registration is answered on the main run loop
  // from the device profile's remoteNotifications, as it is when answered.
  void registerForRemoteNotifications();
  void registerForRemoteNotificationTypes(unsigned types);
  void registerUserNotificationSettings(unsigned types);
  void unregisterForRemoteNotifications();
  bool isRegisteredForRemoteNotifications() const { return registered_; }
  unsigned enabledRemoteNotificationTypes() const { return registered_ ? types_ : 0; }
  // The profile's answer; the setter writes it into the device profile
  // (tests).
  static RemoteNotificationAnswer remoteNotificationAnswer();
  static void setRemoteNotificationAnswer(const RemoteNotificationAnswer& answer);

  // Interaction.
  void beginIgnoringInteractionEvents() { ++ignoring_; }
  void endIgnoringInteractionEvents() { if (ignoring_ > 0) --ignoring_; }
  bool isIgnoringInteractionEvents() const;
  // A screen was replaced by another (a navigation's push or pop): the rest
  // of a multiple tap begun before it is not meant for the screen that came
  // (windows drop it). Transitions finish at once, so nothing else waits.
  void noteScreenTransition() { ++transitions_; }
  uint64_t screenTransitions() const { return transitions_; }

  // Background tasks: an id per task (never 0); ending is recorded.
  unsigned long beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
  void endBackgroundTask(unsigned long id);
  size_t runningBackgroundTasks() const { return tasks_.size(); }

  // Back to the state of a fresh process (tests); the profile's
  // remote-notification answer goes back to the built-in one.
  void resetForTesting();

  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

 private:
  Application() = default;
  void answerRegistration();
  bool opensScheme(const std::string& scheme) const;
  std::shared_ptr<ApplicationDelegate> delegate_;
  ApplicationState state_ = ApplicationState::inactive;
  StatusBarStyle statusBarStyle_ = StatusBarStyle::defaultStyle;
  bool statusBarHidden_ = false;
  InterfaceOrientation orientation_ = InterfaceOrientation::portrait;
  long badge_ = 0;
  std::vector<std::string> opened_, queried_;
  std::map<std::string, bool> schemes_;
  bool registered_ = false;
  unsigned types_ = 0;
  int ignoring_ = 0;
  uint64_t transitions_ = 0;
  unsigned long nextTask_ = 1;
  std::map<unsigned long, std::function<void()>> tasks_;
};

}  // namespace platform::ui
