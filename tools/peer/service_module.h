// The crowd-testing service as the peer serves it:
//   service  FERNQUILL_HOST (every "/app/..." and "/fernquill/..." path) and
//            RW_HOST (file uploads, and the stored files under "/files/")
//   appstore FQ_APP_STORE_LOOKUP_URL (the store's lookup of an application id)
// Replies are JSON objects {"result": {"result": "Success", ...}}; a refused
// call answers {"result": {"result": "Fail", "errMsg": text}} with status 200,
// as the service does. Tokens are checked with the settings
// FQ_TOKEN_SEPARATOR, FQ_CHECKIN_TOKEN_WORD and FQ_UPLOAD_TOKEN_WORD.
// With a state file (Options::stateDir) the user's earned points, the
// submissions, applications, votes and the bound phone are read from it at
// start and written to it on each change.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/peer/peer.h"
#include "tools/peer/service_common.h"
#include "tools/peer/service_user_routes.h"

namespace fqpeer {

class ServiceModule : public Module {
 public:
  // Largest file an upload takes; a larger one refuses the whole request.
  static constexpr size_t kMaxUploadFileBytes = 20 * 1000 * 1000;

  struct StoredFile {
    std::string name;  // the file name the request carried
    std::string url;   // where it is answered
    std::string path;  // where the peer keeps it
    size_t size = 0;
  };

  std::string name() const override { return "service"; }
  std::vector<Host> hosts() const override { return {Host("FERNQUILL_HOST"), Host("RW_HOST")}; }
  void attach(const ModuleContext& context) override;
  Reply answer(const Request& request) override;

  // What clients changed, in order.
  std::vector<StoredFile> uploads() const;
  std::vector<nlohmann::json> submissions() const;  // accepted submit bodies
  std::vector<int> appliedTaskInfos() const;        // task-info ids of accepted applications
  std::vector<int> votes() const;                   // choice ids
  // The phone bound through the SMS code ("" while none).
  std::string boundPhone() const;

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
  nlohmann::json taskInfos() const;
  // Writes the state file (when there is one) with the state as it is now.
  void save();
  void restore(const nlohmann::json& state);

  mutable std::mutex mu_;
  std::vector<StoredFile> uploads_;
  std::vector<nlohmann::json> submissions_;
  std::vector<int> applied_;
  std::map<int, int> taskOfId_;  // task id answered by apply → task-info id
  std::vector<int> votes_;
  int nextTaskId_ = 5001;
  int nextFile_ = 1;
  UserRoutes user_;
  std::mutex saveMu_;  // one writer of the state file at a time; taken before mu_
};

class AppStoreModule : public Module {
 public:
  std::string name() const override { return "appstore"; }
  std::vector<Host> hosts() const override { return {Host("FQ_APP_STORE_LOOKUP_URL", "/lookup")}; }
  Reply answer(const Request& request) override;
};

}  // namespace fqpeer
