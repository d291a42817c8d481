// Set-Cookie lines (one per input line) of an answer from a fixed URL into a
// store; the store's cookies are sent, archived, and the archive must load.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/network/cookie_storage.h"

namespace pn = platform::network;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const pn::URL url = *pn::URL::parse("https://www.example.com/shop/cart?id=1");
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  pn::parseCookieDate(text);
  pn::Cookie::parseSetCookie(text, url, 1.8e9);
  pn::CookieStorage store;
  store.setCookiesFromHeaders(lines, url);
  store.cookieHeaderForURL(url);
  std::vector<uint8_t> archive = store.archivedCookies();
  pn::CookieStorage again;
  if (!store.cookies().empty() && !again.loadArchivedCookies(archive)) abort();  // archive that does not load
  return 0;
}
