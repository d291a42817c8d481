// The first run: the guide of three image pages and the start screen whose
// enter button makes the main storyboard's "mainbase" the window's root and
// stores the user default "EVER-USE". Main thread.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/value_controls.h"
#include "platform/ui/page_view_controller.h"
#include "platform/ui/scroll_view.h"

class KQWStartViewController : public platform::ui::ViewController {
 public:
  void viewDidLoad() override;
  // The content size becomes the frame's size, then the width 320 points.
  void viewWillAppear(bool animated) override;
  void enter();
  platform::ui::ScrollView* myScrollView() const { return myScrollView_.get(); }
  platform::ui::Button* enterButton() const { return enterButton_.get(); }

 private:
  std::shared_ptr<platform::ui::ScrollView> myScrollView_;
  std::shared_ptr<platform::ui::Button> enterButton_;
};

class KQWStartBasePageViewController : public platform::ui::ViewController {};
class KQWStartEnterPageViewController : public KQWStartBasePageViewController {};

// A guide page: its image over the page and a skip button that runs the
// page's segue "KQWStartPageViewToMainViewSegue".
class KQWStartImagePageViewController : public KQWStartBasePageViewController {
 public:
  KQWStartImagePageViewController();
  void viewDidLoad() override;
  platform::ui::ImageView* mainImageView() const { return mainImageView_.get(); }
  platform::ui::Button* skipButtonView() const { return skipButtonView_.get(); }
  platform::ui::PageControl* pageControl() const { return pageControl_.get(); }
  platform::ui::ImagePtr image;
  // Where the page stands in the guide: its dots.
  long pageIndex = 0;
  long pageCount = 1;

 private:
  std::shared_ptr<platform::ui::ImageView> mainImageView_;
  std::shared_ptr<platform::ui::Button> skipButtonView_;
  std::shared_ptr<platform::ui::PageControl> pageControl_;
};

class KQWStartPageViewController : public platform::ui::PageViewController,
                                   public platform::ui::PageViewControllerDataSource,
                                   public platform::ui::PageViewControllerDelegate {
 public:
  KQWStartPageViewController();
  void viewDidLoad() override;
  platform::ui::ViewControllerPtr pageViewController_viewControllerBeforeViewController(
      platform::ui::PageViewController& p, platform::ui::ViewController& vc) override;
  platform::ui::ViewControllerPtr pageViewController_viewControllerAfterViewController(
      platform::ui::PageViewController& p, platform::ui::ViewController& vc) override;
  long presentationCountForPageViewController() const { return long(pageviews_.size()); }
  long presentationIndexForPageViewController() const;
  const std::vector<std::shared_ptr<KQWStartImagePageViewController>>& pageviews() const { return pageviews_; }

 private:
  long indexOf(const platform::ui::ViewController& vc) const;
  std::vector<std::shared_ptr<KQWStartImagePageViewController>> pageviews_;
};
