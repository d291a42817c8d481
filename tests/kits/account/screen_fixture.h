// The fixture of the kit's screen tests: a fresh store, the pages peer (its
// account host over TLS when asked), a 320 x 480 window, scripted pages for
// every web view, and PNG snapshots into $FQ_ARTIFACTS_DIR (or /tmp).
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOHudHelper.h"
#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOPlugins.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"
#include "tests/kits/account/account_test_support.h"
#include "tests/kits/account/web_test_support.h"

namespace accounttest {

namespace fnd = platform::foundation;
namespace ui = platform::ui;
namespace drv = platform::ui::testing;

// A Weibo sign-in client that signs in at once with a token and a user id
// that need encoding.
struct TokenWeibo : PEXOSinaWeiboClient {
  std::weak_ptr<PEXOSinaWeiboClientDelegate> delegate;
  void configure(const std::string&, const std::string&, const std::string&, const std::string&,
                 std::weak_ptr<PEXOSinaWeiboClientDelegate> d) override {
    delegate = d;
  }
  void logOut() override {}
  void logIn() override {
    if (auto d = delegate.lock()) d->sinaweiboDidLogIn(*this);
  }
  std::string accessToken() const override { return "2.00a+b/c=&d"; }
  std::string userID() const override { return "17 12"; }
};

template <bool SecureAccountHost>
class ScreenTest : public FreshStores {
 protected:
  void SetUp() override {
    FreshStores::SetUp();
    peer.prepare();
    profile = platform::device::DeviceProfile::current();
    ui::Screen::setBounds(ui::Rect(0, 0, 320, 480));
    ui::Screen::setScale(2);
    window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    ui::WebView::setPageProvider([this](const std::string& url) {
      auto p = std::make_shared<ScriptedPage>();
      p->whiteList = whiteList;
      pages.push_back(p);
      return p;
    });
  }
  void TearDown() override {
    PEXOHudHelper::getInstance()->hideHud();
    window.reset();
    fnd::RunLoop::main().runUntilIdle();
    ui::WebView::setPageProvider(nullptr);
    platform::device::DeviceProfile::setCurrent(profile);
    ui::Application::sharedApplication().resetForTesting();
    FreshStores::TearDown();
  }
  std::shared_ptr<ui::NavigationController> show(std::shared_ptr<ui::ViewController> screen) {
    auto root = std::make_shared<ui::ViewController>();
    auto nav = std::make_shared<ui::NavigationController>(root);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    nav->pushViewController_animated(screen, false);
    drv::pump();
    return nav;
  }
  static std::string artifact(const std::string& name) {
    const char* dir = std::getenv("FQ_ARTIFACTS_DIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
  }
  void snapshot(const std::string& name) { EXPECT_TRUE(ui::writeSnapshotPNG(*window, artifact(name), 1)); }
  void waitLoaded(PEXOMainWebView& v) { ASSERT_TRUE(drv::pumpUntil([&] { return !v.isLoading(); })); }
  void navigate(ui::WebView& v, const std::string& url) {
    v.navigate(platform::network::URLRequest(url), ui::WebViewNavigationType::linkClicked);
    drv::pump();
  }
  PagesPeer& peer = PagesPeer::shared(SecureAccountHost);
  platform::device::DeviceProfile profile;
  std::shared_ptr<ui::Window> window;
  std::vector<std::shared_ptr<ScriptedPage>> pages;
  std::string whiteList;
};

}  // namespace accounttest
