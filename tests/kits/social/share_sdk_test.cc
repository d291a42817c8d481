// The social kit's registration.
#include <gtest/gtest.h>

#include "kits/social/KSSocialConfig.h"
#include "kits/social/KSSocialShareSDK_Internal.h"
#include "platform/ui/alert.h"

namespace {

// Turns an array value into plain strings in the same order, so one comparison covers content and
// order.
std::vector<std::string> texts(const platform::foundation::Value& array) {
  std::vector<std::string> out;
  for (const auto& v : array.arrayItems()) out.push_back(v.string());
  return out;
}

// The configuration and the visible alerts are shared by the whole process, so both are cleared
// before and after each test. Otherwise a key or an alert from one test would change the outcome
// of the next.
class ShareSDKTest : public testing::Test {
 protected:
  void SetUp() override {
    KSSocialConfig::destroyConfig();
    dismissAlerts();
  }
  void TearDown() override {
    dismissAlerts();
    KSSocialConfig::destroyConfig();
  }
  static void dismissAlerts() {
    for (auto& a : platform::ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex_animated(0, false);
  }
  // The messages of the error alerts shown, oldest first.
  static std::vector<std::string> alerts() {
    std::vector<std::string> out;
    for (auto& a : platform::ui::AlertView::visibleAlerts()) {
      // Every alert must carry this title. Checking it here lets the tests compare messages alone.
      EXPECT_EQ(a->title, "发生错误");
      out.push_back(a->message);
    }
    return out;
  }
};

TEST_F(ShareSDKTest, RegistrationFiltersPlatforms) {
  EXPECT_FALSE(KSSocialConfig::currentConfig()->isSDKAvailable());
  // The unknown name is dropped and the given order is kept. "email" can share but has no login,
  // so it is missing from the second list.
  KSSocialShareSDK_Internal::registerApiKey_supportSharePlatforms(
      "key", std::vector<std::string>{"email", "nosuch", "sinaweibo"});
  auto config = KSSocialConfig::currentConfig();
  EXPECT_TRUE(config->isSDKAvailable());
  EXPECT_EQ(texts(config->supportPlatforms["share_platform"]),
            (std::vector<std::string>{"email", "sinaweibo"}));
  EXPECT_EQ(texts(config->supportPlatforms["auth_platform"]), (std::vector<std::string>{"sinaweibo"}));
  EXPECT_EQ(config->imageBundleName, "KestuSocialShareSource.bundle");

  // No list means no filter: every platform of the kit is enabled. The config pointer fetched
  // earlier sees the change, because registration updates the shared object in place.
  KSSocialShareSDK_Internal::registerApiKey_supportSharePlatforms("key", std::nullopt);
  EXPECT_EQ(config->supportPlatforms["share_platform"].count(), 12u);
  EXPECT_EQ(config->supportPlatforms["auth_platform"].count(), 5u);
  EXPECT_TRUE(alerts().empty());
}

TEST_F(ShareSDKTest, EmptyKeysAreRefused) {
  KSSocialShareSDK_Internal::registerApiKey_supportSharePlatforms("", std::nullopt);
  KSSocialShareSDK_Internal::registerWXApp("");
  EXPECT_FALSE(KSSocialConfig::currentConfig()->isSDKAvailable());
  // Both refusals use the same error id and differ only in the text. The alerts stand in the order
  // of the two calls.
  EXPECT_EQ(alerts(), (std::vector<std::string>{"错误ID:1002\n错误信息:无效的apiKey",
                                               "错误ID:1002\n错误信息:无效的appId"}));
}

TEST_F(ShareSDKTest, AppIdsAndSingleSignOnBits) {
  KSSocialShareSDK_Internal::registerSinaWeiboApp("wb");
  // Single sign-on is a bit per platform: Sina Weibo sets 1 and QQ sets 2. With false the QQ bit
  // stays clear and the flag is 1; the later call with true makes it 1 + 2 = 3.
  KSSocialShareSDK_Internal::registerQQApp_enableSSO("100000000", false);
  KSSocialShareSDK_Internal::registerWXApp("wx0123");
  KSSocialShareSDK_Internal::setAnimationTime(0.25);
  auto config = KSSocialConfig::currentConfig();
  EXPECT_EQ(config->thirdPlatformsSSOFlag, 1);
  EXPECT_EQ(config->thirdPlatformsAppID["qqdenglu"].string(), "100000000");
  // One QQ registration files its id for login and for sharing to friends.
  EXPECT_EQ(config->thirdPlatformsAppID["qqfriend"].string(), "100000000");
  EXPECT_EQ(config->thirdPlatformsAppID["weixin"].string(), "wx0123");
  EXPECT_EQ(config->animationTime, 0.25);
  KSSocialShareSDK_Internal::registerQQApp_enableSSO("100000000", true);
  EXPECT_EQ(config->thirdPlatformsSSOFlag, 3);
  // Registration needs no API key first, and a new configuration starts clean.
  EXPECT_FALSE(config->isSDKAvailable());
  // The next currentConfig() builds a new object, so the 0.25 set above gives way to the default
  // of 0.3.
  KSSocialConfig::destroyConfig();
  EXPECT_EQ(KSSocialConfig::currentConfig()->animationTime, 0.3);
}

}  // namespace
