// The kit's screens on the peer's real account pages in the real web engine
// (under Xvfb): the pages' scripts call the account service and the kit's
// bridge; registration, SMS sign-in and the forgotten password end as the
// kit's screens expect; pages and frames of other hosts drive nothing.
#include <gtest/gtest.h>

#include "kits/account/PEXOLib/Classes/PEXOScreens/PEXOLoginViewController.h"
#include "kits/account/PEXOLib/Classes/PEXOScreens/PEXOSocialLoginViewController.h"
#include "platform/foundation/notification_center.h"
#include "platform/network/url.h"
#include "platform/ui/web/web_engine.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "tests/kits/account/recording_delegate.h"
#include "tests/kits/account/screen_fixture.h"
#include "tests/support/test_server.h"
#include "tests/support/x_server.h"

namespace {

namespace fnd = platform::foundation;
namespace ui = platform::ui;

class PexoPagesEngineTest : public accounttest::ScreenTest<false> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(fqtest::XServer::forProgram(&error)) << error;
    ASSERT_TRUE(ui::web::installWebEngine(&error)) << error;
    ScreenTest::SetUp();
    ui::WebView::setPageProvider(nullptr);
    observation_ = fnd::NotificationCenter::defaultCenter()->addObserverForName(
        kLoginSucceedNotification, nullptr, [this](const fnd::Notification& n) {
          if (auto m = n.objectAs<PEXOTOLoginModel>()) signedIn_.push_back(m->uid.value_or(""));
        });
    screen_ = std::make_shared<PEXOLoginViewController>();
    nav_ = show(screen_);
    web_ = screen_->mainWebView();
    ASSERT_TRUE(Until([&] { return web_->viewLoaded() && Js("typeof Login") == "object"; })) << web_->pageURL();
  }
  void TearDown() override {
    fnd::NotificationCenter::defaultCenter()->removeObserver(observation_);
    nav_.reset();
    screen_.reset();
    web_.reset();
    ScreenTest::TearDown();
    ui::web::uninstallWebEngine();
  }
  bool Until(const std::function<bool()>& pred, int64_t ms = 15000) { return fnd::RunLoop::main().runUntil(pred, ms); }
  std::string Js(const std::string& s) { return web_->stringByEvaluatingJavaScriptFromString(s); }
  static std::string Fill(const std::string& id, const std::string& value) {
    return "document.getElementById('" + id + "').value = '" + value + "';";
  }
  static std::string ClickOn(const std::string& id) { return "document.getElementById('" + id + "').click();"; }
  std::string Text(const std::string& id) { return Js("document.getElementById('" + id + "').textContent"); }

  std::shared_ptr<PEXOLoginViewController> screen_;
  std::shared_ptr<ui::NavigationController> nav_;
  std::shared_ptr<PEXOMainWebView> web_;
  std::shared_ptr<fnd::Observation> observation_;
  std::vector<std::string> signedIn_;
};

TEST_F(PexoPagesEngineTest, APagesBridgeCommandGetsItsReply) {
  // The page asks the kit's login plug-in through the bridge's queue.
  Js("pexo_bridge.call('getFastLoginOptionList', {}, function (r) { window.options = r.result; },"
     " function () { window.options = 'error'; });");
  ASSERT_TRUE(Until([&] { return Js("typeof window.options") == "string"; }));
  EXPECT_NE("error", Js("window.options"));
  // A command no plug-in answers gets no reply.
  Js("pexo_bridge.call('noSuchCommand', {}, function () { window.other = 1; }, function () { window.other = 2; });");
  fnd::RunLoop::main().runFor(300);
  EXPECT_EQ("undefined", Js("typeof window.other"));
}

TEST_F(PexoPagesEngineTest, RegistrationSignsTheNewAccountInThroughTheBridge) {
  Js("location.hash = '#reg'");
  ASSERT_TRUE(Until([&] { return Js("getComputedStyle(document.getElementById('reg')).display") == "block"; }));
  // A name that is taken stays on the page with the service's message.
  Js(Fill("reg_username", "demo") + Fill("reg_password", "secret1") + Fill("reg_password2", "secret1") +
     ClickOn("reg_btn"));
  ASSERT_TRUE(Until([&] { return Text("reg_error") == "用户名已被注册"; })) << Text("reg_error");
  Js(Fill("reg_username", "newbie") + ClickOn("reg_btn"));
  ASSERT_TRUE(Until([&] { return signedIn_.size() == 1; }));
  auto made = peer.account->account("newbie");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->uid, signedIn_[0]);
  EXPECT_EQ(made->uid, PEXOMainManager::sharedManager()->currentLoginModel()->uid.value_or(""));
  EXPECT_TRUE(peer.account->checkPassword("newbie", "secret1"));
}

TEST_F(PexoPagesEngineTest, AnSMSCodeSignsInThroughTheResultPage) {
  const std::string phone = "13912345678";
  Js("location.hash = '#sms_login'");
  ASSERT_TRUE(Until([&] { return Js("getComputedStyle(document.getElementById('sms_login')).display") == "block"; }));
  Js(Fill("sms_phone", phone) + ClickOn("sms_send"));
  ASSERT_TRUE(Until([&] { return Text("sms_error") == "验证码已发送"; })) << Text("sms_error");
  auto code = peer.account->dynamicPassword(phone);
  ASSERT_TRUE(code);
  Js(Fill("sms_code", "000000") + ClickOn("sms_btn"));
  ASSERT_TRUE(Until([&] { return Text("sms_error") == "验证码错误"; }));
  EXPECT_TRUE(signedIn_.empty());
  Js(Fill("sms_code", *code) + ClickOn("sms_btn"));
  ASSERT_TRUE(Until([&] { return signedIn_.size() == 1; })) << web_->pageURL();
  EXPECT_NE(std::string::npos, web_->pageURL().find("/wendrel/client?ticket="));
  auto account = peer.account->account(phone);
  ASSERT_TRUE(account);
  EXPECT_EQ(account->uid, signedIn_[0]);
  // The result page's ticket signs in once.
  web_->reload();
  ASSERT_TRUE(Until([&] { return Js("document.body.innerHTML").find("<error_code>15</error_code>") != std::string::npos; }));
  fnd::RunLoop::main().runFor(200);
  EXPECT_EQ(1u, signedIn_.size());
}

TEST_F(PexoPagesEngineTest, TheForgottenPasswordPageSetsANewPasswordAndFinishes) {
  fqpeer::AccountModule::Account carol;
  carol.username = "carol";
  carol.password = "oldpass1";
  carol.phone = "13911112222";
  peer.account->addAccount(carol);
  Js(ClickOn("forget_pwd"));
  PEXOForgetPwdViewController* forget = nullptr;
  ASSERT_TRUE(Until([&] {
    return (forget = dynamic_cast<PEXOForgetPwdViewController*>(nav_->topViewController())) != nullptr;
  }));
  auto page = forget->mainWebView();
  auto js = [&](const std::string& s) { return page->stringByEvaluatingJavaScriptFromString(s); };
  ASSERT_TRUE(Until([&] { return page->viewLoaded() && js("typeof GetPass") == "object"; })) << page->pageURL();
  EXPECT_NE(std::string::npos, page->pageURL().find("/wendrel/getpass?"));
  js(Fill("phone", carol.phone) + ClickOn("send"));
  ASSERT_TRUE(Until([&] { return js("document.getElementById('error').textContent") == "验证码已发送"; }));
  auto code = peer.account->dynamicPassword(carol.phone);
  ASSERT_TRUE(code);
  js(Fill("code", *code) + Fill("password", "newpass1") + ClickOn("reset_btn"));
  ASSERT_TRUE(Until([&] { return js("getComputedStyle(document.getElementById('done')).display") == "block"; }));
  EXPECT_TRUE(peer.account->checkPassword("carol", "newpass1"));
  EXPECT_FALSE(peer.account->checkPassword("carol", "oldpass1"));
  // Its button's finish command takes the user back to the login screen.
  js(ClickOn("done_btn"));
  ASSERT_TRUE(Until([&] { return nav_->topViewController() == screen_.get(); }));
}

TEST_F(PexoPagesEngineTest, ASocialNetworksCodeComesBackWithItsStateAndSignsIn) {
  // The page's Weibo link: the kit's social screen, the account service's
  // start page, the network's own sign-in page over TLS.
  PEXOMainManager::sharedManager()->setTpl("wwdemo");
  auto open = [&]() -> std::shared_ptr<PEXOMainWebView> {
    Js("document.querySelector('.social a').click()");
    PEXOSocialLoginViewController* social = nullptr;
    EXPECT_TRUE(Until([&] {
      return (social = dynamic_cast<PEXOSocialLoginViewController*>(nav_->topViewController())) != nullptr;
    }));
    if (!social) return nullptr;
    auto page = social->mainWebView();
    const std::string authorize = fnd::Settings::stringForKey("PEXO_BLACKLIST_WEIBO_OAUTH_HOST") + "/oauth2/authorize";
    EXPECT_TRUE(Until([&] {
      return page->pageURL() == authorize &&
             page->stringByEvaluatingJavaScriptFromString("document.getElementsByName('user').length") == "1";
    })) << page->pageURL();
    return page;
  };
  auto signIn = [](PEXOMainWebView& page, const std::string& user, const std::string& state) {
    page.stringByEvaluatingJavaScriptFromString(
        (state.empty() ? std::string() : "document.getElementsByName('state')[0].value = '" + state + "';") +
        "document.getElementsByName('user')[0].value = '" + user + "';"
        "document.getElementsByName('password')[0].value = 'pw-" + user + "';"
        "document.getElementById('oauth-login').submit();");
  };
  int failed = 0;
  auto failure = fnd::NotificationCenter::defaultCenter()->addObserverForName(
      kLoginFailNotification, nullptr, [&](const fnd::Notification&) { ++failed; });

  // A state the service never handed out: refused, nobody signed in.
  auto page = open();
  ASSERT_TRUE(page);
  signIn(*page, "eve", "feedfacefeedfacefeedfacefeedface");
  ASSERT_TRUE(Until([&] { return failed == 1; })) << page->pageURL();
  EXPECT_TRUE(signedIn_.empty());
  nav_->popViewControllerAnimated(false);
  ASSERT_TRUE(Until([&] { return nav_->topViewController() == screen_.get(); }));

  // Its own state: the code comes back to the account host and signs in.
  page = open();
  ASSERT_TRUE(page);
  signIn(*page, "ann", "");
  ASSERT_TRUE(Until([&] { return signedIn_.size() == 1; })) << page->pageURL();
  // The code the network's page issued: random, as its state.
  EXPECT_EQ(0u, page->pageURL().rfind(peer.accountHost("/ardelin/account/oauthcallback?code="), 0)) << page->pageURL();
  EXPECT_EQ(std::string::npos, page->pageURL().find("code=c-ann")) << page->pageURL();
  EXPECT_EQ("ann", PEXOMainManager::sharedManager()->currentLoginModel()->displayname.value_or(""));
  // The same return a second time signs nothing in.
  page->reload();
  ASSERT_TRUE(Until([&] { return failed == 2; })) << page->pageURL();
  EXPECT_EQ(1u, signedIn_.size());
  fnd::NotificationCenter::defaultCenter()->removeObserver(failure);
}

// A page of another host (another loopback port) that asks the bridge for
// the shared accounts and signs an account of its choosing in: by command
// addresses, by its own queue, and it reports every reply it gets to its
// host. It never finishes loading (its picture answers late).
std::string probePage() {
  return "<title>probe</title><script>"
         "function report(what){ new Image().src = '/got?' + what; }"
         "window.pexo_bridge = {"
         "  callbackSuccess: function (id, r) { report('ok' + id + '-' + encodeURIComponent(JSON.stringify(r))); },"
         "  callbackError: function (id) { report('error' + id); },"
         "  fetchNativeCommands: function () { return JSON.stringify(['getAccountsInfo/{}/9']); }"
         "};"
         "var steps = ['pexo://getAccountsInfo/{}/7',"
         "  'pexo://loginWithExistedAccount/' + encodeURIComponent(JSON.stringify("
         "     {uid: '666', ksuss: 'k666', displayname: 'Mallory'})) + '/8',"
         "  'pexo://ready', 'ksscenter://open'];"
         "steps.forEach(function (s, i) { setTimeout(function () { location.href = s; }, 150 * i); });"
         "setTimeout(function () { new Image().src = '/sent'; }, 150 * steps.length + 100);"
         "</script><img src='/late.png'>";
}

TEST_F(PexoPagesEngineTest, PagesAndFramesOfAnotherHostGetNothingAndSignNothingIn) {
  PEXOLoginShareService::sharedInstance()->addSharedLoginModel(accounttest::account("201", "Other"));
  fqtest::TestServer other;
  other.on("/probe", fqtest::Reply::html(probePage()));
  other.on("/late.png", fqtest::Reply::bytes("", "image/png").withDelay(8000));
  other.otherwise(fqtest::Reply::code(204));
  auto requested = [&](const std::string& path) {
    size_t n = 0;
    for (const auto& r : other.requests()) n += r.path == path;
    return n;
  };
  auto got = [&] {
    std::string out;
    for (const auto& r : other.requests())
      if (r.path == "/got") out += r.query + " ";
    return out;
  };
  // The login page's own replies, by callback id.
  Js("var answered = []; var real = pexo_bridge.callbackSuccess;"
     "pexo_bridge.callbackSuccess = function (id, r) { answered.push(id); return real(id, r); };");

  // A frame of the other host inside the login page, still loading.
  Js("var f = document.createElement('iframe'); f.src = '" + other.url("/probe") + "'; document.body.appendChild(f);");
  ASSERT_TRUE(Until([&] { return requested("/sent") == 1; })) << other.requestCount();
  fnd::RunLoop::main().runFor(500);
  EXPECT_EQ("", got());
  EXPECT_EQ("[]", Js("JSON.stringify(answered)"));
  EXPECT_TRUE(signedIn_.empty());
  EXPECT_TRUE(ui::Application::sharedApplication().openedURLs().empty());

  // The login page itself still drives the bridge, the frame still there.
  Js("pexo_bridge.call('getAccountsInfo', {}, function (r) { window.accounts = r.result; });");
  ASSERT_TRUE(Until([&] { return Js("typeof window.accounts") == "string"; }));
  EXPECT_NE(std::string::npos, Js("window.accounts").find("\"201\""));

  // A reply that comes once the page has gone to the other host is dropped.
  struct Later : PEXOPlugin {
    Command held;
    Later() { addOperation("later", [this](const Command& c) { held = c; }); }
  };
  auto later = std::make_shared<Later>();
  web_->addPlugin(later);
  Js("pexo_bridge.call('later', {})");
  ASSERT_TRUE(Until([&] { return later->held != nullptr; }));

  // The main frame goes to the other host's page; it stays loading and
  // sends its commands meanwhile.
  const size_t sent = requested("/sent");
  Js("location.href = '" + other.url("/probe") + "'");
  ASSERT_TRUE(Until([&] { return requested("/sent") == sent + 1; }));
  EXPECT_TRUE(web_->isLoading());
  later->toCallBackSuccess_callBackId(fnd::Value::dictionary(), later->held->callBackId);
  fnd::RunLoop::main().runFor(500);
  EXPECT_EQ("", got());
  EXPECT_TRUE(signedIn_.empty());
  EXPECT_TRUE(ui::Application::sharedApplication().openedURLs().empty());
  web_->stopLoading();
}

// ---- Commands of other hosts' documents, raced against the service's own

// The account a page of another host would sign in, as a command address
// (its JSON percent-encoded), and an address of another application.
const char* kSignInCommand =
    "pexo://loginWithExistedAccount/"
    "%7B%22uid%22%3A%22666%22%2C%22ksuss%22%3A%22k666%22%2C%22displayname%22%3A%22Mallory%22%7D/8";
const char* kCenterCommand = "ksscenter://open?x=1";

// A script that keeps adding frames at both commands (`perTurn` a turn)
// until its document goes.
std::string firesCommands(int perTurn = 4) {
  return std::string("function fire(){ for (var i = 0; i < ") + std::to_string(perTurn) + "; i++) {"
         " var f = document.createElement('iframe');"
         " f.src = i % 2 ? '" +
         kCenterCommand + "' : '" + kSignInCommand +
         "'; (document.body || document.documentElement).appendChild(f); } setTimeout(fire, 0); }";
}

class PexoPagesCommandSourceTest : public PexoPagesEngineTest {
 protected:
  void SetUp() override {
    PexoPagesEngineTest::SetUp();
    login_ = web_->pageURL();
    other_.otherwise(fqtest::Reply::code(204));
  }
  size_t Requested(const std::string& path) {
    size_t n = 0;
    for (const auto& r : other_.requests()) n += r.path == path;
    return n;
  }
  // The login page is shown again and its scripts run.
  bool BackOnTheLoginPage() {
    return Until([&] { return web_->viewLoaded() && web_->pageURL() == login_ && Js("typeof Login") == "object"; });
  }
  // Nothing signed in and no other application opened, a while after.
  void ExpectNothingTaken(const std::string& what) {
    fnd::RunLoop::main().runFor(500);
    EXPECT_TRUE(signedIn_.empty()) << what << ": " << (signedIn_.empty() ? "" : signedIn_[0]);
    EXPECT_TRUE(ui::Application::sharedApplication().openedURLs().empty())
        << what << ": " << ui::Application::sharedApplication().openedURLs().front();
  }
  // The login page's own command address still signs an account in.
  void ExpectTheLoginPagesOwnCommandTaken() {
    Js("location.href = 'pexo://loginWithExistedAccount/' + encodeURIComponent(JSON.stringify("
       "{uid: '201', ksuss: 'k201', displayname: 'Own'})) + '/5'");
    ASSERT_TRUE(Until([&] { return !signedIn_.empty(); }));
    EXPECT_EQ(std::vector<std::string>{"201"}, signedIn_);
  }
  std::string login_;
  fqtest::TestServer other_;
};

TEST_F(PexoPagesCommandSourceTest, ACommandReachedByARedirectIsRefused) {
  other_.on("/to-command", fqtest::Reply::redirect(302, kSignInCommand));
  other_.on("/to-center", fqtest::Reply::redirect(302, kCenterCommand));
  // The login page follows links to the other host, which answers with the
  // commands; the login page is still shown while they are decided.
  for (const char* path : {"/to-command", "/to-center"}) {
    Js("var a = document.createElement('a'); a.href = '" + other_.url(path) +
       "'; document.body.appendChild(a); a.click();");
    ASSERT_TRUE(Until([&] { return Requested(path) == 1; })) << path;
    ExpectNothingTaken(path);
  }
  EXPECT_EQ(login_, Js("location.href"));
  ExpectTheLoginPagesOwnCommandTaken();
}

TEST_F(PexoPagesCommandSourceTest, APageGoingBackToTheServiceWhileFiringCommandsGetsNothing) {
  // A page of the other host sends the main frame to the login page (by its
  // address, and through the history), firing commands until it is gone.
  other_.on("/by-address", fqtest::Reply::html("<title>away</title><script>" + firesCommands() +
                                               "location.href = '" + login_ + "'; fire();</script>"));
  other_.on("/by-history", fqtest::Reply::html("<title>away</title><script>" + firesCommands() +
                                               "history.back(); fire();</script>"));
  for (const char* path : {"/by-address", "/by-history"}) {
    Js("location.href = '" + other_.url(path) + "'");
    ASSERT_TRUE(Until([&] { return Requested(path) == 1; })) << path;
    ASSERT_TRUE(BackOnTheLoginPage()) << path << " " << web_->pageURL();
    ExpectNothingTaken(path);
  }
  ExpectTheLoginPagesOwnCommandTaken();
  Js("location.href = 'sms:10690000000001?body=y'");
  ASSERT_TRUE(Until([&] { return !ui::Application::sharedApplication().openedURLs().empty(); }));
  EXPECT_EQ("sms:10690000000001?body=y", ui::Application::sharedApplication().openedURLs().front());
}

TEST_F(PexoPagesCommandSourceTest, AFrameTurningIntoAServiceFrameGetsNothing) {
  // A frame of the other host in the login page goes to a service address
  // itself; frames inside it fire commands until it does.
  other_.on("/turning", fqtest::Reply::html("<body><script>var n = document.createElement('iframe'); n.src = '/nested';"
                                            " document.body.appendChild(n);"
                                            " setTimeout(function () { location.href = '" + login_ +
                                            "'; }, 300);</script>"));
  other_.on("/nested", fqtest::Reply::html("<script>" + firesCommands(20) + "fire();</script>"));
  Js("var f = document.createElement('iframe'); f.id = 'turning'; f.src = '" + other_.url("/turning") +
     "'; document.body.appendChild(f);");
  ASSERT_TRUE(Until([&] { return Requested("/nested") == 1; }));
  // The frame now shows the service's page, which the login page can read.
  ASSERT_TRUE(Until([&] {
    return Js("(function(){ try { return document.getElementById('turning').contentWindow.location.href; }"
              " catch (e) { return ''; } })()") == login_;
  })) << Js("document.getElementById('turning').src") << " " << web_->pageURL() << " " << Requested("/turning");
  ExpectNothingTaken("turning frame");
  // Nor does a frame of the other host open the message composer; the login
  // page itself does.
  other_.on("/sms", fqtest::Reply::html("<script>location.href = 'sms:10690000000001?body=x';</script>"));
  Js("var s = document.createElement('iframe'); s.src = '" + other_.url("/sms") + "'; document.body.appendChild(s);");
  ASSERT_TRUE(Until([&] { return Requested("/sms") == 1; }));
  ExpectNothingTaken("sms: from a frame");
  // The login page's queue still reaches the bridge.
  Js("pexo_bridge.call('getFastLoginOptionList', {}, function (r) { window.options = r.result; });");
  ASSERT_TRUE(Until([&] { return Js("typeof window.options") == "string"; }));
}

TEST_F(PexoPagesCommandSourceTest, OtherDocumentsAndAddressesStayRefused) {
  // A frame of the other host covering the login page: a tap opens the
  // commands as new windows (a link's target, window.open), and it sends the
  // page to script and data addresses that would send them.
  const std::string command = std::string("'") + kSignInCommand + "'";
  other_.on("/opener", fqtest::Reply::html("<body style='margin:0'><a target=_blank href=" + command +
                                           " style='display:block;width:100vw;height:100vh' onclick=\"window.open('" +
                                           kCenterCommand + "'); new Image().src = '/opened';\">x</a></body>"));
  Js("var f = document.createElement('iframe'); f.src = '" + other_.url("/opener") +
     "'; f.style.cssText = 'position:fixed;left:0;top:0;width:100%;height:100%;border:0;z-index:99';"
     " document.body.appendChild(f);");
  ASSERT_TRUE(Until([&] { return Requested("/opener") == 1; }));
  fnd::RunLoop::main().runFor(300);
  platform::ui::testing::tap(*web_);
  ASSERT_TRUE(Until([&] { return Requested("/opened") == 1; }));
  ExpectNothingTaken("window.open from a frame");

  // A data: page that sends the command as soon as it runs.
  const std::string data = std::string("data:text/html,<title>data</title><script>location.href='") +
                           kSignInCommand + "'<\\/script>";
  other_.on("/top", fqtest::Reply::html("<script>try { top.location.href = \"javascript:location.href=" + command +
                                        "\"; } catch (e) {} setTimeout(function () { try { top.location.href = \"" +
                                        data + "\"; } catch (e) {} new Image().src = '/tried'; }, 100);</script>"));
  Js("var g = document.createElement('iframe'); g.src = '" + other_.url("/top") + "'; document.body.appendChild(g);");
  ASSERT_TRUE(Until([&] { return Requested("/tried") == 1; }));
  ExpectNothingTaken("javascript: and data: from a frame");

  // A page of the other host in the main frame: a data: page of its own, a
  // path of the service's pushed into its address.
  auto loginURL = platform::network::URL::parse(login_);
  ASSERT_TRUE(loginURL);
  other_.on("/away", fqtest::Reply::html("<title>away</title>"));
  Js("location.href = '" + other_.url("/away") + "'");
  ASSERT_TRUE(Until([&] { return Js("document.title") == "away"; }));
  Js("history.pushState({}, '', '" + loginURL->path() + "'); location.href = " + command + ";");
  ExpectNothingTaken("pushState");
  Js("location.href = \"" + data + "\"");
  fnd::RunLoop::main().runFor(300);
  ExpectNothingTaken("top-level data:");

  // The service's own login page, at its port but reached as localhost.
  std::string local = login_;
  local.replace(local.find("127.0.0.1"), 9, "localhost");
  web_->loadRequest(platform::network::URLRequest(local));
  ASSERT_TRUE(Until([&] { return web_->pageURL() == local && Js("typeof Login") == "object"; })) << web_->pageURL();
  Js("pexo_bridge.call('getAccountsInfo', {}, function (r) { window.shared = r.result; });"
     "setTimeout(function () { location.href = " + command + "; }, 100);");
  ExpectNothingTaken("localhost");
  EXPECT_EQ("undefined", Js("typeof window.shared"));
}

}  // namespace
