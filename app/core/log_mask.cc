#include "app/core/log_mask.h"

#include <array>

#include "platform/foundation/json.h"
#include "platform/foundation/text.h"

namespace text = platform::foundation::text;
using platform::foundation::Value;

namespace FQLogMask {

bool isSecretName(std::string_view name) {
  std::string n = text::asciiLower(name);
  // Names that are secrets wherever they appear in a name.
  static constexpr std::array<std::string_view, 9> kParts = {
      "token", "password", "passwd", "pwd", "cookie", "ksuss", "secret", "checknum", "sign_key"};
  for (auto part : kParts)
    if (n.find(part) != std::string::npos) return true;
  // SMS and verification codes, signatures, session keys.
  static constexpr std::array<std::string_view, 10> kExact = {
      "vcode",   "smscode", "sms_code", "verifycode",  "verify_code",
      "checkcode", "captcha", "sig",      "session_key", "appkey"};
  for (auto exact : kExact)
    if (n == exact) return true;
  return false;
}

Value masked(const Value& value) {
  if (value.isDictionary()) {
    Value out = Value::dictionary();
    for (const auto& [key, v] : value.dictionaryItems())
      out.set(key, isSecretName(key) && !v.isNullOrNullObject() ? Value(kMasked) : masked(v));
    return out;
  }
  if (value.isArray()) {
    Value out = Value::array();
    for (const auto& v : value.arrayItems()) out.append(masked(v));
    return out;
  }
  return value;
}

std::string maskedURL(std::string_view url) {
  size_t q = url.find('?');
  if (q == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, q + 1));
  std::string_view query = url.substr(q + 1);
  size_t hash = query.find('#');
  std::string_view fragment;
  if (hash != std::string_view::npos) {
    fragment = query.substr(hash);
    query = query.substr(0, hash);
  }
  auto pairs = text::split(query, "&");
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i) out += "&";
    size_t eq = pairs[i].find('=');
    std::string name = pairs[i].substr(0, eq);
    std::string decoded = text::percentDecode(name).value_or(name);
    if (eq != std::string::npos && isSecretName(decoded))
      out += name + "=" + kMasked;
    else
      out += pairs[i];
  }
  out += fragment;
  return out;
}

std::string maskedReply(std::string_view reply) {
  auto parsed = platform::foundation::parseJson(reply);
  if (!parsed.ok() || (!parsed.value.isDictionary() && !parsed.value.isArray()))
    return std::string(reply);
  std::string out = platform::foundation::toJson(masked(parsed.value));
  return out.empty() ? std::string(reply) : out;
}

}  // namespace FQLogMask
