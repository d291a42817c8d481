// JSON reading and writing of the account kit, over the platform's JSON
// serialiser. Objects are written compact; reading accepts only an object or
// a list at the top level. Failures answer null / nothing, never throw.
// Stateless; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"

class PEXOJSONUtility {
 public:
  // A dictionary or list; null for an empty text, invalid JSON or another top level.
  static platform::foundation::Value objectFromJSONString(std::string_view text);
  static platform::foundation::Value objectFromJSONData(const platform::foundation::Bytes& data);
  // Compact JSON; nothing for null or a value that is not JSON. A text is
  // answered unchanged.
  static std::optional<std::string> stringFromJSONObject(const platform::foundation::Value& object);
  static platform::foundation::Bytes dataFromJSONString(std::string_view text);
  // The bytes as UTF-8 text; nothing when they are not UTF-8.
  static std::optional<std::string> stringFromJSONData(const platform::foundation::Bytes& data);
};

// Lenient typed reads from a dictionary.
namespace NSDictionary_PEXODictionaryAddition {
// Nothing for a missing value, the null object or a text equal to "(null)"
// in any case; otherwise the value's text ("%@": a number in decimal).
std::optional<std::string> stringForKey(const platform::foundation::Value& dict, std::string_view key);
// The value's integer value when it has one (a text counts its leading
// digits), otherwise the fallback.
int64_t integerForKey_fallback(const platform::foundation::Value& dict, std::string_view key,
                               int64_t fallback);
inline int64_t integerForKey(const platform::foundation::Value& dict, std::string_view key) {
  return integerForKey_fallback(dict, key, 0);
}
// The "%@" text of a value (texts as they are, numbers in decimal).
std::string describe(const platform::foundation::Value& value);
}  // namespace NSDictionary_PEXODictionaryAddition

// The kit's percent-encoding of an address value: ASCII letters, digits and
// - . _ ~ stay, a blank becomes "+", every other byte of the UTF-8 form "%XX"
// (upper-case). Not the application's urlEncode, which writes "%20".
namespace NSString_URI {
std::string urlencode(std::string_view text);
}
