// Single sign-on through stand-ins of the Weibo and QQ kits registered under
// their names, with the token exchange at the peer.
#include <gtest/gtest.h>

#include "kits/social/KSSocialSSOManager.h"
#include "platform/foundation/class_registry.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/network/url.h"
#include "platform/network/url_connection.h"
#include "tests/kits/social/social_test_support.h"

using platform::foundation::ClassRegistry;
using platform::foundation::Value;
namespace ui = platform::ui;

namespace {

// The Weibo application: a sent request signs in and comes back through the
// redirect address (the peer's receiver, over TLS), which hands the answer
// and the request's state back; the application's URL then delivers it.
struct WeiboStandIn : KSWeiboSDK {
  // Out of the box the application is installed and new enough for sign-on; a test changes what it
  // wants to see refused.
  bool installed = true;
  bool signIn = false;  // sendRequest goes through the redirect address
  std::string version = "2.1";
  std::vector<std::string> registered;
  std::vector<KSWBAuthorizeRequest> sent;
  std::vector<std::string> handled;
  std::optional<KSWBResponse> answer;  // delivered by the next handleOpenURL
  KSWeiboSDKDelegate* delegate = nullptr;
  bool registerApp(const std::string& k) override { registered.push_back(k); return true; }
  bool isWeiboAppInstalled() override { return installed; }
  std::string getWeiboAppSupportMaxSDKVersion() override { return version; }
  // Records the request first, so that a test can read its state and scope whatever follows. With
  // signIn false nothing more happens, and the test delivers the answer itself through
  // didReceiveWeiboResponse. With signIn true the redirect address is fetched within the call, so
  // answer is filled when the sign-on call returns, but it is handed over at the next
  // handleOpenURL.
  bool sendRequest(const KSWBAuthorizeRequest& r) override {
    sent.push_back(r);
    if (!signIn) return true;
    platform::network::URLResponse response;
    platform::network::URLError error;
    auto body = platform::network::URLConnection::sendSynchronousRequest_returningResponse_error(
        platform::network::URLRequest(r.redirectURI + "?access_token=wb-token&uid=wb-uid&state=" + r.state),
        &response, &error);
    // Parses without exceptions: an empty or broken body gives a value that is no object, and the
    // request then counts as not sent.
    auto echo = nlohmann::json::parse(body ? std::string(body->begin(), body->end()) : std::string(), nullptr, false);
    if (!echo.is_object() || !echo.contains("state")) return false;
    // The state comes from the receiver's echo and not from r, so a test can check that it
    // survived the redirect.
    answer = KSWBResponse{true, 0, echo["access_token"], echo["uid"], echo["state"]};
    return true;
  }
  bool handleOpenURL(const std::string& url, KSWeiboSDKDelegate* d) override {
    handled.push_back(url);
    delegate = d;
    if (answer) {
      // Copied and cleared before the delegate is called, so one answer is delivered once even if
      // the delegate comes back in here.
      KSWBResponse a = *answer;
      answer.reset();
      d->didReceiveWeiboResponse(a);
    }
    return true;
  }
};

struct QQSignInStandIn : KSQQSignInObject {
  std::string appId;
  KSQQSignInDelegate* delegate = nullptr;
  int inits = 0, logouts = 0;
  std::vector<std::vector<std::string>> asked;
  std::vector<bool> inSafari;
  std::vector<std::string> handled;
  void initWithAppId_andDelegate(const std::string& id, KSQQSignInDelegate* d) override {
    ++inits;
    appId = id;
    delegate = d;
  }
  void logout(KSQQSignInDelegate*) override { ++logouts; }
  std::string state;  // of the last request; the answer carries it back
  bool authorize_inSafari_state(const std::vector<std::string>& p, bool s, const std::string& st) override {
    asked.push_back(p);
    inSafari.push_back(s);
    // Each request overwrites the last state, and a test may overwrite it too, to make an answer
    // that belongs to another request.
    state = st;
    return true;
  }
  std::string accessToken() override { return "qq-token"; }
  std::string openId() override { return "qq-open-id"; }
  std::string answerState() override { return state; }
  bool HandleOpenURL(const std::string& url) override {
    // Notes the address without telling the delegate, so passing the URL on does not end a sign-on
    // here.
    handled.push_back(url);
    return true;
  }
};

class SSOTest : public socialtest::PeerKit {
 protected:
  void SetUp() override {
    PeerKit::SetUp();
    registerKit({"sinaweibo", "qqdenglu"});
    ready();
  }
  void TearDown() override {
    forget();
    PeerKit::TearDown();
  }
  // Both kits present and installed, both ids registered, both flags set.
  void ready() {
    forget();
    weibo_ = std::make_shared<WeiboStandIn>();
    qq_ = std::make_shared<QQSignInStandIn>();
    auto& reg = ClassRegistry::shared();
    // Each factory holds its own reference and hands out the same object on each call, so what the
    // kit does can be read from weibo_ and qq_.
    reg.registerClass<KSWeiboSDK>(kKSWeiboSDKClass, [w = weibo_] { return w; });
    reg.registerClass<KSQQSignInObject>(kKSQQSignInObjectClass, [q = qq_] { return q; });
    auto config = KSSocialConfig::currentConfig();
    config->thirdPlatformsAppID.set("sinaweibo", "wb-key");
    config->thirdPlatformsAppID.set("qqdenglu", "qq-id");
    config->thirdPlatformsSSOFlag = KSSocialSSOFlagSinaWeibo | KSSocialSSOFlagQQ;
    ui::Application::sharedApplication().setCanOpenScheme("mqqOpensdkSSoLogin", true);
  }
  void forget() {
    KSSocialSSOManager::destroyManager();
    auto& app = ui::Application::sharedApplication();
    app.setCanOpenScheme("mqqOpensdkSSoLogin", false);
    // ready() does not set this scheme, but one case of the table below does, so it is cleared
    // here.
    app.setCanOpenScheme("mqzoneopensdkapi", false);
    ClassRegistry::shared().unregisterClass(kKSWeiboSDKClass);
    ClassRegistry::shared().unregisterClass(kKSQQSignInObjectClass);
  }
  std::shared_ptr<KSSocialSSOManager> sso() { return KSSocialSSOManager::shareSSOManager(); }
  std::shared_ptr<WeiboStandIn> weibo_ = std::make_shared<WeiboStandIn>();
  std::shared_ptr<QQSignInStandIn> qq_ = std::make_shared<QQSignInStandIn>();
};

TEST_F(SSOTest, CanSSOFollowsKitsVersionIdsFlagsAndSchemes) {
  auto config = KSSocialConfig::currentConfig();
  struct Case {
    const char* name;
    std::function<void()> change;
    const char* platform;
    bool expected;
  } cases[] = {
      {"weibo ready", [] {}, "sinaweibo", true},
      {"weibo 2.0", [&] { weibo_->version = "2.0"; }, "sinaweibo", false},
      {"weibo 2.10", [&] { weibo_->version = "2.10"; }, "sinaweibo", true},
      {"weibo 3", [&] { weibo_->version = "3"; }, "sinaweibo", true},
      {"weibo absent", [&] { weibo_->installed = false; }, "sinaweibo", false},
      {"weibo empty id", [&] { config->thirdPlatformsAppID.set("sinaweibo", ""); }, "sinaweibo", false},
      {"weibo flag clear", [&] { config->thirdPlatformsSSOFlag = KSSocialSSOFlagQQ; }, "sinaweibo", false},
      {"weibo kit missing", [] { ClassRegistry::shared().unregisterClass(kKSWeiboSDKClass); }, "sinaweibo", false},
      {"qq ready", [] {}, "qqdenglu", true},
      {"qq zone scheme only",
       [] {
         // Either of the two schemes is enough; this case takes the first away and leaves the
         // other.
         auto& app = ui::Application::sharedApplication();
         app.setCanOpenScheme("mqqOpensdkSSoLogin", false);
         app.setCanOpenScheme("mqzoneopensdkapi", true);
       },
       "qqdenglu", true},
      {"qq no scheme", [] { ui::Application::sharedApplication().setCanOpenScheme("mqqOpensdkSSoLogin", false); },
       "qqdenglu", false},
      {"qq flag clear", [&] { config->thirdPlatformsSSOFlag = KSSocialSSOFlagSinaWeibo; }, "qqdenglu", false},
      {"qq kit missing", [] { ClassRegistry::shared().unregisterClass(kKSQQSignInObjectClass); }, "qqdenglu", false},
      {"other key", [] {}, "qqweibo", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes the change of the case before and drops its manager; the next manager is made after
    // the new change.
    ready();
    c.change();
    EXPECT_EQ(sso()->canSSOWithPlatformType(c.platform), c.expected);
  }
}

TEST_F(SSOTest, QQSignInObjectNeedsAnIdAndKeepsTheFirst) {
  auto config = KSSocialConfig::currentConfig();
  // Without an id there is no object, and that refusal is not remembered: the next call with an id
  // makes one.
  config->thirdPlatformsAppID.set("qqdenglu", "");
  EXPECT_EQ(sso()->getQQSSOObj(), nullptr);
  config->thirdPlatformsAppID.set("qqdenglu", "qq-id");
  auto obj = sso()->getQQSSOObj();
  ASSERT_EQ(obj, qq_);
  // A later id does not reach the object already made: it is set up once, with qq-id.
  config->thirdPlatformsAppID.set("qqdenglu", "other");
  EXPECT_EQ(sso()->getQQSSOObj(), obj);
  EXPECT_EQ(qq_->inits, 1);
  EXPECT_EQ(qq_->appId, "qq-id");
}

TEST_F(SSOTest, WeiboSignOnExchangesTheTokenAndKeepsTheAnswer) {
  weibo_->signIn = true;
  auto plain = platform::network::URL::parse(KSSocialAPIRequest::urlForHost("KS_API_HOST", ""));
  // Checked with ASSERT because the port is read from it below: the redirect uses the same port
  // under https.
  ASSERT_TRUE(plain && plain->scheme() == "http");
  auto r = std::make_shared<socialtest::Result>();
  sso()->doSSOWithPlatformType_scope_result("sinaweibo", std::nullopt, socialtest::recorder(r));
  ASSERT_EQ(weibo_->sent.size(), 1u);
  EXPECT_EQ(weibo_->registered, std::vector<std::string>{"wb-key"});
  // The redirect is the social host's https address, served over TLS.
  EXPECT_EQ(weibo_->sent[0].redirectURI,
            "https://127.0.0.1:" + std::to_string(plain->port()) + "/social/oauth/2.0/receiver");
  auto redirects = peer_.requests("KS_API_HOST", "/social/oauth/2.0/receiver");
  ASSERT_EQ(redirects.size(), 1u);
  EXPECT_TRUE(redirects[0].tls);
  EXPECT_EQ(weibo_->sent[0].scope, "");
  EXPECT_EQ(weibo_->sent[0].state.size(), 32u);
  ASSERT_TRUE(weibo_->answer);
  EXPECT_EQ(weibo_->answer->state, weibo_->sent[0].state);
  // handleApp names the sign-on whose answer is awaited; it goes back to none at the end.
  EXPECT_EQ(KSSocialConfig::currentConfig()->handleApp, KSSocialHandleAppWeiboSSO);

  sso()->didReceiveWeiboResponse({false, 0, "x", "y", weibo_->sent[0].state});  // not an authorisation answer
  // This hands over the answer fetched above, and the manager itself is the delegate that takes
  // it.
  EXPECT_TRUE(sso()->handleOpenURL("wbwb-key://response?id=1"));
  ASSERT_EQ(weibo_->delegate, sso().get());
  ASSERT_TRUE(socialtest::waitFor(r));
  EXPECT_EQ(r->code, KSSocialResultSuccess);
  EXPECT_EQ(r->platform, "sinaweibo");
  EXPECT_EQ(r->value["media_uid"].string(), "wb-uid");
  auto stored = KSSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType("sinaweibo");
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->isTokenInfoValid());
  // What is kept is the very token the caller received.
  EXPECT_EQ(stored->access_token, r->value["access_token"].string());
  auto calls = social_->calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().params["grant_type"], "media_token");
  EXPECT_EQ(calls.back().params["media_token"], "wb-token");
  EXPECT_EQ(calls.back().params.count("ksuss"), 0u);
  // The answer ended the wait.
  EXPECT_EQ(KSSocialConfig::currentConfig()->handleApp, KSSocialHandleAppNone);
  EXPECT_FALSE(sso()->pending());
  EXPECT_EQ(r->calls, 1);
}

// Another application opening the kit's URL with an answer of its own: with
// no sign-on waiting, or with a state other than the request's, nothing is
// exchanged or kept, and the waiting sign-on still takes its own answer.
TEST_F(SSOTest, AnswersCountOnlyForTheirOwnRequest) {
  // Counts token exchanges by path, so that other calls to the peer do not disturb the numbers.
  auto tokenCalls = [&] {
    size_t n = 0;
    for (const auto& c : social_->calls()) n += c.path == "/social/oauth/2.0/token";
    return n;
  };
  auto& loop = platform::foundation::RunLoop::main();
  // No sign-on waiting, although handleApp names the Weibo sign-on.
  KSSocialConfig::currentConfig()->handleApp = KSSocialHandleAppWeiboSSO;
  weibo_->answer = KSWBResponse{true, 0, "evil-token", "evil", ""};
  EXPECT_FALSE(sso()->handleOpenURL("wbwb-key://response?evil"));
  // The address is refused before it reaches the Weibo kit.
  EXPECT_TRUE(weibo_->handled.empty());
  sso()->didReceiveWeiboResponse({true, 0, "evil-token", "evil", ""});
  KSSocialConfig::currentConfig()->handleApp = KSSocialHandleAppQQSSO;
  EXPECT_FALSE(sso()->handleOpenURL("tencentqq-id://qzapp"));
  sso()->getQQSSOObj();
  qq_->delegate->qqDidSignIn();
  // Gives an exchange begun by mistake the time to show up before the count is checked.
  loop.runUntilIdle();
  EXPECT_EQ(tokenCalls(), 0u);

  // A sign-on waits: another state is ignored, its own is taken once.
  weibo_->answer.reset();
  auto r = std::make_shared<socialtest::Result>();
  sso()->doSSOWithPlatformType_scope_result("sinaweibo", std::nullopt, socialtest::recorder(r));
  const std::string state = weibo_->sent.back().state;
  // A wrong state is made from the real one, and an empty one is tried after it.
  sso()->didReceiveWeiboResponse({true, 0, "evil-token", "evil", "not-" + state});
  sso()->didReceiveWeiboResponse({true, 0, "evil-token", "evil", ""});
  loop.runUntilIdle();
  EXPECT_EQ(r->calls, 0);
  EXPECT_EQ(tokenCalls(), 0u);
  sso()->didReceiveWeiboResponse({true, 0, "wb-token", "wb-uid", state});
  ASSERT_TRUE(socialtest::waitFor(r));
  EXPECT_EQ(r->code, KSSocialResultSuccess);
  // A copy of the token, so a change made by the repeated answer would show in the comparison
  // below.
  auto kept = KSSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType("sinaweibo")->access_token;
  // The same answer again, after the wait ended, changes nothing.
  sso()->didReceiveWeiboResponse({true, 0, "evil-token", "evil", state});
  loop.runUntilIdle();
  EXPECT_EQ(tokenCalls(), 1u);
  EXPECT_EQ(KSSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType("sinaweibo")->access_token, kept);

  // QQ: a sign-in answer must carry the request's state.
  auto q = std::make_shared<socialtest::Result>();
  sso()->doSSOWithPlatformType_scope_result("qqdenglu", std::nullopt, socialtest::recorder(q));
  const std::string asked = qq_->state;
  qq_->state = "forged";
  qq_->delegate->qqDidSignIn();
  loop.runUntilIdle();
  EXPECT_EQ(q->calls, 0);
  // Still the one exchange of the Weibo sign-on.
  EXPECT_EQ(tokenCalls(), 1u);
  qq_->state = asked;
  qq_->delegate->qqDidSignIn();
  ASSERT_TRUE(socialtest::waitFor(q));
  EXPECT_EQ(q->code, KSSocialResultSuccess);
  EXPECT_EQ(KSSocialConfig::currentConfig()->handleApp, KSSocialHandleAppNone);
}

TEST_F(SSOTest, WeiboAnswersCancelFailAndAFailedExchange) {
  // Status -1 gives a cancel and -3 a failure; status 0 alone is no success, since an empty token
  // fails too.
  struct Case {
    int status;
    std::string token;
    KSSocialResultCode code;
  } cases[] = {{-1, "t", KSSocialResultCancel}, {-3, "t", KSSocialResultFailed}, {0, "", KSSocialResultFailed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    auto r = std::make_shared<socialtest::Result>();
    sso()->doSSOWithPlatformType_scope_result("sinaweibo", std::vector<std::string>{"a", "b"},
                                              socialtest::recorder(r));
    EXPECT_EQ(weibo_->sent.back().scope, "a,b");
    sso()->didReceiveWeiboResponse({true, c.status, c.token, "u", weibo_->sent.back().state});
    ASSERT_TRUE(socialtest::waitFor(r));
    EXPECT_EQ(r->code, c.code);
    EXPECT_EQ(r->platform, "sinaweibo");
    if (c.code == KSSocialResultFailed) {
      ASSERT_TRUE(r->error);
      EXPECT_EQ(r->error->code(), 1);
      EXPECT_EQ(r->error->localizedDescription(), "授权过程发生未知错误");
    } else {
      EXPECT_FALSE(r->error);
    }
    // The callback went with the answer.
    sso()->didReceiveWeiboResponse({true, -1, "", "", ""});
    platform::foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(r->calls, 1);
  }
  // None of the three answers has left a valid token behind.
  EXPECT_FALSE(KSSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType("sinaweibo")->isTokenInfoValid());
}

TEST_F(SSOTest, QQSignOnAsksTheDefaultPermissionsInTheApplication) {
  auto r = std::make_shared<socialtest::Result>();
  sso()->doSSOWithPlatformType_scope_result("qqdenglu", std::nullopt, socialtest::recorder(r));
  EXPECT_EQ(KSSocialConfig::currentConfig()->handleApp, KSSocialHandleAppQQSSO);
  EXPECT_EQ(qq_->logouts, 1);
  ASSERT_EQ(qq_->asked.size(), 1u);
  // No scope stands for a default list of 16 permissions here, while Weibo gets an empty scope in
  // that case.
  EXPECT_EQ(qq_->asked[0].size(), 16u);
  EXPECT_EQ(qq_->asked[0].front(), "get_user_info");
  EXPECT_EQ(qq_->asked[0].back(), "get_intimate_friends_weibo");
  EXPECT_FALSE(qq_->inSafari[0]);
  EXPECT_TRUE(sso()->handleOpenURL("tencentqq-id://qzapp"));
  EXPECT_EQ(qq_->handled.size(), 1u);
  qq_->delegate->qqDidSignIn();
  ASSERT_TRUE(socialtest::waitFor(r));
  EXPECT_EQ(r->code, KSSocialResultSuccess);
  EXPECT_EQ(r->value["media_uid"].string(), "qq-open-id");
  EXPECT_TRUE(KSSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType("qqdenglu")->isTokenInfoValid());
}

TEST_F(SSOTest, QQFailuresAndCancel) {
  struct Case {
    // The flag of qqDidNotSignIn tells a cancel, true, from a failure, false; a missing network is
    // a failure too.
    std::function<void(KSQQSignInDelegate*)> answer;
    KSSocialResultCode code;
  } cases[] = {{[](KSQQSignInDelegate* d) { d->qqDidNotSignIn(true); }, KSSocialResultCancel},
               {[](KSQQSignInDelegate* d) { d->qqDidNotSignIn(false); }, KSSocialResultFailed},
               {[](KSQQSignInDelegate* d) { d->qqSignInFoundNoNetwork(); }, KSSocialResultFailed}};
  for (const auto& c : cases) {
    auto r = std::make_shared<socialtest::Result>();
    sso()->doSSOWithPlatformType_scope_result("qqdenglu", std::nullopt, socialtest::recorder(r));
    c.answer(qq_->delegate);
    // There is no wait here: the result is already there when the delegate call returns.
    EXPECT_EQ(r->calls, 1);
    EXPECT_EQ(r->code, c.code);
    EXPECT_EQ(r->platform, "qqdenglu");
    EXPECT_EQ(bool(r->error), c.code == KSSocialResultFailed);
  }
}

TEST_F(SSOTest, OtherKeysNeverCallBackAndNoBlockShowsTheAlert) {
  auto r = std::make_shared<socialtest::Result>();
  // For this key the call returns without a request to Weibo and without a result.
  sso()->doSSOWithPlatformType_scope_result("renren", std::nullopt, socialtest::recorder(r));
  sso()->didReceiveWeiboResponse({true, -1, "", "", ""});
  platform::foundation::RunLoop::main().runUntilIdle();
  EXPECT_EQ(r->calls, 0);
  EXPECT_TRUE(weibo_->sent.empty());
  EXPECT_FALSE(sso()->handleOpenURL("x://y"));

  // With no callback to tell, a failure shows as an alert instead.
  sso()->doSSOWithPlatformType_scope_result("sinaweibo", std::nullopt, nullptr);
  sso()->didReceiveWeiboResponse({true, 5, "", "", weibo_->sent.back().state});
  auto alerts = ui::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0]->message.find("授权过程发生未知错误"), std::string::npos);
}

}  // namespace
