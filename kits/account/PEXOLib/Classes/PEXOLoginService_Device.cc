// Device-token login and registration on the device host.
#include "kits/common/NSString_UrlEncode.h"
#include "kits/account/PEXOLib/Classes/KeychainAssistant.h"
#include "kits/account/PEXOLib/Classes/PEXOInterfaceFactory.h"
#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginService.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "kits/account/PEXOLib/Classes/PEXOUtils.h"
#include "platform/foundation/text.h"
#include "platform/network/url_connection.h"

namespace fnd = platform::foundation;
namespace net = platform::network;
using fnd::Value;
using NSDictionary_PEXODictionaryAddition::describe;
using NSDictionary_PEXODictionaryAddition::integerForKey;
using NSString_UrlEncode::urlEncode;

namespace {

std::string encryptedDeviceId() {
  auto m = PEXOMainManager::sharedManager();
  return PEXOUtils::encryptDeviceId_withSecretKey(m->imei(), m->deviceIdEncryptKey()).value_or("");
}

// The body as trimmed UTF-8 text read as JSON; null when it is none.
Value readTrimmed(const std::optional<fnd::Bytes>& body) {
  if (!body) return Value();
  std::string text(body->begin(), body->end());
  return PEXOJSONUtility::objectFromJSONString(fnd::text::trimWhitespaceAndNewlines(text));
}

}  // namespace

void PEXOLoginService::sendDevice(const std::string& url, const std::string& body, double timeout,
                                  std::function<void(std::optional<Bytes>, const Deliver&)> handle) {
  net::URLRequest request(url, net::URLRequestCachePolicy::UseProtocolCachePolicy, timeout);
  request.setHTTPMethod("POST");
  request.setHTTPBody(body);
  auto ticket = requests_.begin();
  std::weak_ptr<PEXOLoginService> weak = weak_from_this();
  requests_.add(ticket.id, net::URLConnection::sendAsynchronousRequest_queue_completionHandler(
                               request, loginQueue(),
                               [weak, ticket, handle](std::optional<net::URLResponse>, std::optional<fnd::Bytes> data,
                                                      std::optional<net::URLError> failure) {
                                 auto self = weak.lock();
                                 if (!self) return;
                                 self->requests_.done(ticket.id);
                                 if (!self->requests_.current(ticket.generation)) return;
                                 if (failure || (data && data->empty())) data.reset();
                                 // A clear may come while the answer is stored here: each block
                                 // checks again on main, as the signed requests do.
                                 Deliver deliver = [weak, generation = ticket.generation](
                                                       const std::function<void()>& block) {
                                   fnd::DispatchQueue::mainQueue()->sync([&] {
                                     auto self = weak.lock();
                                     if (self && self->requests_.current(generation)) block();
                                   });
                                 };
                                 handle(std::move(data), deliver);
                               }));
}

void PEXOLoginService::storeDeviceLogin(const Value& answer, const std::string& token) {
  auto model = PEXOTOLoginModel::initWithDictionary(answer);
  auto store = PEXOLoginShareService::sharedInstance();
  store->updateCurrentLoginModel(model);
  PEXODeviceLoginMap::registerLoginModel(model);
  KeychainAssistant::writeDeviceToken(token);
  store->saveDeviceToken(token);
}

void PEXOLoginService::loginWithDeviceIdOnCompletion_onError(PEXODictBlock completion, PEXODictBlock error) {
  std::optional<std::string> token;
  if (PEXOMainManager::sharedManager()->oldDeviceTokenEnabled) token = KeychainAssistant::readDeviceToken();
  if (!token || token->empty()) token = PEXOLoginShareService::sharedInstance()->readDeviceToken();
  if (token && !token->empty())
    loginWithDeviceToken_onCompletion_onError(*token, std::move(completion), std::move(error));
  else
    registerAndLoginByDeviceOnCompletion_onError(std::move(completion), std::move(error));
}

void PEXOLoginService::loginWithDeviceToken_onCompletion_onError(const std::string& token, PEXODictBlock completion,
                                                                 PEXODictBlock error) {
  auto m = PEXOMainManager::sharedManager();
  std::string body = "ptpl=" + urlEncode(m->tpl()) + "&device_id=" + urlEncode(encryptedDeviceId()) +
                     "&device_token=" + urlEncode(token) + "&package_sign=" + urlEncode(m->packageSign());
  auto self = shared_from_this();
  sendDevice(PEXOInterfaceFactory::factory()->deviceIdLoginUrl, body, net::URLRequest::kDefaultTimeoutInterval,
             [self, token, completion, error](std::optional<Bytes> data, const Deliver& onMain) {
               if (!data) {
                 onMain([&] { PEXOCall(error, Value::dict({{"error_code", 404}, {"error_msg", "网络请求失败"}})); });
                 return;
               }
               Value answer = readTrimmed(data);
               if (!answer.isDictionary()) {
                 onMain([&] { PEXOCall(error, Value()); });
                 return;
               }
               // Any "error_code", 0 included, is a failure of the token login.
               if (answer.contains("error_code")) {
                 if (integerForKey(answer, "error_code") == 102) self->clearLoginDeviceToken();
                 onMain([&] { PEXOCall(error, answer); });
                 return;
               }
               self->storeDeviceLogin(answer, token);
               onMain([&] { PEXOCall(completion, answer); });
             });
}

void PEXOLoginService::registerAndLoginByDeviceOnCompletion_onError(PEXODictBlock completion, PEXODictBlock error) {
  auto m = PEXOMainManager::sharedManager();
  std::string body = "ptpl=" + urlEncode(m->tpl()) + "&device_id=" + urlEncode(encryptedDeviceId()) +
                     "&package_sign=" + urlEncode(m->packageSign()) +
                     "&device_info=" + urlEncode(PEXOUtils::deviceInfo());
  auto self = shared_from_this();
  sendDevice(PEXOInterfaceFactory::factory()->deviceIdRegUrl, body, 10,
             [self, completion, error](std::optional<Bytes> data, const Deliver& onMain) {
               Value answer = readTrimmed(data);
               if (!answer.isDictionary()) {
                 onMain([&] { PEXOCall(error, Value()); });
                 return;
               }
               int64_t code = integerForKey(answer, "error_code");
               if (code == 0) {
                 self->storeDeviceLogin(answer, describe(answer["device_token"]));
                 onMain([&] { PEXOCall(completion, answer); });
               } else if (code == 102) {
                 self->clearLoginDeviceToken();
                 onMain([&] { PEXOCall(error, answer); });
               } else if (code == 104 && PEXOMainManager::sharedManager()->deviceIdLoginForceReg) {
                 onMain([&] { self->forceRegisterByDeviceWithInfo_onCompletion_onError(answer, completion, error); });
               } else {
                 onMain([&] { PEXOCall(error, answer); });
               }
             });
}

void PEXOLoginService::forceRegisterByDeviceWithInfo_onCompletion_onError(const Value& info, PEXODictBlock completion,
                                                                          PEXODictBlock error) {
  auto m = PEXOMainManager::sharedManager();
  std::string body = "ptpl=" + urlEncode(m->tpl()) + "&device_id=" + urlEncode(encryptedDeviceId()) +
                     "&force_reg_token=" + urlEncode(describe(info["force_reg_token"])) +
                     "&device_info=" + urlEncode(PEXOUtils::deviceInfo());
  auto self = shared_from_this();
  sendDevice(PEXOInterfaceFactory::factory()->deviceIdForceRegUrl, body, 10,
             [self, completion, error](std::optional<Bytes> data, const Deliver& onMain) {
               Value answer = data ? PEXOJSONUtility::objectFromJSONData(*data) : Value();
               if (!answer.isDictionary()) {
                 onMain([&] { PEXOCall(error, Value()); });
                 return;
               }
               if (integerForKey(answer, "error_code") != 0) {
                 onMain([&] { PEXOCall(error, answer); });
                 return;
               }
               self->storeDeviceLogin(answer, describe(answer["device_token"]));
               onMain([&] { PEXOCall(completion, answer); });
             });
}

void PEXOLoginService::clearLoginDeviceToken() {
  KeychainAssistant::deleteDeviceToken();
  PEXOLoginShareService::sharedInstance()->clearDeviceToken();
}

bool PEXOLoginService::modelFromDeviceLogin(const std::shared_ptr<PEXOLoginModel>& model) {
  return PEXODeviceLoginMap::modelFromDeviceLogin(model);
}
