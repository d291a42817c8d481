/*
 * Runs the bridge between the kit's web pages and native plug-ins. A navigation is decoded and
 * sorted: bridge addresses become commands for the plug-ins, a few others are handled here, and
 * the rest go to the delegate. Plug-in replies travel back as scripts queued on the main thread
 * and evaluated only in pages of the account service. The view also records started loads in a
 * stack without duplicates, and stores cookies before it requests an address. It must be owned by
 * a shared_ptr, because plug-ins point back to it weakly and its callbacks hold it while they run.
 */
#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOWebView.h"

#include "kits/account/PEXOLib/Classes/Common/PEXOInternalWeiXinPlugin.h"
#include "kits/account/PEXOLib/Classes/NSString_PEXO.h"
#include "kits/account/PEXOLib/Classes/PEXOInterfaceFactory.h"
#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "kits/account/PEXOLib/Classes/PexoUIDManager.h"
#include "platform/foundation/class_registry.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/text.h"
#include "platform/network/url.h"
#include "platform/ui/application.h"

namespace fnd = platform::foundation;
namespace net = platform::network;
using fnd::Value;

namespace {

constexpr double kKsussLifetime = 94608000;  // 1,095 days

// The id is pasted unquoted into the reply script, so the limit to letters, digits and underscore
// keeps a page's text from becoming script of its own. The cast matters: isalnum is undefined for
// negative char values.
bool validCallbackId(const std::string& id) {
  if (id.empty() || id.size() > 32) return false;
  for (char c : id)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// Compact JSON that a script may carry: U+2028 and U+2029 escaped too.
std::string scriptJSON(const Value& result) {
  // A null result and one that cannot be serialised both become {}, so the callback receives an
  // object in either case.
  std::string json = PEXOJSONUtility::stringFromJSONObject(result.isNull() ? Value::dictionary() : result)
                         .value_or("{}");
  std::string out;
  out.reserve(json.size());
  for (size_t i = 0; i < json.size(); ++i) {
    // The two separators are the UTF-8 bytes E2 80 A8 and E2 80 A9. JSON allows them raw in
    // strings, but older JavaScript engines treat them as line ends, which would break the script.
    // Near the end of the text compare sees fewer than three bytes and simply does not match.
    if (json.compare(i, 3, "\xE2\x80\xA8") == 0 || json.compare(i, 3, "\xE2\x80\xA9") == 0) {
      out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      // Two here and one from the loop step pass over the three bytes.
      i += 2;
      continue;
    }
    out += json[i];
  }
  return out;
}

}  // namespace

std::string PEXOWebView::cookieDomain(const std::string& hostAndPort) {
  // A cookie's domain names a host; a port never matches.
  size_t colon = hostAndPort.rfind(':');
  // A bracket after the last colon means that the colon is inside an IPv6 address. So "[::1]"
  // stays whole, "[::1]:8080" gives "[::1]" and "example.com:8080" gives "example.com".
  if (colon == std::string::npos || hostAndPort.find(']', colon) != std::string::npos) return hostAndPort;
  return hostAndPort.substr(0, colon);
}

// ---- PEXOPlugin

void PEXOPlugin::addOperation(const std::string& command, Operation operation) {
  // Registering the same command again replaces the earlier operation.
  operations_[command] = std::move(operation);
}

PEXOPlugin::Operation PEXOPlugin::operationFor(const std::string& command) const {
  auto it = operations_.find(command);
  return it == operations_.end() ? Operation() : it->second;
}

std::optional<std::string> PEXOPlugin::callbackScript(bool success, const Value& result, const std::string& id) {
  if (!validCallbackId(id)) return std::nullopt;
  // Id "12" with {"errno":"0"} gives window.pexo_bridge.callbackSuccess(12, {"errno":"0"}).
  return std::string(success ? "window.pexo_bridge.callbackSuccess(" : "window.pexo_bridge.callbackError(") + id +
         ", " + scriptJSON(result) + ")";
}

// Builds the script on the calling thread and evaluates it in a later main-queue turn. An id that
// fails the check means no reply at all. The view is held weakly, so a pending reply does not
// prolong its life and is dropped once the view is gone.
void PEXOPlugin::reply(bool success, const Value& result, const std::optional<std::string>& callBackId) {
  auto script = callbackScript(success, result, callBackId.value_or("0"));
  if (!script) return;
  std::weak_ptr<PEXOPlugin> weak = weak_from_this();
  std::weak_ptr<PEXOWebView> view = webView;
  fnd::DispatchQueue::mainQueue()->async([view, s = *script] {
    // Into a page of the service only: the page that asked may be gone.
    if (auto v = view.lock()) v->evaluateInTrustedPage(s);
  });
}

void PEXOPlugin::toCallBackSuccess_callBackId(const Value& result, const std::optional<std::string>& id) {
  reply(true, result, id);
}
void PEXOPlugin::toCallBackError_callBackId(const Value& result, const std::optional<std::string>& id) {
  reply(false, result, id);
}

void PEXOPlugin::toCallBackSuccessWithCommand(const Command& command) {
  Value r = Value::dictionary();
  r.set("errno", "0");
  r.set("errmsg", "Callback Success...");
  // A null command is accepted and answered under id 0, the default that reply fills in.
  toCallBackSuccess_callBackId(r, command ? std::optional(command->callBackId) : std::nullopt);
}

void PEXOPlugin::toCallBackErrorWithCommand(const Command& command) {
  Value r = Value::dictionary();
  r.set("errno", "-1");
  r.set("errmsg", (command ? command->command : std::string()) + " : No such method in native code...");
  toCallBackError_callBackId(r, command ? std::optional(command->callBackId) : std::nullopt);
}

// Evaluates at once on the calling thread, unlike the replies, so it must be called on the main
// thread.
void PEXOPlugin::evalJS(const std::string& script) {
  if (auto v = webView.lock()) v->evaluateInTrustedPage(script);
}

// ---- PEXOWebView

PEXOWebView::PEXOWebView(const platform::ui::Rect& frame) : platform::ui::WebView(frame) {
  using fnd::Settings;
  // Addresses that pushModule keeps out of the module stack. They are read from the settings once,
  // when the view is made.
  blackList_ = {
      Settings::stringForKey("PEXO_BLACKLIST_QQ_OAUTH_HOST") + "/oauth2.0/authorize",
      Settings::stringForKey("PEXO_BLACKLIST_RENREN_OAUTH_HOST") + "/oauth/authorize",
      Settings::stringForKey("PEXO_BLACKLIST_QQWEIBO_OAUTH_HOST") + "/cgi-bin/oauth2/authorize",
      Settings::stringForKey("PEXO_BLACKLIST_QQ_LOGIN_HOST") + "/cgi-bin/login",
      Settings::stringForKey("PEXO_BLACKLIST_WEIBO_OAUTH_HOST") + "/oauth2/authorize",
      "about:blank",
  };
  delegate = this;
}

PEXOWebView::~PEXOWebView() {
  AccountNormalizationBlock = nullptr;
  delegate = nullptr;
}

void PEXOWebView::addPlugin(const std::shared_ptr<PEXOPlugin>& plugin) {
  if (!plugin) return;
  // Throws std::bad_weak_ptr unless a shared_ptr already owns the view, so plug-ins cannot be
  // added from a constructor.
  auto self = std::static_pointer_cast<PEXOWebView>(shared_from_this());
  if (fnd::ClassRegistry::shared().isAvailable("PEXOWeiXinSSOLoginPlugin")) {
    if (auto host = std::dynamic_pointer_cast<PEXOWeiXinHostPlugin>(plugin)) {
      // A host's WeChat plug-in is listed through a wrapper that gets the web view in its place.
      // Callers that search plugins() find the wrapper, not the object they passed.
      auto wrapper = std::make_shared<PEXOInternalWeiXinPlugin>();
      wrapper->plugin = host;
      wrapper->webView = self;
      plugins_.push_back(wrapper);
      return;
    }
  }
  plugin->webView = self;
  // Duplicates are not filtered: a plug-in added twice carries out each of its commands twice.
  plugins_.push_back(plugin);
}

// ---- addresses and the pages allowed to drive the bridge

bool PEXOWebView::isTrustedAddress(const std::string& url) {
  // The same two settings keys are listed in trustedOrigins; a host added to one must be added to
  // the other, or a page could send commands and get no replies. The environment is read at each
  // call, so a switch takes effect at once.
  return PEXOHosts::isOriginOf(url, {"PEXO_MOBILE_HOST", "PEXO_ACCOUNT_HOST"},
                               PEXOMainManager::sharedManager()->environmentType());
}

bool PEXOWebView::showsTrustedPage() const { return isTrustedAddress(committedURL()); }

std::vector<net::Origin> PEXOWebView::trustedOrigins() {
  std::vector<net::Origin> out;
  const int env = PEXOMainManager::sharedManager()->environmentType();
  for (const char* key : {"PEXO_MOBILE_HOST", "PEXO_ACCOUNT_HOST"})
    for (auto& o : net::URL::originsOfHost(PEXOHosts::host(key, env))) out.push_back(std::move(o));
  return out;
}

std::string PEXOWebView::evaluateInTrustedPage(const std::string& script) {
  return stringByEvaluatingJavaScriptFromString_inOrigins(script, trustedOrigins());
}

bool PEXOWebView::navigationDrivesBridge() {
  // Judged by the source recorded with the navigation, not by the page the view shows now, which
  // may have changed since the request was made.
  const auto& source = navigationSource();
  return source.mainFrame && source.direct() && isTrustedAddress(source.committedURL);
}

bool PEXOWebView::navigationMayReadQueue() {
  const auto& source = navigationSource();
  return source.direct() && isTrustedAddress(source.committedURL);
}

std::optional<std::string> PEXOWebView::stringByDecodingURLFormat(const std::string& text) {
  return fnd::text::formDecode(text);
}

// ---- navigation

bool PEXOWebView::webView_shouldStartLoadWithRequest_navigationType(platform::ui::WebView&,
                                                                     const net::URLRequest& r,
                                                                     platform::ui::WebViewNavigationType type) {
  // Holds the view until the method returns: a command such as "finish" may close the screen that
  // owns it.
  auto keep = shared_from_this();
  currentRequestUrl_ = r.URLString();
  // Decoding is only for sorting the address. One that does not decode skips the special cases and
  // goes to the delegate.
  auto decoded = stringByDecodingURLFormat(r.URLString());
  if (decoded && fnd::text::hasPrefix(*decoded, "pexo://")) {
    // A command in the address counts only from the document of a page of
    // the service in the main frame. "ready" only makes the view read the
    // queue of the main frame's page (which no frame of another origin can
    // fill), and only while that page is of the service.
    std::string content = decoded->substr(7);
    if (content != "ready" ? navigationDrivesBridge() : navigationMayReadQueue()) {
      if (content != "ready") handleCommandContent(content);
      // Commands queued by the page are picked up after a direct command too, not only on "ready".
      fetchNativeMessages();
    }
    return false;
  }
  if (decoded && fnd::text::hasPrefix(*decoded, "ksscenter")) {
    // The address goes to the system as it was requested, not in its decoded form, so its escapes
    // survive.
    if (navigationDrivesBridge()) platform::ui::Application::sharedApplication().openURL(r.URLString());
    return false;
  }
  if (decoded && parseModifyPassword && decoded->find("modify_pwd") != std::string::npos) {
    // The navigation is stopped whether or not a block is set; the block itself gets two null
    // values.
    if (ModifyPasswordBlock) ModifyPasswordBlock(Value(), Value());
    return false;
  }
  if (auto d = webViewDelegate.lock())
    if (auto answer = d->pexoWebView_shouldStartLoadWithRequest_navigationType(*this, r, type)) return *answer;
  return true;
}

// Splits at the first and last slash, so the JSON between them may contain slashes. In
// "fastRegister/{}/cb_1" they are at 12 and 15: the command is "fastRegister", the two characters
// from 13 are "{}" and the id is "cb_1". Text with fewer than two slashes is ignored.
void PEXOWebView::handleCommandContent(const std::string& content) {
  size_t first = content.find('/');
  size_t last = content.rfind('/');
  if (first == std::string::npos || first == last) return;
  auto command = std::make_shared<PEXOInvokeCommand>();
  command->command = content.substr(0, first);
  command->callBackId = content.substr(last + 1);
  // Checked before anything runs, so a command that could not be answered is not carried out
  // either.
  if (!validCallbackId(command->callBackId)) return;
  Value params = PEXOJSONUtility::objectFromJSONString(content.substr(first + 1, last - first - 1));
  if (params.isDictionary()) command->paramsInfo = params;
  // Plug-ins may be added by a command; dispatch to those present now.
  auto plugins = plugins_;
  for (const auto& p : plugins)
    if (auto op = p->operationFor(command->command)) op(command);
}

void PEXOWebView::fetchNativeMessages() {
  Value list = PEXOJSONUtility::objectFromJSONString(
      evaluateInTrustedPage("window.pexo_bridge.fetchNativeCommands()"));
  // A result that is not an array ends the fetch, and elements that are not strings are skipped,
  // so one bad entry does not stop the others.
  if (!list.isArray()) return;
  for (size_t i = 0; i < list.count(); ++i)
    if (list[i].isString()) handleCommandContent(list[i].stringValue());
}

// ---- module stack

void PEXOWebView::pushModule(const net::URLRequest& request) {
  const std::string& url = request.URLString();
  std::string scheme = fnd::text::toLower(url.substr(0, url.find(':')));
  if (scheme != "http" && scheme != "https") return;
  for (const auto& b : blackList_)
    if (url == b) return;
  for (auto it = moduleStack_.begin(); it != moduleStack_.end(); ++it) {
    if (it->URLString() == url) {
      moduleStack_.erase(it);
      // The erase invalidates the iterator, so the loop must end here; an address occurs at most
      // once, so nothing more could match.
      break;
    }
  }
  moduleStack_.push_back(request);
}

std::optional<net::URLRequest> PEXOWebView::popModule() {
  if (moduleStack_.empty()) return std::nullopt;
  net::URLRequest top = moduleStack_.back();
  moduleStack_.pop_back();
  return top;
}

std::optional<net::URLRequest> PEXOWebView::topModule() const {
  if (moduleStack_.empty()) return std::nullopt;
  return moduleStack_.back();
}

std::optional<std::string> PEXOWebView::currentURL() const {
  auto top = topModule();
  if (!top) return std::nullopt;
  return top->URLString();
}

bool PEXOWebView::historyBack() {
  // The entry is removed even when the view cannot go back and false is returned, so a caller sees
  // the stack without the page being left.
  popModule();
  if (!canGoBack()) return false;
  stringByEvaluatingJavaScriptFromString("history.go(-1)");
  goBack();
  return true;
}

// ---- cookies and loads

PEXOWebView::Cookie PEXOWebView::getCookie_andValue_andDomain_andPath(const std::string& name,
                                                                     const std::string& value,
                                                                     const std::string& domain,
                                                                     const std::string& path) {
  // Builds a new cookie and does not look into the storage. No expiry is set here.
  Cookie c;
  c.name = name;
  c.value = value;
  c.domain = domain;
  c.path = path;
  c.creationDate = fnd::nowEpochSeconds();
  return c;
}

void PEXOWebView::setCookie_andValue_andDomain_andPath(const std::string& name, const std::string& value,
                                                       const std::string& domain, const std::string& path) {
  net::CookieStorage::shared().setCookie(getCookie_andValue_andDomain_andPath(name, value, domain, path));
}

PEXOWebView::Cookie PEXOWebView::createCookieForKsuss(const Cookie& cookie) {
  Cookie c = cookie;
  // The lifetime counts from now, not from the original creation: a cookie renewed at second 1,000
  // expires at 94,609,000.
  c.creationDate = fnd::nowEpochSeconds();
  c.expiresDate = c.creationDate + kKsussLifetime;
  return c;
}

PEXOWebView::Cookie PEXOWebView::protectedCookie(Cookie cookie, const std::string& url, bool sessionToken) {
  auto u = net::URL::parse(url);
  // An address that does not parse leaves the cookie without the Secure flag. Both flags are
  // overwritten, whatever the cookie had before.
  cookie.secure = u && u->isHTTPS();
  cookie.HTTPOnly = sessionToken;
  return cookie;
}

void PEXOWebView::handleCookieForURL_cookies_persistentKsuss(const std::string&, const std::vector<Cookie>& cookies,
                                                              bool persistentKsuss) {
  for (const auto& c : cookies) {
    // The name is compared without regard to case, so "KSUSS" also gets the long lifetime. Other
    // cookies are stored exactly as handed in.
    if (persistentKsuss && fnd::text::toLower(c.name) == "ksuss")
      net::CookieStorage::shared().setCookie(createCookieForKsuss(c));
    else
      net::CookieStorage::shared().setCookie(c);
  }
}

void PEXOWebView::load(const std::string& url) { load_cookies(url, {}); }

void PEXOWebView::load_cookies(const std::string& url, const std::vector<Cookie>& cookies) {
  load_cookies_persistentKsuss(url, cookies, false);
}

void PEXOWebView::load_cookies_persistentKsuss(const std::string& url, const std::vector<Cookie>& cookies,
                                               bool persistentKsuss) {
  // The shared identifier is preferred; without one, the MD5 of the locally read UID stands in. If
  // both are missing, no "cuid" cookie is set and the load goes on.
  std::optional<std::string> cuid = PEXOLoginShareService::sharedInstance()->PEXOUDID();
  if (!cuid || cuid->empty()) {
    std::string uid = PexoUIDManager::sharedInstance()->readUIDValue();
    if (!uid.empty()) cuid = NSString_PEXO::md5Encrypt(uid);
  }
  if (cuid && !cuid->empty()) {
    auto mobile = PEXOURLFactory::factory();
    // Set for the mobile host without its port, whatever address is being loaded. The last
    // argument leaves the cookie readable by page scripts, as it holds no session token.
    net::CookieStorage::shared().setCookie(protectedCookie(
        getCookie_andValue_andDomain_andPath("cuid", *cuid, cookieDomain(mobile->getCurrentDomainName()), "/"),
        mobile->getUrlStringByPath("/"), false));
  }
  handleCookieForURL_cookies_persistentKsuss(url, cookies, persistentKsuss);
  // Last on purpose: the cookies must be in the storage before the request is made, or the first
  // request would go out without them.
  loadRequest(net::URLRequest(url));
}

// ---- load events

void PEXOWebView::webViewDidStartLoad(platform::ui::WebView&) {
  auto keep = shared_from_this();
  // Pushed before the delegate is told, so a delegate that asks for currentURL already sees the
  // new page, if pushModule accepts its address.
  pushModule(request());
  if (auto d = webViewDelegate.lock()) d->pexoWebViewDidStartLoad(*this);
}

void PEXOWebView::webViewDidFinishLoad(platform::ui::WebView&) {
  auto keep = shared_from_this();
  // Results are read from the page before the delegate hears of the finish, since the delegate may
  // start another load or close the view.
  parseFinishedPage();
  if (auto d = webViewDelegate.lock()) d->pexoWebViewDidFinishLoad(*this);
}

// The stack is left alone, so an address pushed when its load started stays there after a failure.
void PEXOWebView::webView_didFailLoadWithError(platform::ui::WebView&, const net::URLError& error) {
  auto keep = shared_from_this();
  if (auto d = webViewDelegate.lock()) d->pexoWebView_didFailLoadWithError(*this, error);
}
