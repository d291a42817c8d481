// Plain values kept by the screens in the standard user defaults.
#pragma once

#include <string_view>

#include "platform/foundation/value.h"

class KQWUserDefaultUtil {
 public:
  // Stores value under key (a null value removes the key) and writes at once.
  static void saveWithValeu_andKey(const platform::foundation::Value& value, std::string_view key);
  // The stored value, or null.
  static platform::foundation::Value getWithKey(std::string_view key);
};
