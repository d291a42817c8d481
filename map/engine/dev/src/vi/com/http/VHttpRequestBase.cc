#include "map/engine/dev/src/vi/com/http/VHttpRequestBase.h"

#include <cctype>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "platform/foundation/console.h"
#include "platform/foundation/settings.h"

namespace _kestu_vi {

namespace {

bool IsHostChar(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_'; }

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= 0x20) ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= 0x20) --b;
  return s.substr(a, b - a);
}

// Length of a leading "scheme:" (RFC 3986 letters) or 0.
size_t SchemeLength(const std::string& s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return 0;
  size_t i = 1;
  while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '+' || s[i] == '-' || s[i] == '.'))
    ++i;
  return i < s.size() && s[i] == ':' ? i : 0;
}

// Control characters, blanks and non-ASCII bytes of a path are percent-
// encoded, so that no URL (a redirect's Location, say) can split the request.
std::string SafePath(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (unsigned char c : path) {
    if (c <= 0x20 || c >= 0x7F) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Header names and values never carry CR or LF onto the wire.
std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

}  // namespace

bool VHttpParseUrl(const std::string& url, VHttpUrl* out) {
  std::string text = Trim(url);
  std::string rest = text;
  bool secure = false;
  size_t scheme = SchemeLength(text);
  if (scheme) {
    std::string after = text.substr(scheme + 1);
    size_t end = after.find_first_of("/?#");
    std::string head = after.substr(0, end);
    bool hostAndPort = after.compare(0, 2, "//") != 0 && !head.empty() &&
                       head.find_first_not_of("0123456789") == std::string::npos;
    if (!hostAndPort) {
      std::string name = Lower(text.substr(0, scheme));
      if (name != "http" && name != "https") return false;
      if (after.compare(0, 2, "//") != 0) return false;
      secure = name == "https";
      rest = after;
    }
  }
  if (rest.compare(0, 2, "//") == 0) rest.erase(0, 2);
  size_t authorityEnd = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, authorityEnd);
  std::string path = authorityEnd == std::string::npos ? std::string() : rest.substr(authorityEnd);
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);  // user info never names the host
  int defaultPort = secure ? 443 : 80;
  int port = defaultPort;
  size_t colon = authority.rfind(':');
  if (colon != std::string::npos) {
    std::string digits = authority.substr(colon + 1);
    authority.resize(colon);
    if (!digits.empty()) {
      if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
      port = std::stoi(digits);
      if (port < 1 || port > 65535) return false;
    }
  }
  if (authority.empty()) return false;
  for (unsigned char c : authority)
    if (!IsHostChar(c)) return false;
  size_t hash = path.find('#');
  if (hash != std::string::npos) path.resize(hash);
  path = SafePath(path);
  if (path.empty() || path[0] != '/') path.insert(0, "/");
  out->secure = secure;
  out->host = authority;
  out->port = port;
  out->path = path;
  return true;
}

bool VHttpResolveRedirect(const std::string& base, const std::string& location, std::string* out) {
  VHttpUrl from, to;
  if (!VHttpParseUrl(base, &from)) return false;
  std::string loc = Trim(location);
  if (loc.empty()) return false;
  std::string scheme = from.secure ? "https:" : "http:";
  std::string origin = scheme + "//" + from.host;
  if (from.port != (from.secure ? 443 : 80)) origin += ":" + std::to_string(from.port);
  std::string target;
  if (SchemeLength(loc)) {
    target = loc;
  } else if (loc.compare(0, 2, "//") == 0) {
    target = scheme + loc;
  } else if (loc[0] == '/') {
    target = origin + loc;
  } else {
    std::string dir = from.path.substr(0, from.path.find('?'));
    if (loc[0] != '?') dir.resize(dir.rfind('/') + 1);
    target = origin + dir + loc;
  }
  // Only absolute http(s) URLs, and never from https down to http.
  if (!SchemeLength(target) || !VHttpParseUrl(target, &to)) return false;
  if (from.secure && !to.secure) return false;
  *out = target;
  return true;
}

bool VHttpCleartextAllowed(const std::string& host, bool secure) {
  if (secure) return true;
  std::string h = Lower(host);
  if (h == "localhost" || h == "::1" || h == "[::1]") return true;
  if (h.compare(0, 4, "127.") == 0 && h.find_first_not_of("0123456789.") == std::string::npos) return true;
  std::string list = platform::foundation::Settings::stringForKey("MAP_CLEARTEXT_HOSTS");
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t comma = list.find(',', pos);
    if (comma == std::string::npos) comma = list.size();
    std::string entry = Lower(Trim(list.substr(pos, comma - pos)));
    if (!entry.empty() && entry == h) return true;
    pos = comma + 1;
  }
  return false;
}

CVHttpRequestBase::CVHttpRequestBase() : m_strPath("/"), m_strMethod("GET") {}
CVHttpRequestBase::~CVHttpRequestBase() = default;

void CVHttpRequestBase::SetUrl(const CVString& url) {
  VHttpUrl parsed;
  m_bUrlValid = VHttpParseUrl(VHttpBytes(url), &parsed) ? 1 : 0;
  m_bSecure = parsed.secure ? 1 : 0;
  m_nPort = parsed.port;
  m_strHost = VHttpString(parsed.host);
  m_strPath = VHttpString(parsed.path.empty() ? std::string("/") : parsed.path);
  std::string hostHeader = parsed.host;
  if (m_nPort != (m_bSecure ? 443 : 80)) hostHeader += ":" + std::to_string(m_nPort);
  SetHeader(CVString("Host"), VHttpString(hostHeader));
  SetHeader(CVString("User-Agent"), CVString("RiveziZuv"));
}

int CVHttpRequestBase::CheckSendable() {
  std::string host = VHttpBytes(m_strHost);
  if (!m_bUrlValid) {
    platform::foundation::Console::log("Engine HTTP: request refused: not an http or https URL");
    return 0;
  }
  if (!VHttpCleartextAllowed(host, m_bSecure != 0)) {
    platform::foundation::Console::logf(
        "Engine HTTP: cleartext request to %s refused (not loopback, not in MAP_CLEARTEXT_HOSTS)", host.c_str());
    return 0;
  }
  return 1;
}

void CVHttpRequestBase::SetHeader(const CVString& name, const CVString& value) {
  if (name.IsEmpty()) return;
  m_headers.Set(name, value);
  m_strHeaderText.clear();
}

int CVHttpRequestBase::GetHeader(const CVString& name, CVString& value) const {
  const CVString* v = m_headers.Find(name);
  if (!v) return 0;
  value = *v;
  return 1;
}

int CVHttpRequestBase::RemoveHeader(const CVString& name) {
  if (!m_headers.Remove(name)) return 0;
  m_strHeaderText.clear();
  return 1;
}

void CVHttpRequestBase::BuildHeaderText() {
  if (!m_strHeaderText.empty()) return;
  std::string path = VHttpBytes(m_strPath);
  CVString range;
  if (m_bRangeInQuery && GetHeader(CVString("Range"), range)) {
    path += path.find('&') == std::string::npos ? "?" : "&";
    path += "Range=" + VHttpBytes(CVCMMap::UrlEncode(range));
  }
  std::string text = OneLine(VHttpBytes(m_strMethod)) + " " + path + " HTTP/1.1\r\n";
  for (auto& h : m_headers.Items()) text += OneLine(VHttpBytes(h.first)) + ": " + OneLine(VHttpBytes(h.second)) + "\r\n";
  text += "\r\n";
  m_strHeaderText = std::move(text);
}

void CVHttpRequestBase::CopyBaseTo(CVHttpRequestBase* other) const {
  other->m_strHost = m_strHost;
  other->m_nPort = m_nPort;
  other->m_strPath = m_strPath;
  other->m_strMethod = m_strMethod;
  other->m_headers = m_headers;
  other->m_bRangeInQuery = m_bRangeInQuery;
  other->m_bSecure = m_bSecure;
  other->m_bUrlValid = m_bUrlValid;
  other->m_strHeaderText.clear();
}

}  // namespace _kestu_vi
