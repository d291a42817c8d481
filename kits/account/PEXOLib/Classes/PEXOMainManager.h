// The account kit's one entry: its configuration, set by the host
// application at start-up and read by every part of the kit.
//
// Main thread, except the once-only setters, which are safe from any thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class PEXOMainManager {
 public:
  // The process's instance, made on first call.
  static std::shared_ptr<PEXOMainManager> sharedManager();

  // The seat of the kit's remote configuration job: run once, when the
  // second of setTpl / setEnvironmentType first runs. Empty until the kit's
  // cache service installs itself.
  static void setConfigurationSyncStarter(std::function<void()> starter);

  PEXOMainManager() = default;
  PEXOMainManager(const PEXOMainManager&) = delete;
  PEXOMainManager& operator=(const PEXOMainManager&) = delete;

  // 1 online, 2 and 3 the test environments. Only the first call counts.
  int environmentType() const { return environmentType_; }
  void setEnvironmentType(int type);
  // Product template. Only the first call counts.
  const std::string& tpl() const { return tpl_; }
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
  // 0 no sharing, 2 silent, 3 with a choice.
  int loginShareMode() const { return loginShareMode_; }
  void setLoginShareMode(int mode) { loginShareMode_ = mode; }
  bool webNavigationBarHidden() const { return webNavigationBarHidden_; }
  void setWebNavigationBarHidden(bool hidden) { webNavigationBarHidden_ = hidden; }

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

 private:
  void configurationStepDone();

  int environmentType_ = 1;
  std::string tpl_;
  std::string appid_, imei_, appkey_, appName_;
  std::string deviceIdEncryptKey_, packageSign_;
  int loginShareMode_ = 2;
  bool webNavigationBarHidden_ = false;
  std::vector<std::string> optionList_;
  std::once_flag environmentOnce_, tplOnce_;
  std::mutex stepMu_;
  bool tplOrEnvironmentTypeSetted_ = false;
};
