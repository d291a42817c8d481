// The service calls that read or give the service models.
#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "app/core/fq_models.h"
#include "app/core/kqw_dao.h"
#include "app/core/managers.h"
#include "app/core/qw_parser_calls.h"
#include "app/core/server_api.h"
#include "app/core/services/file_upload_manager.h"
#include "app/core/services/call_support.h"
#include "app/core/services/web_service_calls.h"
#include "platform/foundation/thread_check.h"
#include "platform/foundation/run_loop.h"

using platform::foundation::Value;
using namespace FQServiceCall;

namespace {

// A GET whose result is what parse makes of the reply.
template <typename Parse>
void get(const std::string& url, const Value& params, bool modifier, int32_t state,
         std::shared_ptr<TaskManageDelegate> delegate, Parse parse) {
  sendChecked(url, kGet, params, Value(), false, modifier, delegate,
              [delegate, state, parse](Value& reply) { tell(delegate, state, std::any(parse(reply))); });
}

// A float as the platform writes a boxed float: 7 significant digits, so
// 116.404f goes out as "116.404", not as the digits of its double.
Value floatNumber(float value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(value));
  return Value(std::strtod(buffer, nullptr));
}

double epochOf(const std::optional<platform::foundation::Date>& date) {
  return date ? date->epochSeconds : 0;
}

}  // namespace

void FileUploadManager::uploadBatchFile_andTask_WithDelegate_andTaskManagerDelegate(
    std::vector<std::string> paths, const std::shared_ptr<FQTask>& task, std::shared_ptr<WebService> service,
    std::shared_ptr<TaskManageDelegate> delegate) {
  if (!task) {
    tell(delegate, TaskManageStateFailure);
    return;
  }
  std::shared_ptr<FQTask> copy = FQTask::copyInstance(*task);
  Answers answers;
  for (const auto& input : copy->userinputList)
    answers.push_back(input ? FileUploadAnswer{input->uiType(), input->detail} : FileUploadAnswer{-1, ""});
  uploadBatchFile_andAnswers_andSubmit_andTaskManagerDelegate(
      std::move(paths), std::move(answers),
      [copy, delegate](Answers written) {
        for (size_t i = 0; i < copy->userinputList.size() && i < written.size(); ++i)
          if (copy->userinputList[i]) copy->userinputList[i]->detail = written[i].detail;
        WebService_Task::callServiceWithSubmitTask_WithDelegate(copy, delegate);
      },
      delegate);
}

namespace WebService_Task {

void callServiceWithTaskInfoListWithDelegate_andSceneId(std::shared_ptr<TaskManageDelegate> delegate,
                                                        int32_t sceneId) {
  Value params = Value::dict({{"action", "TaskInfo"}});
  if (sceneId >= 1) params.set("task_scene_id", std::to_string(sceneId));
  get(ServerAPI::sharedAPI()->getUrlWithTaskInfoList(), params, true, TaskManageStateSuccess,
      std::move(delegate), QWParser::processTaskInfoList);
}

void callServiceWithTaskInfoListWithDelegate_andSceneId_andOffset_andLimit(
    std::shared_ptr<TaskManageDelegate> delegate, int32_t sceneId, int32_t offset, int32_t limit) {
  Value params = Value::dict({{"action", "TaskInfo"}});
  if (sceneId >= 1) params.set("task_scene_id", std::to_string(sceneId));
  params.set("offset", offset);
  params.set("limit", limit);
  get(ServerAPI::sharedAPI()->getUrlWithTaskInfoList(), params, true, TaskManageStateSuccess,
      std::move(delegate), QWParser::processTaskInfoList);
}

void callServiceWithGEOTaskWithDelegate_andSceneId_andX_andY_andOffset_andLimit(
    std::shared_ptr<TaskManageDelegate> delegate, int32_t sceneId, float x, float y, int32_t offset,
    int32_t limit) {
  Value params = Value::dictionary();
  if (sceneId >= 1) {
    params.set("action", "TaskInfo");
    params.set("task_scene_id", std::to_string(sceneId));
  } else {
    params.set("action", "GeoTaskInfo");
  }
  params.set("x", floatNumber(x));
  params.set("y", floatNumber(y));
  params.set("offset", offset);
  params.set("limit", limit);
  get(ServerAPI::sharedAPI()->getUrlWithGEOTaskInfoList(), params, true, TaskManageStateSuccess,
      std::move(delegate), QWParser::processGeoTask);
}

void callServiceWithSceneListWithDelegate_andData(std::shared_ptr<TaskManageDelegate> delegate,
                                                  const Value& data) {
  Value params = Value::dict({{"action", "TaskScene"}});
  for (const char* key : {"offset", "limit"})
    if (data.contains(key)) params.set(key, data[key]);
  get(ServerAPI::sharedAPI()->getUrlWithSceneList(), params, true, TaskManageStateSuccess,
      std::move(delegate), QWParser::processSceneList);
}

void callServiceWithHistoryTaskWithDelegate_andOffset_andLimit(
    std::shared_ptr<TaskManageDelegate> delegate, int32_t offset, int32_t limit) {
  Value params = Value::dict(
      {{"action", "Task"}, {"order", "-complete_time"}, {"offset", offset}, {"limit", limit}});
  get(ServerAPI::sharedAPI()->getUrlWithHistoryTaskList(), params, true, TaskManageStateSuccess,
      std::move(delegate), QWParser::processHistoryTask);
}

FQSubmission submissionOfTask(const FQTask& task) {
  FQSubmission submission;
  submission.taskInfoServerId = task.taskInfo ? task.taskInfo->serverId : 0;
  submission.taskServerId = task.serverId;
  submission.mid = task.mid;
  submission.completeDate = epochOf(task.completeDate);
  for (const auto& input : task.userinputList) {
    if (!input) continue;
    submission.inputs.push_back(
        {input->uiType(), input->name(), input->detail, input->extraDesc, epochOf(input->completeDate)});
  }
  submission.removeDraft = [](int64_t mid) {
    TaskManager::sharedTaskManager()->delTask(static_cast<int32_t>(mid));
  };
  return submission;
}

void callServiceWithSumbitTask3to1WithTaskInfoId_andTask_WithDelegate(
    int32_t taskInfoLocalId, std::shared_ptr<FQTask> task, std::shared_ptr<TaskManageDelegate> delegate) {
  FQ_DCHECK_MAIN_THREAD();
  if (!task) {
    tell(delegate, TaskManageStateFailure);
    return;
  }
  auto dao = KQWDAOFactory::createDAOWithType<KQWTaskInfoDAO>();
  task->taskInfo = dao ? dao->findTaskInfoWithId(taskInfoLocalId) : nullptr;
  FQSubmission submission = submissionOfTask(*task);
  submission.onApplied = [task](int32_t taskServerId) { task->serverId = taskServerId; };
  callServiceWithSumbitTask3to1WithSubmission_WithDelegate(std::move(submission), std::move(delegate));
}

void callServiceWithSubmitTask_WithDelegate(const std::shared_ptr<FQTask>& task,
                                            std::shared_ptr<TaskManageDelegate> delegate) {
  if (!task) {
    tell(delegate, TaskManageStateFailure);
    return;
  }
  callServiceWithSubmitTask_WithDelegate(submissionOfTask(*task), std::move(delegate));
}

void callServiceWithChannelTaskWithDelegate(std::shared_ptr<TaskManageDelegate> delegate) {
  get(ServerAPI::sharedAPI()->getUrlWithChannelTaskInfo(),
      Value::dict({{"action", "TaskInfo"}, {"category", "IOS_CHANNEL"}}), true, TaskManageStateChannel,
      std::move(delegate), QWParser::processChannelTask);
}

void callServiceWithChannelDetailWithDelegate_andTaskInfoId(std::shared_ptr<TaskManageDelegate> delegate,
                                                            int32_t taskInfoId) {
  get(ServerAPI::sharedAPI()->getUrlWithChannelDetai(), Value::dict({{"task_info_id", taskInfoId}}), true,
      TaskManageStateChannel, std::move(delegate), QWParser::processChannelDetail);
}

void callServiceWithVoteListWithDelegate_andTaskInfoId(std::shared_ptr<TaskManageDelegate> delegate,
                                                       int32_t taskInfoId) {
  get(ServerAPI::sharedAPI()->getUrlWithVoteList(),
      Value::dict({{"id", taskInfoId}, {"user_id", WebService_User::currentUserId()}}), true,
      TaskManageStateSuccess, std::move(delegate), QWParser::processVoteList);
}

void callServiceWithVoteAddWithDelegate_andChoiceId(std::shared_ptr<TaskManageDelegate> delegate,
                                                    int32_t choiceId) {
  sendChecked(ServerAPI::sharedAPI()->getUrlWithVoteAdd(), kPost,
              Value::dict({{"user_id", WebService_User::currentUserId()}, {"choice_id", choiceId}}), Value(),
              false, true, delegate, [delegate](Value& reply) {
                QWParser::processVoteAdd(reply);
                tell(delegate, TaskManageStateVoteAdded);
              });
}

void callServiceWithTaskInfoStatusWithDelegate_andTaskInfoId(std::shared_ptr<TaskManageDelegate> delegate,
                                                             int32_t taskInfoId) {
  get(ServerAPI::sharedAPI()->getUrlWithTaskInfoStatus(),
      Value::dict({{"user_id", WebService_User::currentUserId()}, {"task_info_id", taskInfoId}}), true,
      TaskManageStateTaskStatus, std::move(delegate), QWParser::processNewInfo);
}

}  // namespace WebService_Task

namespace WebService_User {

int32_t currentUserId() {
  auto user = FQUser::currentUser();
  return user ? user->serverId : 0;
}

namespace {
Value userIdParams() { return Value::dict({{"user_id", currentUserId()}}); }
Value replyItself(const Value& reply) { return reply; }
}  // namespace

void callServiceWithUserScoreWithDelegate(std::shared_ptr<TaskManageDelegate> delegate) {
  get(ServerAPI::sharedAPI()->getUrlWithUserScore(), Value::dictionary(), true, TaskManageStateSuccess,
      std::move(delegate), QWParser::processUserInfo);
}

void callServiceWithUserRank(std::shared_ptr<TaskManageDelegate> delegate) {
  get(ServerAPI::sharedAPI()->getUrlWithRankList(), Value::dictionary(), true, TaskManageStateSuccess,
      std::move(delegate), QWParser::processRank);
}

void callServiceWithBindUserRealation_andUserId_andParentId(std::shared_ptr<TaskManageDelegate> delegate,
                                                            int32_t userId, int32_t parentId) {
  Value params = Value::dict({{"user_id", userId}});
  params.set("parent_user_id", parentId >= 1 ? Value(parentId) : Value("null"));
  sendChecked(ServerAPI::sharedAPI()->getUrlWithAddRealtion(), kPost, params, Value(), false, false,
              delegate, [delegate](Value& reply) {
                tell(delegate, TaskManageStateSuccess, std::any(QWParser::processRelation(reply)));
              });
}

void callServiceWithScoreByTaskWithDelegate(std::shared_ptr<TaskManageDelegate> delegate) {
  get(ServerAPI::sharedAPI()->getUrlWithScoreByTask(), userIdParams(), false, TaskManageStateSuccess,
      std::move(delegate), QWParser::processScoreByTask);
}

void callServiceWithScoreDetailByTaskWithDelegate_andTaskId(std::shared_ptr<TaskManageDelegate> delegate,
                                                            int32_t taskId) {
  get(ServerAPI::sharedAPI()->getUrlWithScoreDetailByTask(),
      Value::dict({{"detail", taskId}, {"user_id", currentUserId()}}), false, TaskManageStateSuccess,
      std::move(delegate), QWParser::processScoreDetailByTask);
}

void callServiceWithScoreByMonthWithDelegate(std::shared_ptr<TaskManageDelegate> delegate) {
  get(ServerAPI::sharedAPI()->getUrlWithScoreByMonth(), userIdParams(), false, TaskManageStateSuccess,
      std::move(delegate), QWParser::processScoreByMonth);
}

void callServiceWithScoreDetailByMonthWithDelegate_andMonth(std::shared_ptr<TaskManageDelegate> delegate,
                                                            const std::string& month) {
  get(ServerAPI::sharedAPI()->getUrlWithScoreDetailByMonth(),
      Value::dict({{"detail", month}, {"user_id", currentUserId()}}), false, TaskManageStateSuccess,
      std::move(delegate), QWParser::processScoreDetailByMonth);
}

void callServiceWithUserBindInfoWithDelegate(std::shared_ptr<TaskManageDelegate> delegate) {
  get(ServerAPI::sharedAPI()->getUrlWithBindPhoneInfo(), userIdParams(), false,
      TaskManageStateBindPhoneInfo, std::move(delegate), replyItself);
}

void callServiceWithShareInfoWithDelegate(std::shared_ptr<TaskManageDelegate> delegate) {
  get(ServerAPI::sharedAPI()->getUrlWithShareInfo(), userIdParams(), false, TaskManageStateShareInfo,
      std::move(delegate), QWParser::parseShareInfo);
}

}  // namespace WebService_User

namespace WebService_Sys {

void callServiceWithDeviceRegister_andPushModel_andDelegate(const std::string& deviceToken,
                                                            const std::shared_ptr<FQPush>& pushModel,
                                                            std::shared_ptr<TaskManageDelegate> delegate) {
  FQPush empty;
  const FQPush& push = pushModel ? *pushModel : empty;
  callServiceWithDeviceRegister_andPushAppId_andPushChannelId_andPushUserId_andDelegate(
      deviceToken, push.pushAppId, push.pushChannelId, push.pushUserId, std::move(delegate));
}

}  // namespace WebService_Sys
