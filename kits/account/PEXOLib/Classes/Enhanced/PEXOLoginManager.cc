/*
 * Signs a user in by name and password, fetches captcha pictures, and turns the service's answers
 * into calls on the login delegate or on blocks. A login builds its parameters, posts them through
 * send(), and receives the answer on the main queue after a hop over queue_. The login and captcha
 * paths share retriedTimes, which counts failures, picks the fallback address and ends the
 * retries. captchaStr from a failed login goes into the next one, and the user name and password
 * are kept until saveLoginActionInfo has used them. loginDelegate must be set before a login
 * starts.
 */
#include "kits/account/PEXOLib/Classes/Enhanced/PEXOLoginManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "kits/common/NSString_UrlEncode.h"
#include "kits/account/PEXOLib/Classes/Enhanced/PEXOLoginManagerSupport.h"
#include "kits/account/PEXOLib/Classes/NSString_PEXO.h"
#include "kits/account/PEXOLib/Classes/PEXOEncryptionHelper.h"
#include "kits/account/PEXOLib/Classes/PEXOInterfaceFactory.h"
#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginService.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "kits/account/PEXOLib/Classes/PEXOServiceSupport.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/text.h"
#include "platform/network/url_connection.h"
#include "platform/ui/image.h"

namespace fnd = platform::foundation;
namespace net = platform::network;
using fnd::Value;
using NSDictionary_PEXODictionaryAddition::describe;
using NSDictionary_PEXODictionaryAddition::stringForKey;
using PEXOServiceSupport::filled;

// Prints the text and aborts. Unlike the standard assert it does not depend on NDEBUG, so a
// missing setting stops release builds too.
void PEXOLoginManagerSupport::kitAssert(bool condition, const char* text) {
  if (condition) return;
  std::fprintf(stderr, "%s\n", text);
  std::abort();
}

// Gives -700 when the answer is no dictionary or has no errno, so a malformed answer cannot pass
// for 0, the success code.
int64_t PEXOLoginManagerSupport::errnoOf(const Value& answer) {
  if (!answer.isDictionary()) return -700;
  return NSDictionary_PEXODictionaryAddition::integerForKey_fallback(answer, "errno", -700);
}

// Reverses whole characters, not code points: "abc" becomes "cba", and "e", U+0301, "x" becomes
// "x", "e", U+0301, with the accent still on its letter.
std::string PEXOLoginManagerSupport::reversedByCharacters(const std::string& text) {
  std::u32string units = fnd::text::utf8ToCodePoints(text);
  // Characters: a base with the marks, selectors and joined parts that follow it.
  auto joins = [](char32_t cp) {
    return (cp >= 0x300 && cp <= 0x36F) || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x20D0 && cp <= 0x20FF) ||
           (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xFE20 && cp <= 0xFE2F) || (cp >= 0x1F3FB && cp <= 0x1F3FF) ||
           cp == 0x200D;
  };
  std::vector<std::u32string> chars;
  for (size_t i = 0; i < units.size(); ++i) {
    // A code point joins the character before it if it is a mark itself or follows the joiner
    // U+200D, so two emoji linked by a joiner stay one unit. A mark at the very start has nothing
    // to join and begins a character.
    if (!chars.empty() && (joins(units[i]) || (i > 0 && units[i - 1] == 0x200D)))
      chars.back().push_back(units[i]);
    else
      chars.push_back(std::u32string(1, units[i]));
  }
  std::string out;
  // Characters are taken from the back, but the code points within each are written in their
  // original order.
  for (auto it = chars.rbegin(); it != chars.rend(); ++it)
    for (char32_t cp : *it) out += fnd::text::codePointToUtf8(cp);
  return out;
}

using PEXOLoginManagerSupport::errnoOf;
using PEXOLoginManagerSupport::kitAssert;
using PEXOLoginManagerSupport::kNetworkFailure;
using PEXOLoginManagerSupport::kServerFailure;
using PEXOLoginManagerSupport::kServiceFailure;

// ---- creation

std::shared_ptr<PEXOLoginManager> PEXOLoginManager::sharedManager() {
  // The instance has to be owned by a shared_ptr, because send() and the login methods call
  // weak_from_this and shared_from_this on it.
  static std::shared_ptr<PEXOLoginManager> instance(new PEXOLoginManager());
  return instance;
}

PEXOLoginManager::PEXOLoginManager() : queue_(std::make_shared<fnd::OperationQueue>()) {
  // Completion handlers given to this queue run one at a time.
  queue_->setMaxConcurrentOperationCount(1);
  // Fallback addresses are loaded in environment 1 only. Elsewhere ipArray stays empty and retries
  // go to the same host as the first try.
  if (PEXOMainManager::sharedManager()->environmentType() == 1) {
    Value ips = fnd::Settings::valueForKey("PEXO_FALLBACK_IPS");
    for (const Value& ip : ips.arrayItems())
      if (ip.isString() && !ip.string().empty()) ipArray.push_back(ip.string());
  }
}

// ---- requests

std::string PEXOLoginManager::stringEncodedWith(const Value& params) {
  std::string text;
  for (const auto& [key, value] : params.dictionaryItems()) {
    if (!text.empty()) text += '&';
    // Keys and string values are URL-encoded; other values are written as describe() gives them,
    // without encoding.
    text += NSString_UrlEncode::urlEncode(key) + "=" +
            (value.isString() ? NSString_UrlEncode::urlEncode(value.string()) : describe(value));
  }
  return text;
}

fnd::Bytes PEXOLoginManager::dataEncodedWith(const Value& params) {
  std::string text = stringEncodedWith(params);
  return fnd::Bytes(text.begin(), text.end());
}

// Builds a request that bypasses caches and times out after 15 seconds. For GET, HEAD and DELETE
// the parameters go into the URL, for other methods into a form body. Parameters that are not a
// dictionary are left out, which is how the captcha request sends its URL unchanged.
net::URLRequest PEXOLoginManager::requestWithMethod_path_parameters(const std::string& method, const std::string& url,
                                                                    const Value& params) {
  kitAssert(!method.empty(), "Invalid parameter not satisfying: method");
  net::URLRequest request(url, net::URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData, 15.0);
  request.setHTTPMethod(method);
  if (params.isDictionary()) {
    if (method == "GET" || method == "HEAD" || method == "DELETE") {
      // A URL that already has a query is continued with "&", so "a?b=1" with c=2 becomes
      // "a?b=1&c=2".
      request.setURL(url + (url.find('?') == std::string::npos ? "?" : "&") + stringEncodedWith(params));
    } else {
      request.setValue_forHTTPHeaderField("application/x-www-form-urlencoded charset=utf-8", "Content-Type");
      request.setHTTPBody(dataEncodedWith(params));
    }
  }
  return request;
}

// Moves an answer in two steps: the completion handler runs on queue_, then the block runs on the
// main queue. The response object is not looked at, so any body counts as success here and judging
// it is left to the caller.
void PEXOLoginManager::send(const net::URLRequest& request, BodyBlock success, TransportBlock failure) {
  // Held weakly so that a pending load does not keep the manager alive; if it is gone, neither
  // block runs.
  std::weak_ptr<PEXOLoginManager> weak = weak_from_this();
  net::URLConnection::sendAsynchronousRequest_queue_completionHandler(
      request, queue_,
      [weak, success, failure](std::optional<net::URLResponse>, std::optional<fnd::Bytes> data,
                               std::optional<net::URLError> error) {
        auto self = weak.lock();
        if (!self) return;
        // The answer now waits for the main queue: a cancel from here on drops it.
        uint64_t generation = self->answerGeneration_.load();
        fnd::DispatchQueue::mainQueue()->async([self, generation, success, failure, data, error] {
          // If the handler read generation 4 and a cancel has since raised it to 5, the answer is
          // dropped and neither success nor failure is called.
          if (self->answerGeneration_.load() != generation) return;
          if (error || !data) {
            // No error but no data either is treated as a transport failure with code -1.
            net::URLError e = error ? *error : net::URLError::make(-1, "");
            PEXOCall(failure, PEXOErrorObject{e.domain, e.code, Value()});
            return;
          }
          PEXOCall(success, data);
        });
      });
}

void PEXOLoginManager::postPath_parameters_success_failure(const std::string& url, const Value& params,
                                                           BodyBlock success, TransportBlock failure) {
  send(requestWithMethod_path_parameters("POST", url, params), std::move(success), std::move(failure));
}

void PEXOLoginManager::getPath_parameters_success_failure(const std::string& url, const Value& params,
                                                          BodyBlock success, TransportBlock failure) {
  send(requestWithMethod_path_parameters("GET", url, params), std::move(success), std::move(failure));
}

void PEXOLoginManager::cancenlAllRequest() {
  // Answers that have arrived and wait (on the queue or for the main queue)
  // reach nobody; loads still under way go on and report as usual.
  answerGeneration_.fetch_add(1);
  // The counter above stops answers already handed to the main queue; this call drops those still
  // waiting in queue_.
  queue_->cancelAllOperations();
}

std::string PEXOLoginManager::genSig(const Value& params) { return PEXOLoginService::genSig(params); }

std::string PEXOLoginManager::generateUUID() {
  std::string uuid = NSString_PEXO::uuid();
  // Removes the dashes before upper-casing, so "ab-12" becomes "AB12".
  uuid.erase(std::remove(uuid.begin(), uuid.end(), '-'), uuid.end());
  return fnd::text::asciiUpper(uuid);
}

// Swaps the URL's host for a fallback IP. The URL comes back unchanged if there are no addresses,
// no "://" or no host.
std::string PEXOLoginManager::stringByReplaceHostForURLString(const std::string& url) const {
  if (ipArray.empty()) return url;
  size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  size_t from = scheme + 3;
  // The host ends at a colon, slash, question mark or hash, so a port keeps its place after the
  // swap.
  size_t to = url.find_first_of(":/?#", from);
  std::string host = url.substr(from, to == std::string::npos ? std::string::npos : to - from);
  if (host.empty()) return url;
  // Retry 1 takes the first address, retry 2 the second. Once the count exceeds the list, the
  // first is used again: with two addresses, retry 3 goes to ipArray[0].
  const std::string& ip =
      retriedTimes >= 1 && retriedTimes <= ipArray.size() ? ipArray[retriedTimes - 1] : ipArray[0];
  std::string out = url;
  // Replaces the host wherever it occurs, in the path and query as well. The search resumes behind
  // the inserted address, so the loop ends even if that address contains the host's text.
  for (size_t at = out.find(host); at != std::string::npos; at = out.find(host, at + ip.size()))
    out.replace(at, host.size(), ip);
  return out;
}

// Signs the parameters, posts them and parses the answer as JSON. A body that is not a dictionary
// still reaches success, as a null value, which errnoOf then turns into -700. Transport errors
// keep their code, but their text becomes kNetworkFailure.
void PEXOLoginManager::postWithInterface_params_success_failure(const std::string& url, const Value& params,
                                                                PEXODictBlock success, PEXOErrorBlock failure) {
  std::string appkey = PEXOMainManager::sharedManager()->appkey();
  kitAssert(!appkey.empty(), "pexo appkey未配置");
  Value sent = PEXOLoginService::signedParams(params, appkey);
  // The first try uses the URL as given; the host is replaced only after a failure has been
  // counted.
  std::string target = retriedTimes > 0 ? stringByReplaceHostForURLString(url) : url;
  postPath_parameters_success_failure(
      target, sent,
      [success](const std::optional<fnd::Bytes>& body) {
        Value answer = body ? PEXOJSONUtility::objectFromJSONData(*body) : Value();
        PEXOCall(success, answer.isDictionary() ? answer : Value());
      },
      [failure](const PEXOErrorObject& e) { PEXOCall(failure, PEXOErrorObject{kNetworkFailure, e.code, {}}); });
}

// Unlike the POST path this neither signs nor parses: the body is handed over as raw bytes,
// because the captcha answer is a picture.
void PEXOLoginManager::getWithInterface_params_success_failure(const std::string& url, const Value& params,
                                                               BodyBlock success, PEXOErrorBlock failure) {
  std::string target = retriedTimes > 0 ? stringByReplaceHostForURLString(url) : url;
  getPath_parameters_success_failure(
      target, params, std::move(success),
      [failure](const PEXOErrorObject& e) { PEXOCall(failure, PEXOErrorObject{kNetworkFailure, e.code, {}}); });
}

std::optional<std::string> PEXOLoginManager::trim4JSON(const std::optional<std::string>& text) {
  return PEXOLoginService::trim4JSON(text);
}

// Adds the fields that identify the application and device, aborting if appid or tpl is unset. It
// has to run before postWithInterface_params_success_failure, which signs the parameters it is
// given.
void PEXOLoginManager::addBaseParamsWith_interface(Value& params, const std::string& interface) {
  kitAssert(params.isDictionary() || params.isNull(), "params should be an instance of NSNSMutableDictionary");
  auto m = PEXOMainManager::sharedManager();
  kitAssert(!m->appid().empty(), "pexo appid未配置");
  std::string tpl = m->tpl();
  kitAssert(!tpl.empty(), "pexo tpl未配置");
  params.set("appid", m->appid());
  params.set("tpl", tpl);
  params.set("di", PEXOServiceSupport::diFor(interface));
  params.set("clientid", PEXOServiceSupport::sharedCuid());
  params.set("sdk_version", "3");
}

Value PEXOLoginManager::loginUserinfo(Value inner) {
  // The helper's AES key travels inside the encrypted block, and parseUserInfo decrypts the answer
  // through the same helper. inner is a copy, so the caller's value does not gain the key.
  inner.set("key", PEXOEncryptionHelper::sharedInstance()->getAESKey());
  auto userinfo = PEXOEncryptionHelper::sharedInstance()->encryptParamInfo_cert(
      inner, fnd::Settings::stringForKey("PEXO_USERINFO_CERT"));
  // Null means the encryption failed; callers must check for it before sending.
  return userinfo ? Value(*userinfo) : Value();
}

Value PEXOLoginManager::configureLoginParamsWithUsername_password_captcha(const std::string& username,
                                                                          const std::string& password,
                                                                          const std::string& captcha) {
  std::string url = PEXOInterfaceFactory::factory()->reloginUrl;
  Value p = Value::dictionary();
  addBaseParamsWith_interface(p, url);
  p.set("crypttype", "6");
  p.set("cert_id", "1");
  // The typed text is useless without the captchaStr it answers, so the two are sent together or
  // not at all.
  if (!captcha.empty() && !captchaStr.empty()) {
    p.set("verifycode", captcha);
    p.set("vcodestr", captchaStr);
  }
  // Type 0, which is also the value after a reset, asks for a merged login; 1 says the name is a
  // phone number, 2 that it is not.
  if (accountType == 0) p.set("loginmerge", "true");
  else if (accountType == 1) p.set("isphone", "1");
  else if (accountType == 2) p.set("isphone", "0");
  if (PEXOMainManager::sharedManager()->quickUserLogin) p.set("quick_user", "1");
  Value userinfo = loginUserinfo(Value::dict({{"login_type", "3"}, {"username", username}, {"password", password}}));
  if (userinfo.isNull()) return Value();
  p.set("userinfo", userinfo);
  return p;
}

// Decrypts, trims and parses the answer's userinfo. Each step that fails gives null, so a caller
// cannot tell a missing field from one that did not decrypt.
Value PEXOLoginManager::parseUserInfo(const Value& answer) {
  auto field = stringForKey(answer, "userinfo");
  if (!field) return Value();
  auto text = trim4JSON(PEXOEncryptionHelper::sharedInstance()->AES128Decrypt(*field));
  if (!text) return Value();
  Value info = PEXOJSONUtility::objectFromJSONString(*text);
  return info.isDictionary() ? info : Value();
}

// ---- login by user name

void PEXOLoginManager::loginWithUsername_password_captcha(const std::string& user, const std::string& pass,
                                                          const std::string& captcha) {
  auto delegate = loginDelegate.lock();
  kitAssert(delegate != nullptr, "Invalid parameter not satisfying: loginDelegate");
  // Empty input is reported at once with -701, before anything is stored or sent.
  if (user.empty()) return delegate->pexoLoginManagerDidLoginFailed({"请输入帐号", -701, {}});
  if (pass.empty()) return delegate->pexoLoginManagerDidLoginFailed({"请输入密码", -701, {}});
  // Kept for saveLoginActionInfo, which runs after the service has accepted the login and clears
  // both.
  username = user;
  password = pass;
  Value params = configureLoginParamsWithUsername_password_captcha(user, pass, captcha);
  if (params.isNull()) return delegate->pexoLoginManagerDidLoginFailed({kServiceFailure, -702, {}});
  auto self = shared_from_this();
  // A retry repeats the whole call with the same input, so the parameters are built and encrypted
  // anew.
  auto again = [self, user, pass, captcha] { self->loginWithUsername_password_captcha(user, pass, captcha); };
  postWithInterface_params_success_failure(
      PEXOInterfaceFactory::factory()->reloginUrl, params,
      [self, again](const Value& answer) {
        auto d = self->loginDelegate.lock();
        if (!d) return;
        // Parsed before the code is judged, because a refused login also carries details here,
        // such as the captcha demand and the sdk action.
        Value info = self->parseUserInfo(answer);
        int64_t code = errnoOf(answer);
        if (code == 0) {
          // Code 0 with an incomplete account counts as a failure. The failure handler returns
          // false while retries remain, and true once it has told the delegate.
          if (self->handleLoginSucceedInfoForDelegate(info)) self->resetLoginAdditionParams();
          else if (!self->handleLoginFailureForDelegateWithError(std::nullopt)) again();
          return;
        }
        // Does not return: the picture is loaded in the background while the refusal itself is
        // still handled below.
        if (info["needvcode"].boolValue()) {
          self->captchaStr = stringForKey(info, "vcodestr").value_or("");
          self->getCaptchaForLogin();
        }
        // Code 18 asks the delegate which account type is meant and leaves before the reset, so
        // the retry count and account type stay as they are.
        if (code == 18) return d->pexoLoginManagerNeedConfirmAccountTypeForLogin();
        self->resetLoginAdditionParams();
        // The service may name the reaction itself: "msg" is shown under the service's own code,
        // "url" sends the user to a page. Anything else becomes the general failure -704.
        const Value& sdk = info["sdk"];
        std::string action = stringForKey(sdk, "action").value_or("");
        if (sdk.isDictionary() && action == "msg")
          d->pexoLoginManagerDidLoginFailed({stringForKey(sdk, "msg").value_or(""), code, {}});
        else if (sdk.isDictionary() && action == "url")
          d->pexoLoginManagerNeedAdditionalActionForLogin(stringForKey(sdk, "url").value_or(""));
        else
          d->pexoLoginManagerDidLoginFailed({kServerFailure, -704, {}});
      },
      [self, again](const PEXOErrorObject& e) {
        if (!self->handleLoginFailureForDelegateWithError(e)) again();
      });
}

void PEXOLoginManager::getCaptchaForLogin() {
  auto self = shared_from_this();
  getCaptchaForQuickUser([self](std::shared_ptr<platform::ui::Image> image) {
    // The picture is null when it could not be loaded, so the delegate must accept that.
    if (auto d = self->loginDelegate.lock()) d->pexoLoginManagerNeedCaptchaForLogin(image);
  });
}

void PEXOLoginManager::getCaptchaForQuickUser(ImageBlock needCaptcha) {
  kitAssert(needCaptcha != nullptr, "needCaptcha不能为空");
  // Without a captchaStr there is nothing to ask for, and the block is called at once with null.
  if (captchaStr.empty()) return needCaptcha(nullptr);
  auto self = shared_from_this();
  auto retry = [self, needCaptcha] {
    // Compares the count from before the increment: starting at 0, failures one to three ask again
    // and the fourth gives up, so four requests are sent at most. The raised count also moves the
    // next request to a fallback address.
    uint64_t was = self->retriedTimes++;
    if (was != 3) return self->getCaptchaForQuickUser(needCaptcha);
    self->retriedTimes = 0;
    needCaptcha(nullptr);
  };
  getWithInterface_params_success_failure(
      PEXOInterfaceFactory::factory()->getCaptchaUrl + captchaStr, Value(),
      [self, needCaptcha, retry](const std::optional<fnd::Bytes>& body) {
        auto image = body ? platform::ui::Image::fromData(*body) : nullptr;
        // Bytes that do not decode as a picture are retried like a failed load.
        if (!image) return retry();
        self->retriedTimes = 0;
        needCaptcha(image);
      },
      [retry](const PEXOErrorObject&) { retry(); });
}

// Completes a sign-in for the delegate or for a block. It returns false before changing anything
// if ksuss, uid or displayname is missing, which lets the caller treat the answer as a failure and
// try again.
bool PEXOLoginManager::handleSucceed(const Value& info, bool forDelegate, const PEXOModelBlock& success) {
  auto model = PEXOLoginModel::initWithDictionary(info);
  if (!model || !filled(model->ksuss) || !filled(model->uid) || !filled(model->displayname)) return false;
  auto facade = PEXOMainManager::sharedManager();
  if (!facade->appName().empty()) model->app = facade->appName();
  // The extra step runs for block sign-ins only, and once: the flag is cleared even if no delegate
  // is there. An exception from the delegate is swallowed so that the sign-in still completes.
  if (!forDelegate && additionHandleForSMSLogin) {
    if (auto d = facade->delegate()) {
      try {
        d->pexoManager_beforeLoginSucceed(*facade, model);
      } catch (...) {
      }
    }
    additionHandleForSMSLogin = false;
  }
  auto accounttype = stringForKey(info, "accounttype");
  // logintype stands in when the answer has no accounttype.
  if (!filled(accounttype)) accounttype = stringForKey(info, "logintype");
  auto ubi = stringForKey(info, "ubi");
  auto uid = stringForKey(info, "uid");
  if (filled(accounttype) && filled(ubi) && filled(uid))
    saveLoginActionInfo(Value::dict({{"accounttype", *accounttype}, {"ubi", *ubi}, {"uid", *uid}}));
  // Quick-user accounts take the unshared route; others go through the facade's ordinary login.
  // Either happens before the delegate or block is told.
  if (facade->quickUserLogin || facade->quickUserSignUp)
    facade->loginService()->unsharedLoginWithLoginModel(model);
  else
    facade->loginWithLoginModel(model);
  if (forDelegate) {
    if (auto d = loginDelegate.lock()) d->pexoLoginManagerDidLoginSucceed(model);
  } else {
    PEXOCall(success, model);
  }
  return true;
}

bool PEXOLoginManager::handleLoginSucceedInfoForDelegate(const Value& info) { return handleSucceed(info, true, nullptr); }

bool PEXOLoginManager::handleLoginSucceedInfo_success(const Value& info, const PEXOModelBlock& success) {
  return handleSucceed(info, false, success);
}

// Counts a failure and decides whether to go on. Counts 0, 1 and 2 return false, so the caller
// sends again; at 3 the fourth failure is reported and true is returned.
bool PEXOLoginManager::giveUp(const std::optional<PEXOErrorObject>& error, const PEXOErrorBlock& failure,
                              bool forDelegate) {
  uint64_t was = retriedTimes++;
  if (was != 3) return false;
  // Reset before reporting, so a login started from within the callback begins with a fresh count.
  resetLoginAdditionParams();
  // No error object means that an answer did arrive but could not be used.
  PEXOErrorObject e = error ? *error : PEXOErrorObject{kServerFailure, -704, {}};
  if (forDelegate) {
    if (auto d = loginDelegate.lock()) d->pexoLoginManagerDidLoginFailed(e);
  } else {
    PEXOCall(failure, e);
  }
  return true;
}

bool PEXOLoginManager::handleLoginFailureForDelegateWithError(const std::optional<PEXOErrorObject>& error) {
  return giveUp(error, nullptr, true);
}

bool PEXOLoginManager::handleLoginFailure_error(const PEXOErrorBlock& failure,
                                                const std::optional<PEXOErrorObject>& error) {
  return giveUp(error, failure, false);
}

void PEXOLoginManager::resetLoginAdditionParams() {
  // A count of 0 also sends the next request to the original host again. captchaStr is left alone,
  // since the next login may need it.
  retriedTimes = 0;
  accountType = 0;
}

void PEXOLoginManager::saveLoginActionInfo(const Value& info) {
  auto accounttype = stringForKey(info, "accounttype");
  auto ubi = stringForKey(info, "ubi");
  auto uid = stringForKey(info, "uid");
  // Without all three fields and a remembered name and password nothing is saved, and any
  // remembered values stay in place.
  if (!filled(accounttype) || !filled(ubi) || !filled(uid) || !username || !password) return;
  // The password is reversed by characters and then encrypted; only that form is passed to the
  // share service.
  auto encrypted = PEXOEncryptionHelper::sharedInstance()->encryptString_cert(
      PEXOLoginManagerSupport::reversedByCharacters(*password),
      fnd::Settings::stringForKey("PEXO_LOGIN_ACTION_CERT"));
  if (encrypted)
    PEXOLoginShareService::sharedInstance()->saveLoginActionInfo(Value::dict({{"accounttype", *accounttype},
                                                                             {"ubi", *ubi},
                                                                             {"uid", *uid},
                                                                             {"account", *username},
                                                                             {"password", *encrypted}}));
  // Cleared whether or not the encryption worked, so the plain password is not kept beyond this
  // point.
  username.reset();
  password.reset();
}
