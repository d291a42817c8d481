// Ends the application session a test launched through its delegate: the
// position listener stopped, open alerts closed, the window and its screens
// released, the delegate detached and the audio state reset, so the next
// test starts from a clean application.
#pragma once

#include <memory>

#include "app/ViewControllers/TaskViewController/kqw_map_manager.h"
#include "app/shell/audio_util.h"
#include "app/shell/kqw_app_delegate.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"

namespace apptest {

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
