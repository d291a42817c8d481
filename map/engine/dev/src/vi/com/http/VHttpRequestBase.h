// HTTP/1.1 requests: what a connection needs to write one request. The
// client fills one, hands a Clone to a connection, and the connection pulls
// the bytes with ReadRequestData. Not thread-safe; a request is used by one
// thread at a time.
#pragma once

#include <string>

#include "map/engine/dev/src/vi/com/http/VHttpText.h"

namespace _kestu_vi {

// The parts of an http or https URL.
struct VHttpUrl {
  bool secure = false;
  std::string host;   // as written (user info dropped)
  int port = 80;
  std::string path;   // path and query, from "/"; fragment dropped
};

// Parses an absolute http(s) URL, a scheme-less "host[:port]/path" (http),
// with user info skipped. False for another scheme, an empty or malformed
// host, or a bad port.
bool VHttpParseUrl(const std::string& url, VHttpUrl* out);
// The absolute URL a redirect's Location names, seen from base (absolute,
// "//host/...", "/path", "?query" or a relative path). False when it is not
// an http(s) URL or would go from https to http.
bool VHttpResolveRedirect(const std::string& base, const std::string& location, std::string* out);
// Cleartext policy: https always; plain http only to loopback (localhost,
// 127.0.0.0/8, ::1) and to the hosts listed in MAP_CLEARTEXT_HOSTS
// (comma-separated, compared without letter case).
bool VHttpCleartextAllowed(const std::string& host, bool secure);

class CVHttpRequestBase {
 public:
  CVHttpRequestBase();
  virtual ~CVHttpRequestBase();
  CVHttpRequestBase(const CVHttpRequestBase&) = delete;
  CVHttpRequestBase& operator=(const CVHttpRequestBase&) = delete;

  // Bytes of the whole request; POST lays out the body and sets
  // "Content-Length" first.
  virtual int GetRequestSize() = 0;
  // Copies up to max bytes from offset (0 = first byte of the request line);
  // the count, 0 at or past the end, -1 for bad arguments (or an unreadable
  // file part of a POST).
  virtual int ReadRequestData(unsigned char* out, int offset, int max) = 0;
  // A new request of the same class with the same contents (owned by the caller).
  virtual CVHttpRequestBase* Clone() = 0;
  // 1 when the request may go out: a usable http(s) URL that the cleartext
  // policy allows (a POST also needs part names fit for its headers). A
  // refusal is logged with its reason and host.
  virtual int CheckSendable();

  // Parses the URL (VHttpParseUrl) into host, port and path; sets "Host"
  // (with ":port" unless the port is the scheme's default) and "User-Agent".
  // An unusable URL leaves the request unsendable (IsUrlValid 0).
  void SetUrl(const CVString& url);
  int IsUrlValid() const { return m_bUrlValid; }
  // Adds or replaces a header (an empty name is ignored).
  void SetHeader(const CVString& name, const CVString& value);
  int GetHeader(const CVString& name, CVString& value) const;
  int RemoveHeader(const CVString& name);
  // Lays out the request line and headers (cached until a header changes).
  void BuildHeaderText();

  const CVString& GetHost() const { return m_strHost; }
  int GetPort() const { return m_nPort; }
  const CVString& GetPath() const { return m_strPath; }
  const CVString& GetMethod() const { return m_strMethod; }
  // 1 for an "https://" URL: the connection speaks TLS.
  int IsSecure() const { return m_bSecure; }
  const std::string& HeaderText() { BuildHeaderText(); return m_strHeaderText; }

  CVString m_strHost;
  int m_nPort = 80;
  CVString m_strPath;
  CVString m_strMethod;
  CVOrderedMap<CVString> m_headers;
  std::string m_strHeaderText;  // code-page-0 bytes; empty until laid out
  int m_bRangeInQuery = 0;
  int m_bSecure = 0;
  int m_bUrlValid = 0;

 protected:
  void CopyBaseTo(CVHttpRequestBase* other) const;
};

}  // namespace _kestu_vi
