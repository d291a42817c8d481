// The shared login store between this application and a second one of the
// same team (a child process), and under threads of one process.
#include <gtest/gtest.h>

#include <thread>

#include "account_test_support.h"
#include "kits/account/PEXOLib/Classes/PEXOEncryptorAES.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/files.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/text.h"
#include "platform/security/keychain.h"
#include "platform/ui/notifications.h"
#include "recording_delegate.h"
#include "second_app_runner.h"

using accounttest::account;
using accounttest::uids;
using platform::foundation::UserDefaults;
using platform::foundation::Value;
namespace fnd = platform::foundation;

namespace {

class LoginStore : public accounttest::FreshStores {
 protected:
  void SetUp() override {
    FreshStores::SetUp();
    // The second application: the same bundle with another identifier.
    secondBundle_ = accounttest::makeSecondBundle(root_);
    delegate_ = std::make_shared<accounttest::RecordingDelegate>();
    PEXOMainManager::sharedManager()->setDelegate(delegate_);
  }

  // Runs the second application; answers its output lines.
  std::vector<std::string> second(int shareMode, std::vector<std::string> command) {
    return accounttest::runSecondApp(SECOND_APP_PATH, secondBundle_, root_, shareMode, command);
  }

  void post(const char* name, std::shared_ptr<PEXOTOLoginModel> model) {
    fnd::NotificationCenter::defaultCenter()->postNotificationName(name, model);
  }

  std::shared_ptr<PEXOLoginShareService> store = PEXOLoginShareService::sharedInstance();
  std::shared_ptr<accounttest::RecordingDelegate> delegate_;
  std::string secondBundle_;
};

TEST_F(LoginStore, AnAccountSignedInInOneApplicationIsSharedWithTheOther) {
  post(kLoginSucceedNotification, account("100"));
  EXPECT_EQ(second(3, {"shared"}), (std::vector<std::string>{"100"}));
  second(3, {"login", "200", "k200", "Two"});
  EXPECT_EQ(uids(*store->readAllSharedLoginModels()), (std::vector<std::string>{"200", "100"}));
  // Only the one not signed in here is offered.
  EXPECT_EQ(uids(store->readSharedLoginModels()), (std::vector<std::string>{"200"}));
  EXPECT_EQ(second(3, {"udid"}), (std::vector<std::string>{*store->PEXOUDID()}));
  EXPECT_EQ(store->PEXOUDID()->size(), 32u);
}

TEST_F(LoginStore, SilentSignInWithTheOtherApplicationsAccountOnceAndNeverAfterALogout) {
  PEXOMainManager::sharedManager()->setLoginShareMode(2);
  second(3, {"login", "300", "k300", "Three"});
  // The first read on a queue signs in silently; the delegate hears it on main.
  std::shared_ptr<PEXOTOLoginModel> current;
  auto queue = fnd::DispatchQueue::createSerial("reader");
  queue->async([&] { current = store->readCurrentLoginModel(); });
  ASSERT_TRUE(queue->drain());
  ASSERT_TRUE(current);
  EXPECT_EQ(current->uid, "300");
  fnd::RunLoop::main().runUntil([&] { return !delegate_->taken().empty(); });
  auto calls = delegate_->taken();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "silent");
  EXPECT_EQ(calls[0].options["sourceAppName"].string(), "Second");
  EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
  EXPECT_EQ(uids(store->readLocalLoginModelList()), (std::vector<std::string>{"300"}));

  store->readCurrentLoginModel();
  fnd::RunLoop::main().runUntilIdle();
  EXPECT_EQ(delegate_->taken().size(), 1u);

  post(kLogOutNotification, current);
  EXPECT_FALSE(store->readCurrentLoginModel());
  second(3, {"login", "400", "k400", "Four"});
  EXPECT_FALSE(store->readCurrentLoginModel());
  fnd::RunLoop::main().runUntilIdle();
  EXPECT_EQ(delegate_->taken().back().name, "logout");
}

TEST_F(LoginStore, EnteringTheForegroundSignsInWithTheFirstSharedAccount) {
  std::vector<std::string> signedIn;
  PEXOMainManager::setLoginWithLoginModelHandler(
      [&](std::shared_ptr<PEXOLoginModel> m) { signedIn.push_back(m->uid.value_or("")); });
  auto noSession = account("8");
  noSession->ksuss = "";  // not valid for the store's own silent sign-in
  store->addSharedLoginModel(noSession);
  auto enter = [] {
    fnd::NotificationCenter::defaultCenter()->postNotificationName(
        platform::ui::ApplicationWillEnterForegroundNotification);
  };
  PEXOMainManager::sharedManager()->setLoginShareMode(3);
  enter();
  EXPECT_TRUE(signedIn.empty());
  PEXOMainManager::sharedManager()->setLoginShareMode(2);
  enter();
  EXPECT_EQ(signedIn, (std::vector<std::string>{"8"}));
  store->openSelectShareMode();
  enter();
  EXPECT_EQ(signedIn.size(), 1u);
  PEXOMainManager::setLoginWithLoginModelHandler(nullptr);
}

TEST_F(LoginStore, ShareModeZeroWritesNothingToTheSharedList) {
  // An unshared sign-in, a device login or relogin: current and local only,
  // even when the shared list does not exist yet.
  PEXOMainManager::sharedManager()->setLoginShareMode(0);
  post(kUnsharedLoginSucceedNotification, account("500"));
  store->updateCurrentLoginModel(account("501"));
  EXPECT_EQ(uids(store->readLocalLoginModelList()), (std::vector<std::string>{"500", "501"}));
  EXPECT_TRUE(second(3, {"shared"}).empty());
  // Other modes refresh an account that is already shared.
  PEXOMainManager::sharedManager()->setLoginShareMode(3);
  store->addSharedLoginModel(account("501"));
  auto fresh = account("501");
  fresh->ksuss = "fresh";
  store->updateCurrentLoginModel(fresh);
  EXPECT_EQ((*store->readAllSharedLoginModels())[0]->ksuss, "fresh");
}

TEST_F(LoginStore, TheSharedListKeepsTheFiveNewestAndMatchesUidsAsNumbers) {
  for (const char* uid : {"1", "2", "3", "4", "5", "6"}) ASSERT_TRUE(store->addSharedLoginModel(account(uid)));
  EXPECT_EQ(uids(*store->readAllSharedLoginModels()), (std::vector<std::string>{"6", "5", "4", "3", "2"}));
  auto again = account("004");
  again->ksuss = "fresh";
  store->addSharedLoginModel(again);
  auto list = *store->readAllSharedLoginModels();
  EXPECT_EQ(uids(list), (std::vector<std::string>{"004", "6", "5", "3", "2"}));
  EXPECT_EQ(list[0]->ksuss, "fresh");
  // Refreshing an account not shared leaves the list; removing takes every entry.
  store->updateSharedLoginModel(account("9"));
  EXPECT_EQ(store->readAllSharedLoginModels()->size(), 5u);
  store->removeSharedLoginModel(account("4"));
  EXPECT_EQ(uids(*store->readAllSharedLoginModels()), (std::vector<std::string>{"6", "5", "3", "2"}));
  EXPECT_FALSE(store->addSharedLoginModel(account("")));
}

TEST_F(LoginStore, TokensMoveOnceFromTheDefaultsToTheKeychain) {
  auto defaults = UserDefaults::standard();
  auto key = fnd::Settings::stringForKey("PEXO_SHARE_AES_KEY"), iv = fnd::Settings::stringForKey("PEXO_SHARE_AES_IV");
  auto fileHolds = [&](const std::string& text) {
    defaults->synchronize();
    return fnd::FileManager::contentsAtPath(defaults->path()).value_or("").find(text) != std::string::npos;
  };
  // The encrypted form of the last version and the plain one of an earlier.
  defaults->setObject_forKey(
      Value(*PEXOEncryptorAES::encryptDataFromObject_keyString_ivString(account("7")->toDictionary(), key, iv)),
      "pexo_current_login_model_key");
  defaults->setObject_forKey(Value::array({account("7")->toDictionary(), account("8")->toDictionary()}),
                             "pexo_local_login_model_list_key");
  ASSERT_TRUE(store->readCurrentLoginModel());
  EXPECT_EQ(store->readCurrentLoginModel()->uid, "7");
  EXPECT_EQ(uids(store->readLocalLoginModelList()), (std::vector<std::string>{"7", "8"}));
  EXPECT_TRUE(defaults->objectForKey("pexo_current_login_model_key").isNull());
  EXPECT_TRUE(defaults->objectForKey("pexo_local_login_model_list_key").isNull());
  EXPECT_FALSE(fileHolds("pexo_current_login_model_key"));
  EXPECT_FALSE(fileHolds("pexo_local_login_model_list_key"));

  // In the keychain, in the application's own group, in the same record form.
  platform::security::KeychainQuery q;
  q.match.service = "pexo_current_login_model_service";
  q.match.account = "pexo_current_login_model_account";
  q.match.accessGroup = store->teamIdentifier() + "." + fnd::Bundle::main()->bundleIdentifier();
  q.returnData = true;
  platform::security::KeychainItem item;
  ASSERT_EQ(platform::security::Keychain::shared()->copyMatchingOne(q, &item), platform::security::KeychainStatus::success);
  EXPECT_EQ(PEXOEncryptorAES::decryptObjectFromData_keyString_ivString(item.data, key, iv)["ksuss"].string(), "ksuss-7");

  // A value left in the defaults later, readable or not, does not replace
  // the keychain's, and goes.
  defaults->setObject_forKey(account("9")->toDictionary(), "pexo_current_login_model_key");
  defaults->setObject_forKey(Value(fnd::Bytes(32, 1)), "pexo_local_login_model_list_key");
  EXPECT_EQ(store->readCurrentLoginModel()->uid, "7");
  EXPECT_EQ(uids(store->readLocalLoginModelList()), (std::vector<std::string>{"7", "8"}));
  EXPECT_TRUE(defaults->objectForKey("pexo_current_login_model_key").isNull());
  EXPECT_TRUE(defaults->objectForKey("pexo_local_login_model_list_key").isNull());

  // Sign-in and sign-out write and remove the keychain's only.
  post(kLoginSucceedNotification, account("100"));
  EXPECT_EQ(store->readCurrentLoginModel()->uid, "100");
  EXPECT_FALSE(fileHolds("pexo_current_login_model_key"));
  post(kLogOutNotification, account("100"));
  EXPECT_FALSE(store->readCurrentLoginModel());
  EXPECT_EQ(platform::security::Keychain::shared()->copyMatchingOne(q, &item),
            platform::security::KeychainStatus::itemNotFound);
}

TEST_F(LoginStore, DeviceTokenAndLoginActionInfo) {
  EXPECT_FALSE(store->readDeviceToken());
  EXPECT_FALSE(store->clearDeviceToken());
  EXPECT_TRUE(store->saveDeviceToken("tok"));
  EXPECT_EQ(store->readDeviceToken(), "tok");
  EXPECT_TRUE(store->clearDeviceToken());
  EXPECT_EQ(store->readDeviceToken(), "");

  Value entry = Value::dict({{"uid", "7"}, {"account", "a"}, {"accounttype", "3"}, {"password", "p"}, {"ubi", "u"}});
  EXPECT_TRUE(store->saveLoginActionInfo(entry));
  EXPECT_EQ(store->readLoginActionInfoByUid("7")["ubi"].string(), "u");
  entry.set("ubi", "");
  EXPECT_FALSE(store->saveLoginActionInfo(entry));
  EXPECT_TRUE(store->readLoginActionInfoByUid("8").isNull());
}

TEST_F(LoginStore, MainThreadAndAQueueChangeTheListsTogether) {
  PEXOMainManager::sharedManager()->setLoginShareMode(2);
  auto queue = fnd::DispatchQueue::createSerial("writer");
  for (int i = 0; i < 20; ++i)
    queue->async([this, i] {
      store->addSharedLoginModel(account(std::to_string(100 + i)));
      store->readSharedLoginModels();
      store->PEXOUDID();
    });
  for (int i = 0; i < 20; ++i) {
    store->addLocalLoginModel(account(std::to_string(i)));
    store->readCurrentLoginModel();
  }
  ASSERT_TRUE(queue->drain());
  fnd::RunLoop::main().runUntilIdle();
  EXPECT_EQ(store->readAllSharedLoginModels()->size(), 5u);
  EXPECT_GE(store->readLocalLoginModelList().size(), 20u);
}

}  // namespace
