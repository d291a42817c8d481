// The account kit's start-up configuration and its results.
#include <gtest/gtest.h>

#include "account_test_support.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "recording_delegate.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "platform/foundation/settings.h"

namespace {

class PEXOMainManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    PEXOMainManager::setConfigurationSyncStarter([this] { ++syncStarts_; });
  }
  void TearDown() override { PEXOMainManager::setConfigurationSyncStarter(nullptr); }
  int syncStarts_ = 0;
};

TEST_F(PEXOMainManagerTest, OnceOnlySettersStartTheSyncOnTheSecond) {
  PEXOMainManager m;
  m.setEnvironmentType(2);
  m.setEnvironmentType(3);
  EXPECT_EQ(m.environmentType(), 2);
  EXPECT_EQ(syncStarts_, 0);
  m.setTpl("wwdemo");
  EXPECT_EQ(syncStarts_, 1);
  m.setTpl("other");
  m.setEnvironmentType(1);
  EXPECT_EQ(m.tpl(), "wwdemo");
  EXPECT_EQ(syncStarts_, 1);

  PEXOMainManager tplOnly;
  tplOnly.setTpl("x");
  EXPECT_EQ(syncStarts_, 1);
}

TEST_F(PEXOMainManagerTest, SyncCacheCallsNeitherBlock) {
  PEXOMainManager m;
  int calls = 0;
  m.syncCacheOnCompletion_error([&] { ++calls; }, [&](const std::string&) { ++calls; });
  EXPECT_EQ(calls, 0);
}

TEST_F(PEXOMainManagerTest, LoginOptions) {
  PEXOMainManager m;
  m.addLoginOption(9);
  m.clearLoginOptions();
  for (int i : {0, 3, 6, 10, -1}) m.addLoginOption(i);
  EXPECT_EQ(m.optionList(), (std::vector<std::string>{"tsina", "qzone", "renren"}));
  m.addLoginOption(0);
  EXPECT_EQ(m.optionList().size(), 4u);
}

TEST_F(PEXOMainManagerTest, DefaultsComeFromSettings) {
  using platform::foundation::Settings;
  PEXOMainManager m;
  EXPECT_EQ(m.loginShareMode(), 2);
  EXPECT_EQ(m.deviceIdEncryptKey(), Settings::stringForKey("PEXO_DEVICE_ID_ENCRYPT_KEY_DEFAULT"));
  EXPECT_EQ(m.packageSign(), Settings::stringForKey("PEXO_PACKAGE_SIGN_DEFAULT"));
  EXPECT_EQ(m.deviceIdEncryptKey().size(), 18u);
  m.setPackageSign("54321");
  EXPECT_EQ(m.packageSign(), "54321");
  m.setPackageSign("");
  EXPECT_EQ(m.packageSign(), Settings::stringForKey("PEXO_PACKAGE_SIGN_DEFAULT"));
}

}  // namespace

// ---- results through the notifications, per share mode

namespace {

using accounttest::account;
using accounttest::uids;
using platform::foundation::UserDefaults;
using platform::foundation::Value;

class Results : public accounttest::FreshStores {
 protected:
  void SetUp() override {
    FreshStores::SetUp();
    delegate = std::make_shared<accounttest::RecordingDelegate>();
    manager->setDelegate(delegate);
  }
  template <typename M>
  void post(const char* name, std::shared_ptr<M> model) {
    platform::foundation::NotificationCenter::defaultCenter()->postNotificationName(name, model);
  }
  std::shared_ptr<PEXOMainManager> manager = PEXOMainManager::sharedManager();
  std::shared_ptr<PEXOLoginShareService> store = PEXOLoginShareService::sharedInstance();
  std::shared_ptr<accounttest::RecordingDelegate> delegate;
};

TEST_F(Results, EverySuccessIsKeptAsTheShareModeSays) {
  struct Name {
    const char* notification;
    const char* call;
  } names[] = {{kLoginSucceedNotification, "login"},
               {kFillUnameSucceedNotification, "fill"},
               {kOauthLoginNotification, "oauth"},
               {kRegistVerifiedNotification, "regist"}};
  for (int mode : {0, 2, 3}) {
    for (const auto& n : names) {
      SCOPED_TRACE(std::string(n.notification) + " mode " + std::to_string(mode));
      TearDown();
      SetUp();
      manager->setLoginShareMode(mode);
      auto model = account("42");
      model->phonenum = "13800000000";
      PEXODeviceLoginMap::registerLoginModel(model);
      post(n.notification, model);
      EXPECT_EQ(uids(store->readLocalLoginModelList()), (std::vector<std::string>{"42"}));
      EXPECT_EQ(store->readCurrentLoginModel()->uid, "42");
      EXPECT_EQ(store->readAllSharedLoginModels().value_or(PEXOLoginShareService::Models()).size(),
                mode == 0 ? 0u : 1u);
      EXPECT_EQ(store->readSilenceLoginModel() != nullptr, mode == 2);
      EXPECT_FALSE(PEXODeviceLoginMap::modelFromDeviceLogin(model));
      auto calls = delegate->taken();
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].name, n.call);
      EXPECT_EQ(calls[0].model->uid, "42");
      EXPECT_EQ(calls[0].model->displayname, "name-42");
    }
  }
}

TEST_F(Results, UnsharedFailAndSignOut) {
  manager->setLoginShareMode(3);
  store->addSharedLoginModel(account("1"));
  post(kUnsharedLoginSucceedNotification, account("5"));
  EXPECT_EQ(store->readCurrentLoginModel()->uid, "5");
  EXPECT_EQ(uids(*store->readAllSharedLoginModels()), (std::vector<std::string>{"1"}));
  post(kLoginFailNotification, std::shared_ptr<PEXOLoginModel>());
  auto noName = account("5");
  noName->displayname = "";
  post(kLogOutNotification, noName);
  EXPECT_EQ(store->readCurrentLoginModel()->uid, "5");

  // A host's model works as well as a transfer model.
  auto api = std::make_shared<PEXOLoginModel>();
  api->uid = "5";
  api->ksuss = "k";
  api->displayname = "d";
  post(kLogOutNotification, api);
  EXPECT_FALSE(store->readCurrentLoginModel());
  EXPECT_TRUE(UserDefaults::standard()->boolForKey("pexo_select_share_model_on_key"));
  auto calls = delegate->taken();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].name, "login");
  EXPECT_EQ(calls[1].name, "fail");
  EXPECT_FALSE(calls[1].model);
  EXPECT_EQ(calls[2].name, "logout");
}

TEST_F(Results, SharedListsThroughTheFacade) {
  manager->setLoginShareMode(3);
  store->addSharedLoginModel(account("1"));
  store->addSharedLoginModel(account("2"));
  post(kLoginSucceedNotification, account("2"));
  EXPECT_EQ(manager->sharedLoginModelList()->size(), 1u);
  EXPECT_EQ(manager->currentLoginModel()->uid, "2");
  manager->setLoginShareMode(0);
  EXPECT_FALSE(manager->sharedLoginModelList());
  manager->clearAllSharedLoginModels();
  EXPECT_EQ(store->readAllSharedLoginModels()->size(), 2u);
  manager->setLoginShareMode(3);
  manager->clearAllSharedLoginModels();
  EXPECT_EQ(uids(*store->readAllSharedLoginModels()), (std::vector<std::string>{"2"}));
}

TEST_F(Results, SilentSharingIsAllowedAgainOncePerVersion) {
  auto defaults = UserDefaults::standard();
  std::string version =
      platform::foundation::Bundle::main()->objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue();
  defaults->setBool_forKey(true, "pexo_select_share_model_on_key");
  defaults->setObject_forKey(Value("PEXO_Run_Once_Each_Version_Key0.9"), "PEXO_Run_Once_Previous_Version_Key");
  defaults->setBool_forKey(true, "PEXO_Run_Once_Each_Version_Key0.9");
  manager->setSilentShareOnUpgrade(true);
  EXPECT_FALSE(defaults->boolForKey("pexo_select_share_model_on_key"));
  EXPECT_TRUE(defaults->objectForKey("PEXO_Run_Once_Each_Version_Key0.9").isNull());
  EXPECT_EQ(defaults->stringForKey("PEXO_Run_Once_Previous_Version_Key"), "PEXO_Run_Once_Each_Version_Key" + version);
  // The same version does not run it twice.
  defaults->setBool_forKey(true, "pexo_select_share_model_on_key");
  manager->setSilentShareOnUpgrade(true);
  EXPECT_TRUE(defaults->boolForKey("pexo_select_share_model_on_key"));
  manager->resetSilentShareLogin();
  EXPECT_FALSE(defaults->boolForKey("pexo_select_share_model_on_key"));
}

TEST_F(Results, ComputedProperties) {
  PEXOMainManager m;
  struct Phone {
    const char* text;
    bool offered;
  } phones[] = {{" 13800000000\n", true},
                {"23800000000", false},
                {"1380000000", false},
                {"1380000000a", false},
                // \d takes the decimal digits of every script; the leading "1" is ASCII.
                {"1\uFF13\uFF18\uFF10\uFF10\uFF10\uFF10\uFF10\uFF10\uFF10\uFF10", true},
                {"1\u0663\u0668000000000", false},
                {"1\u0663\u066800000000", true},
                {"\uFF113800000000", false},
                {"138000000\u00B20", false}};
  for (const auto& p : phones) {
    m.setInputPlaceholderPhoneNumber(p.text);
    EXPECT_EQ(m.inputPlaceholderPhoneNumber(), p.offered ? PEXOText(p.text) : std::nullopt) << p.text;
  }
  auto defaults = UserDefaults::standard();
  struct Cache {
    Value status;
    bool enabled;
  } caches[] = {{Value(), true},
                {Value::dict({{"cache", Value::dictionary()}}), false},
                {Value::dict({{"cache", Value::dict({{"enabled", true}})}}), true},
                {Value::dict({{"cache", Value::dict({{"enabled", 0}})}}), false}};
  for (const auto& c : caches) {
    defaults->setObject_forKey(c.status, "pexo_cache_status");
    m.setCacheEnabled(!c.enabled);
    EXPECT_EQ(m.cacheEnabled(), c.enabled) << c.status.description();
  }
  struct Sms {
    const char* set;
    const char* configured;
    std::string expected;
  } sms[] = {{"10690000000001", "", "10690000000001"},
             {"", "10690000000002", "10690000000002"},
             {"", "", platform::foundation::Settings::stringForKey("PEXO_FAST_REG_SMS_NUMBER_DEFAULT")}};
  for (const auto& s : sms) {
    PEXOMainManager fresh;
    fresh.setFastRegSMSChannel(s.set);
    defaults->setObject_forKey(Value(s.configured), "pexo_fast_reg_sms_num");
    EXPECT_EQ(fresh.fastRegSMSChannel(), s.expected);
    defaults->setObject_forKey(Value("19999999999999"), "pexo_fast_reg_sms_num");
    EXPECT_EQ(fresh.fastRegSMSChannel(), s.expected);  // kept once found
  }
  EXPECT_EQ(platform::foundation::Settings::stringForKey("PEXO_FAST_REG_SMS_NUMBER_DEFAULT").size(), 14u);
}

TEST_F(Results, SeatsOfLaterServices) {
  int cleared = 0;
  std::shared_ptr<PEXOLoginModel> signedIn;
  PEXOMainManager::setClearAllRequestHandler([&] { ++cleared; });
  PEXOMainManager::setLoginWithLoginModelHandler([&](std::shared_ptr<PEXOLoginModel> m) { signedIn = m; });
  manager->clearAllRequest();
  auto m = std::make_shared<PEXOLoginModel>();
  manager->loginWithLoginModel(m);
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(signedIn, m);
  PEXOMainManager::setClearAllRequestHandler(nullptr);
  PEXOMainManager::setLoginWithLoginModelHandler(nullptr);
  manager->clearAllRequest();
  EXPECT_EQ(manager->loginShareService(), PEXOLoginShareService::sharedInstance());
}

}  // namespace
