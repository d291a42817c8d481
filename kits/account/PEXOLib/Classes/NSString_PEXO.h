// Text operations of the account kit. Stateless; any thread.
#pragma once

#include <string>
#include <string_view>

namespace NSString_PEXO {
// MD5 of the UTF-8 bytes as 32 lower-case hex digits.
std::string md5Encrypt(std::string_view text);
// The bytes in reverse order (ASCII texts come back mirrored).
std::string reverse(std::string_view text);
// A new UUID, 36 characters with hyphens.
std::string uuid();
}  // namespace NSString_PEXO

// The kit's log. It writes nothing: its callers pass failures and traces,
// some of which hold request data.
class PEXOLogger {
 public:
  static void writeLog(std::string_view) {}
};
