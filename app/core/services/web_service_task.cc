#include <cassert>

#include "app/core/fq_models.h"
#include "app/core/qw_parser.h"
#include "app/core/server_api.h"
#include "app/core/services/call_support.h"
#include "app/core/services/file_upload_manager.h"
#include "app/core/services/service_tokens.h"
#include "app/core/services/web_service_calls.h"
#include "app/core/util/log_helper.h"
#include "platform/foundation/thread_check.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"

using platform::foundation::Value;
using namespace FQServiceCall;

namespace WebService_Task {

namespace {

Value applyParams(int32_t taskInfoServerId) {
  const std::string time = FQServiceToken::nowMilliseconds();
  return Value::dict({{"task_info_id", std::to_string(taskInfoServerId)},
                      {"time", time},
                      {"token", FQServiceToken::applyToken(taskInfoServerId, time)}});
}

}  // namespace

int32_t appliedTaskId(const Value& reply) { return QWParser::processApplyTask(reply); }

void callServiceWithApplyTask_withDelegate(int32_t taskInfoServerId,
                                           std::shared_ptr<TaskManageDelegate> delegate) {
  FQ_DCHECK_MAIN_THREAD();
  sendChecked(ServerAPI::sharedAPI()->getUrlWithApplyTask(), kPost, applyParams(taskInfoServerId),
              Value(), false, true, delegate, [delegate](Value& reply) {
                tell(delegate, TaskManageStateApplied, std::any(reply));
              });
}

void callServiceWithSumbitTask3to1WithSubmission_WithDelegate(
    FQSubmission submission, std::shared_ptr<TaskManageDelegate> delegate) {
  FQ_DCHECK_MAIN_THREAD();
  const int32_t taskInfoId = submission.taskInfoServerId;
  sendChecked(
      ServerAPI::sharedAPI()->getUrlWithApplyTask(), kPost, applyParams(taskInfoId), Value(), false,
      true, delegate, [submission = std::move(submission), delegate](Value& reply) mutable {
        // A refused application hands nothing in: uploads and a submit
        // without an application would only fail. A task the user has done
        // enough times (code 1) is not taken again, so its draft could never
        // be handed in: it goes.
        const int32_t refused = FQRead::intOf(static_cast<const Value&>(reply)["result"]["task"]["error_code"]);
        if (refused != 0) {
          LogHelper::log_as_fromTag("apply refused: " + std::to_string(refused), LogHelper::kError, "NULL");
          if (refused == 1 && submission.removeDraft && submission.mid > 0) submission.removeDraft(submission.mid);
          tell(delegate, TaskManageStateFailure);
          return;
        }
        submission.taskServerId = appliedTaskId(reply);
        if (submission.onApplied) submission.onApplied(submission.taskServerId);
        FileUploadManager::Answers answers;
        for (const auto& input : submission.inputs) answers.push_back({input.uiType, input.detail});
        auto paths = FileUploadManager::collectFilePaths(answers);
        FileUploadManager::sharedFileUploadManager()
            ->uploadBatchFile_andAnswers_andSubmit_andTaskManagerDelegate(
                std::move(paths), std::move(answers),
                [submission, delegate](FileUploadManager::Answers written) {
                  FQSubmission copy = submission;
                  for (size_t i = 0; i < copy.inputs.size() && i < written.size(); ++i)
                    copy.inputs[i].detail = written[i].detail;
                  callServiceWithSubmitTask_WithDelegate(copy, delegate);
                },
                delegate);
      });
}

void callServiceWithSubmitTask_WithDelegate(const FQSubmission& submission,
                                            std::shared_ptr<TaskManageDelegate> delegate) {
  FQ_DCHECK_MAIN_THREAD();
  Value body = FQTaskSubmit::submitBody(submission.taskServerId, submission.completeDate,
                                        submission.inputs, platform::foundation::nowEpochSeconds());
  sendChecked(ServerAPI::sharedAPI()->getUrlWithSubmitTask(), kPost, body, Value(), true, true,
              delegate, [submission, delegate](Value& reply) {
                FQTaskSubmit::deleteLocalMedia(submission.inputs);
                platform::foundation::NotificationCenter::defaultCenter()->postNotificationName(
                    "TASK_COMPLETE", nullptr,
                    Value::dict({{"task_info_id", submission.taskInfoServerId}}));
                if (submission.removeDraft) submission.removeDraft(submission.mid);
                tell(delegate, TaskManageStateSuccess, std::any(QWParser::processSubmitTask(reply)));
              });
}

void callServiceWithNewInfoWithDelegate(std::shared_ptr<TaskManageDelegate> delegate) {
  sendChecked(ServerAPI::sharedAPI()->getUrlWithSearchNewInfo(), kGet, Value::dictionary(), Value(),
              false, true, delegate, [delegate](Value& reply) {
                tell(delegate, TaskManageStateNewInfo, std::any(QWParser::processNewInfo(reply)));
              });
}

}  // namespace WebService_Task
