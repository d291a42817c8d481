// The platform's browser screen: an http or https address handed to the
// system (Application::openURL) is shown here, in the platform's web view
// under a bar with the page's title, the host of the page shown and a "Done"
// button that leaves the screen, back to the program. As a separate browser
// it keeps website data of its own (WebView::ownWebsiteData): no cookie of
// the program reaches its pages, none of theirs reaches the program, and
// what they kept is forgotten when the screen goes. Main thread only.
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
  // it is loaded, its host before and when it has none.
  Button* doneButton() const { return done_.get(); }
  Label* titleLabel() const { return title_.get(); }
  // Under the title, whatever the page calls itself: the host of the page
  // shown (with its port when it names one), of the address asked for
  // before a page is shown.
  Label* hostLabel() const { return host_.get(); }
  // Shown over the page while its load failed.
  Label* failureLabel() const { return failure_.get(); }

  void loadView() override;

  void webViewDidStartLoad(WebView& w) override;
  void webViewDidCommitLoad(WebView& w) override;
  void webViewDidFinishLoad(WebView& w) override;
  void webView_didFailLoadWithError(WebView& w, const network::URLError& error) override;

  // The text the bar shows for a page at `url`: its host, with the port
  // when the address names one other than its scheme's; the address itself
  // when it has no host.
  static std::string hostText(const std::string& url);

 private:
  // The host of the page the view shows now.
  void showHost(WebView& w);
  std::string url_;
  std::shared_ptr<WebView> web_;
  std::shared_ptr<Button> done_;
  std::shared_ptr<Label> title_, host_, failure_;
};

}  // namespace platform::ui
