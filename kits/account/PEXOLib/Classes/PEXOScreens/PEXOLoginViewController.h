// The kit's web sign-in screen: the service's login page in the account web
// view with the native plug-ins it drives, the page-not-found picture on a
// failure, and its own bar only on pages the page's white list names. Host
// applications subclass it (call the base viewDidLoad first: when it
// returns, the login page is loading). Main thread.
#pragma once

#include <memory>

#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOMainWebView.h"
#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOPlugins.h"
#include "kits/account/PEXOLib/Classes/PEXOScreens/PEXOScreenSupport.h"
#include "platform/ui/view_controller.h"

class PEXOLoginViewController : public platform::ui::ViewController, public PEXOMainWebViewDelegate {
 public:
  PEXOLoginViewController();
  ~PEXOLoginViewController() override;

  const std::shared_ptr<PEXOMainWebView>& mainWebView();
  const std::shared_ptr<platform::ui::ImageView>& notFoundImgView();
  PEXOScreenSupport::PEXONavBar* navBar() const { return navBar_.get(); }
  double upOffset() const { return upOffset_; }
  const std::shared_ptr<PEXORegisterPlugin>& registerPlugin() const { return registerPlugin_; }

  void viewDidLoad() override;
  void initView();
  void configuration();
  virtual void initPlugins();
  void createNavBar();
  virtual void goToLogin();
  void refresh() { goToLogin(); }
  void goBack();
  void cancelAllRequest();
  void showNavBar();
  void hideNavBar();
  void showNotFoundView();
  void hideNotFoundView();
  virtual void pexoWebViewLoadFinished(PEXOMainWebView& view);

  // PEXOMainWebViewDelegate
  std::optional<bool> pexoWebView_mainViewShouldStartLoadWithRequest_navigationType(
      PEXOMainWebView&, const platform::network::URLRequest&, platform::ui::WebViewNavigationType) override;
  void pexoWebViewDidStartLoadFromNetwork(PEXOMainWebView&) override;
  void pexoWebViewDidStartLoadFromCache(PEXOMainWebView&) override;
  void pexoWebViewDidFinishLoadFromNetwork(PEXOMainWebView&) override;
  void pexoWebViewDidFinishLoadFromCache(PEXOMainWebView&) override;
  void pexoWebView_didFailLoadFromNetWorkWithError(PEXOMainWebView&, const PEXOErrorObject&) override;
  void pexoWebView_didFailLoadFromCacheWithError(PEXOMainWebView&, const PEXOErrorObject&) override;

 protected:
  // The bar's title and whether the screen answers "sms" links itself.
  std::string barTitle_ = "登录";
  bool opensSMSLinks_ = true;
  // Whether initView paints the view white (the registration screen keeps
  // the background its view was made with).
  bool whiteBackground_ = true;
  std::shared_ptr<PEXORegisterPlugin> registerPlugin_;

 private:
  std::shared_ptr<PEXOMainWebView> mainWebView_;
  std::shared_ptr<platform::ui::ImageView> notFoundImgView_;
  std::shared_ptr<PEXOScreenSupport::PEXONavBar> navBar_;
  double upOffset_ = 0;
};

// The kit's web registration screen: the twin of the login screen for the
// registration page, with the control and registration plug-ins only.
class PEXORegViewController : public PEXOLoginViewController {
 public:
  PEXORegViewController();
  void initPlugins() override;
  void goToLogin() override;
  void pexoWebViewLoadFinished(PEXOMainWebView& view) override;
};
