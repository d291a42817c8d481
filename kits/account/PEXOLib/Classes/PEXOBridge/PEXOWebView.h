// The command bridge of the kit's pages. A page asks for native work by
// navigating to "pexo://<command>/<JSON>/<callback id>" or by queueing such
// texts for window.pexo_bridge.fetchNativeCommands(); registered plug-ins
// carry the commands out and answer through window.pexo_bridge.callback*.
// The view also keeps a stack of the pages visited in it and sets the kit's
// cookies before it loads an address.
//
// Only pages of the account service (the current environment's mobile page
// and account hosts, compared by scheme, host and port) may drive the bridge,
// and only the main frame's document: a command address or a "ksscenter"
// address counts when the engine, as it asked for that navigation, showed a
// page of those origins in the main frame with no frame of another origin in
// it since, and the navigation is neither a redirect nor a new window. The
// queue is read and replies run only in a page still of those origins.
//
// Main thread only, except the plug-ins' replies, which may be asked for on
// any thread and are evaluated on the main thread in a later turn.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kits/account/PEXOLib/Classes/PEXOBlocks.h"
#include "platform/foundation/value.h"
#include "platform/network/cookie_storage.h"
#include "platform/network/url_request.h"
#include "platform/ui/web_view.h"

class PEXOWebView;

// One command of a page.
struct PEXOInvokeCommand {
  std::string command;
  // Never null: an empty dictionary when the JSON part is empty or invalid.
  platform::foundation::Value paramsInfo = platform::foundation::Value::dictionary();
  std::string callBackId;
};

// Base of every plug-in. A plug-in answers the commands whose operations it
// registers (addOperation, usually in its constructor).
class PEXOPlugin : public std::enable_shared_from_this<PEXOPlugin> {
 public:
  using Command = std::shared_ptr<PEXOInvokeCommand>;
  using Operation = std::function<void(const Command&)>;
  virtual ~PEXOPlugin() = default;

  std::weak_ptr<PEXOWebView> webView;

  // The operation of a command; empty when the plug-in has none.
  Operation operationFor(const std::string& command) const;

  // Replies: a null result is sent as {}, a missing id as 0.
  void toCallBackSuccess_callBackId(const platform::foundation::Value& result,
                                    const std::optional<std::string>& callBackId);
  void toCallBackError_callBackId(const platform::foundation::Value& result,
                                  const std::optional<std::string>& callBackId);
  // {"errno":"0","errmsg":"Callback Success..."}.
  void toCallBackSuccessWithCommand(const Command& command);
  // {"errno":"-1","errmsg":"<command> : No such method in native code..."}.
  void toCallBackErrorWithCommand(const Command& command);
  // Evaluates in webView when it is still there.
  void evalJS(const std::string& script);

  // The script of a reply; nothing when the id is not 1 to 32 of [A-Za-z0-9_].
  static std::optional<std::string> callbackScript(bool success, const platform::foundation::Value& result,
                                                   const std::string& callBackId);

 protected:
  void addOperation(const std::string& command, Operation operation);

 private:
  void reply(bool success, const platform::foundation::Value& result, const std::optional<std::string>& callBackId);
  std::map<std::string, Operation> operations_;
};

// What a host application's WeChat plug-in (class "PEXOWeiXinSSOLoginPlugin")
// offers the kit.
class PEXOWeiXinHostPlugin {
 public:
  virtual ~PEXOWeiXinHostPlugin() = default;
  // "wxAppId", "wxScope", "bindType".
  virtual std::string valueForKey(const std::string& key) const = 0;
  // The outcome; false when the plug-in does not take it.
  virtual bool PEXOHandleWeiXinLogin(const platform::foundation::Value&) { return false; }
};

class PEXOWebViewDelegate {
 public:
  virtual ~PEXOWebViewDelegate() = default;
  // Nothing: not implemented (the navigation is allowed).
  virtual std::optional<bool> pexoWebView_shouldStartLoadWithRequest_navigationType(
      PEXOWebView&, const platform::network::URLRequest&, platform::ui::WebViewNavigationType) {
    return std::nullopt;
  }
  virtual void pexoWebViewDidStartLoad(PEXOWebView&) {}
  virtual void pexoWebViewDidFinishLoad(PEXOWebView&) {}
  virtual void pexoWebView_didFailLoadWithError(PEXOWebView&, const platform::network::URLError&) {}
};

class PEXOWebView : public platform::ui::WebView, public platform::ui::WebViewDelegate {
 public:
  using Cookie = platform::network::Cookie;
  explicit PEXOWebView(const platform::ui::Rect& frame = platform::ui::Rect());
  ~PEXOWebView() override;

  const std::vector<std::shared_ptr<PEXOPlugin>>& plugins() const { return plugins_; }
  std::weak_ptr<PEXOWebViewDelegate> webViewDelegate;
  const std::vector<platform::network::URLRequest>& moduleStack() const { return moduleStack_; }
  const std::vector<std::string>& moduleStackBlackList() const { return blackList_; }
  const std::string& currentRequestUrl() const { return currentRequestUrl_; }

  // Result parsing of the account pages (see PEXOMainWebView).
  bool parseLogin = false, parseAccountNormalization = false, parseModifyPassword = false;
  std::function<void(std::shared_ptr<PEXOLoginModel>, std::optional<PEXOErrorObject>)> AccountNormalizationBlock;
  std::function<void(const platform::foundation::Value&, const platform::foundation::Value&)> ModifyPasswordBlock;

  void addPlugin(const std::shared_ptr<PEXOPlugin>& plugin);

  void load(const std::string& url);
  void load_cookies(const std::string& url, const std::vector<Cookie>& cookies);
  void load_cookies_persistentKsuss(const std::string& url, const std::vector<Cookie>& cookies, bool persistentKsuss);
  static void setCookie_andValue_andDomain_andPath(const std::string& name, const std::string& value,
                                                   const std::string& domain, const std::string& path);
  static Cookie getCookie_andValue_andDomain_andPath(const std::string& name, const std::string& value,
                                                     const std::string& domain, const std::string& path);
  // A copy that expires 1,095 days from now (its flags kept).
  static Cookie createCookieForKsuss(const Cookie& cookie);
  // The cookie as the kit sets it for the page at url: Secure when that page
  // is https (then no plain http request carries it), and HttpOnly when it
  // holds a session token (no page script reads it).
  static Cookie protectedCookie(Cookie cookie, const std::string& url, bool sessionToken);
  // The host of a host[:port] text.
  static std::string cookieDomain(const std::string& hostAndPort);
  static void handleCookieForURL_cookies_persistentKsuss(const std::string& url, const std::vector<Cookie>& cookies,
                                                         bool persistentKsuss);

  void fetchNativeMessages();
  void handleCommandContent(const std::string& content);

  void pushModule(const platform::network::URLRequest& request);
  std::optional<platform::network::URLRequest> popModule();
  std::optional<platform::network::URLRequest> topModule() const;
  std::optional<std::string> currentURL() const;
  bool historyBack();

  // "+" as a blank, then percent escapes as UTF-8; nothing when one does not decode.
  static std::optional<std::string> stringByDecodingURLFormat(const std::string& text);

  // Whether the document shown (its committed address) belongs to the
  // account service.
  bool showsTrustedPage() const;
  static bool isTrustedAddress(const std::string& url);
  // The origins of the account service's pages in the current environment.
  static std::vector<platform::network::Origin> trustedOrigins();
  // A script run only in a page of those origins ("" in any other).
  std::string evaluateInTrustedPage(const std::string& script);
  // Whether the navigation being decided may drive the bridge: as the engine
  // asked for it, it came from the main frame, whose document had one of
  // those origins, and it is neither a redirect nor a new window.
  bool navigationDrivesBridge();
  // Whether it may make the view read the queue of the main frame's page: a
  // page of those origins was shown, and it is neither a redirect nor a new
  // window (any frame may have sent it: it carries no command).
  bool navigationMayReadQueue();

  // WebViewDelegate
  bool webView_shouldStartLoadWithRequest_navigationType(platform::ui::WebView& w,
                                                         const platform::network::URLRequest& r,
                                                         platform::ui::WebViewNavigationType type) override;
  void webViewDidStartLoad(platform::ui::WebView& w) override;
  void webViewDidFinishLoad(platform::ui::WebView& w) override;
  void webView_didFailLoadWithError(platform::ui::WebView& w, const platform::network::URLError& error) override;

 protected:
  // Hooks of the account web view: the results read at the end of a load.
  virtual void parseFinishedPage() {}

 private:
  std::vector<std::shared_ptr<PEXOPlugin>> plugins_;
  std::vector<platform::network::URLRequest> moduleStack_;
  std::vector<std::string> blackList_;
  std::string currentRequestUrl_;
};
