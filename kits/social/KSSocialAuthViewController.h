// Authorisation of a platform account on the social server's page in a web
// view: the request is posted once the screen has appeared; the server's
// success address (the token record in its fragment) and error address end
// the flow when the server's own page in the main frame sends them (from any
// other document they are refused); the outcome goes to the result block
// once. The phone screen slides its panel up over the whole screen, the pad
// screen shows it as a centred panel. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kits/social/KSSocialBaseViewController.h"
#include "kits/social/KSSocialError.h"
#include "kits/social/KSSocialUtility.h"
#include "platform/ui/alert.h"
#include "platform/ui/web_view.h"

class KSSocialAuthBaseViewController : public KSSocialBaseViewController, public platform::ui::WebViewDelegate {
 public:
  KSSocialAuthBaseViewController(std::string platformType, std::optional<std::string> lightApiKey,
                                 std::optional<std::string> ksuss, std::optional<std::vector<std::string>> scope,
                                 KSSocialResultBlock result);
  ~KSSocialAuthBaseViewController() override;

  void loadView() override;
  KSSocialParams prepareAuthParams() const;
  std::string generateBody() const;
  void loadAuthWebPage();
  void viewControllerDidShow() override;
  void viewControllerWillClose() override;
  // Unless attached to an edit screen.
  void closeAuthorizeController();

  bool webView_shouldStartLoadWithRequest_navigationType(platform::ui::WebView& w,
                                                         const platform::network::URLRequest& r,
                                                         platform::ui::WebViewNavigationType type) override;
  void webViewDidFinishLoad(platform::ui::WebView& w) override;
  void webView_didFailLoadWithError(platform::ui::WebView& w, const platform::network::URLError& error) override;

  // Which of the server's two fixed addresses `url` is: exactly the path on
  // a whole origin (scheme, host, port) of KS_API_HOST, as configured or in
  // its other scheme (a written port kept, else the scheme's default).
  enum class Address { page, success, error };
  static Address classifyAddress(const std::string& url);
  // Whether the navigation `w` is deciding comes from the server's own page
  // in the main frame (an origin of KS_API_HOST), as the engine asked for
  // it, and is neither a redirect nor a new window.
  static bool navigationFromServerPage(platform::ui::WebView& w);

  std::string platformType;
  std::optional<std::vector<std::string>> scope;
  std::optional<std::string> lightApiKey;
  std::optional<std::string> ksuss;
  std::shared_ptr<platform::ui::WebView> webView;
  std::shared_ptr<platform::ui::ProgressHUD> progressView;
  bool isAttachedToSocialPage = false;

 protected:
  // The back button: code 2 once, then the screen closes.
  void cancelByUser();
  KSSocialResultBlock result_;
};

class KSSocialAuthorizeViewDelegate {
 public:
  virtual ~KSSocialAuthorizeViewDelegate() = default;
  virtual void userDidCancel() = 0;
};

// The header (back button, "登录帐号") above the web view.
class KSSocialAuthorizeView : public platform::ui::View {
 public:
  enum Tag { kWebView = 401, kHeader = 402, kTitle = 403, kBack = 404, kSplitLine = 405 };
  static std::shared_ptr<KSSocialAuthorizeView> initWithWebView(const std::shared_ptr<platform::ui::WebView>& web);

  void doClose();
  void setVerticalFrame();
  void setHorizontalFrame();
  void layoutSubviews() override;
  // The status bar allowance: 20 on a phone from 7.0 with the bar shown.
  static double statusBarAllowance();

  KSSocialAuthorizeViewDelegate* delegate = nullptr;

 private:
  KSSocialAuthorizeView() = default;
  void place(double headerHeight, double titleY, double backY, double backHeight);
  std::weak_ptr<platform::ui::WebView> web_;
};

class KSSocialAuthViewController : public KSSocialAuthBaseViewController, public KSSocialAuthorizeViewDelegate {
 public:
  using KSSocialAuthBaseViewController::KSSocialAuthBaseViewController;
  void loadView() override;
  void viewControllerWillShow() override;
  void viewControllerWillOnForeground() override;
  void viewControllerWillOnBackground() override;
  void userDidCancel() override;

  std::shared_ptr<KSSocialAuthorizeView> authView;
};

class KSSocialAuthViewController_iPad : public KSSocialAuthBaseViewController, public KSSocialAuthorizeViewDelegate {
 public:
  using KSSocialAuthBaseViewController::KSSocialAuthBaseViewController;
  void loadView() override;
  void viewControllerWillShow() override;
  void viewControllerWillOnForeground() override;
  void viewControllerWillOnBackground() override;
  void userDidCancel() override;
  // The panel lays itself out again for the new orientation.
  void willRotateToInterfaceOrientation_duration(platform::ui::InterfaceOrientation o, double duration);

  std::shared_ptr<KSSocialAuthorizeView> authView;
};

// The screen the device takes: the pad one for the pad idiom.
std::shared_ptr<KSSocialAuthBaseViewController> KSSocialMakeAuthViewController(
    const std::string& platform, const std::optional<std::string>& lightApiKey,
    const std::optional<std::string>& ksuss, KSSocialResultBlock result);
