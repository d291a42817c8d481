// The screens' plug-ins and the progress display on the manual clock.
#include <gtest/gtest.h>

#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOHudHelper.h"
#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOPlugins.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginService.h"
#include "platform/foundation/class_registry.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "tests/kits/account/recording_delegate.h"
#include "tests/kits/account/web_test_support.h"

namespace fnd = platform::foundation;
namespace ui = platform::ui;
namespace drv = platform::ui::testing;
using fnd::Value;

namespace {

struct FakeWeibo : PEXOSinaWeiboClient {
  static inline bool succeed = true;
  static inline int logIns = 0;
  std::weak_ptr<PEXOSinaWeiboClientDelegate> delegate;
  std::string scheme;
  void configure(const std::string& key, const std::string&, const std::string&, const std::string& s,
                 std::weak_ptr<PEXOSinaWeiboClientDelegate> d) override {
    scheme = s;
    delegate = d;
  }
  void logOut() override {}
  void logIn() override {
    ++logIns;
    if (auto d = delegate.lock()) succeed ? d->sinaweiboDidLogIn(*this) : d->sinaweibo_logInDidFailWithError(*this);
  }
  std::string accessToken() const override { return "2.00a+b/c=&d"; }
  std::string userID() const override { return "17 12"; }
};

class PexoPluginsTest : public accounttest::FreshStores {
 protected:
  void SetUp() override {
    FreshStores::SetUp();
    peer.prepare();
    clock = std::make_shared<fnd::ManualClock>();
    fnd::setCurrentClock(clock);
    ui::Screen::setBounds(ui::Rect(0, 0, 320, 480));
    window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    root = std::make_shared<ui::ViewController>();
    screen = std::make_shared<ui::ViewController>();
    nav = std::make_shared<ui::NavigationController>(root);
    window->setRootViewController(nav);
    nav->pushViewController_animated(screen, false);
    drv::pump();
    view = PEXOMainWebView::create(ui::Rect(0, 0, 320, 480));
    view->page = page;
    screen->view()->addSubview(view);
    view->loadHTMLString_baseURL("<body>r</body>", peer.mobile("/wendrel/login"));
    drv::pumpUntil([&] { return !view->isLoading(); });
    auto m = PEXOMainManager::sharedManager();
    m->setAppid("1");
    m->setAppkey(fnd::Settings::stringForKey("PEXO_APP_KEY"));
  }
  void TearDown() override {
    view.reset();
    window.reset();
    fnd::RunLoop::main().runUntilIdle();
    fnd::setCurrentClock(nullptr);
    FreshStores::TearDown();
  }
  void navigate(const std::string& url) {
    view->navigate(platform::network::URLRequest(url), ui::WebViewNavigationType::linkClicked);
    drv::pump();
  }
  accounttest::PagesPeer& peer = accounttest::PagesPeer::shared();
  std::shared_ptr<fnd::ManualClock> clock;
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ui::ViewController> root, screen;
  std::shared_ptr<ui::NavigationController> nav;
  std::shared_ptr<accounttest::ScriptedPage> page = std::make_shared<accounttest::ScriptedPage>();
  std::shared_ptr<PEXOMainWebView> view;
};

}  // namespace

TEST_F(PexoPluginsTest, ProgressDisplayHidesByCaption) {
  auto hud = PEXOHudHelper::getInstance();
  ui::View host(ui::Rect(0, 0, 320, 480));
  hud->showHudOnView_caption_image_acitivity_autoHideTime(&host, "a", nullptr, false, 2.0);
  fnd::RunLoop::main().runFor(1000);
  hud->showHudOnView_caption_image_acitivity_autoHideTime(&host, "b", nullptr, false, 2.0);
  fnd::RunLoop::main().runFor(1500);
  ASSERT_TRUE(hud->hud());  // the first timer left "b" alone
  EXPECT_EQ(hud->hud()->labelText, "b");
  fnd::RunLoop::main().runFor(600);
  EXPECT_FALSE(hud->hud());
  // The same caption twice: the first timer hides the second early.
  hud->showHudOnView_caption_image_acitivity_autoHideTime(&host, "c", nullptr, false, 2.0);
  fnd::RunLoop::main().runFor(1000);
  hud->showHudOnView_caption_image_acitivity_autoHideTime(&host, "c", nullptr, false, 2.0);
  fnd::RunLoop::main().runFor(1100);
  EXPECT_FALSE(hud->hud());
  // A loading overlay stays until hidden; hiding twice is harmless.
  hud->showHudOnView_caption_image_acitivity_autoHideTime(&host, std::nullopt, nullptr, true, 0);
  fnd::RunLoop::main().runFor(10000);
  ASSERT_TRUE(hud->hud());
  EXPECT_EQ(hud->hud()->mode, ui::ProgressHUDMode::indeterminate);
  hud->hideHud();
  hud->hideHud();
  EXPECT_TRUE(host.subviews().empty());
}

TEST_F(PexoPluginsTest, FinishPopsThenRepliesAndBackCallsTheScreen) {
  auto control = std::make_shared<PEXOControlPlugin>();
  control->webViewController = screen;
  view->addPlugin(control);
  navigate("pexo://finish//4");
  drv::pump();
  EXPECT_EQ(nav->topViewController(), root.get());
  EXPECT_EQ(page->scriptsStartingWith(R"(window.pexo_bridge.callbackSuccess(4, {"errmsg":"Callback Success...","errno":"0"}))").size() +
                page->scriptsStartingWith(R"(window.pexo_bridge.callbackSuccess(4, {"errno":"0","errmsg":"Callback Success..."}))").size(),
            1u);

  struct Screen : ui::ViewController, PEXONavigableScreen {
    int backs = 0;
    void goBack_(const void*) override { ++backs; }
  };
  auto navigable = std::make_shared<Screen>();
  auto back = std::make_shared<PEXONavPlugin>();
  back->webViewController = navigable;
  view->addPlugin(back);
  page->scripts.clear();
  navigate("pexo://back//5");
  EXPECT_EQ(navigable->backs, 1);
  EXPECT_TRUE(page->scriptsStartingWith("window.pexo_bridge.callback").empty());
}

TEST_F(PexoPluginsTest, DeviceLoginThroughThePageKeepsItsDeviceMark) {
  auto recording = std::make_shared<accounttest::RecordingDelegate>();
  PEXOMainManager::sharedManager()->setDelegate(recording);
  view->addPlugin(std::make_shared<PEXODeviceTokenLoginPlugin>());
  navigate("pexo://loginWithDeviceId//6");
  ASSERT_TRUE(drv::pumpUntil([&] { return !page->scriptsStartingWith("window.pexo_bridge.callback").empty(); }));
  EXPECT_EQ(page->scriptsStartingWith("window.pexo_bridge.callbackSuccess(6").size(), 1u);
  auto current = PEXOMainManager::sharedManager()->currentLoginModel();
  ASSERT_TRUE(current);
  EXPECT_TRUE(PEXODeviceLoginMap::modelFromDeviceLogin(current));
  EXPECT_TRUE(PEXOMainManager::sharedManager()->loginService()->modelFromDeviceLogin(current));
  auto calls = recording->taken();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "login");
  // Any other sign-in of that account drops the mark.
  fnd::NotificationCenter::defaultCenter()->postNotificationName(kLoginSucceedNotification, current);
  EXPECT_FALSE(PEXODeviceLoginMap::modelFromDeviceLogin(current));
  PEXOMainManager::sharedManager()->setDelegate({});
}

TEST_F(PexoPluginsTest, ARegistrationPluginGoneDetachesItsWebView) {
  auto other = PEXOMainWebView::create(ui::Rect(0, 0, 320, 480));
  auto reg = std::make_shared<PEXORegisterPlugin>();
  reg->mainWebView = other;
  ASSERT_TRUE(other->delegate);
  ASSERT_FALSE(other->webViewDelegate.expired());
  reg.reset();
  EXPECT_EQ(other->delegate, nullptr);
  EXPECT_TRUE(other->webViewDelegate.expired());
  EXPECT_TRUE(other->mainWebViewDelegate.expired());
}

TEST_F(PexoPluginsTest, RegistrationChecksEveryFiveSecondsUntilThirtyFive) {
  int verified = 0;
  fnd::NotificationCenter::defaultCenter()->addObserver(this, [&](const fnd::Notification&) { ++verified; },
                                                        kRegistVerifiedNotification);
  auto reg = std::make_shared<PEXORegisterPlugin>();
  reg->webViewController = screen;
  reg->mainWebView = view;
  view->addPlugin(reg);
  auto checks = [&] { return peer.peer.requests("PEXO_ACCOUNT_HOST", "/v2/pexo/smsgetlogin").size(); };

  // The message never arrives: seven checks, then silence.
  navigate("pexo://fastRegister//1");
  auto composer = std::dynamic_pointer_cast<ui::MessageComposeViewController>(nav->presentedViewController());
  ASSERT_TRUE(composer);
  EXPECT_EQ(composer->recipients, std::vector<std::string>{fnd::Settings::stringForKey("PEXO_REG_SMS_NUMBER")});
  EXPECT_NE(reg->smsContent().find(",发送即可注册"), std::string::npos);
  EXPECT_EQ(reg->smsContent().find('-'), 8u);
  // The composer's bar is tinted: its items black, its own colour kept.
  EXPECT_EQ(composer->navigationBar()->tintColor(), ui::Color::black());
  EXPECT_FALSE(composer->navigationBar()->barTintColor);
  composer->send();
  drv::pump();
  EXPECT_TRUE(reg->isChecking());
  EXPECT_EQ(PEXOHudHelper::getInstance()->hud()->labelText, "注册中");
  for (size_t tick = 1; tick <= 8; ++tick) {
    fnd::RunLoop::main().runFor(5000);
    ASSERT_TRUE(drv::pumpUntil([&] { return checks() == std::min<size_t>(tick, 7) && !reg->isChecking() == (tick >= 7) ; }))
        << tick;
  }
  EXPECT_EQ(checks(), 7u);
  EXPECT_EQ(reg->repeatCount(), -5);
  EXPECT_FALSE(PEXOHudHelper::getInstance()->hud());
  EXPECT_EQ(verified, 0);

  // Answered at the first tick: verified after 5 s, the screen popped.
  navigate("pexo://fastRegister//2");
  composer = std::dynamic_pointer_cast<ui::MessageComposeViewController>(nav->presentedViewController());
  ASSERT_TRUE(composer);
  composer->send();
  drv::pump();
  peer.account->markSMSReceived(reg->smsContent());
  fnd::RunLoop::main().runFor(5000);
  ASSERT_TRUE(drv::pumpUntil([&] { return verified == 1; }));
  EXPECT_FALSE(reg->isChecking());
  drv::pump();
  EXPECT_EQ(nav->topViewController(), root.get());
  fnd::NotificationCenter::defaultCenter()->removeObserver(this);
}

TEST_F(PexoPluginsTest, WeiboSignOnShowsItsPageOverTheLastScreenOnly) {
  auto sso = PEXOSinaSSOLoginPlugin::sharedPlugin();
  view->addPlugin(sso);
  // Without the Weibo sign-in kit: the standard error.
  navigate("pexo://action_social_sina_sso//1");
  EXPECT_EQ(page->scriptsStartingWith("window.pexo_bridge.callbackError(1, ").size(), 1u);

  fnd::ClassRegistry::shared().registerDefault<PEXOSinaWeiboClient, FakeWeibo>("SinaWeibo");
  std::vector<std::shared_ptr<PEXOSinaSSOLoginPlugin>> pagesFor;
  PEXOSinaSSOLoginPlugin::setPageMaker([&](std::shared_ptr<PEXOSinaSSOLoginPlugin> p) {
    pagesFor.push_back(p);
    return std::make_shared<ui::ViewController>();
  });
  auto other = std::make_shared<ui::ViewController>();
  sso->loginViewController = screen;
  sso->loginViewController = other;  // the screen that registered last
  nav->pushViewController_animated(other, false);
  drv::pump();
  page->scripts.clear();
  navigate("pexo://action_social_sina_sso//2");
  // Presented by the navigation controller holding that screen.
  EXPECT_TRUE(nav->presentedViewController());
  EXPECT_EQ(pagesFor.size(), 1u);
  EXPECT_EQ(page->scriptsStartingWith("window.pexo_bridge.callbackSuccess(2, ").size(), 1u);
  nav->dismissViewControllerAnimated_completion(false, nullptr);
  drv::pump();

  // Once that screen is gone a sign-in presents nothing and fails.
  nav->popViewControllerAnimated(false);
  other.reset();
  drv::pump();
  page->scripts.clear();
  navigate("pexo://action_social_sina_sso//3");
  EXPECT_EQ(pagesFor.size(), 1u);
  EXPECT_FALSE(nav->presentedViewController());
  EXPECT_EQ(page->scriptsStartingWith("window.pexo_bridge.callbackError(3, ").size(), 1u);
  // A failed sign-in fails the command.
  FakeWeibo::succeed = false;
  sso->loginViewController = screen;
  page->scripts.clear();
  navigate("pexo://action_social_sina_sso//4");
  EXPECT_EQ(page->scriptsStartingWith("window.pexo_bridge.callbackError(4, ").size(), 1u);
  FakeWeibo::succeed = true;
  PEXOSinaSSOLoginPlugin::setPageMaker(nullptr);
  fnd::ClassRegistry::shared().unregisterClass("SinaWeibo");
}
