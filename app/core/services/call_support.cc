/*
 * Starts service requests, each on its own FQHTTPApi object, and passes results on to delegates.
 * sendChecked is send with a callback that gives the reply to WebService, which decides between
 * process and the error path.
 */
#include "app/core/services/call_support.h"

using platform::foundation::Value;

namespace FQServiceCall {

void send(const std::string& url, int32_t urlType, const Value& params, const Value& files, bool json,
          bool modifier, FQHTTPApi::FinishCallback finish) {
  auto api = FQHTTPApi::create();
  api->getRemoteDataWithUrl_andUrlType_andData_andFiles_andJsonObject_andModifier_FinishCallbackBlock(
      url, urlType, params, files, json, modifier, std::move(finish));
}

void sendChecked(const std::string& url, int32_t urlType, const Value& params, const Value& files,
                 bool json, bool modifier, std::shared_ptr<TaskManageDelegate> delegate,
                 WebService::Process process) {
  auto service = WebService::sharedWebService();
  // The callback owns the service, the delegate and process, so all three outlive the caller until
  // the reply arrives.
  send(url, urlType, params, files, json, modifier,
       [service, delegate = std::move(delegate), process = std::move(process)](
           const std::optional<std::string>& reply) {
         service->processError_andDelegate_andProcess(reply, delegate, process);
       });
}

void tell(const std::shared_ptr<TaskManageDelegate>& delegate, int32_t state, std::any data) {
  // A null delegate is allowed and means nobody is told.
  if (delegate) delegate->completeWithState_andData(state, data);
}

}  // namespace FQServiceCall
