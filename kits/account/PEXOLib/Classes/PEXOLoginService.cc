#include "kits/account/PEXOLib/Classes/PEXOLoginService.h"

#include <algorithm>

#include "kits/common/NSString_UrlEncode.h"
#include "kits/account/PEXOLib/Classes/Enhanced/PEXOLoginManager.h"
#include "kits/account/PEXOLib/Classes/NSString_PEXO.h"
#include "kits/account/PEXOLib/Classes/PEXOEncryptionHelper.h"
#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "kits/account/PEXOLib/Classes/PEXOServiceSupport.h"
#include "kits/account/PEXOLib/Classes/PEXOUtils.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/settings.h"
#include "platform/network/url_connection.h"

namespace fnd = platform::foundation;
namespace net = platform::network;
using fnd::Value;
using NSDictionary_PEXODictionaryAddition::describe;
using NSDictionary_PEXODictionaryAddition::integerForKey;
using NSString_UrlEncode::urlEncode;

namespace {
const char kBoundary[] = "5YOCdOoiQx";

void append(fnd::Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
}  // namespace

// ---- state

std::shared_ptr<fnd::OperationQueue> PEXOLoginService::loginQueue() {
  std::lock_guard lock(mu_);
  if (!loginQueue_) loginQueue_ = std::make_shared<fnd::OperationQueue>();
  return loginQueue_;
}

void PEXOLoginService::setLoginQueue(std::shared_ptr<fnd::OperationQueue> queue) {
  std::lock_guard lock(mu_);
  loginQueue_ = std::move(queue);
}

std::string PEXOLoginService::certPath() {
  std::lock_guard lock(mu_);
  if (certPath_.empty()) certPath_ = PEXOUtils::defaultPEXOPath() + "/pexo/login_cert.cer";
  return certPath_;
}

void PEXOLoginService::setCertPath(const std::string& path) {
  std::lock_guard lock(mu_);
  certPath_ = path;
}

// ---- signing and bodies

std::string PEXOLoginService::genSig(const Value& params) {
  std::vector<std::string> keys = params.keys();
  std::sort(keys.begin(), keys.end());
  std::string base;
  for (const auto& k : keys) base += k + "=" + describe(params[k]) + "&";
  return base;
}

Value PEXOLoginService::signedParams(const Value& params, const std::string& appkey) {
  Value copy = params.isDictionary() ? params.copy() : Value::dictionary();
  copy.remove("sig");
  std::string sig = NSString_PEXO::md5Encrypt(genSig(copy) + "sign_key=" + appkey);
  copy.set("sig", sig);
  return copy;
}

fnd::Bytes PEXOLoginService::encodeDictionary(const Value& params) {
  std::string body;
  for (const auto& [key, value] : params.dictionaryItems()) {
    if (!body.empty()) body += '&';
    body += urlEncode(key) + "=" + (value.isString() ? urlEncode(value.string()) : describe(value));
  }
  return fnd::Bytes(body.begin(), body.end());
}

std::optional<std::string> PEXOLoginService::trim4JSON(const std::optional<std::string>& text) {
  if (!text || text->size() < 2) return std::nullopt;
  size_t brace = text->rfind('}');
  if (brace == std::string::npos) return std::nullopt;
  return text->substr(0, brace + 1);
}

// ---- sending

void PEXOLoginService::send(const net::URLRequest& request, Success success, PEXODictBlock completion,
                            PEXODictBlock error) {
  auto ticket = requests_.begin();
  std::weak_ptr<PEXOLoginService> weak = weak_from_this();
  requests_.add(ticket.id,
                net::URLConnection::sendAsynchronousRequest_queue_completionHandler(
                    request, loginQueue(),
                    [weak, ticket, success, completion, error](std::optional<net::URLResponse>,
                                                               std::optional<fnd::Bytes> data,
                                                               std::optional<net::URLError> failure) {
                      auto self = weak.lock();
                      if (!self) return;
                      self->requests_.done(ticket.id);
                      fnd::DispatchQueue::mainQueue()->sync([&] {
                        if (!self->requests_.current(ticket.generation)) return;
                        bool parsed = false;
                        Value answer = PEXOServiceSupport::frameAnswer(data, failure, &parsed);
                        int64_t code = integerForKey(answer, "errno");
                        bool ok = parsed && (code == 0 || (success == Success::Frame &&
                                                           (code == 110000 || code == 140001)));
                        PEXOCall(ok ? completion : error, answer);
                      });
                    }));
}

void PEXOLoginService::postRequestWithURL_params_onCompletion_onError(const std::string& url, const Value& params,
                                                                      PEXODictBlock completion, PEXODictBlock error) {
  postRequestWithURL_params_needSignature_onCompletion_onError(url, params, true, std::move(completion),
                                                               std::move(error));
}

void PEXOLoginService::postRequestWithURL_params_needSignature_onCompletion_onError(
    const std::string& url, const Value& params, bool needSignature, PEXODictBlock completion, PEXODictBlock error) {
  Value sent = needSignature ? signedParams(params, PEXOMainManager::sharedManager()->appkey())
                             : (params.isDictionary() ? params : Value::dictionary());
  fnd::Bytes body = encodeDictionary(sent);
  net::URLRequest request(url, net::URLRequestCachePolicy::UseProtocolCachePolicy, 15);
  request.setHTTPMethod("POST");
  request.setValue_forHTTPHeaderField(std::to_string(body.size()), "Content-Length");
  request.setValue_forHTTPHeaderField("application/x-www-form-urlencoded charset=utf-8", "Content-Type");
  request.setHTTPBody(std::move(body));
  send(request, Success::Frame, std::move(completion), std::move(error));
}

void PEXOLoginService::postFileWithURL_fileData_mimeType_params_onCompletion_onError(
    const std::string& url, const Bytes& fileData, const std::string& mimeType, const Value& params,
    PEXODictBlock completion, PEXODictBlock error) {
  Value sent = signedParams(params, PEXOMainManager::sharedManager()->appkey());
  fnd::Bytes body;
  for (const auto& [key, value] : sent.dictionaryItems()) {
    append(body, std::string("--") + kBoundary + "\r\n");
    append(body, "Content-Disposition: form-data; name=\"" + key + "\"\r\n\r\n");
    append(body, describe(value) + "\r\n");
  }
  append(body, std::string("--") + kBoundary + "\r\n");
  append(body, "Content-Disposition: form-data; name=\"file\"; filename=\"file\"\r\n");
  append(body, "Content-Type: image/" + mimeType + "\r\n\r\n");
  body.insert(body.end(), fileData.begin(), fileData.end());
  append(body, std::string("\r\n--") + kBoundary + "--\r\n");
  net::URLRequest request(url);
  request.setHTTPMethod("POST");
  request.setValue_forHTTPHeaderField("gzip", "Accept-Encoding");
  request.setValue_forHTTPHeaderField(std::string("multipart/form-data; charset=utf-8; boundary=") + kBoundary,
                                      "Content-Type");
  request.setHTTPBody(std::move(body));
  send(request, Success::ZeroOnly, std::move(completion), std::move(error));
}

void PEXOLoginService::postZeroOnly(const std::string& url, const Value& params, bool sign, PEXODictBlock completion,
                                    PEXODictBlock error) {
  postRequestWithURL_params_needSignature_onCompletion_onError(
      url, params, sign,
      [completion, error](const Value& answer) {
        PEXOCall(integerForKey(answer, "errno") == 0 ? completion : error, answer);
      },
      error);
}

void PEXOLoginService::certFilterOnCompletion(std::function<void()> block) {
  auto helper = PEXOEncryptionHelper::sharedInstance();
  std::string path = certPath();
  if (helper->certExistedByFilePath(path)) {
    PEXOCall(block);
    return;
  }
  fnd::DispatchQueue::globalQueue()->async([helper, path, block] {
    helper->fetchLoginCert(path);
    fnd::DispatchQueue::mainQueue()->sync([&] { PEXOCall(block); });
  });
}

void PEXOLoginService::clearAllRequest() {
  requests_.cancelAll();
  loginQueue()->cancelAllOperations();
}

// ---- results

namespace {
bool complete(const PEXOLoginModel& m) {
  using PEXOServiceSupport::filled;
  return filled(m.uid) && filled(m.ksuss) && m.ptoken && filled(m.displayname);
}

void postResult(const std::shared_ptr<PEXOLoginModel>& model, const char* success) {
  if (!model) return;
  auto center = fnd::NotificationCenter::defaultCenter();
  if (complete(*model))
    center->postNotificationName(success, PEXOUtils::transferLoginModelFromAPIModel(model));
  else
    center->postNotificationName(kLoginFailNotification, model);
}
}  // namespace

void PEXOLoginService::loginWithLoginModel(const std::shared_ptr<PEXOLoginModel>& model) {
  postResult(model, kLoginSucceedNotification);
}

void PEXOLoginService::unsharedLoginWithLoginModel(const std::shared_ptr<PEXOLoginModel>& model) {
  postResult(model, kUnsharedLoginSucceedNotification);
}

void PEXOLoginService::fillUnameWithLoginModel(const std::shared_ptr<PEXOLoginModel>& model) {
  if (model) fnd::NotificationCenter::defaultCenter()->postNotificationName(kFillUnameSucceedNotification, model);
}

bool PEXOLoginService::logout(const std::shared_ptr<PEXOLoginModel>& model) {
  if (!model) return false;
  fnd::NotificationCenter::defaultCenter()->postNotificationName(kLogOutNotification, model);
  return true;
}

Value PEXOLoginService::readLoginActionInfoByUid(const std::string& uid) {
  return PEXOLoginShareService::sharedInstance()->readLoginActionInfoByUid(uid);
}

bool PEXOLoginService::saveLoginActionInfo(const Value& info) {
  return PEXOLoginShareService::sharedInstance()->saveLoginActionInfo(info);
}

std::string PEXOLoginService::getVoiceAESKey() { return fnd::Settings::stringForKey("PEXO_VOICE_AES_KEY"); }

// ---- forwarded

void PEXOLoginService::reloginWithUsername_password_success_failure(const std::string& username,
                                                                    const std::string& password,
                                                                    PEXOModelBlock success, PEXOErrorBlock failure) {
  PEXOLoginManager::sharedManager()->reloginWithUsername_password_success_failure(username, password,
                                                                                  std::move(success),
                                                                                  std::move(failure));
}

void PEXOLoginService::getDpassWithMobile_success_failure(const std::string& mobile, PEXODictBlock success,
                                                          PEXOErrorBlock failure) {
  PEXOLoginManager::sharedManager()->getDpassWithMobile_success_failure(mobile, std::move(success),
                                                                        std::move(failure));
}

void PEXOLoginService::loginWithMobile_dpass_success_failure(const std::string& mobile, const std::string& dpass,
                                                             PEXOModelBlock success, PEXOErrorBlock failure) {
  PEXOLoginManager::sharedManager()->loginWithMobile_dpass_success_failure(mobile, dpass, std::move(success),
                                                                           std::move(failure));
}

std::string PEXOLoginService::getUpwardSMSContentForRegister() {
  return PEXOLoginManager::sharedManager()->getUpwardSMSContentForRegister();
}

void PEXOLoginService::registerBySendSMS_timeout_success_failure(const std::string& sms, double timeout,
                                                                 PEXOModelBlock success, PEXOErrorBlock failure) {
  PEXOLoginManager::sharedManager()->registerBySendSMS_timeout_success_failure(sms, timeout, std::move(success),
                                                                               std::move(failure));
}
