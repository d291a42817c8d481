// Relogin from the stored login action info, SMS dynamic-password login,
// QR-code login and the WeChat login key.
#include "kits/common/NSString_UrlEncode.h"
#include "kits/account/PEXOLib/Classes/PEXOEncryptionHelper.h"
#include "kits/account/PEXOLib/Classes/PEXOInterfaceFactory.h"
#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginParamManager.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginService.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "kits/account/PEXOLib/Classes/PEXOServiceSupport.h"
#include "kits/account/PEXOLib/Classes/PEXOUtils.h"
#include "platform/network/url_connection.h"
#include "platform/security/crypto.h"

namespace fnd = platform::foundation;
namespace net = platform::network;
using fnd::Value;
using NSDictionary_PEXODictionaryAddition::integerForKey;
using NSDictionary_PEXODictionaryAddition::stringForKey;
using PEXOServiceSupport::filled;
using PEXOServiceSupport::setNonEmpty;
using PEXOServiceSupport::setText;

namespace {

Value appParams() {
  auto m = PEXOMainManager::sharedManager();
  Value p = Value::dictionary();
  setNonEmpty(p, "appid", m->appid());
  setNonEmpty(p, "tpl", m->tpl());
  return p;
}

// The answer's fields, those of its decrypted "userinfo" when it has one,
// with the answer's "errno" first.
Value dypassResult(const Value& answer, const std::string& key) {
  Value result = Value::dict({{"errno", answer["errno"]}});
  const Value& userinfo = answer["userinfo"];
  if (userinfo.isString()) {
    std::string iv = PEXOEncryptionHelper::reverse(key);
    auto data = platform::security::base64Decode(userinfo.string(),
                                                 platform::security::Base64Decoding::ignoreUnknownCharacters);
    std::optional<std::string> text;
    if (data && !data->empty()) {
      auto plain = PEXOEncryptionHelper::decryptAESData_key_iv(*data, fnd::Bytes(key.begin(), key.end()),
                                                               fnd::Bytes(iv.begin(), iv.end()));
      if (plain) text = std::string(plain->begin(), plain->end());
    }
    Value info = PEXOJSONUtility::objectFromJSONString(PEXOLoginService::trim4JSON(text).value_or(""));
    if (info.isDictionary())
      for (const auto& [k, v] : info.dictionaryItems()) result.set(k, v);
    return result;
  }
  if (answer.isDictionary())
    for (const auto& [k, v] : answer.dictionaryItems())
      if (k != "errno") result.set(k, v);
  return result;
}

// The relogin parameters of a stored login action info; null when it lacks a field.
Value reloginParams(const Value& info, const std::optional<std::string>& password) {
  for (const char* k : {"ubi", "account", "accounttype"})
    if (!filled(stringForKey(info, k))) return Value();
  if (!filled(password)) return Value();
  Value p = Value::dict({{"cuid", PEXOServiceSupport::deviceCuid()}});
  Value app = appParams();
  for (const auto& [k, v] : app.dictionaryItems()) p.set(k, v);
  p.set("crypttype", "11");
  p.set("isdpass", "0");
  p.set("cert_id", "2");
  p.set("login_type", "3");
  p.set("isphone", stringForKey(info, "accounttype") == "3" ? "1" : "0");
  p.set("sdk_version", "3");
  p.set("username", *stringForKey(info, "account"));
  p.set("password", *password);
  p.set("UBI", *stringForKey(info, "ubi"));
  return p;
}

}  // namespace

bool PEXOLoginService::loginGetDypassWithPhoneNumber_onCompletion_onError(const std::string& phone,
                                                                          PEXODictBlock completion,
                                                                          PEXODictBlock error) {
  if (phone.empty()) return false;
  Value p = appParams();
  p.set("username", NSString_UrlEncode::urlEncode(phone));
  postRequestWithURL_params_onCompletion_onError(PEXOInterfaceFactory::factory()->dynamicPassUrl, p,
                                                 std::move(completion), std::move(error));
  return true;
}

bool PEXOLoginService::loginWithDypass_phoneNumber_onCompletion_onError(const std::string& dpass,
                                                                        const std::string& phone,
                                                                        PEXODictBlock completion,
                                                                        PEXODictBlock error) {
  if (dpass.empty() || phone.empty()) return false;
  auto self = shared_from_this();
  certFilterOnCompletion([self, dpass, phone, completion, error] {
    auto helper = PEXOEncryptionHelper::sharedInstance();
    std::string key = helper->getAESKey();
    Value inner = Value::dict({{"isphone", "1"},
                               {"login_type", "3"},
                               {"username", phone},
                               {"password", dpass},
                               {"sdk_version", "2"},
                               {"key", key}});
    auto userinfo = helper->encryptParamInfo_certFilePath(inner, self->certPath());
    if (!userinfo) {
      PEXOCall(error, PEXOServiceSupport::serviceErrorDictionary());
      return;
    }
    Value p = Value::dict({{"cuid", PEXOServiceSupport::deviceCuid()}});
    Value app = appParams();
  for (const auto& [k, v] : app.dictionaryItems()) p.set(k, v);
    p.set("crypttype", "6");
    p.set("isdpass", "1");
    p.set("cert_id", "1");
    p.set("userinfo", *userinfo);
    auto handle = [key, completion, error](const Value& answer) {
      Value result = dypassResult(answer, key);
      if (integerForKey(result, "errno") != 0) {
        PEXOCall(error, result);
        return;
      }
      PEXOMainManager::sharedManager()->loginWithLoginModel(PEXOLoginModel::initWithDictionary(result));
      PEXOCall(completion, result);
    };
    self->postRequestWithURL_params_onCompletion_onError(PEXOInterfaceFactory::factory()->reloginUrl, p, handle,
                                                         handle);
  });
  return true;
}

bool PEXOLoginService::reloginWithUid_onCompletion_error(const std::string& uid, PEXOVoidBlock completion,
                                                         PEXOVoidBlock error) {
  if (uid.empty()) return false;
  Value info = readLoginActionInfoByUid(uid);
  Value p = reloginParams(info, stringForKey(info, "password"));
  if (p.isNull()) return false;
  postRequestWithURL_params_onCompletion_onError(
      PEXOInterfaceFactory::factory()->reloginUrl, p,
      [completion, error](const Value& answer) {
        if (integerForKey(answer, "errno") != 0) {
          PEXOCall(error);
          return;
        }
        auto model = PEXOTOLoginModel::initWithDictionary(answer);
        std::string app = PEXOMainManager::sharedManager()->appName();
        if (!app.empty()) model->app = app;
        PEXOLoginShareService::sharedInstance()->updateCurrentLoginModel(model);
        PEXOCall(completion);
      },
      [error](const Value&) { PEXOCall(error); });
  return true;
}

void PEXOLoginService::reloginWithUid_success_failure(const std::string& uid, PEXOModelBlock success,
                                                      PEXOErrorBlock failure) {
  if (uid.empty()) {
    PEXOCall(failure, PEXOErrorObject{"uid不能为空", -1000, {}});
    return;
  }
  Value info = readLoginActionInfoByUid(uid);
  Value p = reloginParams(info, stringForKey(info, "password"));
  if (p.isNull()) {
    PEXOCall(failure, PEXOErrorObject{"信息不足，无法重登录", -1001, {}});
    return;
  }
  auto fail = [failure](const Value& answer) {
    PEXOCall(failure, PEXOErrorObject{"重登录失败", integerForKey(answer, "errno"), {}});
  };
  postRequestWithURL_params_onCompletion_onError(
      PEXOInterfaceFactory::factory()->reloginUrl, p,
      [success, fail](const Value& answer) {
        if (integerForKey(answer, "errno") != 0) {
          fail(answer);
          return;
        }
        auto model = PEXOTOLoginModel::initWithDictionary(answer);
        std::string app = PEXOMainManager::sharedManager()->appName();
        if (!app.empty()) model->app = app;
        PEXOLoginShareService::sharedInstance()->updateCurrentLoginModel(model);
        PEXOCall(success, PEXOLoginModel::initWithDictionary(model->toDictionary()));
      },
      fail);
}

bool PEXOLoginService::loginWithUid_encryptedPass_onCompletion_onError(const std::string& uid,
                                                                       const std::string& encryptedPass,
                                                                       PEXODictBlock completion,
                                                                       PEXODictBlock error) {
  if (uid.empty() || encryptedPass.empty()) return false;
  Value p = reloginParams(readLoginActionInfoByUid(uid), encryptedPass);
  if (p.isNull()) return false;
  postZeroOnly(PEXOInterfaceFactory::factory()->reloginUrl, p, true, std::move(completion), std::move(error));
  return true;
}

// ---- QR code and WeChat

namespace {
Value qrParams(const std::string& cmd, const std::string& sign) {
  Value p = Value::dictionary();
  setNonEmpty(p, "cmd", cmd);
  setNonEmpty(p, "sign", sign);
  Value app = appParams();
  for (const auto& [k, v] : app.dictionaryItems()) p.set(k, v);
  return p;
}
}  // namespace

bool PEXOLoginService::confirmLoginWithAppToPCWithCmd_sign_onCompletion_onError(const std::string& cmd,
                                                                                const std::string& sign,
                                                                                PEXODictBlock completion,
                                                                                PEXODictBlock error) {
  postRequestWithURL_params_onCompletion_onError(PEXOInterfaceFactory::factory()->qrcodeLoginApp2PcUrl,
                                                 qrParams(cmd, sign), std::move(completion), std::move(error));
  return true;
}

bool PEXOLoginService::loginFromAppToPCwithLoginModel_cmd_sign_onCompletion_onError(
    const std::shared_ptr<PEXOLoginModel>& model, const std::string& cmd, const std::string& sign,
    PEXODictBlock completion, PEXODictBlock error) {
  Value p = qrParams(cmd, sign);
  if (model) {
    setText(p, "ksuss", model->ksuss);
    setText(p, "ptoken", model->ptoken);
    setText(p, "stoken", model->stoken);
  }
  postRequestWithURL_params_onCompletion_onError(PEXOInterfaceFactory::factory()->qrcodeLoginApp2PcUrl, p,
                                                 std::move(completion), std::move(error));
  return true;
}

bool PEXOLoginService::loginFromPCToAppWithCmd_sign_onCompletion_onError(const std::string& cmd,
                                                                         const std::string& sign,
                                                                         PEXODictBlock completion,
                                                                         PEXODictBlock error) {
  postRequestWithURL_params_onCompletion_onError(PEXOInterfaceFactory::factory()->qrcodeLoginPc2AppUrl,
                                                 qrParams(cmd, sign), std::move(completion), std::move(error));
  return true;
}

void PEXOLoginService::getMkeyWithWeiXinAppId_scope_bindType_OnCompletion_onError(const std::string& appId,
                                                                                  const std::string& scope,
                                                                                  const std::string& bindType,
                                                                                  PEXODictBlock completion,
                                                                                  PEXODictBlock error) {
  if (appId.empty() || scope.empty() || bindType.empty()) {
    PEXOCall(error, Value::dict({{"errmsg", "参数错误，请检查是否有传入参数为空"}}));
    return;
  }
  using NSString_UrlEncode::urlEncode;
  Value p = Value::dictionary();
  p.set("tpl", urlEncode(PEXOMainManager::sharedManager()->tpl()));
  p.set("type", 42);
  p.set("app_key", urlEncode(appId));
  p.set("scope", urlEncode(scope));
  p.set("act", urlEncode(bindType));
  std::string url = PEXOInterfaceFactory::factory()->oauth_url + "&" + genSig(p);
  if (!url.empty() && url.back() == '&') url.pop_back();
  net::URLConnection::sendAsynchronousRequest_queue_completionHandler(
      net::URLRequest(url), nullptr,
      [appId, bindType, completion, error](std::optional<net::URLResponse>, std::optional<fnd::Bytes> data,
                                           std::optional<net::URLError> failure) {
        bool parsed = false;
        Value answer = PEXOServiceSupport::frameAnswer(data, failure, &parsed);
        if (!parsed) return PEXOCall(error, answer);
        if (answer.contains("mkey")) {
          auto params = PEXOLoginParamManager::sharedInstance();
          params->setWxAppId(appId);
          params->setWxBindType(bindType);
          params->setMkey(NSDictionary_PEXODictionaryAddition::describe(answer["mkey"]));
        }
        PEXOCall(completion, answer);
      });
}
