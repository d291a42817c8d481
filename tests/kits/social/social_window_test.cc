// The kit's screens in their own window: show and close with and without
// animation, the UI delegate's order, the change-over and closeAll.
#include <gtest/gtest.h>

#include "kits/social/KSSocialBaseViewController.h"
#include "kits/social/KSSocialShareTheme.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/clock.h"
#include "platform/ui/animation.h"
#include "tests/kits/social/social_test_support.h"

namespace {

namespace ui = platform::ui;

struct Log : KSSocialUIDelegate {
  std::vector<std::string> events;
  bool answersDidShow = true;
  bool responds(Operation op) const override { return op != DidShow || answersDidShow; }
  void socialUIWillShow(int32_t t) override { events.push_back("willShow " + std::to_string(t)); }
  void socialUIDidShow(int32_t t) override { events.push_back("didShow " + std::to_string(t)); }
  void socialUIWillClose(int32_t t) override { events.push_back("willClose " + std::to_string(t)); }
  void socialUIDidClose(int32_t t) override { events.push_back("didClose " + std::to_string(t)); }
};

struct Screen : KSSocialBaseViewController {
  Screen(int32_t type, std::vector<std::string>* log) : log_(log) { setViewType(type); }
  void viewControllerWillOnForeground() override { log_->push_back("foreground " + std::to_string(viewType())); }
  void viewControllerWillOnBackground() override { log_->push_back("background " + std::to_string(viewType())); }
  std::vector<std::string>* log_;
};

class SocialWindowTest : public socialtest::FreshKit {
 protected:
  void SetUp() override {
    FreshKit::SetUp();
    platform::foundation::setCurrentClock(clock_);
    app_->makeKeyAndVisible();
    registerKit({"sinaweibo"});
    KSSocialShareTheme::buildDefaultTheme();
    KSSocialConfig::currentConfig()->animationTime = 0.25;
    KSSocialConfig::currentConfig()->uiDelegate = log_;
  }
  void TearDown() override {
    KSSocialBaseViewController::closeAll();
    app_->setHidden(true);
    platform::foundation::setCurrentClock(nullptr);
    FreshKit::TearDown();
  }
  std::vector<std::string>& events() { return log_->events; }
  std::shared_ptr<platform::foundation::ManualClock> clock_ = std::make_shared<platform::foundation::ManualClock>();
  std::shared_ptr<ui::Window> app_ = std::make_shared<ui::Window>(ui::Screen::bounds());
  std::shared_ptr<Log> log_ = std::make_shared<Log>();
};

TEST_F(SocialWindowTest, ShowAndCloseWithoutAnimation) {
  auto screen = std::make_shared<Screen>(2, &events());
  std::weak_ptr<Screen> weak = screen;
  bool shown = false, closed = false;
  screen->show(false, [&] { events().push_back("shown"); shown = true; });
  screen.reset();  // the window owns it
  EXPECT_TRUE(shown);
  auto window = KSSocialBaseViewController::currentWindow();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->alpha(), 1);
  EXPECT_TRUE(window->isKeyWindow());
  EXPECT_EQ(window->windowLevel(), ui::WindowLevelNormal + 1);
  EXPECT_FLOAT_EQ(static_cast<float>(window->backgroundColor()->a), 0.26f);
  EXPECT_EQ(window->oldKeyWindow(), app_);
  ASSERT_TRUE(weak.lock());
  weak.lock()->close(false, [&] { events().push_back("closed"); closed = true; });
  EXPECT_TRUE(closed);
  EXPECT_FALSE(KSSocialBaseViewController::currentWindow());
  EXPECT_TRUE(app_->isKeyWindow());
  EXPECT_FALSE(weak.lock());
  EXPECT_EQ(events(), (std::vector<std::string>{"willShow 2", "foreground 2", "didShow 2", "shown", "willClose 2",
                                                "background 2", "didClose 2", "closed"}));
}

TEST_F(SocialWindowTest, AnimatedShowAndClose) {
  auto screen = std::make_shared<Screen>(1, &events());
  log_->answersDidShow = false;
  bool shown = false;
  ui::Animator::clearRecords();
  screen->show(true, [&] { shown = true; });
  EXPECT_EQ(events(), (std::vector<std::string>{"willShow 1", "foreground 1"}));
  EXPECT_FALSE(shown);
  auto& loop = platform::foundation::RunLoop::main();
  loop.runFor(300);
  EXPECT_TRUE(shown);
  EXPECT_EQ(events().size(), 2u);  // didShow is not answered
  bool named = false;
  for (const auto& r : ui::Animator::records())
    if (r.name == "KSSocialViewControllerShow") named = r.curve == ui::AnimationCurve::easeIn && r.duration == 0.25;
  EXPECT_TRUE(named);

  bool closed = false;
  screen->close(true, [&] { closed = true; });
  EXPECT_EQ(events().back(), "willClose 1");
  EXPECT_EQ(events()[events().size() - 2], "background 1");
  EXPECT_TRUE(KSSocialBaseViewController::currentWindow());
  loop.runFor(300);
  EXPECT_TRUE(closed);
  EXPECT_EQ(events().back(), "didClose 1");
  EXPECT_FALSE(KSSocialBaseViewController::currentWindow());
  EXPECT_TRUE(app_->isKeyWindow());
}

TEST_F(SocialWindowTest, ChangeOverAndSecondShow) {
  auto menu = std::make_shared<Screen>(1, &events());
  auto edit = std::make_shared<Screen>(2, &events());
  std::weak_ptr<Screen> weakMenu = menu;
  menu->show(false, nullptr);
  auto window = KSSocialBaseViewController::currentWindow();
  events().clear();
  bool menuDone = false;
  menu->close(true, [&] { menuDone = true; });  // a pending completion that the change-over drops
  platform::foundation::RunLoop::main().runFor(300);
  ASSERT_FALSE(KSSocialBaseViewController::currentWindow());

  menu = std::make_shared<Screen>(1, &events());
  weakMenu = menu;
  menu->show(false, nullptr);
  window = KSSocialBaseViewController::currentWindow();
  events().clear();
  menu->changeToViewController(edit);
  menu.reset();
  EXPECT_EQ(events(), (std::vector<std::string>{"willClose 1", "background 1"}));
  platform::foundation::RunLoop::main().runFor(300);
  EXPECT_EQ(window->rootViewController(), edit);
  EXPECT_FALSE(weakMenu.lock());
  platform::foundation::RunLoop::main().runFor(300);
  EXPECT_EQ(events(), (std::vector<std::string>{"willClose 1", "background 1", "willShow 2", "foreground 2", "didShow 2"}));
  EXPECT_EQ(KSSocialBaseViewController::currentWindow(), window);
  EXPECT_DOUBLE_EQ(window->alpha(), 1);

  // A second show drops the first window without its hooks.
  events().clear();
  auto other = std::make_shared<Screen>(3, &events());
  other->show(false, nullptr);
  EXPECT_EQ(events(), (std::vector<std::string>{"willShow 3", "foreground 3", "didShow 3"}));
  EXPECT_NE(KSSocialBaseViewController::currentWindow(), window);
  EXPECT_EQ(KSSocialBaseViewController::currentWindow()->oldKeyWindow(), app_);

  // closeAll closes what is up, at once; with nothing up it does nothing.
  events().clear();
  KSSocialBaseViewController::closeAll();
  EXPECT_EQ(events(), (std::vector<std::string>{"willClose 3", "background 3", "didClose 3"}));
  EXPECT_TRUE(app_->isKeyWindow());
  KSSocialBaseViewController::closeAll();
  EXPECT_EQ(events().size(), 3u);
}

TEST_F(SocialWindowTest, ScreenRulesAndOldSystems) {
  auto screen = std::make_shared<Screen>(4, &events());
  EXPECT_EQ(screen->supportedInterfaceOrientations(), 26u);
  EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::portrait));
  EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::portraitUpsideDown));
  EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::unknown));
  KSSocialShareTheme::setStatusBarStyle(1);
  EXPECT_EQ(screen->preferredStatusBarStyle(), ui::StatusBarStyle::lightContent);

  using platform::device::DeviceProfile;
  auto saved = DeviceProfile::current();
  DeviceProfile::update([](DeviceProfile& p) { p.systemVersion = "6.1"; });
  screen->show(false, nullptr);
  EXPECT_EQ(KSSocialBaseViewController::currentWindow()->windowLevel(), ui::WindowLevelNormal);
  DeviceProfile::setCurrent(saved);
}

}  // namespace
