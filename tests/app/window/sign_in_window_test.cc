// A person signs in to the program in its window: from a first start without
// an account, the guide swiped through and the start screen entered, the account
// kit's login page loads from the local service peer in the real web engine;
// the user name and password are typed into the page's fields and its button
// clicked, all with real X input. A wrong password shows the page's error
// and signs nothing in; the right one ends in the kit's success notification
// and the main screen. Signing out and in again, and a social network's
// account bound by one account that the next one on the device does not get.
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/screens/getin/kqw_social_share_view_controller.h"
#include "app/screens/getin/kqw_start_view_controllers.h"
#include "app/screens/getin/kqw_wendrel_login_view_controller.h"
#include "app/shell/kqw_main_view_controller.h"
#include "kits/account/PEXOLib/Classes/PEXOScreens/PEXOSocialLoginViewController.h"
#include "platform/network/cookie_storage.h"
#include "platform/ui/browser_view_controller.h"
#include "platform/ui/tab_bar_controller.h"
#include "tools/peer/account_pages_module.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOMainWebView.h"
#include "kits/social/KSSocialBaseViewController.h"
#include "kits/social/KSSocialShareSDK_Internal.h"
#include "platform/ui/bar_items.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/web/web_engine.h"
#include "tests/app/support/app_session.h"
#include "tests/app/window/window_fixture.h"
#include "tests/support/test_server.h"
#include "tools/peer/account_module.h"

namespace {

using namespace fqtest;
namespace net = platform::network;

class SignInWindowTest : public ProgramWindowTest {
 protected:
  void SetUp() override {
    ProgramWindowTest::SetUp();
    std::string error;
    ASSERT_TRUE(ui::web::installWebEngine(&error)) << error;
    // A first start with no account kept from an earlier test.
    pf::UserDefaults::standard()->removeObjectForKey("EVER-USE");
    PEXOMainManager::sharedManager()->loginShareService()->removeCurrentLoginModel();
  }
  void TearDown() override {
    ProgramWindowTest::TearDown();
    ui::web::uninstallWebEngine();
  }

  // From a first start to the sign-in host: the guide skipped, the start
  // screen entered.
  void ToSignInHost(KQWWendrelLoginViewController** login) {
    KQWStartPageViewController* guide = nullptr;
    ASSERT_TRUE(Until([&] { return (guide = dynamic_cast<KQWStartPageViewController*>(Root())) != nullptr; }));
    const long pages = guide->presentationCountForPageViewController();
    for (long page = 1; page < pages; ++page) {
      Drag(fqtest::NextPageSwipe().from, fqtest::NextPageSwipe().to);
      ASSERT_TRUE(Until([&] { return guide->presentationIndexForPageViewController() == page; })) << page;
    }
    ClickView(*guide->pageviews().back()->skipButtonView());
    KQWStartViewController* start = nullptr;
    ASSERT_TRUE(Until([&] {
      return (start = dynamic_cast<KQWStartViewController*>(guide->presentedViewController().get())) != nullptr;
    }));
    ClickView(*start->enterButton());
    ASSERT_TRUE(Until([&] {
      return Nav() && (*login = dynamic_cast<KQWWendrelLoginViewController*>(Nav()->viewControllers().front().get()));
    })) << Texts();
  }
  // The program launched on a first start and taken to the sign-in host,
  // its login page showing the password form.
  void LaunchToLoginForm(KQWWendrelLoginViewController** login) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(ToSignInHost(login));
    web_ = (*login)->mainWebView();
    ASSERT_TRUE(Until([&] { return LoginFormShown(); }, 20000)) << web_->pageURL();
  }
  // The login page's password form is shown.
  bool LoginFormShown() {
    return web_->viewLoaded() && Js("document.getElementById('login_form') ? "
                                    "getComputedStyle(document.getElementById('login')).display : ''") == "block";
  }
  size_t LoginPageRequests() { return peer_.requests("PEXO_MOBILE_HOST", "/wendrel/login").size(); }

  std::string Js(const std::string& script) { return web_->stringByEvaluatingJavaScriptFromString(script); }
  // The window point at the middle of a page element.
  Point ElementCentre(const std::string& id) {
    const std::optional<Point> p = PageElementCentre(*web_, id);
    if (!p) return Point{};
    ui::Rect f = web_->window()->frame();
    return Point{p->x + f.x(), p->y + f.y()};
  }
  void ClickElement(const std::string& id) {
    Click(ElementCentre(id));
    ASSERT_TRUE(Until([&] { return Js("document.activeElement.id") == id; }, 5000)) << id;
  }
  // Keys as a person types them (ASCII: the keysym is the character).
  void Type(const std::string& text) {
    for (char c : text) {
      x_->tapKey(static_cast<unsigned char>(c));
      Pump(10);
    }
  }
  std::string Value(const std::string& id) { return Js("document.getElementById('" + id + "').value"); }

  // The password form filled as typed and sent.
  void SignInWithPassword(const std::string& user, const std::string& password) {
    ASSERT_NO_FATAL_FAILURE(ClickElement("username"));
    Type(user);
    ASSERT_NO_FATAL_FAILURE(ClickElement("password"));
    Type(password);
    ASSERT_TRUE(Until([&] { return Value("password") == password; }, 5000));
    Click(ElementCentre("login_btn"));
  }
  // An account of its own, registered on the page's "注册"; its uid.
  void RegisterOnThePage(const std::string& user, const std::string& password, std::string* uid) {
    Click(ElementCentre("to_reg"));
    ASSERT_TRUE(Until([&] { return Js("getComputedStyle(document.getElementById('reg')).display") == "block"; },
                      5000));
    ASSERT_NO_FATAL_FAILURE(ClickElement("reg_username"));
    Type(user);
    ASSERT_NO_FATAL_FAILURE(ClickElement("reg_password"));
    Type(password);
    ASSERT_NO_FATAL_FAILURE(ClickElement("reg_password2"));
    Type(password);
    ASSERT_TRUE(Until([&] { return Value("reg_password2") == password; }, 5000));
    Click(ElementCentre("reg_btn"));
    ASSERT_TRUE(Until([&] {
      auto m = PEXOMainManager::sharedManager()->currentLoginModel();
      return m && m->uname == std::optional<std::string>(user);
    }, 15000)) << Js("document.getElementById('reg_error').textContent");
    *uid = PEXOMainManager::sharedManager()->currentLoginModel()->uid.value_or("");
  }
  // The main screen of the account `uid`, then out through the settings'
  // "退出登录": the host is shown again with its login form, empty, in the
  // window.
  void ToMainScreenAndSignOut(KQWWendrelLoginViewController* login, const std::string& uid) {
    KQWMainViewController* main = nullptr;
    ASSERT_NO_FATAL_FAILURE(ToMainScreen(uid, &main));
    ASSERT_NO_FATAL_FAILURE(SignOut(login, main));
  }
  // The main screen of the account `uid`, a phone binding it opened left.
  void ToMainScreen(const std::string& uid, KQWMainViewController** shown) {
    KQWMainViewController* main = nullptr;
    ASSERT_TRUE(Until([&] { return (main = apptest::mainScreenIn(Nav())) != nullptr; }, 20000))
        << Texts() << web_->pageURL() << " [" << Value("username") << "] "
        << Js("document.getElementById('login_error') ? document.getElementById('login_error').textContent : ''");
    auto model = PEXOMainManager::sharedManager()->currentLoginModel();
    ASSERT_TRUE(model);
    EXPECT_EQ(uid, model->uid.value_or(""));
    // A phone binding the main screen opened goes first.
    ASSERT_TRUE(Until([&] { return Nav()->topViewController() == main || Nav()->viewControllers().size() > 2; }));
    Pump(300);
    while (Nav()->topViewController() != main) {
      ui::Button* back = Nav()->navigationBar()->backButton();
      ASSERT_TRUE(back && !back->isHidden()) << Texts();
      const size_t depth = Nav()->viewControllers().size();
      ClickView(*back);
      ASSERT_TRUE(Until([&] { return Nav()->viewControllers().size() < depth; })) << Texts();
    }
    *shown = main;
  }
  // Out through the settings' "退出登录": the host is shown again with its
  // login form, empty, in the window.
  void SignOut(KQWWendrelLoginViewController* login, KQWMainViewController* main) {
    ClickView(*main->tabBar()->tabButtons()[3]);
    ui::View* row = nullptr;
    ASSERT_TRUE(Until([&] { return (row = uit::findByText("退出登录")) != nullptr; })) << Texts();
    ClickView(*row);
    ui::View* out = nullptr;
    ASSERT_TRUE(Until([&] { return (out = uit::findByText("退出")) != nullptr; })) << Texts();
    ClickView(*out);
    ASSERT_TRUE(Until([&] { return Nav()->topViewController() == login; }, 10000)) << Texts();
    EXPECT_FALSE(PEXOMainManager::sharedManager()->currentLoginModel());
    ASSERT_TRUE(Until([&] { return LoginFormShown(); }, 20000)) << web_->pageURL();
    EXPECT_EQ("", Value("username"));
    EXPECT_EQ("", Value("password"));
    ExpectWindowShowsTheScreen("login page after signing out");
    if (const char* dir = std::getenv("FQ_ARTIFACTS_DIR"); dir && *dir)
      uit::screenshot(std::string(dir) + "/signed-out-" + std::to_string(++signOuts_) + ".png");
  }
  int signOuts_ = 0;

  // ---- The social kit's screens, in its own window.
  std::shared_ptr<KSSocialWindow> KitWindow() { return KSSocialBaseViewController::currentWindow(); }
  // The shown view holding `text` in the kit's window, or null.
  ui::View* InKit(const std::string& text) {
    auto w = KitWindow();
    return w && !w->isHidden() ? uit::findByText(text, w.get()) : nullptr;
  }
  // The kit's sign-in page of a social network, loaded in its window.
  ui::WebView* NetworkSignInPage() {
    ui::WebView* page = nullptr;
    Until([&] {
      auto w = KitWindow();
      page = w ? uit::findFirst<ui::WebView>(w.get()) : nullptr;
      return page && !page->isLoading() &&
             page->stringByEvaluatingJavaScriptFromString("document.getElementById('user') ? 'yes' : ''") == "yes";
    }, 20000);
    return page;
  }
  void ClickPageElement(ui::WebView& page, const std::string& id) {
    const std::optional<Point> p = PageElementCentre(page, id);
    ASSERT_TRUE(p) << id;
    ui::Rect f = page.window()->frame();
    Click(Point{p->x + f.x(), p->y + f.y()});
    ASSERT_TRUE(Until([&] { return page.stringByEvaluatingJavaScriptFromString("document.activeElement.id") == id; },
                      5000)) << id;
  }
  // The network's account `user` signed in on its page, as typed.
  void SignInToNetwork(ui::WebView& page, const std::string& user) {
    ASSERT_NO_FATAL_FAILURE(ClickPageElement(page, "user"));
    Type(user);
    ASSERT_NO_FATAL_FAILURE(ClickPageElement(page, "password"));
    Type("pw-" + user);
    ASSERT_TRUE(Until([&] {
      return page.stringByEvaluatingJavaScriptFromString("document.getElementById('password').value") == "pw-" + user;
    }, 5000));
    x_->tapKey(XK_Return);
  }
  // A view of the main screen's own window shown with `text`, scrolled into
  // the window by the wheel when it lies below it.
  ui::View* OnScreen(const std::string& text) {
    ui::View* v = nullptr;
    if (!Until([&] { return (v = uit::findByText(text, delegate_->window.get())) != nullptr; }, 8000)) return nullptr;
    const double bottom = delegate_->window->bounds().height();
    for (int i = 0; i < 20 && Centre(*v).y > bottom - 30; ++i) {
      MoveTo(Point{Centre(*v).x, bottom / 2});
      x_->button(5, true);
      x_->button(5, false);
      Pump(60);
    }
    return v;
  }
  // The terms the main screen shows first accepted, and a phone binding
  // that came after them left.
  void AcceptTerms(KQWMainViewController& main) {
    Pump(300);
    if (!main.lawView()) return;
    ClickView(*main.btnAccetp());
    ASSERT_TRUE(Until([&] { return !main.lawView(); })) << Texts();
    Pump(600);
    while (Nav()->topViewController() != &main) {
      ui::Button* back = Nav()->navigationBar()->backButton();
      ASSERT_TRUE(back && !back->isHidden()) << Texts();
      const size_t depth = Nav()->viewControllers().size();
      ClickView(*back);
      ASSERT_TRUE(Until([&] { return Nav()->viewControllers().size() < depth; })) << Texts();
    }
  }
  // 自宅's 社交账号绑定: the binding screen, its switches read.
  KQWSocialShareViewController* ToBindings(KQWMainViewController& main) {
    ClickView(*main.tabBar()->tabButtons()[2]);
    ui::View* row = OnScreen("社交账号绑定");
    if (!row) return nullptr;
    ClickView(*row);
    KQWSocialShareViewController* screen = nullptr;
    Until([&] { return (screen = dynamic_cast<KQWSocialShareViewController*>(Nav()->topViewController())) != nullptr; });
    return screen;
  }
  void BackFromBindings(KQWSocialShareViewController& screen, KQWMainViewController& main) {
    auto item = screen.navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(item && item->customView);
    ClickView(*item->customView);
    ASSERT_TRUE(Until([&] { return Nav()->topViewController() == &main; })) << Texts();
  }
  // 自宅's 分享, the question's 分享, then the platform `name` in the kit's menu.
  void ShareTo(KQWMainViewController& main, const std::string& name) {
    ClickView(*main.tabBar()->tabButtons()[2]);
    ui::View* share = nullptr;
    ASSERT_TRUE(Until([&] { return (share = uit::findByText("分享", delegate_->window.get())) != nullptr; })) << Texts();
    ClickView(*share);
    ui::View* answer = nullptr;
    ASSERT_TRUE(Until([&] {
      auto all = uit::findAll([](ui::View& v) { return uit::textOf(v) == "分享"; });
      for (ui::View* v : all)
        if (v->window() != delegate_->window.get()) answer = v;
      return answer != nullptr;
    })) << Texts();
    ClickView(*answer);
    ui::View* entry = nullptr;
    ASSERT_TRUE(Until([&] { return (entry = InKit(name)) != nullptr; })) << Texts();
    Pump(400);
    ClickView(*entry);
  }

  std::shared_ptr<PEXOMainWebView> web_;
};

TEST_F(SignInWindowTest, APersonTypesIntoTheKitsLoginPageAndSignsIn) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  int succeeded = 0;
  auto observation = pf::NotificationCenter::defaultCenter()->addObserverForName(
      kLoginSucceedNotification, nullptr, [&](const pf::Notification&) { ++succeeded; });
  // The block counts into this test's frame: off the centre when it ends.
  struct Off {
    std::shared_ptr<pf::Observation> o;
    ~Off() { pf::NotificationCenter::defaultCenter()->removeObserver(o); }
  } off{observation};

  KQWWendrelLoginViewController* login = nullptr;
  ASSERT_NO_FATAL_FAILURE(ToSignInHost(&login));
  web_ = login->mainWebView();
  ASSERT_TRUE(web_ && web_->engine());
  // The login page of the peer's account pages, its password form shown.
  ASSERT_TRUE(Until([&] { return LoginFormShown(); }, 20000)) << web_->pageURL();
  EXPECT_EQ(0u, web_->pageURL().rfind(peer_.baseURL("PEXO_MOBILE_HOST") + "/wendrel/login?", 0)) << web_->pageURL();

  // A wrong password: the page says so, nobody is signed in.
  ASSERT_NO_FATAL_FAILURE(ClickElement("username"));
  Type("demo");
  ASSERT_TRUE(Until([&] { return Value("username") == "demo"; }, 5000)) << Value("username");
  ASSERT_NO_FATAL_FAILURE(ClickElement("password"));
  Type("wrong1");
  ASSERT_TRUE(Until([&] { return Value("password") == "wrong1"; }, 5000));
  Click(ElementCentre("login_btn"));
  ASSERT_TRUE(Until([&] { return Js("document.getElementById('login_error').textContent") == "帐号或密码错误"; },
                    10000));
  Pump(300);
  EXPECT_EQ(0, succeeded);
  EXPECT_FALSE(PEXOMainManager::sharedManager()->currentLoginModel());
  EXPECT_EQ(login, Nav()->topViewController());

  // The right one, after the wrong one is taken back key by key.
  ASSERT_NO_FATAL_FAILURE(ClickElement("password"));
  for (int i = 0; i < 6; ++i) x_->tapKey(XK_BackSpace);
  ASSERT_TRUE(Until([&] { return Value("password").empty(); }, 5000)) << Value("password");
  Type("fern2026");
  ASSERT_TRUE(Until([&] { return Value("password") == "fern2026"; }, 5000));
  Click(ElementCentre("login_btn"));
  ASSERT_TRUE(Until([&] { return succeeded == 1; }, 15000)) << web_->pageURL();
  auto model = PEXOMainManager::sharedManager()->currentLoginModel();
  ASSERT_TRUE(model);
  EXPECT_EQ("10001", model->uid);
  EXPECT_EQ("demo", model->uname);
  // The session token the peer issued for this sign-in.
  auto session = peer_.module<fqpeer::AccountModule>("account")->sessionAccount(model->ksuss.value_or(""));
  ASSERT_TRUE(session);
  EXPECT_EQ("10001", session->uid);

  // The sign-in host goes on to the main screen.
  ASSERT_TRUE(Until([&] {
    for (const auto& vc : Nav()->viewControllers())
      if (dynamic_cast<KQWMainViewController*>(vc.get())) return true;
    return false;
  }, 15000)) << Texts();
}

// Signed in, the session token stays the program's: the host's copy of it
// is HttpOnly, so a page of the program's web views on another port of the
// service's host does not read it; a page of that port opened through the
// system goes to the browser screen, which sends it no cookie of the
// program and lets it read none, and whose "完成"/"Done" leads back.
TEST_F(SignInWindowTest, SignedInNoPageOfAnotherPortGetsOrReadsTheSessionToken) {
  pf::UserDefaults::standard()->setObject_forKey(pf::Value(1), "login_already");
  KQWWendrelLoginViewController* login = nullptr;
  ASSERT_NO_FATAL_FAILURE(LaunchToLoginForm(&login));
  ASSERT_NO_FATAL_FAILURE(SignInWithPassword("demo", "fern2026"));
  KQWMainViewController* main = nullptr;
  ASSERT_TRUE(Until([&] { return (main = apptest::mainScreenIn(Nav())) != nullptr; }, 20000)) << Texts();
  const std::string token = PEXOMainManager::sharedManager()->currentLoginModel()->ksuss.value_or("");
  ASSERT_FALSE(token.empty());
  bool kept = false;
  for (const auto& c : net::CookieStorage::shared().cookies())
    if (c.name == "KSUSS") {
      kept = true;
      EXPECT_EQ(token, c.value);
      EXPECT_TRUE(c.HTTPOnly) << c.domain;
    }
  EXPECT_TRUE(kept);

  fqtest::TestServer other;
  other.on("/page", fqtest::Reply::html("<title>page</title><p>another port</p>"));
  // A page in a web view of the program, on the program's cookie jar.
  struct Finish : ui::WebViewDelegate {
    bool done = false;
    void webViewDidFinishLoad(ui::WebView&) override { done = true; }
  } finish;
  auto program = std::make_shared<ui::WebView>(ui::Rect(0, 0, 100, 100));
  program->delegate = &finish;
  delegate_->window->addSubview(program);
  program->loadRequest(net::URLRequest(other.url("/page")));
  ASSERT_TRUE(Until([&] { return finish.done; }, 15000));
  EXPECT_NE(std::string::npos, other.lastRequest("/page").header("Cookie").find("KSUSS="));
  EXPECT_EQ(std::string::npos, program->stringByEvaluatingJavaScriptFromString("document.cookie").find("KSUSS"))
      << program->stringByEvaluatingJavaScriptFromString("document.cookie");
  program->removeFromSuperview();
  program.reset();

  // The same address handed to the system.
  other.clearRequests();
  ASSERT_TRUE(ui::Application::sharedApplication().openURL(other.url("/page")));
  ui::BrowserViewController* browser = nullptr;
  ASSERT_TRUE(Until([&] {
    ui::ViewController* top = Root();
    while (top->presentedViewController()) top = top->presentedViewController().get();
    browser = dynamic_cast<ui::BrowserViewController*>(top);
    return browser && !browser->webView()->pageURL().empty() && !browser->webView()->isLoading();
  }, 15000)) << Texts();
  ASSERT_EQ(1u, other.requests().size());
  EXPECT_FALSE(other.requests()[0].hasHeader("Cookie")) << other.requests()[0].header("Cookie");
  EXPECT_EQ("", browser->webView()->stringByEvaluatingJavaScriptFromString("document.cookie"));
  EXPECT_EQ("127.0.0.1:" + std::to_string(other.port()), browser->hostLabel()->text());
  ExpectWindowShowsTheScreen("browser screen");
  if (const char* dir = std::getenv("FQ_ARTIFACTS_DIR"); dir && *dir)
    uit::screenshot(std::string(dir) + "/browser-over-main.png");
  ClickView(*browser->doneButton());
  ASSERT_TRUE(Until([&] { return !Root()->presentedViewController(); })) << Texts();
  // The program's session is as it was.
  EXPECT_NE(std::string::npos,
            net::CookieStorage::shared().cookieHeaderForURL(*net::URL::parse(other.url("/"))).find("KSUSS=" + token));

  // A person's way to such a page: the settings' notice with a link, a page
  // of the service's own host, which the program's requests send the token.
  // A phone binding the main screen opened goes first.
  while (Nav()->topViewController() != main) {
    ui::Button* back = Nav()->navigationBar()->backButton();
    ASSERT_TRUE(back && !back->isHidden()) << Texts();
    const size_t depth = Nav()->viewControllers().size();
    ClickView(*back);
    ASSERT_TRUE(Until([&] { return Nav()->viewControllers().size() < depth; })) << Texts();
  }
  ClickView(*main->tabBar()->tabButtons()[3]);
  ui::View* row = nullptr;
  ASSERT_TRUE(Until([&] { return (row = uit::findByText("通知")) != nullptr; })) << Texts();
  ClickView(*row);
  ui::View* notice = nullptr;
  ASSERT_TRUE(Until([&] { return (notice = uit::findByText("活动")) != nullptr; }, 10000)) << Texts();
  const size_t asked = peer_.requests("FERNQUILL_HOST", "/fernquill/n/activity").size();
  ClickView(*notice);
  browser = nullptr;
  ASSERT_TRUE(Until([&] {
    browser = dynamic_cast<ui::BrowserViewController*>(Root()->presentedViewController().get());
    return browser && !browser->webView()->pageURL().empty() && !browser->webView()->isLoading();
  }, 15000)) << Texts();
  auto activity = peer_.requests("FERNQUILL_HOST", "/fernquill/n/activity");
  ASSERT_EQ(asked + 1, activity.size());
  EXPECT_FALSE(activity.back().hasHeader("Cookie")) << activity.back().header("Cookie");
  EXPECT_EQ("", browser->webView()->stringByEvaluatingJavaScriptFromString("document.cookie"));
  ExpectWindowShowsTheScreen("notice's page in the browser screen");
  if (const char* dir = std::getenv("FQ_ARTIFACTS_DIR"); dir && *dir)
    uit::screenshot(std::string(dir) + "/browser-notice.png");
  ClickView(*browser->doneButton());
  ASSERT_TRUE(Until([&] { return !Root()->presentedViewController(); })) << Texts();
}

// Signing out and in again, all in the window: demo with name and password,
// out; an account registered on the page's "注册", out; demo again, out; a
// social network's account, out. Each time the host's login page is back
// with its form empty, and the page takes what is typed.
TEST_F(SignInWindowTest, SigningOutLeavesALoginPageThatSignsInAnotherAccountAndTheFirstAgain) {
  pf::UserDefaults::standard()->setObject_forKey(pf::Value(1), "login_already");
  KQWWendrelLoginViewController* login = nullptr;
  ASSERT_NO_FATAL_FAILURE(LaunchToLoginForm(&login));

  ASSERT_NO_FATAL_FAILURE(SignInWithPassword("demo", "fern2026"));
  ASSERT_NO_FATAL_FAILURE(ToMainScreenAndSignOut(login, "10001"));

  // An account of its own, registered on the page.
  std::string registered;
  ASSERT_NO_FATAL_FAILURE(RegisterOnThePage("xiaoli01", "secret88", &registered));
  EXPECT_NE("10001", registered);
  ASSERT_NO_FATAL_FAILURE(ToMainScreenAndSignOut(login, registered));

  // The first account again.
  ASSERT_NO_FATAL_FAILURE(SignInWithPassword("demo", "fern2026"));
  ASSERT_NO_FATAL_FAILURE(ToMainScreenAndSignOut(login, "10001"));

  // A social network's account, typed on the network's page.
  Js("(function(){var a=document.querySelectorAll('.social a');for(var i=0;i<a.length;++i)"
     "if(a[i].textContent=='新浪微博')a[i].id='to_sina';})()");
  Click(ElementCentre("to_sina"));
  PEXOSocialLoginViewController* social = nullptr;
  ASSERT_TRUE(Until([&] { return (social = dynamic_cast<PEXOSocialLoginViewController*>(Nav()->topViewController())); },
                    10000)) << Texts();
  auto page = social->mainWebView();
  auto field = [&](const std::string& name) {
    return Until([&] {
      return page->viewLoaded() &&
             page->stringByEvaluatingJavaScriptFromString("document.getElementsByName('" + name + "').length") == "1";
    }, 20000);
  };
  ASSERT_TRUE(field("user")) << page->pageURL();
  auto clickNamed = [&](const std::string& name) {
    std::string id = page->stringByEvaluatingJavaScriptFromString(
        "(function(){var e=document.getElementsByName('" + name + "')[0];e.id='fq_" + name + "';return e.id;})()");
    std::optional<Point> p = PageElementCentre(*page, id);
    ASSERT_TRUE(p);
    ui::Rect f = page->window()->frame();
    Click(Point{p->x + f.x(), p->y + f.y()});
    ASSERT_TRUE(Until([&] { return page->stringByEvaluatingJavaScriptFromString("document.activeElement.id") == id; },
                      5000));
  };
  ASSERT_NO_FATAL_FAILURE(clickNamed("user"));
  Type("ann");
  ASSERT_NO_FATAL_FAILURE(clickNamed("password"));
  Type(fqpeer::AccountPagesModule::oauthPassword("ann"));
  x_->tapKey(XK_Return);
  ASSERT_TRUE(Until([&] {
    auto m = PEXOMainManager::sharedManager()->currentLoginModel();
    return m && m->displayname == std::optional<std::string>("ann");
  }, 20000)) << page->pageURL();
  ASSERT_NO_FATAL_FAILURE(
      ToMainScreenAndSignOut(login, PEXOMainManager::sharedManager()->currentLoginModel()->uid.value_or("")));
}

// Account A binds its Weibo account (新浪微博 in 社交账号绑定, signed in on
// the network's page) and sees it in the share editor; after 退出登录 the
// account B registered next finds nothing of it: 新浪微博 off, and the
// share editor asks B to sign in to the network.
TEST_F(SignInWindowTest, ASocialAccountBoundByOneAccountIsNotTheNextOnes) {
  KQWWendrelLoginViewController* login = nullptr;
  ASSERT_NO_FATAL_FAILURE(LaunchToLoginForm(&login));
  ASSERT_NO_FATAL_FAILURE(SignInWithPassword("demo", "fern2026"));
  KQWMainViewController* main = nullptr;
  ASSERT_NO_FATAL_FAILURE(ToMainScreen("10001", &main));
  ASSERT_NO_FATAL_FAILURE(AcceptTerms(*main));

  // A binds 新浪微博 as the network's account "ann".
  KQWSocialShareViewController* bindings = ToBindings(*main);
  ASSERT_TRUE(bindings) << Texts();
  ui::Switch* weibo = bindings->switchFor("sinaweibo");
  ASSERT_TRUE(weibo);
  ASSERT_FALSE(weibo->isOn());
  ClickView(*weibo);
  ui::WebView* page = NetworkSignInPage();
  ASSERT_TRUE(page) << Texts();
  ASSERT_NO_FATAL_FAILURE(SignInToNetwork(*page, "ann"));
  ASSERT_TRUE(Until([&] { return weibo->isOn(); }, 20000)) << Texts();
  ASSERT_TRUE(Until([&] { return !KitWindow() || KitWindow()->isHidden(); })) << Texts();
  EXPECT_TRUE(KSSocialShareSDK_Internal::isAccessTokenValidWithShareType("sinaweibo"));
  ASSERT_NO_FATAL_FAILURE(BackFromBindings(*bindings, *main));
  // A's share editor posts as "ann".
  ASSERT_NO_FATAL_FAILURE(ShareTo(*main, "新浪微博"));
  ASSERT_TRUE(Until([&] { return InKit("ann") != nullptr; }, 10000)) << Texts();
  ExpectWindowShowsTheScreen("A's share editor");
  ui::View* cancel = InKit("取消");
  ASSERT_TRUE(cancel);
  ClickView(*cancel);
  ASSERT_TRUE(Until([&] { return !KitWindow() || KitWindow()->isHidden(); })) << Texts();

  // Out, and B registered.
  ASSERT_NO_FATAL_FAILURE(SignOut(login, main));
  std::string b;
  ASSERT_NO_FATAL_FAILURE(RegisterOnThePage("xiaoli02", "secret88", &b));
  ASSERT_NE("10001", b);
  ASSERT_NO_FATAL_FAILURE(ToMainScreen(b, &main));
  ASSERT_NO_FATAL_FAILURE(AcceptTerms(*main));

  // B's bindings: every network off.
  bindings = ToBindings(*main);
  ASSERT_TRUE(bindings) << Texts();
  for (const std::string& key : KQWSocialShareViewController::platformKeys())
    EXPECT_FALSE(bindings->switchFor(key)->isOn()) << key;
  ExpectWindowShowsTheScreen("B's bindings");
  ASSERT_NO_FATAL_FAILURE(BackFromBindings(*bindings, *main));
  // B's share editor asks B to sign in to 新浪微博, and names nobody.
  ASSERT_NO_FATAL_FAILURE(ShareTo(*main, "新浪微博"));
  page = NetworkSignInPage();
  ASSERT_TRUE(page) << Texts();
  EXPECT_EQ("", page->stringByEvaluatingJavaScriptFromString("document.getElementById('user').value"));
  EXPECT_FALSE(InKit("ann"));
  EXPECT_FALSE(uit::findByText("ann"));
  ExpectWindowShowsTheScreen("B's share editor");
  if (const char* dir = std::getenv("FQ_ARTIFACTS_DIR"); dir && *dir)
    uit::screenshot(std::string(dir) + "/social-b-share-editor.png");
  KSSocialBaseViewController::closeAll();
}

}  // namespace

// A kept account whose user cannot be loaded: the cover goes and the login
// page, not asked for while the account resumed, loads and shows its form.
TEST_F(SignInWindowTest, AFailedResumeOfAKeptAccountShowsTheLoginPage) {
  ASSERT_TRUE(apptest::keepSignedInAccount(peer_));
  peer_.fault("FERNQUILL_HOST", "/app/appService/getCurrentScore",
              fqpeer::Fault::replace(fqtest::Reply::json(R"({"result":{"result":"Fail","errMsg":"no"}})")));
  ASSERT_NO_FATAL_FAILURE(Launch());
  KQWWendrelLoginViewController* login = nullptr;
  ASSERT_NO_FATAL_FAILURE(ToSignInHost(&login));
  ASSERT_TRUE(Until([&] { return !login->coverView(); }, 15000)) << Texts();
  EXPECT_EQ(login, Nav()->topViewController());
  web_ = login->mainWebView();
  ASSERT_TRUE(Until([&] { return LoginFormShown(); }, 20000)) << web_->pageURL();
  EXPECT_EQ(1u, LoginPageRequests());
  EXPECT_EQ(0u, web_->pageURL().rfind(peer_.baseURL("PEXO_MOBILE_HOST") + "/wendrel/login?", 0)) << web_->pageURL();
  EXPECT_FALSE(PEXOMainManager::sharedManager()->currentLoginModel() == nullptr);
  ExpectWindowShowsTheScreen("login page after a failed resume");
}
