// Small operations of the account kit: the device-id encryption, the device
// description, the kit folder and the naming of offline page files, and the
// conversions between the two login model classes. Stateless; any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kits/account/PEXOLib/Classes/PEXOLoginModel.h"
#include "platform/foundation/value.h"

class PEXOUtils {
 public:
  // Base64 of the id, ".", MD5 of (Base64 + secret); zero-filled to whole
  // blocks and encrypted with AES-128-CBC under the first 16 hex digits of
  // MD5(secret) (IV: those reversed); Base64 of the result.
  static std::optional<std::string> encryptDeviceId_withSecretKey(const std::string& deviceId,
                                                                  const std::string& secret);
  // The data followed by zero bytes up to a multiple of 16.
  static platform::foundation::Bytes paddingBlock(platform::foundation::Bytes data);
  // "os_version=...&os_type=...&brand_model=..." of the device profile.
  static std::string deviceInfo();
  // <home>/Library/pexo.
  static std::string defaultPEXOPath();

  // host[:port]/path of an address (".html" added to a path of five or more
  // characters that lacks it); nothing without a host.
  static std::optional<std::string> moduleIdForURL(const std::string& url);
  // The file of a page module under the kit folder. Nothing for a module id
  // with an empty, "." or ".." component, a backslash or NUL, or a path that
  // would leave the kit folder.
  static std::optional<std::string> pathForModuleId(const std::optional<std::string>& moduleId);
  // The file of a page address under the kit folder (same checks).
  static std::optional<std::string> pathForURL(const std::optional<std::string>& url);
  // The parts of the module id joined by "_", a final ".html" dropped.
  static std::string bundleModuleNameForModuleId(const std::string& moduleId);
  // The last path component without a final ".html" (any case).
  static std::string bundleModuleNameForURL(const std::string& url);
  // scheme://host[:port]/path, query and fragment dropped; nothing when a part is missing.
  static std::optional<std::string> purifyURL(const std::string& url);

  static std::shared_ptr<PEXOTOLoginModel> transferLoginModelFromAPIModel(
      const std::shared_ptr<PEXOLoginModel>& model);
  static std::shared_ptr<PEXOLoginModel> apiModelFromTransferLoginModel(
      const std::shared_ptr<PEXOTOLoginModel>& model);
  static bool checkPhoneNumberValib(const std::string&) { return true; }
};
