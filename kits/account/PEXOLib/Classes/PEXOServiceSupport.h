// Small pieces shared by the kit's native request code.
#pragma once

#include <optional>
#include <string>

#include "kits/account/PEXOLib/Classes/PEXOLoginModel.h"
#include "platform/foundation/value.h"

namespace platform::network {
struct URLError;
}

namespace PEXOServiceSupport {
// Sets key to a non-empty text; a missing or empty text leaves it out.
void setText(platform::foundation::Value& params, const std::string& key, const PEXOText& text);
// {"errno": code as text, "errmsg": description} of a transport failure.
platform::foundation::Value failureDictionary(const platform::network::URLError& error);
// {"errno": -100, "errmsg": "未知错误"}.
platform::foundation::Value unknownDictionary();
// {"errno": -702, "errmsg": "服务异常，请重试"}.
platform::foundation::Value serviceErrorDictionary();
// Lower-case MD5 hex of the device UID.
std::string deviceCuid();
// The shared store's device id, else deviceCuid().
std::string sharedCuid();
// Lower-case MD5 hex of the façade's imei.
std::string clientid();
// The path of an address ("/v2/pexo/login"); "" when it has none.
std::string pathOf(const std::string& url);
// The "di" value of an address's path; "" when it cannot be made.
std::string diFor(const std::string& url);
// Whether text is present and not empty.
inline bool filled(const PEXOText& t) { return t && !t->empty(); }
}  // namespace PEXOServiceSupport
