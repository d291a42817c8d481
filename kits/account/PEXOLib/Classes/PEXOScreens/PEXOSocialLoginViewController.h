// The social web-login screens (Weibo, QQ, RenRen, QQ Weibo) and the
// forget-password screen: one page of the account service each, in the
// account web view under the screen's own bar, and the plug-ins that push
// them from the login page. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOMainWebView.h"
#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOPlugins.h"
#include "kits/account/PEXOLib/Classes/PEXOScreens/PEXOScreenSupport.h"
#include "platform/ui/view_controller.h"

class PEXOSocialLoginViewController : public platform::ui::ViewController, public PEXOMainWebViewDelegate {
 public:
  struct Look {
    std::string title;
    bool followsStatusBar = false;  // from system version 7.0: bar at 20, blue strip
    bool forgetPassword = false;    // walks back through the page first; has the control plug-in
  };
  PEXOSocialLoginViewController(std::string url, Look look);
  ~PEXOSocialLoginViewController() override;

  const std::string& url() const { return url_; }
  const std::shared_ptr<PEXOMainWebView>& mainWebView();
  const std::shared_ptr<platform::ui::ImageView>& notFoundImgView();
  PEXOScreenSupport::PEXONavBar* navBar() const { return navBar_.get(); }

  void viewDidLoad() override;
  void goBack();
  void showNotFoundView();
  void hideNotFoundView();

  void pexoWebViewDidStartLoadFromNetwork(PEXOMainWebView&) override;
  void pexoWebViewDidStartLoadFromCache(PEXOMainWebView&) override;
  void pexoWebViewDidFinishLoadFromNetwork(PEXOMainWebView&) override;
  void pexoWebView_didFailLoadFromNetWorkWithError(PEXOMainWebView&, const PEXOErrorObject&) override;
  void pexoWebView_didFailLoadFromCacheWithError(PEXOMainWebView&, const PEXOErrorObject&) override;

 private:
  std::string url_;
  Look look_;
  std::shared_ptr<PEXOMainWebView> mainWebView_;
  std::shared_ptr<platform::ui::ImageView> notFoundImgView_;
  std::shared_ptr<PEXOScreenSupport::PEXONavBar> navBar_;
};

class PEXOSinaWeiboLoginViewController : public PEXOSocialLoginViewController {
 public:
  explicit PEXOSinaWeiboLoginViewController(std::string url) : PEXOSocialLoginViewController(url, {"新浪微博登录", true}) {}
};
class PEXOQzoneLoginViewController : public PEXOSocialLoginViewController {
 public:
  explicit PEXOQzoneLoginViewController(std::string url) : PEXOSocialLoginViewController(url, {"腾讯QQ登录", true}) {}
};
class PEXORenRenLoginViewController : public PEXOSocialLoginViewController {
 public:
  explicit PEXORenRenLoginViewController(std::string url) : PEXOSocialLoginViewController(url, {"人人网登录", true}) {}
};
class PEXOTXWeiboLoginViewController : public PEXOSocialLoginViewController {
 public:
  explicit PEXOTXWeiboLoginViewController(std::string url) : PEXOSocialLoginViewController(url, {"腾讯微博登录", false}) {}
};
class PEXOForgetPwdViewController : public PEXOSocialLoginViewController, public PEXONavigableScreen {
 public:
  explicit PEXOForgetPwdViewController(std::string url)
      : PEXOSocialLoginViewController(url, {"忘记密码", false, true}) {}
  void goBack_(const void*) override { goBack(); }
};

// Pushes a social screen onto the login screen's navigation controller and
// answers at once.
class PEXOSocialLoginPlugin : public PEXOPlugin {
 public:
  using Maker = std::function<std::shared_ptr<platform::ui::ViewController>(const std::string& url)>;
  PEXOSocialLoginPlugin(std::string command, std::function<std::string()> address, Maker maker);
  // The four social plug-ins, new: Weibo, RenRen, QQ Weibo, QQ.
  static std::vector<std::shared_ptr<PEXOSocialLoginPlugin>> all();
  std::weak_ptr<platform::ui::ViewController> loginViewController;

 private:
  std::function<std::string()> address_;
  Maker maker_;
};

class PEXOForgetPwdPlugin : public PEXOPlugin {
 public:
  PEXOForgetPwdPlugin();
  std::weak_ptr<platform::ui::ViewController> webViewController;
  void action_forget_pwd(const Command& command);
};
