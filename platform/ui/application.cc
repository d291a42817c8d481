/*
 * Drives the one application object through its life cycle and answers URL and remote-notification
 * requests. A life-cycle call moves the state, tells the delegate and then posts the matching
 * notification, with guards that make repeated calls harmless. URLs are recorded, judged by scheme
 * and, for web addresses, shown in a later turn of the main run loop. Registrations are likewise
 * answered later, from the device profile as it stands at that moment.
 */
#include "platform/ui/application.h"

#include <algorithm>
#include <cctype>

#include "platform/device/device_profile.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/browser_view_controller.h"
#include "platform/ui/notifications.h"

namespace platform::ui {

namespace {
void post(const char* name, const Application* app) {
  foundation::NotificationCenter::defaultCenter()->postNotificationName(name, app);
}
}  // namespace

Application& Application::sharedApplication() {
  // Allocated once and not deleted, so tasks posted with `this` can run at any later time.
  static Application* app = new Application();
  return *app;
}

bool Application::launchWithOptions(const foundation::Value& options) {
  state_ = ApplicationState::inactive;
  bool ok = true;
  if (delegate_) {
    // The local copy keeps the delegate alive even if a callback replaces it through setDelegate.
    // The other calls below do the same.
    auto d = delegate_;
    ok = d->application_willFinishLaunchingWithOptions(*this, options);
    // The delegate's call stands before `&& ok`, so it runs even when willFinish answered false;
    // the result is true only if both agree. Activation follows either way.
    ok = d->application_didFinishLaunchingWithOptions(*this, options) && ok;
  }
  post(ApplicationDidFinishLaunchingNotification, this);
  becomeActive();
  return ok;
}

void Application::becomeActive() {
  if (state_ == ApplicationState::active) return;
  state_ = ApplicationState::active;
  if (auto d = delegate_) d->applicationDidBecomeActive(*this);
  post(ApplicationDidBecomeActiveNotification, this);
}

void Application::resignActive() {
  if (state_ != ApplicationState::active) return;
  // Delegate and observers are told while the state is still active; it changes only afterwards.
  if (auto d = delegate_) d->applicationWillResignActive(*this);
  post(ApplicationWillResignActiveNotification, this);
  state_ = ApplicationState::inactive;
}

void Application::enterBackground() {
  if (state_ == ApplicationState::background) return;
  // Active passes through inactive first, so willResignActive precedes didEnterBackground. When
  // already inactive this call returns at once.
  resignActive();
  state_ = ApplicationState::background;
  if (auto d = delegate_) d->applicationDidEnterBackground(*this);
  post(ApplicationDidEnterBackgroundNotification, this);
}

void Application::enterForeground() {
  if (state_ != ApplicationState::background) return;
  // During willEnterForeground the state reads inactive; becomeActive then completes the move.
  state_ = ApplicationState::inactive;
  if (auto d = delegate_) d->applicationWillEnterForeground(*this);
  post(ApplicationWillEnterForegroundNotification, this);
  becomeActive();
}

void Application::terminate() {
  if (auto d = delegate_) d->applicationWillTerminate(*this);
  post(ApplicationWillTerminateNotification, this);
}

bool Application::openURLFromOutside(const std::string& url, const std::string& source,
                                     const foundation::Value& annotation) {
  auto d = delegate_;
  // Without a delegate the URL counts as not handled.
  return d && d->application_openURL_sourceApplication_annotation(*this, url, source, annotation);
}

void Application::receiveRemoteNotification(const foundation::Value& userInfo) {
  if (auto d = delegate_) d->application_didReceiveRemoteNotification(*this, userInfo);
}

void Application::receiveMemoryWarning() {
  if (auto d = delegate_) d->applicationDidReceiveMemoryWarning(*this);
}

Rect Application::statusBarFrame() const {
  if (statusBarHidden_) return Rect();
  return Rect(0, 0, Screen::bounds().width(), 20);
}

static std::string schemeOf(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  std::string s = url.substr(0, colon);
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// Whether an application of the device takes URLs of the lower-case
// `scheme`: the browser screen takes http and https. The device has no
// telephone, messages or mail application (tel, sms, mailto) nor any other.
bool Application::opensScheme(const std::string& scheme) const {
  if (scheme.empty()) return false;
  auto it = schemes_.find(scheme);
  // An entry set by setCanOpenScheme wins in both directions, so http can also be switched off.
  if (it != schemes_.end()) return it->second;
  return scheme == "http" || scheme == "https";
}

bool Application::canOpenURL(const std::string& url) {
  queried_.push_back(url);
  return opensScheme(schemeOf(url));
}

bool Application::openURL(const std::string& url) {
  // Recorded before the scheme is judged, so refused URLs appear in openedURLs too.
  opened_.push_back(url);
  std::string s = schemeOf(url);
  const bool can = opensScheme(s);
  if (can && (s == "http" || s == "https")) {
    // The browser comes after the caller's turn (a web view's delegate, a
    // control's action), as another application would.
    // On the window that is key now, if it still is.
    Window* key = Window::keyWindow();
    // The weak pointer tells whether the window still lives; the raw pointer is only compared.
    // Together they rule out a new window that happens to reuse the old address.
    std::weak_ptr<View> window = key ? key->weak_from_this() : std::weak_ptr<View>();
    foundation::RunLoop::main().post([url, window, key] {
      if (key && !window.expired() && Window::keyWindow() == key) showInBrowser(url);
    });
  }
  return can;
}

void Application::showInBrowser(const std::string& url) {
  Window* w = Window::keyWindow();
  // Without a key window or a root screen nothing is shown.
  if (!w || !w->rootViewController()) return;
  ViewController* top = w->rootViewController().get();
  while (top->presentedViewController()) top = top->presentedViewController().get();
  // Presented from the end of the presentation chain, so the browser lies above screens that are
  // already presented.
  top->presentViewController_animated_completion(std::make_shared<BrowserViewController>(url), true, nullptr);
}

bool Application::isIgnoringInteractionEvents() const { return ignoring_ > 0; }

void Application::setCanOpenScheme(const std::string& scheme, bool can) {
  // Lower-cased to match what schemeOf yields; "FB" and "fb" share one entry.
  std::string s = scheme;
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  schemes_[s] = can;
}

namespace {

RemoteNotificationAnswer answerOf(const device::RemoteNotifications& n) {
  RemoteNotificationAnswer a;
  a.granted = n.answerToken;
  // A fresh answer already holds the built-in 32-byte token, and the loop below appends, so it
  // must be emptied first.
  a.deviceToken.clear();
  // The profile keeps only whole hex pairs.
  auto digit = [](char c) {
    // Setting bit 0x20 folds upper case into lower: 'F' becomes 'f' and gives 15, while '7' gives
    // 7. Characters must be hex digits.
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
  };
  for (size_t i = 0; i + 1 < n.token.size(); i += 2) {
    // "fe" becomes 15 * 16 + 14 = 254. The loop bound ignores a lone last digit.
    a.deviceToken.push_back(static_cast<uint8_t>(digit(n.token[i]) * 16 + digit(n.token[i + 1])));
  }
  a.error = AppError{n.errorDomain, static_cast<int>(n.errorCode), n.errorDescription};
  return a;
}

// The reverse of answerOf: each byte becomes two lower-case digits, high half first, so 0x0a is
// written "0a".
device::RemoteNotifications notificationsOf(const RemoteNotificationAnswer& a) {
  static constexpr char kHex[] = "0123456789abcdef";
  device::RemoteNotifications n;
  n.answerToken = a.granted;
  n.token.clear();
  for (uint8_t b : a.deviceToken) {
    n.token.push_back(kHex[b >> 4]);
    n.token.push_back(kHex[b & 0xF]);
  }
  n.errorDomain = a.error.domain;
  n.errorCode = a.error.code;
  n.errorDescription = a.error.localizedDescription;
  return n;
}

}  // namespace

RemoteNotificationAnswer Application::remoteNotificationAnswer() {
  return answerOf(device::DeviceProfile::current().remoteNotifications);
}

void Application::setRemoteNotificationAnswer(const RemoteNotificationAnswer& answer) {
  device::RemoteNotifications n = notificationsOf(answer);
  device::DeviceProfile::update([&](device::DeviceProfile& p) { p.remoteNotifications = n; });
}

void Application::answerRegistration() {
  // Delegate and answer are read when the task runs, so a delegate set or a profile changed after
  // registering still counts.
  foundation::RunLoop::main().post([this] {
    auto d = delegate_;
    RemoteNotificationAnswer answer = remoteNotificationAnswer();
    if (answer.granted) {
      // Set before the callback, so a delegate that asks sees itself registered and gets its
      // enabled types.
      registered_ = true;
      if (d) d->application_didRegisterForRemoteNotificationsWithDeviceToken(*this,
                                                                            answer.deviceToken);
    } else {
      registered_ = false;
      if (d) d->application_didFailToRegisterForRemoteNotificationsWithError(*this, answer.error);
    }
  });
}

void Application::registerForRemoteNotifications() {
  // Types chosen earlier are kept; with none, all three are asked for: 4 | 1 | 2 = 7.
  if (!types_) types_ = RemoteNotificationTypeAlert | RemoteNotificationTypeBadge | RemoteNotificationTypeSound;
  answerRegistration();
}

void Application::registerForRemoteNotificationTypes(unsigned types) {
  types_ = types;
  answerRegistration();
}

void Application::registerUserNotificationSettings(unsigned types) {
  types_ = types;
  // Captures this call's types, so the delegate hears them even if another call has changed types_
  // meanwhile. registered_ is untouched.
  foundation::RunLoop::main().post([this, types] {
    if (auto d = delegate_) d->application_didRegisterUserNotificationSettings(*this, types);
  });
}

// types_ is kept, so a later registerForRemoteNotifications asks for the same types again.
void Application::unregisterForRemoteNotifications() { registered_ = false; }

unsigned long Application::beginBackgroundTaskWithExpirationHandler(std::function<void()> h) {
  unsigned long id = nextTask_++;
  tasks_[id] = std::move(h);
  return id;
}

// An unknown or already ended id changes nothing.
void Application::endBackgroundTask(unsigned long id) { tasks_.erase(id); }

void Application::resetForTesting() {
  delegate_.reset();
  state_ = ApplicationState::inactive;
  statusBarStyle_ = StatusBarStyle::defaultStyle;
  statusBarHidden_ = false;
  orientation_ = InterfaceOrientation::portrait;
  badge_ = 0;
  opened_.clear();
  queried_.clear();
  // With the overrides gone, opensScheme accepts just http and https again.
  schemes_.clear();
  registered_ = false;
  types_ = 0;
  ignoring_ = 0;
  tasks_.clear();
  Keyboard::resetForTesting();
  // The answer lives in the device profile, outside this object, so it has to be put back
  // separately.
  device::DeviceProfile::update([](device::DeviceProfile& p) {
    p.remoteNotifications = device::RemoteNotifications();
  });
}

}  // namespace platform::ui
