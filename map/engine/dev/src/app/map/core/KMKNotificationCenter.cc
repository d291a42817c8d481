/*
 * Creates the kit's notification centre on first use, boxes engine messages for it, and passes
 * engine network failures to one application delegate. The centre and the delegate slot are
 * separate process-wide objects.
 */
#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"

#include <mutex>

#include "map/engine/dev/src/vi/vos/vsi/ios/EnvPostMsg.h"

KMKNotificationCenter& KMKNotificationCenter::sharedInstance() {
  static KMKNotificationCenter* instance = new KMKNotificationCenter();  // thread-safe, never destroyed
  return *instance;
}

KMKNotificationCenter::KMKNotificationCenter() : center_(std::make_shared<platform::foundation::NotificationCenter>()) {
  EnvPostMsg::setNotificationCenter(center_);
}

// Keeps the low 32 bits of wParam and reads lParam as signed: wParam 0x100000005 becomes 5, lParam
// 0xFFFFFFFF becomes -1.
std::shared_ptr<_MsgParam_t> KMKBoxMessage(void* sender, uint32_t msg, uint64_t wParam, uint32_t lParam) {
  return std::make_shared<_MsgParam_t>(
      _MsgParam_t{sender, msg, static_cast<uint32_t>(wParam), static_cast<int32_t>(lParam)});
}

namespace {
struct NotifierState {
  std::mutex lock;
  std::weak_ptr<KMKGeneralDelegate> delegate;
};
NotifierState& Notifier() {
  static NotifierState* s = new NotifierState();  // lives for the process
  return *s;
}
}  // namespace

void KMKNotifier::initDelegate() { setGeneralDelegate({}); }

void KMKNotifier::setGeneralDelegate(std::weak_ptr<KMKGeneralDelegate> delegate) {
  NotifierState& s = Notifier();
  std::lock_guard<std::mutex> guard(s.lock);
  s.delegate = std::move(delegate);
}

void KMKNotifier::msgProc_wParam_lParam(int msg, uint32_t wParam, uint32_t lParam) {
  if (msg != kNetworkFailureMessage) return;
  // The strong reference is taken under the lock but used after it, so the delegate stays alive
  // through the call and may itself call setGeneralDelegate without deadlocking.
  std::shared_ptr<KMKGeneralDelegate> delegate;
  {
    NotifierState& s = Notifier();
    std::lock_guard<std::mutex> guard(s.lock);
    delegate = s.delegate.lock();
  }
  if (delegate) delegate->onGetNetworkState(2);
}
