// The block-based answers of the enhanced login manager and its
// registrations by verification code and by quick user name.
#include "kits/account/PEXOLib/Classes/Enhanced/PEXOLoginManager.h"
#include "kits/account/PEXOLib/Classes/Enhanced/PEXOLoginManagerSupport.h"
#include "kits/account/PEXOLib/Classes/PEXOInterfaceFactory.h"
#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"
#include "kits/account/PEXOLib/Classes/PEXOLogService.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "kits/account/PEXOLib/Classes/NSString_PEXO.h"

using platform::foundation::Value;
using NSDictionary_PEXODictionaryAddition::stringForKey;
using PEXOLoginManagerSupport::errnoOf;
using PEXOLoginManagerSupport::kServerFailure;
using PEXOLoginManagerSupport::kServiceFailure;

void PEXOLoginManager::signedCall(const std::string& url, const Value& params, const PEXODictBlock& answer,
                                  const PEXOErrorBlock& failure, const std::function<void()>& again) {
  auto self = shared_from_this();
  postWithInterface_params_success_failure(url, params, answer, [self, failure, again](const PEXOErrorObject& e) {
    if (!self->handleLoginFailure_error(failure, e)) again();
  });
}

void PEXOLoginManager::loginAnswer(const Value& answer, const PEXOModelBlock& success, const PEXOErrorBlock& failure,
                                   const std::function<void()>& again, const ImageBlock* needCaptcha) {
  Value info = parseUserInfo(answer);
  int64_t code = errnoOf(answer);
  if (code == 0) {
    if (handleLoginSucceedInfo_success(info, success)) resetLoginAdditionParams();
    else if (!handleLoginFailure(failure)) again();
    return;
  }
  // Quick registration (needCaptcha given, its block perhaps empty): a captcha
  // is fetched only for a block that can take it.
  if (needCaptcha && *needCaptcha && info["needvcode"].boolValue()) {
    captchaStr = stringForKey(info, "vcodestr").value_or("");
    getCaptchaForQuickUser(*needCaptcha);
  }
  resetLoginAdditionParams();
  const Value& sdk = info["sdk"];
  if (!sdk.isDictionary() || stringForKey(sdk, "action") != "msg") {
    PEXOCall(failure, PEXOErrorObject{kServerFailure, -704, {}});
    return;
  }
  PEXOErrorObject error{stringForKey(sdk, "msg").value_or(""), code, {}};
  if (needCaptcha && info.contains("suggnames")) {
    const Value& names = info["suggnames"];
    if (names.isArray())
      error.userInfo = Value::dict({{"NSLocalizedRecoverySuggestion", names}});
    else
      PEXOLogger::writeLog("suggnames格式解析错误， " + NSDictionary_PEXODictionaryAddition::describe(names));
  }
  PEXOCall(failure, error);
}

void PEXOLoginManager::codeAnswer(const Value& answer, const std::string& defaultText, const PEXODictBlock& success,
                                  const PEXOErrorBlock& failure) {
  int64_t code = errnoOf(answer);
  resetLoginAdditionParams();
  const Value& sdk = answer["sdk"];
  if (code == 0) {
    std::string msg = stringForKey(sdk, "msg").value_or("");
    PEXOCall(success, Value::dict({{"errCode", "0"}, {"errMsg", msg.empty() ? defaultText : msg}}));
    return;
  }
  if (sdk.isDictionary() && stringForKey(sdk, "action") == "msg")
    PEXOCall(failure, PEXOErrorObject{stringForKey(sdk, "msg").value_or(""), code, {}});
  else
    PEXOCall(failure, PEXOErrorObject{kServerFailure, -704, {}});
}

void PEXOLoginManager::getVerifyCodeForRegisterWithMobile_success_failure(const std::string& mobile,
                                                                          PEXODictBlock success,
                                                                          PEXOErrorBlock failure) {
  if (mobile.empty()) return PEXOCall(failure, PEXOErrorObject{"请输入手机号", -701, {}});
  std::string url = PEXOInterfaceFactory::factory()->applyRegCodeUrl;
  Value p = Value::dictionary();
  addBaseParamsWith_interface(p, url);
  p.set("phonenum", mobile);
  auto self = shared_from_this();
  signedCall(
      url, p, [self, success, failure](const Value& a) { self->codeAnswer(a, "激活码发送成功", success, failure); },
      failure, [self, mobile, success, failure] {
        self->getVerifyCodeForRegisterWithMobile_success_failure(mobile, success, failure);
      });
}

void PEXOLoginManager::registerWithMobile_password_verifyCode_success_failure(const std::string& mobile,
                                                                              const std::string& pass,
                                                                              const std::string& verifyCode,
                                                                              PEXOModelBlock success,
                                                                              PEXOErrorBlock failure) {
  username = mobile;
  password = pass;
  if (mobile.empty()) return PEXOCall(failure, PEXOErrorObject{"请输入手机号", -701, {}});
  if (pass.empty() && !enableNoPwdRegister) return PEXOCall(failure, PEXOErrorObject{"请输入密码", -701, {}});
  if (verifyCode.empty()) return PEXOCall(failure, PEXOErrorObject{"请输入激活码", -701, {}});
  std::string url = PEXOInterfaceFactory::factory()->phoneRegVerifyUrl;
  Value p = Value::dictionary();
  addBaseParamsWith_interface(p, url);
  p.set("smscode", verifyCode);
  p.set("crypttype", "6");
  p.set("cert_id", "1");
  if (enableNoPwdRegister) p.set("nopsw", "1");
  Value inner = Value::dict({{"login_type", "3"}, {"phonenum", mobile}});
  if (!enableNoPwdRegister) inner.set("passwd", pass);
  Value userinfo = loginUserinfo(inner);
  if (userinfo.isNull()) return PEXOCall(failure, PEXOErrorObject{kServiceFailure, -702, {}});
  p.set("userinfo", userinfo);
  auto self = shared_from_this();
  auto again = [self, mobile, pass, verifyCode, success, failure] {
    self->registerWithMobile_password_verifyCode_success_failure(mobile, pass, verifyCode, success, failure);
  };
  signedCall(
      url, p, [self, success, failure, again](const Value& a) { self->loginAnswer(a, success, failure, again, nullptr); },
      failure, again);
}

void PEXOLoginManager::quickRegisterWithUsername_password_captcha_needCaptcha_success_failure(
    const std::string& user, const std::string& pass, const std::string& captcha, ImageBlock needCaptcha,
    PEXOModelBlock success, PEXOErrorBlock failure) {
  PEXOLoginManagerSupport::kitAssert(PEXOMainManager::sharedManager()->quickUserSignUp,
                                     "未开启快推用户注册，请参考[PEXOMainManager sharedManager].quickUserSignUp属性");
  if (user.empty()) return PEXOCall(failure, PEXOErrorObject{"请输入用户名", -701, {}});
  if (pass.empty()) return PEXOCall(failure, PEXOErrorObject{"请输入密码", -701, {}});
  username = user;
  password = pass;
  std::string url = PEXOInterfaceFactory::factory()->regQuickUrl;
  Value p = Value::dictionary();
  addBaseParamsWith_interface(p, url);
  if (!captcha.empty() && !captchaStr.empty()) {
    p.set("verifycode", captcha);
    p.set("vcodestr", captchaStr);
  }
  p.set("crypttype", "6");
  p.set("cert_id", "1");
  Value userinfo = loginUserinfo(Value::dict({{"login_type", "3"}, {"username", user}, {"loginpass", pass}}));
  if (userinfo.isNull()) return PEXOCall(failure, PEXOErrorObject{kServiceFailure, -702, {}});
  p.set("userinfo", userinfo);
  auto self = shared_from_this();
  auto again = [self, user, pass, captcha, needCaptcha, success, failure] {
    self->quickRegisterWithUsername_password_captcha_needCaptcha_success_failure(user, pass, captcha, needCaptcha,
                                                                                 success, failure);
  };
  signedCall(
      url, p,
      [self, success, failure, again, needCaptcha](const Value& a) {
        self->loginAnswer(a, success, failure, again, &needCaptcha);
      },
      failure, again);
}
