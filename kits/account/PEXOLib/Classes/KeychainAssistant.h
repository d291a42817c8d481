// The device token of the device-token login, kept as the label of one
// keychain item of the application's own group (generic attribute
// "kestu_keychain_access_20120618_tavrin"). Any thread.
#pragma once

#include <optional>
#include <string>

class KeychainAssistant {
 public:
  // Stores a non-empty token; an empty one changes nothing. Answers false.
  static bool writeDeviceToken(const std::string& token);
  // Stores the empty text. Answers false.
  static bool deleteDeviceToken();
  // The label, or nothing when there is no item.
  static std::optional<std::string> readDeviceToken();
};
