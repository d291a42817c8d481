/*
 * Sends the marking requests and turns each reply into a state number and data for the delegate. A
 * call picks an address, a method and a closure for the good reply, and hands them to send. The
 * reply then goes through processMarkError_andDelegate_andProcess, which runs the closure only
 * when checkedMarkReply accepts the text and otherwise reports failure itself. File uploads skip
 * this path and go straight to the upload service.
 */
#include "app/marking/web_service_mark_task.h"

#include <mutex>

#include "app/core/fq_http_api.h"
#include "app/core/log_mask.h"
#include "app/core/qw_parser.h"
#include "app/core/qw_parser_calls.h"
#include "app/core/server_api.h"
#include "app/core/services/upload_file_service.h"
#include "app/core/util/log_helper.h"
#include "app/core/web_service.h"
#include "platform/foundation/console.h"
#include "platform/foundation/json.h"
#include "platform/foundation/thread_check.h"

using platform::foundation::Value;

namespace WebService_MarkTask {

namespace {

// These are the urlType numbers the request takes; note that GET is 1 and POST is 0.
constexpr int32_t kGet = 1;
constexpr int32_t kPost = 0;

// The null test lives here so that callers can skip it. Without a data argument the std::any is
// empty, so a receiver must check for a value before casting.
void tell(const MarkManageDelegatePtr& delegate, int32_t state, std::any data = {}) {
  if (delegate) delegate->completeMarkWithState_andData(state, data);
}

// The reply's "result" object (a copy), or an empty dictionary.
Value resultObject(const Value& reply) {
  // Replacing anything but a dictionary lets receivers cast to Value and look up keys without
  // first testing for null.
  const Value& result = reply["result"];
  return result.isDictionary() ? result : Value::dictionary();
}

// One new request; its reply goes through the marking check to process.
void send(const std::string& url, int32_t urlType, const Value& data, MarkManageDelegatePtr delegate,
          Process process) {
  FQ_DCHECK_MAIN_THREAD();
  // The callback keeps the delegate for the failure path, while process carries its own copy for
  // success.
  auto api = FQHTTPApi::create();
  api->getRemoteDataWithUrl_andUrlType_andData_andFiles_andJsonObject_andModifier_FinishCallbackBlock(
      url, urlType, data, Value(), false, true,
      [urlType, service = WebService::sharedWebService(), delegate = std::move(delegate),
       process = std::move(process)](const std::optional<std::string>& reply) {
        // Only GET replies are printed here; checkedMarkReply logs non-empty replies of both
        // kinds. Both go through FQLogMask first.
        if (urlType == kGet)
          platform::foundation::Console::log("result is " + (reply ? FQLogMask::maskedReply(*reply)
                                                                   : std::string("(null)")));
        processMarkError_andDelegate_andProcess(reply, delegate, process);
      });
}

}  // namespace

std::optional<Value> checkedMarkReply(const std::optional<std::string>& reply) {
  if (!reply || reply->empty()) return std::nullopt;
  auto parsed = platform::foundation::parseJson(*reply);
  // Logged before the validity test, so a reply that doesn't parse still shows up in the log.
  LogHelper::log_as_fromTag(
      "*****************Mark Response Begin************\r\n" + FQLogMask::maskedReply(*reply, parsed),
      LogHelper::kInfo, "NULL");
  LogHelper::log_as_fromTag("*****************Mark Response End************", LogHelper::kInfo, "NULL");
  if (!parsed.ok() || (!parsed.value.isDictionary() && !parsed.value.isArray())) return std::nullopt;
  Value object = std::move(parsed.value);
  // Must run before errMsg and the closures, so that they meet an empty text where the JSON had
  // null.
  WebService::replaceNullValues(object);
  if (QWParser::errMsg(object)) return std::nullopt;
  return object;
}

void processMarkError_andDelegate_andProcess(const std::optional<std::string>& reply,
                                             const MarkManageDelegatePtr& delegate, const Process& process) {
  FQ_DCHECK_MAIN_THREAD();
  // The lock stays held while the delegate or process runs, so a slow handler holds up whoever
  // else needs it.
  std::lock_guard lock(WebService::sharedWebService()->serviceLock());
  auto object = checkedMarkReply(reply);
  if (!object) {
    tell(delegate, MarkManageStateFailure);
    return;
  }
  // An empty process is allowed; the delegate then hears nothing about a good reply.
  if (process) process(*object);
}

void callServiceWithMarkTaskListWithDelegate_andData(MarkManageDelegatePtr delegate, const Value& data) {
  // The delegate is copied into send, not moved: the closure beside it captures the same variable,
  // and the order in which arguments are evaluated is not fixed, so a move could leave the closure
  // with a null delegate.
  send(ServerAPI::sharedAPI()->getMarkTaskList(), kGet, data, delegate, [delegate](Value& reply) {
    tell(delegate, MarkManageStateSuccess, std::any(QWParser::processMarkTaskList(reply)));
  });
}

void callServiceWithMarkTaskDetailWithDelegate_andData(MarkManageDelegatePtr delegate, const Value& data) {
  send(ServerAPI::sharedAPI()->getMarkTaskDetail(), kGet, data, delegate, [delegate](Value& reply) {
    // There is no "valid" test here: a reply without "result" still reports success, with a task
    // of empty values.
    tell(delegate, MarkManageStateSuccess, std::any(CMarkTask::buildWithDic(reply["result"])));
  });
}

void callServiceWithMarkTaskRankListWithDelegate_andData(MarkManageDelegatePtr delegate, const Value& data) {
  send(ServerAPI::sharedAPI()->getMarkTaskRankList(), kGet, data, delegate, [delegate](Value& reply) {
    // Goes to the delegate directly, with its own null test, because tell only knows the other
    // callback.
    if (delegate)
      delegate->completeGetTaskRankListWithState_andData(
          MarkManageStateSuccess, std::any(QWParser::processMarkTaskRankList(reply)));
  });
}

void callServiceWithMarkDoPageWithDelegate_andData(MarkManageDelegatePtr delegate, const Value& data) {
  send(ServerAPI::sharedAPI()->getUrlMarkTaskDoPage(), kGet, data, delegate, [delegate](Value& reply) {
    // A missing "valid" counts as refused. This failure carries data, unlike the one from the
    // reply check.
    if (reply["result"]["valid"].boolValue())
      tell(delegate, MarkManageStatePage, std::any(QWParser::processMarkTaskPage(reply)));
    else
      tell(delegate, MarkManageStateFailure, std::any(resultObject(reply)));
  });
}

void callServiceWithMarkSubmitWithDelegate_andData(MarkManageDelegatePtr delegate, const Value& data) {
  send(ServerAPI::sharedAPI()->submitMarkPage(), kPost, data, delegate, [delegate](Value& reply) {
    const bool valid = reply["result"]["valid"].boolValue();
    tell(delegate, valid ? MarkManageStateSubmitted : MarkManageStateFailure, std::any(resultObject(reply)));
  });
}

void callServiceWithMarkEnterWithDelegate_andData(MarkManageDelegatePtr delegate, const Value& data) {
  send(ServerAPI::sharedAPI()->enterMarkPage(), kPost, data, delegate, [delegate](Value& reply) {
    tell(delegate, MarkManageStateEntered, std::any(resultObject(reply)));
  });
}

void callServiceWithMarkReturnPageDelegate_andData(MarkManageDelegatePtr delegate, const Value& data) {
  send(ServerAPI::sharedAPI()->returnMarkPage(), kPost, data, delegate, [delegate](Value& reply) {
    // Read as a number, unlike the boolean reads above: 2 gives Returned, 0 gives ReturnRefused.
    // State 1 is left to the reply check.
    const bool valid = reply["result"]["valid"].integerValue() != 0;
    tell(delegate, valid ? MarkManageStateReturned : MarkManageStateReturnRefused,
         std::any(resultObject(reply)));
  });
}

void callServiceWithMarkUploadFileWithDelegate_andData(MarkManageDelegatePtr delegate, const Value& files) {
  // No request or reply check of this file is involved; the service reports to the delegate
  // itself.
  UploadFileService::sharedFileUploadService()->uploadBatchFile_WithDelegate(files, std::move(delegate));
}

}  // namespace WebService_MarkTask
