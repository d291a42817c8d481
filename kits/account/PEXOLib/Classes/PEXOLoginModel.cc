#include "kits/account/PEXOLib/Classes/PEXOLoginModel.h"

#include <cmath>
#include <vector>

#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"

using platform::foundation::Value;

namespace {

template <typename Model>
struct Field {
  const char* key;
  PEXOText Model::*member;
};

// The nine shared fields, in the order of PEXOLoginModel::toDictionary.
const std::vector<Field<PEXOLoginModel>>& loginFields() {
  static const std::vector<Field<PEXOLoginModel>> fields = {
      {"uname", &PEXOLoginModel::uname},   {"ksuss", &PEXOLoginModel::ksuss},
      {"ptoken", &PEXOLoginModel::ptoken}, {"stoken", &PEXOLoginModel::stoken},
      {"uid", &PEXOLoginModel::uid},       {"displayname", &PEXOLoginModel::displayname},
      {"app", &PEXOLoginModel::app},       {"os_type", &PEXOLoginModel::oauthType},
      {"os_headimgurl", &PEXOLoginModel::os_headImgURLString}};
  return fields;
}

// The transfer model's fields in the order of its toDictionary; portrait
// (second) has no member of this table.
const std::vector<Field<PEXOTOLoginModel>>& transferFields() {
  static const std::vector<Field<PEXOTOLoginModel>> fields = {
      {"uname", &PEXOTOLoginModel::uname},     {"portrait", nullptr},
      {"ksuss", &PEXOTOLoginModel::ksuss},     {"ptoken", &PEXOTOLoginModel::ptoken},
      {"stoken", &PEXOTOLoginModel::stoken},   {"uid", &PEXOTOLoginModel::uid},
      {"displayname", &PEXOTOLoginModel::displayname}, {"app", &PEXOTOLoginModel::app},
      {"os_type", &PEXOTOLoginModel::oauthType}, {"phonenum", &PEXOTOLoginModel::phonenum},
      {"email", &PEXOTOLoginModel::email},     {"os_headimgurl", &PEXOTOLoginModel::os_headImgURLString}};
  return fields;
}

PEXOText textOf(const Value& object) {
  if (object.isNull()) return std::nullopt;
  if (object.isString()) return object.string();
  if (object.isInteger()) return std::to_string(object.integerValue());
  if (object.isBool()) return object.boolValue() ? "1" : "0";
  if (object.isReal()) {
    // A number formatter without style writes the whole number (half to even).
    double d = std::nearbyint(object.doubleValue());
    if (std::isfinite(d) && std::fabs(d) < 9.2e18) return std::to_string(static_cast<int64_t>(d));
    return platform::foundation::formatReal(d);
  }
  return object.description();
}

const char* kDeviceLoginMapKey = "pexo_device_login_map_key";

}  // namespace

PEXOText PEXOLoginModel::stringFromObject(const Value& object) {
  if (object.isString() && platform::foundation::text::asciiLower(object.string()) == "(null)") return std::nullopt;
  return textOf(object);
}

std::shared_ptr<PEXOLoginModel> PEXOLoginModel::initWithDictionary(const Value& dict) {
  if (dict.isNull()) return nullptr;
  auto m = std::make_shared<PEXOLoginModel>();
  for (const auto& f : loginFields()) (*m).*f.member = stringFromObject(dict[f.key]);
  return m;
}

Value PEXOLoginModel::toDictionary() const {
  Value d = Value::dictionary();
  for (const auto& f : loginFields())
    if (const PEXOText& v = this->*f.member) d.set(f.key, *v);
  return d;
}

PEXOTOLoginModel::PEXOTOLoginModel(const PEXOTOLoginModel& other) {
  for (const auto& f : transferFields())
    if (f.member) this->*f.member = other.*f.member;
  portrait_ = other.portrait();
}

PEXOText PEXOTOLoginModel::stringFromObject(const Value& object) { return textOf(object); }

std::shared_ptr<PEXOTOLoginModel> PEXOTOLoginModel::initWithDictionary(const Value& dict) {
  if (dict.isNull()) return nullptr;
  auto m = std::make_shared<PEXOTOLoginModel>();
  for (const auto& f : transferFields()) {
    PEXOText v = stringFromObject(dict[f.key]);
    if (f.member)
      (*m).*f.member = std::move(v);
    else
      m->setPortrait(std::move(v));
  }
  return m;
}

Value PEXOTOLoginModel::toDictionary() const {
  Value d = Value::dictionary();
  for (const auto& f : transferFields()) {
    PEXOText v = f.member ? this->*f.member : portrait();
    if (v) d.set(f.key, *v);
  }
  return d;
}

PEXOText PEXOTOLoginModel::portrait() const {
  std::lock_guard lock(portraitMu_);
  if (!portrait_ || portrait_->empty()) return portrait_;
  if (portrait_->find("cdnversion") != std::string::npos) {
    size_t q = portrait_->find('?');
    if (q != std::string::npos) portrait_->erase(q);
  }
  auto seconds = static_cast<long long>(platform::foundation::nowEpochSeconds());
  return *portrait_ + "?cdnversion=" + std::to_string(seconds);
}

void PEXOTOLoginModel::setPortrait(PEXOText portrait) {
  std::lock_guard lock(portraitMu_);
  portrait_ = std::move(portrait);
}

std::shared_ptr<PEXOVoiceInfo> PEXOVoiceInfo::initWithDictionary(const Value& dict) {
  using namespace NSDictionary_PEXODictionaryAddition;
  auto v = std::make_shared<PEXOVoiceInfo>();
  if (dict.isNull()) return v;
  v->voiceDisplayname = stringForKey(dict, "displayname");
  v->voiceUid = stringForKey(dict, "uid");
  v->voiceEncryptedUid = stringForKey(dict, "id");
  v->voiceAuthsid = stringForKey(dict, "authsid");
  v->voiceToken = stringForKey(dict, "token");
  v->voiceNeedVerify = dict["needverify"].boolValue();
  v->isVoiceUser = dict["voice"].boolValue();
  v->luckNumber = integerForKey(dict, "lucknumber");
  return v;
}

Value PEXOVoiceInfo::toDictionary() const {
  Value d = Value::dictionary();
  auto put = [&](const char* key, const PEXOText& v) {
    if (v) d.set(key, *v);
  };
  put("voiceDisplayname", voiceDisplayname);
  put("voiceAuthsid", voiceAuthsid);
  put("voiceEncrypteduid", voiceEncryptedUid);
  d.set("voiceNeedverify", Value(voiceNeedVerify ? 1 : 0));
  put("voiceToken", voiceToken);
  put("voiceUid", voiceUid);
  d.set("isVoiceUser", Value(isVoiceUser ? 1 : 0));
  d.set("luckNumber", Value(luckNumber));
  return d;
}

namespace {
// Runs change on the stored list and stores it again, under one lock so
// that two threads never lose each other's change.
template <typename F>
void changeDeviceLoginList(F change) {
  static std::mutex mu;
  std::lock_guard lock(mu);
  auto defaults = platform::foundation::UserDefaults::standard();
  Value list = defaults->arrayForKey(kDeviceLoginMapKey);
  if (list.isNull()) list = Value::array();
  change(list);
  defaults->setObject_forKey(list, kDeviceLoginMapKey);
}
bool listHolds(const Value& list, const std::string& uid) {
  for (const Value& v : list.arrayItems())
    if (v.isString() && v.string() == uid) return true;
  return false;
}
}  // namespace

void PEXODeviceLoginMap::registerLoginModel(const PEXOText& uid) {
  if (!uid) return;
  changeDeviceLoginList([&](Value& list) {
    if (!listHolds(list, *uid)) list.append(*uid);
  });
}

void PEXODeviceLoginMap::unregisterLoginModel(const PEXOText& uid) {
  if (!uid) return;
  changeDeviceLoginList([&](Value& list) {
    for (size_t i = list.count(); i-- > 0;)
      if (list.at(i).isString() && list.at(i).string() == *uid) list.removeAt(i);
  });
}

bool PEXODeviceLoginMap::modelFromDeviceLogin(const PEXOText& uid) {
  if (!uid) return false;
  return listHolds(platform::foundation::UserDefaults::standard()->arrayForKey(kDeviceLoginMapKey), *uid);
}
