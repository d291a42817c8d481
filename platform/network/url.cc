/*
 * Turns text into URL values with libcurl's URL parser and compares addresses by origin. Both
 * parse and resolve fill a temporary CURLU handle and pass it to fromHandle, which reads the parts
 * out once, so a URL keeps plain strings and no handle. The origin helpers build on parse, so
 * default ports and letter case are settled before anything is compared.
 */
#include "platform/network/url.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

namespace platform::network {
namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::string part(CURLU* u, CURLUPart what, unsigned flags = 0) {
  char* out = nullptr;
  if (curl_url_get(u, what, &out, flags) != CURLUE_OK || !out) return {};
  std::string s = out;
  curl_free(out);
  return s;
}

}  // namespace

std::optional<URL> URL::parse(std::string_view text) {
  // Control characters and blanks are never part of a URL.
  if (text.empty() || std::any_of(text.begin(), text.end(), [](char c) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative and
        // count as a control character. Rejecting NUL here also keeps c_str() below from cutting
        // the text short.
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
      }))
    return std::nullopt;
  UrlHandle u(curl_url());
  if (!u) return std::nullopt;
  std::string s(text);
  if (curl_url_set(u.get(), CURLUPART_URL, s.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  return fromHandle(u.get());
}

std::optional<URL> URL::resolve(std::string_view reference) const {
  UrlHandle u(curl_url());
  if (!u) return std::nullopt;
  if (curl_url_set(u.get(), CURLUPART_URL, absolute_.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK)
    return std::nullopt;
  std::string ref(reference);
  if (curl_url_set(u.get(), CURLUPART_URL, ref.c_str(),
                   CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) != CURLUE_OK)
    return std::nullopt;
  return fromHandle(u.get());
}

std::optional<URL> URL::fromHandle(void* handle) {
  CURLU* u = static_cast<CURLU*>(handle);
  std::string scheme = part(u, CURLUPART_SCHEME);
  std::string host = part(u, CURLUPART_HOST);
  if (scheme.empty() || host.empty()) return std::nullopt;
  auto lower = [](std::string& s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  };
  lower(scheme);
  lower(host);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  URL url;
  url.scheme_ = scheme;
  url.host_ = host;
  std::string port = part(u, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  url.port_ = port.empty() ? -1 : std::atoi(port.c_str());
  url.explicitPort_ = !part(u, CURLUPART_PORT).empty();
  url.path_ = part(u, CURLUPART_PATH);
  if (url.path_.empty()) url.path_.push_back('/');
  url.query_ = part(u, CURLUPART_QUERY);
  url.absolute_ = part(u, CURLUPART_URL);
  return url;
}

std::string Origin::serialization() const {
  bool v6 = host.find(':') != std::string::npos;
  return scheme + "://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::vector<Origin> URL::originsOfHost(std::string_view hostSetting) {
  auto u = parse(hostSetting);
  if (!u || !u->isHTTP()) return {};
  std::vector<Origin> out{u->origin()};
  if (!u->isHTTPS()) out.push_back({"https", u->host(), u->hasExplicitPort() ? u->port() : 443});
  return out;
}

bool URL::hasOriginIn(std::string_view url, const std::vector<Origin>& origins) {
  auto u = parse(url);
  if (!u || !u->isHTTP()) return false;
  Origin o = u->origin();
  return std::find(origins.begin(), origins.end(), o) != origins.end();
}

}  // namespace platform::network
