// The plug-ins the kit's screens register: close the screen ("finish"), go
// back ("back"), sign in with the device ("loginWithDeviceId"), register by
// text message ("fastRegister") and sign in with the Weibo application
// ("action_social_sina_sso"). Screens are held weakly. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOWebView.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/pickers/compose_view_controller.h"
#include "platform/ui/view_controller.h"

class PEXOMainWebView;

class PEXOControlPlugin : public PEXOPlugin {
 public:
  PEXOControlPlugin();
  std::weak_ptr<platform::ui::ViewController> webViewController;
  void finish(const Command& command);
};

// A screen that takes the page's back command.
class PEXONavigableScreen {
 public:
  virtual ~PEXONavigableScreen() = default;
  virtual void goBack_(const void* sender) = 0;
};

class PEXONavPlugin : public PEXOPlugin {
 public:
  PEXONavPlugin();
  std::weak_ptr<platform::ui::ViewController> webViewController;
  void back(const Command& command);
};

class PEXODeviceTokenLoginPlugin : public PEXOPlugin {
 public:
  PEXODeviceTokenLoginPlugin();
  std::weak_ptr<platform::ui::ViewController> loginViewController;
  void loginWithDeviceId(const Command& command);
};

class PEXORegisterPlugin : public PEXOPlugin, public platform::ui::MessageComposeViewControllerDelegate {
 public:
  PEXORegisterPlugin();
  ~PEXORegisterPlugin() override;
  std::weak_ptr<platform::ui::ViewController> webViewController;
  std::weak_ptr<PEXOMainWebView> mainWebView;
  const std::string& smsContent() const { return smsContent_; }
  int64_t repeatCount() const { return repeatCount_; }
  bool isChecking() const { return checkTimer_ && checkTimer_->isValid(); }

  void fastRegister(const Command& command);
  void startCheck();
  void stopCheck();
  void checkRegister();
  void cancelAllRequest();
  void messageComposeViewController_didFinishWithResult(platform::ui::MessageComposeViewController& controller,
                                                        platform::ui::MessageComposeResult result) override;

 private:
  std::string smsContent_;
  int64_t repeatCount_ = 0;
  std::shared_ptr<platform::foundation::Timer> checkTimer_;
  std::shared_ptr<platform::ui::MessageComposeViewController> composer_;
};

// The Weibo sign-in kit's client, found in the class registry as "SinaWeibo".
class PEXOSinaWeiboClient;
class PEXOSinaWeiboClientDelegate {
 public:
  virtual ~PEXOSinaWeiboClientDelegate() = default;
  virtual void sinaweiboDidLogIn(PEXOSinaWeiboClient&) = 0;
  virtual void sinaweibo_logInDidFailWithError(PEXOSinaWeiboClient&) = 0;
};
class PEXOSinaWeiboClient {
 public:
  virtual ~PEXOSinaWeiboClient() = default;
  virtual void configure(const std::string& appKey, const std::string& appSecret, const std::string& redirectURI,
                         const std::string& ssoCallbackScheme, std::weak_ptr<PEXOSinaWeiboClientDelegate> delegate) = 0;
  virtual void logOut() = 0;
  virtual void logIn() = 0;
  virtual void applicationDidBecomeActive() {}
  virtual std::string accessToken() const = 0;
  virtual std::string userID() const = 0;
};

class PEXOSinaSSOLoginPlugin : public PEXOPlugin, public PEXOSinaWeiboClientDelegate {
 public:
  static std::shared_ptr<PEXOSinaSSOLoginPlugin> sharedPlugin();
  PEXOSinaSSOLoginPlugin();
  ~PEXOSinaSSOLoginPlugin() override;
  // The screen the single-sign-on page is shown over; weak: once it is gone a
  // sign-in answers the standard error and shows nothing.
  std::weak_ptr<platform::ui::ViewController> loginViewController;
  Command sinaSSOCommand;

  void action_social_sina_sso(const Command& command);
  void login();
  // Nothing when the Weibo sign-in kit is not in the application.
  std::shared_ptr<PEXOSinaWeiboClient> sinaweibo();
  void sinaweiboDidLogIn(PEXOSinaWeiboClient&) override;
  void sinaweibo_logInDidFailWithError(PEXOSinaWeiboClient&) override;

  // Makes the single-sign-on page (set by the page's own unit).
  static void setPageMaker(
      std::function<std::shared_ptr<platform::ui::ViewController>(std::shared_ptr<PEXOSinaSSOLoginPlugin>)> maker);

 private:
  std::shared_ptr<PEXOSinaWeiboClient> client_;
  bool observing_ = false;
};
