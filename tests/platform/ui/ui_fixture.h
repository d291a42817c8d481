// Shared fixture of the view-system tests: a key window of 320 x 480 at
// scale 2, and a clean slate afterwards.
#pragma once

#include <gtest/gtest.h>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/alert.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"

// Gives a test a visible white key window on a screen of fixed size, then closes the alerts,
// sheets and popups left open before it resets the state that tests share. A subclass that
// overrides SetUp or TearDown has to call these too, since the window exists only between them.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::Screen::setBounds(platform::ui::Rect(0, 0, 320, 480));
    platform::ui::Screen::setScale(2);
    window = std::make_shared<platform::ui::Window>();
    window->setBackgroundColor(platform::ui::Color::whiteColor());
    window->makeKeyAndVisible();
  }
  void TearDown() override {
    while (auto a = platform::ui::AlertView::topAlert()) a->dismissWithClickedButtonIndex_animated(-1, false);
    for (auto& s : platform::ui::ActionSheet::visibleSheets()) s->dismissWithClickedButtonIndex_animated(-1, false);
    platform::ui::ModalPopupView::shared().hide(false);
    platform::ui::ProgressDisplay::dismiss();
    window.reset();
    // Drained before the loop is reset and the clock cleared, so work queued by the dismissals
    // still runs under the test's own clock.
    platform::foundation::RunLoop::main().runUntilIdle();
    platform::ui::Animator::clearRecords();
    platform::foundation::RunLoop::main().reset();
    platform::foundation::setCurrentClock(nullptr);
    platform::ui::Application::sharedApplication().resetForTesting();
  }
  // A manual clock for the test.
  std::shared_ptr<platform::foundation::ManualClock> manualClock() {
    // Stays current until TearDown clears it.
    auto c = std::make_shared<platform::foundation::ManualClock>();
    platform::foundation::setCurrentClock(c);
    return c;
  }
  std::shared_ptr<platform::ui::Window> window;
};
