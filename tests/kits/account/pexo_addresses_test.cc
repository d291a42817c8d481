// Page addresses of the façade and the endpoint table per environment.
#include <gtest/gtest.h>

#include "account_test_support.h"
#include "kits/common/NSString_UrlEncode.h"
#include "kits/account/PEXOLib/Classes/PEXOInterfaceFactory.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "recording_delegate.h"

using platform::foundation::Settings;
using platform::foundation::Value;

namespace {

// Builds the per-environment key, so env("PEXO_MOBILE_HOST", 1) reads "PEXO_MOBILE_HOST.env1".
// Expected addresses made from it follow the configured hosts.
std::string env(const std::string& key, int n) { return Settings::stringForKey(key + ".env" + std::to_string(n)); }

class Addresses : public accounttest::FreshStores {
 protected:
  // The base set-up comes first because it resets the shared manager. Share mode 3 is then given
  // both to the local manager and to the shared one, and tests that change the mode change both.
  void SetUp() override {
    FreshStores::SetUp();
    m.setEnvironmentType(1);
    m.setTpl("wwdemo");
    m.setLoginShareMode(3);
    PEXOMainManager::sharedManager()->setLoginShareMode(3);
  }
  std::string mobile() const { return env("PEXO_MOBILE_HOST", 1); }
  // Separate from sharedManager(), so the flags and texts a test sets here end with the fixture.
  PEXOMainManager m;
};

TEST_F(Addresses, TheHostsLoginPageInOrder) {
  std::string login = mobile() +
                      "/wendrel/login?clientfrom=native&client=ios&tpl=wwdemo&regLink=1&login_share_strategy=choice"
                      "&adapter=2&loginInitType=0&regtype=1";
  EXPECT_EQ(m.mainLoginUrl(), login + "#login");
  // One stored shared account changes only the fragment, from #login to #canshare_accounts; the
  // query stays the same.
  PEXOLoginShareService::sharedInstance()->addSharedLoginModel(accounttest::account("77"));
  EXPECT_EQ(m.mainLoginUrl(), login + "#canshare_accounts");
  m.quickUserLogin = true;
  EXPECT_TRUE(m.smsLoginUrl().ends_with("&loginInitType=1#sms_login"));

  m.quickUserLogin = false;
  // Mode 0 drops login_share_strategy from the query and brings the fragment back to #login,
  // although the shared account added above is still stored.
  m.setLoginShareMode(0);
  PEXOMainManager::sharedManager()->setLoginShareMode(0);
  EXPECT_EQ(m.mainLoginUrl(), mobile() +
                                  "/wendrel/login?clientfrom=native&client=ios&tpl=wwdemo&regLink=1&adapter=2"
                                  "&loginInitType=0&regtype=1#login");
}

TEST_F(Addresses, FlagsAndTexts) {
  // The flag alone leaves the fragment at #login. Only together with a user name does the address
  // gain disusername and open #authPwd.
  m.showQuickLogin = true;
  EXPECT_TRUE(m.mainLoginUrl().ends_with("&regtype=1#login"));
  m.quickLoginUserName = "a b";
  EXPECT_TRUE(m.mainLoginUrl().ends_with("&regtype=1&disusername=a%20b#authPwd"));
  // A space becomes + in this text, but %20 in disusername above; the two parameters are encoded
  // by different rules.
  m.fastRegText = "快 注册";
  EXPECT_NE(m.mainLoginUrl().find("&fastRegText=%E5%BF%AB+%E6%B3%A8%E5%86%8C"), std::string::npos);

  m.setWebNavigationBarHidden(false);
  std::string shared = m.enhancedShareLoginURL();
  EXPECT_NE(shared.find("&adapter=1&loginInitType=3"), std::string::npos) << shared;
  // Equal first and last positions mean that adapter appears once. The check before it has already
  // shown that it appears at all.
  EXPECT_EQ(shared.find("adapter="), shared.rfind("adapter="));

  EXPECT_EQ(m.mainRegistUrl(), mobile() + "/wendrel/login?clientfrom=native&client=ios&adapter=2#reg");
  // The skin address is appended unencoded, and it stays set for the addresses below until it is
  // reset.
  m.skinUrl = "http://skin/a.css";
  EXPECT_EQ(m.forgetPwdUrl(), mobile() + "/wendrel/getpass?clientfrom=native&client=ios&banner=1&adapter=3"
                                         "&skin=http://skin/a.css");
  EXPECT_TRUE(m.bindMobileUrl().ends_with("&adapter=2&skin=http://skin/a.css&skip=1"));
  m.handleBindMobileConflict = true;
  EXPECT_TRUE(m.rebindMobileUrl().ends_with("&skip=1&bindToSmsLogin=1"));
  EXPECT_TRUE(m.normalizeAccountUrl().starts_with(mobile() + "/v2/?bindingaccount?clientfrom=native"));
  // A missing adtext leaves its parameter out altogether, while adhref is still written. The
  // token's space becomes + here.
  EXPECT_EQ(m.enforceBindingURLWithToken_adtext_adhref_returnURL("t k", std::nullopt, "h", "http://r/"),
            mobile() + "/wp/unitewidget?clientfrom=native&client=ios&tpl=wwdemo&regLink=1"
                       "&login_share_strategy=choice&fastRegText=%E5%BF%AB+%E6%B3%A8%E5%86%8C&adapter=3&adhref=h"
                       "&token=t+k&u=http%3A%2F%2Fr%2F");
  // Without this reset the next address would also carry &skin=. That address writes the token's
  // space as %20, unlike the widget address above.
  m.skinUrl.reset();
  EXPECT_EQ(m.getAuthWidgetUrlWithToken_returnURL("t k", "http://r/"),
            mobile() + "/wendrel/authwidget?token=t%20k&adapter=3&u=http%3A%2F%2Fr%2F");
  // Comparing from &u= to the end also pins u as the last parameter.
  EXPECT_EQ(m.changePasswordUrl().substr(m.changePasswordUrl().find("&u=")),
            "&u=" + NSString_UrlEncode::urlEncode(Settings::stringForKey("PEXO_MOBILE_HOME_HOST") + "?__wp-action=modify_pwd"));
}

TEST_F(Addresses, SocialAndSingleSignOn) {
  std::string account = env("PEXO_ACCOUNT_HOST", 1);
  EXPECT_EQ(m.sinaLoginUrl(), account + "/ardelin/account/startlogin?display=native&type=2&tpl=wwdemo&u=" +
                                  Settings::stringForKey("PEXO_MAKER_HOME_URL") + "&act=implicit&is_force_login=1");
  // With these two changed, act turns from implicit to optional and is_force_login is gone from
  // the end of the address.
  m.shareBindMode = 3;
  m.isOauthForceLogin = false;
  EXPECT_TRUE(m.qqLoginUrl().ends_with("&type=15&tpl=wwdemo&u=" + Settings::stringForKey("PEXO_MAKER_HOME_URL") +
                                       "&act=optional"));
  ASSERT_TRUE(account.starts_with("http://"));
  EXPECT_EQ(m.sinaSSOLoginUrl(), "https://" + account.substr(7) + "/ardelin/account/ssologin");
  EXPECT_EQ(m.weixinLoginURLString(), account + "/ardelin/account/afterauth");
  EXPECT_EQ(m.qrcodeLoginPc2AppUrl(), account + "/v2/pexo/qrlogin?lp=app");
  // Environment 7 has no entry: these two getters answer nothing instead of falling back to
  // another environment's address.
  PEXOMainManager other;
  other.setEnvironmentType(7);
  EXPECT_FALSE(other.sinaSSOLoginUrl());
  EXPECT_FALSE(other.weixinLoginURLString());
}

TEST(EndpointTable, RolesPerEnvironment) {
  for (int n : {1, 2, 3}) {
    SCOPED_TRACE(n);
    PEXOInterfaceFactory f(n);
    EXPECT_EQ(f.deviceIdLoginUrl, env("PEXO_DEVICE_HOST", n) + "/vellid/device/login");
    EXPECT_EQ(f.reloginUrl, env("PEXO_ACCOUNT_HOST", n) + "/v2/pexo/login");
    EXPECT_EQ(f.getHistoricalAvatarUrl, env("PEXO_AVATAR_HOST", n) + "/sys/history");
    // The page host goes through PEXOHosts rather than env(), since environment 2 can derive it
    // from the account host, as the test after this one shows.
    EXPECT_EQ(f.fillaccount_url, PEXOHosts::host("PEXO_MOBILE_HOST", n) + "/v2/?bindingaccount&showtype=phone&device=wap&adapter=apps");
    EXPECT_EQ(f.bindTelephoneUrl, env("PEXO_ACCOUNT_HOST", n));
    EXPECT_EQ(f.fillAccountDomain, PEXOHosts::host("PEXO_MOBILE_HOST", n));
    EXPECT_TRUE(f.getCaptchaUrl.ends_with("/cgi-bin/genimage?"));
  }
  EXPECT_TRUE(PEXOInterfaceFactory(1).deviceIdLoginUrl.starts_with("https://"));
  // Environment 2 sends this one role to environment 1's account host. The next check makes sure
  // that the two hosts differ, since otherwise this expectation could not tell them apart.
  EXPECT_EQ(PEXOInterfaceFactory(2).setHotAvatarUrl, env("PEXO_ACCOUNT_HOST", 1) + "/sys/sethotitem");
  EXPECT_NE(env("PEXO_ACCOUNT_HOST", 2), env("PEXO_ACCOUNT_HOST", 1));

  // An unknown environment takes environment 1's account host, but its single sign-on address
  // stays empty.
  PEXOInterfaceFactory unknown(9);
  EXPECT_EQ(unknown.oauth_url, env("PEXO_ACCOUNT_HOST", 1));
  EXPECT_EQ(unknown.regQuickUrl, env("PEXO_ACCOUNT_HOST", 1) + "/v2/pexo/reg/quick");
  EXPECT_EQ(unknown.sinaSSOLoginUrl, "");

  EXPECT_EQ(PEXOURLFactory::urlStringByPath("/wendrel/login", 2), "http://127.0.0.1:8000/wendrel/login");
  EXPECT_EQ(PEXOURLFactory::domainName(2), "127.0.0.1:8000");
}

// The first test environment's page host is its account host at port 8000.
TEST(EndpointTable, TestPagesFollowTheTestAccountHost) {
  // Pages keep the account host's name and swap port 8081 for 8000, while service addresses such
  // as reloginUrl keep 8081.
  Settings::override("PEXO_ACCOUNT_HOST.env2", Value("http://acct-test.example:8081"));
  EXPECT_EQ(PEXOURLFactory::urlStringByPath("/wendrel/login", 2), "http://acct-test.example:8000/wendrel/login");
  EXPECT_EQ(PEXOURLFactory::domainName(2), "acct-test.example:8000");
  EXPECT_EQ(PEXOInterfaceFactory(2).fillAccountDomain, "http://acct-test.example:8000");
  EXPECT_EQ(PEXOInterfaceFactory(2).reloginUrl, "http://acct-test.example:8081/v2/pexo/login");
  // A page host set explicitly wins over the derived one and gets no port 8000.
  Settings::override("PEXO_MOBILE_HOST.env2", Value("http://pages-test.example"));
  EXPECT_EQ(PEXOURLFactory::domainName(2), "pages-test.example");
  Settings::clearOverrides();
  EXPECT_EQ(PEXOURLFactory::urlStringByPath("/p", 0), "http:///p");
}

}  // namespace
