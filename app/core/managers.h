// The manager singletons that screens reach through BizFacade. A manager
// forwards each operation unchanged to one WebService call method (or, for
// drafts, to the task DAO); its operations come with those calls. None keeps
// state. Main thread.
#pragma once

#include <any>
#include <cstdint>
#include <memory>

#include "app/core/fq_http_api.h"

// Declares the request observer; implements none of it.
class BaseManager : public FQHTTPApiDelegate {};

class TaskManager : public BaseManager {
 public:
  static std::shared_ptr<TaskManager> sharedTaskManager();
};

class UserManager : public BaseManager {
 public:
  static std::shared_ptr<UserManager> sharedUserManager();
};

class MessageManager : public BaseManager {
 public:
  static std::shared_ptr<MessageManager> sharedMessageManager();
};

class SysManager : public BaseManager {
 public:
  static std::shared_ptr<SysManager> sharedSysManager();
};

// The caller of a marking call (and of the answer file upload queue).
class MarkManageDelegate {
 public:
  virtual ~MarkManageDelegate() = default;
  virtual void completeMarkWithState_andData(int32_t state, const std::any& data) = 0;
  virtual void completeGetTaskRankListWithState_andData(int32_t state, const std::any& data) {}
};

// The marking-task manager; its operations come with the marking tasks.
class MarkTaskManager {
 public:
  static std::shared_ptr<MarkTaskManager> sharedMarkTaskManager();
  virtual ~MarkTaskManager() = default;
};
