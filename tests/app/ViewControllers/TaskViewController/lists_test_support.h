// Shared set-up of the task list tests: one peer for the program serving the
// scene, task and history pages of lists_data/ over the repository's
// fixtures, a window with a navigation controller, drafts emptied.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/ViewControllers/TaskViewController/kqw_task_channel.h"
#include "app/ViewControllers/TaskViewController/kqw_task_step.h"
#include "app/core/biz_facade.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/user_defaults.h"
#include "platform/location/location_manager.h"
#include "platform/location/location_settings.h"
#include "platform/network/url.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"
#include "tests/support/peer_session.h"
#include "tools/peer/peer.h"
#include "tools/peer/peer_settings.h"
#include "task_test_support.h"
#include "tests/app/support/navigation_window.h"

namespace liststest {

namespace ui = platform::ui;
namespace uit = platform::ui::testing;
namespace loc = platform::location;

inline fqpeer::Peer& peer() {
  static fqpeer::Peer* p = [] {
    fqpeer::Options options;
    options.dataDirs = {std::string(FQ_SOURCE_ROOT) + "/tests/app/ViewControllers/TaskViewController/lists_data"};
    auto* made = new fqpeer::Peer(options);  // never destroyed: listeners outlive the tests
    std::string error;
    if (!made->start(&error)) ADD_FAILURE() << error;
    fqpeer::pointSettingsAtPeer(*made);
    return made;
  }();
  return *p;
}

using tasktest::artifactPath;
using tasktest::placeDevice;

// A service call's answers, in order.
struct Recorder : TaskManageDelegate {
  std::vector<std::pair<int32_t, std::any>> calls;
  void completeWithState_andData(int32_t state, const std::any& data) override { calls.emplace_back(state, data); }
};

// The query parameters of a recorded request.
inline std::map<std::string, std::string> queryOf(const fqpeer::RecordedRequest& r) {
  std::map<std::string, std::string> out;
  const std::string& target = r.target.empty() ? r.path : r.target;
  const size_t q = target.find('?');
  if (q == std::string::npos) return out;
  std::string rest = target.substr(q + 1);
  size_t start = 0;
  while (start <= rest.size()) {
    size_t amp = rest.find('&', start);
    std::string pair = rest.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    size_t eq = pair.find('=');
    if (eq != std::string::npos) out[fqpeer::formDecode(pair.substr(0, eq))] = fqpeer::formDecode(pair.substr(eq + 1));
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return out;
}

// The task list requests ("action" of querylist) seen so far, in order.
inline std::vector<std::map<std::string, std::string>> listQueries(const std::string& action) {
  std::vector<std::map<std::string, std::string>> out;
  for (const auto& r : peer().requests("FERNQUILL_HOST", "/app/appTaskV2/querylist")) {
    auto q = queryOf(r);
    if (q["action"] == action) out.push_back(q);
  }
  return out;
}

class ListScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    peer();
    fqtest::SignInOnPeer(peer());  // the demo account's session, as after its sign-in
    mapsearchtest::startMapKit();
    loc::LocationSettings s = loc::locationSettings();
    s.authorizationStatus = loc::AuthorizationStatus::AuthorizedWhenInUse;
    loc::setLocationSettings(s);
    KQWRegisterTaskStoryboards();
    auto defaults = platform::foundation::UserDefaults::standard();
    for (const char* key : {"NeedRefresh", "NEW-DATE", "31", "32", "33"}) defaults->removeObjectForKey(key);
    auto tm = BizFacade::sharedBizFacade()->taskManager();
    for (const auto& d : tm->getDraftTaskList()) tm->delTask(d->mid);
    apptest::showNavigationWindow(root_, nav_, window_);
    uit::pump();
  }
  void TearDown() override {
    KQWMapManager::sharedManager()->stop();
    for (const auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex_animated(0, false);
    ui::ModalPopupView::shared().hide(false);
    ui::ProgressDisplay::dismiss();
    window_->setRootViewController(nullptr);
    window_.reset();
    uit::pump();
    peer().clearFaults();
    peer().clearRecords();
    mapsearchtest::searchModule(peer())->clear();
  }
  void shot(const std::string& name) {
    uit::pump();
    uit::screenshot(artifactPath(name));
  }
  // Pushes a screen and lets its first calls answer.
  template <class T>
  std::shared_ptr<T> show(std::shared_ptr<T> screen) {
    nav_->pushViewController_animated(screen, false);
    uit::pump();
    return screen;
  }
  // Waits until n requests of the path were answered and their replies handled.
  void settle(const std::string& path, size_t n) {
    EXPECT_TRUE(peer().waitFor("FERNQUILL_HOST", path, n)) << path << " " << n;
    uit::pumpUntil([] { return false; }, 150);
  }
  // The task of the scene's list with the server id, or null.
  std::shared_ptr<FQTaskInfo> taskOfScene(int32_t scene, int32_t id) {
    auto r = std::make_shared<Recorder>();
    BizFacade::sharedBizFacade()->taskManager()->getTaskInfoWithDelegate_andSceneId(r, scene);
    EXPECT_TRUE(uit::pumpUntil([&] { return !r->calls.empty(); }));
    if (r->calls.empty()) return nullptr;
    for (const auto& i : std::any_cast<std::vector<std::shared_ptr<FQTaskInfo>>>(r->calls[0].second))
      if (i->serverId == id) return i;
    return nullptr;
  }
  // Taps the load-more button (tag 9) of the table's last row.
  static bool tapLoadMore(ui::TableView& table) {
    const long rows = table.numberOfRowsInSection(0);
    if (rows == 0) return false;
    table.scrollToRowAtIndexPath_atScrollPosition_animated({0, rows - 1}, ui::TableViewScrollPosition::bottom, false);
    uit::pump();
    auto* cell = table.cellForRowAtIndexPath({0, rows - 1});
    auto* button = cell ? cell->viewWithTag(9) : nullptr;
    return button && uit::tap(*button);
  }

  std::shared_ptr<ui::ViewController> root_;
  std::shared_ptr<ui::NavigationController> nav_;
  std::shared_ptr<ui::Window> window_;
};

}  // namespace liststest
