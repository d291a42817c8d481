// The account kit's one entry: its configuration, set by the host
// application at start-up and read by every part of the kit; the accounts
// of each sign-in result, kept through the shared login store and handed to
// the delegate; the addresses of the kit's web pages.
//
// Threads: configure and read the page flags on the main thread. The
// once-only setters, tpl, environmentType, loginShareMode, the delegate and
// the store queries are safe from any thread (the kit reads them on its
// queues). Result notifications are handled on the posting thread.
//
// sharedManager() is created on first use and never destroyed.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kits/account/PEXOLib/Classes/PEXOLoginModel.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/value.h"

class PEXOMainManager;
class PEXOLoginShareService;
class PEXOLoginService;
class PEXORegisterService;

// The results the host application receives. The first six are required;
// the last two have empty defaults.
class PEXOMainManagerDelegate {
 public:
  virtual ~PEXOMainManagerDelegate() = default;
  virtual void pexoManager_didLoginSucceed(PEXOMainManager& manager, std::shared_ptr<PEXOLoginModel> model) = 0;
  // model is empty when the failure carried none.
  virtual void pexoManager_didLoginFail(PEXOMainManager& manager, std::shared_ptr<PEXOLoginModel> model) = 0;
  virtual void pexoManager_didFillUnameSucceed(PEXOMainManager& manager, std::shared_ptr<PEXOLoginModel> model) = 0;
  virtual void pexoManager_didRegistVerified(PEXOMainManager& manager, std::shared_ptr<PEXOLoginModel> model) = 0;
  virtual void pexoManager_didOauthLoginSucceed(PEXOMainManager& manager, std::shared_ptr<PEXOLoginModel> model) = 0;
  virtual void pexoManager_didLogOut(PEXOMainManager& manager, std::shared_ptr<PEXOLoginModel> model) = 0;
  // After a silent sign-in with another application's account; on the main
  // thread. options: {"sourceAppName": app} or null.
  virtual void pexoManager_silenceLoginSucceedWithOptions(PEXOMainManager&, const platform::foundation::Value&) {}
  virtual void pexoManager_beforeLoginSucceed(PEXOMainManager&, std::shared_ptr<PEXOLoginModel>) {}
};

// Names of the result notifications; the object is a login model of either class.
inline constexpr const char* kLoginSucceedNotification = "kLoginSucceedNotification";
inline constexpr const char* kUnsharedLoginSucceedNotification = "kUnsharedLoginSucceedNotification";
inline constexpr const char* kLoginFailNotification = "kLoginFailNotification";
inline constexpr const char* kFillUnameSucceedNotification = "kFillUnameSucceedNotification";
inline constexpr const char* kOauthLoginNotification = "kOauthLoginNotification";
inline constexpr const char* kRegistVerifiedNotification = "kRegistVerifiedNotification";
inline constexpr const char* kLogOutNotification = "kLogOutNotification";
// User-info key of a "kLoginSucceedNotification" of a device-token login
// (true): the account keeps its device-login mark.
inline constexpr const char* kPEXODeviceLoginKey = "pexo_device_login";

class PEXOMainManager : public std::enable_shared_from_this<PEXOMainManager> {
 public:
  // The process's instance, made on first call: it observes the result
  // notifications and queues the page-cache warm-up on syncPageQueue.
  static std::shared_ptr<PEXOMainManager> sharedManager();

  // Seats that the kit's later services fill (each empty until then):
  // the remote configuration job, run once when the second of setTpl /
  // setEnvironmentType first runs;
  static void setConfigurationSyncStarter(std::function<void()> starter);
  // a stand-in for the login service's sign-in with a model and its cancel
  // of every request (tests; while unset, the login service answers);
  static void setLoginWithLoginModelHandler(std::function<void(std::shared_ptr<PEXOLoginModel>)> handler);
  static void setClearAllRequestHandler(std::function<void()> handler);
  // the page cache's load of stored pages (queued at creation; run if set
  // by then) and its clearing.
  static void setSyncCachePageHandler(std::function<void()> handler);
  static void setClearCachePageHandler(std::function<void()> handler);

  PEXOMainManager();
  PEXOMainManager(const PEXOMainManager&) = delete;
  PEXOMainManager& operator=(const PEXOMainManager&) = delete;

  // ---- configuration
  // 1 online, 2 and 3 the test environments. Only the first call counts.
  int environmentType() const { return environmentType_.load(); }
  void setEnvironmentType(int type);
  // Product template. Only the first call counts.
  std::string tpl() const;
  void setTpl(const std::string& tpl);

  const std::string& appid() const { return appid_; }
  void setAppid(const std::string& v) { appid_ = v; }
  const std::string& imei() const { return imei_; }
  void setImei(const std::string& v) { imei_ = v; }
  // Signing secret of the account service.
  const std::string& appkey() const { return appkey_; }
  void setAppkey(const std::string& v) { appkey_ = v; }
  // The set key, else the kit's default setting "PEXO_DEVICE_ID_ENCRYPT_KEY_DEFAULT".
  std::string deviceIdEncryptKey() const;
  void setDeviceIdEncryptKey(const std::string& v) { deviceIdEncryptKey_ = v; }
  // The set value, else the setting "PEXO_PACKAGE_SIGN_DEFAULT".
  std::string packageSign() const;
  void setPackageSign(const std::string& v) { packageSign_ = v; }
  const std::string& appName() const { return appName_; }
  void setAppName(const std::string& v) { appName_ = v; }
  // The kit's version and the voice-print product.
  std::string version() const { return "6.11.0"; }
  std::string voiceProductId() const { return "2048"; }
  // 0 no sharing, 2 silent, 3 with a choice.
  int loginShareMode() const { return loginShareMode_.load(); }
  void setLoginShareMode(int mode) { loginShareMode_.store(mode); }
  bool webNavigationBarHidden() const { return webNavigationBarHidden_; }
  void setWebNavigationBarHidden(bool hidden) { webNavigationBarHidden_ = hidden; }

  // Page flags and texts of the web pages (main thread).
  int shareBindMode = 0;
  bool deviceIdLoginForceReg = false;
  bool oldDeviceTokenEnabled = false;
  bool loginOptionHidden = false;
  bool showFastRegLink = false;
  bool quickUserLogin = false;
  bool quickUserSignUp = false;
  bool showQuickLogin = false;
  PEXOText quickLoginUserName;
  bool voicePrintLogining = false;
  PEXOText fastRegText;
  bool showRegLink = true;
  bool showIPlayout = false;
  PEXOText skinUrl;
  bool showLoginLink = false;
  bool showSMSLoginLink = false;
  bool simplifyAccountNomailization = false;
  bool isOauthForceLogin = true;
  bool connect = false;
  bool quickCallbackAfterExecuteBind = true;
  bool showVorNelLogin = false;
  bool showVorNelRegTip = false;
  bool supportNoPwdRegister = false;
  bool showThirdLoginOnSMSLogin = false;
  bool handleBindMobileConflict = false;

  // The stored text when, trimmed, it is eleven digits starting with 1.
  PEXOText inputPlaceholderPhoneNumber() const;
  void setInputPlaceholderPhoneNumber(PEXOText v) { inputPlaceholderPhoneNumber_ = std::move(v); }
  // The set number, else the remote configuration's, else the setting
  // "PEXO_FAST_REG_SMS_NUMBER_DEFAULT"; kept once found.
  std::string fastRegSMSChannel();
  void setFastRegSMSChannel(const std::string& v) { fastRegSMSChannel_ = v; }
  // Whether the web view may use the offline pages: the page cache's stored
  // status, YES while there is none.
  bool cacheEnabled() const;
  void setCacheEnabled(bool) {}

  std::shared_ptr<PEXOMainManagerDelegate> delegate() const;
  void setDelegate(std::weak_ptr<PEXOMainManagerDelegate> delegate);

  // Calls neither block: the configuration is fetched by the job the
  // once-only setters start.
  void syncCacheOnCompletion_error(std::function<void()> completion,
                                   std::function<void(const std::string&)> error);

  // Social sign-in options shown on the login page, in the order added.
  const std::vector<std::string>& optionList() const { return optionList_; }
  void clearLoginOptions() { optionList_.clear(); }
  // Appends the type of index 0..9 of optionTypeList; other indexes add nothing.
  void addLoginOption(int index);
  static const std::vector<std::string>& optionTypeList();
  // Once per application version with the flag set: silent sharing is allowed again.
  bool silentShareOnUpgrade() const { return silentShareOnUpgrade_; }
  void setSilentShareOnUpgrade(bool flag);
  void resetSilentShareLogin();

  // ---- services
  std::shared_ptr<PEXOLoginShareService> loginShareService();
  // Made on first use and kept (main thread).
  std::shared_ptr<PEXOLoginService> loginService();
  std::shared_ptr<PEXORegisterService> registerService();
  // Cancels every pending request of the login service.
  void clearAllRequest();
  // Posts the login result of the model through the login service.
  void loginWithLoginModel(const std::shared_ptr<PEXOLoginModel>& model);
  void clearCachePage();
  const std::shared_ptr<platform::foundation::DispatchQueue>& syncPageQueue() const { return syncPageQueue_; }

  // ---- accounts (any thread)
  std::shared_ptr<PEXOLoginModel> currentLoginModel();
  std::vector<std::shared_ptr<PEXOLoginModel>> localLoginModelList();
  // Nothing in share mode 0.
  std::optional<std::vector<std::shared_ptr<PEXOLoginModel>>> sharedLoginModelList();
  void clearAllSharedLoginModels();
  std::optional<std::string> deviceToken();
  platform::foundation::Value getCookiesAuthorizedDomainList() const;

  // ---- page addresses (the current values at each call)
  std::string mainLoginUrl() const;
  std::string smsLoginUrl() const;
  std::string enhancedShareLoginURL() const;
  std::string mainRegistUrl() const;
  std::string forgetPwdUrl() const;
  std::string getOauthUrl(int network) const;
  std::string sinaLoginUrl() const { return getOauthUrl(2); }
  std::string qqLoginUrl() const { return getOauthUrl(15); }
  std::string qqWeiboLoginUrl() const { return getOauthUrl(4); }
  std::string renrenLoginUrl() const { return getOauthUrl(1); }
  // Nothing outside environments 1 to 3.
  std::optional<std::string> sinaSSOLoginUrl() const;
  std::optional<std::string> weixinLoginURLString() const;
  std::string changePasswordUrl() const;
  std::string bindMobileUrl() const;
  std::string bindEmailUrl() const;
  std::string rebindMobileUrl() const;
  std::string rebindEmailUrl() const;
  std::string unbindMobileUrl() const;
  std::string unbindEmailUrl() const;
  std::string normalizeAccountUrl() const;
  std::string accountRecordIndexUrl() const;
  std::string enforceBindingURLWithToken_adtext_adhref_returnURL(const std::string& token, const PEXOText& adtext,
                                                                 const PEXOText& adhref, const std::string& returnURL) const;
  std::string accountBindingURLWithToken_adtext_adhref_returnURL(const std::string& token, const PEXOText& adtext,
                                                                 const PEXOText& adhref, const std::string& returnURL) const;
  std::string getAuthWidgetUrlWithToken_returnURL(const std::string& token, const std::string& returnURL) const;
  std::string qrcodeLoginApp2PcUrl() const;
  std::string qrcodeLoginPc2AppUrl() const;

 private:
  void configurationStepDone();
  void observeResults();
  void loginSucceed(const platform::foundation::Notification& n);
  void unsharedLoginSucceed(const platform::foundation::Notification& n);
  void loginFail(const platform::foundation::Notification& n);
  void fillUnameSucceed(const platform::foundation::Notification& n);
  void oauthLoginSucceed(const platform::foundation::Notification& n);
  void registVerifiedSucceed(const platform::foundation::Notification& n);
  void logoutSucceed(const platform::foundation::Notification& n);
  // keepDeviceMark: a device-token login, whose account stays marked.
  void persistentModel(const std::shared_ptr<PEXOTOLoginModel>& model, bool keepDeviceMark = false);
  using DelegateCall = void (PEXOMainManagerDelegate::*)(PEXOMainManager&, std::shared_ptr<PEXOLoginModel>);
  void tell(DelegateCall call, const platform::foundation::Notification& n);

  // Page address steps.
  std::string pageUrl(const std::string& path) const;
  std::string baseInfoQuery() const;
  std::string baseQuery() const;
  std::string baseLoginUrl() const;
  std::string anchor(const std::string& given) const;
  std::string loginQueryFromStep2() const;
  std::string widgetUrl(const std::string& path, const std::string& token, const PEXOText& adtext,
                        const PEXOText& adhref, const std::string& returnURL) const;

  // Any thread.
  std::atomic<int> environmentType_{1};
  std::atomic<int> loginShareMode_{2};
  mutable std::mutex mu_;  // guards tpl_, delegate_
  std::string tpl_;
  std::weak_ptr<PEXOMainManagerDelegate> delegate_;
  std::once_flag environmentOnce_, tplOnce_, shareServiceOnce_, loginServiceOnce_, registerServiceOnce_;
  std::mutex stepMu_;
  bool tplOrEnvironmentTypeSetted_ = false;  // under stepMu_
  std::shared_ptr<PEXOLoginShareService> loginShareService_;  // set once under shareServiceOnce_
  std::shared_ptr<PEXOLoginService> loginService_;            // set once under loginServiceOnce_
  std::shared_ptr<PEXORegisterService> registerService_;      // set once under registerServiceOnce_
  std::shared_ptr<platform::foundation::DispatchQueue> syncPageQueue_;

  // Main thread.
  std::string appid_, imei_, appkey_, appName_;
  std::string deviceIdEncryptKey_, packageSign_;
  bool webNavigationBarHidden_ = false;
  PEXOText inputPlaceholderPhoneNumber_;
  std::string fastRegSMSChannel_;
  bool silentShareOnUpgrade_ = false;
  std::vector<std::string> optionList_;
};
