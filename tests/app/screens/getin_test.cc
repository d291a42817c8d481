// Getting in: the first-run guide and start screen, the sign-in host turning
// the account into the service's session, phone binding and social account
// binding, against the local service peer through the ui test driver.
#include <gtest/gtest.h>

#include <array>

#include "platform/ui/testing/audit.h"
#include "app/core/biz_facade.h"
#include "app/core/fq_http_api.h"
#include "app/screens/base/kqw_view_controller.h"
#include "app/screens/getin/kqw_phone_view_controller.h"
#include "app/screens/getin/kqw_social_share_view_controller.h"
#include "app/screens/getin/kqw_start_view_controllers.h"
#include "app/screens/getin/kqw_wendrel_login_view_controller.h"
#include "app/shell/audio_util.h"
#include "app/shell/kqw_main_view_controller.h"
#include "app/shell/storyboards.h"
#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOWebView.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "kits/account/PEXOLib/Classes/PEXOScreens/PEXOFillUnameViewController.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/console.h"
#include "platform/foundation/text.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/storyboard.h"
#include "screens_test_support.h"
#include "tests/app/support/bar_contrast.h"
#include "tools/peer/account_module.h"
#include "tools/peer/service_module.h"

namespace screenstest {
namespace {

const auto* const kPeerEnvironment = ::testing::AddGlobalTestEnvironment(new PeerEnvironment);

#ifdef FQ_SCREENS_PRODUCTION
// The other host set from the start ("revert" flips the bundle's "Offline
// Debug"), before the environment is made.
class ProductionEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    pf::UserDefaults::standard()->setBool_forKey(!pf::Settings::valueForKey("Offline Debug").boolValue() ? false : true,
                                                 "revert");
    ASSERT_TRUE(Env::sharedEnv()->isProd());
  }
};
const auto* const kProductionEnvironment = ::testing::AddGlobalTestEnvironment(new ProductionEnvironment);
#endif
namespace net = platform::network;
using platform::device::DeviceProfile;

void setDevice(double height, const std::string& system) {
  DeviceProfile::update([&](DeviceProfile& p) {
    p.screenBounds.height = height;
    p.systemVersion = system;
  });
  ui::Screen::useDeviceProfile();
}

std::shared_ptr<PEXOTOLoginModel> account(const std::string& uname, const std::string& ksuss = "ksuss-abc",
                                          const std::string& uid = "12345") {
  auto m = std::make_shared<PEXOTOLoginModel>();
  m->uname = uname;
  m->ksuss = ksuss;
  m->uid = uid;
  m->displayname = uname;
  return m;
}

std::shared_ptr<PEXOLoginModel> apiAccount(const std::string& uname, const std::string& ksuss = "ksuss-abc") {
  auto m = std::make_shared<PEXOLoginModel>();
  m->uname = uname;
  m->ksuss = ksuss;
  m->uid = std::string("12345");
  return m;
}

std::vector<net::Cookie> sessionCookies() {
  std::vector<net::Cookie> out;
  for (const auto& c : net::CookieStorage::shared().cookies())
    if (c.name == "KSUSS") out.push_back(c);
  return out;
}

class GetInTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ui::Storyboard::resetRegistry();
    app::shell::registerApplicationStoryboards();
    setDevice(568, "8.0");
    defaults()->removeObjectForKey("SMS-INTERVAL");
    defaults()->removeObjectForKey("EVER-USE");
    net::CookieStorage::shared().deleteAllCookies();
    // The sessions the accounts below hold, as the account service issued them.
    for (const char* token : {"ksuss-abc", "ksuss-new"})
      peer().module<fqpeer::AccountModule>("account")->sessionForTesting("12345", token);
    PEXOMainManager::sharedManager()->loginShareService()->removeCurrentLoginModel();
    Env::sharedEnv()->setDeviceToken(std::nullopt);
    Env::sharedEnv()->setPushModel(nullptr);
    Env::sharedEnv()->setBindPhone("");
  }
  void TearDown() override {
    KQWSocialShareViewController::resetAccounts();
    PEXOMainManager::sharedManager()->loginShareService()->removeCurrentLoginModel();
    ScreenTest::TearDown();
  }
  // The sign-in host as the root's "mainbase" navigation controller makes it.
  KQWWendrelLoginViewController* openHost(bool run = true) {
    auto board = ui::Storyboard::storyboardWithName_bundle("Main_iPhone");
    mainbase_ = std::dynamic_pointer_cast<ui::NavigationController>(board->instantiateViewControllerWithIdentifier("mainbase"));
    window_->setRootViewController(mainbase_);
    mainbase_->view();
    if (run) uit::pump();
    return dynamic_cast<KQWWendrelLoginViewController*>(mainbase_->viewControllers().front().get());
  }
  KQWMainViewController* waitForMain() {
    KQWMainViewController* main = nullptr;
    uit::pumpUntil([&] {
      main = mainbase_ ? dynamic_cast<KQWMainViewController*>(mainbase_->topViewController()) : nullptr;
      if (main) statusAtSegue_ = ui::ProgressDisplay::status();
      return main != nullptr;
    });
    uit::pump();
    return main;
  }
  std::shared_ptr<ui::NavigationController> mainbase_;
  std::string statusAtSegue_;
};

// ---- Start and guide pages

TEST_F(GetInTest, FirstStartGuidesThroughThreePagesToTheStartScreenWhoseEnterEndsTheFirstRun) {
  auto guideScreen = ui::Storyboard::storyboardWithName_bundle("Startup")->instantiateInitialViewController();
  auto* guide = dynamic_cast<KQWStartPageViewController*>(guideScreen.get());
  ASSERT_TRUE(guide);
  window_->setRootViewController(guideScreen);
  uit::pump();
  ASSERT_EQ(guide->presentationCountForPageViewController(), 3);
  EXPECT_EQ(guide->presentationIndexForPageViewController(), 0);
  // The pages' skip buttons, "aaa" on the second; each shows its dots; no
  // page has an entry of its own: the skip buttons lead on.
  const char* skips[] = {"跳过", "aaa", "跳过"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto& page = *guide->pageviews()[size_t(i)];
    page.view();
    EXPECT_EQ(page.skipButtonView()->titleForState(ui::ControlStateNormal), skips[i]);
    ASSERT_TRUE(page.pageControl());
    EXPECT_EQ(page.pageControl()->numberOfPages(), 3);
    EXPECT_EQ(page.pageControl()->currentPage(), i);
    EXPECT_FALSE(uit::findByText("立即进入", page.view().get()));
  }
  // The third page shows the default avatar.
  const ui::ImagePtr avatar = KQWResourceImage("default_avatar");
  ASSERT_TRUE(avatar && guide->pageviews()[2]->image);
  EXPECT_EQ(guide->pageviews()[2]->image->rgba(), avatar->rgba());
  EXPECT_NE(guide->pageviews()[0]->image, guide->pageviews()[1]->image);
  // The first two are drawn pictures, 2× on this 2× screen: the headline's
  // green below the illustration, the page's light ground at its edges.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const ui::ImagePtr& picture = guide->pageviews()[size_t(i)]->image;
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), (ui::Size{320, 480}));
    EXPECT_EQ(picture->pixelWidth(), int(320 * ui::Screen::scale()));
    auto rgb = [&](double x, double y) {
      const uint32_t p = picture->pixelAt(int(x * picture->scale()), int(y * picture->scale()));
      return std::array<int, 3>{int(p >> 24), int((p >> 16) & 0xFF), int((p >> 8) & 0xFF)};  // 0xRRGGBBAA
    };
    const auto ground = rgb(4, 470);
    EXPECT_GT(ground[1], ground[0]);  // a light green ground, no pattern
    EXPECT_EQ(rgb(4, 470), rgb(316, 470));
    int ink = 0;  // the headline's dark green strokes on its line
    for (int x = 40; x < 280; ++x) {
      const auto c = rgb(x, 300);
      if (c[1] < 170 && c[1] > c[0] + 30) ++ink;
    }
    EXPECT_GT(ink, 20);
  }
  EXPECT_FALSE(guide->turnPage(ui::PageViewControllerNavigationDirection::reverse));  // nothing before page 1
  shot("getin-guide-1.png");
  ASSERT_TRUE(guide->turnPage(ui::PageViewControllerNavigationDirection::forward));
  shot("getin-guide-2.png");
  ASSERT_TRUE(guide->turnPage(ui::PageViewControllerNavigationDirection::forward));
  EXPECT_EQ(guide->presentationIndexForPageViewController(), 2);
  EXPECT_FALSE(guide->turnPage(ui::PageViewControllerNavigationDirection::forward));  // nothing after page 3
  EXPECT_EQ(guide->pageviews()[2]->mainImageView()->image(), guide->pageviews()[2]->image);

  shot("getin-guide-3.png");
  ASSERT_TRUE(uit::tap(*guide->pageviews()[2]->skipButtonView()));
  uit::pump();
  auto* start = dynamic_cast<KQWStartViewController*>(guide->presentedViewController().get());
  ASSERT_TRUE(start);
  // The scroll view is 320 points wide over content of the screen's size:
  // what is wider scrolls sideways.
  EXPECT_EQ(start->myScrollView()->frame().size.width, 320);
  EXPECT_EQ(start->myScrollView()->contentSize(), ui::Screen::bounds().size);
  // One way on: the start screen's entry is the only "立即进入" of the run.
  EXPECT_EQ(uit::findAll([](ui::View& v) {
              auto* b = dynamic_cast<ui::Button*>(&v);
              return b && b->titleForState(ui::ControlStateNormal) == "立即进入";
            }, window_.get()).size(), 1u);
  shot("getin-start.png");
  ASSERT_TRUE(uit::tap(*start->enterButton()));
  uit::pump();
  auto* nav = dynamic_cast<ui::NavigationController*>(window_->rootViewController().get());
  ASSERT_TRUE(nav);
  // Nothing of the first run stays in the window.
  EXPECT_FALSE(uit::findByText("立即进入", window_.get()));
  EXPECT_TRUE(dynamic_cast<KQWWendrelLoginViewController*>(nav->viewControllers().front().get()));
  EXPECT_TRUE(defaults()->boolForKey("EVER-USE"));
}

// ---- Sign-in host

TEST_F(GetInTest, AKeptAccountBecomesTheSessionBehindACoverAndOpensTheMainScreen) {
  auto clock = manualClock();
  setDevice(499, "8.0");
  Env::sharedEnv()->setDeviceToken(std::string("token-1"));
  auto push = std::make_shared<FQPush>();
  push->pushChannelId = "channel-1";
  push->pushUserId = "push-user";
  Env::sharedEnv()->setPushModel(push);
  pf::Settings::override("sessionCookieDomain", pf::Value("127.0.0.1"));
  PEXOMainManager::sharedManager()->loginShareService()->saveCurrentLoginModel(account("名字"));

  KQWWendrelLoginViewController* host = openHost();
  ASSERT_TRUE(host);
  ASSERT_TRUE(host->coverView());
  EXPECT_EQ(host->coverView()->image()->size().height, KQWResourceImage("cov")->size().height);
  shot("getin-cover.png");
  KQWMainViewController* main = waitForMain();
  ASSERT_TRUE(main);

  // The session: cookie, keychain item, user id.
  auto cookies = sessionCookies();
  ASSERT_EQ(cookies.size(), 1u);
  EXPECT_EQ(cookies[0].name, "KSUSS");
  EXPECT_EQ(cookies[0].value, "ksuss-abc");
  EXPECT_EQ(cookies[0].domain, "127.0.0.1");
  EXPECT_EQ(cookies[0].path, "/");
  EXPECT_EQ(cookies[0].expiresDate, pf::text::parseDate("2028-10-31 16:00:00", "yyyy-MM-dd HH:mm:ss", pf::text::TimeZone::utc()));
  EXPECT_EQ(defaults()->objectForKey("wendrel_uid").stringValue(), "12345");
  EXPECT_EQ(Env::sharedEnv()->currentUser()->wendrel_uid, 12345);
  // After a restart the kept cookie reaches the service again.
  net::CookieStorage::shared().deleteAllCookies();
  FQHTTPApi::loadCookies();
  EXPECT_EQ(sessionCookies().size(), 1u);
  struct Quiet : TaskManageDelegate {
    void completeWithState_andData(int32_t, const std::any&) override {}
  };
  const size_t asked = peer().requests("FERNQUILL_HOST", "/app/appService/getCurrentScore").size();
  BizFacade::sharedBizFacade()->userManager()->getUserInfoWithDelegate(std::make_shared<Quiet>());
  ASSERT_TRUE(uit::pumpUntil([&] { return peer().requests("FERNQUILL_HOST", "/app/appService/getCurrentScore").size() > asked; }));
  EXPECT_NE(lastRequest("/app/appService/getCurrentScore").http.header("Cookie").find("KSUSS=ksuss-abc"), std::string::npos);

  // Production: the user source first, then the user, then the device.
  auto exchanges = peer().exchanges();
  std::vector<std::string> paths;
  for (const auto& e : exchanges) paths.push_back(e.request.path);
  auto at = [&](const std::string& p) { return std::find(paths.begin(), paths.end(), p) - paths.begin(); };
  if (Env::sharedEnv()->isProd())
    EXPECT_LT(at("/fernquill/a/userI/recordUserSource"), at("/app/appService/getCurrentScore"));
  else
    EXPECT_EQ(at("/fernquill/a/userI/recordUserSource"), long(paths.size()));  // the user is asked for directly
  EXPECT_NE(lastRequest("/app/appService/getCurrentScore").http.header("Cookie").find("KSUSS=ksuss-abc"),
            std::string::npos);
  ASSERT_TRUE(uit::pumpUntil([] { return !peer().requests("FERNQUILL_HOST", "/app/appService/registerDevice").empty(); }));
  EXPECT_EQ(lastRequest("/app/appService/registerDevice").paramOr("push_channel_id"), "channel-1");

  // The cover goes 2.0 s after the segue.
  ASSERT_TRUE(host->coverView());
  pf::RunLoop::main().runFor(1900);
  EXPECT_TRUE(host->coverView());
  pf::RunLoop::main().runFor(200);
  EXPECT_FALSE(host->coverView());
}

TEST_F(GetInTest, CoverPictureFollowsTheDeviceHeightAndAFailedUserLoadLeavesTheKitsPage) {
  replace("/app/appService/getCurrentScore", R"({"result":{"result":"Fail","errMsg":"no"}})");
  PEXOMainManager::sharedManager()->loginShareService()->saveCurrentLoginModel(account("名字"));
  setDevice(500, "8.0");
  KQWWendrelLoginViewController* host = openHost(false);
  ASSERT_TRUE(host && host->coverView());
  EXPECT_EQ(host->coverView()->image()->size().height, KQWResourceImage("cov-568")->size().height);
  ASSERT_TRUE(uit::pumpUntil([] { return ui::ProgressDisplay::status() == "登录失败"; })) << ui::ProgressDisplay::status();
  EXPECT_EQ(ui::ProgressDisplay::kind(), ui::ProgressDisplayKind::error);
  EXPECT_FALSE(host->coverView());
  EXPECT_EQ(mainbase_->topViewController(), host);
  EXPECT_TRUE(peer().requests("FERNQUILL_HOST", "/app/appService/registerDevice").empty());
}

TEST_F(GetInTest, AnAccountWithoutNameFillsItFirstAndTheFillScreenIsPoppedBeforeTheSegue) {
  PEXOMainManager::sharedManager()->loginShareService()->saveCurrentLoginModel(account(""));
  KQWWendrelLoginViewController* host = openHost();
  ASSERT_TRUE(host);
  EXPECT_FALSE(host->coverView());
  ASSERT_TRUE(dynamic_cast<PEXOFillUnameViewController*>(mainbase_->topViewController()));
  EXPECT_TRUE(peer().requests("FERNQUILL_HOST", "/app/appService/getCurrentScore").empty());
  host->pexoManager_didFillUnameSucceed(*PEXOMainManager::sharedManager(), apiAccount("新名字", "ksuss-new"));
  ASSERT_TRUE(waitForMain());
  ASSERT_EQ(mainbase_->viewControllers().size(), 2u);
  EXPECT_EQ(mainbase_->viewControllers()[0].get(), host);
  ASSERT_EQ(sessionCookies().size(), 1u);
  EXPECT_EQ(sessionCookies()[0].value, "ksuss-new");
  EXPECT_TRUE(peer().requests("FERNQUILL_HOST", "/app/appService/registerDevice").empty());  // no token
}

// A refused user-source record (production) and a refused device
// registration end the sign-in as accepted ones do: the user is loaded, the
// main screen opens and no "登录失败" follows.
TEST_F(GetInTest, RefusedSourceRecordAndDeviceRegistrationStillSignIn) {
  replace("/fernquill/a/userI/recordUserSource", R"({"result":{"result":"Fail","errMsg":"no"}})");
  replace("/app/appService/registerDevice", R"({"result":{"result":"Fail","errMsg":"no"}})");
  Env::sharedEnv()->setDeviceToken(std::string("token-1"));
  auto push = std::make_shared<FQPush>();
  push->pushChannelId = "channel-1";
  Env::sharedEnv()->setPushModel(push);
  PEXOMainManager::sharedManager()->loginShareService()->saveCurrentLoginModel(account("名字"));
  KQWWendrelLoginViewController* host = openHost(false);
  ASSERT_TRUE(host);
  ASSERT_TRUE(waitForMain());
  EXPECT_EQ(Env::sharedEnv()->isProd(), !peer().requests("FERNQUILL_HOST", "/fernquill/a/userI/recordUserSource").empty());
  ASSERT_TRUE(uit::pumpUntil([] { return !peer().requests("FERNQUILL_HOST", "/app/appService/registerDevice").empty(); }));
  uit::pump();
  EXPECT_NE(ui::ProgressDisplay::status(), "登录失败");
  EXPECT_NE(ui::ProgressDisplay::kind(), ui::ProgressDisplayKind::error);
}

// The host's copy of the session token replaces the kit's cookie of the same
// name, domain and path: it keeps it from page scripts (HttpOnly) as the kit
// does, and off plain http where the kit's was Secure.
TEST_F(GetInTest, TheSessionCookieKeepsTheKitsHttpOnlyAndSecure) {
  // The kit's main cookie domain, as the bundle sets both.
  const std::string domain = "." + pf::Settings::stringForKey("PEXO_MAIN_COOKIE_DOMAIN");
  pf::Settings::override("sessionCookieDomain", pf::Value(domain));
  KQWWendrelLoginViewController* host = openHost();
  ASSERT_TRUE(host);
  const struct {
    const char* what;
    const char* kitPage;  // the page the kit set its cookie for; none: no cookie of the kit
    bool secure;
  } cases[] = {
      {"no cookie of the kit, an http login page", nullptr, false},
      {"the kit's cookie for an http page", "http://127.0.0.1/wendrel/normalize", false},
      {"the kit's cookie for an https page", "https://127.0.0.1/wendrel/normalize", true},
  };
  for (const auto& c : cases) {
    net::CookieStorage::shared().deleteAllCookies();
    if (c.kitPage) {
      net::Cookie kit;
      kit.name = "KSUSS";
      kit.value = "kit-token";
      kit.domain = domain;
      net::CookieStorage::shared().setCookie(PEXOWebView::protectedCookie(kit, c.kitPage, true));
    }
    host->saveCookie(apiAccount("名字", "ksuss-new"));
    auto cookies = sessionCookies();
    ASSERT_EQ(cookies.size(), 1u) << c.what;
    EXPECT_EQ(cookies[0].value, "ksuss-new") << c.what;
    EXPECT_TRUE(cookies[0].HTTPOnly) << c.what;
    EXPECT_EQ(cookies[0].secure, c.secure) << c.what;
    // So it stays when kept and read again.
    net::CookieStorage::shared().deleteAllCookies();
    FQHTTPApi::loadCookies();
    cookies = sessionCookies();
    ASSERT_EQ(cookies.size(), 1u) << c.what;
    EXPECT_TRUE(cookies[0].HTTPOnly) << c.what;
    EXPECT_EQ(cookies[0].secure, c.secure) << c.what;
  }
}

TEST_F(GetInTest, KitSignInShowsProgressWhileAnotherServicesSignInSkipsItAndTheNameCheck) {
  KQWWendrelLoginViewController* host = openHost();
  ASSERT_TRUE(host);
  EXPECT_FALSE(host->coverView());
  // Another service's account, without a name: straight to the user.
  host->pexoManager_didOauthLoginSucceed(*PEXOMainManager::sharedManager(), apiAccount(""));
  EXPECT_NE(ui::ProgressDisplay::status(), "正在登录");
  ASSERT_TRUE(waitForMain());
  mainbase_->popToRootViewControllerAnimated(false);
  uit::pump();
  host->pexoManager_didLoginSucceed(*PEXOMainManager::sharedManager(), apiAccount("名字"));
  EXPECT_EQ(ui::ProgressDisplay::status(), "正在登录");
  ASSERT_TRUE(waitForMain());
  // A failed kit sign-in leaves the page usable.
  mainbase_->popToRootViewControllerAnimated(false);
  host->pexoManager_didLoginFail(*PEXOMainManager::sharedManager(), nullptr);
  EXPECT_FALSE(ui::ProgressDisplay::isVisible());
  EXPECT_EQ(mainbase_->topViewController(), host);
}

// The kit's login page is asked for with the screen's view, also while a
// kept account resumes behind the cover; back on the host after the main
// screen (a sign-out) it is asked for again, so the host shows the login
// form and not the finished sign-in's page.
TEST_F(GetInTest, TheKitsLoginPageLoadsWithTheHostAndAgainWhenTheMainScreenIsLeft) {
  manualClock();
  auto asks = [] { return peer().requests("PEXO_MOBILE_HOST", "/wendrel/login").size(); };
  auto shown = [&](KQWWendrelLoginViewController* host) {
    auto url = host->mainWebView()->currentURL();
    return mainbase_->topViewController() == host && !host->coverView() && !host->mainWebView()->isHidden() &&
           host->mainWebView()->viewLoaded() && url && url->find("/wendrel/login") != std::string::npos;
  };
  auto keep = [](const std::string& uname) {
    PEXOMainManager::sharedManager()->loginShareService()->saveCurrentLoginModel(account(uname));
  };
  auto next = [&] {
    mainbase_.reset();
    peer().clearFaults();
    peer().clearRecords();
  };

  // Resumed: the page is asked for under the cover, the main screen opens.
  keep("名字");
  KQWWendrelLoginViewController* host = openHost(false);
  ASSERT_TRUE(host && host->coverView());
  ASSERT_TRUE(waitForMain());
  ASSERT_TRUE(uit::pumpUntil([&] { return host->mainWebView()->viewLoaded(); }));
  ASSERT_TRUE(host->mainWebView()->currentURL());
  EXPECT_NE(std::string::npos, host->mainWebView()->currentURL()->find("/wendrel/login"));
  EXPECT_EQ(1u, asks());
  pf::RunLoop::main().runFor(2100);
  EXPECT_FALSE(host->coverView());
  // Back on the host after a logout: the login page once more.
  mainbase_->popToRootViewControllerAnimated(false);
  ASSERT_TRUE(uit::pumpUntil([&] { return shown(host) && asks() == 2u; }));
  // Coming back to the host from a screen of its own loads nothing.
  auto other = std::make_shared<ui::ViewController>();
  mainbase_->pushViewController_animated(other, false);
  uit::pump();
  mainbase_->popViewControllerAnimated(false);
  uit::pump();
  EXPECT_EQ(2u, asks());
  next();

  // Nobody kept: the page loads with the screen.
  PEXOMainManager::sharedManager()->loginShareService()->removeCurrentLoginModel();
  host = openHost();
  ASSERT_TRUE(host);
  ASSERT_TRUE(uit::pumpUntil([&] { return shown(host); }));
  EXPECT_EQ(1u, asks());
}

// ---- Base screen

class RecordingScreen : public KQWViewController {};

TEST_F(GetInTest, BaseScreenDrawsItsBackButtonBelowVersion8AndRefusesToLeaveWhileRecording) {
  setDevice(568, "7.1");
  auto old = show(std::make_shared<RecordingScreen>());
  ASSERT_TRUE(old->navigationItem()->leftBarButtonItem());
  setDevice(568, "8.0");
  auto fresh = show(std::make_shared<RecordingScreen>());
  EXPECT_FALSE(fresh->navigationItem()->leftBarButtonItem());

  AudioUtil::startRecord({});
  ASSERT_TRUE(AudioUtil::isRecording());
  fresh->backToParent();
  EXPECT_EQ(ui::ProgressDisplay::status(), "请先关闭录音");
  EXPECT_EQ(nav_->topViewController(), fresh.get());
  AudioUtil::stopRecord();
  fresh->backToParent();
  uit::pump();
  EXPECT_EQ(nav_->topViewController(), old.get());

  auto help = std::make_shared<KQWBaseHelpViewController>();
  help->setHelpContent("<p>帮助</p>");
  show(help);
  show(std::make_shared<RecordingScreen>());
  help->onNavigationBackButtonClick();  // covered: ignored
  EXPECT_EQ(nav_->viewControllers().size(), 4u);
  nav_->popViewControllerAnimated(false);
  help->onNavigationBackButtonClick();
  uit::pump();
  EXPECT_EQ(nav_->topViewController(), old.get());
}

// ---- Phone binding

class PhoneTest : public GetInTest {
 protected:
  void SetUp() override {
    GetInTest::SetUp();
    // The demo account signed in: its session and its id, as the sign-in host leaves them.
    fqtest::SignInOnPeer(peer());
    defaults()->setObject_forKey(pf::Value("10001"), "wendrel_uid");
  }
  std::shared_ptr<KQWPhoneViewController> open() {
    auto screen = show(std::make_shared<KQWPhoneViewController>());
    return screen;
  }
  void ask(KQWPhoneViewController& s, const std::string& number) {
    s.tfPhone()->setText(number);
    s.verify();
  }
  bool waitStatus(const std::string& text) {
    return uit::pumpUntil([&] { return ui::ProgressDisplay::status() == text; });
  }
};

TEST_F(PhoneTest, NumbersAreCheckedBeforeAnyRequest) {
  auto s = open();
  EXPECT_EQ(s->title(), "绑定手机号");
  for (const char* bad : {"1380000000", "1380000000a", ""}) {
    ask(*s, bad);
    EXPECT_EQ(ui::ProgressDisplay::status(), "手机号码格式不对") << bad;
  }
  EXPECT_TRUE(peer().requests("FERNQUILL_HOST", "/app/appUserPhone/sendMessage").empty());
  s->tfPhone()->setText("13800000001");
  EXPECT_TRUE(s->isValidPhone());  // the integer scan saturates and still reads one integer
  s->tfVerid()->setText("100000");
  s->tfEdit();
  EXPECT_EQ(s->btnConfirm()->backgroundColor(), ui::Color::rgb255(234, 113, 47));
}

// The confirm button starts grey (221), turns orange (234, 113, 47) once both
// texts are valid and grey again when one is not; it stays usable, its
// title readable on either.
TEST_F(PhoneTest, TheConfirmButtonIsOrangeOnlyWhileBothTextsAreValid) {
  auto s = open();
  ui::Button& confirm = *s->btnConfirm();
  auto check = [&](const ui::Color& ground, const char* step) {
    EXPECT_EQ(confirm.backgroundColor(), ground) << step;
    EXPECT_TRUE(confirm.isEnabled()) << step;
    const ui::Color t = confirm.titleColorForState(ui::ControlStateNormal);
    EXPECT_GE(uit::contrastRatio(t.r, t.g, t.b, ground.r, ground.g, ground.b), 3.0) << step;
  };
  check(ui::Color::rgb255(221, 221, 221), "at load");
  s->tfPhone()->setText("13800000001");
  s->tfVerid()->setText("10000");
  s->tfEdit();
  check(ui::Color::rgb255(221, 221, 221), "a code of five digits");
  s->tfVerid()->setText("100000");
  s->tfEdit();
  check(ui::Color::rgb255(234, 113, 47), "both valid");
  s->tfPhone()->setText("1380000000");
  s->tfEdit();
  check(ui::Color::rgb255(221, 221, 221), "ten digits");
}

// The number and the code stand off the fields' drawn borders.
TEST_F(PhoneTest, TheFieldsTextStandsOffTheirBorders) {
  auto s = open();
  for (ui::TextField* f : {s->tfPhone(), s->tfVerid()}) {
    ASSERT_GT(f->layer().borderWidth, 0);
    EXPECT_GE(f->textRectForBounds(f->bounds()).x(), 6) << f->placeholder;
  }
  ASSERT_TRUE(uit::typeText(*s->tfPhone(), "13800138000"));
  shot("phone-fields.png");
}

TEST_F(PhoneTest, CodeSentCountsDownOnceEvenForTwoAnswersAndResumesAfterLeaving) {
  auto clock = manualClock();
  auto s = open();
  ask(*s, "13800000002");
  ASSERT_TRUE(uit::pumpUntil([&] { return s->timer() != nullptr; }));
  EXPECT_EQ(s->timeLeft(), 60);
  EXPECT_TRUE(s->btnVerid()->isEnabled());  // the first tick ran with the old value
  pf::RunLoop::main().runFor(1000);
  EXPECT_EQ(s->btnVerid()->titleForState(ui::ControlStateDisabled), "59秒后再次获取");
  EXPECT_FALSE(s->btnVerid()->isEnabled());
  shot("getin-phone-counting.png");
  // A second answer while counting: still one countdown.
  s->verify();
  ASSERT_TRUE(uit::pumpUntil([&] { return s->timeLeft() == 60; }));
  pf::RunLoop::main().runFor(10000);
  EXPECT_EQ(s->timeLeft(), 50);
  pf::RunLoop::main().runFor(10000);
  EXPECT_EQ(s->timeLeft(), 40);
  // Leave at 40 left, come back 10 s later: 30, 29 after the immediate tick.
  std::weak_ptr<KQWPhoneViewController> gone = s;
  nav_->popViewControllerAnimated(false);
  s.reset();
  uit::pump();
  EXPECT_TRUE(gone.expired());  // the timer does not hold the screen
  clock->advanceMs(10000);
  auto back = open();
  EXPECT_EQ(back->timeLeft(), 29);
  EXPECT_EQ(back->btnVerid()->titleForState(ui::ControlStateDisabled), "29秒后再次获取");
  pf::RunLoop::main().runFor(29000);
  EXPECT_TRUE(back->btnVerid()->isEnabled());
  EXPECT_EQ(back->btnVerid()->titleForState(ui::ControlStateNormal), "免费获取验证码");
  EXPECT_FALSE(back->timer());
}

TEST_F(PhoneTest, RefusalsAndVerificationResultsShowTheirMessages) {
  auto s = open();
  ask(*s, "13900000000");
  EXPECT_TRUE(waitStatus("该手机号码已经被使用"));
  for (int i = 0; i < 3; ++i) {
    ask(*s, "13800000003");
    ASSERT_TRUE(uit::pumpUntil([&] { return peer().requests("FERNQUILL_HOST", "/app/appUserPhone/sendMessage").size() >= size_t(i + 2); }));
  }
  ask(*s, "13800000003");
  EXPECT_TRUE(waitStatus("发送次数太多了"));
  EXPECT_FALSE(s->btnVerid()->isEnabled());
  EXPECT_TRUE(open()->btnVerid()->isEnabled());  // until the screen is opened again
  nav_->popViewControllerAnimated(false);

  // The code the SMS brought, and one it did not.
  const std::string code = peer().module<fqpeer::ServiceModule>("service")->sentCode(1, "13800000003");
  ASSERT_EQ(code.size(), 6u);
  std::string wrong = code;
  wrong[5] = wrong[5] == '9' ? '0' : '9';
  struct Case { std::string phone, code, message; };
  for (const Case& c : {Case{"13700000000", code, "绑定次数超过当日限定"}, Case{"13800000009", code, "手机号码不一致"},
                        Case{"13800000003", wrong, "验证码错误"}}) {
    ui::ProgressDisplay::dismiss();
    s->tfPhone()->setText(c.phone);
    s->tfVerid()->setText(c.code);
    s->confirm();
    EXPECT_TRUE(waitStatus(c.message)) << c.message;
  }
  replace("/app/appUserPhone/verifyCode", R"({"result":{"result":"Fail","errMsg":"x"}})");
  s->confirm();
  EXPECT_TRUE(waitStatus("请求出错"));
  peer().clearFaults();

  pf::ConsoleCapture console;
  s->tfPhone()->setText("13800000003");
  s->tfVerid()->setText(code);
  s->confirm();
  EXPECT_TRUE(waitStatus("已成功绑定手机号"));
  EXPECT_EQ(Env::sharedEnv()->bindPhone(), "13800000003");
  EXPECT_NE(nav_->topViewController(), s.get());
  EXPECT_TRUE(console.contains("verifyCode"));
  EXPECT_FALSE(console.contains(code));  // the code is masked in the log
}

TEST_F(PhoneTest, ABoundNumberIsOnlyShown) {
  Env::sharedEnv()->setBindPhone("13800000005");
  auto s = open();
  EXPECT_TRUE(s->viewContent()->isHidden());
  EXPECT_TRUE(s->btnConfirm()->isHidden());
  EXPECT_TRUE(uit::findByText("13800000005"));
  EXPECT_TRUE(uit::findByText("（如需要修改手机号，请前往Pellquor平台" + pf::Settings::stringForKey("siteHost") +
                              "->个人资料->基本资料）"));
  shot("getin-phone-bound.png");
}

// ---- Social account binding

// The back item of the binding screen stands out from the bar's light picture.
TEST_F(GetInTest, TheSocialBindingBackItemStandsOutFromTheBar) {
  nav_->navigationBar()->backgroundImage = KQWResourceImage("navi_background");
  auto s = show(std::make_shared<KQWSocialShareViewController>());
  for (const auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex_animated(0, false);
  uit::pump();
  auto item = s->navigationItem()->leftBarButtonItem();
  ASSERT_TRUE(item && item->customView);
  const double ratio = apptest::barItemContrast(*item->customView, *nav_->navigationBar());
  std::printf("社交账号绑定 back item against the bar: %.2f:1\n", ratio);
  shot("social-binding-bar.png");
  EXPECT_GE(ratio, 3.0);
  ASSERT_TRUE(uit::tap(*item->customView));
  ASSERT_TRUE(uit::pumpUntil([&] { return nav_->topViewController() == root_.get(); }));
}

TEST_F(GetInTest, SocialSwitchesShowValidTokensAndBindOrForget) {
  std::set<std::string> valid{"qqweibo"};
  std::vector<std::string> cleared;
  struct Asked { std::string key; long mask; bool hidden; std::optional<std::string> lightKey, ksuss; KSSocialResultBlock result; };
  std::vector<Asked> asked;
  auto& a = KQWSocialShareViewController::accounts();
  a.isAccessTokenValid = [&](const std::string& k) { return valid.count(k) > 0; };
  a.clearAuthorize = [&](const std::string& k) { cleared.push_back(k); valid.erase(k); };
  a.authorize = [&](const std::string& k, long mask, bool hidden, const std::optional<std::string>& lk,
                    const std::optional<std::string>& ks, KSSocialResultBlock r) {
    asked.push_back({k, mask, hidden, lk, ks, std::move(r)});
  };
  auto s = show(std::make_shared<KQWSocialShareViewController>());
  for (const auto& key : KQWSocialShareViewController::platformKeys())
    EXPECT_EQ(s->switchFor(key)->isOn(), key == "qqweibo") << key;
  shot("getin-social-switches.png");

  ui::Switch* zone = s->switchFor("qqdenglu");
  ASSERT_TRUE(uit::tap(*zone));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].key, "qqdenglu");
  EXPECT_EQ(asked[0].mask, 26);
  EXPECT_FALSE(asked[0].hidden);
  EXPECT_FALSE(asked[0].lightKey);
  EXPECT_FALSE(asked[0].ksuss);
  for (auto [code, on] : {std::pair{KSSocialResultSuccess, true}, {KSSocialResultFailed, false},
                          {KSSocialResultSuccess, true}, {KSSocialResultCancel, false}}) {
    asked[0].result(code, "qqdenglu", pf::Value(), nullptr);
    EXPECT_EQ(zone->isOn(), on) << code;
  }
  // A valid token: a tap forgets it.
  ui::Switch* weibo = s->switchFor("qqweibo");
  ASSERT_TRUE(uit::tap(*weibo));
  EXPECT_EQ(cleared, std::vector<std::string>{"qqweibo"});
  EXPECT_FALSE(weibo->isOn());
  EXPECT_EQ(asked.size(), 1u);
}

}  // namespace
}  // namespace screenstest
