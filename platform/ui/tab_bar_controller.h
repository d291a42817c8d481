// The tab bar controller: one screen per tab, a tab bar at the bottom.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

class TabBarController;

// The bar: one button per controller's tab item (title, image, badge).
class TabBar : public View {
 public:
  TabBar();
  std::optional<Color> barTintColor;
  std::optional<Color> selectedImageTintColor;
  ImagePtr backgroundImage;
  // The buttons after layout, one per tab.
  const std::vector<std::shared_ptr<Button>>& tabButtons() const { return buttons_; }
  void layoutSubviews() override;

 private:
  friend class TabBarController;
  TabBarController* owner_ = nullptr;
  std::vector<std::shared_ptr<Button>> buttons_;
};

class TabBarControllerDelegate {
 public:
  virtual ~TabBarControllerDelegate() = default;
  virtual bool tabBarController_shouldSelectViewController(TabBarController& tab,
                                                           ViewController& vc) {
    return true;
  }
  virtual void tabBarController_didSelectViewController(TabBarController& tab,
                                                        ViewController& vc) {}
};

class TabBarController : public ViewController {
 public:
  TabBarController();

  const std::vector<ViewControllerPtr>& viewControllers() const { return tabs_; }
  void setViewControllers_animated(std::vector<ViewControllerPtr> vcs, bool animated = false);
  size_t selectedIndex() const { return selected_; }
  // Selects by code (the delegate is not asked, as on the platform).
  void setSelectedIndex(size_t index);
  ViewController* selectedViewController() const;
  void setSelectedViewController(const ViewController* vc);
  // What a tap on a tab does: asks the delegate, selects, tells it.
  void userSelectTab(size_t index);

  TabBar* tabBar();
  // Not owned.
  TabBarControllerDelegate* delegate = nullptr;

  void loadView() override;
  ViewController* childViewControllerForStatusBarStyle() const override {
    return selectedViewController();
  }
  // Whether the bar shows (hidden while a pushed screen asks for it).
  bool isTabBarShown() const;

 private:
  void layoutContent();
  void show(size_t index);
  std::vector<ViewControllerPtr> tabs_;
  size_t selected_ = 0;
  std::shared_ptr<TabBar> bar_;
};

}  // namespace platform::ui
