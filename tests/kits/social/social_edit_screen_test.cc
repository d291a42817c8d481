// The share edit screen: binding through the web panel on the peer's sign-in
// page, the batch share at the peer and its success and failure lists.
#include <gtest/gtest.h>

#include <filesystem>

#include "kits/social/KSSocialShareEditViewController.h"
#include "kits/social/KSSocialShareTheme.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/testing/driver.h"
#include "tests/kits/social/social_test_support.h"

namespace {

namespace ui = platform::ui;
namespace drv = platform::ui::testing;
namespace net = platform::network;
using platform::foundation::Value;

// The user on the sign-in page: once a page is up it goes to the next
// address of `script` (none left: stays).
struct Player : ui::WebPage {
  std::vector<std::string> script;
  int loads = 0;
  void didLoad(ui::WebView& view, const std::string&, const std::string&) override {
    ++loads;
    if (script.empty()) return;
    std::string next = script.front();
    script.erase(script.begin());
    std::weak_ptr<ui::View> weak = view.weak_from_this();
    platform::foundation::RunLoop::main().post([weak, next] {
      if (auto v = std::static_pointer_cast<ui::WebView>(weak.lock()))
        v->navigate(net::URLRequest(next), ui::WebViewNavigationType::formSubmitted);
    });
  }
};

std::vector<std::string> texts(const Value& list) {
  std::vector<std::string> out;
  for (size_t i = 0; i < list.count(); ++i) out.push_back(list[i].string());
  return out;
}

class SocialEditScreenTest : public socialtest::PeerKit {
 protected:
  void SetUp() override {
    PeerKit::SetUp();
    platform::foundation::setCurrentClock(clock_);
    registerKit({"sinaweibo", "renren", "kaixin"});
    setIdentifiers();
    auto config = KSSocialConfig::currentConfig();
    config->supportPlatformNames = Value::dict({{"sinaweibo", "新浪微博"}, {"renren", "人人网"}, {"kaixin", "开心网"}});
    KSSocialShareTheme::buildDefaultTheme();
    ui::WebView::setPageProvider([p = player_](const std::string&) { return p; });
    app_->makeKeyAndVisible();
  }
  void TearDown() override {
    KSSocialBaseViewController::closeAll();
    ui::WebView::setPageProvider(nullptr);
    app_->setHidden(true);
    platform::device::DeviceProfile::setCurrent(savedProfile_);
    platform::foundation::setCurrentClock(nullptr);
    PeerKit::TearDown();
  }
  std::string api(const std::string& path) { return KSSocialAPIRequest::urlForHost("KS_API_HOST", path); }
  std::string success(const std::string& platform) { return successAddress(platform); }
  std::shared_ptr<KSSocialShareEditViewController> open(std::optional<std::string> platform) {
    auto c = KSSocialShareContent::shareContentWithDescription_url_title("一起来做任务", "http://fq/task/7", "蕨羽");
    c->addApikey("light");
    screen_ = std::make_shared<KSSocialShareEditViewController>(platform, c, socialtest::recorder(result_));
    screen_->show(true);
    run(400);
    return screen_;
  }
  static void run(int ms) { platform::foundation::RunLoop::main().runFor(ms); }
  bool until(const std::function<bool()>& pred) { return platform::foundation::RunLoop::main().runUntil(pred, 8000); }
  bool valid(const std::string& p) {
    return KSSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType(p)->isTokenInfoValid();
  }
  void share() {
    run(1600);  // any message of the view has gone
    screen_->editView->doShare();
  }
  std::shared_ptr<platform::foundation::ManualClock> clock_ = std::make_shared<platform::foundation::ManualClock>();
  std::shared_ptr<Player> player_ = std::make_shared<Player>();
  std::shared_ptr<socialtest::Result> result_ = std::make_shared<socialtest::Result>();
  std::shared_ptr<KSSocialShareEditViewController> screen_;
  std::shared_ptr<ui::Window> app_ = std::make_shared<ui::Window>(ui::Screen::bounds());
  platform::device::DeviceProfile savedProfile_ = platform::device::DeviceProfile::current();
};

TEST_F(SocialEditScreenTest, BoundFirstPlatformSharesSignedBatch) {
  bind("sinaweibo");
  bind("renren");
  open(std::string("sinaweibo"));
  EXPECT_FALSE(screen_->authController);
  EXPECT_EQ(screen_->editView->selectedPlatforms, std::vector<std::string>{"sinaweibo"});
  socialtest::snapshotKitWindow("social-edit-screen-phone.png");
  screen_->editView->updateStatusForAddPlatform("renren");
  share();
  ASSERT_TRUE(until([&] { return result_->calls > 0; }));
  EXPECT_EQ(result_->code, KSSocialResultSuccess);
  EXPECT_EQ(texts(result_->value["success"]), (std::vector<std::string>{"sinaweibo", "renren"}));
  EXPECT_EQ(result_->value["fail"].count(), 0u);
  EXPECT_TRUE(valid("sinaweibo"));
  auto calls = social_->calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().path, "/social/api/2.0/share_batch");
  EXPECT_TRUE(calls.back().signedCall);
  EXPECT_EQ(calls.back().params["content"], "一起来做任务");
  run(400);
  EXPECT_FALSE(KSSocialBaseViewController::currentWindow());
  EXPECT_EQ(result_->calls, 1);
}

TEST_F(SocialEditScreenTest, AnswerWithoutSuccessFailsAndForgetsEverySelected) {
  bind("sinaweibo");
  bind("kaixin");
  social_->script("/social/api/2.0/share_batch", fqpeer::Reply::json(R"({"other":1})"));
  open(std::nullopt);
  EXPECT_EQ(screen_->editView->selectedPlatforms, (std::vector<std::string>{"sinaweibo", "kaixin"}));
  share();
  ASSERT_TRUE(until([&] { return result_->calls > 0; }));
  EXPECT_EQ(result_->code, KSSocialResultSuccess);
  EXPECT_EQ(result_->value["success"].count(), 0u);
  EXPECT_EQ(texts(result_->value["fail"]), (std::vector<std::string>{"sinaweibo", "kaixin"}));
  EXPECT_FALSE(valid("sinaweibo"));
  EXPECT_FALSE(valid("kaixin"));
}

TEST_F(SocialEditScreenTest, UnboundFirstPlatformBindsOnThePanelFirst) {
  player_->script = {success("renren")};
  open(std::string("renren"));
  ASSERT_TRUE(until([&] { return screen_->editView->selectedPlatforms.size() == 1; }));
  EXPECT_TRUE(valid("renren"));
  run(400);
  EXPECT_FALSE(screen_->authController);
  EXPECT_EQ(result_->calls, 0);
  EXPECT_TRUE(KSSocialBaseViewController::currentWindow());
}

TEST_F(SocialEditScreenTest, CancellingTheFirstPanelClosesTheScreen) {
  open(std::string("renren"));
  ASSERT_TRUE(until([&] { return player_->loads > 0; }));
  ASSERT_TRUE(screen_->authController);
  socialtest::snapshotKitWindow("social-edit-screen-auth.png");
  ASSERT_TRUE(drv::tap(*screen_->authController->authView->viewWithTag(KSSocialAuthorizeView::kBack)));
  EXPECT_EQ(result_->calls, 1);
  EXPECT_EQ(result_->code, KSSocialResultCancel);
  run(400);
  EXPECT_FALSE(KSSocialBaseViewController::currentWindow());
}

TEST_F(SocialEditScreenTest, CancellingALaterPanelOnlySlidesItAway) {
  open(std::nullopt);
  screen_->editViewOpenAuthWithPlatform("kaixin");
  EXPECT_TRUE(screen_->editView->isAuthing);
  ASSERT_TRUE(until([&] { return player_->loads > 0; }));
  run(400);
  auto panel = screen_->authController->view();
  EXPECT_EQ(panel->frame().origin.y, 0);
  ASSERT_TRUE(drv::tap(*screen_->authController->authView->viewWithTag(KSSocialAuthorizeView::kBack)));
  run(400);
  EXPECT_FALSE(screen_->authController);
  EXPECT_FALSE(panel->superview());
  EXPECT_FALSE(screen_->editView->isAuthing);
  EXPECT_EQ(result_->calls, 0);
  EXPECT_TRUE(KSSocialBaseViewController::currentWindow());

  // A later bind that succeeds selects the platform.
  player_->script = {success("kaixin")};
  screen_->editViewOpenAuthWithPlatform("kaixin");
  ASSERT_TRUE(until([&] { return !screen_->editView->selectedPlatforms.empty(); }));
  EXPECT_EQ(screen_->editView->selectedPlatforms, std::vector<std::string>{"kaixin"});
  EXPECT_FALSE(screen_->editView->isAuthing);
}

TEST_F(SocialEditScreenTest, BindingOfflineAndCancelMidRequest) {
  open(std::nullopt);
  platform::device::DeviceProfile::update([](auto& p) { p.networkType = platform::device::NetworkType::none; });
  screen_->editViewOpenAuthWithPlatform("renren");
  EXPECT_EQ(result_->code, KSSocialResultFailed);
  ASSERT_TRUE(result_->error);
  EXPECT_EQ(result_->error->code(), 1001);
  EXPECT_EQ(result_->error->localizedDescription(), "当前网络不可用");
  EXPECT_FALSE(screen_->authController);
  run(400);
  EXPECT_FALSE(KSSocialBaseViewController::currentWindow());
  platform::device::DeviceProfile::setCurrent(savedProfile_);

  result_ = std::make_shared<socialtest::Result>();
  bind("sinaweibo");
  open(std::nullopt);
  share();
  ASSERT_TRUE(screen_->editView->isShareing);
  screen_->editView->doClose();
  EXPECT_EQ(result_->calls, 1);
  EXPECT_EQ(result_->code, KSSocialResultCancel);
  run(1000);
  EXPECT_EQ(result_->calls, 1);
}

TEST_F(SocialEditScreenTest, PadPanelKeepsItsSizeAndClips) {
  platform::device::DeviceProfile::update([](auto& p) { p.interfaceIdiom = platform::device::InterfaceIdiom::pad; });
  KSSocialConfig::currentConfig()->theme["kss_corner_flag"] = false;
  ui::Rect saved = ui::Screen::bounds();
  ui::Screen::setBounds({0, 0, 768, 1024});
  auto c = KSSocialShareContent::shareContentWithDescription_url_title("x", "http://fq/1", "t");
  auto screen = std::make_shared<KSSocialShareEditViewController_iPad>(std::nullopt, c, socialtest::recorder(result_));
  screen->show(true);
  run(400);
  EXPECT_EQ(screen->editView->bounds().size.width, 550);
  EXPECT_EQ(screen->editView->center().x, 384);
  EXPECT_EQ(screen->editView->center().y, 512);
  EXPECT_EQ(screen->editView->layer().cornerRadius, 0);
  EXPECT_TRUE(screen->editView->clipsToBounds());
  KSSocialBaseViewController::closeAll();
  ui::Screen::setBounds(saved);
}

}  // namespace
