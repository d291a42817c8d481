// The kit's native client of the account service's login API: signed form
// requests whose answers reach the caller's blocks on the main thread, the
// device-token login and registration, relogin and SMS dynamic-password
// login, QR-code and WeChat key requests, the account centre and the voice
// print, and the login result notifications.
//
// Answer dictionary of the signed frame: a transport failure gives
// {"errno": code as text, "errmsg": description}; a body that is not a JSON
// object {"errno": -100, "errmsg": "未知错误"}; otherwise the server's object.
// "errno" 0, 110000 and 140001 go to the completion block (the upload and
// most families narrow this), everything else to the error block.
//
// Threads: call on the main thread. Answers are handled as operations of
// loginQueue; the signed frame switches synchronously to the main thread
// before it parses, so blocks run there, each at most once. The device-token
// family stores its token and account on the queue's thread and calls its
// blocks on main. clearAllRequest: no block of a request sent before it runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kits/account/PEXOLib/Classes/PEXOBlocks.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginModel.h"
#include "kits/account/PEXOLib/Classes/PEXOServiceSupport.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/value.h"

namespace platform::network {
class URLLoadHandle;
class URLRequest;
}  // namespace platform::network

class PEXOLoginService : public std::enable_shared_from_this<PEXOLoginService> {
 public:
  using Value = platform::foundation::Value;
  using Bytes = platform::foundation::Bytes;
  using VoiceInfoBlock = std::function<void(std::shared_ptr<PEXOVoiceInfo>)>;

  PEXOLoginService() = default;
  PEXOLoginService(const PEXOLoginService&) = delete;
  PEXOLoginService& operator=(const PEXOLoginService&) = delete;

  // ---- frame
  std::shared_ptr<platform::foundation::OperationQueue> loginQueue();
  void setLoginQueue(std::shared_ptr<platform::foundation::OperationQueue> queue);
  // <kit folder>/pexo/login_cert.cer unless set.
  std::string certPath();
  void setCertPath(const std::string& path);

  void postRequestWithURL_params_onCompletion_onError(const std::string& url, const Value& params,
                                                      PEXODictBlock completion, PEXODictBlock error);
  void postRequestWithURL_params_needSignature_onCompletion_onError(const std::string& url, const Value& params,
                                                                    bool needSignature, PEXODictBlock completion,
                                                                    PEXODictBlock error);
  // Signed multipart POST of one image (subtype: "png", ...); only "errno" 0 succeeds.
  void postFileWithURL_fileData_mimeType_params_onCompletion_onError(const std::string& url, const Bytes& fileData,
                                                                     const std::string& mimeType, const Value& params,
                                                                     PEXODictBlock completion, PEXODictBlock error);
  // "k=v&" for every key in byte order, values raw.
  static std::string genSig(const Value& params);
  // A copy of params with "sig" = MD5(genSig + "sign_key=" + appkey).
  static Value signedParams(const Value& params, const std::string& appkey);
  // "k=v" pairs joined by "&", in the dictionary's order, both sides urlEncode'd.
  static Bytes encodeDictionary(const Value& params);
  // The text through its last "}"; nothing for a missing text, one shorter
  // than 2 characters or one without "}".
  static std::optional<std::string> trim4JSON(const std::optional<std::string>& text);
  // Runs block now when the certificate file exists; otherwise fetches it on
  // a global queue and then runs block on the main thread (whatever the fetch gave).
  void certFilterOnCompletion(std::function<void()> block);
  void clearAllRequest();

  // ---- results (posted on the calling thread)
  void loginWithLoginModel(const std::shared_ptr<PEXOLoginModel>& model);
  void unsharedLoginWithLoginModel(const std::shared_ptr<PEXOLoginModel>& model);
  void fillUnameWithLoginModel(const std::shared_ptr<PEXOLoginModel>& model);
  bool logout(const std::shared_ptr<PEXOLoginModel>& model);
  Value readLoginActionInfoByUid(const std::string& uid);
  bool saveLoginActionInfo(const Value& info);
  static std::string getVoiceAESKey();

  // ---- forwarded to the enhanced login manager
  void reloginWithUsername_password_success_failure(const std::string& username, const std::string& password,
                                                    PEXOModelBlock success, PEXOErrorBlock failure);
  void getDpassWithMobile_success_failure(const std::string& mobile, PEXODictBlock success, PEXOErrorBlock failure);
  void loginWithMobile_dpass_success_failure(const std::string& mobile, const std::string& dpass,
                                             PEXOModelBlock success, PEXOErrorBlock failure);
  std::string getUpwardSMSContentForRegister();
  void registerBySendSMS_timeout_success_failure(const std::string& sms, double timeout, PEXOModelBlock success,
                                                 PEXOErrorBlock failure);

  // ---- device token (device host; "error_code" absent or 0 is success)
  void loginWithDeviceIdOnCompletion_onError(PEXODictBlock completion, PEXODictBlock error);
  void loginWithDeviceToken_onCompletion_onError(const std::string& token, PEXODictBlock completion,
                                                 PEXODictBlock error);
  void registerAndLoginByDeviceOnCompletion_onError(PEXODictBlock completion, PEXODictBlock error);
  void forceRegisterByDeviceWithInfo_onCompletion_onError(const Value& info, PEXODictBlock completion,
                                                          PEXODictBlock error);
  void clearLoginDeviceToken();
  bool modelFromDeviceLogin(const std::shared_ptr<PEXOLoginModel>& model);

  // ---- relogin and dynamic password
  bool loginGetDypassWithPhoneNumber_onCompletion_onError(const std::string& phone, PEXODictBlock completion,
                                                          PEXODictBlock error);
  // When "userinfo" cannot be made the error block gets {"errno": -702, ...}.
  bool loginWithDypass_phoneNumber_onCompletion_onError(const std::string& dpass, const std::string& phone,
                                                        PEXODictBlock completion, PEXODictBlock error);
  bool reloginWithUid_onCompletion_error(const std::string& uid, PEXOVoidBlock completion, PEXOVoidBlock error);
  void reloginWithUid_success_failure(const std::string& uid, PEXOModelBlock success, PEXOErrorBlock failure);
  bool loginWithUid_encryptedPass_onCompletion_onError(const std::string& uid, const std::string& encryptedPass,
                                                       PEXODictBlock completion, PEXODictBlock error);

  // ---- QR code and WeChat
  bool confirmLoginWithAppToPCWithCmd_sign_onCompletion_onError(const std::string& cmd, const std::string& sign,
                                                                PEXODictBlock completion, PEXODictBlock error);
  bool loginFromAppToPCwithLoginModel_cmd_sign_onCompletion_onError(const std::shared_ptr<PEXOLoginModel>& model,
                                                                    const std::string& cmd, const std::string& sign,
                                                                    PEXODictBlock completion, PEXODictBlock error);
  bool loginFromPCToAppWithCmd_sign_onCompletion_onError(const std::string& cmd, const std::string& sign,
                                                         PEXODictBlock completion, PEXODictBlock error);
  void getMkeyWithWeiXinAppId_scope_bindType_OnCompletion_onError(const std::string& appId, const std::string& scope,
                                                                  const std::string& bindType,
                                                                  PEXODictBlock completion, PEXODictBlock error);

  // ---- account centre
  bool fillUname_loginModel_onCompletion_onError(const std::string& uname,
                                                 const std::shared_ptr<PEXOLoginModel>& model,
                                                 PEXODictBlock completion, PEXODictBlock error);
  bool uploadPortrait_mimeType_loginModel_onCompletion_onError(const Bytes& image, const std::string& mimeType,
                                                               const std::shared_ptr<PEXOLoginModel>& model,
                                                               PEXODictBlock completion, PEXODictBlock error);
  bool getPortraitInfo_onCompletion_onError(const std::shared_ptr<PEXOLoginModel>& model, PEXODictBlock completion,
                                            PEXODictBlock error);
  bool getUserInfo_onCompletion_onError(const std::string& ksuss, PEXODictBlock completion, PEXODictBlock error);
  // Needs a non-empty ksuss, a ptoken (it may be empty, as in a complete
  // model) and a non-empty application name; else NO and nothing is sent.
  bool syncLoginModelWithKsuss_ptoken_app_onCompletion_onError(const std::string& ksuss, const PEXOText& ptoken,
                                                               const PEXOText& app, PEXODictBlock completion,
                                                               PEXODictBlock error);
  // {"result": Base64} to completion; {"errno": -702, ...} to error when
  // nothing could be encrypted.
  bool ksRSAEncrypt_onCompletion_onError(const std::string& text, PEXODictBlock completion, PEXODictBlock error);
  void getUserHistoricalAvatarWithKsuss_count_onCompletion_onError(const std::string& ksuss, unsigned count,
                                                                   PEXODictBlock completion, PEXODictBlock error);
  void getHotAvatarListWithKsuss_onCompletion_onError(const std::string& ksuss, PEXODictBlock completion,
                                                      PEXODictBlock error);
  void setHotAvatarWithKsuss_serie_number_onCompletion_onError(const std::string& ksuss, const std::string& serie,
                                                               unsigned number, PEXODictBlock completion,
                                                               PEXODictBlock error);

  // ---- voice print
  bool getVoiceUidWithUserName_isPhone_isMerge_onCompletion_onError(const std::string& username, bool isPhone,
                                                                    bool isMerge, PEXODictBlock completion,
                                                                    PEXODictBlock error);
  bool getVoiceUidWithKsuss_onCompletion_onError(const std::string& ksuss, PEXODictBlock completion,
                                                 PEXODictBlock error);
  bool signUpWithVoiceHash_authsid_ksuss_isNewUser_onCompletion_onError(const std::string& voiceHash,
                                                                        const std::string& authsid,
                                                                        const std::string& ksuss, bool isNewUser,
                                                                        PEXODictBlock completion, PEXODictBlock error);
  bool loginWithVoiceHash_encryptedId_onCompletion_onError(const std::string& voiceHash, const std::string& encryptedId,
                                                           PEXODictBlock completion, PEXODictBlock error);
  void getVoiceUidWithKsuss_success_failure(const std::string& ksuss, VoiceInfoBlock success, PEXOErrorBlock failure);
  void getVoiceUidWithUserName_isPhone_isMerge_success_failure(const std::string& username, bool isPhone,
                                                               bool isMerge, VoiceInfoBlock success,
                                                               PEXOErrorBlock failure);
  void signUpWithVoiceHash_authsid_ksuss_isNewUser_success_failure(const std::string& voiceHash,
                                                                   const std::string& authsid,
                                                                   const std::string& ksuss, bool isNewUser,
                                                                   PEXOModelBlock success, PEXOErrorBlock failure);
  void loginWithVoiceHash_encryptedId_success_failure(const std::string& voiceHash, const std::string& encryptedId,
                                                      PEXOModelBlock success, PEXOErrorBlock failure);
  void updateVoiceLuckNumber_ksuss_success_failure(int64_t luckNumber, const std::string& ksuss,
                                                   PEXOVoidBlock success, PEXOErrorBlock failure);

 private:
  enum class Success { Frame, ZeroOnly };
  void send(const platform::network::URLRequest& request, Success success, PEXODictBlock completion,
            PEXODictBlock error);
  // Device family: the body on the queue's thread (nothing without an
  // answer). handle hands its blocks to main through deliver, which runs a
  // block only while no clearAllRequest came after the request was sent.
  using Deliver = std::function<void(const std::function<void()>&)>;
  void sendDevice(const std::string& url, const std::string& body, double timeout,
                  std::function<void(std::optional<Bytes>, const Deliver& deliver)> handle);
  void postZeroOnly(const std::string& url, const Value& params, bool sign, PEXODictBlock completion,
                    PEXODictBlock error);
  void storeDeviceLogin(const Value& answer, const std::string& token);
  void voiceIdentity(Value params, PEXODictBlock completion, PEXODictBlock error);
  Value voiceIdentityParams(const std::string& cuid, const std::string& username, bool isPhone, bool isMerge);
  Value voiceKsussParams(const std::string& cuid, const std::string& ksuss);
  void newerVoiceIdentity(Value params, VoiceInfoBlock success, PEXOErrorBlock failure);

  std::mutex mu_;  // guards loginQueue_, certPath_
  std::shared_ptr<platform::foundation::OperationQueue> loginQueue_;
  std::string certPath_;
  PEXORequestTracker requests_;
};
