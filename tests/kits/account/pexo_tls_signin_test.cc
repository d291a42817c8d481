// Social sign-ins with the account host served over TLS by the peer (the test
// CA trusted through FQ_HTTP_CA_FILE): the OAuth start through the social
// network's black-listed authorisation page to the "<client>" result, and the
// Weibo single sign-on. This program's kit keeps those hosts for its life.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kits/common/NSString_UrlEncode.h"
#include "kits/account/PEXOLib/Classes/PEXOInterfaceFactory.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "kits/account/PEXOLib/Classes/PEXOScreens/PEXOLoginViewController.h"
#include "kits/account/PEXOLib/Classes/PEXOScreens/PEXOSocialLoginViewController.h"
#include "kits/account/PEXOLib/Classes/PEXOScreens/SinaSSOViewController.h"
#include "kits/account/PEXOLib/Classes/PexoError.h"
#include "platform/foundation/class_registry.h"
#include "platform/foundation/settings.h"
#include "tests/kits/account/recording_delegate.h"
#include "tests/kits/account/screen_fixture.h"

namespace fnd = platform::foundation;
namespace ui = platform::ui;
namespace drv = platform::ui::testing;

namespace {

class PexoTlsSignInTest : public accounttest::ScreenTest<true> {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Once for the program; the OAuth start carries it.
    PEXOMainManager::sharedManager()->setTpl("wwdemo");
    recording = std::make_shared<accounttest::RecordingDelegate>();
    PEXOMainManager::sharedManager()->setDelegate(recording);
  }

  // Posts the page's form (its action and hidden fields) with more fields,
  // as the user's submit would.
  void submit(ui::WebView& web, const std::vector<std::pair<std::string, std::string>>& more) {
    const std::string& html = web.html();
    auto attribute = [&](size_t from, const std::string& name) {
      size_t at = html.find(name + "=\"", from);
      if (at == std::string::npos) return std::string();
      at += name.size() + 2;
      std::string v = html.substr(at, html.find('"', at) - at);
      for (auto [entity, c] : std::vector<std::pair<std::string, std::string>>{
               {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
        for (size_t p; (p = v.find(entity)) != std::string::npos;) v.replace(p, entity.size(), c);
      return v;
    };
    size_t form = html.find("<form");
    ASSERT_NE(form, std::string::npos) << html;
    std::string body;
    auto add = [&](const std::string& k, const std::string& v) {
      body += (body.empty() ? "" : "&") + NSString_UrlEncode::urlEncode(k) + "=" + NSString_UrlEncode::urlEncode(v);
    };
    for (size_t at = html.find("type=\"hidden\"", form); at != std::string::npos;
         at = html.find("type=\"hidden\"", at + 1))
      add(attribute(at, "name"), attribute(at, "value"));
    for (const auto& [k, v] : more) add(k, v);
    platform::network::URLRequest r(attribute(form, "action"));
    r.setHTTPMethod("POST");
    r.setValue_forHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
    r.setHTTPBody(body);
    web.navigate(r, ui::WebViewNavigationType::formSubmitted);
    drv::pump();
  }

  std::shared_ptr<accounttest::RecordingDelegate> recording;
};

}  // namespace

TEST_F(PexoTlsSignInTest, OAuthStartPassesTheNetworksPageAndEndsInTheClientResult) {
  std::string account = PEXOHosts::host("PEXO_ACCOUNT_HOST", 1);
  ASSERT_EQ(account.rfind("https://", 0), 0u) << account;
  auto screen = std::make_shared<PEXOLoginViewController>();
  auto nav = show(screen);
  waitLoaded(*screen->mainWebView());
  navigate(*screen->mainWebView(), "pexo://action_social_sina_weibo_webview//11");
  auto social = dynamic_cast<PEXOSocialLoginViewController*>(nav->topViewController());
  ASSERT_TRUE(social);
  auto web = social->mainWebView();
  waitLoaded(*web);
  // The account service's start page, over TLS, with the form to Weibo.
  EXPECT_EQ(web->pageURL().rfind(account + "/ardelin/account/startlogin?display=native&type=2&tpl=wwdemo&u=", 0), 0u)
      << web->pageURL();
  EXPECT_NE(web->pageURL().find("&act="), std::string::npos);
  std::string startPage = web->pageURL();

  // Weibo's authorisation page (black-listed): shown, never a module, and
  // its commands run nothing.
  submit(*web, {});
  waitLoaded(*web);
  std::string authorize = fnd::Settings::stringForKey("PEXO_BLACKLIST_WEIBO_OAUTH_HOST") + "/oauth2/authorize";
  ASSERT_EQ(web->pageURL(), authorize);
  EXPECT_NE(web->html().find("name=\"password\""), std::string::npos);
  EXPECT_EQ(web->currentURL(), startPage);
  auto weiboPage = pages.back();
  weiboPage->queued.push_back("getAccountsInfo/{}/7");
  navigate(*web, "pexo://ready");
  navigate(*web, "pexo://getAccountsInfo/{}/8");
  EXPECT_TRUE(weiboPage->scriptsStartingWith("window.pexo_bridge.callback").empty());
  EXPECT_TRUE(weiboPage->scriptsStartingWith("window.pexo_bridge.fetchNativeCommands").empty());
  snapshot("pexo-oauth-weibo-page.png");

  // A wrong password keeps the user there; the right one comes back through
  // the account host's callback to the "<client>" result.
  submit(*web, {{"user", "ann"}, {"password", "nope"}});
  waitLoaded(*web);
  EXPECT_NE(web->html().find("密码错误"), std::string::npos);
  EXPECT_TRUE(recording->taken().empty());
  submit(*web, {{"user", "ann"}, {"password", fqpeer::AccountPagesModule::oauthPassword("ann")}});
  waitLoaded(*web);
  // The code the network's page issued: random, as its state.
  EXPECT_EQ(web->pageURL().rfind(account + "/ardelin/account/oauthcallback?code=", 0), 0u) << web->pageURL();
  EXPECT_EQ(web->pageURL().find("code=c-ann"), std::string::npos) << web->pageURL();
  auto calls = recording->taken();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "login");
  ASSERT_TRUE(calls[0].model->displayname);
  EXPECT_EQ(*calls[0].model->displayname, "ann");
  auto current = PEXOMainManager::sharedManager()->currentLoginModel();
  ASSERT_TRUE(current);
  auto session = peer.account->sessionAccount(current->ksuss.value_or(""));
  ASSERT_TRUE(session);
  EXPECT_EQ(session->uid, *calls[0].model->uid);
  // The screen stays; the host moves on through its delegate.
  EXPECT_EQ(nav->topViewController(), social);

  // A callback without a valid code is a failed sign-in.
  navigate(*web, account + "/ardelin/account/oauthcallback?code=x&state=2");
  waitLoaded(*web);
  calls = recording->taken();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].name, "fail");
}

TEST_F(PexoTlsSignInTest, WeiboSingleSignOnOverTLS) {
  fnd::ClassRegistry::shared().registerDefault<PEXOSinaWeiboClient, accounttest::TokenWeibo>("SinaWeibo");
  accounttest::TokenWeibo weibo;
  auto screen = std::make_shared<PEXOLoginViewController>();
  auto nav = show(screen);
  waitLoaded(*screen->mainWebView());

  // An access token the service does not know: its OAuth text, the page stays.
  peer.account->addWeiboToken(weibo.userID(), "another token");
  navigate(*screen->mainWebView(), "pexo://action_social_sina_sso//3");
  auto page = std::dynamic_pointer_cast<SinaSSOViewController>(nav->presentedViewController());
  ASSERT_TRUE(page);
  ASSERT_TRUE(drv::pumpUntil([&] { return page->loadingLabel()->text() != "载入中..."; }));
  EXPECT_EQ(page->loadingLabel()->text(), PexoError::getOauthErrorStrWithCode(19));
  EXPECT_FALSE(page->loadingLabel()->isHidden());
  drv::pump();
  snapshot("pexo-weibo-sso-refused.png");
  page->doneBack();
  drv::pump();
  ASSERT_FALSE(nav->presentedViewController());

  // The token and user id arrive as the Weibo client gave them: signed in.
  peer.peer.clearRecords();
  peer.account->addWeiboToken(weibo.userID(), weibo.accessToken());
  navigate(*screen->mainWebView(), "pexo://action_social_sina_sso//4");
  // (The page may have signed in and closed already.)
  ASSERT_TRUE(drv::pumpUntil([&] { return !recording->taken().empty() && !nav->presentedViewController(); }));
  auto calls = recording->taken();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "oauth");
  EXPECT_EQ(*calls[0].model->displayname, "weibo" + weibo.userID());
  EXPECT_EQ(*calls[0].model->stoken, "");
  auto sent = peer.peer.requests("PEXO_ACCOUNT_HOST");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().path, "/ardelin/account/ssologin");
  EXPECT_EQ(sent.back().queryParam("access_token"), weibo.accessToken());
  EXPECT_EQ(sent.back().queryParam("osuid"), weibo.userID());
  fnd::ClassRegistry::shared().unregisterClass("SinaWeibo");
  PEXOSinaSSOLoginPlugin::setPageMaker(nullptr);
}
