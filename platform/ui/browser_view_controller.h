// The platform's browser screen: an http or https address handed to the
// system (Application::openURL) is shown here, in the platform's web view
// under a bar with the page's title and a "Done" button that leaves the
// screen, back to the program. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"

namespace platform::ui {

class Button;
class Label;

class BrowserViewController : public ViewController, public WebViewDelegate {
 public:
  explicit BrowserViewController(std::string url);
  ~BrowserViewController() override;

  const std::string& URL() const { return url_; }
  WebView* webView() const { return web_.get(); }
  // "Done" (dismisses the screen) and the bar's title: the page's title once
  // it is loaded, its host before.
  Button* doneButton() const { return done_.get(); }
  Label* titleLabel() const { return title_.get(); }
  // Shown over the page while its load failed.
  Label* failureLabel() const { return failure_.get(); }

  void loadView() override;

  void webViewDidFinishLoad(WebView& w) override;
  void webView_didFailLoadWithError(WebView& w, const network::URLError& error) override;

 private:
  std::string url_;
  std::shared_ptr<WebView> web_;
  std::shared_ptr<Button> done_;
  std::shared_ptr<Label> title_, failure_;
};

}  // namespace platform::ui
