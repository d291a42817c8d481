// Masking of secrets in the request and reply lines of the trace log:
// tokens, passwords, SMS codes, cookies, session keys and signatures.
#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/value.h"

namespace FQLogMask {

// The text written in place of a secret value.
inline constexpr const char* kMasked = "******";

// True for a parameter or member name that carries a secret.
bool isSecretName(std::string_view name);
// A deep copy with the values of secret names (at any depth) masked.
platform::foundation::Value masked(const platform::foundation::Value& value);
// The URL with the values of secret query parameters masked.
std::string maskedURL(std::string_view url);
// A reply text for the log: JSON with its secret members masked; any other
// text as it is.
std::string maskedReply(std::string_view reply);

}  // namespace FQLogMask
