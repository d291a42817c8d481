// The page view controller: one page (controller) at a time, with the
// pages before and after it asked of a data source; a swipe turns the page.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/gesture.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

class PageViewController;

enum class PageViewControllerTransitionStyle { pageCurl, scroll };
enum class PageViewControllerNavigationOrientation { horizontal, vertical };
enum class PageViewControllerNavigationDirection { forward, reverse };

class PageViewControllerDataSource {
 public:
  virtual ~PageViewControllerDataSource() = default;
  virtual ViewControllerPtr pageViewController_viewControllerBeforeViewController(
      PageViewController& p, ViewController& vc) = 0;
  virtual ViewControllerPtr pageViewController_viewControllerAfterViewController(
      PageViewController& p, ViewController& vc) = 0;
};

class PageViewControllerDelegate {
 public:
  virtual ~PageViewControllerDelegate() = default;
  virtual void pageViewController_willTransitionToViewControllers(
      PageViewController& p, const std::vector<ViewControllerPtr>& pending) {}
  virtual void pageViewController_didFinishAnimating_previousViewControllers_transitionCompleted(
      PageViewController& p, bool finished, const std::vector<ViewControllerPtr>& previous,
      bool completed) {}
};

class PageViewController : public ViewController {
 public:
  PageViewController(PageViewControllerTransitionStyle style,
                     PageViewControllerNavigationOrientation orientation);
  PageViewControllerTransitionStyle transitionStyle() const { return style_; }
  PageViewControllerNavigationOrientation navigationOrientation() const { return orientation_; }
  // Not owned.
  PageViewControllerDataSource* dataSource = nullptr;
  PageViewControllerDelegate* delegate = nullptr;

  const std::vector<ViewControllerPtr>& viewControllers() const { return pages_; }
  void setViewControllers_direction_animated_completion(std::vector<ViewControllerPtr> vcs,
                                                        PageViewControllerNavigationDirection d,
                                                        bool animated,
                                                        std::function<void(bool)> completion);
  // What a swipe does: the next (forward) or previous page from the data
  // source, with the delegate's calls. False when there is none.
  bool turnPage(PageViewControllerNavigationDirection d);

  void loadView() override;
  void viewDidLoad() override;
  ViewController* childViewControllerForStatusBarStyle() const override {
    return pages_.empty() ? nullptr : pages_.front().get();
  }

 private:
  void show(ViewControllerPtr vc);
  PageViewControllerTransitionStyle style_;
  PageViewControllerNavigationOrientation orientation_;
  std::vector<ViewControllerPtr> pages_;
};

}  // namespace platform::ui
