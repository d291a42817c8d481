// The share edit screen: hosts the edit view, binds platforms that are not
// authorised (single sign-on, else the web panel sliding over the view) and
// sends one share to the chosen platforms through the kit's server. The pad
// twin shows the edit view as a centred panel. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kits/social/KSSocialAuthViewController.h"
#include "kits/social/KSSocialBaseViewController.h"
#include "kits/social/KSSocialShareContent.h"
#include "kits/social/KSSocialShareEditView.h"

class KSSocialShareEditViewController : public KSSocialBaseViewController, public KSSocialShareEditViewDelegate {
 public:
  KSSocialShareEditViewController(std::optional<std::string> platform, std::shared_ptr<KSSocialShareContent> content,
                                  KSSocialResultBlock result);

  void loadView() override;
  void viewControllerWillShow() override;
  void viewControllerWillOnForeground() override;
  void viewControllerWillOnBackground() override;
  void viewControllerDidClose() override;

  void editViewDidCancel() override;
  void editViewDidShareWithDescription_takeImage_takeLocation_forPlatfroms(const std::string& text, bool takeImage,
                                                                          bool takeLocation,
                                                                          std::vector<std::string>& platforms) override;
  void editViewOpenAuthWithPlatform(const std::string& platform) override;

  void authViewShow();
  void authViewClose();
  void authviewDidClose();

  std::shared_ptr<KSSocialShareEditView> editView;
  std::optional<std::string> firstLoadPlatform;
  std::shared_ptr<KSSocialShareContent> content;
  std::shared_ptr<KSSocialAuthViewController> authController;

 protected:
  // Where the edit view rests (shown) or waits (hidden), by twin.
  virtual void placeEditView();
  virtual platform::ui::Point editCentre(bool shown) const;

 private:
  enum class Outcome { first, web, sso };
  void openAuth(const std::string& platform, bool direct, Outcome outcome);
  void authorised(Outcome outcome, KSSocialResultCode code, const std::string& platform,
                  const platform::foundation::Value& response, KSErrorPtr error);
  void report(KSSocialResultCode code, const std::string& platform, const platform::foundation::Value& response,
              KSErrorPtr error);
  void moveAuth(const char* name, bool shown, std::function<void()> done);

  KSSocialResultBlock callback_;
  std::shared_ptr<platform::ui::ProgressHUD> wait_;
};

class KSSocialShareEditViewController_iPad : public KSSocialShareEditViewController {
 public:
  using KSSocialShareEditViewController::KSSocialShareEditViewController;
  void willRotateToInterfaceOrientation_duration(platform::ui::InterfaceOrientation o, double duration);

 protected:
  void placeEditView() override;
  platform::ui::Point editCentre(bool shown) const override;
};
