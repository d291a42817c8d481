// The kit's enhanced login client: signed form requests with the base
// parameters, the secret fields in the encrypted "userinfo", decrypted
// answers turned into login models for the façade, up to four tries per
// operation (the later ones on the fallback addresses in environment 1) and
// the login action info kept for sharing. The login by user name reports to
// a delegate; re-login, dynamic password, registrations and the upward-SMS
// registration report to blocks.
//
// Errors carry the message to show as domain and the number as code:
// -701 input missing, -702 "userinfo" could not be made, -704 no usable
// server instruction, the server's errno with its "msg", or the transport
// error's code with "网络异常，请检查网络后重试".
//
// Threads: main thread only. Answers wait on enhancedLoginQueue (one at a
// time) and are decided on the main queue; cancenlAllRequest drops the
// answers that have arrived and are not yet decided, loads under way go on.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kits/account/PEXOLib/Classes/PEXOBlocks.h"
#include "kits/account/PEXOLib/Classes/PEXOServiceSupport.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/value.h"

namespace platform::network {
class URLLoadHandle;
class URLRequest;
}  // namespace platform::network
namespace platform::ui {
class Image;
}

class PEXOLoginManagerDelegate {
 public:
  virtual ~PEXOLoginManagerDelegate() = default;
  virtual void pexoLoginManagerDidLoginSucceed(std::shared_ptr<PEXOLoginModel> model) = 0;
  virtual void pexoLoginManagerDidLoginFailed(const PEXOErrorObject& error) = 0;
  // image is empty when none could be had.
  virtual void pexoLoginManagerNeedCaptchaForLogin(std::shared_ptr<platform::ui::Image> image) = 0;
  virtual void pexoLoginManagerNeedConfirmAccountTypeForLogin() = 0;
  virtual void pexoLoginManagerNeedAdditionalActionForLogin(const std::string& url) = 0;
};

class PEXOLoginManager : public std::enable_shared_from_this<PEXOLoginManager> {
 public:
  using Value = platform::foundation::Value;
  using Bytes = platform::foundation::Bytes;
  using ImageBlock = std::function<void(std::shared_ptr<platform::ui::Image>)>;
  using BodyBlock = std::function<void(const std::optional<Bytes>&)>;
  using TransportBlock = std::function<void(const PEXOErrorObject&)>;

  static std::shared_ptr<PEXOLoginManager> sharedManager();

  // ---- properties
  std::weak_ptr<PEXOLoginManagerDelegate> loginDelegate;
  std::function<void()> switchToNativeInterfaceForLoginBlock;
  // 0 either, 1 a phone number, 2 not a phone number.
  int64_t accountType = 0;
  bool enableNoPwdRegister = false;
  std::string captchaStr;
  uint64_t retriedTimes = 0;
  std::vector<std::string> ipArray;
  std::optional<std::string> username, password;
  double startCheckingDate = 0;
  double upwardRegisterTimeout = 0;
  std::string upwardRegisterSMS;
  PEXOModelBlock upwardRegisterSucceedBlock;
  PEXOErrorBlock upwardRegisterFailedBlock;
  bool additionHandleForSMSLogin = false;
  const std::shared_ptr<platform::foundation::OperationQueue>& enhancedLoginQueue() const { return queue_; }

  // ---- frame
  // Signed POST; success gets the JSON object, or null for another body.
  void postWithInterface_params_success_failure(const std::string& url, const Value& params,
                                                PEXODictBlock success, PEXOErrorBlock failure);
  // Unsigned GET; success gets the raw body.
  void getWithInterface_params_success_failure(const std::string& url, const Value& params, BodyBlock success,
                                               PEXOErrorBlock failure);
  void postPath_parameters_success_failure(const std::string& url, const Value& params, BodyBlock success,
                                           TransportBlock failure);
  void getPath_parameters_success_failure(const std::string& url, const Value& params, BodyBlock success,
                                          TransportBlock failure);
  static platform::network::URLRequest requestWithMethod_path_parameters(const std::string& method,
                                                                         const std::string& url, const Value& params);
  static std::string stringEncodedWith(const Value& params);
  static Bytes dataEncodedWith(const Value& params);
  void cancenlAllRequest();
  static std::string genSig(const Value& params);
  // 32 upper-case hex digits.
  static std::string generateUUID();
  std::string stringByReplaceHostForURLString(const std::string& url) const;
  static std::optional<std::string> trim4JSON(const std::optional<std::string>& text);
  void addBaseParamsWith_interface(Value& params, const std::string& interface);
  // Null when "userinfo" cannot be made.
  Value configureLoginParamsWithUsername_password_captcha(const std::string& username, const std::string& password,
                                                          const std::string& captcha);
  Value parseUserInfo(const Value& answer);

  // ---- login by user name (delegate)
  void loginWithUsername_password_captcha(const std::string& username, const std::string& password,
                                          const std::string& captcha);
  void getCaptchaForLogin();
  bool handleLoginSucceedInfoForDelegate(const Value& info);
  bool handleLoginSucceedInfo_success(const Value& info, const PEXOModelBlock& success);
  bool handleLoginFailureForDelegateWithError(const std::optional<PEXOErrorObject>& error);
  bool handleLoginFailure_error(const PEXOErrorBlock& failure, const std::optional<PEXOErrorObject>& error);
  bool handleLoginFailure(const PEXOErrorBlock& failure) { return handleLoginFailure_error(failure, std::nullopt); }
  void resetLoginAdditionParams();
  void saveLoginActionInfo(const Value& info);

  // ---- registrations
  void getVerifyCodeForRegisterWithMobile_success_failure(const std::string& mobile, PEXODictBlock success,
                                                          PEXOErrorBlock failure);
  void registerWithMobile_password_verifyCode_success_failure(const std::string& mobile,
                                                              const std::string& password,
                                                              const std::string& verifyCode, PEXOModelBlock success,
                                                              PEXOErrorBlock failure);
  void quickRegisterWithUsername_password_captcha_needCaptcha_success_failure(
      const std::string& username, const std::string& password, const std::string& captcha, ImageBlock needCaptcha,
      PEXOModelBlock success, PEXOErrorBlock failure);
  void getCaptchaForQuickUser(ImageBlock needCaptcha);

  // ---- PEXOLoginManagerRefactorMethods
  void reloginWithUsername_password_success_failure(const std::string& username, const std::string& password,
                                                    PEXOModelBlock success, PEXOErrorBlock failure);
  void getDpassWithMobile_success_failure(const std::string& mobile, PEXODictBlock success, PEXOErrorBlock failure);
  void loginWithMobile_dpass_success_failure(const std::string& mobile, const std::string& dpass,
                                             PEXOModelBlock success, PEXOErrorBlock failure);
  void registerBySendSMS_success_failure(const std::string& sms, PEXOModelBlock success, PEXOErrorBlock failure);
  void registerBySendSMS_timeout_success_failure(const std::string& sms, double timeout, PEXOModelBlock success,
                                                 PEXOErrorBlock failure);
  void startCheckUpwardRegister();
  std::string getUpwardSMSContentForRegister();

  PEXOLoginManager(const PEXOLoginManager&) = delete;
  PEXOLoginManager& operator=(const PEXOLoginManager&) = delete;

 private:
  PEXOLoginManager();
  void send(const platform::network::URLRequest& request, BodyBlock success, TransportBlock failure);
  // A login answer of the block operations: success, refusal, or another try.
  void loginAnswer(const Value& answer, const PEXOModelBlock& success, const PEXOErrorBlock& failure,
                   const std::function<void()>& again, const ImageBlock* needCaptcha);
  void codeAnswer(const Value& answer, const std::string& defaultText, const PEXODictBlock& success,
                  const PEXOErrorBlock& failure);
  void signedCall(const std::string& url, const Value& params, const PEXODictBlock& answer,
                  const PEXOErrorBlock& failure, const std::function<void()>& again);
  Value loginUserinfo(Value inner);
  bool handleSucceed(const Value& info, bool forDelegate, const PEXOModelBlock& success);
  bool giveUp(const std::optional<PEXOErrorObject>& error, const PEXOErrorBlock& failure, bool forDelegate);

  std::shared_ptr<platform::foundation::OperationQueue> queue_;
  std::atomic<uint64_t> answerGeneration_{0};
};
