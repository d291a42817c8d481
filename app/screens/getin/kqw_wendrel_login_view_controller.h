// The sign-in host: the account kit's web sign-in screen whose signed-in
// account becomes the service's session ("KSUSS" cookie and user id), then
// the user is recorded (production), loaded, the device registered for push
// and the main screen opened by the segue "wendrelLoginSegue". A kept
// account is resumed at load behind a cover picture (the kit's page loads
// under it). Back on top after the main screen (a sign-out), the screen
// loads the login page again. Main thread.
#pragma once

#include <memory>

#include "app/core/web_service.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "kits/account/PEXOLib/Classes/PEXOScreens/PEXOLoginViewController.h"
#include "platform/network/cookie_storage.h"
#include "platform/ui/image_view.h"

class KQWWendrelLoginViewController : public PEXOLoginViewController,
                                      public PEXOMainManagerDelegate,
                                      public TaskManageDelegate {
 public:
  void viewWillAppear(bool animated) override;
  void viewDidLoad() override;

  // The session cookie and user id of the account, kept in the cookie
  // store, the keychain, Env and the user default "wendrel_uid".
  void saveCookie(const std::shared_ptr<PEXOLoginModel>& model);
  void doActionAfterLogin(const std::shared_ptr<PEXOLoginModel>& model);
  void doNetInitial();
  void completeWithState_andData(int32_t state, const std::any& data) override;

  void pexoManager_didLoginSucceed(PEXOMainManager& manager, std::shared_ptr<PEXOLoginModel> model) override;
  // Leaves the kit's page as it is; the progress display and the cover go.
  void pexoManager_didLoginFail(PEXOMainManager& manager, std::shared_ptr<PEXOLoginModel> model) override;
  void pexoManager_didFillUnameSucceed(PEXOMainManager& manager, std::shared_ptr<PEXOLoginModel> model) override;
  void pexoManager_didRegistVerified(PEXOMainManager& manager, std::shared_ptr<PEXOLoginModel> model) override {}
  void pexoManager_didOauthLoginSucceed(PEXOMainManager& manager, std::shared_ptr<PEXOLoginModel> model) override;
  void pexoManager_didLogOut(PEXOMainManager& manager, std::shared_ptr<PEXOLoginModel> model) override {}

  const std::shared_ptr<PEXOLoginModel>& currentLoginModel() const { return currentLoginModel_; }
  void setCurrentLoginModel(std::shared_ptr<PEXOLoginModel> model) { currentLoginModel_ = std::move(model); }
  platform::ui::ImageView* coverView() const { return coverView_.get(); }
  const std::shared_ptr<platform::ui::ViewController>& nameSettingCtr() const { return nameSettingCtr_; }

  // The session cookie of a session token: HttpOnly, Secure when the kit's
  // login page is https or the cookie of the same name, domain and path in
  // the store is Secure.
  static platform::network::Cookie sessionCookie(const std::string& ksuss);

 private:
  std::shared_ptr<TaskManageDelegate> asDelegate();
  void removeCover();

  std::shared_ptr<PEXOLoginModel> currentLoginModel_;
  std::shared_ptr<platform::ui::ImageView> coverView_;
  std::shared_ptr<platform::ui::ViewController> nameSettingCtr_;
  // The main screen was opened: the page shown is the sign-in's result.
  bool leftForMain_ = false;
  // The call whose answer is awaited: the user source (4), the user (0) or
  // the device registration (5). Neither the source record nor the device
  // registration stops a sign-in when it fails.
  int32_t netState_ = -1;
};
