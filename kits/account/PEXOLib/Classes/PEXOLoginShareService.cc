#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"

#include <algorithm>

#include "kits/account/PEXOLib/Classes/PEXOEncryptorAES.h"
#include "kits/account/PEXOLib/Classes/PEXOLogService.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "kits/account/PEXOLib/Classes/PEXOUtils.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/security/keychain.h"
#include "platform/ui/notifications.h"

namespace fnd = platform::foundation;
namespace sec = platform::security;
using fnd::Bytes;
using fnd::Value;
using Model = PEXOLoginShareService::Model;
using Models = PEXOLoginShareService::Models;

namespace {

constexpr const char* kUdidKey = "pexo_share_login_udid_key";
constexpr const char* kCurrentKey = "pexo_current_login_model_key";
constexpr const char* kLocalListKey = "pexo_local_login_model_list_key";
constexpr const char* kSelectShareKey = "pexo_select_share_model_on_key";

// The current model and the local list: keychain items of the own group,
// named after the user-default keys that held them before.
struct LocalValue {
  const char* defaultsKey;
  const char* service;
  const char* account;
};
constexpr LocalValue kLocalValues[] = {
    {kCurrentKey, "pexo_current_login_model_service", "pexo_current_login_model_account"},
    {kLocalListKey, "pexo_local_login_model_list_service", "pexo_local_login_model_list_account"},
};
const LocalValue& localValue(const char* key) {
  for (const auto& v : kLocalValues)
    if (std::string_view(v.defaultsKey) == key) return v;
  return kLocalValues[0];
}

constexpr const char* kActionInfoService = "pexo_share_login_action_info_service";
constexpr const char* kActionInfoAccount = "pexo_share_login_action_info_account";

constexpr const char* kShareService = "pexo_share_login_model_service";
constexpr const char* kUdidAccount = "pexo_share_login_udid_account";
constexpr const char* kModelsAccount = "pexo_share_login_model_account";
constexpr size_t kSharedMax = 5;

std::string key() { return fnd::Settings::stringForKey("PEXO_SHARE_AES_KEY"); }
std::string iv() { return fnd::Settings::stringForKey("PEXO_SHARE_AES_IV"); }

int64_t uidNumber(const PEXOText& uid) { return uid ? fnd::scanInteger(*uid) : 0; }
bool hasUid(const Model& m) { return m && m->uid && !m->uid->empty(); }
bool sameAccount(const Model& a, const Model& b) { return uidNumber(a->uid) == uidNumber(b->uid); }
bool filled(const PEXOText& t) { return t && !t->empty(); }

Models modelsOf(const Value& list) {
  Models out;
  if (!list.isArray()) return out;
  for (const Value& d : list.arrayItems())
    if (d.isDictionary())
      if (auto m = PEXOTOLoginModel::initWithDictionary(d)) out.push_back(m);
  return out;
}

Value listOf(const Models& models) {
  Value list = Value::array();
  for (const auto& m : models) list.append(m->toDictionary());
  return list;
}

// Removes the first entry of the model's account; answers whether there was one.
bool removeFirst(Models& list, const Model& model) {
  for (auto it = list.begin(); it != list.end(); ++it)
    if (sameAccount(*it, model)) {
      list.erase(it);
      return true;
    }
  return false;
}

}  // namespace

class PEXOLoginShareService::Guard {
 public:
  explicit Guard(PEXOLoginShareService* s) : s_(s) {
    s_->mu_.lock();
    ++s_->depth_;
  }
  ~Guard() {
    std::vector<std::shared_ptr<PEXOLoginModel>> told;
    if (--s_->depth_ == 0) told.swap(s_->silentLogins_);
    s_->mu_.unlock();
    for (auto& m : told) s_->handleSilenceLoginSucceed(m);
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  PEXOLoginShareService* s_;
};

std::shared_ptr<PEXOLoginShareService> PEXOLoginShareService::sharedInstance() {
  static auto* instance = [] {
    auto s = std::make_shared<PEXOLoginShareService>();
    fnd::NotificationCenter::defaultCenter()->addObserver(
        s, &PEXOLoginShareService::onForeground, platform::ui::ApplicationWillEnterForegroundNotification);
    return new std::shared_ptr<PEXOLoginShareService>(s);
  }();
  return *instance;
}

void PEXOLoginShareService::onForeground(const fnd::Notification&) { autoSilenceLogin(); }

std::string PEXOLoginShareService::teamIdentifier() {
  std::call_once(teamOnce_, [this] {
    auto keychain = sec::Keychain::shared();
    sec::KeychainQuery q;
    q.match.account = "com.wendrel.queryTeamIdentifier";
    q.match.service = "";
    q.returnAttributes = true;
    sec::KeychainItem probe;
    auto status = keychain->copyMatchingOne(q, &probe);
    if (status == sec::KeychainStatus::itemNotFound) status = keychain->add(q.match, &probe);
    if (status == sec::KeychainStatus::success) teamIdentifier_ = probe.accessGroup.substr(0, probe.accessGroup.find('.'));
    if (teamIdentifier_.empty()) teamIdentifier_ = "Q4TR7ZL2XW";
  });
  return teamIdentifier_;
}

std::string PEXOLoginShareService::accessGroup() { return teamIdentifier() + ".com.kestu.shareLoginAccount"; }

std::string PEXOLoginShareService::generateUDID() {
  std::string u = sec::uuidString();
  u.erase(std::remove(u.begin(), u.end(), '-'), u.end());
  return u;
}

bool PEXOLoginShareService::checkTOLoginModelIsValid(const Model& m) {
  return m && filled(m->uid) && filled(m->displayname) && filled(m->ksuss);
}

// ---- keychain

int PEXOLoginShareService::fetch(const Item& item, Bytes* data, const std::string& group) {
  sec::KeychainQuery q;
  q.match.service = item.service;
  q.match.account = item.account;
  q.match.accessGroup = group.empty() ? accessGroup() : group;
  q.returnData = true;
  sec::KeychainItem found;
  auto status = sec::Keychain::shared()->copyMatchingOne(q, &found);
  if (status == sec::KeychainStatus::success && data) *data = found.data;
  return static_cast<int>(status);
}

bool PEXOLoginShareService::save(const Item& item, const Bytes& data, const std::string& group) {
  sec::KeychainAttributes a;
  a.service = item.service;
  a.account = item.account;
  a.accessGroup = group.empty() ? accessGroup() : group;
  sec::KeychainAttributes change;
  change.data = data;
  auto keychain = sec::Keychain::shared();
  auto status = keychain->update(a, change);
  if (status == sec::KeychainStatus::itemNotFound) {
    a.data = data;
    status = keychain->add(a);
  }
  return status == sec::KeychainStatus::success;
}

bool PEXOLoginShareService::saveObject(const Item& item, const Value& object, const std::string& group) {
  auto data = PEXOEncryptorAES::encryptDataFromObject_keyString_ivString(object, key(), iv());
  return data && save(item, *data, group);
}

std::string PEXOLoginShareService::ownGroup() {
  return teamIdentifier() + "." + fnd::Bundle::main()->bundleIdentifier();
}

bool PEXOLoginShareService::saveEmpty(const Item& item) {
  auto data = PEXOEncryptorAES::encryptString_keyString_ivString("", key(), iv());
  return data && save(item, *data);
}

Value PEXOLoginShareService::readObject(const Item& item, bool* exists) {
  Bytes data;
  int status = fetch(item, &data);
  *exists = status == static_cast<int>(sec::KeychainStatus::success);
  if (status == static_cast<int>(sec::KeychainStatus::itemNotFound)) saveEmpty(item);
  if (!*exists) return Value();
  return PEXOEncryptorAES::decryptObjectFromData_keyString_ivString(data, key(), iv());
}

Models PEXOLoginShareService::sharedList(int* status) {
  Bytes data;
  *status = fetch({kShareService, kModelsAccount}, &data);
  if (*status != static_cast<int>(sec::KeychainStatus::success)) return {};
  return modelsOf(PEXOEncryptorAES::decryptObjectFromData_keyString_ivString(data, key(), iv()));
}

// ---- the current model and the local list

void PEXOLoginShareService::migrateFromDefaults() {
  Guard g(this);
  auto defaults = fnd::UserDefaults::standard();
  bool moved = false;
  for (const auto& v : kLocalValues) {
    Value stored = defaults->objectForKey(v.defaultsKey);
    if (stored.isNull()) continue;
    // Encrypted data, or a plain value of a still earlier version; anything
    // else (unreadable) is nothing to keep.
    Value object = stored.isData()
                       ? PEXOEncryptorAES::decryptObjectFromData_keyString_ivString(stored.bytes(), key(), iv())
                       : stored;
    if (!object.isDictionary() && !object.isArray()) object = Value();
    Item item{v.service, v.account};
    int status = fetch(item, nullptr, ownGroup());
    if (status == static_cast<int>(sec::KeychainStatus::itemNotFound)) {
      // Kept in the defaults until the keychain has it.
      if (!object.isNull() && !saveObject(item, object, ownGroup())) continue;
    } else if (status != static_cast<int>(sec::KeychainStatus::success)) {
      continue;
    }
    defaults->removeObjectForKey(v.defaultsKey);
    moved = true;
  }
  if (moved) defaults->synchronize();
}

Value PEXOLoginShareService::readLocal(const char* k) {
  Guard g(this);
  migrateFromDefaults();
  const LocalValue& v = localValue(k);
  Bytes data;
  if (fetch({v.service, v.account}, &data, ownGroup()) != static_cast<int>(sec::KeychainStatus::success))
    return Value();
  return PEXOEncryptorAES::decryptObjectFromData_keyString_ivString(data, key(), iv());
}

bool PEXOLoginShareService::writeLocal(const char* k, const Value& object) {
  Guard g(this);
  migrateFromDefaults();
  const LocalValue& v = localValue(k);
  return saveObject({v.service, v.account}, object, ownGroup());
}

bool PEXOLoginShareService::removeLocal(const char* k) {
  Guard g(this);
  migrateFromDefaults();
  const LocalValue& v = localValue(k);
  sec::KeychainAttributes a;
  a.service = v.service;
  a.account = v.account;
  a.accessGroup = ownGroup();
  auto status = sec::Keychain::shared()->remove(a);
  return status == sec::KeychainStatus::success || status == sec::KeychainStatus::itemNotFound;
}

// ---- device id

std::optional<std::string> PEXOLoginShareService::PEXOUDID() {
  Guard g(this);
  auto defaults = fnd::UserDefaults::standard();
  std::string cached = defaults->stringForKey(kUdidKey);
  if (!cached.empty()) return cached;
  Bytes data;
  Item item{kShareService, kUdidAccount};
  int status = fetch(item, &data);
  if (status == static_cast<int>(sec::KeychainStatus::success)) {
    std::string udid(data.begin(), data.end());
    defaults->setObject_forKey(Value(udid), kUdidKey);
    return udid;
  }
  if (status != static_cast<int>(sec::KeychainStatus::itemNotFound)) return std::nullopt;
  std::string udid = generateUDID();
  if (!save(item, Bytes(udid.begin(), udid.end()))) return std::nullopt;
  defaults->setObject_forKey(Value(udid), kUdidKey);
  return udid;
}

// ---- current and local models

Model PEXOLoginShareService::readCurrentLoginModel() {
  Guard g(this);
  syncLoginModelInfo();
  Value d = readLocal(kCurrentKey);
  return d.isDictionary() ? PEXOTOLoginModel::initWithDictionary(d) : nullptr;
}

bool PEXOLoginShareService::saveCurrentLoginModel(const Model& model) {
  if (!hasUid(model)) return false;
  Guard g(this);
  return writeLocal(kCurrentKey, model->toDictionary());
}

bool PEXOLoginShareService::removeCurrentLoginModel() {
  Guard g(this);
  return removeLocal(kCurrentKey);
}

void PEXOLoginShareService::updateCurrentLoginModel(const Model& model) {
  Guard g(this);
  saveCurrentLoginModel(model);
  addLocalLoginModel(model);
  // Share mode 0 writes nothing to the shared list.
  if (PEXOMainManager::sharedManager()->loginShareMode() != 0) updateSharedLoginModel(model);
}

Models PEXOLoginShareService::readLocalLoginModelList() {
  Guard g(this);
  syncLoginModelInfo();
  return modelsOf(readLocal(kLocalListKey));
}

bool PEXOLoginShareService::addLocalLoginModel(const Model& model) {
  if (!hasUid(model)) return false;
  Guard g(this);
  Models list = modelsOf(readLocal(kLocalListKey));
  removeFirst(list, model);
  list.push_back(model);
  return writeLocal(kLocalListKey, listOf(list));
}

bool PEXOLoginShareService::removeLocalLoginModel(const Model& model) {
  if (!hasUid(model)) return false;
  Guard g(this);
  Models list = modelsOf(readLocal(kLocalListKey));
  removeFirst(list, model);
  return writeLocal(kLocalListKey, listOf(list));
}

// ---- shared list

std::optional<Models> PEXOLoginShareService::readAllSharedLoginModels() {
  Guard g(this);
  bool exists = false;
  Value list = readObject({kShareService, kModelsAccount}, &exists);
  if (!exists) return std::nullopt;
  return modelsOf(list);
}

Models PEXOLoginShareService::readSharedLoginModels() {
  Guard g(this);
  syncLoginModelInfo();
  Models local = modelsOf(readLocal(kLocalListKey));
  Models out;
  for (const auto& m : readAllSharedLoginModels().value_or(Models())) {
    bool isLocal = std::any_of(local.begin(), local.end(), [&](const Model& l) { return sameAccount(l, m); });
    if (!isLocal) out.push_back(m);
  }
  return out;
}

bool PEXOLoginShareService::changeSharedList(const Model& model, bool onlyWhenShared, bool trim) {
  if (!hasUid(model)) return false;
  Guard g(this);
  int status = 0;
  Models list = sharedList(&status);
  if (status == static_cast<int>(sec::KeychainStatus::itemNotFound))
    return saveObject({kShareService, kModelsAccount}, listOf({model}));
  if (status != static_cast<int>(sec::KeychainStatus::success)) return false;
  bool wasShared = removeFirst(list, model);
  if (wasShared || !onlyWhenShared) list.insert(list.begin(), model);
  if (trim && list.size() > kSharedMax) list.resize(kSharedMax);
  return saveObject({kShareService, kModelsAccount}, listOf(list));
}

bool PEXOLoginShareService::addSharedLoginModel(const Model& model) { return changeSharedList(model, false, true); }

bool PEXOLoginShareService::updateSharedLoginModel(const Model& model) { return changeSharedList(model, true, false); }

bool PEXOLoginShareService::removeSharedLoginModel(const Model& model) {
  if (!hasUid(model)) return false;
  Guard g(this);
  int status = 0;
  Models list = sharedList(&status);
  if (status == static_cast<int>(sec::KeychainStatus::itemNotFound)) return saveEmpty({kShareService, kModelsAccount});
  if (status != static_cast<int>(sec::KeychainStatus::success)) return false;
  std::erase_if(list, [&](const Model& m) { return sameAccount(m, model); });
  return saveObject({kShareService, kModelsAccount}, listOf(list));
}

// ---- silent sign-in

bool PEXOLoginShareService::saveSilenceLoginModel(const Model& model) {
  if (!hasUid(model)) return false;
  Guard g(this);
  return saveObject({"pexo_silence_login_model_service", "pexo_silence_login_model_account"}, model->toDictionary());
}

Model PEXOLoginShareService::readSilenceLoginModel() {
  Guard g(this);
  bool exists = false;
  Value d = readObject({"pexo_silence_login_model_service", "pexo_silence_login_model_account"}, &exists);
  return d.isDictionary() ? PEXOTOLoginModel::initWithDictionary(d) : nullptr;
}

bool PEXOLoginShareService::removeSilenceLoginModel() {
  Guard g(this);
  return saveEmpty({"pexo_silence_login_model_service", "pexo_silence_login_model_account"});
}

void PEXOLoginShareService::openSelectShareMode() {
  fnd::UserDefaults::standard()->setBool_forKey(true, kSelectShareKey);
}

void PEXOLoginShareService::syncLoginModelInfo() {
  Guard g(this);
  auto defaults = fnd::UserDefaults::standard();
  Models local = modelsOf(readLocal(kLocalListKey));
  Value currentDict = readLocal(kCurrentKey);
  Model current = currentDict.isDictionary() ? PEXOTOLoginModel::initWithDictionary(currentDict) : nullptr;
  Models shared = readAllSharedLoginModels().value_or(Models());
  int mode = PEXOMainManager::sharedManager()->loginShareMode();

  Model silent;
  if (!current && mode == 2 && !defaults->boolForKey(kSelectShareKey) && !shared.empty() &&
      checkTOLoginModelIsValid(shared.front())) {
    silent = shared.front();
    removeFirst(local, silent);
    local.push_back(silent);
    PEXOLogService::sharedInstance()->silentLoginLog();
  } else if (current) {
    for (const auto& s : shared)
      if (sameAccount(s, current)) {
        current = s;
        break;
      }
  }
  if (!local.empty())
    for (const auto& s : shared)
      if (removeFirst(local, s)) local.push_back(s);

  Model stored = silent ? silent : current;
  if (stored) writeLocal(kCurrentKey, stored->toDictionary());
  writeLocal(kLocalListKey, listOf(local));
  defaults->synchronize();
  if (silent) silentLogins_.push_back(PEXOUtils::apiModelFromTransferLoginModel(silent));
}

void PEXOLoginShareService::handleSilenceLoginSucceed(const std::shared_ptr<PEXOLoginModel>& model) {
  if (!fnd::RunLoop::isMainThread()) {
    fnd::RunLoop::main().post([this, model] { handleSilenceLoginSucceed(model); });
    return;
  }
  auto manager = PEXOMainManager::sharedManager();
  auto delegate = manager->delegate();
  if (!delegate) return;
  Value options;
  if (model && model->app && !model->app->empty()) options = Value::dict({{"sourceAppName", *model->app}});
  delegate->pexoManager_silenceLoginSucceedWithOptions(*manager, options);
}

void PEXOLoginShareService::autoSilenceLogin() {
  auto manager = PEXOMainManager::sharedManager();
  if (manager->loginShareMode() != 2) return;
  if (manager->currentLoginModel()) return;
  if (fnd::UserDefaults::standard()->boolForKey(kSelectShareKey)) return;
  auto shared = manager->sharedLoginModelList();
  if (shared && !shared->empty()) manager->loginWithLoginModel(shared->front());
}

// ---- device token

bool PEXOLoginShareService::saveDeviceToken(const std::string& token) {
  Guard g(this);
  return save({"pexo_device_token_service", "pexo_device_token_account"}, Bytes(token.begin(), token.end()),
              ownGroup());
}

std::optional<std::string> PEXOLoginShareService::readDeviceToken() {
  Guard g(this);
  Bytes data;
  if (fetch({"pexo_device_token_service", "pexo_device_token_account"}, &data, ownGroup()) != 0)
    return std::nullopt;
  return std::string(data.begin(), data.end());
}

bool PEXOLoginShareService::clearDeviceToken() {
  Guard g(this);
  std::string group = ownGroup();
  Item item{"pexo_device_token_service", "pexo_device_token_account"};
  if (fetch(item, nullptr, group) != 0) return false;
  return save(item, Bytes(), group);
}

// ---- login action info

bool PEXOLoginShareService::saveLoginActionInfo(const Value& entry) {
  static const char* kKeys[] = {"uid", "account", "accounttype", "password", "ubi"};
  Value clean = Value::dictionary();
  for (const char* k : kKeys) {
    const Value& v = entry[k];
    if (!v.isString() || v.string().empty()) return false;
    clean.set(k, v);
  }
  Guard g(this);
  Item item{kActionInfoService, kActionInfoAccount};
  Bytes data;
  int status = fetch(item, &data);
  Value map = Value::dictionary();
  if (status == static_cast<int>(sec::KeychainStatus::success)) {
    Value stored = PEXOEncryptorAES::decryptObjectFromData_keyString_ivString(data, key(), iv());
    if (stored.isDictionary()) map = stored;
  } else if (status != static_cast<int>(sec::KeychainStatus::itemNotFound)) {
    return false;
  }
  map.set(clean["uid"].string(), clean);
  return saveObject(item, map);
}

Value PEXOLoginShareService::readLoginActionInfoByUid(const std::string& uid) {
  if (uid.empty()) return Value();
  Guard g(this);
  bool exists = false;
  Value map = readObject({kActionInfoService, kActionInfoAccount}, &exists);
  if (!map.isDictionary()) return Value();
  return map[uid];
}

bool PEXOLoginShareService::removeLoginActionInfoByUid(const std::string& uid) {
  if (uid.empty()) return false;
  Guard g(this);
  Item item{kActionInfoService, kActionInfoAccount};
  Bytes data;
  int status = fetch(item, &data);
  if (status == static_cast<int>(sec::KeychainStatus::itemNotFound)) return true;
  if (status != static_cast<int>(sec::KeychainStatus::success)) return false;
  Value map = PEXOEncryptorAES::decryptObjectFromData_keyString_ivString(data, key(), iv());
  if (!map.isDictionary() || map[uid].isNull()) return true;
  map.remove(uid);
  return saveObject(item, map);
}
