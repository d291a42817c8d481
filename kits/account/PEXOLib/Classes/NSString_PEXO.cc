#include "kits/account/PEXOLib/Classes/NSString_PEXO.h"

#include "platform/security/crypto.h"

namespace NSString_PEXO {
std::string md5Encrypt(std::string_view text) { return platform::security::md5Hex(text); }
std::string reverse(std::string_view text) { return std::string(text.rbegin(), text.rend()); }
std::string uuid() { return platform::security::uuidString(); }
}  // namespace NSString_PEXO
