#include "kits/social/KSSocialUserInfo.h"

#include <mutex>

#include "kits/social/KSSocialConfig.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/plist.h"
#include "platform/security/keychain.h"

namespace fnd = platform::foundation;
namespace sec = platform::security;
using fnd::Value;

namespace {
std::optional<std::string> textOf(const Value& v) {
  if (v.isString()) return v.string();
  if (v.isNumber()) return v.stringValue();
  return std::nullopt;
}

void put(Value& d, const char* key, const std::optional<std::string>& v) {
  if (v) d.set(key, *v);
}

std::string account(const std::string& platform) { return "share_sdk_" + platform; }

sec::KeychainAttributes itemQuery(const std::string& platform) {
  sec::KeychainAttributes q;
  q.service = kKSSocialKeychainService;
  q.account = account(platform);
  return q;
}

std::mutex& storeMu() {
  static std::mutex mu;
  return mu;
}
std::shared_ptr<KSSocialUserVector>& storeSlot() {
  static std::shared_ptr<KSSocialUserVector> slot;
  return slot;
}
}  // namespace

void KSSocialUserInfo::storeTokenInfo(const Value& a) {
  access_token = textOf(a["access_token"]);
  session_key = textOf(a["session_key"]);
  session_secret = textOf(a["session_secret"]);
  userId = textOf(a["social_uid"]);
  userName = textOf(a["name"]);
  mediaId = textOf(a["media_uid"]);
  if (a.contains("expires_in"))
    expires_in = fnd::nowEpochSeconds() + static_cast<double>(a["expires_in"].intValue());
}

Value KSSocialUserInfo::prepareDictionaryParams() const {
  Value d = Value::dictionary();
  put(d, "access_token", access_token);
  if (expires_in) d.set("expires_in", Value::date(*expires_in));
  put(d, "session_key", session_key);
  put(d, "session_secret", session_secret);
  put(d, "name", userName);
  put(d, "social_uid", userId);
  put(d, "media_uid", mediaId);
  return d;
}

void KSSocialUserInfo::replyUserInfo(const Value& s) {
  access_token = textOf(s["access_token"]);
  expires_in = s["expires_in"].isDate() ? std::optional<double>(s["expires_in"].dateValue().epochSeconds)
                                        : std::nullopt;
  session_key = textOf(s["session_key"]);
  session_secret = textOf(s["session_secret"]);
  userName = textOf(s["name"]);
  userId = textOf(s["social_uid"]);
  mediaId = textOf(s["media_uid"]);
}

bool KSSocialUserInfo::isTokenInfoValid() const {
  return access_token && expires_in && session_key && session_secret &&
         *expires_in > fnd::nowEpochSeconds();
}

void KSSocialUserInfo::clearUserInfo() { *this = KSSocialUserInfo(); }

KSSocialUserVector::KSSocialUserVector() {
  auto keychain = sec::Keychain::shared();
  for (const auto& p : KSSocialConfig::currentConfig()->supportPlatforms["auth_platform"]) {
    if (!p.isString()) continue;
    auto info = std::make_shared<KSSocialUserInfo>();
    sec::KeychainQuery q;
    q.match = itemQuery(p.string());
    q.returnData = true;
    sec::KeychainItem item;
    if (keychain->copyMatchingOne(q, &item) == sec::KeychainStatus::success) {
      auto parsed = fnd::parsePlist(item.data);
      if (parsed.error.empty() && parsed.value.isDictionary()) info->replyUserInfo(parsed.value);
    }
    userList[p.string()] = info;
  }
}

std::shared_ptr<KSSocialUserVector> KSSocialUserVector::defaultUserVector() {
  std::lock_guard lock(storeMu());
  if (!storeSlot()) storeSlot() = std::make_shared<KSSocialUserVector>();
  return storeSlot();
}

void KSSocialUserVector::destroyUserVector() {
  std::lock_guard lock(storeMu());
  storeSlot().reset();
}

void KSSocialUserVector::updateUserInfo_platformType(const std::shared_ptr<KSSocialUserInfo>& info,
                                                     const std::string& platform) {
  if (!info) return;
  auto keychain = sec::Keychain::shared();
  fnd::Bytes data = fnd::writePlist(info->prepareDictionaryParams(), fnd::PlistFormat::Binary);
  sec::KeychainAttributes changes;
  changes.data = data;
  if (keychain->update(itemQuery(platform), changes) == sec::KeychainStatus::itemNotFound) {
    auto add = itemQuery(platform);
    add.data = data;
    add.accessible = sec::kAccessibleAfterFirstUnlockThisDeviceOnly;
    keychain->add(add);
  }
  userList[platform] = info;
}

void KSSocialUserVector::clearUserInfoWithPlatformType(const std::string& platform) {
  auto it = userList.find(platform);
  if (it != userList.end() && it->second) it->second->clearUserInfo();
  sec::Keychain::shared()->remove(itemQuery(platform));
}

std::shared_ptr<KSSocialUserInfo> KSSocialUserVector::getUserInfoWithPlatformType(
    const std::string& platform) const {
  auto it = userList.find(platform);
  return it == userList.end() ? nullptr : it->second;
}
