// The login, registration, social and forget-password screens through the
// ui test driver, on scripted pages from the peer; PNG snapshots of their
// states go to $FQ_ARTIFACTS_DIR (or the temporary folder).
#include <gtest/gtest.h>

#include <cstdlib>

#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOHudHelper.h"
#include "kits/account/PEXOLib/Classes/PEXOScreens/PEXOLoginViewController.h"
#include "kits/account/PEXOLib/Classes/PEXOScreens/PEXOSocialLoginViewController.h"
#include "kits/account/PEXOLib/Classes/PEXOScreens/SinaSSOViewController.h"
#include "kits/account/PEXOLib/Classes/PEXOScreens/PEXOFillUnameViewController.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "kits/account/PEXOLib/Classes/PEXOInterfaceFactory.h"
#include "kits/account/PEXOLib/Classes/PexoError.h"
#include "platform/foundation/class_registry.h"
#include "platform/foundation/notification_center.h"
#include "kits/common/NSString_UrlEncode.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/window.h"
#include "tests/kits/account/recording_delegate.h"
#include "tests/kits/account/second_app_runner.h"
#include "tests/kits/account/screen_fixture.h"
#include "tests/kits/account/web_test_support.h"

namespace fnd = platform::foundation;
namespace ui = platform::ui;
namespace drv = platform::ui::testing;
using accounttest::ScriptedPage;

using PexoScreensTest = accounttest::ScreenTest<false>;

// Each test builds a screen, shows it in a navigation controller, drives its web view with
// navigate and waitLoaded, and then reads back bars, frames, page scripts and delegate calls. The
// peer serves the pages, and its faults produce the slow, refused and error answers. Navigation
// only starts a load, so waitLoaded or a pump comes before anything that depends on the page. The
// main manager, the plug-in singleton, the class registry and the notification center are shared
// by the whole program, so a test that registers something there takes it out again at its end.
TEST_F(PexoScreensTest, LoginScreenLoadsTheLoginPageAndSignsIn) {
  auto recording = std::make_shared<accounttest::RecordingDelegate>();
  PEXOMainManager::sharedManager()->setDelegate(recording);
  // Holding back the login answer gives the checks on the loading state time to run. With once()
  // the delay is used up by the first load.
  peer.peer.fault("PEXO_MOBILE_HOST", "/wendrel/login", fqpeer::Fault::delay(400).once());
  auto screen = std::make_shared<PEXOLoginViewController>();
  auto nav = show(screen);
  auto web = screen->mainWebView();
  // The network load shows the progress display until it ends.
  ASSERT_TRUE(web->isLoading());
  EXPECT_TRUE(PEXOHudHelper::getInstance()->hud());
  snapshot("pexo-login-loading.png");
  waitLoaded(*web);
  EXPECT_FALSE(PEXOHudHelper::getInstance()->hud());
  EXPECT_TRUE(screen->navBar()->isHidden());
  EXPECT_NE(web->request().URLString().find("/wendrel/login"), std::string::npos);
  ASSERT_FALSE(pages.empty());
  EXPECT_FALSE(pages.back()->scriptsStartingWith("window.new_forget_pwd=true;").empty());
  // The plug-ins, in order, after the web view's own.
  ASSERT_EQ(web->plugins().size(), 11u);
  EXPECT_TRUE(std::dynamic_pointer_cast<PEXOControlPlugin>(web->plugins()[1]));
  EXPECT_TRUE(std::dynamic_pointer_cast<PEXODeviceTokenLoginPlugin>(web->plugins().back()));
  snapshot("pexo-login-page.png");

  // "sms" links go to the system.
  navigate(*web, "sms:10690000");
  // The whole list is compared, so a link opened twice would fail here too.
  EXPECT_EQ(ui::Application::sharedApplication().openedURLs(), std::vector<std::string>{"sms:10690000"});

  // The page signs in: the result page reaches the host's delegate.
  navigate(*web, peer.mobile("/wendrel/client?uid=900&name=Ann"));
  waitLoaded(*web);
  auto calls = recording->taken();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().name, "login");
  EXPECT_EQ(*calls.back().model->uid, "900");
  EXPECT_EQ(*PEXOMainManager::sharedManager()->currentLoginModel()->ksuss, "ks-900");
  // The team's second application finds the account among the shared ones.
  std::string bundle = accounttest::makeSecondBundle(root_);
  // This has to follow the sign-in above, because the expected 900 is the uid that sign-in stored.
  EXPECT_EQ(accounttest::runSecondApp(SECOND_APP_PATH, bundle, root_, 3, {"shared"}),
            std::vector<std::string>{"900"});

  // A failed page shows the picture and the bar; back pops the screen.
  peer.peer.fault("PEXO_MOBILE_HOST", "/missing", fqpeer::Fault::refuse());
  // Unlike the login delay, the fault on this path has no once(), so it is not limited to a single
  // load.
  navigate(*web, peer.mobile("/missing"));
  waitLoaded(*web);
  EXPECT_FALSE(screen->notFoundImgView()->isHidden());
  EXPECT_TRUE(web->isHidden());
  EXPECT_FALSE(screen->navBar()->isHidden());
  snapshot("pexo-login-not-found.png");
  // Pages were loaded before the failure, yet back is expected to leave the screen here and not to
  // walk through the page's history.
  drv::tap(*screen->navBar()->backButton());
  drv::pump();
  EXPECT_NE(nav->topViewController(), screen.get());
}

TEST_F(PexoScreensTest, WhiteListedPagesShowTheBarWithTheirTitle) {
  // The list is set before the screen exists, so it is in place for the first page already.
  whiteList = R"([{"title":"帐号设置","url":")" + peer.mobile("/wendrel/settings") + R"("}])";
  auto screen = std::make_shared<PEXOLoginViewController>();
  show(screen);
  auto web = screen->mainWebView();
  waitLoaded(*web);
  EXPECT_TRUE(screen->navBar()->isHidden());
  // The listed address has no query, so a match must not demand that the two addresses are equal.
  navigate(*web, peer.mobile("/wendrel/settings?x=1"));
  waitLoaded(*web);
  EXPECT_FALSE(screen->navBar()->isHidden());
  EXPECT_EQ(screen->navBar()->titleLabel()->text(), "帐号设置");
  // 44 is the height of the bar: with an offset of 20 the page starts at 64, right below it.
  EXPECT_EQ(web->frame().origin.y, screen->upOffset() + 44);
  snapshot("pexo-login-white-listed.png");
  // A page outside the list must take the bar away again, so the state is decided anew for each
  // page.
  navigate(*web, peer.mobile("/wendrel/other"));
  waitLoaded(*web);
  EXPECT_TRUE(screen->navBar()->isHidden());
  // Back on a loaded page walks back through the page's history.
  drv::tap(*screen->navBar()->backButton());
}

TEST_F(PexoScreensTest, StatusStripByVersionNumber) {
  struct Case {
    std::string version;
    double offset;
  };
  // Version 10.0 is the telling case: compared as text it would sort before 7.0 and get offset 0,
  // while compared as numbers it gets 20.
  for (const Case& c : std::vector<Case>{{"6.1", 0}, {"7.0", 20}, {"8.4", 20}, {"10.0", 20}}) {
    // A copy is changed, so the fixture's own profile keeps its version for the next pass.
    auto p = profile;
    p.systemVersion = c.version;
    platform::device::DeviceProfile::setCurrent(p);
    auto screen = std::make_shared<PEXOLoginViewController>();
    show(screen);
    EXPECT_EQ(screen->upOffset(), c.offset) << c.version;
    EXPECT_EQ(screen->mainWebView()->frame().origin.y, c.offset) << c.version;
    // The load ends before this pass's screen is released and the next version is set.
    waitLoaded(*screen->mainWebView());
  }
  EXPECT_EQ(PEXOScreenSupport::compareVersions("10.0", "7.0"), 1);
  // A missing part counts as zero, so 7 and 7.0 are equal.
  EXPECT_EQ(PEXOScreenSupport::compareVersions("7", "7.0"), 0);
  // The first part decides, 6 against 7; the extra third part does not make the version greater.
  EXPECT_EQ(PEXOScreenSupport::compareVersions("6.1.3", "7.0"), -1);
}

TEST_F(PexoScreensTest, SocialCommandsPushTheirScreensAndAnswerAtOnce) {
  auto screen = std::make_shared<PEXOLoginViewController>();
  auto nav = show(screen);
  auto web = screen->mainWebView();
  waitLoaded(*web);
  // The login page is held here because the social screens bring web views of their own, and the
  // answers have to be looked for on the page that sent the command.
  auto page = pages.back();
  struct Case {
    std::string command, title;
  };
  for (const Case& c : std::vector<Case>{{"action_social_sina_weibo_webview", "新浪微博登录"},
                                         {"action_social_qzone_webview", "腾讯QQ登录"},
                                         {"action_social_renren_webview", "人人网登录"},
                                         {"action_social_tx_weibo_webview", "腾讯微博登录"}}) {
    // All four commands use callback number 11, so without this the second pass would find two
    // answers instead of one.
    page->scripts.clear();
    // The address is made of command, arguments and callback number. The arguments are empty,
    // hence the double slash, and 11 comes back as the first argument of callbackSuccess.
    navigate(*web, "pexo://" + c.command + "//11");
    // This is a plain pointer into the navigation stack, so it must not be used after the screen
    // is popped below.
    auto social = dynamic_cast<PEXOSocialLoginViewController*>(nav->topViewController());
    ASSERT_TRUE(social) << c.command;
    EXPECT_EQ(social->navBar()->titleLabel()->text(), c.title);
    // The bar is 320 points wide, its title in the middle.
    EXPECT_EQ(social->navBar()->frame().width(), 320) << c.command;
    EXPECT_EQ(social->navBar()->titleLabel()->center().x, 160) << c.command;
    EXPECT_NE(social->url().find("/ardelin/account/startlogin?display=native&type="), std::string::npos);
    // The social screen is still on top at this point, so the answer does not wait for the user to
    // finish there.
    EXPECT_EQ(page->scriptsStartingWith("window.pexo_bridge.callbackSuccess(11, ").size(), 1u) << c.command;
    if (c.command == "action_social_sina_weibo_webview") snapshot("pexo-social-weibo.png");
    drv::tap(*social->navBar()->backButton());
    drv::pump();
    EXPECT_EQ(nav->topViewController(), screen.get());
  }
  page->scripts.clear();
  navigate(*web, "pexo://action_forget_pwd//12");
  auto* forget = dynamic_cast<PEXOForgetPwdViewController*>(nav->topViewController());
  ASSERT_TRUE(forget);
  EXPECT_EQ(forget->navBar()->frame(), ui::Rect(0, 0, 320, 44));
  // The match includes the payload, so an answer with another result value would not count.
  EXPECT_EQ(page->scriptsStartingWith(R"(window.pexo_bridge.callbackSuccess(12, {"result":1}))").size(), 1u);
  drv::pump();
  snapshot("pexo-forget-password.png");
}

// The login, social and forget-password screens' bars are 320 x 44 on the
// 320-point phone and on a wider one, where the page below takes the
// screen's width.
TEST_F(PexoScreensTest, BarsAre320PointsWideOnEveryScreen) {
  for (const ui::Rect bounds : {ui::Rect(0, 0, 320, 568), ui::Rect(0, 0, 375, 667)}) {
    SCOPED_TRACE(bounds.width());
    // The bounds come first, then a new window: the window from the previous size would not show
    // how the screens lay out at this one.
    ui::Screen::setBounds(bounds);
    window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    auto screen = std::make_shared<PEXOLoginViewController>();
    auto nav = show(screen);
    auto web = screen->mainWebView();
    waitLoaded(*web);
    EXPECT_EQ(screen->navBar()->frame().width(), 320);
    EXPECT_EQ(web->frame().width(), bounds.width());
    for (const char* command : {"action_social_sina_weibo_webview//21", "action_forget_pwd//22"}) {
      navigate(*web, std::string("pexo://") + command);
      // The forget-password screen passes through this cast as well, so it has to remain a
      // subclass of the social one.
      auto* social = dynamic_cast<PEXOSocialLoginViewController*>(nav->topViewController());
      ASSERT_TRUE(social) << command;
      // The frames are read only after a pump, so that the pushed screen has been laid out.
      drv::pump();
      EXPECT_EQ(social->view()->bounds().width(), bounds.width()) << command;
      EXPECT_EQ(social->navBar()->frame().width(), 320) << command;
      // 160 is the middle of the bar, not of the screen, which would be 187.5 at 375 points.
      EXPECT_EQ(social->navBar()->titleLabel()->center().x, 160) << command;
      EXPECT_EQ(social->mainWebView()->frame().width(), bounds.width()) << command;
      // The command still carries its callback number, so only its beginning is compared. The
      // width in the picture's name keeps the two passes from overwriting each other.
      if (std::string(command).rfind("action_forget_pwd", 0) == 0)
        snapshot("pexo-forget-password-" + std::to_string(int(bounds.width())) + ".png");
      // The next command has to start from the login screen again, so this one is removed before
      // the loop goes on.
      nav->popViewControllerAnimated(false);
      drv::pump();
    }
  }
}

TEST_F(PexoScreensTest, RegistrationScreenLoadsTheRegistrationPage) {
  auto screen = std::make_shared<PEXORegViewController>();
  show(screen);
  auto web = screen->mainWebView();
  waitLoaded(*web);
  EXPECT_NE(web->request().URLString().find("#reg"), std::string::npos);
  // The login screen has 11 plug-ins; this one makes do with a much shorter list.
  EXPECT_EQ(web->plugins().size(), 3u);
  // "sms" links are the page's own here.
  navigate(*web, "sms:10690000");
  EXPECT_TRUE(ui::Application::sharedApplication().openedURLs().empty());
  snapshot("pexo-register-page.png");
}

namespace {
// Screens whose view comes with a background of its own.
template <class Screen>
struct GreyViewScreen : Screen {
  // The base runs first so that there is a view to colour. Anything the screen sets after its view
  // is loaded replaces the grey, which is what the test looks for.
  void loadView() override {
    Screen::loadView();
    // The base class depends on the template parameter, so an unqualified view() would not be
    // found.
    Screen::view()->setBackgroundColor(ui::Color::rgba(0.5, 0.5, 0.5, 1));
  }
};
}  // namespace

TEST_F(PexoScreensTest, RegistrationKeepsItsViewsBackgroundAndTheBackTitleShowsWhole) {
  auto login = std::make_shared<GreyViewScreen<PEXOLoginViewController>>();
  show(login);
  // The login screen paints over the grey with white; the registration screen below must leave it
  // alone.
  EXPECT_EQ(login->view()->backgroundColor(), ui::Color::white(1));
  auto reg = std::make_shared<GreyViewScreen<PEXORegViewController>>();
  show(reg);
  EXPECT_EQ(reg->view()->backgroundColor(), ui::Color::rgba(0.5, 0.5, 0.5, 1));

  // "返回" fits the 50-point button beside its 5-point inset: drawn whole.
  reg->showNotFoundView();
  auto* back = reg->navBar()->backButton();
  // The title's frame is set by layout, so layout is forced before it is measured.
  back->layoutIfNeeded();
  auto* title = back->titleLabel();
  // A label narrower than its text needs would cut the title, so the two widths must agree.
  EXPECT_EQ(title->frame().size.width, title->sizeThatFits({0, 0}).width);
  EXPECT_GE(title->frame().x(), 5);
  // Together with the inset this leaves at most 45 points for the title.
  EXPECT_LE(title->frame().maxX(), 50);
  drv::pump();
  snapshot("pexo-register-not-found.png");
}

using accounttest::TokenWeibo;

TEST_F(PexoScreensTest, WeiboSignOnPageReadsTheAccountHostsResultOnly) {
  // The fake client is registered under its class name before the command runs, so that it is
  // there when the plug-in asks for a Weibo client.
  fnd::ClassRegistry::shared().registerDefault<PEXOSinaWeiboClient, TokenWeibo>("SinaWeibo");
  int oauth = 0;
  std::shared_ptr<PEXOLoginModel> got;
  // The block writes to the locals oauth and got by reference, so the observer must be removed
  // before the test returns.
  fnd::NotificationCenter::defaultCenter()->addObserver(
      this,
      [&](const fnd::Notification& n) {
        ++oauth;
        got = n.objectAs<PEXOLoginModel>();
      },
      kOauthLoginNotification);
  auto screen = std::make_shared<PEXOLoginViewController>();
  auto nav = show(screen);
  waitLoaded(*screen->mainWebView());
  navigate(*screen->mainWebView(), "pexo://action_social_sina_sso//3");
  // The sign-on page is presented over the navigation controller, not pushed, so the stack's top
  // would still be the login screen.
  auto page = std::dynamic_pointer_cast<SinaSSOViewController>(nav->presentedViewController());
  ASSERT_TRUE(page);
  // The values travel encoded, the request ends with "&act=optional".
  std::string url = page->requestURL();
  EXPECT_NE(url.find("/ardelin/account/ssologin?tpl="), std::string::npos);
  // (The shared plug-in keeps the first Weibo client it made.)
  auto client = PEXOSinaSSOLoginPlugin::sharedPlugin()->sinaweibo();
  ASSERT_TRUE(client);
  EXPECT_NE(url.find("&type=2&access_token=" + NSString_UrlEncode::urlEncode(client->accessToken()) +
                     "&osuid=" + NSString_UrlEncode::urlEncode(client->userID()) + "&act=optional"),
            std::string::npos)
      << url;
  EXPECT_FALSE(page->loadingLabel()->isHidden());
  snapshot("pexo-weibo-sso-loading.png");

  std::string account = PEXOHosts::host("PEXO_ACCOUNT_HOST", 1);
  // Shows the sign-on page a client result with the given code, as if it came from the address in
  // base. The body is loaded from a string, so no request to that address is needed, and host and
  // path checks can be tried with addresses nobody serves. It returns when the load has ended and
  // its effects were pumped.
  auto result = [&](int code, const std::string& base) {
    std::string body = fqpeer::AccountPagesModule::clientResult("31", "W", code);
    // The body is captured by value because the provider stays installed after this call returns.
    ui::WebView::setPageProvider([body](const std::string&) {
      auto p = std::make_shared<ScriptedPage>();
      p->body = body;
      return p;
    });
    page->webView()->loadHTMLString_baseURL(body, base);
    drv::pumpUntil([&] { return !page->webView()->isLoading(); });
    drv::pump();
  };
  // Another host or path: nothing read.
  result(0, "http://127.0.0.9:1/ardelin/account/ssologin");
  // The right path one level deeper does not count: it has to begin straight after the host, not
  // merely occur in the address.
  result(0, account + "/x/ardelin/account/ssologin");
  EXPECT_EQ(oauth, 0);
  // An error code shows its text and keeps the page.
  result(7, account + "/ardelin/account/finishbind");
  EXPECT_FALSE(page->loadingLabel()->isHidden());
  // The result came from finishbind, so that path is read as well as ssologin.
  EXPECT_EQ(page->loadingLabel()->text(), PexoError::getOauthErrorStrWithCode(7));
  EXPECT_TRUE(nav->presentedViewController());
  // With the account host written without a port, the sign-on page's https
  // address is that host; http on the TLS port is not.
  fnd::Settings::override("PEXO_ACCOUNT_HOST", "http://accounts.example");
  result(0, "http://accounts.example:443/ardelin/account/ssologin");
  // The counter runs from the start of the test, so 0 here also covers the error result before.
  EXPECT_EQ(oauth, 0);
  // Success: one notification with an empty stoken, and the page closes.
  result(0, "https://accounts.example/ardelin/account/ssologin");
  peer.prepare();
  EXPECT_EQ(oauth, 1);
  ASSERT_TRUE(got);
  // The field is dereferenced, so stoken has to be set to an empty string, not left out.
  EXPECT_EQ(*got->stoken, "");
  EXPECT_EQ(*got->uid, "31");
  EXPECT_FALSE(nav->presentedViewController());
  // The page is closed, but the test's own pointer keeps it alive, so its failure handler can be
  // called directly. -1009 is the URL loading code for no internet connection.
  page->webView_didFailLoadWithError(*page->webView(), platform::network::URLError::make(-1009, ""));
  EXPECT_EQ(page->loadingLabel()->text(), "您已经断开网络链接。");
  fnd::NotificationCenter::defaultCenter()->removeObserver(this);
  // The registry outlives the test, so the fake must not stay behind for the next one.
  fnd::ClassRegistry::shared().unregisterClass("SinaWeibo");
  PEXOSinaSSOLoginPlugin::setPageMaker(nullptr);
}

TEST_F(PexoScreensTest, FillUserNameChecksTheFieldAndFillsItIn) {
  auto m = PEXOMainManager::sharedManager();
  m->setAppid("1");
  m->setAppkey(platform::foundation::Settings::stringForKey("PEXO_APP_KEY"));
  fqpeer::AccountModule::Account account;
  account.username = "fill-user";
  account.password = "pw";
  account.displayname = "Dan";
  auto a = peer.account->addAccount(account);
  auto current = std::make_shared<PEXOTOLoginModel>();
  current->uid = a.uid;
  // The peer's sessions are named "ks-" and the uid, as ks-900 for uid 900 in the login test,
  // which ties the later request to this account.
  current->ksuss = "ks-" + a.uid;
  current->displayname = "Dan";
  // The current account is stored before the screen is made, because the label shows its display
  // name.
  PEXOLoginShareService::sharedInstance()->saveCurrentLoginModel(current);
  auto screen = std::make_shared<PEXOFillUnameViewController>();
  auto nav = show(screen);
  EXPECT_EQ(screen->labelLoginUserName()->text(), "当前登录帐号：Dan");
  EXPECT_EQ(screen->labelErrCode()->text(), "此用户名用于展示，填写后无法修改。");
  EXPECT_FALSE(screen->regBtn()->isEnabled());

  // The first character leaves confirm disabled; the second enables it.
  auto field = screen->txtUserName();
  // The characters are typed singly to find the exact point where the button changes.
  ASSERT_TRUE(drv::typeText(*field, "a"));
  EXPECT_FALSE(screen->regBtn()->isEnabled());
  ASSERT_TRUE(drv::typeText(*field, "b"));
  EXPECT_TRUE(screen->regBtn()->isEnabled());
  // At most 25 characters (Chinese ones count one each); more is refused as a whole.
  drv::typeText(*field, "用户名用户名用户名用户名用户名用户名用户名用户名");
  // The field held 2 characters and 24 more are typed, but only 23 fit: seven whole groups of
  // three and two characters of the eighth, 2 + 21 + 2 = 25.
  EXPECT_EQ(field->text(), "ab用户名用户名用户名用户名用户名用户名用户名用户");
  // An insertion at the end would make 26.
  EXPECT_FALSE(field->replaceRange(ui::TextRange{25, 0}, "x"));
  // The length after the change counts, not the inserted text alone: 25 - 1 + 2 = 26 is refused.
  EXPECT_FALSE(field->replaceRange(ui::TextRange{0, 1}, "xy"));
  // 25 - 2 + 1 = 24 is allowed, and this text is the name sent below.
  EXPECT_TRUE(field->replaceRange(ui::TextRange{0, 2}, "z"));
  snapshot("pexo-fill-uname.png");

  // errno 0 is no success: its error text shows.
  peer.peer.fault("PEXO_ACCOUNT_HOST", "/v2/pexo/center/filluname",
                  fqpeer::Fault::replace(fqpeer::Reply::json(R"({"errno":0,"errmsg":"x"})")).once());
  drv::tapText("确定");
  ASSERT_TRUE(drv::pumpUntil([&] { return screen->isInputErr(); }));
  EXPECT_EQ(screen->labelErrCode()->text(), PexoError::getErrorStrWithCode(0));
  // The button must be usable again after an error; the fault was for one request, so the second
  // tap gets the peer's real answer.
  EXPECT_TRUE(screen->regBtn()->isEnabled());
  snapshot("pexo-fill-uname-error.png");

  // Filled in: the message for 2 s and the screen pops.
  drv::tapText("确定");
  ASSERT_TRUE(drv::pumpUntil([&] { return nav->topViewController() != screen.get(); }));
  // The message belongs to the shared helper, not to the screen, so it is still there after the
  // pop.
  ASSERT_TRUE(PEXOHudHelper::getInstance()->hud());
  EXPECT_EQ(PEXOHudHelper::getInstance()->hud()->labelText, "补填用户名成功");
  // The peer finds the account under the typed name, which shows that the name was really stored
  // there.
  EXPECT_TRUE(peer.account->account(field->text()).has_value());
}
