#include "kits/push/KPush.h"

namespace pf = platform::foundation;

namespace {

struct State {
  std::weak_ptr<KPushDelegate> delegate;
  std::string token;
  bool bindWaiting = false;
  std::function<void(const std::string&, KPush::Answer)> binder;
  std::function<void(const pf::Value&)> setup;
  std::function<void(const pf::Value&)> notification;
};

State& state() {
  static State* s = new State;
  return *s;
}

void bindNow() {
  State& s = state();
  s.bindWaiting = false;
  if (!s.binder) return;
  s.binder(s.token, [](const pf::Value& response) { KPush::answer("bind", response); });
}

}  // namespace

void KPush::setupChannel(const pf::Value& launchOptions) {
  if (state().setup) state().setup(launchOptions);
  const pf::Value& notification = launchOptions["UIApplicationLaunchOptionsRemoteNotificationKey"];
  if (notification.isDictionary()) handleNotification(notification);
}

void KPush::setDelegate(std::weak_ptr<KPushDelegate> delegate) { state().delegate = std::move(delegate); }

void KPush::registerDeviceToken(const std::vector<uint8_t>& token) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : token) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  State& s = state();
  s.token = hex;
  if (s.bindWaiting && !s.token.empty()) bindNow();
}

void KPush::bindChannel() {
  State& s = state();
  if (s.token.empty()) {
    s.bindWaiting = true;
    return;
  }
  bindNow();
}

void KPush::handleNotification(const pf::Value& userInfo) {
  if (state().notification) state().notification(userInfo);
}

std::string KPush::deviceToken() { return state().token; }

void KPush::setBinder(std::function<void(const std::string&, Answer)> binder) { state().binder = std::move(binder); }
void KPush::setSetupSeat(std::function<void(const pf::Value&)> seat) { state().setup = std::move(seat); }
void KPush::setNotificationSeat(std::function<void(const pf::Value&)> seat) {
  state().notification = std::move(seat);
}

void KPush::answer(const std::string& method, const pf::Value& response) {
  if (auto delegate = state().delegate.lock()) delegate->onMethod_response(method, response);
}

void KPush::resetForTesting() { state() = State(); }
