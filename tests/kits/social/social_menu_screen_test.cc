// The share menu screens in the kit's window: cancel, picks through the
// components, the device alerts, failures that close the menu; snapshots.
#include <gtest/gtest.h>

#include "kits/social/KSSocialShareMatrixMenuView.h"
#include "kits/social/KSSocialShareMenuViewController.h"
#include "kits/social/KSSocialShareTheme.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/clock.h"
#include "platform/ui/application.h"
#include "platform/ui/notifications.h"
#include "platform/ui/window.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/testing/driver.h"
#include "tests/kits/social/social_test_support.h"

namespace {

namespace ui = platform::ui;
namespace drv = platform::ui::testing;

// Shows the share menu controllers in the kit's own window over an application window and follows
// a cancel or a pick to the caller's result. open() builds the share content and the controller,
// shows it and turns the loop for 400 under the manual clock; closing takes another run(400)
// before up() is checked to be false. Unlike the menus, result_ lives for the whole test, so its
// call count adds up over several of them. TearDown closes what is still up before the application
// window and the clock go.
class SocialMenuScreenTest : public socialtest::FreshKit {
 protected:
  void SetUp() override {
    FreshKit::SetUp();
    platform::foundation::setCurrentClock(clock_);
    registerKit({"sinaweibo", "email", "copy", "ravlo", "sms", "renren"});
    KSSocialConfig::currentConfig()->supportPlatformNames =
        platform::foundation::Value::dict({{"sinaweibo", "新浪微博"}, {"email", "邮件"}, {"copy", "复制"}});
    KSSocialShareTheme::buildDefaultTheme();
    app_->makeKeyAndVisible();
  }
  void TearDown() override {
    KSSocialBaseViewController::closeAll();
    app_->setHidden(true);
    platform::device::DeviceProfile::setCurrent(profile_);
    platform::foundation::setCurrentClock(nullptr);
    FreshKit::TearDown();
  }
  // C picks the controller class, so list, matrix and pad menus share one path; their content is
  // the same link, which a copy puts on the pasteboard.
  template <class C>
  std::shared_ptr<C> open(std::vector<std::string> keys) {
    auto c = KSSocialShareContent::shareContentWithDescription_url_title("做任务", "http://fq/task/5", "蕨羽");
    auto menu = C::initWithShareContent_supportPlatforms_result(c, std::move(keys), socialtest::recorder(result_));
    menu->show(true);
    run(400);
    return menu;
  }
  static void run(int ms) { platform::foundation::RunLoop::main().runFor(ms); }
  bool up() { return KSSocialBaseViewController::currentWindow() != nullptr; }
  std::shared_ptr<platform::foundation::ManualClock> clock_ = std::make_shared<platform::foundation::ManualClock>();
  std::shared_ptr<socialtest::Result> result_ = std::make_shared<socialtest::Result>();
  std::shared_ptr<ui::Window> app_ = std::make_shared<ui::Window>(ui::Screen::bounds());
  platform::device::DeviceProfile profile_ = platform::device::DeviceProfile::current();
};

TEST_F(SocialMenuScreenTest, CancelReportsOnceAndTheCloseAreaGoesDead) {
  auto menu = open<KSSocialShareListMenuViewController>({"sinaweibo", "email", "copy"});
  double H = menu->view()->bounds().size.height;
  // The sheet's lower edge lies on the bottom of the view.
  EXPECT_EQ(menu->menuView->frame().origin.y + menu->menuView->frame().size.height, H);
  socialtest::snapshotKitWindow("social-menu-screen-list.png");
  auto window = KSSocialBaseViewController::currentWindow();
  drv::tapAt(*window, {100, 40});  // the close area above the sheet
  EXPECT_EQ(result_->calls, 1);
  EXPECT_EQ(result_->code, KSSocialResultCancel);
  EXPECT_EQ(result_->platform, "");
  // The close button is disabled at once, before the loop has run the closing, so the second tap
  // below reports nothing.
  EXPECT_FALSE(menu->backCloseButton->isEnabled());
  drv::tapAt(*window, {100, 40});
  run(400);
  EXPECT_EQ(result_->calls, 1);
  EXPECT_FALSE(up());
}

TEST_F(SocialMenuScreenTest, DeviceFailuresAlertAndTheMenuStays) {
  platform::device::DeviceProfile::update([](auto& p) { p.canSendMail = false; });
  auto menu = open<KSSocialShareMatrixMenuViewController>({"sinaweibo", "email", "copy", "ravlo", "sms"});
  socialtest::snapshotKitWindow("social-menu-screen-matrix.png");
  // Called on the controller directly, without a tap on the button.
  menu->selectPlatformWithShareType("email");
  auto alert = drv::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title, "提示");
  EXPECT_EQ(alert->message, "该手机暂时无法发送邮件，请您进行设置");
  // Confirming the alert opens the mail scheme; the caller hears nothing, and the menu stays up
  // for another pick.
  ASSERT_TRUE(drv::answerAlert("确定"));
  auto opened = ui::Application::sharedApplication().openedURLs();
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.back(), "mailto://");
  EXPECT_EQ(result_->calls, 0);
  EXPECT_TRUE(up());
}

TEST_F(SocialMenuScreenTest, OtherFailuresReachTheCallerWithThePickedKeyAndClose) {
  auto menu = open<KSSocialShareListMenuViewController>({"ravlo", "copy"});
  menu->selectPlatformWithShareType("ravlo");
  // The failure is reported within the call; the window is checked to be gone after the loop has
  // run.
  EXPECT_EQ(result_->calls, 1);
  EXPECT_EQ(result_->code, KSSocialResultFailed);
  EXPECT_EQ(result_->platform, "ravlo");
  EXPECT_EQ(result_->error->code(), 1011);
  run(400);
  EXPECT_FALSE(up());

  menu = open<KSSocialShareListMenuViewController>({"ravlo", "copy"});
  menu->selectPlatformWithShareType("copy");
  run(400);
  // The recorder is the one of the first menu: the count goes on to 2, and the success replaces
  // code, key and error of the failure.
  EXPECT_EQ(result_->calls, 2);
  EXPECT_EQ(result_->code, KSSocialResultSuccess);
  EXPECT_EQ(result_->platform, "copy");
  EXPECT_FALSE(result_->error);
  EXPECT_EQ(ui::Pasteboard::generalPasteboard().URL(), "http://fq/task/5");
}

TEST_F(SocialMenuScreenTest, PadPanelRestsHalfAPointBelowTheMiddle) {
  platform::device::DeviceProfile::update([](auto& p) { p.interfaceIdiom = platform::device::InterfaceIdiom::pad; });
  ui::Rect saved = ui::Screen::bounds();
  // Profile and bounds are set before open(), since the panel is placed for the 768 x 1024 screen:
  // 512.5 is half its height plus half a point.
  ui::Screen::setBounds({0, 0, 768, 1024});
  auto menu = open<KSSocialShareMatrixMenuViewController_iPad_Layer>({"sinaweibo", "email", "copy", "ravlo", "sms"});
  EXPECT_EQ(menu->menuView->center().y, 512.5);
  EXPECT_EQ(menu->menuView->center().x, 384);
  EXPECT_EQ(menu->menuView->layer().cornerRadius, 8);
  socialtest::snapshotKitWindow("social-menu-screen-pad.png");
  // Closed here and not left to TearDown, so that the menu is gone before the bounds change back.
  KSSocialBaseViewController::closeAll();
  ui::Screen::setBounds(saved);
}

TEST_F(SocialMenuScreenTest, PadTipPointsAtItsTargetAndFollowsTurns) {
  platform::device::DeviceProfile::update([](auto& p) {
    p.interfaceIdiom = platform::device::InterfaceIdiom::pad;
    // Below 8.0, because from that version on a device turn closes the menu, as the end of this
    // test shows.
    p.systemVersion = "7.1";
  });
  ui::Rect saved = ui::Screen::bounds();
  ui::Screen::setBounds({0, 0, 768, 1024});
  // Its lower edge is at 100 + 40 = 140 and its middle at 600 + 40 = 640, the figures the tip is
  // checked against.
  auto target = std::make_shared<ui::Button>(ui::Rect(600, 100, 80, 40));
  // The target sits in the application window, while the tip goes into the kit's.
  app_->addSubview(target);
  auto c = KSSocialShareContent::shareContentWithDescription_url_title("做任务", "http://fq/task/5", "蕨羽");
  auto openDirect = [&] {
    auto menu = KSSocialShareMatrixMenuViewController_iPad_Direct::initWithShareContent_supportPlatforms_targetView_result(
        c, {"multi", "sinaweibo", "email", "copy", "ravlo", "sms"}, target, socialtest::recorder(result_));
    menu->show(false);
    run(400);
    return menu;
  };
  auto menu = openDirect();
  auto* tip = menu->tip();
  ASSERT_TRUE(tip);
  // Presented in the close area under its target, holding the pad panel.
  EXPECT_EQ(tip->superview(), menu->backCloseButton.get());
  EXPECT_EQ(tip->frame().origin.y, 140);
  // A 320 wide panel centred on 640 would reach to 800, past the 768 of the screen, so the tip has
  // to shift and the check allows for 200.
  EXPECT_NEAR(tip->frame().midX(), 640, 200);
  ASSERT_TRUE(std::dynamic_pointer_cast<KSSocialShareMatrixMenuView_iPad_Direct>(tip->contentView));
  EXPECT_EQ(tip->contentView->frame().size, (ui::Size{320, 219}));
  EXPECT_EQ(tip->bubbleColor, ui::Color::white(1, 0.97));
  EXPECT_EQ(tip->borderColor, ui::Color::white(1, 0.97));
  EXPECT_EQ(tip->cornerRadius, 8);
  EXPECT_FALSE(tip->dismissesOnTap);
  socialtest::snapshotKitWindow("social-menu-screen-pad-direct.png");

  // A turn to the other family hides the tip while turning and brings it
  // back after; a turn within one family leaves it.
  int dismissed = 0;
  tip->onDismiss = [&](ui::PopTipView&) { ++dismissed; };
  ui::Window::rotateToInterfaceOrientation(ui::InterfaceOrientation::landscapeLeft);
  // One dismissal, and the tip is already back in the close area when the call returns.
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(tip->superview(), menu->backCloseButton.get());
  ui::Window::rotateToInterfaceOrientation(ui::InterfaceOrientation::landscapeRight);
  EXPECT_EQ(dismissed, 1);
  ui::Window::rotateToInterfaceOrientation(ui::InterfaceOrientation::portrait);
  EXPECT_EQ(dismissed, 2);
  EXPECT_TRUE(tip->superview());

  // Touches on the tip keep it; a pick goes through the component.
  drv::tapAt(*KSSocialBaseViewController::currentWindow(),
             tip->convertPoint_toView({5, 12}, nullptr));
  EXPECT_TRUE(tip->superview());
  EXPECT_EQ(result_->calls, 0);
  // Tag offset 3 is the fourth key given in openDirect, copy.
  auto* copy = tip->contentView->viewWithTag(KSSocialShareMatrixMenuView::kFirstButton + 3);
  ASSERT_TRUE(copy);
  ASSERT_TRUE(drv::tap(*copy));
  run(400);
  EXPECT_EQ(result_->calls, 1);
  EXPECT_EQ(result_->platform, "copy");
  EXPECT_FALSE(up());

  // From system 8.0 a device turn closes the menu without a result.
  platform::device::DeviceProfile::update([](auto& p) { p.systemVersion = "8.0"; });
  menu = openDirect();
  ASSERT_TRUE(up());
  // The notice is posted by hand, without turning the window, so it is the notice that closes the
  // menu.
  platform::foundation::NotificationCenter::defaultCenter()->postNotificationName(
      ui::DeviceOrientationDidChangeNotification);
  run(400);
  EXPECT_FALSE(up());
  // Still the one call from the copy above.
  EXPECT_EQ(result_->calls, 1);
  target->removeFromSuperview();
  ui::Screen::setBounds(saved);
}

}  // namespace
