// A delegate of the façade that records each call with its thread.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"

namespace accounttest {

struct RecordingDelegate : PEXOMainManagerDelegate {
  struct Call {
    std::string name;
    std::shared_ptr<PEXOLoginModel> model;
    platform::foundation::Value options;
    std::thread::id thread;
  };
  mutable std::mutex mu;
  std::vector<Call> calls;

  void add(std::string name, std::shared_ptr<PEXOLoginModel> model, platform::foundation::Value options = {}) {
    std::lock_guard lock(mu);
    calls.push_back({std::move(name), std::move(model), std::move(options), std::this_thread::get_id()});
  }
  std::vector<Call> taken() const {
    std::lock_guard lock(mu);
    return calls;
  }
  void pexoManager_didLoginSucceed(PEXOMainManager&, std::shared_ptr<PEXOLoginModel> m) override { add("login", m); }
  void pexoManager_didLoginFail(PEXOMainManager&, std::shared_ptr<PEXOLoginModel> m) override { add("fail", m); }
  void pexoManager_didFillUnameSucceed(PEXOMainManager&, std::shared_ptr<PEXOLoginModel> m) override { add("fill", m); }
  void pexoManager_didRegistVerified(PEXOMainManager&, std::shared_ptr<PEXOLoginModel> m) override { add("regist", m); }
  void pexoManager_didOauthLoginSucceed(PEXOMainManager&, std::shared_ptr<PEXOLoginModel> m) override { add("oauth", m); }
  void pexoManager_didLogOut(PEXOMainManager&, std::shared_ptr<PEXOLoginModel> m) override { add("logout", m); }
  void pexoManager_silenceLoginSucceedWithOptions(PEXOMainManager&, const platform::foundation::Value& o) override {
    add("silent", nullptr, o);
  }
};

inline std::shared_ptr<PEXOTOLoginModel> account(const std::string& uid, const std::string& app = "Wendrel") {
  auto m = std::make_shared<PEXOTOLoginModel>();
  m->uid = uid;
  m->ksuss = "ksuss-" + uid;
  m->displayname = "name-" + uid;
  m->app = app;
  return m;
}

inline std::vector<std::string> uids(const std::vector<std::shared_ptr<PEXOTOLoginModel>>& models) {
  std::vector<std::string> out;
  for (const auto& m : models) out.push_back(m->uid.value_or(""));
  return out;
}

}  // namespace accounttest
