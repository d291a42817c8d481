/*
 * Shows one web address under a bar with a title, the host and a "Done" button. loadView builds
 * the views, makes this controller the web view's delegate and starts the load; from then on the
 * delegate callbacks keep the labels in step with the page. The host line is worked out from the
 * web view's addresses, not from the page's title, so a page's choice of title leaves it alone.
 * The web view holds a plain pointer back to the controller, which the destructor clears.
 */
#include "platform/ui/browser_view_controller.h"

#include <utility>

#include "platform/network/url.h"
#include "platform/ui/button.h"
#include "platform/ui/color.h"
#include "platform/ui/label.h"
#include "platform/ui/system_texts.h"
#include "platform/ui/window.h"

namespace platform::ui {

namespace {
constexpr double kBarHeight = 64;  // the status bar and a navigation bar
}  // namespace

BrowserViewController::BrowserViewController(std::string url) : url_(std::move(url)) {}

// The web view is shared and may outlive this object, so its raw delegate pointer is cleared. That
// comes before stopLoading, so nothing it reports can reach a controller being destroyed. Without
// loadView there is no web view to detach.
BrowserViewController::~BrowserViewController() {
  if (web_) {
    web_->delegate = nullptr;
    web_->stopLoading();
  }
}

void BrowserViewController::loadView() {
  const Rect screen = Screen::bounds();
  const double w = screen.size.width, h = screen.size.height;
  auto root = std::make_shared<View>(Rect(0, 0, w, h));
  root->setBackgroundColor(Color::whiteColor());

  auto bar = std::make_shared<View>(Rect(0, 0, w, kBarHeight));
  bar->setBackgroundColor(Color::white(0.97));
  bar->setAutoresizingMask(AutoresizingFlexibleWidth);
  title_ = std::make_shared<Label>();
  // The labels keep 70 points free on both sides: the button ends at 8 + 60 = 68, and equal
  // margins keep the text centred on the screen. On a width of 320 they are 180 wide.
  title_->setFrame(Rect(70, 21, w - 140, 22));
  title_->setTextAlignment(TextAlignment::center);
  title_->setFont(Font::boldSystemFontOfSize(16));
  title_->setAutoresizingMask(AutoresizingFlexibleWidth);
  auto parsed = network::URL::parse(url_);
  // Until the page has loaded its host stands in for the title, or the whole address when it does
  // not parse or has no host.
  title_->setText(parsed && !parsed->host().empty() ? parsed->host() : url_);
  bar->addSubview(title_);
  // The host is cut at its start when long: the end names the site.
  host_ = std::make_shared<Label>();
  host_->setFrame(Rect(70, 43, w - 140, 16));
  host_->setTextAlignment(TextAlignment::center);
  host_->setFont(Font::systemFontOfSize(12));
  host_->setTextColor(Color::darkGray());
  host_->setLineBreakMode(LineBreakMode::byTruncatingHead);
  host_->setAutoresizingMask(AutoresizingFlexibleWidth);
  host_->setText(hostText(url_));
  bar->addSubview(host_);
  done_ = Button::buttonWithType(ButtonType::system);
  done_->setFrame(Rect(8, 26, 60, 32));
  done_->setTitle_forState(systemText("Done"), ControlStateNormal);
  // The button belongs to this controller, so a strong pointer in its action would form a cycle
  // and keep both alive. The controller must be owned by a shared_ptr by now, otherwise the weak
  // pointer is empty and "Done" does nothing.
  std::weak_ptr<ViewController> weak = weak_from_this();
  done_->addTarget_action_forControlEvents(
      this,
      [weak](Control&, unsigned) {
        if (auto self = weak.lock()) self->dismissViewControllerAnimated_completion(true, nullptr);
      },
      ControlEventTouchUpInside);
  bar->addSubview(done_);
  // A hairline along the bar's lower edge, from 63.5 to 64, inside the bar so that it covers none
  // of the page.
  auto line = std::make_shared<View>(Rect(0, kBarHeight - 0.5, w, 0.5));
  line->setBackgroundColor(Color::white(0.7));
  line->setAutoresizingMask(AutoresizingFlexibleWidth);
  bar->addSubview(line);

  web_ = std::make_shared<WebView>(Rect(0, kBarHeight, w, h - kBarHeight));
  web_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  web_->scalesPageToFit = true;
  // Set before the load below, so the first request already runs with the view's own website data.
  web_->ownWebsiteData = true;
  web_->delegate = this;
  root->addSubview(web_);
  root->addSubview(bar);
  setView(root);
  // Last, so that the labels and the delegate are in place when the load begins to report.
  web_->loadRequest(network::URLRequest(url_));
}

std::string BrowserViewController::hostText(const std::string& url) {
  auto parsed = network::URL::parse(url);
  if (!parsed || parsed->host().empty()) return url;
  const network::Origin o = parsed->origin();
  // A host with a colon in it is an IPv6 address and needs brackets to keep it apart from the
  // port: "::1" with port 8080 becomes "[::1]:8080".
  std::string host = o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host;
  // The port is left out when the address gives none or gives its scheme's own: https with 443
  // shows the bare host, while http with 443 shows "host:443".
  const bool defaultPort = !parsed->hasExplicitPort() || (o.scheme == "http" && o.port == 80) ||
                           (o.scheme == "https" && o.port == 443);
  return defaultPort ? host : host + ":" + std::to_string(o.port);
}

void BrowserViewController::showHost(WebView& w) {
  // The labels exist only after loadView.
  if (!host_) return;
  // The document the view shows; the address asked for until one is.
  const std::string& shown = !w.committedURL().empty() ? w.committedURL() : w.pageURL();
  // An empty address or an "about:" page has no host to show, so the address asked for is used
  // instead.
  host_->setText(hostText(shown.empty() || shown.rfind("about:", 0) == 0 ? url_ : shown));
}

void BrowserViewController::webViewDidStartLoad(WebView& w) { showHost(w); }

void BrowserViewController::webViewDidCommitLoad(WebView& w) { showHost(w); }

void BrowserViewController::webViewDidFinishLoad(WebView& w) {
  // A load that succeeds after a failure takes the message away; the reset lets a later failure
  // make a new label.
  if (failure_) {
    failure_->removeFromSuperview();
    failure_.reset();
  }
  showHost(w);
  if (!title_) return;
  const std::string title = w.stringByEvaluatingJavaScriptFromString("document.title");
  auto shown = network::URL::parse(w.pageURL());
  // In order: the page's own title, the host of its address, and failing both the text already
  // shown.
  title_->setText(!title.empty() ? title : shown && !shown->host().empty() ? shown->host() : title_->text());
}

void BrowserViewController::webView_didFailLoadWithError(WebView& w, const network::URLError& error) {
  // A cancelled load is not a failure to show: the page and the labels stay as they are.
  if (error.code == network::URLErrorCancelled) return;
  showHost(w);
  // The failure over the page, as a browser shows it.
  if (!failure_) {
    // Made at the first failure and reused for further ones until a load finishes. It is a subview
    // of the web view, so its frame is relative to the page area and not to the screen.
    failure_ = std::make_shared<Label>();
    failure_->setFrame(Rect(20, 40, w.bounds().width() - 40, 60));
    failure_->setTextAlignment(TextAlignment::center);
    // Zero means no limit on lines; the text below has a line break and may carry a long address.
    failure_->setNumberOfLines(0);
    failure_->setTextColor(Color::darkGray());
    w.addSubview(failure_);
  }
  failure_->setText(systemText("Cannot Open Page") + "\n" + error.failingURL);
}

}  // namespace platform::ui
