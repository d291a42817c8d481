// Another application of the same team sharing the account group, run by
// the tests as a child process:
//   second_app <bundle folder> <home> <keychain root> <share mode> <command> [args]
// Commands:
//   login <uid> <ksuss> <displayname>   a sign-in result through the façade
//   shared                              the shared accounts' uids, one a line
//   current                             the current account's uid (after
//                                       reconciliation) and "told <app>" when
//                                       the silent sign-in reached the delegate
//   udid                                the group's device id
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/settings.h"
#include "platform/security/keychain.h"

namespace fnd = platform::foundation;

namespace {

class Delegate : public PEXOMainManagerDelegate {
 public:
  std::string told;
  void pexoManager_didLoginSucceed(PEXOMainManager&, std::shared_ptr<PEXOLoginModel>) override {}
  void pexoManager_didLoginFail(PEXOMainManager&, std::shared_ptr<PEXOLoginModel>) override {}
  void pexoManager_didFillUnameSucceed(PEXOMainManager&, std::shared_ptr<PEXOLoginModel>) override {}
  void pexoManager_didRegistVerified(PEXOMainManager&, std::shared_ptr<PEXOLoginModel>) override {}
  void pexoManager_didOauthLoginSucceed(PEXOMainManager&, std::shared_ptr<PEXOLoginModel>) override {}
  void pexoManager_didLogOut(PEXOMainManager&, std::shared_ptr<PEXOLoginModel>) override {}
  void pexoManager_silenceLoginSucceedWithOptions(PEXOMainManager&, const fnd::Value& options) override {
    told = options["sourceAppName"].string();
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  fnd::RunLoop::main().bindToCurrentThread();
  fnd::Bundle::setMainBundlePath(argv[1]);
  fnd::Settings::reload();
  fnd::Sandbox::setHome(argv[2]);
  fnd::Sandbox::createFolders();
  platform::security::Keychain::setSharedRoot(argv[3]);
  auto manager = PEXOMainManager::sharedManager();
  manager->setEnvironmentType(1);
  manager->setTpl("second");
  manager->setAppName("Second");
  manager->setLoginShareMode(std::atoi(argv[4]));
  auto delegate = std::make_shared<Delegate>();
  manager->setDelegate(delegate);
  auto store = PEXOLoginShareService::sharedInstance();
  std::string command = argv[5];
  if (command == "login" && argc == 9) {
    auto model = std::make_shared<PEXOTOLoginModel>();
    model->uid = argv[6];
    model->ksuss = argv[7];
    model->displayname = argv[8];
    model->app = "Second";
    fnd::NotificationCenter::defaultCenter()->postNotificationName(kLoginSucceedNotification, model);
    return 0;
  }
  if (command == "shared") {
    for (const auto& m : store->readAllSharedLoginModels().value_or(PEXOLoginShareService::Models()))
      std::printf("%s\n", m->uid.value_or("").c_str());
    return 0;
  }
  if (command == "udid") {
    std::printf("%s\n", store->PEXOUDID().value_or("none").c_str());
    return 0;
  }
  if (command == "current") {
    auto current = store->readCurrentLoginModel();
    fnd::RunLoop::main().runUntilIdle();
    std::printf("%s\n", current && current->uid ? current->uid->c_str() : "none");
    if (!delegate->told.empty()) std::printf("told %s\n", delegate->told.c_str());
    return 0;
  }
  return 2;
}
