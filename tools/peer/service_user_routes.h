// The user's part of the crowd-testing service on FERNQUILL_HOST: the user,
// scores by task and by month, ranks, notices changed since a time, follower
// levels, phone binding, feedback, log upload, device registration and the
// site's user pictures. Its fixtures are in the "user" folder; a fixture text
// "{{FERNQUILL_HOST}}" reads as that host's base URL.
#pragma once

#include <functional>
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

  // Points a submission earned: the user's "score", "gift_score" and
  // "qw_score" answer the fixture's values plus every point earned. Answers
  // the user's "score" after the addition.
  int addPoints(int points, const ModuleContext& context);
  int earnedPoints() const;

  // What clients changed here, as kept in the module's state file.
  nlohmann::json state() const;
  void restore(const nlohmann::json& state);
  // Called (without any lock held) after a client changed the state.
  std::function<void()> changed;

 private:
  Reply sendMessage(const Request& r, const ModuleContext& context);
  Reply verifyCode(const Request& r, const ModuleContext& context);
  Reply notices(const Request& r, const ModuleContext& context);
  Reply uploadLog(const Request& r, const ModuleContext& context);
  Reply user(const ModuleContext& context) const;

  mutable std::mutex mu_;
  std::string sentCodePhone_, boundPhone_;
  std::map<std::string, int> sends_;  // code requests per number
  int nextLog_ = 1;
  int earned_ = 0;
};

}  // namespace fqpeer
