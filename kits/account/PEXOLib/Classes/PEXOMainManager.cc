#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"

#include "kits/account/PEXOLib/Classes/PEXOLoginService.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "kits/account/PEXOLib/Classes/PEXORegisterService.h"
#include "kits/account/PEXOLib/Classes/PEXOUtils.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"

namespace fnd = platform::foundation;
using fnd::Settings;
using fnd::Value;

namespace {

// A seat of a later service: the handler, swapped under its own lock and
// called without it.
template <typename Fn>
struct Seat {
  std::mutex mu;
  Fn fn;
  void set(Fn f) {
    std::lock_guard lock(mu);
    fn = std::move(f);
  }
  Fn get() {
    std::lock_guard lock(mu);
    return fn;
  }
};

Seat<std::function<void()>>& starter() {
  static auto* seat = new Seat<std::function<void()>>;
  return *seat;
}
Seat<std::function<void(std::shared_ptr<PEXOLoginModel>)>>& loginHandler() {
  static auto* seat = new Seat<std::function<void(std::shared_ptr<PEXOLoginModel>)>>;
  return *seat;
}
Seat<std::function<void()>>& clearAllRequestHandler() {
  static auto* seat = new Seat<std::function<void()>>;
  return *seat;
}
Seat<std::function<void()>>& syncCachePageHandler() {
  static auto* seat = new Seat<std::function<void()>>;
  return *seat;
}
Seat<std::function<void()>>& clearCachePageHandler() {
  static auto* seat = new Seat<std::function<void()>>;
  return *seat;
}

// The notification's model as the store keeps it, and as the host receives it.
std::shared_ptr<PEXOTOLoginModel> transferModelOf(const fnd::Notification& n) {
  if (auto t = n.objectAs<PEXOTOLoginModel>()) return t;
  return PEXOUtils::transferLoginModelFromAPIModel(n.objectAs<PEXOLoginModel>());
}
std::shared_ptr<PEXOLoginModel> apiModelOf(const fnd::Notification& n) {
  if (auto t = n.objectAs<PEXOTOLoginModel>()) return PEXOUtils::apiModelFromTransferLoginModel(t);
  auto m = n.objectAs<PEXOLoginModel>();
  return m ? m->copy() : nullptr;
}

bool filled(const PEXOText& t) { return t && !t->empty(); }

std::vector<std::shared_ptr<PEXOLoginModel>> apiModels(const PEXOLoginShareService::Models& models) {
  std::vector<std::shared_ptr<PEXOLoginModel>> out;
  for (const auto& m : models) out.push_back(PEXOUtils::apiModelFromTransferLoginModel(m));
  return out;
}

}  // namespace

std::shared_ptr<PEXOMainManager> PEXOMainManager::sharedManager() {
  // Never destroyed: jobs still running while the process exits use it.
  static auto* instance = [] {
    auto m = std::make_shared<PEXOMainManager>();
    m->observeResults();
    m->syncPageQueue_->async([] {
      if (auto fn = syncCachePageHandler().get()) fn();
    });
    return new std::shared_ptr<PEXOMainManager>(m);
  }();
  return *instance;
}

PEXOMainManager::PEXOMainManager() : syncPageQueue_(fnd::DispatchQueue::createSerial("com.kestu.pexo.page.cache")) {}

void PEXOMainManager::setConfigurationSyncStarter(std::function<void()> fn) { starter().set(std::move(fn)); }
void PEXOMainManager::setLoginWithLoginModelHandler(std::function<void(std::shared_ptr<PEXOLoginModel>)> fn) {
  loginHandler().set(std::move(fn));
}
void PEXOMainManager::setClearAllRequestHandler(std::function<void()> fn) { clearAllRequestHandler().set(std::move(fn)); }
void PEXOMainManager::setSyncCachePageHandler(std::function<void()> fn) { syncCachePageHandler().set(std::move(fn)); }
void PEXOMainManager::setClearCachePageHandler(std::function<void()> fn) { clearCachePageHandler().set(std::move(fn)); }

// ---- configuration

void PEXOMainManager::setEnvironmentType(int type) {
  std::call_once(environmentOnce_, [&] {
    environmentType_.store(type);
    configurationStepDone();
  });
}

std::string PEXOMainManager::tpl() const {
  std::lock_guard lock(mu_);
  return tpl_;
}

void PEXOMainManager::setTpl(const std::string& tpl) {
  std::call_once(tplOnce_, [&] {
    {
      std::lock_guard lock(mu_);
      tpl_ = tpl;
    }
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
  if (auto fn = starter().get()) fn();
}

std::string PEXOMainManager::deviceIdEncryptKey() const {
  if (!deviceIdEncryptKey_.empty()) return deviceIdEncryptKey_;
  return Settings::stringForKey("PEXO_DEVICE_ID_ENCRYPT_KEY_DEFAULT");
}

std::string PEXOMainManager::packageSign() const {
  if (!packageSign_.empty()) return packageSign_;
  return Settings::stringForKey("PEXO_PACKAGE_SIGN_DEFAULT");
}

PEXOText PEXOMainManager::inputPlaceholderPhoneNumber() const {
  if (!inputPlaceholderPhoneNumber_) return std::nullopt;
  // "^1\d{10}$": a "1" and ten decimal digits of any script.
  std::u32string trimmed = fnd::text::utf8ToCodePoints(fnd::text::trimWhitespaceAndNewlines(*inputPlaceholderPhoneNumber_));
  if (trimmed.size() != 11 || trimmed[0] != U'1') return std::nullopt;
  for (char32_t c : trimmed.substr(1))
    if (!fnd::text::isDecimalDigit(c)) return std::nullopt;
  return inputPlaceholderPhoneNumber_;
}

std::string PEXOMainManager::fastRegSMSChannel() {
  if (fastRegSMSChannel_.empty()) {
    std::string configured = fnd::UserDefaults::standard()->stringForKey("pexo_fast_reg_sms_num");
    fastRegSMSChannel_ = configured.empty() ? Settings::stringForKey("PEXO_FAST_REG_SMS_NUMBER_DEFAULT") : configured;
  }
  return fastRegSMSChannel_;
}

bool PEXOMainManager::cacheEnabled() const {
  Value status = fnd::UserDefaults::standard()->objectForKey("pexo_cache_status");
  if (status.isNull()) return true;
  return status["cache"]["enabled"].boolValue();
}

std::shared_ptr<PEXOMainManagerDelegate> PEXOMainManager::delegate() const {
  std::lock_guard lock(mu_);
  return delegate_.lock();
}

void PEXOMainManager::setDelegate(std::weak_ptr<PEXOMainManagerDelegate> delegate) {
  std::lock_guard lock(mu_);
  delegate_ = std::move(delegate);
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

void PEXOMainManager::setSilentShareOnUpgrade(bool flag) {
  silentShareOnUpgrade_ = flag;
  auto defaults = fnd::UserDefaults::standard();
  std::string version = fnd::Bundle::main()->objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue();
  std::string versionKey = "PEXO_Run_Once_Each_Version_Key" + version;
  if (!defaults->boolForKey(versionKey) && flag) {
    defaults->setBool_forKey(false, "pexo_select_share_model_on_key");
    std::string previous = defaults->stringForKey("PEXO_Run_Once_Previous_Version_Key");
    if (!previous.empty()) defaults->removeObjectForKey(previous);
    defaults->setObject_forKey(Value(versionKey), "PEXO_Run_Once_Previous_Version_Key");
  }
  defaults->setBool_forKey(true, versionKey);
  defaults->synchronize();
}

void PEXOMainManager::resetSilentShareLogin() {
  auto defaults = fnd::UserDefaults::standard();
  defaults->setBool_forKey(false, "pexo_select_share_model_on_key");
  defaults->synchronize();
}

// ---- services

std::shared_ptr<PEXOLoginShareService> PEXOMainManager::loginShareService() {
  std::call_once(shareServiceOnce_, [this] { loginShareService_ = PEXOLoginShareService::sharedInstance(); });
  return loginShareService_;
}

std::shared_ptr<PEXOLoginService> PEXOMainManager::loginService() {
  std::call_once(loginServiceOnce_, [this] { loginService_ = std::make_shared<PEXOLoginService>(); });
  return loginService_;
}

std::shared_ptr<PEXORegisterService> PEXOMainManager::registerService() {
  std::call_once(registerServiceOnce_, [this] { registerService_ = std::make_shared<PEXORegisterService>(); });
  return registerService_;
}

void PEXOMainManager::clearAllRequest() {
  if (auto fn = clearAllRequestHandler().get()) return fn();
  loginService()->clearAllRequest();
}

void PEXOMainManager::loginWithLoginModel(const std::shared_ptr<PEXOLoginModel>& model) {
  if (auto fn = loginHandler().get()) return fn(model);
  loginService()->loginWithLoginModel(model);
}

void PEXOMainManager::clearCachePage() {
  if (auto fn = clearCachePageHandler().get()) fn();
}

// ---- accounts

std::shared_ptr<PEXOLoginModel> PEXOMainManager::currentLoginModel() {
  return PEXOUtils::apiModelFromTransferLoginModel(loginShareService()->readCurrentLoginModel());
}

std::vector<std::shared_ptr<PEXOLoginModel>> PEXOMainManager::localLoginModelList() {
  return apiModels(loginShareService()->readLocalLoginModelList());
}

std::optional<std::vector<std::shared_ptr<PEXOLoginModel>>> PEXOMainManager::sharedLoginModelList() {
  if (loginShareMode() == 0) return std::nullopt;
  return apiModels(loginShareService()->readSharedLoginModels());
}

void PEXOMainManager::clearAllSharedLoginModels() {
  auto list = sharedLoginModelList();
  if (!list) return;
  for (const auto& m : *list) loginShareService()->removeSharedLoginModel(PEXOUtils::transferLoginModelFromAPIModel(m));
}

std::optional<std::string> PEXOMainManager::deviceToken() { return loginShareService()->readDeviceToken(); }

Value PEXOMainManager::getCookiesAuthorizedDomainList() const {
  return fnd::UserDefaults::standard()->objectForKey("pexo_cookies_authorized_domains");
}

// ---- results

void PEXOMainManager::observeResults() {
  auto center = fnd::NotificationCenter::defaultCenter();
  auto self = shared_from_this();
  center->addObserver(self, &PEXOMainManager::loginSucceed, kLoginSucceedNotification);
  center->addObserver(self, &PEXOMainManager::unsharedLoginSucceed, kUnsharedLoginSucceedNotification);
  center->addObserver(self, &PEXOMainManager::loginFail, kLoginFailNotification);
  center->addObserver(self, &PEXOMainManager::fillUnameSucceed, kFillUnameSucceedNotification);
  center->addObserver(self, &PEXOMainManager::oauthLoginSucceed, kOauthLoginNotification);
  center->addObserver(self, &PEXOMainManager::registVerifiedSucceed, kRegistVerifiedNotification);
  center->addObserver(self, &PEXOMainManager::logoutSucceed, kLogOutNotification);
}

void PEXOMainManager::persistentModel(const std::shared_ptr<PEXOTOLoginModel>& model, bool keepDeviceMark) {
  auto store = loginShareService();
  store->addLocalLoginModel(model);
  store->saveCurrentLoginModel(model);
  int mode = loginShareMode();
  if (mode != 0) store->addSharedLoginModel(model);
  if (mode == 2) store->saveSilenceLoginModel(model);
  if (!keepDeviceMark) PEXODeviceLoginMap::unregisterLoginModel(model);
}

void PEXOMainManager::tell(DelegateCall call, const fnd::Notification& n) {
  if (auto d = delegate()) ((*d).*call)(*this, apiModelOf(n));
}

void PEXOMainManager::loginSucceed(const fnd::Notification& n) {
  persistentModel(transferModelOf(n), n.userInfo[kPEXODeviceLoginKey].boolValue());
  tell(&PEXOMainManagerDelegate::pexoManager_didLoginSucceed, n);
}

void PEXOMainManager::unsharedLoginSucceed(const fnd::Notification& n) {
  loginShareService()->updateCurrentLoginModel(transferModelOf(n));
  tell(&PEXOMainManagerDelegate::pexoManager_didLoginSucceed, n);
}

void PEXOMainManager::loginFail(const fnd::Notification& n) { tell(&PEXOMainManagerDelegate::pexoManager_didLoginFail, n); }

void PEXOMainManager::fillUnameSucceed(const fnd::Notification& n) {
  persistentModel(transferModelOf(n));
  tell(&PEXOMainManagerDelegate::pexoManager_didFillUnameSucceed, n);
}

void PEXOMainManager::oauthLoginSucceed(const fnd::Notification& n) {
  persistentModel(transferModelOf(n));
  tell(&PEXOMainManagerDelegate::pexoManager_didOauthLoginSucceed, n);
}

void PEXOMainManager::registVerifiedSucceed(const fnd::Notification& n) {
  persistentModel(transferModelOf(n));
  tell(&PEXOMainManagerDelegate::pexoManager_didRegistVerified, n);
}

void PEXOMainManager::logoutSucceed(const fnd::Notification& n) {
  auto model = transferModelOf(n);
  if (!model || !filled(model->uid) || !filled(model->ksuss) || !filled(model->displayname)) return;
  auto store = loginShareService();
  store->removeCurrentLoginModel();
  store->removeLocalLoginModel(model);
  if (loginShareMode() != 0) store->removeSharedLoginModel(model);
  // The relogin's encrypted password goes with the session.
  store->removeLoginActionInfoByUid(*model->uid);
  store->openSelectShareMode();
  tell(&PEXOMainManagerDelegate::pexoManager_didLogOut, n);
}
