// The user's part of the crowd-testing service on FERNQUILL_HOST: scores,
// ranks, notices, follower levels, phone binding, feedback, log upload and
// device registration. Its fixtures are in the "user" folder.
#pragma once

#include <mutex>
#include <optional>
#include <string>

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
  mutable std::mutex mu_;
  std::string sentCodePhone_, boundPhone_;
};

}  // namespace fqpeer
