// The relay that carries posted engine messages to the main thread, with
// the two flags that mute delivery while the application is in the
// background.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "platform/foundation/notification_center.h"

// Record boxed for the main queue ("{_MsgParam_t=I^vi}").
struct EnvMsgRecord {
  unsigned int msgId;
  _kestu_vi::tagVMsgParam* param;
  int lParam;
};

class EnvPostMsg : public std::enable_shared_from_this<EnvPostMsg> {
 public:
  // Notification names the relay observes.
  static constexpr const char* kDidEnterBackground = "KMKNotificationDidEnterBackground";
  static constexpr const char* kDidEnterForeground = "KMKNotificationDidEnterForeground";
  static constexpr const char* kEnterNavi = "KMKNotificationEnterNavi";
  static constexpr const char* kExitNavi = "KMKNotificationExitNavi";

  // A relay registered on the kit's notification centre (init).
  static std::shared_ptr<EnvPostMsg> create();
  ~EnvPostMsg();  // dealloc: removes the four registrations

  // The map kit's private notification centre (KMKNotificationCenter's
  // centre): made here on first use unless the kit installed its own.
  static std::shared_ptr<platform::foundation::NotificationCenter> kitNotificationCenter();
  // Installs the kit's centre; existing relays move their registrations to
  // it. Null goes back to the centre made here. Any thread.
  static void setNotificationCenter(std::shared_ptr<platform::foundation::NotificationCenter> center);

  bool appRunBackGround() const { return _appRunBackGround.load(); }
  void setAppRunBackGround(bool v) { _appRunBackGround.store(v); }
  bool bEnterNavi() const { return _bEnterNavi.load(); }
  void setBEnterNavi(bool v) { _bEnterNavi.store(v); }
  void appBackground() { setAppRunBackGround(true); }
  void appForground() { setAppRunBackGround(false); }
  void enterNavi() { setBEnterNavi(true); }
  void exitNavi() { setBEnterNavi(false); }

  // Boxes the message and queues onUserCommand on the main run loop. Any
  // thread; true. The relay takes the block.
  bool PostMessage_arg1_arg2(unsigned int msgId, _kestu_vi::tagVMsgParam* param, int lParam);
  // Main thread: drops the message while muted (background and not in
  // navigation) or for an id below 17; else delivers it.
  void onUserCommand(const EnvMsgRecord& record);
  // The same hand-over through a synchronous perform on the main thread.
  void userCommandThreadProcess(const EnvMsgRecord& record);

 private:
  EnvPostMsg() = default;
  void registerOn(const std::shared_ptr<platform::foundation::NotificationCenter>& center);

  std::atomic<bool> _appRunBackGround{false};
  std::atomic<bool> _bEnterNavi{false};
  std::shared_ptr<platform::foundation::NotificationCenter> center_;  // where it is registered
};
