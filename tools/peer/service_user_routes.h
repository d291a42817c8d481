// The user's part of the crowd-testing service on FERNQUILL_HOST: the user,
// scores by task and by month, ranks, notices changed since a time, follower
// levels, phone binding, feedback, log upload, device registration, the
// site's user pictures and the notices' pages. Its fixtures are in the "user"
// folder; a fixture text "{{FERNQUILL_HOST}}" reads as that host's base URL.
//
// Every account is a user of its own. A request is the user's whose account
// its "wendrel_uid" names (a user is made for an account on its first
// request, named after the account), else the user of its "user_id"; a
// request naming neither (or a "user_id" of no user) is the first user of
// users.json (the demo account's). Each user has its records (task, time, points): the scores by
// task and by month list them, and the user's "gift_score" is their sum,
// "qw_score" the sum of those earned with tasks.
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

  // One earned score.
  struct Record {
    long long taskInfo = 0;
    std::string title;        // the task's title
    std::string icon;         // its picture ("" none)
    std::string scene;        // the title of the task's scene
    std::string description;
    bool active = true;       // the task is still offered
    bool invitation = false;  // earned by inviting (not with a task)
    bool questionnaire = false;  // earned by answering a questionnaire ("taskInfo" its mark id)
    int score = 0;
    long long time = 0;       // seconds since 1970
  };

  struct User {
    int id = 0;
    std::string account;  // the account's uid ("" none)
    std::string name;
    int avatar = 0;
    bool followers = false;  // has the followers of relation.json and channel_detail.json
    std::vector<Record> records;
    std::string phone;                  // bound through the SMS code
    std::map<long long, int> votesOn;   // day number → votes given that day
    std::map<long long, int> doneTasks; // task info → accepted submissions
  };

  // Reads users.json; before any request.
  void load(const ModuleContext& context);

  // The answer of a path served here; nullopt for any other path.
  std::optional<Reply> answer(const Request& r, const ModuleContext& context);

  // The user a request is from (see above). May make the user of an
  // account (and then saves).
  int userOf(const Request& r);
  // The user of an account uid (made on first use, and then saves); 0 for a
  // text that is no account uid.
  int userOfAccount(const std::string& account);
  // The name of an account ("" unknown); set by the module before requests.
  std::function<std::string(const std::string& uid)> accountName;

  std::optional<User> user(int id) const;
  // Adds a record of an accepted submission and the task done; answers the
  // user's gift score after it (0 for a user not kept). Saves, in either
  // case: what the caller changed for the submission goes with it.
  int addRecord(int user, Record record);
  int doneCount(int user, long long taskInfo) const;
  // A vote on a day: false when the user has `quota` votes that day already.
  bool addVote(int user, long long day, int quota);
  int votesOn(int user, long long day) const;
  // The phone bound by the first user ("" while none).
  std::string boundPhone() const;

  // What clients changed here, as kept in the module's state file.
  nlohmann::json state() const;
  void restore(const nlohmann::json& state);
  // Called (without any lock held) after a client changed the state.
  std::function<void()> changed;

  // Whole seconds since 1970 of "yyyy-MM-dd HH:mm:ss" in the service's time
  // zone (UTC+8), and back; nullopt for another text.
  static std::optional<long long> parseTime(const std::string& text);
  static std::string formatTime(long long seconds);
  // The day number of a time in the service's time zone.
  static long long dayOf(long long seconds);

 private:
  Reply sendMessage(const Request& r, const ModuleContext& context);
  Reply verifyCode(const Request& r, const ModuleContext& context);
  Reply notices(const Request& r, const ModuleContext& context);
  Reply uploadLog(const Request& r, const ModuleContext& context);
  Reply currentUser(const Request& r);
  Reply scores(const Request& r, const ModuleContext& context);
  Reply relation(const Request& r, const ModuleContext& context);
  Reply rank(const Request& r, const ModuleContext& context);
  User* find(int id);  // under mu_
  const User* find(int id) const;

  mutable std::mutex mu_;
  std::map<int, User> users_;
  std::map<std::string, int> byAccount_;  // account uid → user id
  int firstUser_ = 1;
  int nextUser_ = 1001;
  std::map<int, std::string> sentCodePhone_;  // user → the number a code went to
  std::map<std::string, int> sends_;          // code requests per number
  int nextLog_ = 1;
};

}  // namespace fqpeer
