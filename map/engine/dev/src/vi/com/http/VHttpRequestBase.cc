#include "map/engine/dev/src/vi/com/http/VHttpRequestBase.h"

#include <cctype>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"

namespace _kestu_vi {

namespace {

bool IsHostChar(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == ':'; }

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

CVHttpRequestBase::CVHttpRequestBase() : m_strPath("/"), m_strMethod("GET") {}
CVHttpRequestBase::~CVHttpRequestBase() = default;

void CVHttpRequestBase::SetUrl(const CVString& url) {
  std::string text = VHttpBytes(url);
  size_t pos = 0;
  std::string scheme = "HTTP";
  size_t colon = text.find(':');
  if (colon != std::string::npos) {
    scheme = text.substr(0, colon);
    for (char& c : scheme) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    pos = colon + 1;
  }
  m_bSecure = scheme == "HTTPS" ? 1 : 0;
  int defaultPort = m_bSecure ? 443 : 80;
  if (pos + 1 < text.size() && text[pos] == '/' && text[pos + 1] == '/') pos += 2;
  size_t hostEnd = pos;
  while (hostEnd < text.size() && IsHostChar(static_cast<unsigned char>(text[hostEnd]))) ++hostEnd;
  std::string host = text.substr(pos, hostEnd - pos);
  m_nPort = defaultPort;
  size_t portColon = host.find(':');
  if (portColon != std::string::npos) {
    std::string digits = host.substr(portColon + 1);
    host.resize(portColon);
    long port = 0;
    for (char c : digits) {
      if (!std::isdigit(static_cast<unsigned char>(c))) break;
      port = port * 10 + (c - '0');
      if (port > 65535) break;
    }
    m_nPort = port > 0 && port <= 65535 ? static_cast<int>(port) : defaultPort;
  }
  std::string path = SafePath(text.substr(hostEnd));
  if (path.empty() || path[0] != '/') path.insert(0, "/");
  m_strHost = VHttpString(host);
  m_strPath = VHttpString(path);
  std::string hostHeader = host;
  if (m_nPort != defaultPort) hostHeader += ":" + std::to_string(m_nPort);
  SetHeader(CVString("Host"), VHttpString(hostHeader));
  SetHeader(CVString("User-Agent"), CVString("RiveziZuv"));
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
  other->m_strHeaderText.clear();
}

}  // namespace _kestu_vi
