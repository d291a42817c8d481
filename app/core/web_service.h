// The service calls' shared object: the reply check that every call's finish
// step runs before its own parsing. The call methods themselves (task, user,
// system) are added by the service-call files.
//
// Main thread: replies arrive on the main run loop.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/value.h"

// State numbers handed to completeWithState_andData.
enum TaskManageState : int32_t {
  TaskManageStateSuccess = 0,
  TaskManageStateFailure = 1,
  TaskManageStateNotices = 2,
  TaskManageStateChannel = 3,
  TaskManageStateUserRegistered = 4,
  TaskManageStateDeviceRegistered = 5,
  TaskManageStateVoteAdded = 6,
  TaskManageStateNewInfo = 7,
  TaskManageStateActionLog = 8,
  TaskManageStateBindPhoneInfo = 9,
  TaskManageStateApplied = 10,
  TaskManageStateTaskStatus = 11,
  TaskManageStateShareInfo = 12,
};

// The caller of a service call. data: the call's result (models, a
// dictionary), or empty for none.
class TaskManageDelegate {
 public:
  virtual ~TaskManageDelegate() = default;
  virtual void completeWithState_andData(int32_t state, const std::any& data) = 0;
};

class WebService {
 public:
  static std::shared_ptr<WebService> sharedWebService();

  // The call's continuation: receives the parsed reply (dictionary or array),
  // parses it and tells the delegate itself.
  using Process = std::function<void(platform::foundation::Value& reply)>;

  // The reply check. Under the service's lock (recursive): an absent or empty
  // reply, a reply that is not JSON or one with an error message
  // (QWParser::errMsg) gives state 1 with no data; otherwise the process step
  // runs with the parsed reply, in which every JSON null value reads as an
  // empty text. A null delegate hears nothing.
  void processError_andDelegate_andProcess(const std::optional<std::string>& reply,
                                           const std::shared_ptr<TaskManageDelegate>& delegate,
                                           const Process& process);

  // The reply parsed once, logged (masked) and checked: nothing for an absent
  // or empty reply, one that is not a JSON object or array, or one with an
  // error message; else the reply with its JSON nulls as empty texts.
  static std::optional<platform::foundation::Value> checkedReply(
      const std::optional<std::string>& reply);

  // Replaces every JSON null value (at any depth) by an empty text.
  static void replaceNullValues(platform::foundation::Value& value);

  // The service's own lock, shared by every reply check (the marking check
  // takes it too).
  std::recursive_mutex& serviceLock() { return lock_; }

  WebService() = default;
  WebService(const WebService&) = delete;
  WebService& operator=(const WebService&) = delete;

 private:
  std::recursive_mutex lock_;
};
