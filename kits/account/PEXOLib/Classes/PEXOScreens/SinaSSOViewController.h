// Finishes a Weibo sign-in done by the Weibo application: sends its access
// token and user id to the account service's single-sign-on address in a
// plain web view and reads the service's "<client>" result. Results are read
// only from the account host's two result paths. Main thread only.
#pragma once

#include <memory>

#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOPlugins.h"
#include "kits/account/PEXOLib/Classes/PEXOScreens/PEXOScreenSupport.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"

class SinaSSOViewController : public platform::ui::ViewController, public platform::ui::WebViewDelegate {
 public:
  SinaSSOViewController() = default;
  ~SinaSSOViewController() override;
  // Held weakly.
  std::weak_ptr<PEXOSinaSSOLoginPlugin> loginPlugin;

  void viewDidLoad() override;
  void doneBack();
  platform::ui::WebView* webView() const { return webView_.get(); }
  platform::ui::Label* loadingLabel() const { return label_.get(); }
  // The single-sign-on address with the sign-in's values.
  std::string requestURL() const;

  void webViewDidFinishLoad(platform::ui::WebView& w) override;
  void webView_didFailLoadWithError(platform::ui::WebView& w, const platform::network::URLError& error) override;

  // Registers the page as the one the Weibo plug-in presents.
  static void install();

 private:
  std::shared_ptr<platform::ui::WebView> webView_;
  std::shared_ptr<platform::ui::Label> label_;
  std::shared_ptr<PEXOScreenSupport::PEXONavBar> navBar_;
};
