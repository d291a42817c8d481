// The addresses of the account service's web pages, built from the
// façade's configuration at each call.
#include "kits/common/NSString_UrlEncode.h"
#include "kits/account/PEXOLib/Classes/PEXOInterfaceFactory.h"
#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "platform/foundation/settings.h"

using NSString_UrlEncode::urlEncode;
using NSString_URI::urlencode;
using platform::foundation::Settings;

namespace {
const char* flag(bool on, const char* text) { return on ? text : ""; }
std::string adapter(bool hidden) { return hidden ? "&adapter=1" : "&adapter=2"; }
int knownEnvironment(int env) { return env >= 1 && env <= 3 ? env : 0; }
}  // namespace

std::string PEXOMainManager::pageUrl(const std::string& path) const {
  return PEXOURLFactory::urlStringByPath(path, environmentType());
}

std::string PEXOMainManager::baseInfoQuery() const {
  std::string q = "?clientfrom=native&client=ios&tpl=" + tpl();
  q += showRegLink ? "&regLink=1" : "&regLink=0";
  q += flag(showIPlayout, "&lPlayout=1");
  q += flag(loginOptionHidden, "&otherLoginStyle=1");
  q += flag(showFastRegLink, "&lPFastRegLink=1");
  int mode = loginShareMode();
  if (mode == 3) q += "&login_share_strategy=choice";
  if (mode == 2) q += "&login_share_strategy=silent";
  if (fastRegText) q += "&fastRegText=" + urlencode(*fastRegText);
  return q;
}

std::string PEXOMainManager::baseQuery() const {
  std::string q = baseInfoQuery();
  q += flag(connect, "&connect=1");
  q += adapter(webNavigationBarHidden_);
  if (skinUrl) q += "&skin=" + *skinUrl;
  q += flag(showVorNelLogin, "&vornelLogin=1");
  q += flag(showVorNelRegTip, "&vornelRegTip=1");
  q += flag(supportNoPwdRegister, "&nopsw=1");
  return q;
}

std::string PEXOMainManager::baseLoginUrl() const { return pageUrl("/wendrel/login") + baseQuery(); }

std::string PEXOMainManager::anchor(const std::string& given) const {
  if (loginShareMode() != 0 && !PEXOLoginShareService::sharedInstance()->readSharedLoginModels().empty())
    return "#canshare_accounts";
  return given;
}

// Steps 2 to 5 of the login query.
std::string PEXOMainManager::loginQueryFromStep2() const {
  std::string q;
  q += flag(showLoginLink, "&loginLink=1");
  q += flag(showSMSLoginLink, "&smsLoginLink=1");
  q += flag(quickUserLogin, "&quick_user=1");
  q += quickUserSignUp ? "&regtype=2" : "&regtype=1";
  if (showQuickLogin && quickLoginUserName) return q + "&disusername=" + urlEncode(*quickLoginUserName) + "#authPwd";
  return q + anchor("#login");
}

std::string PEXOMainManager::mainLoginUrl() const {
  return baseLoginUrl() + flag(showThirdLoginOnSMSLogin, "&smsfastlogin=1") + "&loginInitType=0" +
         loginQueryFromStep2();
}

std::string PEXOMainManager::smsLoginUrl() const {
  std::string url = baseLoginUrl() + flag(showThirdLoginOnSMSLogin, "&smsfastlogin=1") + "&loginInitType=1";
  url += flag(showLoginLink, "&loginLink=1");
  url += flag(showSMSLoginLink, "&smsLoginLink=1");
  return url + (!quickUserLogin && !quickUserSignUp ? anchor("#sms_login") : "#sms_login");
}

std::string PEXOMainManager::enhancedShareLoginURL() const {
  std::string url = baseLoginUrl();
  size_t at = url.find("&adapter=");
  if (at != std::string::npos && at + 9 < url.size())
    url[at + 9] = '1';
  else
    url += "&adapter=1";
  return url + "&loginInitType=3" + loginQueryFromStep2();
}

std::string PEXOMainManager::mainRegistUrl() const {
  std::string url = pageUrl("/wendrel/login") + "?clientfrom=native&client=ios" + adapter(webNavigationBarHidden_);
  url += flag(showVorNelRegTip, "&vornelRegTip=1");
  url += flag(supportNoPwdRegister, "&nopsw=1");
  url += flag(quickUserSignUp, "&regtype=2");
  return url + "#reg";
}

std::string PEXOMainManager::forgetPwdUrl() const {
  std::string url = pageUrl("/wendrel/getpass") + "?clientfrom=native&client=ios&banner=1&adapter=3";
  if (skinUrl) url += "&skin=" + *skinUrl;
  return url;
}

std::string PEXOMainManager::bindMobileUrl() const {
  return pageUrl("/wp/bindwidget-bindmobile") + baseQuery() + flag(quickCallbackAfterExecuteBind, "&skip=1") +
         flag(handleBindMobileConflict, "&bindToSmsLogin=1");
}
std::string PEXOMainManager::rebindMobileUrl() const {
  return pageUrl("/wp/bindwidget-rebindmobile") + baseQuery() + flag(quickCallbackAfterExecuteBind, "&skip=1") +
         flag(handleBindMobileConflict, "&bindToSmsLogin=1");
}
std::string PEXOMainManager::bindEmailUrl() const {
  return pageUrl("/wp/bindwidget-bindemail") + baseQuery() + flag(quickCallbackAfterExecuteBind, "&skip=1");
}
std::string PEXOMainManager::rebindEmailUrl() const {
  return pageUrl("/wp/bindwidget-rebindemail") + baseQuery() + flag(quickCallbackAfterExecuteBind, "&skip=1");
}
std::string PEXOMainManager::unbindMobileUrl() const {
  return pageUrl("/wp/bindwidget-unbindmobile") + baseQuery() + flag(quickCallbackAfterExecuteBind, "&skip=1");
}
std::string PEXOMainManager::unbindEmailUrl() const {
  return pageUrl("/wp/bindwidget-unbindemail") + baseQuery() + flag(quickCallbackAfterExecuteBind, "&skip=1");
}

std::string PEXOMainManager::normalizeAccountUrl() const {
  return pageUrl("/v2/?bindingaccount") + baseQuery() + "&showtype=phone&device=wap&adapter=apps";
}

std::string PEXOMainManager::accountRecordIndexUrl() const {
  std::string url = pageUrl("/wp/recordindex") + baseInfoQuery() + "&adapter=3";
  if (skinUrl) url += "&skin=" + *skinUrl;
  return url;
}

std::string PEXOMainManager::changePasswordUrl() const {
  std::string home = Settings::stringForKey("PEXO_MOBILE_HOME_HOST") + "?__wp-action=modify_pwd";
  std::string url = pageUrl("/wp/wappassword") + baseInfoQuery() + "&adapter=3";
  if (skinUrl) url += "&skin=" + *skinUrl;
  return url + "&u=" + urlEncode(home);
}

std::string PEXOMainManager::widgetUrl(const std::string& path, const std::string& token, const PEXOText& adtext,
                                       const PEXOText& adhref, const std::string& returnURL) const {
  std::string url = pageUrl(path) + baseInfoQuery() + "&adapter=3";
  if (adtext) url += "&adtext=" + urlencode(*adtext);
  if (adhref) url += "&adhref=" + urlencode(*adhref);
  return url + "&token=" + urlencode(token) + "&u=" + urlencode(returnURL);
}

std::string PEXOMainManager::enforceBindingURLWithToken_adtext_adhref_returnURL(const std::string& token,
                                                                                const PEXOText& adtext,
                                                                                const PEXOText& adhref,
                                                                                const std::string& returnURL) const {
  return widgetUrl("/wp/unitewidget", token, adtext, adhref, returnURL);
}

std::string PEXOMainManager::accountBindingURLWithToken_adtext_adhref_returnURL(const std::string& token,
                                                                                const PEXOText& adtext,
                                                                                const PEXOText& adhref,
                                                                                const std::string& returnURL) const {
  return widgetUrl("/wp/accountwidget-init", token, adtext, adhref, returnURL);
}

std::string PEXOMainManager::getAuthWidgetUrlWithToken_returnURL(const std::string& token,
                                                                 const std::string& returnURL) const {
  std::string url = pageUrl("/wendrel/authwidget") + "?token=" + urlEncode(token) + "&adapter=3&u=" + urlEncode(returnURL);
  if (skinUrl) url += "&skin=" + urlEncode(*skinUrl);
  return url;
}

std::string PEXOMainManager::getOauthUrl(int network) const {
  PEXOInterfaceFactory endpoints(environmentType() == 0 ? 1 : environmentType());
  std::string url = endpoints.oauth_url + "&type=" + std::to_string(network) + "&tpl=" + tpl() + "&u=" +
                    Settings::stringForKey("PEXO_MAKER_HOME_URL");
  url += shareBindMode == 2 ? "&act=explicit" : shareBindMode == 3 ? "&act=optional" : "&act=implicit";
  return url + flag(isOauthForceLogin, "&is_force_login=1");
}

std::optional<std::string> PEXOMainManager::sinaSSOLoginUrl() const {
  int env = knownEnvironment(environmentType());
  if (!env) return std::nullopt;
  return PEXOInterfaceFactory(env).sinaSSOLoginUrl;
}

std::optional<std::string> PEXOMainManager::weixinLoginURLString() const {
  int env = knownEnvironment(environmentType());
  if (!env) return std::nullopt;
  return PEXOHosts::host("PEXO_ACCOUNT_HOST", env) + "/ardelin/account/afterauth";
}

std::string PEXOMainManager::qrcodeLoginApp2PcUrl() const {
  return PEXOInterfaceFactory(environmentType() == 0 ? 1 : environmentType()).qrcodeLoginApp2PcUrl;
}

std::string PEXOMainManager::qrcodeLoginPc2AppUrl() const {
  return PEXOInterfaceFactory(environmentType() == 0 ? 1 : environmentType()).qrcodeLoginPc2AppUrl;
}
