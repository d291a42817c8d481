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

#include "app/core/services/task_submit.h"
#include "app/core/web_service.h"

// One task on its way to the server: what the apply, upload and submit
// steps read and write of the task and its answers.
struct FQSubmission {
  int32_t taskInfoServerId = 0;  // the task info applied for (0 when unknown)
  int32_t taskServerId = 0;      // set from the apply reply
  int64_t mid = 0;               // the local draft's id
  double completeDate = 0;       // seconds since 1970
  std::vector<FQSubmitInput> inputs;
  // Removes the local draft by its id after a successful submit.
  std::function<void(int64_t mid)> removeDraft;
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
// form POST "/app/actionLog/add"; state 8 with the reply.
void callServiceWithActionLog_andDelegate(const std::string& action,
                                          std::shared_ptr<TaskManageDelegate> delegate);

// The "device_info" JSON text for a network state and system version.
std::string deviceInfo(const std::string& netState, float systemVersion, const std::string& model);

}  // namespace WebService_Sys
