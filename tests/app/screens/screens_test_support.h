// Shared set-up of the user screens' tests: one peer for the program (the
// site's pictures on its service host), a window with a navigation
// controller, snapshots, and the manual clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/core/env.h"
#include "app/core/fq_models.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/network/cookie_storage.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"
#include "tests/support/peer_session.h"
#include "tools/peer/peer.h"
#include "tools/peer/peer_settings.h"

namespace screenstest {

namespace pf = platform::foundation;
namespace ui = platform::ui;
namespace uit = platform::ui::testing;

inline fqpeer::Peer& peer() {
  static fqpeer::Peer* p = [] {
    auto* made = new fqpeer::Peer();
    std::string error;
    if (!made->start(&error)) ADD_FAILURE() << error;
    fqpeer::pointSettingsAtPeer(*made);
    pf::Settings::override("siteHost", pf::Value(made->baseURL("FERNQUILL_HOST")));
    return made;
  }();
  return *p;
}

// Stops the peer (joining its threads) when the program's tests are done.
class PeerEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { peer().stop(); }
};

inline std::string artifactPath(const std::string& name) {
  const char* dir = std::getenv("FQ_ARTIFACTS_DIR");
  std::string folder = dir && *dir ? dir : (std::filesystem::temp_directory_path() / "fq-screens-artifacts").string();
  std::filesystem::create_directories(folder);
  return folder + "/" + name;
}

inline std::shared_ptr<pf::UserDefaults> defaults() { return pf::UserDefaults::standard(); }

// The reply's parameters of the last request to a path of the service.
inline fqpeer::Request lastRequest(const std::string& path) {
  auto all = peer().requests("FERNQUILL_HOST", path);
  return all.empty() ? fqpeer::Request() : fqpeer::Request("FERNQUILL_HOST", all.back());
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    peer();
    fqtest::SignInOnPeer(peer());  // the demo account's session, as after its sign-in
    auto user = Env::sharedEnv()->currentUser();
    user->serverId = 1;
    user->name = "测试用户";
    user->avatar = 3;
    user->giftScore = 10;
    user->qw_score = 20;
    root_ = std::make_shared<ui::ViewController>();
    nav_ = std::make_shared<ui::NavigationController>(root_);
    nav_->navigationBar()->translucent = false;  // as "mainbase" has it
    window_ = std::make_shared<ui::Window>(ui::Screen::bounds());
    window_->setRootViewController(nav_);
    window_->makeKeyAndVisible();
    uit::pump();
  }
  void TearDown() override {
    for (const auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex_animated(0, false);
    ui::ProgressDisplay::dismiss();
    ui::ModalPopupView::shared().hide(false);
    window_->setRootViewController(nullptr);
    window_.reset();
    uit::pump();
    if (clock_) pf::setCurrentClock(nullptr);
    peer().clearFaults();
    peer().clearRecords();
  }
  // Pushes a screen (not animated) and lets it load and lay out.
  template <class T>
  std::shared_ptr<T> show(std::shared_ptr<T> screen) {
    nav_->pushViewController_animated(screen, false);
    uit::pump();
    return screen;
  }
  void shot(const std::string& name) {
    uit::pump();
    EXPECT_TRUE(uit::screenshot(artifactPath(name)));
  }
  // Installs the manual clock (restored at tear-down).
  std::shared_ptr<pf::ManualClock> manualClock() {
    if (!clock_) {
      clock_ = std::make_shared<pf::ManualClock>(1.7e9);
      pf::setCurrentClock(clock_);
    }
    return clock_;
  }
  // Runs the run loop until the service answered n times on the path.
  bool waitForCall(const std::string& path, size_t n = 1) {
    bool ok = uit::pumpUntil([&] { return peer().requests("FERNQUILL_HOST", path).size() >= n; });
    uit::pump();
    return ok;
  }
  static void replace(const std::string& path, const std::string& json) {
    peer().fault("FERNQUILL_HOST", path, fqpeer::Fault::replace(fqtest::Reply::json(json)));
  }

  std::shared_ptr<ui::ViewController> root_;
  std::shared_ptr<ui::NavigationController> nav_;
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<pf::ManualClock> clock_;
};

}  // namespace screenstest
