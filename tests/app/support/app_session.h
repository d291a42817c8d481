// The application session of a program test: the account an earlier
// sign-in kept, and the end of a session a test launched through its
// delegate.
#pragma once

#include <memory>

#include "app/ViewControllers/TaskViewController/kqw_map_manager.h"
#include "app/ViewControllers/TaskViewController/kqw_task_center.h"
#include "app/shell/audio_util.h"
#include "app/shell/kqw_app_delegate.h"
#include "app/shell/kqw_main_view_controller.h"
#include "app/shell/storyboards.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"
#include "tools/peer/account_module.h"
#include "tools/peer/peer.h"

namespace apptest {

// Keeps the account of an earlier sign-in ("名字", uid 1), which the sign-in
// host resumes at launch; the peer knows its session ("ksuss-kept"), as the
// service that issued it. False when it could not be stored.
inline bool keepSignedInAccount(fqpeer::Peer& peer) {
  if (auto accounts = peer.module<fqpeer::AccountModule>("account")) accounts->sessionForTesting("1", "ksuss-kept");
  auto account = std::make_shared<PEXOTOLoginModel>();
  account->uname = "名字";
  account->ksuss = "ksuss-kept";
  account->uid = "1";
  return PEXOMainManager::sharedManager()->loginShareService()->saveCurrentLoginModel(account);
}

// Starts the program as its entry does: the application reset, the
// storyboards registered, a new delegate launched.
inline void launchApp(std::shared_ptr<KQWAppDelegate>& delegate) {
  auto& app = platform::ui::Application::sharedApplication();
  app.resetForTesting();
  app::shell::registerApplicationStoryboards();
  delegate = std::make_shared<KQWAppDelegate>();
  app.setDelegate(delegate);
  app.launchWithOptions(platform::foundation::Value());
}

// The main screen in the navigation's stack (the last one), or null.
inline KQWMainViewController* mainScreenIn(platform::ui::NavigationController* nav) {
  KQWMainViewController* main = nullptr;
  if (nav)
    for (const auto& vc : nav->viewControllers())
      if (auto* m = dynamic_cast<KQWMainViewController*>(vc.get())) main = m;
  return main;
}

// The task centre's list has rows on the screen.
inline bool taskListShown(const KQWTaskCenterViewController& centre) {
  return centre.taskListTableView && !centre.taskListTableView->visibleCells().empty();
}

// Ends the session: the position listener stopped, open alerts closed, the
// window and its screens released, the delegate detached and the audio
// state reset, so the next test starts from a clean application.
inline void endAppSession(std::shared_ptr<KQWAppDelegate>& delegate) {
  auto& app = platform::ui::Application::sharedApplication();
  KQWMapManager::sharedManager()->stop();
  for (const auto& a : platform::ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex_animated(0, false);
  if (delegate && delegate->window) {
    delegate->window->setRootViewController(nullptr);
    delegate->window.reset();
  }
  app.setDelegate(nullptr);
  delegate.reset();
  platform::ui::testing::pump();
  AudioUtil::resetForTesting();
}

}  // namespace apptest
