// Re-login, the dynamic-password pair and the SMS registrations of the
// enhanced login manager.
#include "kits/account/PEXOLib/Classes/Enhanced/PEXOLoginManager.h"
#include "kits/account/PEXOLib/Classes/Enhanced/PEXOLoginManagerSupport.h"
#include "kits/account/PEXOLib/Classes/PEXOInterfaceFactory.h"
#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"
#include "platform/foundation/clock.h"

namespace fnd = platform::foundation;
using fnd::Value;
using NSDictionary_PEXODictionaryAddition::stringForKey;
using PEXOLoginManagerSupport::errnoOf;
using PEXOLoginManagerSupport::kServerFailure;
using PEXOLoginManagerSupport::kServiceFailure;

void PEXOLoginManager::reloginWithUsername_password_success_failure(const std::string& user, const std::string& pass,
                                                                    PEXOModelBlock success, PEXOErrorBlock failure) {
  if (user.empty()) return PEXOCall(failure, PEXOErrorObject{"请输入帐号", -701, {}});
  if (pass.empty()) return PEXOCall(failure, PEXOErrorObject{"请输入密码", -701, {}});
  username = user;
  password = pass;
  Value p = configureLoginParamsWithUsername_password_captcha(user, pass, "");
  if (p.isNull()) return PEXOCall(failure, PEXOErrorObject{kServiceFailure, -702, {}});
  auto self = shared_from_this();
  auto again = [self, user, pass, success, failure] {
    self->reloginWithUsername_password_success_failure(user, pass, success, failure);
  };
  signedCall(
      PEXOInterfaceFactory::factory()->reloginUrl, p,
      [self, success, failure, again](const Value& a) { self->loginAnswer(a, success, failure, again, nullptr); },
      failure, again);
}

void PEXOLoginManager::getDpassWithMobile_success_failure(const std::string& mobile, PEXODictBlock success,
                                                          PEXOErrorBlock failure) {
  if (mobile.empty()) return PEXOCall(failure, PEXOErrorObject{"请输入手机号", -701, {}});
  std::string url = PEXOInterfaceFactory::factory()->dynamicPassUrl;
  Value p = Value::dictionary();
  addBaseParamsWith_interface(p, url);
  p.set("username", mobile);
  auto self = shared_from_this();
  signedCall(
      url, p, [self, success, failure](const Value& a) { self->codeAnswer(a, "动态密码发送成功", success, failure); },
      failure, [self, mobile, success, failure] { self->getDpassWithMobile_success_failure(mobile, success, failure); });
}

void PEXOLoginManager::loginWithMobile_dpass_success_failure(const std::string& mobile, const std::string& dpass,
                                                             PEXOModelBlock success, PEXOErrorBlock failure) {
  if (mobile.empty()) return PEXOCall(failure, PEXOErrorObject{"请输入手机号", -701, {}});
  if (dpass.empty()) return PEXOCall(failure, PEXOErrorObject{"请输入动态密码", -701, {}});
  additionHandleForSMSLogin = true;
  std::string url = PEXOInterfaceFactory::factory()->reloginUrl;
  Value p = Value::dictionary();
  addBaseParamsWith_interface(p, url);
  p.set("isphone", "1");
  p.set("isdpass", "1");
  p.set("crypttype", "6");
  p.set("cert_id", "1");
  Value userinfo = loginUserinfo(Value::dict({{"login_type", "3"}, {"username", mobile}, {"password", dpass}}));
  if (userinfo.isNull()) return PEXOCall(failure, PEXOErrorObject{kServiceFailure, -702, {}});
  p.set("userinfo", userinfo);
  auto self = shared_from_this();
  auto again = [self, mobile, dpass, success, failure] {
    self->loginWithMobile_dpass_success_failure(mobile, dpass, success, failure);
  };
  signedCall(
      url, p, [self, success, failure, again](const Value& a) { self->loginAnswer(a, success, failure, again, nullptr); },
      failure, again);
}

void PEXOLoginManager::registerBySendSMS_success_failure(const std::string& sms, PEXOModelBlock success,
                                                         PEXOErrorBlock failure) {
  if (sms.empty()) return PEXOCall(failure, PEXOErrorObject{"短信内容不能为空", -701, {}});
  std::string url = PEXOInterfaceFactory::factory()->smsGetLoginUrl;
  Value p = Value::dictionary();
  addBaseParamsWith_interface(p, url);
  p.set("sms", sms);
  auto self = shared_from_this();
  postWithInterface_params_success_failure(
      url, p,
      [self, sms, success, failure](const Value& answer) {
        int64_t code = errnoOf(answer);
        if (code == 0) {
          if (self->handleLoginSucceedInfo_success(answer, success)) self->resetLoginAdditionParams();
          else if (!self->handleLoginFailure(failure)) self->registerBySendSMS_success_failure(sms, success, failure);
          return;
        }
        const Value& sdk = answer["sdk"];
        if (sdk.isDictionary() && stringForKey(sdk, "action") == "msg") {
          self->resetLoginAdditionParams();
          PEXOCall(failure, PEXOErrorObject{stringForKey(sdk, "msg").value_or(""), code, {}});
          return;
        }
        ++self->retriedTimes;
        PEXOCall(failure, PEXOErrorObject{kServerFailure, -704, {}});
      },
      [self, failure](const PEXOErrorObject& e) {
        ++self->retriedTimes;
        PEXOCall(failure, e);
      });
}

void PEXOLoginManager::registerBySendSMS_timeout_success_failure(const std::string& sms, double timeout,
                                                                 PEXOModelBlock success, PEXOErrorBlock failure) {
  if (sms.empty()) return PEXOCall(failure, PEXOErrorObject{"短信内容不能为空", -701, {}});
  if (timeout < 0) return PEXOCall(failure, PEXOErrorObject{"超时时间不能小于0", -701, {}});
  startCheckingDate = fnd::nowEpochSeconds();
  upwardRegisterSMS = sms;
  upwardRegisterTimeout = timeout;
  upwardRegisterSucceedBlock = std::move(success);
  upwardRegisterFailedBlock = std::move(failure);
  startCheckUpwardRegister();
}

void PEXOLoginManager::startCheckUpwardRegister() {
  auto self = shared_from_this();
  auto recheck = [self] { fnd::DispatchQueue::mainQueue()->after(0.4, [self] { self->startCheckUpwardRegister(); }); };
  registerBySendSMS_success_failure(
      upwardRegisterSMS, [self](std::shared_ptr<PEXOLoginModel> model) { PEXOCall(self->upwardRegisterSucceedBlock, model); },
      [self, recheck](const PEXOErrorObject& error) {
        // Every re-check first tests the time-out, whatever the failure.
        if (fnd::nowEpochSeconds() - self->startCheckingDate >= self->upwardRegisterTimeout) {
          self->resetLoginAdditionParams();
          PEXOCall(self->upwardRegisterFailedBlock,
                   error.code == 7 ? PEXOErrorObject{"没有收到你的短信，请重试", 7, {}} : error);
          return;
        }
        if (error.code == 7 || self->retriedTimes != 3) return recheck();
        self->resetLoginAdditionParams();
        PEXOCall(self->upwardRegisterFailedBlock, error);
      });
}

std::string PEXOLoginManager::getUpwardSMSContentForRegister() {
  return generateUUID() + "-" + Value(fnd::nowEpochSeconds()).stringValue() + ",发送即可注册";
}
