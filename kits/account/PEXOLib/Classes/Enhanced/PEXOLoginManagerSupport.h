// Pieces shared by the enhanced login manager's files.
#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/value.h"

namespace PEXOLoginManagerSupport {
inline constexpr const char* kNetworkFailure = "网络异常，请检查网络后重试";
inline constexpr const char* kServerFailure = "服务器异常，请重试";
inline constexpr const char* kServiceFailure = "服务异常，请重试";
// A programming error of the host application: writes the text and stops.
void kitAssert(bool condition, const char* text);
// The answer's "errno"; -700 for no answer or no number.
int64_t errnoOf(const platform::foundation::Value& answer);
// The text's characters (a base with its marks and joined parts) last first.
std::string reversedByCharacters(const std::string& text);
}  // namespace PEXOLoginManagerSupport
