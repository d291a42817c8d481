// Web authorisation through the peer's real sign-in page on the real web
// engine (under Xvfb): the platform user signs in on the page, the page's
// code comes back with its state and becomes the kit's token record; a
// wrong password stays on the page with its error; a form with a state the
// server never handed out is ignored; the server's outcome addresses count
// only from its own page.
#include <gtest/gtest.h>

#include "kits/social/KSSocialAuthViewController.h"
#include "kits/social/KSSocialShareTheme.h"
#include "platform/ui/web/web_engine.h"
#include "tests/kits/social/social_test_support.h"
#include "tests/support/test_server.h"
#include "tests/support/x_server.h"

namespace {

namespace ui = platform::ui;
namespace pf = platform::foundation;

class SocialWebAuthEngineTest : public socialtest::PeerKit {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(fqtest::XServer::forProgram(&error)) << error;
    ASSERT_TRUE(ui::web::installWebEngine(&error)) << error;
    PeerKit::SetUp();
    registerKit({"sinaweibo", "renren"});
    KSSocialShareTheme::buildDefaultTheme();
    setIdentifiers();
    app_->makeKeyAndVisible();
  }
  void TearDown() override {
    KSSocialBaseViewController::closeAll();
    app_->setHidden(true);
    pf::RunLoop::main().runFor(50);
    PeerKit::TearDown();
    ui::web::uninstallWebEngine();
  }
  std::shared_ptr<KSSocialAuthBaseViewController> open(const std::string& platform) {
    auto screen = KSSocialMakeAuthViewController(platform, std::string("light"), std::nullopt,
                                                 socialtest::recorder(result_));
    screen->show(true);
    web_ = screen->webView;
    // The sign-in form of the page, shown in the screen's engine.
    EXPECT_TRUE(pf::RunLoop::main().runUntil([&] { return web_->engine() && Js("typeof Auth") == "object"; }, 15000))
        << web_->pageURL();
    return screen;
  }
  std::string Js(const std::string& s) { return web_->stringByEvaluatingJavaScriptFromString(s); }
  void SignIn(const std::string& user, const std::string& password) {
    Js("document.getElementById('user').value = '" + user + "';"
       "document.getElementById('password').value = '" + password + "';"
       "document.getElementById('authorize').click();");
  }
  std::shared_ptr<socialtest::Result> result_ = std::make_shared<socialtest::Result>();
  std::shared_ptr<ui::Window> app_ = std::make_shared<ui::Window>(ui::Screen::bounds());
  std::shared_ptr<ui::WebView> web_;
};

TEST_F(SocialWebAuthEngineTest, ThePagesCodeComesBackAndBecomesTheKitsToken) {
  auto screen = open("sinaweibo");
  const std::string at = Js("location.href");
  EXPECT_EQ(KSSocialAPIRequest::urlForHost("KS_API_HOST", "/social/oauth/2.0/authorize")
                .replace(0, 4, "https"),
            at);
  EXPECT_EQ("sinaweibo", Js("document.getElementById('login').dataset.media"));

  // A wrong password: the page says so, the kit hears nothing.
  SignIn("alice", "nope");
  ASSERT_TRUE(pf::RunLoop::main().runUntil(
      [&] { return Js("(document.getElementById('error')||{}).textContent") == "帐号或密码错误"; }, 10000));
  EXPECT_EQ(0, result_->calls);

  SignIn("alice", "pw-alice");
  ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return result_->calls > 0; }, 15000)) << web_->pageURL();
  EXPECT_EQ(1, result_->calls);
  EXPECT_EQ(KSSocialResultSuccess, result_->code);
  EXPECT_EQ("sinaweibo", result_->platform);
  EXPECT_EQ("alice", result_->value["name"].string());
  auto record = KSSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType("sinaweibo");
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->isTokenInfoValid());
  EXPECT_EQ("alice", record->userName.value_or(""));
  ASSERT_TRUE(record->access_token);
  EXPECT_EQ(result_->value["access_token"].string(), *record->access_token);
  // The code went through the server's own return address with its state.
  bool back = false;
  for (const auto& e : peer_.exchanges())
    if (e.request.path == "/social/oauth/2.0/authorize/back" && e.status == 200) back = true;
  EXPECT_TRUE(back);
}

TEST_F(SocialWebAuthEngineTest, ASignInWithAForeignStateIsIgnored) {
  auto screen = open("renren");
  Js("document.querySelector('input[name=state]').value = 'feedfacefeedfacefeedfacefeedface'");
  SignIn("bob", "pw-bob");
  ASSERT_TRUE(pf::RunLoop::main().runUntil(
      [&] { return Js("(document.getElementById('error')||{}).textContent") == "授权已失效，请重新登录"; }, 10000))
      << web_->pageURL();
  pf::RunLoop::main().runFor(300);
  EXPECT_EQ(0, result_->calls);
  auto record = KSSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType("renren");
  EXPECT_FALSE(record && record->isTokenInfoValid());
}

TEST_F(SocialWebAuthEngineTest, OutcomeAddressesFromOtherDocumentsAreNeitherTakenNorLoaded) {
  auto screen = open("renren");
  const std::string page = Js("location.href");
  // A token the peer issued to someone else, in the server's success address.
  const std::string planted = successAddress("renren", "&name=mallory");
  // Another host, over TLS as the page is.
  fqtest::TestServer other(fqtest::TestServer::withTestCertificate());
  other.on("/frame", fqtest::Reply::html("<script>location.href = '" + planted + "';</script>"));
  other.on("/error-frame",
           fqtest::Reply::html("<script>location.href = '" +
                               KSSocialAPIRequest::urlForHost("KS_API_HOST", "/social/oauth/2.0/error") +
                               "#error_code=21322';</script>"));
  other.on("/redirect", fqtest::Reply::redirect(302, planted));
  other.otherwise(fqtest::Reply::code(204));
  auto requested = [&](const std::string& path) {
    size_t n = 0;
    for (const auto& r : other.requests()) n += r.path == path;
    return n;
  };
  // Frames of another host in the authorisation page go to the addresses.
  for (const char* path : {"/frame", "/error-frame"}) {
    Js("var f = document.createElement('iframe'); f.src = '" + other.url(path) + "'; document.body.appendChild(f);");
    ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return requested(path) == 1; }, 10000)) << path;
    pf::RunLoop::main().runFor(500);
    EXPECT_EQ(0, result_->calls) << path;
  }
  // The page follows a link to another host, which redirects to it.
  Js("var a = document.createElement('a'); a.href = '" + other.url("/redirect") +
     "'; document.body.appendChild(a); a.click();");
  ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return requested("/redirect") == 1; }, 10000));
  pf::RunLoop::main().runFor(500);
  EXPECT_EQ(0, result_->calls);
  auto record = KSSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType("renren");
  EXPECT_FALSE(record && record->isTokenInfoValid());
  EXPECT_EQ(page, Js("location.href"));

  // The server's own page still ends the flow.
  SignIn("bob", "pw-bob");
  ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return result_->calls > 0; }, 15000)) << web_->pageURL();
  EXPECT_EQ(KSSocialResultSuccess, result_->code);
  EXPECT_EQ("bob", result_->value["name"].string());
}

}  // namespace
