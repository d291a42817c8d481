// The command bridge, the account web view and the login plug-ins, on
// scripted pages loaded from the peer's account pages.
#include <gtest/gtest.h>

#include "kits/account/PEXOLib/Classes/Common/PEXOInternalWeiXinPlugin.h"
#include "kits/account/PEXOLib/Classes/Common/PEXOLoginPlugin.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginParamManager.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/text.h"
#include "kits/account/PEXOLib/Classes/Enhanced/PEXOLoginManager.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "platform/foundation/class_registry.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/network/cookie_storage.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "tests/kits/account/recording_delegate.h"
#include "tests/kits/account/web_test_support.h"

namespace fnd = platform::foundation;
namespace net = platform::network;
namespace ui = platform::ui;
namespace drv = platform::ui::testing;
using accounttest::ScriptedPage;
using fnd::Value;

namespace {

// Records every command it is given.
struct EchoPlugin : PEXOPlugin {
  std::string name;
  // Borrowed from the test, which must keep the list alive while commands can arrive. Two plug-ins
  // may share one list, which then shows the order in which they ran.
  std::vector<std::shared_ptr<PEXOInvokeCommand>>* log;
  EchoPlugin(std::string n, std::vector<std::shared_ptr<PEXOInvokeCommand>>* l) : name(std::move(n)), log(l) {
    addOperation("finish", [this](const Command& c) {
      log->push_back(c);
      toCallBackSuccessWithCommand(c);
    });
    addOperation("echo", [this](const Command& c) {
      log->push_back(c);
      toCallBackSuccess_callBackId(c->paramsInfo, c->callBackId);
    });
    // Answers with neither a value nor an id, and is not logged, so the only trace is the reply
    // script, where they appear as {} and 0.
    addOperation("nothing", [this](const Command& c) { toCallBackError_callBackId(Value(), std::nullopt); });
  }
};

// Keeps each outcome reported to the login delegate, so tests can compare it with the notification
// for the same login.
struct LoginDelegate : PEXOLoginManagerDelegate {
  std::vector<std::shared_ptr<PEXOLoginModel>> succeeded;
  std::vector<PEXOErrorObject> failed;
  void pexoLoginManagerDidLoginSucceed(std::shared_ptr<PEXOLoginModel> m) override { succeeded.push_back(m); }
  void pexoLoginManagerDidLoginFailed(const PEXOErrorObject& e) override { failed.push_back(e); }
  void pexoLoginManagerNeedCaptchaForLogin(std::shared_ptr<ui::Image>) override {}
  void pexoLoginManagerNeedConfirmAccountTypeForLogin() override {}
  void pexoLoginManagerNeedAdditionalActionForLogin(const std::string&) override {}
};

struct Notices {
  // The name is kept beside the model because a shared and an unshared login are told apart by the
  // notification's name.
  std::vector<std::pair<std::string, std::shared_ptr<PEXOTOLoginModel>>> got;
  Notices() {
    for (const char* n : {kLoginSucceedNotification, kUnsharedLoginSucceedNotification, kLoginFailNotification})
      fnd::NotificationCenter::defaultCenter()->addObserver(
          this, [this](const fnd::Notification& note) { got.push_back({note.name, note.objectAs<PEXOTOLoginModel>()}); },
          n);
  }
  // The observer captures this object, so a notification posted after its end would write into a
  // dead list. Capturing the address also means that a Notices must not be copied or moved.
  ~Notices() { fnd::NotificationCenter::defaultCenter()->removeObserver(this); }
};

// Writes the callbacks into one list, so a test can check which of them came last.
struct MainDelegate : PEXOMainWebViewDelegate {
  std::vector<std::string> log;
  std::vector<PEXOErrorObject> errors;
  std::optional<bool> pexoWebView_mainViewShouldStartLoadWithRequest_navigationType(
      PEXOMainWebView&, const net::URLRequest& r, ui::WebViewNavigationType) override {
    log.push_back("should " + r.URLString());
    // An empty optional gives no verdict, and the loads in these tests go ahead with it.
    return std::nullopt;
  }
  void pexoWebViewDidStartLoadFromNetwork(PEXOMainWebView&) override { log.push_back("start net"); }
  void pexoWebViewDidStartLoadFromCache(PEXOMainWebView&) override { log.push_back("start cache"); }
  void pexoWebViewDidFinishLoadFromNetwork(PEXOMainWebView&) override { log.push_back("finish net"); }
  void pexoWebViewDidFinishLoadFromCache(PEXOMainWebView&) override { log.push_back("finish cache"); }
  void pexoWebView_didFailLoadFromNetWorkWithError(PEXOMainWebView&, const PEXOErrorObject& e) override {
    log.push_back("fail net");
    errors.push_back(e);
  }
  void pexoWebView_didFailLoadFromCacheWithError(PEXOMainWebView&, const PEXOErrorObject& e) override {
    log.push_back("fail cache");
    errors.push_back(e);
  }
};

class PexoWebTest : public accounttest::FreshStores {
 protected:
  // The base fixture and the peer come first, since the steps after them work on shared managers.
  void SetUp() override {
    FreshStores::SetUp();
    peer.prepare();
    ui::Screen::setBounds(ui::Rect(0, 0, 320, 480));
    window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    loginDelegate = std::make_shared<LoginDelegate>();
    // The fixture keeps its own reference, so the delegate lives through the test however the
    // manager holds it.
    PEXOLoginManager::sharedManager()->loginDelegate = loginDelegate;
    auto m = PEXOMainManager::sharedManager();
    // The manager is shared between tests, and either flag left up would change the name under
    // which a login is posted.
    m->quickUserLogin = m->quickUserSignUp = false;
    // This name comes back as the "app" field of the posted login models.
    m->setAppName("Wendrel");
  }
  void TearDown() override {
    // Views go first, then their queued work runs out, and only then are the page provider, the
    // application and the stores reset.
    window.reset();
    fnd::RunLoop::main().runUntilIdle();
    ui::WebView::setPageProvider(nullptr);
    ui::Application::sharedApplication().resetForTesting();
    FreshStores::TearDown();
  }
  // A web view showing a scripted page at url (an HTML text with that base).
  template <class View = PEXOWebView>
  std::shared_ptr<View> showPage(const std::string& url, const std::string& html = "<body>p</body>") {
    std::shared_ptr<View> view;
    // The main view is made through its create function, the other views through their
    // constructor; the branch is settled at compile time for each View.
    if constexpr (std::is_same_v<View, PEXOMainWebView>)
      view = PEXOMainWebView::create(ui::Rect(0, 0, 320, 480));
    else
      view = std::make_shared<View>(ui::Rect(0, 0, 320, 480));
    // Set before the load, so that the scripted page is there when loading begins. Views of one
    // test share this page and its list of scripts, hence the clearing between steps.
    view->page = page;
    window->addSubview(view);
    view->loadHTMLString_baseURL(html, url);
    // An ASSERT would not compile here, since it returns without a value; a load that never ends
    // is reported and the view is returned all the same.
    EXPECT_TRUE(drv::pumpUntil([&] { return !view->isLoading(); }));
    return view;
  }
  void navigate(ui::WebView& v, const std::string& url) {
    // The address goes through the view's own navigation decision, as a clicked link would, and
    // the pump then lets replies and queue fetches run.
    v.navigate(net::URLRequest(url), ui::WebViewNavigationType::linkClicked);
    drv::pump();
  }
  accounttest::PagesPeer& peer = accounttest::PagesPeer::shared();
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ScriptedPage> page = std::make_shared<ScriptedPage>();
  std::shared_ptr<LoginDelegate> loginDelegate;
};

}  // namespace

TEST_F(PexoWebTest, BridgeParsesCommandsAndRepliesThroughThePage) {
  auto view = showPage(peer.mobile("/wendrel/login"));
  view->addPlugin(std::make_shared<PEXOLoginPlugin>());
  std::vector<std::shared_ptr<PEXOInvokeCommand>> log;
  view->addPlugin(std::make_shared<EchoPlugin>("a", &log));
  view->addPlugin(std::make_shared<EchoPlugin>("b", &log));

  navigate(*view, "pexo://getAccountsInfo/{}/7");
  // The account list travels as JSON text inside the reply: "result" is the string "[]" and not a
  // list, so the page has to parse it again.
  EXPECT_EQ(page->scriptsStartingWith("window.pexo_bridge.callback"),
            std::vector<std::string>{R"(window.pexo_bridge.callbackSuccess(7, {"result":"[]"}))"});
  // Every command navigation also fetches the queue.
  EXPECT_EQ(page->scriptsStartingWith("window.pexo_bridge.fetchNativeCommands()").size(), 1u);

  // Both implementing plug-ins run, in order; "finish//3" has empty parameters.
  page->scripts.clear();
  navigate(*view, "pexo://finish//3");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]->command, "finish");
  EXPECT_TRUE(log[0]->paramsInfo.isDictionary());
  EXPECT_EQ(log[0]->paramsInfo.count(), 0u);
  EXPECT_EQ(log[0]->callBackId, "3");
  // Each plug-in that ran sends its own reply, so one command with two takers calls back twice.
  EXPECT_EQ(page->scriptsStartingWith("window.pexo_bridge.callbackSuccess(3, ").size(), 2u);

  struct Case {
    std::string address;
    size_t commands;
    std::string reply;  // the first reply script, "" for none
  };
  const std::vector<Case> cases = {
      {"pexo://finish/{}", 0, ""},                                  // a single "/"
      {"pexo://ready", 0, ""},                                      // fetches only
      {"pexo://echo/{\"u\":\"http://a/b\"}/9", 2, R"(window.pexo_bridge.callbackSuccess(9, {"u":"http://a/b"}))"},
      {"pexo://echo/{\"t\":\"a+b%2Bc\"}/x_1", 2, R"(window.pexo_bridge.callbackSuccess(x_1, {"t":"a b+c"}))"},
      {"pexo://echo/not json/4", 2, "window.pexo_bridge.callbackSuccess(4, {})"},
      {"pexo://nothing//5", 0, "window.pexo_bridge.callbackError(0, {})"},
      {"pexo://unknown//6", 0, ""},
      {"pexo://echo/{}/alert(1)", 0, ""},                           // unsafe ids never enter a script
      {"pexo://echo/{}/", 0, ""},
      {"pexo://echo/{}/" + std::string(33, '1'), 0, ""},
      {"pexo://echo/{\"t\":\"\xE2\x80\xA8\"}/8", 2, R"(window.pexo_bridge.callbackSuccess(8, {"t":"\u2028"}))"},
  };
  // A count of 2 is one command seen by both echo plug-ins. Parameters that are not JSON become an
  // empty dictionary and the command still runs, but an empty id or one of 33 characters stops it
  // altogether. The queue is fetched once in every case, even when the command itself is refused.
  for (const auto& c : cases) {
    log.clear();
    page->scripts.clear();
    navigate(*view, c.address);
    EXPECT_EQ(log.size(), c.commands) << c.address;
    auto replies = page->scriptsStartingWith("window.pexo_bridge.callback");
    // Only the first reply is compared, since both plug-ins answer with the same text.
    EXPECT_EQ(replies.empty() ? "" : replies.front(), c.reply) << c.address;
    EXPECT_EQ(page->scriptsStartingWith("window.pexo_bridge.fetchNativeCommands()").size(), 1u) << c.address;
  }

  // Queued commands run in order; malformed ones are dropped.
  log.clear();
  // "bad" has no slash and drops out without stopping the command behind it.
  page->queued = {"echo/{\"n\":1}/1", "bad", "echo/{\"n\":2}/2"};
  navigate(*view, "pexo://ready");
  // Two commands for two plug-ins make four entries: n=1 twice, then n=2 twice. The first and the
  // last entry are therefore enough to show the order.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0]->paramsInfo["n"].integerValue(), 1);
  EXPECT_EQ(log[3]->paramsInfo["n"].integerValue(), 2);
}

TEST_F(PexoWebTest, ForeignPagesDriveNothing) {
  std::vector<std::shared_ptr<PEXOInvokeCommand>> log;
  // A page elsewhere (a social network's, say), and one on the right host with another port.
  for (const std::string& url : {std::string("http://127.0.0.9:1/oauth"), peer.mobile("/x").replace(17, 1, "9")}) {
    auto view = showPage(url);
    view->addPlugin(std::make_shared<PEXOLoginPlugin>());
    view->addPlugin(std::make_shared<EchoPlugin>("a", &log));
    page->scripts.clear();
    // A waiting command makes the check stricter: had the bridge fetched the queue for this page,
    // the log would show it.
    page->queued = {"echo/{}/1"};
    navigate(*view, "pexo://getAccountsInfo/{}/7");
    navigate(*view, "pexo://ready");
    navigate(*view, "ksscenter://open");
    EXPECT_TRUE(log.empty()) << url;
    // No script at all may run here, neither a reply nor the queue fetch that follows commands on
    // the service's own pages.
    EXPECT_TRUE(page->scripts.empty()) << url;
    EXPECT_TRUE(ui::Application::sharedApplication().openedURLs().empty()) << url;
    // The page still never navigates to the command address.
    EXPECT_EQ(view->currentRequestUrl(), "ksscenter://open");
  }
  // On the account host, ksscenter addresses go to the system.
  auto view = showPage(peer.peer.settings().at("PEXO_ACCOUNT_HOST") + "/wendrel/login");
  navigate(*view, "ksscenter://open?x=1");
  // The address is handed over whole, query included.
  EXPECT_EQ(ui::Application::sharedApplication().openedURLs(), std::vector<std::string>{"ksscenter://open?x=1"});
}

TEST_F(PexoWebTest, RepliesOnlyReachAPageStillOfTheService) {
  // A plug-in that answers later, after the page went elsewhere.
  struct Later : PEXOPlugin {
    // Holding the command keeps its callback id available after the page that sent it has gone.
    Command held;
    Later() { addOperation("later", [this](const Command& c) { held = c; }); }
  };
  auto later = std::make_shared<Later>();
  auto view = showPage(peer.mobile("/wendrel/login"));
  view->addPlugin(later);
  navigate(*view, "pexo://later/{}/4");
  ASSERT_TRUE(later->held);
  view->loadHTMLString_baseURL("<body>elsewhere</body>", "http://127.0.0.9:1/elsewhere");
  ASSERT_TRUE(drv::pumpUntil([&] { return !view->isLoading(); }));
  // The same scripted page object serves both addresses, so an empty list after the clearing means
  // that nothing was sent, not that it went elsewhere.
  page->scripts.clear();
  // A reply and a plain script are both tried, as each is a way for a plug-in to reach the page.
  // What counts is the page shown when they are sent, not the one that gave the command.
  later->toCallBackSuccess_callBackId(Value::dictionary(), later->held->callBackId);
  later->evalJS("window.x = 1");
  drv::pump();
  EXPECT_TRUE(page->scripts.empty()) << page->scripts.front();
  // Back on the service's page, the same reply arrives.
  view->loadHTMLString_baseURL("<body>p</body>", peer.mobile("/wendrel/login"));
  ASSERT_TRUE(drv::pumpUntil([&] { return !view->isLoading(); }));
  // The id still works: the earlier refusal neither used it up nor queued the reply for later.
  later->toCallBackSuccess_callBackId(Value::dictionary(), later->held->callBackId);
  drv::pump();
  EXPECT_EQ(page->scriptsStartingWith("window.pexo_bridge.callbackSuccess(4, {})").size(), 1u);
}

TEST_F(PexoWebTest, BridgeTrustsWholeOriginsOfHostsWrittenWithoutPorts) {
  // Hosts written without a port accept http on 80 and https on 443, whichever scheme the setting
  // names.
  fnd::Settings::override("PEXO_MOBILE_HOST", "http://pages.example");
  fnd::Settings::override("PEXO_ACCOUNT_HOST", "http://accounts.example");
  const std::pair<const char*, bool> cases[] = {
      {"http://pages.example/wendrel/login", true},
      {"https://pages.example/wendrel/login", true},
      {"https://accounts.example:443/ardelin/account/ssologin", true},
      {"http://accounts.example:443/x", false},  // plain http on the TLS port
      {"https://accounts.example:80/x", false},
      {"http://pages.example:8000/x", false},
      {"http://static.pages.example/x", false},
      {"ftp://pages.example/x", false},
  };
  for (const auto& [url, trusted] : cases) EXPECT_EQ(PEXOWebView::isTrustedAddress(url), trusted) << url;

  // The https page of the configured plain host drives the bridge; an http
  // page on that host's TLS port drives nothing.
  std::vector<std::shared_ptr<PEXOInvokeCommand>> log;
  for (const auto& [url, trusted] : {std::pair{"https://accounts.example/wendrel/login", true},
                                     std::pair{"http://accounts.example:443/wendrel/login", false}}) {
    log.clear();
    auto view = showPage(url);
    view->addPlugin(std::make_shared<EchoPlugin>("a", &log));
    page->queued = {"echo/{}/1"};
    // "ready" only triggers the queue fetch, so an entry in the log proves that the queue was read
    // from this page.
    navigate(*view, "pexo://ready");
    EXPECT_EQ(log.size(), trusted ? 1u : 0u) << url;
  }
  // A "<client>" result counts only on a trusted origin.
  auto secure = showPage<PEXOMainWebView>("https://pages.example/r",
                                          "<body>" + fqpeer::AccountPagesModule::clientResult("9", "x") + "</body>");
  EXPECT_TRUE(secure->thirdLoginSucceeded());
  // Host and result text are of the same kind as above; only the http scheme on port 443 differs,
  // and that alone keeps the result from counting.
  auto downgraded = showPage<PEXOMainWebView>("http://pages.example:443/r",
                                              "<body>" + fqpeer::AccountPagesModule::clientResult("9", "x") + "</body>");
  EXPECT_FALSE(downgraded->thirdLoginSucceeded());
  peer.prepare();
}

TEST_F(PexoWebTest, ModuleStackKeepsEachPageOnceAndSkipsTheBlackList) {
  auto view = std::make_shared<PEXOWebView>(ui::Rect(0, 0, 320, 480));
  auto push = [&](const std::string& u) { view->pushModule(net::URLRequest(u)); };
  push("http://a/1");
  push("https://a/2");
  push("about:blank");
  push("ftp://a/3");
  // Taken from the list itself, so the test holds whatever addresses the black list has.
  push(view->moduleStackBlackList()[0]);
  push("HTTP://a/4");
  push("http://a/1");
  std::vector<std::string> urls;
  for (const auto& r : view->moduleStack()) urls.push_back(r.URLString());
  EXPECT_EQ(urls, (std::vector<std::string>{"https://a/2", "HTTP://a/4", "http://a/1"}));
  // A query makes another address; a black-listed page with a query is kept.
  push(view->moduleStackBlackList()[0] + "?x=1");
  // The three pages above and the black-listed address with its query, since the black list
  // compares whole addresses.
  EXPECT_EQ(view->moduleStack().size(), 4u);
  EXPECT_EQ(view->popModule()->URLString(), view->moduleStackBlackList()[0] + "?x=1");
  EXPECT_EQ(*view->currentURL(), "http://a/1");
  // Without history, back pops and answers NO.
  EXPECT_FALSE(view->historyBack());
  EXPECT_EQ(*view->currentURL(), "HTTP://a/4");
  view->popModule();
  view->popModule();
  // The two pops before took the last pages; popping an empty stack answers nothing and leaves no
  // current address.
  EXPECT_FALSE(view->popModule());
  EXPECT_FALSE(view->currentURL());
  EXPECT_EQ(PEXOWebView::stringByDecodingURLFormat("a+b%20c%E4%BD%A0"), "a b c你");
  // These are two of the three bytes of one character, so the whole text fails instead of coming
  // back cut.
  EXPECT_FALSE(PEXOWebView::stringByDecodingURLFormat("%E4%BD"));
}

TEST_F(PexoWebTest, LoadSetsTheDeviceCookieAndKeepsKsussWhenAsked) {
  auto view = PEXOMainWebView::create(ui::Rect(0, 0, 320, 480));
  window->addSubview(view);
  // Both cookies are made alike, so the expiry found below on just one of them comes from the load
  // and not from getCookie.
  auto ksuss = PEXOWebView::getCookie_andValue_andDomain_andPath("ksuss", "t1", "127.0.0.1", "/");
  auto other = PEXOWebView::getCookie_andValue_andDomain_andPath("B", "t2", "127.0.0.1", "/");
  view->load_cookies_persistentKsuss(peer.mobile("/wendrel/login"), {ksuss, other}, true);
  ASSERT_TRUE(drv::pumpUntil([&] { return !view->isLoading(); }));
  std::map<std::string, net::Cookie> jar;
  // The jar may hold other cookies for this host; only the three of interest are collected, and
  // cuid was never passed in.
  for (const auto& c : net::CookieStorage::shared().cookiesForURL(peer.mobile("/")))
    if (c.name == "cuid" || c.name == "ksuss" || c.name == "B") jar[c.name] = c;
  ASSERT_EQ(jar.size(), 3u);
  EXPECT_EQ(jar["cuid"].value, *PEXOLoginShareService::sharedInstance()->PEXOUDID());
  ASSERT_TRUE(jar["ksuss"].expiresDate);
  // 94608000 seconds are 1095 days of 86400 seconds, three years of 365 days. The 60 seconds allow
  // for the time between the load and this check.
  EXPECT_NEAR(*jar["ksuss"].expiresDate - fnd::nowEpochSeconds(), 94608000, 60);
  // Keeping applies to ksuss alone; another cookie of the same load stays a session cookie.
  EXPECT_FALSE(jar["B"].expiresDate);
  // The page's own load went through the delegate and onto the stack.
  EXPECT_EQ(*view->currentURL(), peer.mobile("/wendrel/login"));
  EXPECT_TRUE(view->viewLoaded());
}

TEST_F(PexoWebTest, SessionCookiesGoOverTLSOnlyAndNeverToScripts) {
  // Hosts under one main cookie domain, the pages over https.
  std::string mainDomain = fnd::Settings::stringForKey("PEXO_MAIN_COOKIE_DOMAIN");
  // Names under .invalid are reserved and never resolve, so no page can load; the test reads only
  // the cookies that the loads leave behind.
  fnd::Settings::override("PEXO_MAIN_COOKIE_DOMAIN", "fq.invalid");
  fnd::Settings::override("PEXO_MOBILE_HOST", "https://m.fq.invalid");
  fnd::Settings::override("PEXO_ACCOUNT_HOST", "https://accounts.fq.invalid");
  auto view = PEXOMainWebView::create(ui::Rect(0, 0, 320, 480));
  window->addSubview(view);
  ASSERT_TRUE(view->loadModifyPasswordURLWithKsuss_persistentKsuss_callback("tok", true, nullptr));
  // The bind page takes its mkey and app id from the parameter manager, so both have to be set
  // before the load below.
  PEXOLoginParamManager::sharedInstance()->setMkey("mk");
  PEXOLoginParamManager::sharedInstance()->setWxAppId("wx2");
  view->loadWeiXinBindURLWithCode("c");
  // The result is ignored on purpose: the load cannot succeed, and the pump only waits for it to
  // end.
  drv::pumpUntil([&] { return !view->isLoading(); });
  // Asks the storage what it would send to an address, so the domain, path and secure rules are
  // applied as for a real request.
  auto sent = [](const std::string& url) {
    std::map<std::string, net::Cookie> jar;
    for (const auto& c : net::CookieStorage::shared().cookiesForURL(url)) jar[c.name] = c;
    return jar;
  };
  // The probe: a plain http host under the domain gets no session token.
  auto plain = sent("http://static.fq.invalid/");
  EXPECT_FALSE(plain.count("KSUSS"));
  EXPECT_TRUE(sent("http://m.fq.invalid/").empty());
  EXPECT_TRUE(sent("http://accounts.fq.invalid/").empty());
  // Over TLS the pages get them; the tokens are hidden from page scripts.
  auto mobile = sent("https://m.fq.invalid/");
  for (const char* name : {"KSUSS", "BIND_KSUSS", "cuid"}) {
    ASSERT_TRUE(mobile.count(name)) << name;
    // All three cookies are bound to TLS, but only the two tokens are hidden from scripts; cuid
    // stays readable to the page.
    EXPECT_TRUE(mobile[name].secure) << name;
  }
  EXPECT_TRUE(mobile["KSUSS"].HTTPOnly);
  EXPECT_TRUE(mobile["BIND_KSUSS"].HTTPOnly);
  EXPECT_FALSE(mobile["cuid"].HTTPOnly);
  // Making the cookie last must not rebuild it without its secure and HTTPOnly marks.
  EXPECT_TRUE(mobile["KSUSS"].expiresDate);  // kept, with its flags
  // mkey belongs to the account host alone.
  auto account = sent("https://accounts.fq.invalid/ardelin/account/afterauth");
  ASSERT_TRUE(account.count("mkey"));
  EXPECT_TRUE(account["mkey"].secure && account["mkey"].HTTPOnly);
  // Even a subdomain of the account host over https gets no mkey, unlike the tokens, which reach
  // hosts under the main domain.
  EXPECT_FALSE(sent("https://static.accounts.fq.invalid/").count("mkey"));
  // The storage is shared and KSUSS now has an expiry date, so the cookies are removed by domain
  // to keep them out of later tests.
  for (const auto& c : net::CookieStorage::shared().cookies())
    if (c.domain.find("fq.invalid") != std::string::npos) net::CookieStorage::shared().deleteCookie(c);
  fnd::Settings::override("PEXO_MAIN_COOKIE_DOMAIN", mainDomain);
  peer.prepare();
}

TEST_F(PexoWebTest, ClientResultBecomesTheLoginNotificationAndDelegateCall) {
  auto recording = std::make_shared<accounttest::RecordingDelegate>();
  PEXOMainManager::sharedManager()->setDelegate(recording);
  auto mainDelegate = std::make_shared<MainDelegate>();
  Notices notices;
  // Gives each load a new scripted page, so nothing set on the fixture's page reaches these loads.
  ui::WebView::setPageProvider([](const std::string&) { return std::make_shared<ScriptedPage>(); });
  auto view = PEXOMainWebView::create(ui::Rect(0, 0, 320, 480));
  view->mainWebViewDelegate = mainDelegate;
  window->addSubview(view);

  view->load(peer.mobile("/wendrel/client?uid=501&name=%E5%BC%A0"));
  ASSERT_TRUE(drv::pumpUntil([&] { return !view->isLoading(); }));
  EXPECT_TRUE(view->thirdLoginSucceeded());
  ASSERT_EQ(notices.got.size(), 1u);
  EXPECT_EQ(notices.got[0].first, kLoginSucceedNotification);
  auto t = notices.got[0].second;
  ASSERT_TRUE(t);
  EXPECT_EQ(*t->uid, "501");
  EXPECT_EQ(*t->ksuss, "ks-501");
  EXPECT_EQ(*t->displayname, "张");
  EXPECT_EQ(*t->uname, "u501");
  // Reading through the optional requires the field to be set: an empty stoken is a value here,
  // not an absent one.
  EXPECT_EQ(*t->stoken, "");
  EXPECT_EQ(*t->oauthType, "2");
  EXPECT_EQ(*t->app, "Wendrel");
  ASSERT_EQ(loginDelegate->succeeded.size(), 1u);
  // One result goes out in two forms, as a transfer model with the notification and as the API
  // model to the login delegate.
  EXPECT_EQ(*loginDelegate->succeeded[0]->ptoken, "pt-501");
  EXPECT_EQ(mainDelegate->log.back(), "finish net");
  // The façade heard it and told the host.
  ASSERT_FALSE(recording->taken().empty());
  EXPECT_EQ(recording->taken().back().name, "login");

  // A quick login posts the unshared name.
  PEXOMainManager::sharedManager()->quickUserLogin = true;
  view->load(peer.mobile("/wendrel/client?uid=502&name=b"));
  ASSERT_TRUE(drv::pumpUntil([&] { return !view->isLoading(); }));
  EXPECT_EQ(notices.got.back().first, kUnsharedLoginSucceedNotification);
  PEXOMainManager::sharedManager()->quickUserLogin = false;

  // Incomplete results fail with the code's text.
  struct Case {
    std::string query;
    int64_t code;
    std::string message;
  };
  // A result fails when its code is not 0, and the first case lacks a uid as well. Codes with a
  // text of their own get it, and 7 falls back to the general "登录失败".
  for (const Case& c : std::vector<Case>{{"uid=&name=x&code=16", 16, "该第三方帐号已被绑定"},
                                         {"uid=1&name=x&code=15", 15, "当前登录帐号已失效"},
                                         {"uid=1&name=x&code=-1", -1, "未知错误"},
                                         {"uid=1&name=x&code=7", 7, "登录失败"}}) {
    notices.got.clear();
    mainDelegate->errors.clear();
    view->load(peer.mobile("/wendrel/client?" + c.query));
    ASSERT_TRUE(drv::pumpUntil([&] { return !view->isLoading(); }));
    ASSERT_EQ(mainDelegate->errors.size(), 1u) << c.query;
    EXPECT_EQ(mainDelegate->errors[0].code, c.code);
    // The readable text travels in the error's domain field, beside the numeric code.
    EXPECT_EQ(mainDelegate->errors[0].domain, c.message);
    // An incomplete result makes the load itself count as failed, although the page arrived.
    EXPECT_EQ(mainDelegate->log.back(), "fail net");
    ASSERT_EQ(notices.got.size(), 1u);
    EXPECT_EQ(notices.got[0].first, kLoginFailNotification);
    EXPECT_EQ(loginDelegate->failed.back().domain, c.message);
  }

  // The same text on another host is only a page.
  notices.got.clear();
  auto foreign = showPage<PEXOMainWebView>("http://127.0.0.9:1/r", "<body>" + fqpeer::AccountPagesModule::clientResult("9", "x") + "</body>");
  EXPECT_FALSE(foreign->thirdLoginSucceeded());
  EXPECT_TRUE(notices.got.empty());
  // Text before the result hides it.
  auto prefixed = showPage<PEXOMainWebView>(peer.mobile("/r"), "<body>x" + fqpeer::AccountPagesModule::clientResult("9", "x") + "</body>");
  EXPECT_FALSE(prefixed->thirdLoginSucceeded());
  EXPECT_TRUE(notices.got.empty());
}

TEST_F(PexoWebTest, WhiteListTitlesByHostPathAndPort) {
  page->whiteList = R"([{"title":"A","url":"http://h:81/p?x=1"},{"title":"B","url":"https://h:81/p"},)"
                    R"({"title":"C","url":"http://h/q"}])";
  auto view = showPage<PEXOMainWebView>(peer.mobile("/wendrel/login"));
  ASSERT_EQ(view->navWhiteInfo().size(), 3u);
  EXPECT_EQ(view->titleForWhiteListURL("https://h:81/p"), "A");
  EXPECT_EQ(view->titleForWhiteListURL("http://h/q?y"), "C");
  // The port is compared as written: the entry has none, and an explicit 80 does not match it
  // although http means 80.
  EXPECT_FALSE(view->checkInWhiteList("http://h:80/q"));
  EXPECT_FALSE(view->checkInWhiteList("http://h:81/other"));
  // A page without the list empties it.
  page->whiteList.clear();
  // The list belongs to the page on show and is read anew with each load, so titles from an
  // earlier page do not linger.
  view->loadHTMLString_baseURL("<body>n</body>", peer.mobile("/next"));
  ASSERT_TRUE(drv::pumpUntil([&] { return !view->isLoading(); }));
  EXPECT_TRUE(view->navWhiteInfo().empty());
  EXPECT_FALSE(view->checkInWhiteList("https://h:81/p"));
}

TEST_F(PexoWebTest, LoginPluginAnswersAccountsOptionsAndSignIns) {
  auto share = PEXOLoginShareService::sharedInstance();
  // Adds uids 101 to 107, two more than the reply may carry.
  for (int i = 1; i <= 7; ++i) share->addSharedLoginModel(accounttest::account(std::to_string(100 + i), "Other"));
  auto view = showPage<PEXOMainWebView>(peer.mobile("/wendrel/login"));
  Notices notices;

  navigate(*view, "pexo://getAccountsInfo/{}/1");
  auto replies = page->scriptsStartingWith("window.pexo_bridge.callbackSuccess(1, ");
  ASSERT_EQ(replies.size(), 1u);
  // The text up to the parameters is 38 characters long, and the last character is the closing
  // bracket: 38 + 1 = 39 come off the length.
  Value reply = fnd::parseJson(replies[0].substr(38, replies[0].size() - 39)).value;
  ASSERT_TRUE(reply["result"].isString());
  Value list = fnd::parseJson(reply["result"].stringValue()).value;
  // The reply stops at five accounts, 107 down to 103, so 102 and 101 are left out.
  ASSERT_EQ(list.count(), 5u);
  // The newest first.
  EXPECT_EQ(list[0]["uid"].stringValue(), "107");
  EXPECT_EQ(list[4]["uid"].stringValue(), "103");

  // A sign-in the page completed, with its login action info.
  page->scripts.clear();
  std::string xml = "<client><data><res><uid>77</uid><ksuss>k77</ksuss><displayname>D</displayname>"
                    "<ptoken>p</ptoken><accounttype>1</accounttype><ubi>b77</ubi><username>n</username>"
                    "<password>pw</password></res></data></client>";
  // With this flag up, a sign-in completed by the page is posted under the unshared name.
  PEXOMainManager::sharedManager()->quickUserSignUp = true;
  // The XML sits in a JSON string inside an address and is full of slashes, so it is escaped
  // before the callback id is added.
  navigate(*view, "pexo://loginSucceed/" + fnd::text::addPercentEscapes("{\"result\":\"" + xml + "\"}") + "/2");
  PEXOMainManager::sharedManager()->quickUserSignUp = false;
  ASSERT_EQ(notices.got.size(), 1u);
  EXPECT_EQ(notices.got[0].first, kUnsharedLoginSucceedNotification);
  EXPECT_EQ(*notices.got[0].second->app, "Wendrel");
  EXPECT_EQ(*loginDelegate->succeeded.back()->uid, "77");
  EXPECT_EQ(page->scriptsStartingWith("window.pexo_bridge.callbackSuccess(2, {})").size(), 1u);

  // An existing account always posts the shared name.
  notices.got.clear();
  // Raised on purpose: a quick login would post the unshared name, so the shared name below shows
  // that this command pays no heed to the flag.
  PEXOMainManager::sharedManager()->quickUserLogin = true;
  navigate(*view, "pexo://loginWithExistedAccount/{\"uid\":\"103\",\"ksuss\":\"k\",\"displayname\":\"d\"}/3");
  PEXOMainManager::sharedManager()->quickUserLogin = false;
  ASSERT_EQ(notices.got.size(), 1u);
  EXPECT_EQ(notices.got[0].first, kLoginSucceedNotification);

  // Removing a shared account needs its uid.
  page->scripts.clear();
  size_t before = PEXOMainManager::sharedManager()->sharedLoginModelList()->size();
  // Without a uid the command answers with an error and removes nothing; the count below falls by
  // exactly one, for the second command.
  navigate(*view, "pexo://action_remove_share_account/{}/4");
  navigate(*view, "pexo://action_remove_share_account/{\"uid\":\"107\"}/5");
  EXPECT_EQ(page->scriptsStartingWith("window.pexo_bridge.callbackError(4, ").size(), 1u);
  EXPECT_EQ(page->scriptsStartingWith("window.pexo_bridge.callbackSuccess(5, ").size(), 1u);
  auto left = PEXOMainManager::sharedManager()->sharedLoginModelList();
  ASSERT_TRUE(left);
  EXPECT_EQ(left->size(), before - 1);

  // No preset number: an empty result.
  page->scripts.clear();
  navigate(*view, "pexo://get_preset_phone_number/{}/6");
  EXPECT_EQ(page->scriptsStartingWith("window.pexo_bridge.callbackSuccess(6, {})").size(), 1u);
  bool switched = false;
  // The block refers to a local variable and the manager outlives this test, so it is cleared
  // again below.
  PEXOLoginManager::sharedManager()->switchToNativeInterfaceForLoginBlock = [&] { switched = true; };
  navigate(*view, "pexo://action_share_accounts_view_btn_clicked/{}/7");
  EXPECT_TRUE(switched);
  PEXOLoginManager::sharedManager()->switchToNativeInterfaceForLoginBlock = nullptr;
}

namespace {
// Plays the host's side: it supplies the app id, scope and bind type by key, and collects the
// outcomes it is told.
struct HostWeiXin : PEXOPlugin, PEXOWeiXinHostPlugin {
  std::map<std::string, std::string> values;
  std::vector<Value> outcomes;
  bool takesOutcome = true;
  std::string valueForKey(const std::string& key) const override {
    auto it = values.find(key);
    // An absent key reads as "", the same as an empty value.
    return it == values.end() ? "" : it->second;
  }
  bool PEXOHandleWeiXinLogin(const Value& v) override {
    if (!takesOutcome) return false;
    outcomes.push_back(v);
    return true;
  }
};
}  // namespace

TEST_F(PexoWebTest, WeiXinPluginAsksForTheKeyAndTellsTheHost) {
  // Registered before the host plug-in is added, and taken out at the end because the registry is
  // shared by the whole process.
  fnd::ClassRegistry::shared().registerDefault<PEXOPlugin, HostWeiXin>("PEXOWeiXinSSOLoginPlugin");
  auto view = showPage<PEXOMainWebView>(peer.mobile("/wendrel/login"));
  auto host = std::make_shared<HostWeiXin>();
  view->addPlugin(host);
  // Adding one plug-in leaves two: the kit's own stands behind the host's. The count is asserted
  // because the next line reads index 1.
  ASSERT_EQ(view->plugins().size(), 2u);
  EXPECT_TRUE(std::dynamic_pointer_cast<PEXOInternalWeiXinPlugin>(view->plugins()[1]));

  struct Case {
    std::string appId;
    int64_t code;
    bool pageReply;
  };
  // An app id the service knows gives code 0 and a state, an unknown one gives 1, and an empty one
  // gives 3 without any reply to the page.
  for (const Case& c : std::vector<Case>{{"wx1", 0, true}, {"wx-none", 1, true}, {"", 3, false}}) {
    host->outcomes.clear();
    page->scripts.clear();
    host->values = {{"wxAppId", c.appId}, {"wxScope", "snsapi_userinfo"}, {"bindType", "1"}};
    navigate(*view, "pexo://action_social_weixin_sso/{}/9");
    // The outcome can depend on a request to the service, so the test waits for the host to be
    // told and not just for the navigation.
    ASSERT_TRUE(drv::pumpUntil([&] { return !host->outcomes.empty(); })) << c.appId;
    EXPECT_EQ(host->outcomes[0]["errCode"].integerValue(), c.code) << c.appId;
    EXPECT_EQ(page->scriptsStartingWith("window.pexo_bridge.callbackSuccess(9, ").size(), c.pageReply ? 1u : 0u);
    if (c.code == 0) {
      EXPECT_EQ(host->outcomes[0]["state"].stringValue(), "mk-wx1");
      EXPECT_EQ(host->outcomes[0]["errMsg"].stringValue(), "所有信息正常，可发起微信登录");
    }
  }
  // The service out of reach.
  host->outcomes.clear();
  host->values["wxAppId"] = "wx2";
  // Only the start of the sign-in is refused; the page already loaded stays usable, so the failure
  // is reported as code 2.
  peer.peer.fault("PEXO_ACCOUNT_HOST", "/ardelin/account/startlogin", fqpeer::Fault::refuse());
  navigate(*view, "pexo://action_social_weixin_sso/{}/9");
  ASSERT_TRUE(drv::pumpUntil([&] { return !host->outcomes.empty(); }));
  EXPECT_EQ(host->outcomes[0]["errCode"].integerValue(), 2);
  EXPECT_EQ(host->outcomes[0]["errMsg"].stringValue(), "网络错误，请稍后再试");
  // Code 0 reports nothing; a code above 4 reports nil.
  auto wrapper = std::dynamic_pointer_cast<PEXOInternalWeiXinPlugin>(view->plugins()[1]);
  host->outcomes.clear();
  wrapper->handleFailureWithErrorCode(0);
  EXPECT_TRUE(host->outcomes.empty());
  wrapper->handleFailureWithErrorCode(4);
  wrapper->handleFailureWithErrorCode(5);
  // Three calls give two outcomes. Code 5 still reaches the host, with a null value, so a host has
  // to expect an outcome without fields.
  ASSERT_EQ(host->outcomes.size(), 2u);
  EXPECT_EQ(host->outcomes[0]["errMsg"].stringValue(), "未知错误");
  EXPECT_TRUE(host->outcomes[1].isNull());

  // The binding page carries its values encoded, with the mkey cookie.
  PEXOLoginParamManager::sharedInstance()->setMkey("m&k=1");
  view->loadWeiXinBindURLWithCode("c/d?e");
  std::string url = view->request().URLString();
  EXPECT_NE(url.find("?display=native&code=c%2Fd%3Fe&mkey=m%26k%3D1&appid=wx2"), std::string::npos) << url;
  fnd::ClassRegistry::shared().unregisterClass("PEXOWeiXinSSOLoginPlugin");
}

TEST_F(PexoWebTest, HostLoadsReadNormalisationPasswordAndVerificationResults) {
  // Returns the fixture's page for each load, so setting page->body decides what the next load
  // shows.
  ui::WebView::setPageProvider([this](const std::string&) { return page; });
  auto view = PEXOMainWebView::create(ui::Rect(0, 0, 320, 480));
  window->addSubview(view);
  // An empty token is refused at once with NO, before any page is loaded.
  EXPECT_FALSE(view->loadAccountNormalizationURLWithKsuss_callback("", nullptr));
  EXPECT_FALSE(view->loadModifyPasswordURLWithKsuss_persistentKsuss_callback("", true, nullptr));

  // Normalisation: an errno other than 0 is an error, else the model.
  std::vector<std::pair<std::shared_ptr<PEXOLoginModel>, std::optional<PEXOErrorObject>>> results;
  ASSERT_TRUE(view->loadAccountNormalizationURLWithKsuss_persistentKsuss_callback(
      "tok", true, [&](std::shared_ptr<PEXOLoginModel> m, std::optional<PEXOErrorObject> e) { results.push_back({m, e}); }));
  ASSERT_TRUE(drv::pumpUntil([&] { return !view->isLoading(); }));
  EXPECT_NE(view->request().URLString().find("&tpl="), std::string::npos);
  bool ksuss = false;
  // Looks at the cookies the request's own address would get, which checks name, value, domain and
  // expiry together.
  for (const auto& c : net::CookieStorage::shared().cookiesForURL(view->request().URLString()))
    ksuss |= c.name == "KSUSS" && c.value == "tok" && c.expiresDate.has_value();
  EXPECT_TRUE(ksuss);
  // The first body carries an errno and must end as an error, the second has none and must end as
  // a model.
  for (const std::string& body : {std::string("<client><data><errno>5</errno><errmsg>E</errmsg></data></client>"),
                                  std::string("<client><data><uid>8</uid><ksuss>k</ksuss></data></client>")}) {
    page->body = body;
    view->loadHTMLString_baseURL("<body></body>", peer.mobile("/v2/"));
    ASSERT_TRUE(drv::pumpUntil([&] { return !view->isLoading(); }));
    drv::pump();
  }
  // Exactly two: the block stays in place for later loads of the view, and the first page, which
  // held no result, did not call it.
  ASSERT_EQ(results.size(), 2u);
  ASSERT_TRUE(results[0].second);
  EXPECT_EQ(results[0].second->code, 5);
  EXPECT_EQ(results[0].second->domain, "E");
  ASSERT_TRUE(results[1].first);
  EXPECT_EQ(*results[1].first->uid, "8");
  // The result has no ptoken element, yet the field is set: what is absent there reads as an empty
  // string.
  EXPECT_EQ(*results[1].first->ptoken, "");

  // Login verification: the JSON-wrapped result signs in; its failure reports the page's errno.
  Notices notices;
  view->loadLoginVerifyWithURLString(peer.mobile("/verify"));
  ASSERT_TRUE(drv::pumpUntil([&] { return !view->isLoading(); }));
  // The JSON text travels escaped inside the page's markup.
  page->body = "<root>{\"data\":{\"xml\":\"&lt;client&gt;&lt;data&gt;&lt;res&gt;&lt;uid&gt;61&lt;/uid&gt;"
               "&lt;ksuss&gt;k61&lt;/ksuss&gt;&lt;displayname&gt;V&lt;/displayname&gt;&lt;/res&gt;&lt;/data&gt;"
               "&lt;/client&gt;\"}}</root>";
  // The view is still in verification mode from the load above. The result lies in layers: the
  // page's text is JSON, and its data.xml holds the "<client>" text, which is read like any other
  // result.
  view->loadHTMLString_baseURL("<body></body>", peer.mobile("/verify/done"));
  ASSERT_TRUE(drv::pumpUntil([&] { return !view->isLoading(); }));
  ASSERT_FALSE(notices.got.empty());
  EXPECT_EQ(notices.got.back().first, kLoginSucceedNotification);
  EXPECT_EQ(*notices.got.back().second->uid, "61");
  page->body = "<root>{\"data\":{\"xml\":\"&lt;client&gt;&lt;data&gt;&lt;errno&gt;12&lt;/errno&gt;&lt;/data&gt;"
               "&lt;/client&gt;\"}}</root>";
  view->loadHTMLString_baseURL("<body></body>", peer.mobile("/verify/done"));
  ASSERT_TRUE(drv::pumpUntil([&] { return !view->isLoading(); }));
  EXPECT_EQ(notices.got.back().first, kLoginFailNotification);
  EXPECT_EQ(loginDelegate->failed.back().code, 12);
  // The result gives an errno but no message, so a standard text stands in while the code 12 is
  // kept.
  EXPECT_EQ(loginDelegate->failed.back().domain, "服务器错误，请重试");

  // The password page: its own return address closes it through the block.
  int closed = 0;
  ASSERT_TRUE(view->loadModifyPasswordURLWithKsuss_persistentKsuss_callback(
      "tok", false, [&](const fnd::Value&, const fnd::Value&) { ++closed; }));
  drv::pump();
  // The configured address may itself contain "modify_pwd", in which case opening it already calls
  // the block; the expected count is worked out from that address.
  EXPECT_EQ(closed, PEXOMainManager::sharedManager()->changePasswordUrl().find("modify_pwd") != std::string::npos ? 1 : 0);
  navigate(*view, peer.mobile("/done?modify_pwd=1"));
  // At least once and not exactly once, since the block may already have run for the opening
  // address.
  EXPECT_GE(closed, 1);
}
