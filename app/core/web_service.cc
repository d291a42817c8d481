/*
 * Turns a raw service reply into a parsed value or a failure. The locked check parses, logs and
 * cleans the reply, then ends in one of two ways: the delegate hears a failure, or the process
 * step gets the value and has to report to the delegate itself.
 */
#include "app/core/web_service.h"

#include <cassert>

#include "app/core/log_mask.h"
#include "app/core/qw_parser.h"
#include "app/core/util/log_helper.h"
#include "platform/foundation/thread_check.h"
#include "platform/foundation/json.h"
#include "platform/foundation/run_loop.h"

using platform::foundation::Value;

std::shared_ptr<WebService> WebService::sharedWebService() {
  static std::shared_ptr<WebService> instance = std::make_shared<WebService>();
  return instance;
}

void WebService::replaceNullValues(Value& value) {
  // Scalars match neither branch, which ends the recursion: {"a":null,"b":[null,1]} becomes
  // {"a":"","b":["",1]}.
  if (auto* dict = value.mutableDictionary()) {
    for (const auto& key : dict->keys()) {
      Value* v = dict->find(key);
      if (v->isNullObject())
        dict->set(key, std::string());
      else
        replaceNullValues(*v);
    }
  } else if (auto* array = value.mutableArray()) {
    for (auto& v : *array) {
      if (v.isNullObject())
        v = std::string();
      else
        replaceNullValues(v);
    }
  }
}

std::optional<Value> WebService::checkedReply(const std::optional<std::string>& reply) {
  if (!reply || reply->empty()) return std::nullopt;
  auto parsed = platform::foundation::parseJson(*reply);
  // Logged ahead of the type check, so a reply that is refused below still leaves its trace.
  LogHelper::log_as_fromTag(
      "*****************Response Begin************\r\n" + FQLogMask::maskedReply(*reply, parsed),
      LogHelper::kInfo, "NULL");
  LogHelper::log_as_fromTag("*****************Response End************", LogHelper::kInfo, "NULL");
  // Only containers are replies; a null value reads as an empty text.
  if (!parsed.ok() || (!parsed.value.isDictionary() && !parsed.value.isArray())) return std::nullopt;
  Value object = std::move(parsed.value);
  // Must come before errMsg, which then meets an empty text where the service sent a null.
  replaceNullValues(object);
  if (QWParser::errMsg(object)) return std::nullopt;
  return object;
}

void WebService::processError_andDelegate_andProcess(const std::optional<std::string>& reply,
                                                     const std::shared_ptr<TaskManageDelegate>& delegate,
                                                     const Process& process) {
  FQ_DCHECK_MAIN_THREAD();
  // Held while process or the delegate runs too; being recursive, it lets them start another check
  // on the same thread.
  std::lock_guard lock(lock_);
  auto object = checkedReply(reply);
  if (!object) {
    if (delegate) delegate->completeWithState_andData(TaskManageStateFailure, std::any());
    return;
  }
  if (process) process(*object);
}
