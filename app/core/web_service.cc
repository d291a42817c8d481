#include "app/core/web_service.h"

#include <cassert>

#include "app/core/log_mask.h"
#include "app/core/qw_parser.h"
#include "app/core/util/log_helper.h"
#include "platform/foundation/json.h"
#include "platform/foundation/run_loop.h"

using platform::foundation::Value;

std::shared_ptr<WebService> WebService::sharedWebService() {
  static std::shared_ptr<WebService> instance = std::make_shared<WebService>();
  return instance;
}

void WebService::replaceNullValues(Value& value) {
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

void WebService::processError_andDelegate_andProcess(const std::optional<std::string>& reply,
                                                     const std::shared_ptr<TaskManageDelegate>& delegate,
                                                     const Process& process) {
  assert(platform::foundation::RunLoop::isMainThread());
  std::lock_guard lock(lock_);
  auto fail = [&] {
    if (delegate) delegate->completeWithState_andData(TaskManageStateFailure, std::any());
  };
  if (!reply || reply->empty()) {
    fail();
    return;
  }
  LogHelper::log_as_fromTag(
      "*****************Response Begin************\r\n" + FQLogMask::maskedReply(*reply),
      LogHelper::kInfo, "NULL");
  LogHelper::log_as_fromTag("*****************Response End************", LogHelper::kInfo, "NULL");
  auto parsed = platform::foundation::parseJson(*reply);
  Value object = std::move(parsed.value);
  // Only containers are replies; a null value reads as an empty text.
  if (!parsed.ok() || (!object.isDictionary() && !object.isArray())) {
    fail();
    return;
  }
  replaceNullValues(object);
  if (QWParser::errMsg(object)) {
    fail();
    return;
  }
  if (process) process(object);
}
