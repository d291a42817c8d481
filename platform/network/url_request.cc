/*
 * Holds HTTP header fields, reads a response's content type and builds load errors. HTTPHeaders is
 * an ordered list of name and value pairs, searched from the front without regard to letter case,
 * so one name may occur several times; set folds such repeats into one field, while append keeps
 * them. URLResponse's readers take Content-Type through get and parse it afresh on each call.
 */
#include "platform/network/url_request.h"

#include <algorithm>
#include <cctype>

namespace platform::network {

// The casts to unsigned char are required: tolower is undefined for the negative values a signed
// char can hold, EOF aside. Folding goes byte by byte, so in the "C" locale only ASCII letters
// match across case.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

void HTTPHeaders::set(std::string_view name, std::string_view value) {
  // An empty value means removal, so set never stores an empty field, whereas append can.
  if (value.empty()) {
    remove(name);
    return;
  }
  auto it = std::find_if(fields_.begin(), fields_.end(),
                         [&](const auto& f) { return equalsIgnoringCase(f.first, name); });
  if (it == fields_.end()) {
    fields_.emplace_back(std::string(name), std::string(value));
    return;
  }
  // The first match keeps its place and the spelling of its name, and later repeats go. With A: 1,
  // B: 2, a: 3, setting "a" to 9 leaves A: 9, B: 2.
  it->second = std::string(value);
  ++it;
  fields_.erase(std::remove_if(it, fields_.end(),
                               [&](const auto& f) { return equalsIgnoringCase(f.first, name); }),
                fields_.end());
}

void HTTPHeaders::add(std::string_view name, std::string_view value) {
  auto it = std::find_if(fields_.begin(), fields_.end(),
                         [&](const auto& f) { return equalsIgnoringCase(f.first, name); });
  if (it == fields_.end()) {
    if (!value.empty()) fields_.emplace_back(std::string(name), std::string(value));
    return;
  }
  // Extends the first match in place: "gzip" and then "br" gives "gzip,br". No blank follows the
  // comma here, whereas get joins separate fields with ", ".
  it->second += ",";
  it->second += value;
}

void HTTPHeaders::append(std::string_view name, std::string_view value) {
  fields_.emplace_back(std::string(name), std::string(value));
}

void HTTPHeaders::remove(std::string_view name) {
  fields_.erase(std::remove_if(fields_.begin(), fields_.end(),
                               [&](const auto& f) { return equalsIgnoringCase(f.first, name); }),
                fields_.end());
}

bool HTTPHeaders::has(std::string_view name) const {
  return std::any_of(fields_.begin(), fields_.end(),
                     [&](const auto& f) { return equalsIgnoringCase(f.first, name); });
}

std::string HTTPHeaders::get(std::string_view name) const {
  std::string out;
  bool first = true;
  for (const auto& f : fields_) {
    if (!equalsIgnoringCase(f.first, name)) continue;
    if (!first) out += ", ";
    out += f.second;
    first = false;
  }
  return out;
}

// Keeps repeated fields apart for values that cannot be split again once get has joined them, such
// as Set-Cookie, whose dates may contain commas.
std::vector<std::string> HTTPHeaders::getAll(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& f : fields_)
    if (equalsIgnoringCase(f.first, name)) out.push_back(f.second);
  return out;
}

URLRequest::URLRequest(std::string url, URLRequestCachePolicy policy, double timeoutInterval)
    : url_(std::move(url)), cachePolicy_(policy), timeout_(timeoutInterval) {}

namespace {
std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}
}  // namespace

std::string URLResponse::MIMEType() const {
  std::string type = allHeaderFields.get("Content-Type");
  // Without a semicolon find answers npos and substr takes the whole value. "Text/HTML;
  // charset=UTF-8" gives "text/html", and a missing header gives an empty string.
  std::string mime = trim(std::string_view(type).substr(0, type.find(';')));
  std::transform(mime.begin(), mime.end(), mime.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return mime;
}

std::string URLResponse::textEncodingName() const {
  std::string type = allHeaderFields.get("Content-Type");
  size_t pos = 0;
  // Parameters begin after the first semicolon, so the type itself is never taken for one. For the
  // last parameter end is npos, and substr cuts the huge length to what is left.
  while ((pos = type.find(';', pos)) != std::string::npos) {
    ++pos;
    size_t end = type.find(';', pos);
    std::string param = trim(std::string_view(type).substr(pos, end - pos));
    // More than eight characters means that something follows "charset=", so an empty one is
    // passed over and the search goes on. A quoted "UTF-8" comes out as utf-8 without its quotes.
    if (param.size() > 8 && equalsIgnoringCase(param.substr(0, 8), "charset=")) {
      std::string v = param.substr(8);
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      std::transform(v.begin(), v.end(), v.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      return v;
    }
  }
  return {};
}

std::string URLError::descriptionForCode(int code) {
  switch (code) {
    case URLErrorCancelled: return "cancelled";
    case URLErrorBadURL: return "bad URL";
    case URLErrorTimedOut: return "The request timed out.";
    case URLErrorUnsupportedURL: return "unsupported URL";
    case URLErrorCannotFindHost: return "No server with that host name was found.";
    case URLErrorCannotConnectToHost: return "Could not connect to the server.";
    case URLErrorNetworkConnectionLost: return "The network connection was lost.";
    case URLErrorDNSLookupFailed: return "The host name lookup failed.";
    case URLErrorHTTPTooManyRedirects: return "Too many HTTP redirects.";
    case URLErrorResourceUnavailable: return "The resource is unavailable.";
    case URLErrorNotConnectedToInternet: return "The Internet connection appears to be offline.";
    case URLErrorBadServerResponse: return "The server sent a bad response.";
    case URLErrorCannotDecodeContentData: return "The answer's content could not be decoded.";
    case URLErrorAppTransportSecurityRequiresSecureConnection:
      return "The transport policy requires a secure connection (https) to this server.";
    case URLErrorDataLengthExceedsMaximum: return "The answer is larger than the allowed maximum.";
    case URLErrorSecureConnectionFailed:
      return "A secure connection to the server could not be made.";
    case URLErrorServerCertificateUntrusted:
      return "The certificate of this server is not trusted.";
    case URLErrorClientCertificateRejected: return "The server rejected the client certificate.";
    case URLErrorCannotLoadFromNetwork: return "The resource could not be loaded from the network.";
    // Codes without a text of their own, URLErrorUnknown among them, end here.
    default: return "An unknown error occurred.";
  }
}

// The detail stays out of localizedDescription, which depends on the code alone.
URLError URLError::make(int code, std::string failingURL, std::string detail) {
  URLError e;
  e.code = code;
  e.localizedDescription = descriptionForCode(code);
  e.failingURL = std::move(failingURL);
  e.detail = std::move(detail);
  return e;
}

}  // namespace platform::network
