// The user's part of the crowd-testing service on FERNQUILL_HOST: the user,
// scores by task and by month, ranks, notices changed since a time, follower
// levels, phone binding, feedback, log upload, device registration and the
// site's user pictures. Its fixtures are in the "user" folder; a fixture text
// "{{FERNQUILL_HOST}}" reads as that host's base URL.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/peer/peer.h"

namespace fqpeer {

class UserRoutes {
 public:
  static constexpr const char* kFolder = "user";

  // The answer of a path served here; nullopt for any other path.
  std::optional<Reply> answer(const Request& r, const ModuleContext& context);
  // The phone bound through the SMS code ("" while none).
  std::string boundPhone() const;

 private:
  Reply sendMessage(const Request& r, const ModuleContext& context);
  Reply verifyCode(const Request& r, const ModuleContext& context);
  Reply notices(const Request& r, const ModuleContext& context);
  Reply uploadLog(const Request& r, const ModuleContext& context);

  mutable std::mutex mu_;
  std::string sentCodePhone_, boundPhone_;
  std::map<std::string, int> sends_;  // code requests per number
  int nextLog_ = 1;
};

}  // namespace fqpeer
