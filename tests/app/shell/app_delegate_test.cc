// The application end to end against the local service peer on loopback,
// through the ui test driver.
#include "app/shell/kqw_app_delegate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/core/env.h"
#include "app/core/fq_http_api.h"
#include "app/core/fq_models.h"
#include "app/core/kqw_dao.h"
#include "app/shell/kqw_main_view_controller.h"
#include "app/shell/storyboards.h"
#include "app/screens/getin/kqw_start_view_controllers.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "kits/social/KSSocialShareSDK_Internal.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/console.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/network/cookie_storage.h"
#include "platform/security/crypto.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/testing/driver.h"
#include "tests/app/support/app_session.h"
#include "tests/support/program_peer.h"
#include "tools/peer/peer.h"
#include "tools/peer/peer_settings.h"

namespace {

namespace pf = platform::foundation;
namespace ui = platform::ui;
namespace uit = platform::ui::testing;
namespace net = platform::network;

// One peer for the whole program: the URL table keeps the hosts it saw first.
fqpeer::Peer& peer() { return fqtest::programPeer(); }

// Stops the peer (joining its threads) when the program's tests are done.
class PeerEnvironment : public ::testing::Environment {
 public:
  // GoogleTest calls this after the last test has run, so the fixtures and the plain TESTs below
  // can share one running peer and need not stop it themselves.
  void TearDown() override { peer().stop(); }
};
// Registration happens during static initialisation, which is before RUN_ALL_TESTS as GoogleTest
// requires. The framework takes ownership of the raw pointer and deletes it, so it must not be
// deleted here.
const auto* const kPeerEnvironment = ::testing::AddGlobalTestEnvironment(new PeerEnvironment);

// Builds the path for a snapshot. FQ_ARTIFACTS_DIR wins when it is set and not empty, so "/out"
// and "a.png" give "/out/a.png"; otherwise a folder under the system's temporary directory is
// used. The folder is created on demand, and one that exists already is no error.
std::string artifactPath(const std::string& name) {
  const char* dir = std::getenv("FQ_ARTIFACTS_DIR");
  std::string folder = dir && *dir ? dir : (std::filesystem::temp_directory_path() / "fq-shell-artifacts").string();
  std::filesystem::create_directories(folder);
  return folder + "/" + name;
}

// Fixture for tests that launch the application. A test first sets the defaults, faults and bind
// code it needs, then calls launch(), and then usually mainScreen() to reach the screen under
// test.
class AppDelegateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Called for its effect, with the result dropped: the peer has to be there before the sign-in
    // below and the later launch look up their hosts.
    peer();
    // The standard defaults are shared by the tests in this process, so a key left by an earlier
    // test would skip the guide, the terms or the phone binding. A test that wants a returning
    // user sets the keys again after this.
    for (const char* key : {"EVER-USE", "login_already", "phonebind-0"}) defaults()->removeObjectForKey(key);
    KPush::resetForTesting();
    // Stands in for the push service. The token is recorded and the answer is given within the
    // call. bindCode_ is read at that moment, so changing it between two launches changes the next
    // answer: code 7 yields "channel-7", code 0 yields "channel-0".
    KPush::setBinder([this](const std::string& token, KPush::Answer answer) {
      binds_.push_back(token);
      answer(pf::Value::dict({{"error_code", bindCode_}, {"app_id", "app-1"}, {"user_id", "user-1"},
                              {"channel_id", "channel-" + std::to_string(bindCode_)}}));
    });
    KPush::setNotificationSeat([this](const pf::Value& n) { notifications_.push_back(n); });
    // The account the sign-in host resumes.
    ASSERT_TRUE(apptest::keepSignedInAccount());
  }
  // Takes the application apart from the inside out: screens, window, delegate, then alerts. The
  // pump afterwards lets pending work run before the peer's faults and records are cleared.
  void TearDown() override {
    auto& app = ui::Application::sharedApplication();
    // The delegate is still null when SetUp failed or the test never launched, because GoogleTest
    // runs TearDown in both cases.
    if (delegate_) {
      if (delegate_->window) delegate_->window->setRootViewController(nullptr);
      delegate_->window.reset();
    }
    // The shared application outlives the test, so it is detached from the delegate before the
    // fixture gives up its own reference.
    app.setDelegate(nullptr);
    delegate_.reset();
    // An alert left open by a failed expectation would otherwise be what topAlert() finds in the
    // next test.
    for (const auto& alert : ui::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex_animated(0, false);
    uit::pump();
    // The peer is shared by the whole program. Faults left in place would answer the next test's
    // requests, and old records would satisfy its waitFor(..., 1) at once.
    peer().clearFaults();
    peer().clearRecords();
  }
  static std::shared_ptr<pf::UserDefaults> defaults() { return pf::UserDefaults::standard(); }

  // Must come before mainScreen(), which reads the window through delegate_. It may be called more
  // than once in a test, as the push and map kit tests do.
  void launch() {
    apptest::launchApp(delegate_);
    uit::pump();
  }
  // The main screen once it is shown: a first run is led through the guide
  // (skip, enter), and the sign-in host resumes the kept account.
  KQWMainViewController* mainScreen() {
    // Points into the navigation stack and owns nothing, so it is usable only while that
    // controller lives. It stays null when the screen does not appear before the pumping ends,
    // which is why callers assert on the result.
    KQWMainViewController* found = nullptr;
    uit::pumpUntil([&] {
      // Looked up again in each round, because leaving the guide replaces the window's root
      // controller while this loop is running.
      ui::ViewController* root = delegate_->window->rootViewController().get();
      if (auto* guide = dynamic_cast<KQWStartPageViewController*>(root)) {
        // One step per round: with the start screen already presented its enter button is tapped,
        // otherwise the first page's skip button. Returning false lets the tap take effect before
        // the next look.
        if (auto* start = dynamic_cast<KQWStartViewController*>(guide->presentedViewController().get()))
          uit::tap(*start->enterButton());
        else if (!guide->pageviews().empty())
          uit::tap(*guide->pageviews().front()->skipButtonView());
        return false;
      }
      auto* nav = dynamic_cast<ui::NavigationController*>(root);
      // Cleared in each round, so a controller seen earlier cannot be reported after it has left
      // the stack.
      found = nullptr;
      // A root that is not a navigation controller yields an empty list, so the search simply
      // fails and the pumping goes on. If several controllers match, the one nearest the top of
      // the stack is kept.
      for (const auto& vc : nav ? nav->viewControllers() : std::vector<ui::ViewControllerPtr>{})
        if (auto* main = dynamic_cast<KQWMainViewController*>(vc.get())) found = main;
      return found != nullptr;
    });
    uit::pump();
    return found;
  }

  std::shared_ptr<KQWAppDelegate> delegate_;
  // The error_code of the next bind answer, also used as the suffix of its channel id. Zero is the
  // value after which the device is expected to be registered.
  int bindCode_ = 0;
  // Device tokens in the order they were bound. The size also tells a test how many bindings have
  // been requested so far.
  std::vector<std::string> binds_;
  std::vector<pf::Value> notifications_;
};

TEST_F(AppDelegateTest, FirstLaunchShowsTheTermsThenAsksForThePhoneBindingOnce) {
  launch();
  // The request leaves asynchronously, so the wait comes before indexing the records; the
  // assertion keeps [0] from reading an empty list.
  ASSERT_TRUE(peer().waitFor("FERNQUILL_HOST", "/app/actionLog/add", 1));
  auto log = peer().requests("FERNQUILL_HOST", "/app/actionLog/add")[0];
  fqpeer::Request launchLog{"FERNQUILL_HOST", log};
  EXPECT_EQ(launchLog.paramOr("action"), "EnterApp");
  EXPECT_EQ(launchLog.paramOr("main_channel"), "online");

  KQWMainViewController* main = mainScreen();
  ASSERT_TRUE(main);
  // mainScreen() taps through the guide, and SetUp removed this key, so a true value here was
  // written during this run.
  EXPECT_TRUE(defaults()->boolForKey("EVER-USE"));  // the first-run screen was left
  ASSERT_TRUE(main->lawView());
  EXPECT_TRUE(main->navigationController()->isNavigationBarHidden());
  EXPECT_EQ(main->selectedIndex(), 1u);
  // The bar's title is the screen's own, not the selected tab's.
  EXPECT_EQ(main->navigationItem()->title(), "情报处");
  EXPECT_NE(main->selectedViewController()->tabBarItem()->title, "情报处");
  EXPECT_TRUE(uit::findByText("用户协议"));

  // The overlay's geometry, in a snapshot of the screen.
  auto shot = ui::snapshotView(*delegate_->window, 1);
  ASSERT_TRUE(shot);
  ASSERT_TRUE(ui::writeSnapshotPNG(*delegate_->window, artifactPath("shell-terms-overlay.png"), 1));
  const double height = ui::Screen::bounds().size.height;
  // Pixels are 0xRRGGBBAA, and the snapshot is taken at scale 1, so coordinates in points serve
  // directly as pixel positions.
  EXPECT_EQ(shot->pixelAt(5, 5), 0x7F7F7FFFu);  // grey overlay
  EXPECT_EQ(shot->pixelAt(5, static_cast<int>(ui::Screen::bounds().size.height) - 5), 0x7F7F7FFFu);  // over the tab bar
  // The panel, 290 wide, 15 points from the left, whatever the screen's width.
  const int left = 15;
  // The panel covers x from 15 to 305. The samples at 12 and 308 lie three points outside its two
  // edges and must still show the overlay.
  EXPECT_EQ(shot->pixelAt(left - 3, 75), 0x7F7F7FFFu);
  EXPECT_EQ(shot->pixelAt(left + 290 + 3, 75), 0x7F7F7FFFu);
  EXPECT_EQ(shot->pixelAt(left + 5, 75), 0xFFFFFFFFu);  // white panel
  // The button's frame is relative to the panel, whose origin is added here as 15 and 70. The
  // sample lies two points inside the button's left and top edges: for a height of 568 the button
  // starts at (30, 438) and the pixel read is (32, 440).
  EXPECT_EQ(shot->pixelAt(left + 17, static_cast<int>(70 + height - 140 - 58)), 0xE45314FFu);  // accept button
  EXPECT_EQ(main->btnAccetp()->frame(), (ui::Rect{15, height - 140 - 60, 260, 40}));

  ASSERT_TRUE(uit::tapText("接受协议"));
  EXPECT_FALSE(main->lawView());
  EXPECT_FALSE(uit::findByText("用户协议"));
  EXPECT_FALSE(main->navigationController()->isNavigationBarHidden());
  // SetUp removed the key, so the value 1 comes from accepting the terms. The other tests write
  // the same value beforehand to skip this overlay.
  EXPECT_EQ(defaults()->integerForKey("login_already"), 1);
  // The question is sent at once; the peer's user has no phone bound.
  ASSERT_TRUE(peer().waitFor("FERNQUILL_HOST", "/app/appUserPhone/Binded", 1));
  // Over the sign-in host and the main screen.
  ASSERT_TRUE(uit::pumpUntil([&] { return main->navigationController()->viewControllers().size() == 3; }));
  EXPECT_EQ(main->navigationController()->topViewController()->title(), "绑定手机号");
  EXPECT_TRUE(defaults()->boolForKey(KQWMainViewController::phoneBindKey()));
  // Reminded once: a later answer without a phone only clears it.
  main->completeWithState_andData(9, std::any(pf::Value::dict({{"result", pf::Value::dict({{"binded", false}})}})));
  // The stack already holds three controllers, so an unchanged size shows that the second negative
  // answer did not push another binding screen.
  EXPECT_EQ(main->navigationController()->viewControllers().size(), 3u);
  // The same completion with a bound phone takes the other path: the number is stored in the
  // shared Env, which is checked next.
  main->completeWithState_andData(
      9, std::any(pf::Value::dict({{"result", pf::Value::dict({{"binded", true}, {"phone_number", "10000000000"}})}})));
  EXPECT_EQ(Env::sharedEnv()->bindPhone(), "10000000000");
  // The relation binding and the check-in went out with the screen.
  EXPECT_TRUE(peer().waitFor("FERNQUILL_HOST", "/app/appUserLevel/add", 1));
  EXPECT_TRUE(peer().waitFor("FERNQUILL_HOST", "/app/appService/CheckIn", 1));
  EXPECT_EQ(peer().exchanges().back().status, 200);
}

TEST_F(AppDelegateTest, TabBarTintColoursTheSelectedItemOnTheBarsOwnGround) {
  // Together the two keys describe a returning user who has accepted the terms. "phonebind-0"
  // stays unset, so the phone binding screen is still pushed and has to be dealt with below.
  defaults()->setBool_forKey(true, "EVER-USE");
  defaults()->setInteger_forKey(1, "login_already");
  launch();
  KQWMainViewController* main = mainScreen();
  ASSERT_TRUE(main);
  ui::TabBar* bar = main->tabBar();
  // In hexadecimal the components are 87, BB and 7D, which is the 0x87BB7DFF compared with the
  // snapshot at the end of this test.
  const ui::Color green = ui::Color::rgb255(135, 187, 125);
  EXPECT_EQ(bar->tintColor(), green);
  EXPECT_FALSE(bar->barTintColor);
  EXPECT_NE(bar->backgroundColor(), green);
  // Fatal on a mismatch, because the loop uses one index for both the buttons and the view
  // controllers.
  ASSERT_EQ(bar->tabButtons().size(), main->viewControllers().size());
  for (size_t i = 0; i < bar->tabButtons().size(); ++i) {
    const ui::Color title = bar->tabButtons()[i]->titleColorForState(ui::ControlStateNormal);
    if (i == main->selectedIndex())
      EXPECT_EQ(title, green) << i;
    else
      EXPECT_NE(title, green) << i;
    // No item carries a title colour of its own, so the green found on the selected button must
    // come from the bar's tint.
    EXPECT_FALSE(main->viewControllers()[i]->tabBarItem()->titleColor) << i;
    EXPECT_FALSE(main->viewControllers()[i]->tabBarItem()->selectedTitleColor) << i;
  }
  // In the picture, over the main screen: the bar's ground is not the tint.
  ui::NavigationController* nav = main->navigationController();
  // The binding screen arrives only after the peer has answered. Popping before that would let it
  // appear later and cover the tab bar in the picture.
  ASSERT_TRUE(uit::pumpUntil([&] { return nav->viewControllers().size() == 3; }));  // the phone binding
  while (nav->topViewController() != main) nav->popViewControllerAnimated(false);
  uit::pump();
  auto shot = ui::snapshotView(*delegate_->window, 1);
  ASSERT_TRUE(shot);
  ASSERT_TRUE(ui::writeSnapshotPNG(*delegate_->window, artifactPath("shell-tab-bar.png"), 1));
  // The snapshot is of the whole window, so the bar's bounds are converted out of its own
  // coordinates first. The pixel is then read two points inside the bar's top left corner.
  const ui::Rect f = bar->convertRect_toView(bar->bounds(), nullptr);
  EXPECT_NE(shot->pixelAt(static_cast<int>(f.origin.x) + 2, static_cast<int>(f.origin.y) + 2), 0x87BB7DFFu);
}

TEST_F(AppDelegateTest, DeviceIsRegisteredAfterABindingWithErrorCodeZeroOnly) {
  defaults()->setBool_forKey(true, "EVER-USE");
  defaults()->setInteger_forKey(1, "login_already");
  // Any registration made from this first answer would carry "channel-7", which the check over all
  // registrations below would catch.
  bindCode_ = 7;
  launch();
  // The binder reads the code when it is called, so the first bind must have happened before the
  // code is changed to 0.
  ASSERT_TRUE(uit::pumpUntil([&] { return binds_.size() == 1; }));
  bindCode_ = 0;
  // Starts capturing between the two launches, so the text examined below belongs to the second
  // one.
  pf::ConsoleCapture console;
  launch();
  ASSERT_TRUE(uit::pumpUntil([&] { return binds_.size() == 2; }));
  const std::string token = KQWAppDelegate::tokenText(ui::Application::remoteNotificationAnswer().deviceToken);
  EXPECT_TRUE(console.contains("Token is :******"));
  // Two digits are written per byte, so eight characters are the token's first four bytes.
  // Searching for this prefix also catches a shortened token in the log.
  EXPECT_FALSE(console.contains(token.substr(0, 8)));  // the device token is never logged
  EXPECT_EQ(binds_[1], token);
  EXPECT_EQ(Env::sharedEnv()->deviceToken().value_or(""), token);
  ASSERT_TRUE(peer().waitFor("FERNQUILL_HOST", "/app/appService/registerDevice", 1));
  // The sign-in host may register the bound channel too: every
  // registration is of channel 0.
  auto registrations = peer().requests("FERNQUILL_HOST", "/app/appService/registerDevice");
  ASSERT_GE(registrations.size(), 1u);
  for (const auto& each : registrations)
    EXPECT_EQ(fqpeer::Request("FERNQUILL_HOST", each).paramOr("push_channel_id"), "channel-0");
  fqpeer::Request r{"FERNQUILL_HOST", registrations[0]};
  EXPECT_EQ(r.paramOr("push_channel_id"), "channel-0");
  EXPECT_EQ(r.paramOr("device_id"), token);
  ASSERT_TRUE(Env::sharedEnv()->pushModel());
  EXPECT_EQ(Env::sharedEnv()->pushModel()->pushChannelId, "channel-0");
  // With "EVER-USE" the main screen is the first screen, without the terms.
  KQWMainViewController* main = mainScreen();
  ASSERT_TRUE(main);
  EXPECT_FALSE(main->lawView());
}

TEST_F(AppDelegateTest, RemoteNotificationsShowOneAlertOnlyWhileActive) {
  defaults()->setBool_forKey(true, "EVER-USE");
  defaults()->setInteger_forKey(1, "login_already");
  launch();
  auto& app = ui::Application::sharedApplication();
  // One delivery: the application state it arrives in, and whether an alert is expected. The
  // message is compared only when an alert is shown, so it has no effect in the background cases.
  struct Case {
    pf::Value notification;
    bool active;
    bool alert;
    const char* message;
  } cases[] = {
      {pf::Value::dict({{"aps", pf::Value::dict({{"alert", "新任务上线"}})}}), true, true, "新任务上线"},
      {pf::Value::dict({{"aps", pf::Value::dict({{"alert", "新任务上线"}})}}), false, false, ""},
      // Active: one alert, whose message is empty without an alert text.
      {pf::Value::dict({{"aps", pf::Value::dict({{"badge", 3}})}}), true, true, ""},
      {pf::Value::dict({{"aps", pf::Value::dict({{"alert", pf::Value::dict({{"body", "x"}})}})}}), true, true, ""},
      {pf::Value::dict({{"other", 1}}), true, true, ""},
      {pf::Value::dict({{"other", 1}}), false, false, ""},
  };
  // Counts deliveries over the whole table. The seat must receive each notification exactly once,
  // in the background too, where no alert appears.
  size_t n = 0;
  for (const Case& c : cases) {
    if (c.active) app.becomeActive(); else app.enterBackground();
    // Set to a non-zero value before each delivery, so that the 0 read afterwards proves this
    // delivery cleared the badge.
    app.setApplicationIconBadgeNumber(4);
    app.receiveRemoteNotification(c.notification);
    uit::pump();
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
    ASSERT_EQ(notifications_.size(), ++n);
    auto alert = uit::topAlert();
    EXPECT_EQ(static_cast<bool>(alert), c.alert) << c.notification.description();
    if (alert) {
      EXPECT_EQ(alert->title, "通知");
      EXPECT_EQ(alert->message, c.message);
      // Closes the alert, since the next case would otherwise find this one through topAlert().
      EXPECT_TRUE(uit::answerAlert("OK"));
    }
  }
}

TEST_F(AppDelegateTest, CookiesAreKeptAcrossBackgroundAndExitAndTheStoreSavedOnExit) {
  defaults()->setBool_forKey(true, "EVER-USE");
  launch();
  auto& app = ui::Application::sharedApplication();
  auto& jar = net::CookieStorage::shared();
  const std::string host = peer().baseURL("FERNQUILL_HOST");
  // The host-only session cookies (the kit's pages and the sign-in keep
  // cookies of their own).
  auto sessions = [&] {
    std::vector<std::string> values;
    for (const auto& c : jar.cookiesForURL(host + "/"))
      if (c.name == "KSUSS" && c.isHostOnly()) values.push_back(c.value);
    return values;
  };
  // Without a Domain attribute the cookie is host-only, which is what the filter in sessions()
  // selects; without an expiry it is a session cookie.
  jar.setCookiesFromHeaders({"KSUSS=session-1; Path=/"}, *net::URL::parse(host + "/"));
  app.enterBackground();
  // Emptying the jar leaves the copy made on entering the background as the only source from which
  // the cookie can return.
  jar.deleteAllCookies();
  app.enterForeground();  // becoming active loads the copy
  EXPECT_EQ(sessions(), std::vector<std::string>{"session-1"});

  // A new value, set after the background save. Finding "session-2" at the end therefore proves
  // that terminating made a fresh copy, where "session-1" would mean the older one had been
  // loaded.
  jar.setCookiesFromHeaders({"KSUSS=session-2; Path=/"}, *net::URL::parse(host + "/"));
  auto context = KQWCDataManager::sharedCDataManager()->managedObjectContext();
  ASSERT_TRUE(context);
  auto info = context->insertNewObjectForEntityForName("Sequence");
  ASSERT_TRUE(info);
  // The precondition for the check after terminate(): only a context with unsaved changes can show
  // that exit saved them.
  ASSERT_TRUE(context->hasChanges());
  app.terminate();
  EXPECT_FALSE(context->hasChanges());
  jar.deleteAllCookies();
  // The application has been terminated and will not become active again here, so the saved copy
  // is loaded directly.
  FQHTTPApi::loadCookies();
  EXPECT_EQ(sessions(), std::vector<std::string>{"session-2"});
  jar.deleteAllCookies();
}

TEST_F(AppDelegateTest, ANewerStoreVersionWithNotesShowsTheUpdateAlert) {
  defaults()->setBool_forKey(true, "EVER-USE");
  defaults()->setInteger_forKey(1, "login_already");
  // 1.0.10 is newer than the bundle's 1.0.0 (as 2.10 is newer than 2.9).
  peer().fault("FQ_APP_STORE_LOOKUP_URL", "/lookup",
               fqpeer::Fault::replace(fqpeer::Reply::json(
                   R"({"resultCount":1,"results":[{"version":"1.0.10","releaseNotes":"修复了一些问题"}]})")));
  launch();
  ASSERT_TRUE(mainScreen());
  // The lookup's answer arrives on its own time, so the alert may come up after the main screen is
  // already there.
  ASSERT_TRUE(uit::pumpUntil([] { return uit::topAlert() != nullptr; }));
  auto alert = uit::topAlert();
  EXPECT_EQ(alert->title, "有新版本啦");
  EXPECT_EQ(alert->message, "修复了一些问题");
  EXPECT_EQ(alert->messageAlignment, ui::TextAlignment::left);
  ASSERT_TRUE(mainScreen()->navigationController());
  EXPECT_TRUE(mainScreen()->navigationController()->navigationBar()->backgroundImage);  // "navi_background"
  EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "取消");
  // The button that is not the cancel button; answering with it must open the store page taken
  // from the settings.
  ASSERT_TRUE(uit::answerAlert("升级吧"));
  auto& opened = ui::Application::sharedApplication().openedURLs();
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.back(), pf::Settings::stringForKey("storePageUrl"));
}

// The parts are compared as numbers from the left: 2.10 beats 2.9 because 10 is greater than 9,
// though as text it would sort lower. Missing parts count as zero, so 1.0 and 1.0.0 are equal,
// while 1.0.1 is newer than 1.0. An empty store version is not newer.
TEST(CheckVersionTest, VersionsAreComparedNumberByNumber) {
  struct Case {
    const char* store;
    const char* local;
    bool newer;
  } cases[] = {
      {"2.10", "2.9", true}, {"3.0", "2.9.5", true}, {"2.9", "2.10", false}, {"1.0", "1.0.0", false},
      {"1.0.1", "1.0", true}, {"2.1.3", "2.1", true}, {"", "1.0", false}, {"1.2b", "1.1", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckVersion::isNewerVersion(c.store, c.local), c.newer) << c.store << " vs " << c.local;
}

TEST(CheckVersionTest, OnlyARecordWithVersionAndNotesTextsIsAnAnswer) {
  peer();
  // One well-formed record, followed by answers that each break one expectation: an empty list, a
  // record that is not a dictionary, a numeric version, missing notes, a dictionary in place of
  // the list, and text that is not JSON. These must give no record at all.
  struct Case {
    const char* body;
    bool answer;
  } cases[] = {
      {R"({"results":[{"version":"2.0","releaseNotes":"n"}]})", true},
      {R"({"resultCount":0,"results":[]})", false},
      {R"({"results":["2.0"]})", false},
      {R"({"results":[{"version":2.0,"releaseNotes":"n"}]})", false},
      {R"({"results":[{"version":"2.0"}]})", false},
      {R"({"results":{"version":"2.0","releaseNotes":"n"}})", false},
      {"not json", false},
  };
  for (const Case& c : cases) {
    peer().fault("FQ_APP_STORE_LOOKUP_URL", "/lookup", fqpeer::Fault::replace(fqpeer::Reply::json(c.body)));
    auto record = CheckVersion::sharedController()->requestVersionXML();
    EXPECT_EQ(record.has_value(), c.answer) << c.body;
  }
  peer().clearFaults();
  // The records hold the loop's lookups, replaced answers included, so the last one can be
  // examined for the application id it sent.
  auto requests = peer().requests("FQ_APP_STORE_LOOKUP_URL", "/lookup");
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().queryParam("id"), pf::Settings::stringForKey("FQ_APP_STORE_ID"));
  // A refused connection must end like a malformed answer, with an empty result.
  peer().fault("FQ_APP_STORE_LOOKUP_URL", "/lookup", fqpeer::Fault::refuse());
  EXPECT_FALSE(CheckVersion::sharedController()->requestVersionXML());
  // This is a plain TEST without the fixture's TearDown, so the fault is removed here; otherwise
  // the lookups of later launches would be refused too.
  peer().clearFaults();
}

TEST_F(AppDelegateTest, URLsFromOtherApplicationsGoToTheSocialKit) {
  launch();
  std::vector<std::string> handed;
  // The handler refers to the local list, so it is removed before the test ends. Its true result
  // is what openURLFromOutside() passes back to the caller.
  KSSocialShareSDK_Internal::setOpenURLHandler([&](const std::string& url) {
    handed.push_back(url);
    return true;
  });
  EXPECT_TRUE(ui::Application::sharedApplication().openURLFromOutside("wx0001://oauth?code=1", "com.tencent.xin"));
  // Without a handler the second URL is turned down and must not reach the list, which keeps the
  // first URL alone.
  KSSocialShareSDK_Internal::setOpenURLHandler(nullptr);
  EXPECT_FALSE(ui::Application::sharedApplication().openURLFromOutside("wx0001://oauth?code=2", "com.tencent.xin"));
  EXPECT_EQ(handed, std::vector<std::string>{"wx0001://oauth?code=1"});
}

TEST(HelpPageTest, TheLinkOpensOutsideTheApplication) {
  auto help = std::make_shared<KQWHelpViewController>();
  // Called for its effect: asking for the view loads it, and the web view checked next exists only
  // after that.
  help->view();
  ASSERT_TRUE(help->mainWebView);
  std::string html = KQWHelpViewController::helpHTML();
  EXPECT_NE(html.find("href=\"" + pf::Settings::stringForKey("FERNQUILL_HOST.prod") + "/fernquill/n/gift/index\" target=\"_blank\""),
            std::string::npos) << html;
  const std::string marker = "src=\"data:image/png;base64,";
  const size_t at = html.find(marker);
  ASSERT_NE(at, std::string::npos);
  // The picture itself: the help picture, its orange button at the bottom.
  const size_t begin = at + marker.size(), end = html.find('"', begin);
  // The encoded text runs from just after the marker to the quote that closes the attribute. A
  // null result means that it was not valid base64.
  auto png = platform::security::base64Decode(html.substr(begin, end - begin));
  ASSERT_TRUE(png && !png->empty());
  auto picture = ui::Image::fromData(std::vector<uint8_t>(png->begin(), png->end()));
  ASSERT_TRUE(picture);
  // Positions are given for a 320 by 480 layout and scaled to the real size. A picture 640 pixels
  // wide has scale 2, so it must be 960 high, and the button is sampled at (140, 864).
  const double scale = picture->pixelWidth() / 320.0;
  EXPECT_EQ(picture->pixelHeight(), int(480 * scale));
  const uint32_t button = picture->pixelAt(int(70 * scale), int(432 * scale));
  EXPECT_GT(int(button >> 24), 200);  // 0xRRGGBBAA orange: much red, little blue
  EXPECT_LT(int((button >> 8) & 0xFF), 90);
  net::URLRequest link("http://127.0.0.1:1/fernquill/n/gift/index");
  // A clicked link is refused to the web view and handed to the application instead, so its URL is
  // the last one opened. The same request with another navigation type is allowed to load in the
  // page.
  EXPECT_FALSE(help->webView_shouldStartLoadWithRequest_navigationType(*help->mainWebView, link,
                                                                       ui::WebViewNavigationType::linkClicked));
  EXPECT_EQ(ui::Application::sharedApplication().openedURLs().back(), link.URLString());
  EXPECT_TRUE(help->webView_shouldStartLoadWithRequest_navigationType(*help->mainWebView, link,
                                                                      ui::WebViewNavigationType::other));
}

}  // namespace

namespace {

// The first byte, 0x0a, shows that leading zeros are kept: it must become "0a", or the digits of
// neighbouring bytes could no longer be told apart. An empty token gives an empty text.
TEST(AppDelegateTokenTest, TokenBytesAreLowerCaseHexadecimalWithoutSeparators) {
  EXPECT_EQ(KQWAppDelegate::tokenText({0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x60, 0x71}), "0a1b2c3d4e5f6071");
  EXPECT_EQ(KQWAppDelegate::tokenText({}), "");
}

// Records whether the registration went through user-notification settings.
class SettingsRecordingDelegate : public KQWAppDelegate {
 public:
  int settingsAnswers = 0;
  // Counts the call and then passes it to the base class, so the delegate's own handling still
  // runs and the registration can go on.
  void application_didRegisterUserNotificationSettings(ui::Application& app, unsigned types) override {
    ++settingsAnswers;
    KQWAppDelegate::application_didRegisterUserNotificationSettings(app, types);
  }
};

TEST_F(AppDelegateTest, RemoteNotificationRegistrationBySystemVersion) {
  defaults()->setBool_forKey(true, "EVER-USE");
  // The device profile is shared by the process, so the real version is remembered here and put
  // back after the loop.
  const std::string saved = platform::device::DeviceProfile::current().systemVersion;
  for (const char* version : {"7.1", "8.0"}) {
    platform::device::DeviceProfile::update([&](platform::device::DeviceProfile& p) { p.systemVersion = version; });
    auto& app = ui::Application::sharedApplication();
    // Clears the state of the previous round, whose completed registration would otherwise end the
    // wait below at once. The storyboards are registered again before the launch that needs them.
    app.resetForTesting();
    app::shell::registerApplicationStoryboards();
    auto recording = std::make_shared<SettingsRecordingDelegate>();
    // Kept under two types: recording gives access to the counter, while delegate_ lets the
    // fixture's TearDown release the window.
    delegate_ = recording;
    app.setDelegate(recording);
    app.launchWithOptions(pf::Value());
    ASSERT_TRUE(uit::pumpUntil([&] { return app.isRegisteredForRemoteNotifications(); })) << version;
    EXPECT_EQ(app.enabledRemoteNotificationTypes(), 7u) << version;
    // The settings callback belongs to the 8.0 path, where it must come exactly once. On 7.1 the
    // registration has to complete without it.
    EXPECT_EQ(recording->settingsAnswers, std::string(version) == "8.0" ? 1 : 0) << version;
  }
  platform::device::DeviceProfile::update([&](platform::device::DeviceProfile& p) { p.systemVersion = saved; });
}

TEST(StartPageSegueTest, HidesTheStartPageAndPresentsNothing) {
  auto start = std::make_shared<ui::ViewController>();
  auto main = std::make_shared<ui::ViewController>();
  // The segue gets the source as a raw pointer, so start must stay alive until perform() has
  // returned; the local shared pointer sees to that.
  ui::StoryboardSegue segue("toMain", start.get(), main);
  KQWStartPageViewToMainViewSegue::perform(segue);
  EXPECT_TRUE(start->view()->isHidden());
  EXPECT_FALSE(main->view()->isHidden());
  EXPECT_EQ(start->presentedViewController(), nullptr);
}

}  // namespace

namespace {

TEST_F(AppDelegateTest, TheMapKitStartsWithTheApplicationWhateverItsText) {
  defaults()->setBool_forKey(true, "EVER-USE");
  {
    // The kit does not examine its start text.
    pf::ConsoleCapture console;
    // In force only for the launch that follows. It is removed straight afterwards, so the second
    // launch below runs with the configured value again.
    pf::Settings::override("MAP_KIT_KEY", pf::Value(""));
    launch();
    pf::Settings::removeOverride("MAP_KIT_KEY");
    EXPECT_FALSE(console.contains("Map Manager 启动失败!"));
    EXPECT_TRUE(console.contains("map kit started"));
    EXPECT_TRUE(KQWAppDelegate::mapManager()->isStarted());
    EXPECT_TRUE(mainScreen());
  }
  // The first capture ended with its block, so this one holds the second launch's output only.
  pf::ConsoleCapture console;
  launch();
  EXPECT_FALSE(console.contains("Map Manager 启动失败!"));
  EXPECT_TRUE(KQWAppDelegate::mapManager()->isStarted());
  EXPECT_EQ(ui::Application::sharedApplication().statusBarStyle(), ui::StatusBarStyle::lightContent);
}

}  // namespace
