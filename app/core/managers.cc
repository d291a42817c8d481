/*
 * Defines the accessors that hand out one shared BizFacade and one shared object of each manager
 * class. An object is made on the first call of its accessor, and C++ runs that initialisation
 * once even when threads race.
 */
#include "app/core/biz_facade.h"
#include "app/core/managers.h"

std::shared_ptr<BizFacade> BizFacade::sharedBizFacade() {
  // The static pointer keeps its own reference until program exit, so callers may drop their
  // copies freely.
  static std::shared_ptr<BizFacade> instance = std::make_shared<BizFacade>();
  return instance;
}

std::shared_ptr<TaskManager> TaskManager::sharedTaskManager() {
  static std::shared_ptr<TaskManager> instance = std::make_shared<TaskManager>();
  return instance;
}

std::shared_ptr<UserManager> UserManager::sharedUserManager() {
  static std::shared_ptr<UserManager> instance = std::make_shared<UserManager>();
  return instance;
}

std::shared_ptr<MessageManager> MessageManager::sharedMessageManager() {
  static std::shared_ptr<MessageManager> instance = std::make_shared<MessageManager>();
  return instance;
}

std::shared_ptr<SysManager> SysManager::sharedSysManager() {
  static std::shared_ptr<SysManager> instance = std::make_shared<SysManager>();
  return instance;
}

std::shared_ptr<MarkTaskManager> MarkTaskManager::sharedMarkTaskManager() {
  static std::shared_ptr<MarkTaskManager> instance = std::make_shared<MarkTaskManager>();
  return instance;
}
