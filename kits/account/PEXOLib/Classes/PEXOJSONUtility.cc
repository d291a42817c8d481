#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"

#include "platform/foundation/json.h"
#include "platform/foundation/text.h"

using platform::foundation::Bytes;
using platform::foundation::Value;

Value PEXOJSONUtility::objectFromJSONString(std::string_view text) {
  if (text.empty()) return Value();
  platform::foundation::JsonReadOptions options;
  options.allowFragments = false;
  auto result = platform::foundation::parseJson(text, options);
  if (!result.ok() || !(result.value.isArray() || result.value.isDictionary())) return Value();
  return result.value;
}

Value PEXOJSONUtility::objectFromJSONData(const Bytes& data) {
  return objectFromJSONString(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::optional<std::string> PEXOJSONUtility::stringFromJSONObject(const Value& object) {
  if (object.isNull()) return std::nullopt;
  if (object.isString()) return object.string();
  std::string error;
  std::string text = platform::foundation::toJson(object, {}, &error);
  if (!error.empty()) return std::nullopt;
  return text;
}

Bytes PEXOJSONUtility::dataFromJSONString(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::optional<std::string> PEXOJSONUtility::stringFromJSONData(const Bytes& data) {
  std::string text(data.begin(), data.end());
  if (!platform::foundation::text::isValidUtf8(text)) return std::nullopt;
  return text;
}

namespace NSDictionary_PEXODictionaryAddition {

std::string describe(const Value& value) {
  if (value.isString() || value.isNumber()) return value.stringValue();
  return value.description();
}

std::optional<std::string> stringForKey(const Value& dict, std::string_view key) {
  const Value& v = dict[key];
  if (v.isNullOrNullObject()) return std::nullopt;
  if (v.isString() && platform::foundation::text::equalsIgnoringCase(v.string(), "(null)")) return std::nullopt;
  return describe(v);
}

int64_t integerForKey_fallback(const Value& dict, std::string_view key, int64_t fallback) {
  const Value& v = dict[key];
  if (v.isString() || v.isNumber()) return v.integerValue();
  return fallback;
}

}  // namespace NSDictionary_PEXODictionaryAddition

namespace NSString_URI {
std::string urlencode(std::string_view text) { return platform::foundation::text::formEncode(text); }
}  // namespace NSString_URI
