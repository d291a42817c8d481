// Sending one service request and checking its reply (service-call files only).
#pragma once

#include <memory>
#include <string>

#include "app/core/fq_http_api.h"
#include "app/core/web_service.h"

namespace FQServiceCall {

inline constexpr int32_t kGet = 1;
inline constexpr int32_t kPost = 0;

// One new request; finish gets the reply text or nothing.
void send(const std::string& url, int32_t urlType, const platform::foundation::Value& params,
          const platform::foundation::Value& files, bool json, bool modifier,
          FQHTTPApi::FinishCallback finish);

// As send, with the reply check: process runs on a good reply, the delegate
// hears 1 otherwise.
void sendChecked(const std::string& url, int32_t urlType, const platform::foundation::Value& params,
                 const platform::foundation::Value& files, bool json, bool modifier,
                 std::shared_ptr<TaskManageDelegate> delegate, WebService::Process process);

// The delegate hears state with data (when there is a delegate).
void tell(const std::shared_ptr<TaskManageDelegate>& delegate, int32_t state, std::any data = {});

}  // namespace FQServiceCall
