// The web view: loads requests and HTML strings, asks its delegate before
// each navigation and reports start, finish and failure. With a web engine
// installed (platform/ui/web: WebKitGTK) its pages run: scripts, forms,
// links. Without one, or while a page object (WebPage, supplied by tests or
// by a provider) is in use, it loads through the URL layer and the page
// object answers scripts and may start navigations as a page would.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/network/url.h"
#include "platform/network/url_connection.h"
#include "platform/network/url_request.h"
#include "platform/ui/graphics.h"
#include "platform/ui/scroll_view.h"

namespace platform::ui {

class WebView;

// `text` as a JavaScript string literal, quotes included; also a JSON
// string: quotes and backslashes escaped, control characters as \u escapes.
std::string javaScriptStringLiteral(const std::string& text);

enum class WebViewNavigationType { linkClicked, formSubmitted, backForward, reload, formResubmitted, other };

class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  virtual bool webView_shouldStartLoadWithRequest_navigationType(WebView& w,
                                                                 const network::URLRequest& r,
                                                                 WebViewNavigationType type) {
    return true;
  }
  virtual void webViewDidStartLoad(WebView& w) {}
  // The main frame shows another document (committedURL), before it has
  // finished loading; engine only (the URL layer commits as it finishes).
  virtual void webViewDidCommitLoad(WebView& w) {}
  virtual void webViewDidFinishLoad(WebView& w) {}
  virtual void webView_didFailLoadWithError(WebView& w, const network::URLError& error) {}
};

// Where a navigation comes from, as the engine said it when it asked for
// the navigation (see WebView::navigationSource): what it says of the
// navigation itself, and the page as the engine had reported it up to then,
// in the order it reported it (never read again later).
struct WebViewNavigationSource {
  // Only the document of the page's main frame, or a document of its own
  // origin (which can script it anyway), can have started it: no frame of
  // another origin has been in the page since the main frame's document was
  // committed. False whenever a frame of another origin may have started it.
  bool mainFrame = true;
  // The address of the document the main frame shows at that moment (its
  // committed address, not the last one finished); "" for none.
  std::string committedURL;
  // The navigation is the redirect of another one (an answer's Location).
  bool redirect = false;
  // The page asked for a new window (a link's or a form's target; the
  // engine opens none for window.open).
  bool newWindow = false;
  // Asked for by the document itself, in its own window: neither a
  // redirect nor a new window.
  bool direct() const { return !redirect && !newWindow; }
};

// What a loaded page does. Override to script a page in tests.
class WebPage {
 public:
  virtual ~WebPage() = default;
  // A page finished loading into the view (its URL and its text).
  virtual void didLoad(WebView& view, const std::string& url, const std::string& html) {}
  // The answer to a script; "" when the page has none.
  virtual std::string evaluateScript(WebView& view, const std::string& script) { return {}; }
};

// A web engine behind one web view. It reports to its view through the
// view's engine* operations, on the main run loop, never from inside a call
// of the view.
class WebViewEngine {
 public:
  virtual ~WebViewEngine() = default;
  // The view's own loads: the delegate already allowed them.
  virtual void load(const network::URLRequest& request) = 0;
  virtual void loadHTML(const std::string& html, const std::string& baseURL) = 0;
  virtual void stop() = 0;
  virtual void reload() = 0;
  virtual bool canGoBack() const = 0;
  virtual bool canGoForward() const = 0;
  virtual void goBack() = 0;
  virtual void goForward() = 0;
  // The script's result as text, "" for none, undefined or null, or when
  // `limitSeconds` pass without an answer.
  virtual std::string evaluate(const std::string& script, double limitSeconds) = 0;
  // The page's pixels at the view's bounds.
  virtual void draw(GraphicsContext& ctx, const Rect& bounds) = 0;
  // A finger on the page (view coordinates) and text for its focused field.
  virtual void pointer(TouchPhase phase, Point at) = 0;
  virtual void insertText(const std::string& text) = 0;
  virtual void deleteBackward() = 0;
  virtual void returnKey() = 0;
  // Focus to the page's next (or previous) field, as the Tab key does.
  virtual void moveFocus(bool backward) = 0;
};

class WebView : public ScrollView {
 public:
  explicit WebView(const Rect& frame = Rect());
  ~WebView() override;

  // Not owned.
  WebViewDelegate* delegate = nullptr;
  bool scalesPageToFit = false;
  // Set before the first load: the view's pages keep website data of their
  // own, as a separate browser does. On the engine: a cookie jar, cache and
  // storage in memory only and a page process, all of its own; nothing of
  // the platform's cookie store reaches its pages and nothing of theirs
  // reaches the store or another view; it is all forgotten when the view
  // goes. Through the URL layer its loads send and keep no cookies.
  bool ownWebsiteData = false;
  // The view scrolls its page itself.
  ScrollView* scrollView() { return this; }

  // Navigation "other". Schemes other than http, https, file and about fail
  // with -1002 once the delegate lets them through.
  void loadRequest(const network::URLRequest& request);
  void loadHTMLString_baseURL(const std::string& html, const std::string& baseURL);
  // A navigation started by the page (a link, a form, a script setting
  // location): the delegate is asked with `type` first. Only a page of a
  // file origin may open file URLs (else failure -1102, the delegate is not
  // asked). A page's origin is the scheme of its URL for file, http and
  // https; a page without one (about:, an HTML string without such a base)
  // keeps the origin of the page that opened it, and has none when the
  // application loaded it.
  void navigate(const network::URLRequest& request, WebViewNavigationType type);
  void clickLink(const std::string& url) {
    navigate(network::URLRequest(url), WebViewNavigationType::linkClicked);
  }
  // Cancels a running load (the delegate hears -999).
  void stopLoading();
  void reload();
  bool canGoBack() const;
  bool canGoForward() const;
  void goBack();
  void goForward();
  bool isLoading() const { return loading_; }
  // The request of the page shown (or being loaded).
  const network::URLRequest& request() const { return request_; }
  const std::string& html() const { return html_; }
  // The address of the page last finished: after redirects, the base URL of
  // an HTML string; "" before the first page.
  const std::string& pageURL() const { return pageURL_; }
  const network::URLResponse& response() const { return response_; }
  // The address of the document the main frame shows: set when a load
  // commits (engine: its first bytes are shown; URL layer: when it
  // finishes); "" before the first page and once an engine's page is gone.
  const std::string& committedURL() const { return committedURL_; }
  // While the delegate decides a navigation: where it comes from, as the
  // engine said it when it asked. The view's own loads and a page object's
  // navigations come from the main frame.
  const WebViewNavigationSource& navigationSource();

  // Script: answered by the page object. Without one, the default page
  // answers "document.getElementById('view').offsetHeight" with the height
  // of the visible text (14-point system font, wrapped at the view's width
  // less 16) and every other script with "".
  std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
  // The same, run only in a page whose origin is one of `origins`: the page
  // checks its own origin as the script runs (no navigation comes between
  // the check and the script). "" for a page of any other origin.
  std::string stringByEvaluatingJavaScriptFromString_inOrigins(const std::string& script,
                                                               const std::vector<network::Origin>& origins);
  std::shared_ptr<WebPage> page;
  // Makes the page object of each load (tests install one for screens that
  // make their own web views). Not used while the owner sets `page` itself.
  static void setPageProvider(
      std::function<std::shared_ptr<WebPage>(const std::string& url)> provider);

  // How long a script may run before stringByEvaluatingJavaScriptFromString
  // gives up with "" (engine only).
  double javaScriptTimeLimit = 5;

  // Makes the engine of each web view that has no page object; null (the
  // default) leaves every view to the URL layer and page objects.
  static void setEngineFactory(std::function<std::unique_ptr<WebViewEngine>(WebView&)> factory);
  // The engine of this view, made on first use; null without a factory or
  // while a page object or a page provider is in use.
  WebViewEngine* engine();

  // The engine's reports (main thread, from the run loop). A navigation the
  // page starts, from `source`: the origin rule and the delegate decide
  // (false: refused; a refused file URL is reported as failure -1102).
  bool engineShouldStart(const network::URLRequest& request, WebViewNavigationType type,
                         const WebViewNavigationSource& source);
  void engineDidStart(const std::string& url);
  // The main frame shows the document at url ("" : none, the page is gone).
  void engineDidCommit(const std::string& url);
  void engineDidFinish(const std::string& url, const network::URLResponse& response);
  void engineDidFail(const network::URLError& error);

  // Keys (engine only): a view running its page becomes first responder when
  // touched, and the window hands it typed text (input method included),
  // Backspace, Return and Tab. False without an engine.
  bool canBecomeFirstResponder() const override { return engine_ != nullptr; }
  bool insertText(const std::string& text);
  bool deleteBackward();
  bool returnKey();
  bool moveFocus(bool backward);

  void drawRect(const Rect& rect) override;
  void drawContentIntoSnapshot(GraphicsContext& ctx) override;
  bool keepsDrawnContent() const override { return false; }
  bool drawsInsideBounds() const override { return true; }
  void touchesBegan_withEvent(const TouchSet& touches, const Event& event) override;
  void touchesMoved_withEvent(const TouchSet& touches, const Event& event) override;
  void touchesEnded_withEvent(const TouchSet& touches, const Event& event) override;
  void touchesCancelled_withEvent(const TouchSet& touches, const Event& event) override;

 private:
  void fingerEvent(TouchPhase phase, const TouchSet& touches);
  // The delegate's answer for a navigation of the view's own.
  bool askDelegate(const network::URLRequest& request, WebViewNavigationType type);
  std::unique_ptr<WebViewEngine> engine_;
  std::string defaultPageAnswer(const std::string& script) const;
  void start(const network::URLRequest& request, const std::string& origin, bool history);
  void finish(const std::string& url, const std::string& html);
  void fail(int code, const std::string& url);
  network::URLRequest request_;
  network::URLResponse response_;
  std::string html_;
  std::string pageURL_;
  std::string committedURL_;
  // The source of the navigation being decided by the engine's report.
  std::optional<WebViewNavigationSource> navigationSource_;
  WebViewNavigationSource ownSource_;
  bool loading_ = false;
  uint64_t generation_ = 0;
  std::shared_ptr<network::URLLoadHandle> handle_;
  std::weak_ptr<WebPage> providedPage_;
  // The origin of the page shown (or being loaded); "" for none.
  std::string origin_;
  struct HistoryItem {
    network::URLRequest request;
    std::string origin;
  };
  std::vector<HistoryItem> history_;
  long index_ = -1;
};

}  // namespace platform::ui
