#include "kits/stats/KestuMobStatDeviceInfo.h"

#include <cctype>

#include "platform/device/device_profile.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"
#include "platform/foundation/keyed_archive.h"
#include "platform/network/reachability.h"
#include "platform/security/keychain.h"

namespace pf = platform::foundation;
namespace pd = platform::device;
namespace ps = platform::security;

std::optional<std::string> KestuMobStatDeviceInfo::getNOP() {
  const auto carrier = pd::DeviceProfile::current().carrier;
  if (!carrier || carrier->mobileNetworkCode.empty()) return std::nullopt;
  return carrier->mobileCountryCode + carrier->mobileNetworkCode;
}

std::string KestuMobStatDeviceInfo::getInternetConnection() {
  auto watcher = platform::network::Reachability::reachabilityForInternetConnection();
  if (!watcher) return "";
  return watcher->currentReachabilityStatus() == platform::network::NetworkStatus::ReachableViaWiFi ? "wifi" : "";
}

std::string KestuMobStatDeviceInfo::platform() { return pd::DeviceProfile::current().machine; }

std::pair<double, double> KestuMobStatDeviceInfo::getScreenResolution() {
  const auto profile = pd::DeviceProfile::current();
  const float scale = static_cast<float>(profile.scale);
  return {static_cast<float>(profile.screenBounds.width) * scale,
          static_cast<float>(profile.screenBounds.height) * scale};
}

std::string KestuMobStatDeviceInfo::getBundleVersion() {
  return pf::Bundle::main()->objectForInfoDictionaryKey("CFBundleVersion").stringValue();
}

std::string KestuMobStatDeviceInfo::getMacAddress() {
  auto en0 = pd::DeviceProfile::interfaceNamed("en0");
  if (!en0 || !pd::DeviceProfile::hardwareAddress("en0")) return "";
  std::string mac = en0->macAddress;
  for (char& c : mac) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return mac;
}

std::optional<std::string> KestuUDID::readItem(const std::string& item, const char* failureLine) {
  ps::KeychainQuery query;
  query.match.service = item;
  query.match.account = item;
  query.match.accessible = ps::kAccessibleAfterFirstUnlock;
  query.returnData = true;
  ps::KeychainItem found;
  if (ps::Keychain::shared()->copyMatchingOne(query, &found) != ps::KeychainStatus::success) return std::nullopt;
  std::string error;
  pf::Value text = pf::KeyedUnarchiver::unarchiveObjectWithData(found.data, &error);
  if (!error.empty()) {
    pf::Console::log(std::string(failureLine) + error);
    return std::nullopt;
  }
  if (!text.isString() || text.string().empty()) return std::nullopt;
  return text.string();
}

void KestuUDID::writeItem(const std::string& item, const std::string& text) {
  ps::KeychainAttributes attributes;
  attributes.service = item;
  attributes.account = item;
  auto keychain = ps::Keychain::shared();
  keychain->remove(attributes);
  attributes.accessible = ps::kAccessibleAfterFirstUnlock;
  attributes.data = pf::KeyedArchiver::archivedDataWithRootObject(pf::Value(text));
  keychain->add(attributes);
}

std::string KestuUDID::value() {
  return keptText("ruzozeriduzid", "Unarchive of kestuopenudid failed: ",
                  [] { return pd::DeviceProfile::sharedDeviceIdentifier(); });
}

std::string KestuUDID::macAddress() {
  return keptText("vcgodfwolmpntksivj", "Unarchive of kestumac failed: ",
                  [] { return KestuMobStatDeviceInfo::getMacAddress(); });
}
