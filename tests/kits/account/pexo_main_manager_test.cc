// The account kit's start-up configuration.
#include <gtest/gtest.h>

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
