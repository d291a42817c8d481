// The navigation controller: a stack of screens under a navigation bar.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

class NavigationController;

// The bar: the top item's title (or title view), its left items or a back
// button to the previous screen, and its right items, as buttons.
class NavigationBar : public View {
 public:
  NavigationBar();
  std::optional<Color> barTintColor;
  bool translucent = true;
  Font titleFont = Font::boldSystemFontOfSize(17);
  Color titleColor = Color::black();
  // Drawn over the bar colour, stretched to the bar's width. A picture
  // taller than the bar (64 points: bar and status bar) reaches up behind
  // the status bar from the bar's bottom edge.
  ImagePtr backgroundImage;
  // The items from the bottom of the stack to the top.
  std::vector<NavigationItem*> items() const;
  NavigationItem* topItem() const;
  NavigationItem* backItem() const;
  // The views shown for the top item (after layout): title, back button and
  // one button (or custom view) per bar button item.
  Label* titleLabel() const { return titleLabel_.get(); }
  Button* backButton() const { return backButton_.get(); }
  const std::vector<std::shared_ptr<View>>& itemViews() const { return itemViews_; }
  void layoutSubviews() override;
  void drawContentIntoSnapshot(GraphicsContext& ctx) override;
  void addDrawingState(DrawingState& s) const override;

 private:
  friend class NavigationController;
  NavigationController* owner_ = nullptr;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<Button> backButton_;
  std::vector<std::shared_ptr<View>> itemViews_;
};

class NavigationControllerDelegate {
 public:
  virtual ~NavigationControllerDelegate() = default;
  virtual void navigationController_willShowViewController_animated(NavigationController& nav,
                                                                    ViewController& vc,
                                                                    bool animated) {}
  virtual void navigationController_didShowViewController_animated(NavigationController& nav,
                                                                   ViewController& vc,
                                                                   bool animated) {}
};

class NavigationController : public ViewController {
 public:
  NavigationController();
  explicit NavigationController(std::shared_ptr<ViewController> root);

  const std::vector<ViewControllerPtr>& viewControllers() const { return stack_; }
  void setViewControllers_animated(std::vector<ViewControllerPtr> vcs, bool animated);
  ViewController* topViewController() const { return stack_.empty() ? nullptr : stack_.back().get(); }
  // The top controller, or what it (or this) presents.
  ViewController* visibleViewController() const;

  // Pushing a controller already in the stack is refused.
  void pushViewController_animated(const ViewControllerPtr& vc, bool animated);
  // The root is never popped: null / empty at the root.
  ViewControllerPtr popViewControllerAnimated(bool animated);
  // What the bar's standard back item does: asks the top screen
  // (navigationShouldPopOnBackItem), then pops it animated. Answers whether
  // it popped.
  bool popViewControllerFromBackItem();
  std::vector<ViewControllerPtr> popToRootViewControllerAnimated(bool animated);
  std::vector<ViewControllerPtr> popToViewController_animated(const ViewController* vc,
                                                              bool animated);

  NavigationBar* navigationBar();
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden_animated(bool hidden, bool animated);
  void setNavigationBarHidden(bool hidden) { setNavigationBarHidden_animated(hidden, false); }

  // Not owned.
  NavigationControllerDelegate* delegate = nullptr;

  void loadView() override;
  ViewController* childViewControllerForStatusBarStyle() const override { return topViewController(); }
  // The frame screens of the stack get.
  Rect contentFrame() const;

 private:
  void transition(std::vector<ViewControllerPtr> next, bool animated);
  void layoutContent();
  void adjustScrollViewInsets(ViewController& vc);
  std::vector<ViewControllerPtr> stack_;
  std::shared_ptr<NavigationBar> bar_;
  bool barHidden_ = false;
};

}  // namespace platform::ui
