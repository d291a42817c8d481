// One account peer for the whole test program (the endpoint table is made
// once per process), its settings applied before each test, the façade
// configured as the host application does, and waits on the main run loop.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "account_peer.h"
#include "account_test_support.h"
#include "kits/account/PEXOLib/Classes/Enhanced/PEXOLoginManager.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginService.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "recording_delegate.h"

namespace accounttest {

inline AccountPeer*& peerSlot() {
  static AccountPeer* peer = nullptr;
  return peer;
}
inline AccountPeer& sharedPeer() {
  if (!peerSlot()) peerSlot() = new AccountPeer();
  return *peerSlot();
}
// Stops the peer once every test has run (before the process's statics go).
struct PeerEnvironment : testing::Environment {
  void TearDown() override {
    platform::foundation::RunLoop::main().runUntilIdle();
    delete peerSlot();
    peerSlot() = nullptr;
  }
};
inline testing::Environment* const kPeerEnvironment = testing::AddGlobalTestEnvironment(new PeerEnvironment);

class Signin : public FreshStores {
 protected:
  void SetUp() override {
    FreshStores::SetUp();
    using platform::foundation::Settings;
    auto& p = sharedPeer();
    for (const auto& [key, url] : p.peer.settings()) Settings::override(key, url);
    Settings::override("FQ_HTTP_CA_FILE", fqpeer::Peer::repositoryCertDir() + "/test-ca.pem");
    p.peer.clearRecords();
    p.peer.clearFaults();
    p.account->clearState();
    m = PEXOMainManager::sharedManager();
    m->setAppid("1");
    m->setTpl("wwdemo");
    m->setAppkey(Settings::stringForKey("PEXO_APP_KEY"));
    m->setImei("000000000000000");
    m->setAppName("Wendrel");
    m->quickUserLogin = m->quickUserSignUp = false;
    m->deviceIdLoginForceReg = m->oldDeviceTokenEnabled = false;
    delegate = std::make_shared<RecordingDelegate>();
    m->setDelegate(delegate);
    service = m->loginService();
    manager = PEXOLoginManager::sharedManager();
    manager->resetLoginAdditionParams();
    manager->captchaStr.clear();
    manager->enableNoPwdRegister = false;
    manager->ipArray = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
  }
  void TearDown() override {
    platform::foundation::RunLoop::main().runUntilIdle();
    FreshStores::TearDown();
  }

  // Runs the main run loop until pred holds (at most 10 s of real time).
  static bool until(const std::function<bool()>& pred) {
    return platform::foundation::RunLoop::main().runUntil(pred, 10000);
  }
  fqpeer::Peer& peer() { return sharedPeer().peer; }
  fqpeer::AccountModule& module() { return *sharedPeer().account; }
  // The form fields of a recorded request, in order.
  static std::map<std::string, std::string> form(const fqtest::RecordedRequest& r) {
    fqpeer::Request request("", r);
    auto list = request.params();
    return {list.begin(), list.end()};
  }
  // An account of the peer; script changes its flags before it is added.
  fqpeer::AccountModule::Account addUser(const std::string& name, const std::string& password = "secret-1",
                                         const std::function<void(fqpeer::AccountModule::Account&)>& script = {}) {
    fqpeer::AccountModule::Account a;
    a.username = name;
    a.password = password;
    a.displayname = "Name " + name;
    if (script) script(a);
    return module().addAccount(a);
  }

  std::shared_ptr<PEXOMainManager> m;
  std::shared_ptr<RecordingDelegate> delegate;
  std::shared_ptr<PEXOLoginService> service;
  std::shared_ptr<PEXOLoginManager> manager;
};

// Records the answers a pair of dictionary blocks receive.
struct Answers {
  std::vector<platform::foundation::Value> done, failed;
  PEXODictBlock completion() {
    return [this](const platform::foundation::Value& v) { done.push_back(v); };
  }
  PEXODictBlock error() {
    return [this](const platform::foundation::Value& v) { failed.push_back(v); };
  }
  size_t count() const { return done.size() + failed.size(); }
};

}  // namespace accounttest
