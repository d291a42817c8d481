#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"

#include "platform/foundation/settings.h"

using platform::foundation::Settings;

namespace {
std::mutex& starterMu() {
  static std::mutex mu;
  return mu;
}
std::function<void()>& starter() {
  static std::function<void()> fn;
  return fn;
}
}  // namespace

std::shared_ptr<PEXOMainManager> PEXOMainManager::sharedManager() {
  static std::shared_ptr<PEXOMainManager> instance = std::make_shared<PEXOMainManager>();
  return instance;
}

void PEXOMainManager::setConfigurationSyncStarter(std::function<void()> fn) {
  std::lock_guard lock(starterMu());
  starter() = std::move(fn);
}

void PEXOMainManager::setEnvironmentType(int type) {
  std::call_once(environmentOnce_, [&] {
    environmentType_ = type;
    configurationStepDone();
  });
}

void PEXOMainManager::setTpl(const std::string& tpl) {
  std::call_once(tplOnce_, [&] {
    tpl_ = tpl;
    configurationStepDone();
  });
}

void PEXOMainManager::configurationStepDone() {
  {
    std::lock_guard lock(stepMu_);
    if (!tplOrEnvironmentTypeSetted_) {
      tplOrEnvironmentTypeSetted_ = true;
      return;
    }
  }
  std::function<void()> fn;
  {
    std::lock_guard lock(starterMu());
    fn = starter();
  }
  if (fn) fn();
}

std::string PEXOMainManager::deviceIdEncryptKey() const {
  if (!deviceIdEncryptKey_.empty()) return deviceIdEncryptKey_;
  return Settings::stringForKey("PEXO_DEVICE_ID_ENCRYPT_KEY_DEFAULT");
}

std::string PEXOMainManager::packageSign() const {
  if (!packageSign_.empty()) return packageSign_;
  return Settings::stringForKey("PEXO_PACKAGE_SIGN_DEFAULT");
}

void PEXOMainManager::syncCacheOnCompletion_error(std::function<void()>,
                                                  std::function<void(const std::string&)>) {}

const std::vector<std::string>& PEXOMainManager::optionTypeList() {
  static const std::vector<std::string> kTypes = {"tsina",        "tsina_sso",   "tqq",
                                                  "qzone",        "qr_app_login", "device_login",
                                                  "renren",       "sarvo_login", "voice_login",
                                                  "tweixin_sso"};
  return kTypes;
}

void PEXOMainManager::addLoginOption(int index) {
  const auto& types = optionTypeList();
  if (index < 0 || index >= static_cast<int>(types.size())) return;
  optionList_.push_back(types[static_cast<size_t>(index)]);
}
