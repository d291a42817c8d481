#include "kits/common/NSString_UrlEncode.h"

#include "platform/foundation/text.h"

namespace NSString_UrlEncode {
std::string urlEncode(std::string_view s) {
  // The platform escaping plus the replacement table of reserved characters
  // comes to exactly this set of kept characters.
  return platform::foundation::text::percentEncode(s, "-_.!~*'()");
}
}  // namespace NSString_UrlEncode
