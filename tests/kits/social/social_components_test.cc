// The share components: the manager's choice of component, each one's
// checks in order, and the work handed on (pasteboard, caller, screens, the
// server share at the peer).
#include <gtest/gtest.h>

#include "kits/social/KSSocialShareComponents.h"
#include "kits/social/KSSocialShareEditViewController.h"
#include "kits/social/KSSocialShareTheme.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/class_registry.h"
#include "platform/foundation/clock.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/testing/driver.h"
#include "tests/kits/social/social_test_support.h"

namespace {

namespace ui = platform::ui;
namespace net = platform::network;
using platform::foundation::Value;

// The least a component needs from a menu: a social screen whose view type says it is the share
// menu. It has no buttons; the tests call the components directly.
struct Menu : KSSocialBaseViewController {
  Menu() { setViewType(KSSocialViewTypeShareMenu); }
};

// Signs in on the first page shown.
struct Player : ui::WebPage {
  // The address to go to after the next page load. While it is empty, loads pass without any
  // action.
  std::string next;
  void didLoad(ui::WebView& view, const std::string&, const std::string&) override {
    if (next.empty()) return;
    // Held weakly because the screen may be closed before the posted step runs; lock() then gives
    // null and nothing happens.
    std::weak_ptr<ui::View> weak = view.weak_from_this();
    // The navigation is posted and not made here, so that the current load can finish before the
    // next one starts.
    platform::foundation::RunLoop::main().post([weak, to = std::move(next)] {
      if (auto v = std::static_pointer_cast<ui::WebView>(weak.lock())) v->navigate(net::URLRequest(to), ui::WebViewNavigationType::formSubmitted);
    });
    // A moved-from string may hold anything, so it is cleared explicitly. Otherwise loading the
    // address it leads to could start another navigation.
    next.clear();
  }
};

// Gives each component test a manual clock, registered platforms, a default theme and an
// application window. No kits are registered here, which the check for missing SDKs depends on.
class SocialComponentsTest : public socialtest::PeerKit {
 protected:
  void SetUp() override {
    PeerKit::SetUp();
    platform::foundation::setCurrentClock(clock_);
    registerKit({"sinaweibo", "renren", "qqdenglu", "qqfriend", "weixin_session", "weixin_timeline", "ravlo", "sms",
                 "email", "copy", "multi"});
    setIdentifiers();
    KSSocialShareTheme::buildDefaultTheme();
    // The same player answers for every address, so a test only sets next and need not know which
    // page opens first.
    ui::WebView::setPageProvider([p = player_](const std::string&) { return p; });
    // The pasteboard is shared by the whole process; clearing it keeps an address copied by
    // another test from passing the copy check.
    ui::Pasteboard::generalPasteboard().clear();
    app_->setRootViewController(std::make_shared<ui::ViewController>());
    app_->makeKeyAndVisible();
  }
  // Screens are closed first, while the clock and the page provider are still installed.
  // GoogleTest also runs this after a failed ASSERT, so a test may change the device profile
  // without restoring it itself.
  void TearDown() override {
    KSSocialBaseViewController::closeAll();
    ui::WebView::setPageProvider(nullptr);
    app_->setHidden(true);
    platform::device::DeviceProfile::setCurrent(savedProfile_);
    platform::foundation::setCurrentClock(nullptr);
    PeerKit::TearDown();
  }
  std::shared_ptr<KSSocialShareContent> content() {
    auto c = KSSocialShareContent::shareContentWithDescription_url_title("做任务", "http://fq/task/3", "蕨羽");
    c->addApikey("light");
    return c;
  }
  std::shared_ptr<Menu> showMenu() {
    auto menu = std::make_shared<Menu>();
    menu->show(false);
    return menu;
  }
  // Goes through the manager, so each test also covers the choice of component. The pointer is
  // empty for a platform that is not registered.
  std::shared_ptr<KSSocialShareInterface> component(const std::string& p) {
    return KSSocialShareManager::getShareInstanceWithPlatformType(p);
  }
  // The screen currently shown by the social kit, or null when its window is gone. Tests compare
  // it with the menu to see whether the menu is still open.
  ui::ViewController* up() {
    auto w = KSSocialBaseViewController::currentWindow();
    return w ? w->rootViewController().get() : nullptr;
  }
  static void run(int ms) { platform::foundation::RunLoop::main().runFor(ms); }
  std::shared_ptr<platform::foundation::ManualClock> clock_ = std::make_shared<platform::foundation::ManualClock>();
  std::shared_ptr<socialtest::Result> result_ = std::make_shared<socialtest::Result>();
  std::shared_ptr<Player> player_ = std::make_shared<Player>();
  std::shared_ptr<ui::Window> app_ = std::make_shared<ui::Window>(ui::Screen::bounds());
  // Copied when the fixture is constructed, before SetUp or a test body can change the profile.
  platform::device::DeviceProfile savedProfile_ = platform::device::DeviceProfile::current();
};

TEST_F(SocialComponentsTest, ManagerChoosesTheComponentByKey) {
  struct Case {
    const char* key;
    const char* kind;
  } cases[] = {{"sinaweibo", "thirdplatform"}, {"renren", "thirdplatform"}, {"qqdenglu", "qq"}, {"qqfriend", "qq"},
               {"weixin_timeline", "weixin"},  {"custom_task", "custom"},    {"sms", "localmedia"}, {"email", "localmedia"},
               {"copy", "copy"},               {"multi", "multi"},           {"ravlo", "ravlo"},  {"kaixin", "kaixin"}};
  // Choosing the name does not depend on registration: "kaixin" gets a class name here, yet the
  // manager gives no instance for it below.
  for (const auto& c : cases)
    EXPECT_EQ(KSSocialShareManager::componentClassNameForPlatform(c.key), std::string("KSSocialShareComponent_") + c.kind)
        << c.key;
  EXPECT_FALSE(component("kaixin"));  // not registered
  EXPECT_TRUE(component("sinaweibo")->respondsToShareForEditView());
  EXPECT_FALSE(component("copy")->respondsToShareForEditView());
}

TEST_F(SocialComponentsTest, MissingKitsAndDevicesFailTheirChecks) {
  auto config = KSSocialConfig::currentConfig();
  // The identifiers are set so that the check for them passes and the later check for the SDK is
  // reached. Without them the answer is code 1000, as the next test shows. One "weixin" entry
  // serves "weixin_session".
  config->thirdPlatformsAppID.set("qqdenglu", "qq-id");
  config->thirdPlatformsAppID.set("weixin", "wx-id");
  platform::device::DeviceProfile::update([](auto& p) {
    p.canSendText = false;
    p.canSendMail = false;
  });
  struct Case {
    const char* key;
    int64_t code;
    const char* message;
  } cases[] = {{"qqdenglu", 1008, "QQ SDK缺失,分享功能不可用"},
               {"weixin_session", 1005, "微信SDK缺失,分享功能不可用"},
               {"ravlo", 1011, "VeskarRavlo SDK缺失,分享功能不可用"},
               {"sms", 1009, "当前发送信息功能不可用"},
               {"email", 1010, "当前发送邮件功能不可用"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // A new result for each case, so that one call means exactly one report from this component.
    result_ = std::make_shared<socialtest::Result>();
    component(c.key)->shareWithPlatform_content_result(c.key, content(), socialtest::recorder(result_));
    ASSERT_EQ(result_->calls, 1);
    EXPECT_EQ(result_->code, KSSocialResultFailed);
    EXPECT_EQ(result_->platform, c.key);
    EXPECT_EQ(result_->error->code(), c.code);
    EXPECT_EQ(result_->error->localizedDescription(), c.message);
  }
  // Without a block the direct share shows the alert; from a menu nothing shows.
  component("ravlo")->shareWithPlatform_content_result("ravlo", content(), nullptr);
  EXPECT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
  auto menu = showMenu();
  component("ravlo")->shareForShareMenu_platform_content_result(menu, "ravlo", content(), nullptr);
  // The count is still one: the alert of the direct share before it, and none added by the menu
  // share.
  EXPECT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
}

TEST_F(SocialComponentsTest, MenuChecksLeaveTheMenuOpen) {
  auto menu = showMenu();
  component("qqfriend")->shareForShareMenu_platform_content_result(menu, "qqfriend", content(),
                                                                   socialtest::recorder(result_));
  // No application identifiers are set for QQ or WeChat in this test, so this check fails before
  // the SDK is looked for.
  EXPECT_EQ(result_->error->code(), 1000);
  EXPECT_EQ(result_->error->localizedDescription(), "QQ平台没有进行初始化");
  EXPECT_EQ(result_->platform, "qqfriend");
  component("weixin_session")->shareForShareMenu_platform_content_result(menu, "weixin_session", content(),
                                                                         socialtest::recorder(result_));
  EXPECT_EQ(result_->error->code(), 1000);
  // The WeChat check reports an empty platform where the QQ one names its own. Callers cannot rely
  // on the platform being filled in for this error.
  EXPECT_EQ(result_->platform, "");
  // The copy test shows that 400 ms are enough for a closing menu to disappear, so finding it here
  // means it was never told to close.
  run(400);
  EXPECT_EQ(up(), menu.get());
}

TEST_F(SocialComponentsTest, CopyAndCustomReportAfterTheMenuCloses) {
  auto menu = showMenu();
  component("copy")->shareForShareMenu_platform_content_result(menu, "copy", content(), socialtest::recorder(result_));
  // The address is on the pasteboard before the call returns. Only the report waits until the menu
  // has closed, so the count goes from 0 to 1 during the run.
  EXPECT_EQ(ui::Pasteboard::generalPasteboard().URL(), "http://fq/task/3");
  EXPECT_EQ(result_->calls, 0);
  run(400);
  EXPECT_EQ(result_->calls, 1);
  EXPECT_EQ(result_->code, KSSocialResultSuccess);
  EXPECT_EQ(result_->platform, "copy");
  EXPECT_FALSE(up());

  menu = showMenu();
  component("custom_task")->shareForShareMenu_platform_content_result(menu, "custom_task", content(),
                                                                      socialtest::recorder(result_));
  run(400);
  EXPECT_EQ(result_->calls, 2);
  EXPECT_EQ(result_->platform, "custom_task");
  // A custom platform shares nothing itself. It hands the content's fields back to the caller, who
  // does the sharing.
  EXPECT_EQ(result_->value["url"].string(), "http://fq/task/3");
  EXPECT_FALSE(up());
}

TEST_F(SocialComponentsTest, OfflineMenuShowsTheNoticeOnly) {
  auto menu = showMenu();
  // The network is switched off only after the menu is up, so the components meet the loss when
  // they are asked to share.
  platform::device::DeviceProfile::update([](auto& p) { p.networkType = platform::device::NetworkType::none; });
  for (const char* key : {"multi", "sinaweibo"})
    component(key)->shareForShareMenu_platform_content_result(menu, key, content(), socialtest::recorder(result_));
  // On the key window's root screen: the menu.
  auto* hud = ui::ProgressHUD::HUDForView(menu->view().get());
  ASSERT_TRUE(hud);
  EXPECT_EQ(hud->labelText, "目前没有网络，无法分享");
  // Longer than the notice stays up. It goes by itself, the menu remains, and no block has been
  // called.
  run(1700);
  EXPECT_FALSE(ui::ProgressHUD::HUDForView(menu->view().get()));
  EXPECT_EQ(result_->calls, 0);
  EXPECT_EQ(up(), menu.get());
  // The edit screen has no menu behind it to show the notice on, so the same loss is reported
  // through the block as code 1001.
  component("sinaweibo")->shareForEditViewWithPlatform_content_result("sinaweibo", content(),
                                                                      socialtest::recorder(result_));
  EXPECT_EQ(result_->error->code(), 1001);
}

TEST_F(SocialComponentsTest, AccountPlatformFromTheMenuReplacesIt) {
  // The account is bound first, so the menu can lead straight to the edit screen. The next test
  // shares without this step and goes through the web page.
  bind("sinaweibo");
  auto menu = showMenu();
  component("sinaweibo")->shareForShareMenu_platform_content_result(menu, "sinaweibo", content(),
                                                                    socialtest::recorder(result_));
  run(800);
  // The cast gives null both when no screen is up and when it is another kind, so one assertion
  // covers the two.
  auto* edit = dynamic_cast<KSSocialShareEditViewController*>(up());
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->editView->selectedPlatforms, std::vector<std::string>{"sinaweibo"});
}

TEST_F(SocialComponentsTest, DirectAccountShareAuthorisesOnTheWebThenShares) {
  // Set before the share because the player acts on the first load, which happens while the loop
  // runs below.
  player_->next = successAddress("renren");
  component("renren")->shareWithPlatform_content_result("renren", content(), socialtest::recorder(result_));
  run(400);  // the authorisation screen is up and asks for its page
  ASSERT_TRUE(socialtest::waitFor(result_));
  EXPECT_EQ(result_->code, KSSocialResultSuccess);
  auto calls = social_->calls();
  // Other calls may come before the share, so only the last one is examined, after making sure the
  // list is not empty.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().path, "/social/api/2.0/share");
  EXPECT_TRUE(calls.back().signedCall);
  EXPECT_EQ(calls.back().params["content"], "做任务");
}

}  // namespace
