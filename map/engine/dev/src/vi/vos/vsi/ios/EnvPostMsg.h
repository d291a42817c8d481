// The relay that carries posted engine messages to the main thread, with
// the two flags that mute delivery while the application is in the
// background.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "map/engine/dev/inc/vi/vos/VMsg.h"

// What the relay needs of the kit's private notification centre: observe a
// name for an observer, and remove those registrations. The map kit core
// installs its centre with EnvPostMsg::setNotificationCenter.
class EnvNotificationCenter {
 public:
  virtual ~EnvNotificationCenter() = default;
  virtual void addObserver(const void* observer, const std::string& name, std::function<void()> handler) = 0;
  virtual void removeObserver(const void* observer, const std::string& name) = 0;
};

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

  // A relay registered on the installed notification centre (init).
  static std::shared_ptr<EnvPostMsg> create();
  ~EnvPostMsg();  // dealloc: removes the four registrations

  // The kit's centre; the existing relays register on it. Any thread.
  static void setNotificationCenter(std::shared_ptr<EnvNotificationCenter> center);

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
  void registerOn(const std::shared_ptr<EnvNotificationCenter>& center);

  std::atomic<bool> _appRunBackGround{false};
  std::atomic<bool> _bEnterNavi{false};
  std::shared_ptr<EnvNotificationCenter> center_;  // where it is registered
};
