// The sign-in entry: registration, its checks in order, authorisation by a
// kept token or the web screen, user information at the peer.
#include <gtest/gtest.h>

#include "kits/social/KSSocialAuthViewController.h"
#include "kits/social/KSSocialLoginSDK.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/clock.h"
#include "tests/kits/social/social_test_support.h"

namespace {

namespace ui = platform::ui;

// Runs the sign-in entry against the peer under a manual clock, with an application window already
// on screen. Outcomes are read from result_, the recorder that authorize() hands to the kit, or
// from the last visible alert where the kit answers by alert. Apart from the refusals that open
// the first test, a test calls registered() before it uses the kit. The clock, the device profile
// and the kit's registration outlive a test object, so TearDown puts them back.
class SocialLoginSDKTest : public socialtest::PeerKit {
 protected:
  void SetUp() override {
    PeerKit::SetUp();
    platform::foundation::setCurrentClock(clock_);
    app_->makeKeyAndVisible();
  }
  void TearDown() override {
    // The screens are closed and the kit destroyed while the manual clock is still in place.
    KSSocialBaseViewController::closeAll();
    app_->setHidden(true);
    platform::device::DeviceProfile::setCurrent(savedProfile_);
    KSSocialLoginSDK::destroy();
    platform::foundation::setCurrentClock(nullptr);
    PeerKit::TearDown();
  }
  void registered() { KSSocialLoginSDK::registerApiKey(platform::foundation::Settings::stringForKey("KS_API_KEY")); }
  void offline() {
    platform::device::DeviceProfile::update([](auto& p) { p.networkType = platform::device::NetworkType::none; });
  }
  // Gives an empty string when no alert is up, so a search for a message then fails the check
  // instead of reading back() of an empty list.
  std::string topAlertMessage() {
    auto alerts = ui::AlertView::visibleAlerts();
    return alerts.empty() ? std::string() : alerts.back()->message;
  }
  void authorize(const std::string& p) {
    KSSocialLoginSDK::authorizeWithPlatformType_supportedInterfaceOrientations_isStatusBarHidden_lightApiKey_ksuss_result(
        p, 2, true, std::nullopt, std::nullopt, socialtest::recorder(result_));
  }
  std::shared_ptr<platform::foundation::ManualClock> clock_ = std::make_shared<platform::foundation::ManualClock>();
  std::shared_ptr<socialtest::Result> result_ = std::make_shared<socialtest::Result>();
  std::shared_ptr<ui::Window> app_ = std::make_shared<ui::Window>(ui::Screen::bounds());
  // Taken when the fixture is constructed, before a test can call offline(), so it is the profile
  // to go back to.
  platform::device::DeviceProfile savedProfile_ = platform::device::DeviceProfile::current();
};

TEST_F(SocialLoginSDKTest, RegistrationAndItsChecks) {
  // An empty key leaves the kit unregistered: the two calls after it are still turned away, one by
  // an alert and the other by error 1000 in the result.
  KSSocialLoginSDK::registerApiKey("");
  EXPECT_NE(topAlertMessage().find("无效的 apiKey"), std::string::npos);
  EXPECT_FALSE(KSSocialLoginSDK::isAccessTokenValidWithPlatformType("sinaweibo"));
  EXPECT_NE(topAlertMessage().find("组件还没有进行初始化"), std::string::npos);
  authorize("sinaweibo");
  EXPECT_EQ(result_->error->code(), 1000);
  EXPECT_EQ(result_->platform, "sinaweibo");

  registered();
  auto config = KSSocialConfig::currentConfig();
  EXPECT_EQ(config->imageBundleName, "KestuSocialLoginSource.bundle");
  EXPECT_EQ(config->supportPlatforms["auth_platform"].count(), 6u);
  EXPECT_FALSE(config->cuid.empty());
  // Registration reports to the peer by a call that arrives later, so the loop is turned until
  // that path shows up or the limit is reached.
  EXPECT_TRUE(platform::foundation::RunLoop::main().runUntil(
      [&] {
        for (const auto& c : social_->calls())
          if (c.path == "/social/api/statistics/activate_widget") return true;
        return false;
      },
      8000));
  KSSocialLoginSDK::registerQQApp("qq-id");
  EXPECT_EQ(config->thirdPlatformsAppID["qqdenglu"].string(), "qq-id");
  EXPECT_FALSE(config->thirdPlatformsAppID.contains("qqfriend"));
  EXPECT_EQ(config->thirdPlatformsSSOFlag, KSSocialSSOFlagQQ);
  KSSocialLoginSDK::registerSinaWeiboApp("");
  EXPECT_NE(topAlertMessage().find("无效的appId"), std::string::npos);

  // An unsupported key is answered with an empty platform, whereas the refusal with code 1000
  // above carried the key.
  authorize("weixin_session");
  EXPECT_EQ(result_->error->code(), 1002);
  EXPECT_EQ(result_->error->localizedDescription(), "组件不支持此platform");
  EXPECT_EQ(result_->platform, "");
  KSSocialLoginSDK::clearAuthorizeInfoWithPlatformType("weixin_session");
  EXPECT_NE(topAlertMessage().find("组件不支持此platform"), std::string::npos);

  KSSocialLoginSDK::destroy();
  EXPECT_FALSE(KSSocialConfig::currentConfig()->isSDKAvailable());
}

TEST_F(SocialLoginSDKTest, KeptTokenAnswersAtOnceButNotOffline) {
  registered();
  bind("renren");
  EXPECT_TRUE(KSSocialLoginSDK::isAccessTokenValidWithPlatformType("renren"));
  // The peer's call count is taken before and compared after: a kept token answers within the
  // call, without a request and without a window.
  size_t before = social_->calls().size();
  authorize("renren");
  EXPECT_EQ(result_->calls, 1);
  EXPECT_EQ(result_->code, KSSocialResultSuccess);
  EXPECT_TRUE(result_->value["access_token"].isString());
  EXPECT_EQ(social_->calls().size(), before);
  EXPECT_FALSE(KSSocialBaseViewController::currentWindow());

  // The same key that has just succeeded now fails, so the network is checked before the kept
  // token is used.
  offline();
  authorize("renren");
  EXPECT_EQ(result_->code, KSSocialResultFailed);
  EXPECT_EQ(result_->error->code(), 1001);
  EXPECT_EQ(result_->error->localizedDescription(), "目前网络不可用");

  KSSocialLoginSDK::clearAllAuthorizeInfo();
  EXPECT_FALSE(KSSocialLoginSDK::isAccessTokenValidWithPlatformType("renren"));
}

TEST_F(SocialLoginSDKTest, UserInfoNeedsATokenBeforeTheNetwork) {
  registered();
  // With neither token nor network the answer is 102, which shows that the missing token is found
  // first.
  offline();
  KSSocialLoginSDK::getUserInfoWithPlatformType_result("kaixin", socialtest::recorder(result_));
  EXPECT_EQ(result_->error->code(), 102);
  EXPECT_EQ(result_->platform, "kaixin");
  platform::device::DeviceProfile::setCurrent(savedProfile_);
  bind("kaixin");
  // A fresh recorder, so that the first answer cannot satisfy the wait for the second.
  result_ = std::make_shared<socialtest::Result>();
  KSSocialLoginSDK::getUserInfoWithPlatformType_result("kaixin", socialtest::recorder(result_));
  ASSERT_TRUE(socialtest::waitFor(result_));
  EXPECT_EQ(result_->code, KSSocialResultSuccess);
  EXPECT_EQ(result_->value["media_type"].string(), "kaixin");
}

TEST_F(SocialLoginSDKTest, MakersOwnAccountOpensTheWebScreen) {
  registered();
  authorize("kestu");
  platform::foundation::RunLoop::main().runFor(400);
  auto window = KSSocialBaseViewController::currentWindow();
  ASSERT_TRUE(window);
  auto* screen = dynamic_cast<KSSocialAuthViewController*>(window->rootViewController().get());
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->platformType, "kestu");
  EXPECT_EQ(KSSocialConfig::currentConfig()->supportedInterfaceOrientations, 2);
  EXPECT_TRUE(KSSocialConfig::currentConfig()->isStatusBarHidden);
  EXPECT_FALSE(KSSocialLoginSDK::handleOpenURL("x://y"));
}

}  // namespace
