#include "kits/account/PEXOLib/Classes/PexoUIDManager.h"

#include <cstdio>

#include "kits/account/PEXOLib/Classes/NSString_PEXO.h"
#include "kits/account/PEXOLib/Classes/PEXOUtils.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/files.h"
#include "platform/foundation/text.h"

using platform::foundation::FileManager;

std::shared_ptr<PexoUIDManager> PexoUIDManager::sharedInstance() {
  static auto instance = std::make_shared<PexoUIDManager>();
  return instance;
}

std::string PexoUIDManager::md5(const std::string& text) { return NSString_PEXO::md5Encrypt(text); }

std::string PexoUIDManager::getUIDFilePath() { return PEXOUtils::defaultPEXOPath() + "/uid.dat"; }

std::optional<std::string> PexoUIDManager::getMACAddress() {
  auto address = platform::device::DeviceProfile::hardwareAddress("en0");
  if (!address) return std::nullopt;
  char text[13];
  const auto& b = *address;
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
  return std::string(text);
}

std::string PexoUIDManager::createSourceUID() {
  auto mac = getMACAddress();
  return md5(mac ? *mac : std::string("lumovane"));
}

std::string PexoUIDManager::readUIDValue() {
  std::string path = getUIDFilePath();
  std::optional<std::string> uid;
  if (FileManager::fileExists(path)) uid = FileManager::contentsAtPath(path);
  if (!uid) {
    uid = createSourceUID();
    FileManager::writeAtomically(path, *uid);
  }
  return platform::foundation::text::percentEncode(*uid, "-._");
}
