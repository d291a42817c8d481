// The device-info parameter "di" of signed requests: twelve fields of the
// application, the device and the shared accounts joined by 0x01, filled
// with spaces to whole blocks, AES-128-CBC encrypted under PEXO_DI_AES_KEY
// with a fresh IV sent in front: "<IV>_<Base64>".
//
// Any thread: the use counter (user default "PEXO_DI_Used_Times_Key") is
// read, advanced and written under one lock, so no two values share a count.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/value.h"

class PEXODeviceInfoHelper {
 public:
  // The "di" value for the request path (may be empty); nothing when the
  // encryption fails. The façade's tpl must be set.
  static std::optional<std::string> generateSystemInfoWithInterface(const std::string& interface);
  // The twelve fields; advances the use count.
  static std::string plainDeviceInfoWithInterface(const std::string& interface);
  // Two random digits, the time in whole seconds, "001", then "0" to 16 characters.
  static std::string generateIV();
  // The model name of the machine; nothing for a machine outside the table.
  static std::optional<std::string> getSystemDeviceType();
  static std::optional<std::string> deviceTypeForMachine(const std::string& machine);
  static platform::foundation::Bytes paddingBlock(platform::foundation::Bytes data);
};
