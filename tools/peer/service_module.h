// The crowd-testing service as the peer serves it:
//   service  FERNQUILL_HOST (every "/app/..." and "/fernquill/..." path) and
//            RW_HOST (file uploads, and the stored files under "/files/")
//   appstore FQ_APP_STORE_LOOKUP_URL (the store's lookup of an application id)
// Replies are JSON objects {"result": {"result": "Success", ...}}; a refused
// call answers {"result": {"result": "Fail", "errMsg": text}} with status 200,
// as the service does. Tokens are checked with the settings
// FQ_TOKEN_SEPARATOR, FQ_CHECKIN_TOKEN_WORD and FQ_UPLOAD_TOKEN_WORD.
// Each account is a user of its own (UserRoutes): an application belongs to
// the user who applied, a submission earns its task's listed award for that
// user only when it holds what the task's layout asks for, votes count and
// are limited per user and day (the day of ModuleContext::clock). With a
// state file (Options::stateDir) the users with their records, phones and
// votes, the submissions, applications and vote counts are read from it at
// start and written to it on each change; so are the uploaded files, kept
// in "service-files" beside it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/peer/peer.h"
#include "tools/peer/service_common.h"
#include "tools/peer/service_user_routes.h"

namespace fqpeer {

class AccountModule;

class ServiceModule : public Module {
 public:
  // Largest file an upload takes; a larger one refuses the whole request.
  static constexpr size_t kMaxUploadFileBytes = 20 * 1000 * 1000;

  struct StoredFile {
    std::string name;    // the file name the request carried
    std::string stored;  // the name it is kept and answered under ("/files/<stored>")
    std::string url;     // where it is answered
    std::string path;    // where the peer keeps it
    size_t size = 0;
  };

  std::string name() const override { return "service"; }
  std::vector<Host> hosts() const override { return {Host("FERNQUILL_HOST"), Host("RW_HOST")}; }
  void attach(const ModuleContext& context) override;
  Reply answer(const Request& request) override;
  // Before the peer starts: the account service whose accounts name new users.
  void useAccounts(std::shared_ptr<AccountModule> accounts) { accounts_ = accounts; }

  // What clients changed, in order.
  std::vector<StoredFile> uploads() const;
  std::vector<nlohmann::json> submissions() const;  // accepted submit bodies
  std::vector<int> appliedTaskInfos() const;        // task-info ids of accepted applications
  std::vector<int> votes() const;                   // choice ids
  // The phone the first user (the demo account's) bound through the SMS code ("" while none).
  std::string boundPhone() const;
  // A score another service of the maker earned for an account (the
  // marking service's questionnaires): kept as a record of the account's
  // user, in every list and total of its scores. False for a text that is
  // no account uid.
  bool addAccountRecord(const std::string& account, UserRoutes::Record record);
  // A user of the service, by its id.
  std::optional<UserRoutes::User> user(int id) const { return user_.user(id); }
  // The points a submission of this task info earns: the sum of its awards' values.
  static int awardPoints(const nlohmann::json& info);
  // What a submission lacks of what the task's layout asks for (its
  // necessary inputs, the file counts of its lists); nothing when complete.
  static std::optional<std::string> missingInput(const nlohmann::json& info, const nlohmann::json& inputList);

 private:
  Reply answerMain(const Request& r);
  Reply answerUpload(const Request& r);
  Reply taskList(const Request& r);
  Reply apply(const Request& r);
  Reply submit(const Request& r);
  Reply checkIn(const Request& r);
  Reply fixture(const std::string& file) const;
  Reply picture(const std::string& file) const;
  Reply perTaskInfo(const Request& r, const std::string& file, const std::string& fallback) const;
  Reply channelDetail(const Request& r);
  Reply history(const Request& r);
  Reply voteDetail(const Request& r);
  Reply vote(const Request& r);
  long long now() const;
  nlohmann::json taskInfos() const;
  // Writes the state file (when there is one) with the state as it is now.
  void save();
  void restore(const nlohmann::json& state);

  mutable std::mutex mu_;
  std::vector<StoredFile> uploads_;
  std::vector<nlohmann::json> submissions_;
  std::vector<int> submitters_;  // the user of each submission
  std::vector<long long> submittedInfos_;  // its task info
  std::vector<int> applied_;
  struct Application {
    int info = 0;  // task-info id
    int user = 0;  // who applied
  };
  std::map<int, Application> taskOfId_;  // task id answered by apply → its application
  std::vector<int> votes_;
  int nextTaskId_ = 5001;
  int nextFile_ = 1;
  std::string filesDir_;  // where uploaded files are kept
  UserRoutes user_;
  std::weak_ptr<AccountModule> accounts_;
  std::mutex saveMu_;  // one writer of the state file at a time; taken before mu_
};

class AppStoreModule : public Module {
 public:
  std::string name() const override { return "appstore"; }
  std::vector<Host> hosts() const override { return {Host("FQ_APP_STORE_LOOKUP_URL", "/lookup")}; }
  Reply answer(const Request& request) override;
};

}  // namespace fqpeer
