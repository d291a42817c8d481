/*
 * Describes the application, the device and its shared accounts in one encrypted string.
 * generateSystemInfoWithInterface makes an IV, has plainDeviceInfoWithInterface gather the fields,
 * pads and encrypts them, and puts the IV in front of the result. The fields come from the main
 * manager, the share service, the device profile and the bundle, so the manager must be configured
 * first. The only state changed here is the stored use count.
 */
#include "kits/account/PEXOLib/Classes/Enhanced/PEXODeviceInfoHelper.h"
#include "kits/account/PEXOLib/Classes/Enhanced/PEXOLoginManagerSupport.h"

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "kits/account/PEXOLib/Classes/NSData_AES.h"
#include "kits/account/PEXOLib/Classes/NSString_PEXO.h"
#include "kits/account/PEXOLib/Classes/PEXOEncryptionHelper.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "kits/account/PEXOLib/Classes/PexoUIDManager.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"
#include "platform/security/crypto.h"

namespace fnd = platform::foundation;

namespace {

// Pairs of machine identifier and model name, built on first use and searched from the front for
// an exact match.
const std::vector<std::pair<const char*, const char*>>& models() {
  static const std::vector<std::pair<const char*, const char*>> table = {
      {"i386", "iPhone Simulator"}, {"x86_64", "iPhone Simulator"},
      {"iPhone1,1", "iPhone"}, {"iPhone1,2", "iPhone 3G"}, {"iPhone2,1", "iPhone 3GS"},
      {"iPhone3,1", "iPhone 4"}, {"iPhone4,1", "iPhone 4S"}, {"iPhone5,1", "iPhone 5(GSM)"},
      {"iPhone5,2", "iPhone 5(GSM+CDMA)"}, {"iPhone5,3", "iPhone 5c(GSM)"},
      {"iPhone5,4", "iPhone 5c(GSM+CDMA)"}, {"iPhone6,1", "iPhone 5s(GSM)"},
      {"iPhone6,2", "iPhone 5s(GSM+CDMA)"}, {"iPhone7,1", "iPhone 6 Plus"}, {"iPhone7,2", "iPhone 6"},
      {"iPod1,1", "iPod Touch 1G"}, {"iPod2,1", "iPod Touch 2G"}, {"iPod3,1", "iPod Touch 3G"},
      {"iPod4,1", "iPod Touch 4G"}, {"iPod5,1", "iPod Touch 5G"}, {"iPad1,1", "iPad"},
      {"iPad2,1", "iPad 2(WiFi)"}, {"iPad2,2", "iPad 2(GSM)"}, {"iPad2,3", "iPad 2(CDMA)"},
      {"iPad2,4", "iPad 2(WiFi + New Chip)"}, {"iPad2,5", "iPad mini(WiFi)"},
      {"iPad2,6", "iPad mini(GSM)"}, {"iPad2,7", "iPad mini(GSM+CDMA)"}, {"iPad3,1", "iPad 3(WiFi)"},
      {"iPad3,2", "iPad 3(GSM+CDMA)"}, {"iPad3,3", "iPad 3(GSM)"}, {"iPad3,4", "iPad 4(WiFi)"},
      {"iPad3,5", "iPad 4(GSM)"}, {"iPad3,6", "iPad 4(GSM+CDMA)"}, {"iPad4,1", "iPad Air(WiFi)"},
      {"iPad4,2", "iPad Air(Cellular)"}, {"iPad4,4", "iPad mini 2(WiFi)"},
      {"iPad4,5", "iPad mini 2(Cellular)"}, {"iPad4,7", "iPad mini 3(WiFi)"},
      {"iPad4,8", "iPad mini 3(Cellular)"}, {"iPad5,3", "iPad Air 2(WiFi)"},
      {"iPad5,4", "iPad Air 2(Cellular)"}};
  return table;
}

// The next use count, stored before it is answered.
int64_t nextUseCount() {
  static std::mutex mu;
  std::lock_guard lock(mu);
  auto defaults = fnd::UserDefaults::standard();
  // The count is stored as text: "41" is read as 41, and "42" is written and returned.
  int64_t count = fnd::scanInteger(defaults->stringForKey("PEXO_DI_Used_Times_Key")) + 1;
  defaults->setObject_forKey(fnd::Value(std::to_string(count)), "PEXO_DI_Used_Times_Key");
  defaults->synchronize();
  return count;
}

}  // namespace

// An exact entry wins, then the family prefix: "iPhone7,2" gives "iPhone 6", an unlisted
// "iPhone9,1" gives "iPhone". An unlisted iPod has no prefix rule and gives nothing.
std::optional<std::string> PEXODeviceInfoHelper::deviceTypeForMachine(const std::string& machine) {
  for (const auto& [name, model] : models())
    if (machine == name) return model;
  if (fnd::text::hasPrefix(machine, "iPad")) return "iPad";
  if (fnd::text::hasPrefix(machine, "iPhone")) return "iPhone";
  return std::nullopt;
}

std::optional<std::string> PEXODeviceInfoHelper::getSystemDeviceType() {
  return deviceTypeForMachine(platform::device::DeviceProfile::current().machine);
}

fnd::Bytes PEXODeviceInfoHelper::paddingBlock(fnd::Bytes data) { return PEXOEncryptionHelper::paddingBlock(std::move(data)); }

std::string PEXODeviceInfoHelper::generateIV() {
  uint32_t random = 0;
  platform::security::randomBytes(std::span<uint8_t>(reinterpret_cast<uint8_t*>(&random), sizeof random));
  char text[48];
  // For a remainder of 7 at second 1700000000 this writes "071700000000001", 15 characters, and
  // the loop below adds one "0". The result is 16 ASCII characters, exactly one AES block, so the
  // text can serve as the IV without conversion.
  std::snprintf(text, sizeof text, "%02d%lld001", static_cast<int>(random % 100),
                static_cast<long long>(fnd::nowEpochSeconds()));
  std::string iv = text;
  while (iv.size() < 16) iv += '0';
  return iv;
}

std::string PEXODeviceInfoHelper::plainDeviceInfoWithInterface(const std::string& interface) {
  auto manager = PEXOMainManager::sharedManager();
  std::string tpl = manager->tpl();
  // An unset tpl ends the process instead of sending a description without it.
  PEXOLoginManagerSupport::kitAssert(!tpl.empty(), "tpl未配置");
  auto profile = platform::device::DeviceProfile::current();
  auto bundle = fnd::Bundle::main();

  auto udid = PEXOLoginShareService::sharedInstance()->PEXOUDID();
  // The shared identifier is preferred; if it is missing or empty, the MD5 of the stored UID value
  // takes its place.
  std::string deviceId = udid && !udid->empty() ? *udid : NSString_PEXO::md5Encrypt(PexoUIDManager::sharedInstance()->readUIDValue());
  auto shared = manager->sharedLoginModelList();
  // Counts the whole list, while the uids below come from its first five entries and leave out
  // blank ones. With seven accounts, one of the first five lacking a uid, the fields hold "7" and
  // four uids.
  size_t sharedCount = shared ? shared->size() : 0;
  std::vector<std::string> uids;
  for (size_t i = 0; shared && i < shared->size() && i < 5; ++i)
    if ((*shared)[i] && (*shared)[i]->uid && !(*shared)[i]->uid->empty()) uids.push_back(*(*shared)[i]->uid);

  // The fields carry no names, so their order is part of the format and an empty one must keep its
  // place.
  std::vector<std::string> fields = {
      bundle->bundleIdentifier(),
      bundle->objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue(),
      manager->version(),
      getSystemDeviceType().value_or(profile.machine),
      profile.systemVersion,
      "ios",
      deviceId,
      tpl,
      std::to_string(sharedCount),
      fnd::text::join(uids, ","),
      interface,
      std::to_string(nextUseCount())};
  // The byte 0x01 separates the fields because the uid field already contains commas.
  return fnd::text::join(fields, std::string(1, '\x01'));
}

std::optional<std::string> PEXODeviceInfoHelper::generateSystemInfoWithInterface(const std::string& interface) {
  std::string iv = generateIV();
  std::string plain = plainDeviceInfoWithInterface(interface);
  // The text is padded before it goes to the cipher.
  auto cipher = NSData_AES::AES128EncryptWithKey_iv(paddingBlock(fnd::Bytes(plain.begin(), plain.end())),
                                                    fnd::Settings::stringForKey("PEXO_DI_AES_KEY"), iv);
  if (!cipher) return std::nullopt;
  // The IV travels in clear, since the receiver needs it to decrypt the part after the underscore.
  return iv + "_" + *cipher;
}
