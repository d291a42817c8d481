#include "kits/account/PEXOLib/Classes/KeychainAssistant.h"

#include "platform/security/keychain.h"

using platform::security::Keychain;
using platform::security::KeychainAttributes;
using platform::security::KeychainStatus;

namespace {

KeychainAttributes tokenItem() {
  KeychainAttributes a;
  a.generic = platform::security::toBytes("kestu_keychain_access_20120618_tavrin");
  return a;
}

void storeLabel(const std::string& label) {
  auto keychain = Keychain::shared();
  KeychainAttributes change;
  change.label = label;
  if (keychain->update(tokenItem(), change) == KeychainStatus::itemNotFound) {
    KeychainAttributes item = tokenItem();
    item.service = "";
    item.account = "";
    item.label = label;
    keychain->add(item);
  }
}

}  // namespace

bool KeychainAssistant::writeDeviceToken(const std::string& token) {
  if (!token.empty()) storeLabel(token);
  return false;
}

bool KeychainAssistant::deleteDeviceToken() {
  storeLabel("");
  return false;
}

std::optional<std::string> KeychainAssistant::readDeviceToken() {
  platform::security::KeychainQuery q;
  q.match = tokenItem();
  q.returnAttributes = true;
  platform::security::KeychainItem item;
  if (Keychain::shared()->copyMatchingOne(q, &item) != KeychainStatus::success) return std::nullopt;
  return item.label;
}
