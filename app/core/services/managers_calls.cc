// The managers' operations: each forwards its arguments unchanged.
#include "app/core/fq_models.h"
#include "app/core/kqw_dao.h"
#include "app/core/managers.h"
#include "app/core/services/web_service_calls.h"

namespace {
std::shared_ptr<KQWTaskDAO> taskDAO() { return KQWDAOFactory::createDAOWithType<KQWTaskDAO>(); }
}  // namespace

void TaskManager::saveTask_andTaskInfoId(const FQTask& task, int32_t taskInfoId) {
  if (auto dao = taskDAO()) dao->insertNewTask_andTaskInfoId(task, taskInfoId);
}

std::vector<std::shared_ptr<FQTask>> TaskManager::getDraftTaskList() {
  auto dao = taskDAO();
  return dao ? dao->getAllTaskList() : std::vector<std::shared_ptr<FQTask>>();
}

void TaskManager::delTask(int32_t localId) {
  if (auto dao = taskDAO()) dao->deleteTaskById(localId);
}

void TaskManager::applyTask_andDelegate(int32_t taskInfoId, TaskManageDelegatePtr delegate) {
  WebService_Task::callServiceWithApplyTask_withDelegate(taskInfoId, std::move(delegate));
}

void TaskManager::submitTask_andTaskInfoId_andDelegate(std::shared_ptr<FQTask> task, int32_t taskInfoId,
                                                       TaskManageDelegatePtr delegate) {
  WebService_Task::callServiceWithSumbitTask3to1WithTaskInfoId_andTask_WithDelegate(
      taskInfoId, std::move(task), std::move(delegate));
}

void TaskManager::getHistoryTaskListWithDelegate_andOffset_andLimit(TaskManageDelegatePtr delegate,
                                                                    int32_t offset, int32_t limit) {
  WebService_Task::callServiceWithHistoryTaskWithDelegate_andOffset_andLimit(std::move(delegate), offset, limit);
}

void TaskManager::getTaskInfoWithDelegate_andSceneId(TaskManageDelegatePtr delegate, int32_t sceneId) {
  WebService_Task::callServiceWithTaskInfoListWithDelegate_andSceneId(std::move(delegate), sceneId);
}

void TaskManager::getTaskInfoWithDelegate_andSceneId_andOffset_andLimit(TaskManageDelegatePtr delegate,
                                                                        int32_t sceneId, int32_t offset,
                                                                        int32_t limit) {
  WebService_Task::callServiceWithTaskInfoListWithDelegate_andSceneId_andOffset_andLimit(std::move(delegate),
                                                                                         sceneId, offset, limit);
}

void TaskManager::getGEOTaskList_andSceneId_andX_andY_andOffset_andLimit(TaskManageDelegatePtr delegate,
                                                                         int32_t sceneId, float x, float y,
                                                                         int32_t offset, int32_t limit) {
  WebService_Task::callServiceWithGEOTaskWithDelegate_andSceneId_andX_andY_andOffset_andLimit(
      std::move(delegate), sceneId, x, y, offset, limit);
}

void TaskManager::getTaskSceneList_andData(TaskManageDelegatePtr delegate,
                                           const platform::foundation::Value& data) {
  WebService_Task::callServiceWithSceneListWithDelegate_andData(std::move(delegate), data);
}

void TaskManager::getChannelTask(TaskManageDelegatePtr delegate) {
  WebService_Task::callServiceWithChannelTaskWithDelegate(std::move(delegate));
}

void TaskManager::getChannelDetail_andTaskInfoId(TaskManageDelegatePtr delegate, int32_t taskInfoId) {
  WebService_Task::callServiceWithChannelDetailWithDelegate_andTaskInfoId(std::move(delegate), taskInfoId);
}

void TaskManager::getVoteList_andTaskInfoId(TaskManageDelegatePtr delegate, int32_t taskInfoId) {
  WebService_Task::callServiceWithVoteListWithDelegate_andTaskInfoId(std::move(delegate), taskInfoId);
}

void TaskManager::getVoteAdd_andChoiceId(TaskManageDelegatePtr delegate, int32_t choiceId) {
  WebService_Task::callServiceWithVoteAddWithDelegate_andChoiceId(std::move(delegate), choiceId);
}

void TaskManager::getNewInfo(TaskManageDelegatePtr delegate) {
  WebService_Task::callServiceWithNewInfoWithDelegate(std::move(delegate));
}

void TaskManager::getTaskInfoStatus_withId(TaskManageDelegatePtr delegate, int32_t taskInfoId) {
  WebService_Task::callServiceWithTaskInfoStatusWithDelegate_andTaskInfoId(std::move(delegate), taskInfoId);
}

void UserManager::getUserInfoWithDelegate(TaskManageDelegatePtr delegate) {
  WebService_User::callServiceWithUserScoreWithDelegate(std::move(delegate));
}

void UserManager::getUserRank(TaskManageDelegatePtr delegate) {
  WebService_User::callServiceWithUserRank(std::move(delegate));
}

void UserManager::bindUserRelationWithDelegate_andUserId_andParentId(TaskManageDelegatePtr delegate,
                                                                     int32_t userId, int32_t parentId) {
  WebService_User::callServiceWithBindUserRealation_andUserId_andParentId(std::move(delegate), userId, parentId);
}

void UserManager::registeUser(TaskManageDelegatePtr delegate) {
  WebService_User::callServiceWithUserRegisterWithDelegate(std::move(delegate));
}

void UserManager::getScoreByTask(TaskManageDelegatePtr delegate) {
  WebService_User::callServiceWithScoreByTaskWithDelegate(std::move(delegate));
}

void UserManager::getScoreDetailByTask_andTaskInfoId(TaskManageDelegatePtr delegate, int32_t taskInfoId) {
  WebService_User::callServiceWithScoreDetailByTaskWithDelegate_andTaskId(std::move(delegate), taskInfoId);
}

void UserManager::getScoreByMonth(TaskManageDelegatePtr delegate) {
  WebService_User::callServiceWithScoreByMonthWithDelegate(std::move(delegate));
}

void UserManager::getScoreDetailByMonth_andMonth(TaskManageDelegatePtr delegate, const std::string& month) {
  WebService_User::callServiceWithScoreDetailByMonthWithDelegate_andMonth(std::move(delegate), month);
}

void UserManager::getUserBindPhoneInfo(TaskManageDelegatePtr delegate) {
  WebService_User::callServiceWithUserBindInfoWithDelegate(std::move(delegate));
}

void UserManager::sendMessageForUserBindPhone_andPhoneNum(TaskManageDelegatePtr delegate,
                                                          const std::string& phone) {
  WebService_User::callServiceWithUserBindSendMessageWithDelegate_andPhone(std::move(delegate), phone);
}

void UserManager::verifyCodeForUserBindPhone_andPhoneNum_andCheckNum(TaskManageDelegatePtr delegate,
                                                                     const std::string& phone,
                                                                     const std::string& checkNum) {
  WebService_User::callServiceWithUserBindVerifyCodeWithDelegate_andPhone_andCheckNum(std::move(delegate), phone,
                                                                                      checkNum);
}

void UserManager::checkInUSer(TaskManageDelegatePtr delegate) {
  WebService_User::callServiceWithUserCheckInWithDelegate(std::move(delegate));
}

void UserManager::getShareInfo(TaskManageDelegatePtr delegate) {
  WebService_User::callServiceWithShareInfoWithDelegate(std::move(delegate));
}

void MessageManager::getNoticesList_andUpdateTime(TaskManageDelegatePtr delegate, const std::string& updateTime) {
  WebService_User::callServiceWithNoticesList_andUpdateTime(std::move(delegate), updateTime);
}

void SysManager::uploadLogZipWithDelegate(TaskManageDelegatePtr delegate) {
  WebService_Sys::callServiceWithUploadLogZipWithDelegate(std::move(delegate));
}

void SysManager::feedbackWithDelegate_andContent(TaskManageDelegatePtr delegate, const std::string& content) {
  WebService_Sys::callServiceWithFeedback_andDelegate(content, std::move(delegate));
}

void SysManager::registerDeviceWithDelegate_andToken_andPushModel(TaskManageDelegatePtr delegate,
                                                                  const std::string& token,
                                                                  const std::shared_ptr<FQPush>& pushModel) {
  WebService_Sys::callServiceWithDeviceRegister_andPushModel_andDelegate(token, pushModel, std::move(delegate));
}

void SysManager::addActionLogWithDelegate_andActionName(TaskManageDelegatePtr delegate,
                                                        const std::string& actionName) {
  WebService_Sys::callServiceWithActionLog_andDelegate(actionName, std::move(delegate));
}
