// The share menu screens: the phone list (few platforms), the phone matrix,
// the pad's centred panel and the pad's pop-up tip pointing at a view. Each builds its menu view, moves it in and
// out with the kit's screen animations, hands a pick to the platform's share
// component and turns the component's answer into the caller's result, an
// alert the user can act on, or a close. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kits/social/KSSocialBaseViewController.h"
#include "kits/social/KSSocialShareContent.h"
#include "kits/social/KSSocialShareListMenuView.h"
#include "platform/ui/alert.h"
#include "platform/ui/button.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/view.h"

class KSSocialShareMenuViewController : public KSSocialBaseViewController,
                                        public KSSocialShareMenuViewDelegate,
                                        public platform::ui::AlertViewDelegate {
 public:
  void loadView() override;
  void viewControllerWillShow() override;
  void viewControllerWillOnForeground() override;
  void viewControllerWillOnBackground() override;
  void viewControllerWillClose() override;
  void willRotateToInterfaceOrientation_duration(platform::ui::InterfaceOrientation o, double duration) override;

  void shareMenuDidCancel() override;
  void selectPlatformWithShareType(const std::string& platform) override;
  void alertView_clickedButtonAtIndex(platform::ui::AlertView& a, long index) override;

  std::shared_ptr<platform::ui::View> menuView;
  std::shared_ptr<KSSocialShareContent> content;
  std::vector<std::string> supportPlatforms;
  std::shared_ptr<platform::ui::Button> backCloseButton;

 protected:
  KSSocialShareMenuViewController(std::shared_ptr<KSSocialShareContent> content, std::vector<std::string> platforms,
                                  KSSocialResultBlock result);
  virtual std::shared_ptr<platform::ui::View> makeMenuView() = 0;
  virtual void setMenuDelegate() = 0;
  // Puts the menu view into the screen (the pop-up tip is presented later).
  virtual void placeMenuView();
  // The centre where the menu rests (the phone sheets on the bottom edge).
  virtual platform::ui::Point restingCentre() const;
  void handle(const std::string& picked, KSSocialResultCode code, const std::string& platform,
              const platform::foundation::Value& response, KSErrorPtr error);

  KSSocialResultBlock callback_;
  std::shared_ptr<platform::ui::AlertView> alert_;
};

class KSSocialShareListMenuViewController : public KSSocialShareMenuViewController {
 public:
  static std::shared_ptr<KSSocialShareListMenuViewController> initWithShareContent_supportPlatforms_result(
      std::shared_ptr<KSSocialShareContent> content, std::vector<std::string> platforms, KSSocialResultBlock result);

 protected:
  using KSSocialShareMenuViewController::KSSocialShareMenuViewController;
  std::shared_ptr<platform::ui::View> makeMenuView() override;
  void setMenuDelegate() override;
};

class KSSocialShareMatrixMenuViewController : public KSSocialShareMenuViewController {
 public:
  static std::shared_ptr<KSSocialShareMatrixMenuViewController> initWithShareContent_supportPlatforms_result(
      std::shared_ptr<KSSocialShareContent> content, std::vector<std::string> platforms, KSSocialResultBlock result);

 protected:
  using KSSocialShareMenuViewController::KSSocialShareMenuViewController;
  std::shared_ptr<platform::ui::View> makeMenuView() override;
  void setMenuDelegate() override;
};

class KSSocialShareMatrixMenuViewController_iPad_Layer : public KSSocialShareMatrixMenuViewController {
 public:
  static std::shared_ptr<KSSocialShareMatrixMenuViewController_iPad_Layer> initWithShareContent_supportPlatforms_result(
      std::shared_ptr<KSSocialShareContent> content, std::vector<std::string> platforms, KSSocialResultBlock result);
  void loadView() override;

 protected:
  using KSSocialShareMatrixMenuViewController::KSSocialShareMatrixMenuViewController;
  std::shared_ptr<platform::ui::View> makeMenuView() override;
  platform::ui::Point restingCentre() const override;
};

// The pad's menu pointing at a view of the caller: the panel inside a pop-up
// tip presented in the close area, dismissed and presented again around a
// turn between portrait and landscape; from system 8.0 a device orientation
// change closes the menu. The target view is not retained.
class KSSocialShareMatrixMenuViewController_iPad_Direct : public KSSocialShareMatrixMenuViewController {
 public:
  static std::shared_ptr<KSSocialShareMatrixMenuViewController_iPad_Direct>
  initWithShareContent_supportPlatforms_targetView_result(std::shared_ptr<KSSocialShareContent> content,
                                                          std::vector<std::string> platforms,
                                                          std::weak_ptr<platform::ui::View> targetView,
                                                          KSSocialResultBlock result);
  ~KSSocialShareMatrixMenuViewController_iPad_Direct() override;

  void viewControllerWillShow() override;
  void viewControllerWillOnForeground() override;
  void viewControllerWillOnBackground() override;
  void willRotateToInterfaceOrientation_duration(platform::ui::InterfaceOrientation o, double duration) override;
  void didRotateFromInterfaceOrientation(platform::ui::InterfaceOrientation from) override;
  void deviceOrientationDidChange(const platform::foundation::Notification& n);

  std::weak_ptr<platform::ui::View> targetView;
  // The tip (menuView) and the panel it holds.
  platform::ui::PopTipView* tip() const;

 protected:
  KSSocialShareMatrixMenuViewController_iPad_Direct(std::shared_ptr<KSSocialShareContent> content,
                                                    std::vector<std::string> platforms, KSSocialResultBlock result);
  std::shared_ptr<platform::ui::View> makeMenuView() override;
  void setMenuDelegate() override;
  void placeMenuView() override {}

 private:
  void presentTip();
  bool observing_ = false;
};
