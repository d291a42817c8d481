// The service calls of the shared WebService: task, user and system calls.
// Each builds its parameters, takes its URL from ServerAPI, sends one new
// FQHTTPApi request and answers the delegate once through
// completeWithState_andData: the call's state with its result, or 1 with no
// data when the request, the reply or the server's answer failed.
//
// Results handed as "the reply" are the parsed reply, a
// platform::foundation::Value in the std::any.
//
// Main thread: calls start there and their replies arrive on the main run loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/qw_parser.h"
#include "app/core/services/task_submit.h"
#include "app/core/web_service.h"

class FQPush;

// One task on its way to the server: what the apply, upload and submit
// steps read and write of the task and its answers.
struct FQSubmission {
  int32_t taskInfoServerId = 0;  // the task info applied for (0 when unknown)
  int32_t taskServerId = 0;      // set from the apply reply
  int64_t mid = 0;               // the local draft's id
  double completeDate = 0;       // seconds since 1970
  std::vector<FQSubmitInput> inputs;
  // Removes the local draft by its id after a successful submit, or when
  // the service will never take the task from the user again.
  std::function<void(int64_t mid)> removeDraft;
  // Told the task id of a successful apply (the caller's task keeps it).
  std::function<void(int32_t taskServerId)> onApplied;
};

namespace WebService_Task {

// form POST "/app/appTaskV2/apply" with "task_info_id", "time", "token";
// state 10 with the reply.
void callServiceWithApplyTask_withDelegate(int32_t taskInfoServerId,
                                           std::shared_ptr<TaskManageDelegate> delegate);

// The submission chain: apply, upload of the answers' files in batches
// (FileUploadManager), submit. The delegate hears 0 with the submit's
// "score_result", or 1 from the step that failed. The caller's submission is
// not changed: the URLs are written into a copy.
void callServiceWithSumbitTask3to1WithSubmission_WithDelegate(
    FQSubmission submission, std::shared_ptr<TaskManageDelegate> delegate);

// JSON POST "/app/appTaskV2/submit" of the submission's answers (their
// details holding the server URLs). On success: deletes the local media,
// posts "TASK_COMPLETE" with {"task_info_id"}, removes the draft, then state
// 0 with "result"."score_result". A failure deletes nothing.
void callServiceWithSubmitTask_WithDelegate(const FQSubmission& submission,
                                            std::shared_ptr<TaskManageDelegate> delegate);

// GET "/app/RecentUserQWInfo/detail"; state 7 with the reply's "result".
void callServiceWithNewInfoWithDelegate(std::shared_ptr<TaskManageDelegate> delegate);

// The task id of an apply reply: "result"."task_id", 0 when absent.
int32_t appliedTaskId(const platform::foundation::Value& reply);

// On the models (the data of each answer is named with its parser's result).
// GET "/app/appTaskV2/querylist" "TaskInfo" (with "task_scene_id" for a scene
// id of 1 or more): vector<shared_ptr<FQTaskInfo>>, state 0.
void callServiceWithTaskInfoListWithDelegate_andSceneId(std::shared_ptr<TaskManageDelegate> delegate,
                                                        int32_t sceneId);
void callServiceWithTaskInfoListWithDelegate_andSceneId_andOffset_andLimit(
    std::shared_ptr<TaskManageDelegate> delegate, int32_t sceneId, int32_t offset, int32_t limit);
// "TaskInfo" for a scene, else "GeoTaskInfo"; x longitude, y latitude.
void callServiceWithGEOTaskWithDelegate_andSceneId_andX_andY_andOffset_andLimit(
    std::shared_ptr<TaskManageDelegate> delegate, int32_t sceneId, float x, float y, int32_t offset,
    int32_t limit);
// "TaskScene" with the dictionary's "offset" and "limit": vector<shared_ptr<FQScene>>.
void callServiceWithSceneListWithDelegate_andData(std::shared_ptr<TaskManageDelegate> delegate,
                                                  const platform::foundation::Value& data);
// "Task" ordered by "-complete_time": vector<shared_ptr<FQTask>>.
void callServiceWithHistoryTaskWithDelegate_andOffset_andLimit(
    std::shared_ptr<TaskManageDelegate> delegate, int32_t offset, int32_t limit);
// The chain for a draft: its task info looked up by local id (set on the
// task), the task's serverId set from the apply, then upload and submit.
void callServiceWithSumbitTask3to1WithTaskInfoId_andTask_WithDelegate(
    int32_t taskInfoLocalId, std::shared_ptr<FQTask> task, std::shared_ptr<TaskManageDelegate> delegate);
// The submit of a task whose answers hold their URLs.
void callServiceWithSubmitTask_WithDelegate(const std::shared_ptr<FQTask>& task,
                                            std::shared_ptr<TaskManageDelegate> delegate);
// The task's answers and ids as the chain reads them.
FQSubmission submissionOfTask(const FQTask& task);
// "IOS_CHANNEL" task info: shared_ptr<FQTaskInfo>, state 3.
void callServiceWithChannelTaskWithDelegate(std::shared_ptr<TaskManageDelegate> delegate);
// shared_ptr<FQChannel>, state 3.
void callServiceWithChannelDetailWithDelegate_andTaskInfoId(std::shared_ptr<TaskManageDelegate> delegate,
                                                            int32_t taskInfoId);
// QWVoteList, state 0.
void callServiceWithVoteListWithDelegate_andTaskInfoId(std::shared_ptr<TaskManageDelegate> delegate,
                                                       int32_t taskInfoId);
// State 6, no data.
void callServiceWithVoteAddWithDelegate_andChoiceId(std::shared_ptr<TaskManageDelegate> delegate,
                                                    int32_t choiceId);
// "/app/appTaskV2/verify": the reply's "result", state 11.
void callServiceWithTaskInfoStatusWithDelegate_andTaskInfoId(std::shared_ptr<TaskManageDelegate> delegate,
                                                             int32_t taskInfoId);

}  // namespace WebService_Task

namespace WebService_User {

// GET "/app/appService/getAllNotice" with "app_id" (overwritten by the
// configured one) and "update_time"; state 2 with the whole reply.
void callServiceWithNoticesList_andUpdateTime(std::shared_ptr<TaskManageDelegate> delegate,
                                              const std::string& updateTime);
// form POST "/fernquill/a/userI/recordUserSource" with "_from"; state 4 when
// the server took it, 1 otherwise.
void callServiceWithUserRegisterWithDelegate(std::shared_ptr<TaskManageDelegate> delegate);
// form POST "/app/appUserPhone/sendMessage"; state 0 with the reply.
void callServiceWithUserBindSendMessageWithDelegate_andPhone(
    std::shared_ptr<TaskManageDelegate> delegate, const std::string& phone);
// form POST "/app/appUserPhone/verifyCode"; state 0 with the reply.
void callServiceWithUserBindVerifyCodeWithDelegate_andPhone_andCheckNum(
    std::shared_ptr<TaskManageDelegate> delegate, const std::string& phone,
    const std::string& checkNum);
// form POST "/app/appService/CheckIn" with "time" and "token"; state 0 with the reply.
void callServiceWithUserCheckInWithDelegate(std::shared_ptr<TaskManageDelegate> delegate);

// The signed-in user's server id (0 when signed out).
int32_t currentUserId();
// shared_ptr<FQUser> (the signed-in user, updated and stored), state 0.
void callServiceWithUserScoreWithDelegate(std::shared_ptr<TaskManageDelegate> delegate);
// QWRankList, state 0.
void callServiceWithUserRank(std::shared_ptr<TaskManageDelegate> delegate);
// No default parameters; "parent_user_id" is "null" below 1. shared_ptr<FQRelation>.
void callServiceWithBindUserRealation_andUserId_andParentId(std::shared_ptr<TaskManageDelegate> delegate,
                                                            int32_t userId, int32_t parentId);
// GET without default parameters: Value arrays of entries, state 0.
void callServiceWithScoreByTaskWithDelegate(std::shared_ptr<TaskManageDelegate> delegate);
void callServiceWithScoreDetailByTaskWithDelegate_andTaskId(std::shared_ptr<TaskManageDelegate> delegate,
                                                            int32_t taskId);
void callServiceWithScoreByMonthWithDelegate(std::shared_ptr<TaskManageDelegate> delegate);
void callServiceWithScoreDetailByMonthWithDelegate_andMonth(std::shared_ptr<TaskManageDelegate> delegate,
                                                            const std::string& month);
// The reply, state 9; no default parameters.
void callServiceWithUserBindInfoWithDelegate(std::shared_ptr<TaskManageDelegate> delegate);
// The reply's "result", state 12; no default parameters.
void callServiceWithShareInfoWithDelegate(std::shared_ptr<TaskManageDelegate> delegate);

}  // namespace WebService_User

namespace WebService_Sys {

// multipart POST "/fernquill/app/uploadLog": "appid", "desc" and the log zip
// under "logfile"; state 0, no data.
void callServiceWithUploadLogZipWithDelegate(std::shared_ptr<TaskManageDelegate> delegate);
// form POST "/app/appFeedback/add"; state 0, no data.
void callServiceWithFeedback_andDelegate(const std::string& content,
                                         std::shared_ptr<TaskManageDelegate> delegate);
// form POST "/app/appService/registerDevice" with the push binding and the
// device description; state 5 when the server took it, 1 otherwise.
void callServiceWithDeviceRegister_andPushAppId_andPushChannelId_andPushUserId_andDelegate(
    const std::string& deviceToken, const std::string& pushAppId, const std::string& pushChannelId,
    const std::string& pushUserId, std::shared_ptr<TaskManageDelegate> delegate);
// The same with the push model's three texts.
void callServiceWithDeviceRegister_andPushModel_andDelegate(const std::string& deviceToken,
                                                            const std::shared_ptr<FQPush>& pushModel,
                                                            std::shared_ptr<TaskManageDelegate> delegate);
// form POST "/app/actionLog/add"; state 8 with the reply.
void callServiceWithActionLog_andDelegate(const std::string& action,
                                          std::shared_ptr<TaskManageDelegate> delegate);

// The "device_info" JSON text for a network state and system version.
std::string deviceInfo(const std::string& netState, float systemVersion, const std::string& model);

}  // namespace WebService_Sys
