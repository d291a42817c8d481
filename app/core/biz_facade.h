// The screens' one way to the service: the five manager singletons. Each
// accessor answers the manager's own singleton every time; what a setter
// stores is never read back. Main thread.
#pragma once

#include <memory>

#include "app/core/managers.h"

class BizFacade {
 public:
  static std::shared_ptr<BizFacade> sharedBizFacade();

  std::shared_ptr<TaskManager> taskManager() const { return TaskManager::sharedTaskManager(); }
  std::shared_ptr<UserManager> userManager() const { return UserManager::sharedUserManager(); }
  std::shared_ptr<MessageManager> messageManager() const {
    return MessageManager::sharedMessageManager();
  }
  std::shared_ptr<SysManager> sysManager() const { return SysManager::sharedSysManager(); }
  std::shared_ptr<MarkTaskManager> markTaskManager() const {
    return MarkTaskManager::sharedMarkTaskManager();
  }

  void setTaskManager(std::shared_ptr<TaskManager> m) { taskManager_ = std::move(m); }
  void setUserManager(std::shared_ptr<UserManager> m) { userManager_ = std::move(m); }
  void setMessageManager(std::shared_ptr<MessageManager> m) { messageManager_ = std::move(m); }
  void setSysManager(std::shared_ptr<SysManager> m) { sysManager_ = std::move(m); }
  void setMarkTaskManager(std::shared_ptr<MarkTaskManager> m) { markTaskManager_ = std::move(m); }

 private:
  std::shared_ptr<TaskManager> taskManager_;
  std::shared_ptr<UserManager> userManager_;
  std::shared_ptr<MessageManager> messageManager_;
  std::shared_ptr<SysManager> sysManager_;
  std::shared_ptr<MarkTaskManager> markTaskManager_;
};
