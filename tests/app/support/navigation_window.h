// The window most screen tests show their screens in: the screen's size,
// a navigation controller at its root on an empty root view controller.
#pragma once

#include <memory>

#include "platform/ui/navigation_controller.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace apptest {

// Makes the three anew and shows the window.
inline void showNavigationWindow(std::shared_ptr<platform::ui::ViewController>& root,
                                 std::shared_ptr<platform::ui::NavigationController>& nav,
                                 std::shared_ptr<platform::ui::Window>& window) {
  root = std::make_shared<platform::ui::ViewController>();
  nav = std::make_shared<platform::ui::NavigationController>(root);
  window = std::make_shared<platform::ui::Window>(platform::ui::Screen::bounds());
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
}

}  // namespace apptest
