// The manager singletons that screens reach through BizFacade. A manager
// forwards each operation unchanged to one WebService call method (or, for
// drafts, to the task DAO); its operations come with those calls. None keeps
// state. Main thread.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/fq_http_api.h"
#include "app/core/web_service.h"

class FQTask;
class FQPush;

// Declares the request observer; implements none of it.
class BaseManager : public FQHTTPApiDelegate {};

// The operations are defined with the service calls (app/core/services).
using TaskManageDelegatePtr = std::shared_ptr<TaskManageDelegate>;

class TaskManager : public BaseManager {
 public:
  static std::shared_ptr<TaskManager> sharedTaskManager();

  // Drafts in the local store (synchronous, no callback). Each save adds a
  // new draft.
  void saveTask_andTaskInfoId(const FQTask& task, int32_t taskInfoId);
  std::vector<std::shared_ptr<FQTask>> getDraftTaskList();
  void delTask(int32_t localId);

  void applyTask_andDelegate(int32_t taskInfoId, TaskManageDelegatePtr delegate);
  void submitTask_andTaskInfoId_andDelegate(std::shared_ptr<FQTask> task, int32_t taskInfoId,
                                            TaskManageDelegatePtr delegate);
  void getHistoryTaskListWithDelegate_andOffset_andLimit(TaskManageDelegatePtr delegate, int32_t offset,
                                                         int32_t limit);
  void getTaskInfoWithDelegate_andSceneId(TaskManageDelegatePtr delegate, int32_t sceneId);
  void getTaskInfoWithDelegate_andSceneId_andOffset_andLimit(TaskManageDelegatePtr delegate, int32_t sceneId,
                                                             int32_t offset, int32_t limit);
  void getGEOTaskList_andSceneId_andX_andY_andOffset_andLimit(TaskManageDelegatePtr delegate, int32_t sceneId,
                                                              float x, float y, int32_t offset, int32_t limit);
  void getTaskSceneList_andData(TaskManageDelegatePtr delegate, const platform::foundation::Value& data);
  void getChannelTask(TaskManageDelegatePtr delegate);
  void getChannelDetail_andTaskInfoId(TaskManageDelegatePtr delegate, int32_t taskInfoId);
  void getVoteList_andTaskInfoId(TaskManageDelegatePtr delegate, int32_t taskInfoId);
  void getVoteAdd_andChoiceId(TaskManageDelegatePtr delegate, int32_t choiceId);
  void getNewInfo(TaskManageDelegatePtr delegate);
  void getTaskInfoStatus_withId(TaskManageDelegatePtr delegate, int32_t taskInfoId);
};

class UserManager : public BaseManager {
 public:
  static std::shared_ptr<UserManager> sharedUserManager();

  void getUserInfoWithDelegate(TaskManageDelegatePtr delegate);
  void getUserRank(TaskManageDelegatePtr delegate);
  void bindUserRelationWithDelegate_andUserId_andParentId(TaskManageDelegatePtr delegate, int32_t userId,
                                                          int32_t parentId);
  void registeUser(TaskManageDelegatePtr delegate);
  void getScoreByTask(TaskManageDelegatePtr delegate);
  void getScoreDetailByTask_andTaskInfoId(TaskManageDelegatePtr delegate, int32_t taskInfoId);
  void getScoreByMonth(TaskManageDelegatePtr delegate);
  void getScoreDetailByMonth_andMonth(TaskManageDelegatePtr delegate, const std::string& month);
  void getUserBindPhoneInfo(TaskManageDelegatePtr delegate);
  void sendMessageForUserBindPhone_andPhoneNum(TaskManageDelegatePtr delegate, const std::string& phone);
  void verifyCodeForUserBindPhone_andPhoneNum_andCheckNum(TaskManageDelegatePtr delegate,
                                                          const std::string& phone,
                                                          const std::string& checkNum);
  void checkInUSer(TaskManageDelegatePtr delegate);
  void getShareInfo(TaskManageDelegatePtr delegate);
};

class MessageManager : public BaseManager {
 public:
  static std::shared_ptr<MessageManager> sharedMessageManager();

  void getNoticesList_andUpdateTime(TaskManageDelegatePtr delegate, const std::string& updateTime);
};

class SysManager : public BaseManager {
 public:
  static std::shared_ptr<SysManager> sharedSysManager();

  void uploadLogZipWithDelegate(TaskManageDelegatePtr delegate);
  void feedbackWithDelegate_andContent(TaskManageDelegatePtr delegate, const std::string& content);
  void registerDeviceWithDelegate_andToken_andPushModel(TaskManageDelegatePtr delegate, const std::string& token,
                                                        const std::shared_ptr<FQPush>& pushModel);
  void addActionLogWithDelegate_andActionName(TaskManageDelegatePtr delegate, const std::string& actionName);
};

// The caller of a marking call (and of the answer file upload queue).
class MarkManageDelegate {
 public:
  virtual ~MarkManageDelegate() = default;
  virtual void completeMarkWithState_andData(int32_t state, const std::any& data) = 0;
  virtual void completeGetTaskRankListWithState_andData(int32_t state, const std::any& data) {}
};

// Declares the request observer; implements none of it.
class MarkBaseManager : public FQHTTPApiDelegate {};

using MarkManageDelegatePtr = std::shared_ptr<MarkManageDelegate>;

// The marking-task manager. Its operations are defined with the marking
// calls (app/marking): each forwards the delegate and the caller's request
// parameters (a dictionary) unchanged to its WebService marking call.
class MarkTaskManager : public MarkBaseManager {
 public:
  static std::shared_ptr<MarkTaskManager> sharedMarkTaskManager();
  virtual ~MarkTaskManager() = default;

  void getTaskListWithDelegate_andData(MarkManageDelegatePtr delegate, const platform::foundation::Value& data);
  void getTaskDetailWithDelegate_andData(MarkManageDelegatePtr delegate, const platform::foundation::Value& data);
  void getTaskRankListWithDelegate_andData(MarkManageDelegatePtr delegate,
                                           const platform::foundation::Value& data);
  void getTaskPageWithDelegate_andData(MarkManageDelegatePtr delegate, const platform::foundation::Value& data);
  void submitTaskPageWithDelegate_andData(MarkManageDelegatePtr delegate,
                                          const platform::foundation::Value& data);
  void enterTaskPageWithDelegate_andData(MarkManageDelegatePtr delegate, const platform::foundation::Value& data);
  void returnTaskPageWithDelegate_andData(MarkManageDelegatePtr delegate,
                                          const platform::foundation::Value& data);
};
