// The URL encoder of one parameter value, shared by the application and the
// kits. Stateless; any thread.
#pragma once

#include <string>
#include <string_view>

// ASCII letters, digits and - _ . ! ~ * ' ( ) stay, every other byte of the
// UTF-8 form becomes "%XX".
namespace NSString_UrlEncode {
std::string urlEncode(std::string_view text);
}
