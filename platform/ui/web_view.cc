/*
 * Runs a web view's loads along one of two paths and keeps the delegate informed. When engine()
 * yields an engine, loads, scripts, touches and keys go to it, and its engineDid reports update
 * the view; otherwise start() loads through the run loop or a URL connection and ends in finish()
 * or fail(). Both paths share request_, origin_, loading_ and committedURL_, and origin_ decides
 * whether a page may open file URLs. The second path numbers its loads with generation_, so an
 * answer that arrives after a stop or a newer load is dropped. Methods that call out hold a strong
 * reference, so the view outlives a callback that releases it.
 */
#include "platform/ui/web_view.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include "platform/foundation/files.h"
#include "platform/ui/text_layout.h"
#include "platform/foundation/run_loop.h"

namespace platform::ui {

namespace {
// The URL-error code of a refused read of a local file.
constexpr int kNoPermissionsToReadFile = -1102;
// 64 * 1,048,576 = 67,108,864 bytes, the limit handed to the read of a file URL.
constexpr uint64_t kMaxFileBytes = 64u << 20;

// A static inside the function is built on the first call, so callers don't depend on the
// initialization order of globals. The setter assigns through the returned reference.
std::function<std::shared_ptr<WebPage>(const std::string&)>& provider() {
  static std::function<std::shared_ptr<WebPage>(const std::string&)> p;
  return p;
}

// Starts as an empty function, which engine() takes to mean that no engine is installed.
std::function<std::unique_ptr<WebViewEngine>(WebView&)>& engineFactory() {
  static std::function<std::unique_ptr<WebViewEngine>(WebView&)> f;
  return f;
}

std::string schemeOf(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos) return {};
  std::string s = url.substr(0, colon);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// The origin of a page at `url` opened by a page of origin `opener` ("" when
// the application opens it).
std::string originOf(const std::string& url, const std::string& opener) {
  // An origin here is just a scheme, without host or port. about:blank opened by an https page
  // yields "https"; opened by the application it yields "".
  std::string s = schemeOf(url);
  return s == "file" || s == "http" || s == "https" ? s : opener;
}

// The text of location.origin for an origin: the scheme's default port left
// out, an IPv6 host in brackets.
std::string locationOrigin(const network::Origin& o) {
  std::string host = o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host;
  // A negative port counts as the default one. The text must match the browser's location.origin
  // exactly, since it is compared with ===.
  const bool defaultPort = o.port < 0 || (o.scheme == "http" && o.port == 80) || (o.scheme == "https" && o.port == 443);
  return o.scheme + "://" + host + (defaultPort ? std::string() : ":" + std::to_string(o.port));
}


// The visible text of a page: tags, scripts and styles dropped.
std::string visibleText(const std::string& html) {
  std::string out;
  bool inTag = false;
  for (size_t i = 0; i < html.size(); ++i) {
    char c = html[i];
    if (c == '<') {
      // Compares without regard to case, so `word` must be lower case itself. The length check
      // keeps a tag cut off at the end of the text from being read past it.
      auto lower = [&](size_t at, const char* word) {
        size_t n = std::char_traits<char>::length(word);
        if (at + n > html.size()) return false;
        for (size_t k = 0; k < n; ++k)
          if (std::tolower(static_cast<unsigned char>(html[at + k])) != word[k]) return false;
        return true;
      };
      // Jumps to the "<" of the closing tag, which is then dropped like other tags. Without a
      // closing tag, `end` reaches the end of the text and the rest of the page is dropped.
      for (const char* skip : {"script", "style", "head"}) {
        if (lower(i + 1, skip)) {
          std::string close = std::string("</") + skip;
          size_t end = i;
          while (end < html.size() && !lower(end, close.c_str())) ++end;
          i = end;
          break;
        }
      }
      // Tags are the sole source of line breaks in the result: "a<br>b" becomes "a\nb".
      if (lower(i + 1, "br") || lower(i + 1, "p") || lower(i + 1, "div") || lower(i + 1, "/p"))
        out += '\n';
      inTag = true;
      continue;
    }
    if (c == '>') {
      inTag = false;
      continue;
    }
    // Line breaks and tabs of the source count as spaces, as in HTML, so "a\nb" in the source
    // stays on one line.
    if (!inTag) out += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
  }
  return out;
}
}  // namespace

std::string javaScriptStringLiteral(const std::string& text) {
  std::string out = "\"";
  // Read as unsigned, so the bytes of UTF-8 sequences (0x80 and up) don't compare as negative
  // control characters and pass through unchanged.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// While a provider is set, engine() returns null for every view; an empty function removes it.
void WebView::setPageProvider(std::function<std::shared_ptr<WebPage>(const std::string&)> p) {
  provider() = std::move(p);
}

// A view that has already made its engine keeps it, because engine() asks the factory only while
// engine_ is null.
void WebView::setEngineFactory(std::function<std::unique_ptr<WebViewEngine>(WebView&)> f) {
  engineFactory() = std::move(f);
}

// A page object or provider hides an existing engine without destroying it; the same engine is
// returned again once both are gone.
WebViewEngine* WebView::engine() {
  if (page || provider()) return nullptr;
  if (!engine_ && engineFactory()) engine_ = engineFactory()(*this);
  return engine_.get();
}

// Looks at engine_ directly, because engine() may create one and this method is const.
bool WebView::canGoBack() const { return engine_ && !page ? engine_->canGoBack() : index_ > 0; }

bool WebView::canGoForward() const {
  // The size is cast to long so that the comparison with the signed index_ works for -1 too: an
  // empty history gives 0 < 0, false.
  return engine_ && !page ? engine_->canGoForward() : index_ + 1 < long(history_.size());
}

// Outside an engine's decision the answer is rebuilt in ownSource_ on each call, so a reference
// kept from an earlier call shows the newer values.
const WebViewNavigationSource& WebView::navigationSource() {
  if (navigationSource_) return *navigationSource_;
  ownSource_ = WebViewNavigationSource{true, committedURL_};
  return ownSource_;
}

// Callers check that delegate is set before calling this.
bool WebView::askDelegate(const network::URLRequest& r, WebViewNavigationType type) {
  // The view's own navigation: from the main frame, also while an engine's
  // navigation is being decided.
  auto outerSource = std::move(navigationSource_);
  // A moved-from optional still counts as holding a value, so it must be reset for
  // navigationSource() to describe the view's own navigation.
  navigationSource_.reset();
  const bool allowed = delegate->webView_shouldStartLoadWithRequest_navigationType(*this, r, type);
  navigationSource_ = std::move(outerSource);
  return allowed;
}

// The file rule comes before the delegate, and origin_ and request_ change only after both agree,
// so a refused navigation leaves them describing the present page.
bool WebView::engineShouldStart(const network::URLRequest& r, WebViewNavigationType type,
                                const WebViewNavigationSource& source) {
  auto keep = weak_from_this().lock();
  if (schemeOf(r.URLString()) == "file" && origin_ != "file") {
    fail(kNoPermissionsToReadFile, r.URLString());
    return false;
  }
  if (delegate) {
    // The previous source is put back afterwards, so a decision nested inside another one doesn't
    // erase the outer source.
    auto outerSource = std::move(navigationSource_);
    navigationSource_ = source;
    const bool allowed = delegate->webView_shouldStartLoadWithRequest_navigationType(*this, r, type);
    navigationSource_ = std::move(outerSource);
    if (!allowed) return false;
  }
  // The old origin_ acts as the opener, so an about: page opened from an http page stays "http"
  // and still can't open files.
  origin_ = originOf(r.URLString(), origin_);
  request_ = r;
  return true;
}

// loading_ is set before the delegate hears of it, so a stopLoading() from the callback gets
// through to the engine.
void WebView::engineDidStart(const std::string& url) {
  auto keep = weak_from_this().lock();
  loading_ = true;
  if (delegate) delegate->webViewDidStartLoad(*this);
}

void WebView::engineDidCommit(const std::string& url) {
  auto keep = weak_from_this().lock();
  committedURL_ = url;
  if (delegate) delegate->webViewDidCommitLoad(*this);
}

// The state is complete before the delegate is called, so the callback can read the new page or
// start another load. html_ isn't touched; finish() alone fills it.
void WebView::engineDidFinish(const std::string& url, const network::URLResponse& response) {
  auto keep = weak_from_this().lock();
  pageURL_ = url;
  response_ = response;
  loading_ = false;
  setNeedsDisplay();
  if (delegate) delegate->webViewDidFinishLoad(*this);
}

// pageURL_ and committedURL_ keep their values, so they still name the earlier document after a
// failed load.
void WebView::engineDidFail(const network::URLError& error) {
  auto keep = weak_from_this().lock();
  loading_ = false;
  setNeedsDisplay();
  if (delegate) delegate->webView_didFailLoadWithError(*this, error);
}

WebView::WebView(const Rect& frame) : ScrollView(frame) { setBackgroundColor(Color::whiteColor()); }

// Tasks already posted hold weak pointers and do nothing once the view is gone; a running
// connection has to be cancelled.
WebView::~WebView() {
  if (handle_) handle_->cancel();
}

// A load by the application has no opener: the origin is worked out with "", and the rule against
// file URLs in navigate() doesn't apply.
void WebView::loadRequest(const network::URLRequest& r) {
  auto keep = weak_from_this().lock();
  if (delegate && !askDelegate(r, WebViewNavigationType::other))
    return;
  if (auto* e = engine()) {
    origin_ = originOf(r.URLString(), "");
    request_ = r;
    e->load(r);
    return;
  }
  start(r, originOf(r.URLString(), ""), true);
}

void WebView::navigate(const network::URLRequest& r, WebViewNavigationType type) {
  auto keep = weak_from_this().lock();
  // Only a local page may open local files.
  if (schemeOf(r.URLString()) == "file" && origin_ != "file") {
    fail(kNoPermissionsToReadFile, r.URLString());
    return;
  }
  if (delegate && !askDelegate(r, type)) return;
  if (auto* e = engine()) {
    origin_ = originOf(r.URLString(), origin_);
    request_ = r;
    e->load(r);
    return;
  }
  // Reloading or moving through the history revisits an existing entry, so no new one is added.
  start(r, originOf(r.URLString(), origin_),
        type != WebViewNavigationType::backForward && type != WebViewNavigationType::reload);
}

// Takes no strong reference of its own; the callers hold one across the delegate calls made here.
void WebView::start(const network::URLRequest& r, const std::string& origin, bool addHistory) {
  // Must come before request_ is replaced, because stopLoading() reports the cancelled load under
  // the old request's URL.
  if (loading_) stopLoading();
  uint64_t gen = ++generation_;
  request_ = r;
  origin_ = origin;
  if (addHistory) {
    // A new page replaces the entries ahead of the current one: with four entries and index_ 1,
    // two remain, the new one is added and index_ becomes 2.
    if (index_ + 1 < long(history_.size())) history_.resize(size_t(index_ + 1));
    history_.push_back({r, origin});
    index_ = long(history_.size()) - 1;
  }
  loading_ = true;
  if (delegate) delegate->webViewDidStartLoad(*this);
  std::string url = r.URLString();
  std::string scheme = schemeOf(url);
  // Captured weakly so that a pending load doesn't keep the view alive.
  std::weak_ptr<View> weak = weak_from_this();
  if (scheme == "about") {
    // Posted instead of called directly, so the finish is reported from the run loop after the
    // caller has returned, as with a network load.
    foundation::RunLoop::main().post([weak, gen, url] {
      auto self = std::static_pointer_cast<WebView>(weak.lock());
      if (self && self->generation_ == gen) self->finish(url, "");
    });
    return;
  }
  if (scheme == "file") {
    std::string path = url.substr(5);
    if (path.rfind("//", 0) == 0) path = path.substr(2);
    foundation::RunLoop::main().post([weak, gen, url, path] {
      auto self = std::static_pointer_cast<WebView>(weak.lock());
      if (!self || self->generation_ != gen) return;
      // The read happens when the task runs, after the generation check, so a load stopped before
      // then doesn't touch the file.
      auto body = foundation::FileManager::contentsAtPath(path, nullptr, kMaxFileBytes);
      if (!body) {
        self->fail(network::URLErrorResourceUnavailable, url);
        return;
      }
      self->finish(url, *body);
    });
    return;
  }
  if (scheme != "http" && scheme != "https") {
    foundation::RunLoop::main().post([weak, gen, url] {
      auto self = std::static_pointer_cast<WebView>(weak.lock());
      if (self && self->generation_ == gen) self->fail(network::URLErrorUnsupportedURL, url);
    });
    return;
  }
  // Cookies are turned off on a copy; request_ and the history keep the request as the caller made
  // it.
  network::URLRequest sent = r;
  if (ownWebsiteData) sent.setHTTPShouldHandleCookies(false);
  handle_ = network::URLConnection::sendAsynchronousRequest_queue_completionHandler(
      sent, nullptr,
      [weak, gen, url](std::optional<network::URLResponse> resp, std::optional<network::Bytes> data,
                       std::optional<network::URLError> error) {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || self->generation_ != gen) return;
        // The connection is done, so neither stopLoading() nor the destructor should cancel it
        // later.
        self->handle_.reset();
        if (error) {
          // Doesn't go through fail(), which would build a new error from a code and lose the
          // connection's own.
          self->loading_ = false;
          auto keep = self;
          if (self->delegate) self->delegate->webView_didFailLoadWithError(*self, *error);
          return;
        }
        if (resp) self->response_ = *resp;
        std::string body = data ? std::string(data->begin(), data->end()) : std::string();
        // The response's URL is preferred because it names the address after redirects; the
        // requested one is the fallback.
        self->finish(resp && !resp->URL.empty() ? resp->URL : url, body);
      });
}

void WebView::finish(const std::string& url, const std::string& html) {
  auto keep = weak_from_this().lock();
  html_ = html;
  pageURL_ = url;
  committedURL_ = url;
  loading_ = false;
  // A provided page belongs to one load; a page set by the owner stays.
  if (provider() && (!page || page == providedPage_.lock())) {
    // providedPage_ tells a page made here from one set by the owner. On a second load, `page`
    // still equals it and is replaced; an owner's page differs from it and is kept.
    page = provider()(url);
    providedPage_ = page;
  }
  // The page object hears of the load before the delegate, so it is ready for scripts the delegate
  // runs in webViewDidFinishLoad.
  if (page) page->didLoad(*this, url, html);
  setNeedsDisplay();
  if (delegate) delegate->webViewDidFinishLoad(*this);
}

// loading_ is cleared first, so a delegate that starts a new load from the callback doesn't cancel
// the failed one again.
void WebView::fail(int code, const std::string& url) {
  auto keep = weak_from_this().lock();
  loading_ = false;
  if (delegate) delegate->webView_didFailLoadWithError(*this, network::URLError::make(code, url));
}

void WebView::loadHTMLString_baseURL(const std::string& html, const std::string& baseURL) {
  auto keep = weak_from_this().lock();
  network::URLRequest r(baseURL.empty() ? "about:blank" : baseURL);
  if (delegate && !askDelegate(r, WebViewNavigationType::other))
    return;
  if (auto* e = engine()) {
    request_ = r;
    origin_ = originOf(baseURL, "");
    e->loadHTML(html, baseURL);
    return;
  }
  if (loading_) stopLoading();
  uint64_t gen = ++generation_;
  request_ = r;
  origin_ = originOf(baseURL, "");
  loading_ = true;
  if (delegate) delegate->webViewDidStartLoad(*this);
  std::weak_ptr<View> weak = weak_from_this();
  std::string url = r.URLString();
  foundation::RunLoop::main().post([weak, gen, url, html] {
    auto self = std::static_pointer_cast<WebView>(weak.lock());
    if (self && self->generation_ == gen) self->finish(url, html);
  });
}

// With an engine, loading_ stays set until the engine reports the end of the load.
void WebView::stopLoading() {
  if (!loading_) return;
  if (auto* e = engine()) {
    e->stop();
    return;
  }
  // Raised before the delegate is told, so that a task already posted or a late completion finds a
  // different number and is ignored.
  ++generation_;
  if (handle_) handle_->cancel();
  handle_.reset();
  fail(network::URLErrorCancelled, request_.URLString());
}

void WebView::reload() {
  if (auto* e = engine()) {
    e->reload();
    return;
  }
  // Nothing has entered the history yet, for instance when only HTML strings were loaded.
  if (index_ < 0) return;
  navigate(history_[size_t(index_)].request, WebViewNavigationType::reload);
}

void WebView::goBack() {
  if (!canGoBack()) return;
  if (auto* e = engine()) {
    e->goBack();
    return;
  }
  auto keep = weak_from_this().lock();
  // A copy, because the delegate may start another load, which can resize history_ and leave a
  // reference dangling.
  const HistoryItem item = history_[size_t(index_ - 1)];
  if (delegate && !askDelegate(item.request, WebViewNavigationType::backForward))
    return;
  // Moves only after the delegate has agreed. start() then gets the stored origin, so a revisited
  // page has the rights it had when first opened.
  --index_;
  start(item.request, item.origin, false);
}

void WebView::goForward() {
  if (!canGoForward()) return;
  if (auto* e = engine()) {
    e->goForward();
    return;
  }
  auto keep = weak_from_this().lock();
  // Copied for the same reason as in goBack().
  const HistoryItem item = history_[size_t(index_ + 1)];
  if (delegate && !askDelegate(item.request, WebViewNavigationType::backForward))
    return;
  ++index_;
  start(item.request, item.origin, false);
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
  if (auto* e = engine()) {
    auto keep = weak_from_this().lock();
    std::string answer = e->evaluate(script, javaScriptTimeLimit);
    setNeedsDisplay();
    return answer;
  }
  if (!page) return defaultPageAnswer(script);
  auto keep = weak_from_this().lock();
  // Keeps the page object alive if the script's handling replaces the view's `page`.
  auto p = page;
  return p->evaluateScript(*this, script);
}

std::string WebView::stringByEvaluatingJavaScriptFromString_inOrigins(const std::string& script,
                                                                      const std::vector<network::Origin>& origins) {
  // No origins means no page qualifies; an empty condition would also make the script built below
  // a syntax error.
  if (origins.empty()) return {};
  if (engine()) {
    // location and its origin cannot be replaced by the page's scripts.
    std::string condition;
    for (const auto& o : origins)
      condition += (condition.empty() ? "" : " || ") + std::string("location.origin === ") +
                   javaScriptStringLiteral(locationOrigin(o));
    // If the condition fails, the script has no value and the answer is "". The line break before
    // the brace keeps a trailing // comment in `script` from swallowing it.
    return stringByEvaluatingJavaScriptFromString("if (" + condition + ") {\n" + script + "\n}");
  }
  // Without an engine there is no location to ask, so the committed address is checked here.
  if (!network::URL::hasOriginIn(committedURL_, origins)) return {};
  return stringByEvaluatingJavaScriptFromString(script);
}

namespace {
// Shared by measuring and drawing, so that the reported height fits the text drawn.
TextStyle pageTextStyle() {
  TextStyle st;
  st.font = Font::systemFontOfSize(14);
  return st;
}
}  // namespace

std::string WebView::defaultPageAnswer(const std::string& script) const {
  // The one script a page without page object answers: the height of its
  // visible text laid out at the view's width.
  if (script != "document.getElementById('view').offsetHeight") return {};
  std::string text = visibleText(html_);
  // Blank space around the text doesn't add to the height; a page with nothing but blanks answers
  // "0".
  const size_t first = text.find_first_not_of(" \n");
  if (first == std::string::npos) return "0";
  text = text.substr(first, text.find_last_not_of(" \n") - first + 1);
  // Takes off the 8-point margin on both sides that drawRect() leaves: a 320-point view wraps at
  // 304. The lower bound of 1 keeps the width positive in very narrow views.
  const double width = std::max(1.0, bounds().width() - 16);
  // Rounded up so that the last line isn't cut off: 33.2 gives "34".
  return std::to_string(static_cast<long>(std::ceil(measureText(text, pageTextStyle(), width).height)));
}

void WebView::drawContentIntoSnapshot(GraphicsContext& ctx) {
  // Drawing alone makes no engine: a view that never loaded draws as empty.
  if (auto* e = engine_ ? engine() : nullptr) {
    e->draw(ctx, bounds());
    return;
  }
  ScrollView::drawContentIntoSnapshot(ctx);
}

// Follows the first touch alone; further fingers don't reach the page.
void WebView::fingerEvent(TouchPhase phase, const TouchSet& touches) {
  auto* e = engine();
  if (!e || touches.empty()) return;
  e->pointer(phase, touches.front()->locationInView(this));
  setNeedsDisplay();
}

// False tells the caller that the text wasn't taken, which includes empty text.
bool WebView::insertText(const std::string& text) {
  auto* e = engine();
  if (!e || text.empty()) return false;
  e->insertText(text);
  setNeedsDisplay();
  return true;
}

bool WebView::deleteBackward() {
  auto* e = engine();
  if (!e) return false;
  e->deleteBackward();
  setNeedsDisplay();
  return true;
}

bool WebView::returnKey() {
  auto* e = engine();
  if (!e) return false;
  e->returnKey();
  setNeedsDisplay();
  return true;
}

bool WebView::moveFocus(bool backward) {
  auto* e = engine();
  if (!e) return false;
  e->moveFocus(backward);
  setNeedsDisplay();
  return true;
}

void WebView::touchesBegan_withEvent(const TouchSet& t, const Event& ev) {
  // engine() may create the engine here, and canBecomeFirstResponder() is true only once it
  // exists, so this check has to come before becomeFirstResponder().
  if (engine()) {
    if (!isFirstResponder()) becomeFirstResponder();
    return fingerEvent(TouchPhase::began, t);
  }
  ScrollView::touchesBegan_withEvent(t, ev);
}

// With an engine the scroll view gets none of the touch's phases, so the page alone reacts to the
// finger.
void WebView::touchesMoved_withEvent(const TouchSet& t, const Event& ev) {
  if (engine()) return fingerEvent(TouchPhase::moved, t);
  ScrollView::touchesMoved_withEvent(t, ev);
}

void WebView::touchesEnded_withEvent(const TouchSet& t, const Event& ev) {
  if (engine()) return fingerEvent(TouchPhase::ended, t);
  ScrollView::touchesEnded_withEvent(t, ev);
}

void WebView::touchesCancelled_withEvent(const TouchSet& t, const Event& ev) {
  if (engine()) return fingerEvent(TouchPhase::cancelled, t);
  ScrollView::touchesCancelled_withEvent(t, ev);
}

void WebView::drawRect(const Rect&) {
  GraphicsContext* ctx = currentContext();
  // html_ stays empty until finish() has stored a page, so there is nothing to draw before that.
  if (!ctx || html_.empty()) return;
  ctx->drawText(visibleText(html_), Rect(8, 8, bounds().width() - 16, 0), pageTextStyle());
}

}  // namespace platform::ui
