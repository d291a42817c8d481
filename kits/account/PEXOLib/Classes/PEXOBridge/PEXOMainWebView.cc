#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOMainWebView.h"

#include "kits/account/PEXOLib/Classes/Common/PEXOLoginPlugin.h"
#include "kits/account/PEXOLib/Classes/Enhanced/PEXOLoginManager.h"
#include "kits/account/PEXOLib/Classes/PEXOCache/PEXOCacheService.h"
#include "kits/account/PEXOLib/Classes/PEXOInterfaceFactory.h"
#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginParamManager.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "kits/account/PEXOLib/Classes/PEXOUtils.h"
#include "kits/account/PEXOLib/Classes/PEXOXmlDictionary.h"
#include "platform/foundation/console.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/text.h"
#include "platform/network/url.h"

namespace fnd = platform::foundation;
namespace net = platform::network;
using fnd::Value;
using NSDictionary_PEXODictionaryAddition::integerForKey;
using NSDictionary_PEXODictionaryAddition::stringForKey;

namespace {

constexpr const char* kServerError = "服务器错误，请重试";

bool filled(const std::optional<std::string>& s) { return s && !s->empty(); }

void reportFailure(const PEXOErrorObject& error) {
  if (auto d = PEXOLoginManager::sharedManager()->loginDelegate.lock()) d->pexoLoginManagerDidLoginFailed(error);
  fnd::NotificationCenter::defaultCenter()->postNotificationName(kLoginFailNotification);
}

std::string mainCookieDomain() { return "." + fnd::Settings::stringForKey("PEXO_MAIN_COOKIE_DOMAIN"); }

}  // namespace

std::shared_ptr<PEXOMainWebView> PEXOMainWebView::create(const platform::ui::Rect& frame) {
  auto view = std::make_shared<PEXOMainWebView>(frame);
  view->webViewDelegate = std::static_pointer_cast<PEXOMainWebView>(view->shared_from_this());
  view->loginPlugin = std::make_shared<PEXOLoginPlugin>();
  view->addPlugin(view->loginPlugin);
  return view;
}

PEXOMainWebView::PEXOMainWebView(const platform::ui::Rect& frame) : PEXOWebView(frame) { scalesPageToFit = false; }

void PEXOMainWebView::cancelAllRequest() {
  if (loginPlugin) loginPlugin->cancelAllRequest();
}

// ---- navigation and load events

std::optional<bool> PEXOMainWebView::pexoWebView_shouldStartLoadWithRequest_navigationType(
    PEXOWebView&, const net::URLRequest& request, platform::ui::WebViewNavigationType type) {
  if (!isLoading_) {
    isLoading_ = true;
    const std::string& url = request.URLString();
    auto purified = PEXOUtils::purifyURL(url);
    bool fromCache = false;
    if (PEXOMainManager::sharedManager()->cacheEnabled() && purified) {
      auto page = PEXOCacheService::sharedInstance()->loadCachePage(PEXOUtils::moduleIdForURL(url));
      if (page && !page->empty()) {
        isLoadCache_ = true;
        fromCache = true;
        // The cached text's own start comes back here while isLoading_ is set.
        loadHTMLString_baseURL(*page, url);
      }
    }
    if (fromCache) return false;
    isLoadCache_ = false;
  }
  if (auto d = mainWebViewDelegate.lock())
    return d->pexoWebView_mainViewShouldStartLoadWithRequest_navigationType(*this, request, type);
  return std::nullopt;
}

void PEXOMainWebView::pexoWebViewDidStartLoad(PEXOWebView&) {
  viewLoaded_ = false;
  isLoading_ = true;
  thirdLoginSucceeded_ = false;
  if (auto d = mainWebViewDelegate.lock()) {
    if (isLoadCache_)
      d->pexoWebViewDidStartLoadFromCache(*this);
    else
      d->pexoWebViewDidStartLoadFromNetwork(*this);
  }
}

std::string PEXOMainWebView::bodyText() {
  return fnd::text::trimWhitespaceAndNewlines(evaluateInTrustedPage("document.body.innerHTML"));
}

void PEXOMainWebView::pexoWebViewDidFinishLoad(PEXOWebView&) {
  auto keep = shared_from_this();
  viewLoaded_ = true;
  isLoading_ = false;
  thirdLoginSucceeded_ = false;
  failedCode_.reset();
  std::string body = showsTrustedPage() ? bodyText() : std::string();
  if (fnd::text::hasPrefix(body, "<client>")) {
    Value root = NSDictionary_PEXOXmlDictionary::dictionaryWithXMLString(body);
    int64_t code = integerForKey(root, "error_code");
    Value data = root["data"];
    auto uid = data.isDictionary() ? stringForKey(data, "ksuid") : std::nullopt;
    auto ksuss = data.isDictionary() ? stringForKey(data, "ksuss") : std::nullopt;
    auto displayname = data.isDictionary() ? stringForKey(data, "display_name") : std::nullopt;
    if (!filled(uid) || !filled(ksuss) || !filled(displayname)) {
      failedCode_ = code;
      thirdLoginFailedWithCode(code);
    } else {
      thirdLoginSucceeded_ = true;
      Value info = Value::dictionary();
      info.set("uid", *uid);
      info.set("ksuss", *ksuss);
      info.set("displayname", *displayname);
      if (auto v = stringForKey(data, "wendrel_uname")) info.set("uname", *v);
      if (auto v = stringForKey(data, "ptoken")) info.set("ptoken", *v);
      info.set("stoken", stringForKey(data, "stoken").value_or(""));
      if (auto v = stringForKey(data, "portrait")) info.set("portrait", *v);
      if (!data["os_type"].isNull()) info.set("os_type", std::to_string(integerForKey(data, "os_type")));
      if (auto v = stringForKey(data, "os_headurl")) info.set("os_headimgurl", *v);
      info.set("app", PEXOMainManager::sharedManager()->appName());
      PEXOLoginPlugin::reportLoginSucceed(info);
    }
  }
  std::string white = stringByEvaluatingJavaScriptFromString("window.Wendrel.client.getNavWhiteList()");
  saveNavWhiteInfo(white.empty() ? Value() : PEXOJSONUtility::objectFromJSONString(white));
  if (auto d = mainWebViewDelegate.lock()) {
    if (failedCode_) {
      PEXOErrorObject e = getThirdLoginFailErrorWithCode(*failedCode_);
      if (isLoadCache_)
        d->pexoWebView_didFailLoadFromCacheWithError(*this, e);
      else
        d->pexoWebView_didFailLoadFromNetWorkWithError(*this, e);
    } else if (isLoadCache_) {
      d->pexoWebViewDidFinishLoadFromCache(*this);
    } else {
      d->pexoWebViewDidFinishLoadFromNetwork(*this);
    }
  }
  isLoadCache_ = false;
}

void PEXOMainWebView::pexoWebView_didFailLoadWithError(PEXOWebView&, const net::URLError& error) {
  viewLoaded_ = false;
  isLoading_ = false;
  thirdLoginSucceeded_ = false;
  PEXOErrorObject e{error.domain, error.code, Value()};
  if (auto d = mainWebViewDelegate.lock()) {
    if (isLoadCache_)
      d->pexoWebView_didFailLoadFromCacheWithError(*this, e);
    else
      d->pexoWebView_didFailLoadFromNetWorkWithError(*this, e);
  }
  isLoadCache_ = false;
}

// ---- sign-in failures

PEXOErrorObject PEXOMainWebView::getThirdLoginFailErrorWithCode(int64_t code) {
  const char* message = code == 16 ? "该第三方帐号已被绑定" : code == 15 ? "当前登录帐号已失效" : code == -1 ? "未知错误" : "登录失败";
  return PEXOErrorObject{message, code, Value()};
}

void PEXOMainWebView::thirdLoginFailedWithCode(int64_t code) { reportFailure(getThirdLoginFailErrorWithCode(code)); }

// ---- white list

void PEXOMainWebView::saveNavWhiteInfo(const Value& list) {
  navWhiteInfo_.clear();
  if (!list.isArray()) return;
  for (size_t i = 0; i < list.count(); ++i) {
    const Value& e = list[i];
    if (!e.isDictionary()) continue;
    navWhiteInfo_.push_back({stringForKey(e, "title").value_or(""), stringForKey(e, "url").value_or("")});
  }
}

namespace {
// The port written in an address; 0 when none is.
int explicitPort(const std::string& text) {
  size_t start = text.find("://");
  if (start == std::string::npos) return 0;
  start += 3;
  std::string authority = text.substr(start, text.find_first_of("/?#", start) - start);
  size_t colon = authority.rfind(':');
  size_t bracket = authority.rfind(']');
  if (colon == std::string::npos || (bracket != std::string::npos && bracket > colon)) return 0;
  return std::atoi(authority.c_str() + colon + 1);
}

bool sameHostPathPort(const std::string& a, const std::string& b) {
  auto ua = net::URL::parse(a), ub = net::URL::parse(b);
  if (!ua || !ub) return false;
  return ua->host() == ub->host() && ua->path() == ub->path() && explicitPort(a) == explicitPort(b);
}
}  // namespace

bool PEXOMainWebView::checkInWhiteList(const std::string& url) const { return titleForWhiteListURL(url).has_value(); }

std::optional<std::string> PEXOMainWebView::titleForWhiteListURL(const std::string& url) const {
  for (const auto& e : navWhiteInfo_)
    if (sameHostPathPort(e.url, url)) return e.title;
  return std::nullopt;
}

// ---- host loads

void PEXOMainWebView::parseFinishedPage() {
  if (!showsTrustedPage()) return;
  if (parseLogin) readLoginVerifyResult();
  if (parseAccountNormalization) readAccountNormalizationResult();
}

void PEXOMainWebView::loadLoginVerifyWithURLString(const std::string& url) {
  parseLogin = true;
  load(url);
}

void PEXOMainWebView::readLoginVerifyResult() {
  Value outer = NSDictionary_PEXOXmlDictionary::dictionaryWithXMLString(evaluateInTrustedPage("document.body.innerHTML"));
  Value json = PEXOJSONUtility::objectFromJSONString(NSDictionary_PEXOXmlDictionary::innerText(outer));
  auto xml = stringForKey(json["data"], "xml");
  if (!xml || !fnd::text::hasPrefix(*xml, "<client>")) return;
  Value root = NSDictionary_PEXOXmlDictionary::dictionaryWithXMLString(*xml);
  Value d = root["data"];
  Value r = d["res"];
  if (r.isDictionary() && filled(stringForKey(r, "uid")) && filled(stringForKey(r, "ksuss")) &&
      filled(stringForKey(r, "displayname"))) {
    Value info = Value::dictionary();
    for (const char* k : {"uid", "ksuss", "displayname"}) info.set(k, *stringForKey(r, k));
    if (auto v = stringForKey(r, "uname")) info.set("uname", *v);
    info.set("ptoken", stringForKey(r, "ptoken").value_or(""));
    info.set("stoken", stringForKey(r, "stoken").value_or(""));
    info.set("app", PEXOMainManager::sharedManager()->appName());
    PEXOLoginPlugin::reportLoginSucceed(info);
    auto type = stringForKey(r, "accounttype"), ubi = stringForKey(r, "ubi");
    if (filled(type) && filled(ubi)) {
      Value action = Value::dictionary();
      action.set("uid", info["uid"]);
      action.set("accounttype", *type);
      action.set("ubi", *ubi);
      PEXOLoginManager::sharedManager()->saveLoginActionInfo(action);
    }
    return;
  }
  if (d.isDictionary()) {
    auto msg = stringForKey(d, "errmsg");
    reportFailure(PEXOErrorObject{filled(msg) ? *msg : kServerError, integerForKey(d, "errno"), Value()});
  } else {
    reportFailure(PEXOErrorObject{kServerError, 500, Value()});
  }
}

bool PEXOMainWebView::loadAccountNormalizationURLWithKsuss_callback(
    const std::string& ksuss, std::function<void(std::shared_ptr<PEXOLoginModel>, std::optional<PEXOErrorObject>)> cb) {
  if (ksuss.empty()) {
    fnd::Console::log("调用loadAccountNormalizationURLWithKsuss:callback:接口时，传入的ksuss不能为空");
    return false;
  }
  return loadAccountNormalizationURLWithKsuss_persistentKsuss_callback(ksuss, false, std::move(cb));
}

bool PEXOMainWebView::loadAccountNormalizationURLWithKsuss_persistentKsuss_callback(
    const std::string& ksuss, bool persistent,
    std::function<void(std::shared_ptr<PEXOLoginModel>, std::optional<PEXOErrorObject>)> cb) {
  if (ksuss.empty()) {
    fnd::Console::log("调用loadAccountNormalizationURLWithKsuss:persistentKsuss:callback:接口时，传入的ksuss不能为空");
    return false;
  }
  parseAccountNormalization = true;
  AccountNormalizationBlock = std::move(cb);
  std::string url = PEXOInterfaceFactory::factory()->accountNormalizationUrl + "&tpl=" +
                    PEXOMainManager::sharedManager()->tpl();
  load_cookies_persistentKsuss(
      url, {protectedCookie(getCookie_andValue_andDomain_andPath("KSUSS", ksuss, mainCookieDomain(), "/"), url, true)},
      persistent);
  return true;
}

void PEXOMainWebView::readAccountNormalizationResult() {
  Value root = NSDictionary_PEXOXmlDictionary::dictionaryWithXMLString(evaluateInTrustedPage("document.body.innerHTML"));
  if (NSDictionary_PEXOXmlDictionary::nodeName(root) != "client" || !AccountNormalizationBlock) return;
  Value d = root["data"];
  auto block = AccountNormalizationBlock;
  if (!d["errno"].isNull() && integerForKey(d, "errno") != 0) {
    auto msg = stringForKey(d, "errmsg");
    PEXOErrorObject e{msg.value_or("未知错误"), integerForKey(d, "errno"), Value()};
    fnd::DispatchQueue::mainQueue()->async([block, e] { block(nullptr, e); });
    return;
  }
  auto model = PEXOLoginModel::initWithDictionary(d.isDictionary() ? d : Value::dictionary());
  if (!model->ptoken) model->ptoken = "";
  fnd::DispatchQueue::mainQueue()->async([block, model] { block(model, std::nullopt); });
}

bool PEXOMainWebView::loadModifyPasswordURLWithKsuss_persistentKsuss_callback(
    const std::string& ksuss, bool persistent, std::function<void(const Value&, const Value&)> cb) {
  if (ksuss.empty()) {
    fnd::Console::log("调用loadModifyPasswordURLWithKsuss:persistentKsuss:callback:接口时，传入的ksuss不能为空");
    return false;
  }
  parseModifyPassword = true;
  ModifyPasswordBlock = std::move(cb);
  std::string url = PEXOMainManager::sharedManager()->changePasswordUrl();
  load_cookies_persistentKsuss(
      url,
      {protectedCookie(getCookie_andValue_andDomain_andPath(
                           "BIND_KSUSS", ksuss, cookieDomain(PEXOURLFactory::factory()->getCurrentDomainName()), "/"),
                       url, true),
       protectedCookie(getCookie_andValue_andDomain_andPath("KSUSS", ksuss, mainCookieDomain(), "/"), url, true)},
      persistent);
  return true;
}

void PEXOMainWebView::loadWeiXinBindURLWithCode(const std::string& code) {
  auto params = PEXOLoginParamManager::sharedInstance();
  std::string mkey = params->mkey(), appId = params->wxAppId();
  if (code.empty() || mkey.empty() || appId.empty()) return;
  using NSString_URI::urlencode;
  std::string url = PEXOMainManager::sharedManager()->weixinLoginURLString().value_or("") + "?display=native&code=" +
                    urlencode(code) + "&mkey=" + urlencode(mkey) + "&appid=" + urlencode(appId);
  std::string domain = fnd::Settings::stringForKey("PEXO_MAIN_COOKIE_DOMAIN");
  for (const auto& c : net::CookieStorage::shared().cookiesForURL(url)) {
    if (c.name == "mkey" && !domain.empty() && c.domain.size() >= domain.size() &&
        c.domain.compare(c.domain.size() - domain.size(), domain.size(), domain) == 0) {
      load(url);
      return;
    }
  }
  // Host-only: the account host's own page reads it, no host below it.
  auto u = net::URL::parse(url);
  load_cookies(url, {protectedCookie(getCookie_andValue_andDomain_andPath("mkey", mkey, u ? u->host() : std::string(), "/"),
                                     url, true)});
}
