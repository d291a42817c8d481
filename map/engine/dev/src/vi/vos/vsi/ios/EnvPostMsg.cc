#include "map/engine/dev/src/vi/vos/vsi/ios/EnvPostMsg.h"

#include <mutex>
#include <vector>

#include "platform/foundation/run_loop.h"

namespace {

namespace pf = platform::foundation;

std::mutex g_lock;  // guards the centres and the list of relays
std::shared_ptr<pf::NotificationCenter> g_ownCenter;  // made here
std::shared_ptr<pf::NotificationCenter> g_center;     // installed by the kit
std::vector<std::weak_ptr<EnvPostMsg>> g_relays;

// Owns the parameter block until the message is delivered or dropped, also
// when the run loop discards the task.
struct PendingMessage {
  EnvMsgRecord record;
  ~PendingMessage() { VDELETE(record.param); }
  EnvMsgRecord take() {
    EnvMsgRecord r = record;
    record.param = nullptr;
    return r;
  }
};

// The centre in use; g_lock held.
std::shared_ptr<pf::NotificationCenter> CurrentCenter() {
  if (g_center) return g_center;
  if (!g_ownCenter) g_ownCenter = std::make_shared<pf::NotificationCenter>();
  return g_ownCenter;
}

}  // namespace

std::shared_ptr<EnvPostMsg> EnvPostMsg::create() {
  std::shared_ptr<EnvPostMsg> relay(new EnvPostMsg());
  std::lock_guard<std::mutex> guard(g_lock);
  g_relays.push_back(relay);
  relay->registerOn(CurrentCenter());
  return relay;
}

std::shared_ptr<pf::NotificationCenter> EnvPostMsg::kitNotificationCenter() {
  std::lock_guard<std::mutex> guard(g_lock);
  return CurrentCenter();
}

EnvPostMsg::~EnvPostMsg() {
  if (center_) {
    for (const char* name : {kDidEnterBackground, kDidEnterForeground, kEnterNavi, kExitNavi})
      center_->removeObserver(this, name);
  }
}

void EnvPostMsg::setNotificationCenter(std::shared_ptr<pf::NotificationCenter> center) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_center = std::move(center);
  std::shared_ptr<pf::NotificationCenter> now = CurrentCenter();
  for (auto it = g_relays.begin(); it != g_relays.end();) {
    if (auto relay = it->lock()) {
      relay->registerOn(now);
      ++it;
    } else {
      it = g_relays.erase(it);
    }
  }
}

// Called with g_lock held.
void EnvPostMsg::registerOn(const std::shared_ptr<pf::NotificationCenter>& center) {
  if (center_ == center) return;
  if (center_) {
    for (const char* name : {kDidEnterBackground, kDidEnterForeground, kEnterNavi, kExitNavi})
      center_->removeObserver(this, name);
  }
  center_ = center;
  if (!center_) return;
  std::weak_ptr<EnvPostMsg> weak = weak_from_this();
  auto on = [weak](void (EnvPostMsg::*fn)()) {
    return [weak, fn](const pf::Notification&) {
      if (auto self = weak.lock()) (self.get()->*fn)();
    };
  };
  center_->addObserver(this, on(&EnvPostMsg::appBackground), kDidEnterBackground);
  center_->addObserver(this, on(&EnvPostMsg::appForground), kDidEnterForeground);
  center_->addObserver(this, on(&EnvPostMsg::enterNavi), kEnterNavi);
  center_->addObserver(this, on(&EnvPostMsg::exitNavi), kExitNavi);
}

bool EnvPostMsg::PostMessage_arg1_arg2(unsigned int msgId, _kestu_vi::tagVMsgParam* param, int lParam) {
  auto pending = std::make_shared<PendingMessage>();
  pending->record = EnvMsgRecord{msgId, param, lParam};
  std::shared_ptr<EnvPostMsg> self = shared_from_this();
  platform::foundation::RunLoop::main().post([self, pending] { self->onUserCommand(pending->take()); });
  return true;
}

void EnvPostMsg::onUserCommand(const EnvMsgRecord& record) {
  if ((appRunBackGround() && !bEnterNavi()) || record.msgId < 17) {
    VDELETE(record.param);
    return;
  }
  _kestu_vi::CVMsg::DispatchMessage(record.msgId, record.param, static_cast<unsigned int>(record.lParam));
}

void EnvPostMsg::userCommandThreadProcess(const EnvMsgRecord& record) {
  if (platform::foundation::RunLoop::isMainThread()) {
    onUserCommand(record);
    return;
  }
  auto pending = std::make_shared<PendingMessage>();
  pending->record = record;
  std::shared_ptr<EnvPostMsg> self = shared_from_this();
  platform::foundation::RunLoop::main().post([self, pending] { self->onUserCommand(pending->take()); });
}
