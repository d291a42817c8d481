/*
 * Returns the identifier kept in the keychain, or makes one, stores it and returns it. Every new
 * identifier is an MD5 text, but its input depends on the system: the vendor id where usable, a
 * seed mixed with time and a random number where not, and the MAC address with the bundle id on
 * older systems. Only the random source is shared state here, guarded by its own lock.
 */
#include "map/engine/dev/src/app/map/core/KMSDKUDID.h"

#include <cstdio>
#include <mutex>
#include <random>

#include "map/engine/dev/src/app/map/core/KMSDKDeviceInfo.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/console.h"
#include "platform/foundation/settings.h"
#include "platform/security/crypto.h"
#include "platform/security/keychain.h"

namespace {
namespace pd = platform::device;
namespace ps = platform::security;

constexpr const char* kZeroVendorId = "00000000-0000-0000-0000-000000000000";

struct RandomSource {
  // Guards the installed function and also the default engine in Below100. The function runs with
  // the lock held, so it must not call setRandomForTesting, which would deadlock.
  std::mutex lock;
  std::function<uint32_t()> random;
};
RandomSource& Random() {
  static RandomSource* r = new RandomSource();  // lives for the process
  return *r;
}

uint32_t Below100() {
  RandomSource& r = Random();
  std::lock_guard<std::mutex> guard(r.lock);
  if (r.random) return r.random() % 100;
  static std::mt19937 engine{std::random_device{}()};
  return engine() % 100;
}

// Reading, updating and adding all identify the item through these attributes; changing them would
// leave an already stored identifier unfound.
ps::KeychainAttributes Item() {
  ps::KeychainAttributes a;
  a.service = KMSDKUDID::kKeychainIdentifier;
  a.account = KMSDKUDID::kKeychainIdentifier;
  return a;
}

std::string Stored() {
  ps::KeychainQuery q;
  q.match = Item();
  q.returnData = true;
  ps::KeychainItem found;
  // Any status but success reads as empty, which KMSDKUDID_ takes as "none stored yet".
  if (ps::Keychain::shared()->copyMatchingOne(q, &found) != ps::KeychainStatus::success) return {};
  return std::string(found.data.begin(), found.data.end());
}

void Store(const std::string& id) {
  ps::KeychainAttributes changes;
  changes.data = ps::Bytes(id.begin(), id.end());
  auto keychain = ps::Keychain::shared();
  // Update comes first so that an existing item is changed in place; add follows only when that
  // does not succeed.
  if (keychain->update(Item(), changes) == ps::KeychainStatus::success) return;
  ps::KeychainAttributes item = Item();
  item.data = changes.data;
  keychain->add(item);
}

// The time stamp makes the result differ between calls, so it stays stable only by being stored.
// It also keeps the hashed text from being empty, even when the given text is.
std::string Mixed(const std::string& text) {
  char tail[16];
  std::snprintf(tail, sizeof tail, "%u", Below100());
  return KMSDKUDID::stringFromMD5(text + KMSDKUDID::getSystemTimeStamp() + tail).value_or("");
}
}  // namespace

std::string KMSDKUDID::KMSDKUDID_() {
  std::string id = Stored();
  if (!id.empty()) return id;
  const pd::DeviceProfile profile = pd::DeviceProfile::current();
  if (pd::DeviceProfile::systemVersionNumber() >= 6.0f) {
    if (!profile.vendorIdAvailable) {
      id = Mixed(platform::foundation::Settings::stringForKey("MAP_UDID_SEED_TEXT"));
    } else {
      const std::string vendor = pd::DeviceProfile::vendorIdentifier();
      // A real vendor id is hashed alone and gives the same identifier again if the stored one is
      // lost. The all-zero id would hash alike wherever it is reported, so it goes through Mixed.
      id = vendor == kZeroVendorId ? Mixed(vendor) : stringFromMD5(vendor).value_or("");
    }
  } else {
    id = uniqueGlobalDeviceIdentifier();
  }
  Store(id);
  return id;
}

std::optional<std::string> KMSDKUDID::stringFromMD5(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return ps::md5Hex(text);
}

std::string KMSDKUDID::uniqueGlobalDeviceIdentifier() {
  // Without a MAC address the bundle id alone is hashed.
  return stringFromMD5(macaddress().value_or("") + KMSDKDeviceInfo::getBundleID()).value_or("");
}

std::optional<std::string> KMSDKUDID::macaddress() {
  if (!pd::DeviceProfile::interfaceNamed("en0")) {
    platform::foundation::Console::log("Error: if_nametoindex error");
    return std::nullopt;
  }
  auto mac = pd::DeviceProfile::hardwareAddress("en0");
  if (!mac) {
    platform::foundation::Console::log("Error: sysctl, take 2");
    return std::nullopt;
  }
  char text[32];
  // This text is hashed into the identifier, so its upper case, zero padding and colons must not
  // change: a byte of 10 is "0A". It takes 17 characters and the terminator.
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", (*mac)[0], (*mac)[1], (*mac)[2], (*mac)[3],
                (*mac)[4], (*mac)[5]);
  return std::string(text);
}

std::string KMSDKUDID::getSystemTimeStamp() { return KMSDKDeviceInfo::getSystemTimeStamp(); }

void KMSDKUDID::setRandomForTesting(std::function<uint32_t()> random) {
  RandomSource& r = Random();
  std::lock_guard<std::mutex> guard(r.lock);
  r.random = std::move(random);
}
