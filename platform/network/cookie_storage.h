// HTTP cookies and the one shared cookie store of the process (RFC 6265
// rules). Every request of the URL loading system sends and receives its
// cookies here.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/keyed_archive.h"
#include "platform/network/url.h"

namespace platform::network {

struct Cookie {
  std::string name;
  std::string value;
  // ".example.com": sent to example.com and every host below it.
  // "example.com" (no leading dot): host-only, sent to that host alone.
  std::string domain;
  std::string path = "/";
  bool secure = false;
  bool HTTPOnly = false;
  // Epoch seconds; nothing for a session cookie (gone when the process ends,
  // unless saved and loaded by the application).
  std::optional<double> expiresDate;
  // Creation time (epoch seconds); orders cookies of equal path length.
  double creationDate = 0;

  bool isSessionOnly() const { return !expiresDate.has_value(); }
  bool isHostOnly() const { return domain.empty() || domain[0] != '.'; }
  // Expired at `now` (epoch seconds).
  bool isExpired(double now) const { return expiresDate && *expiresDate <= now; }

  // Parses one Set-Cookie value received from `url` (RFC 6265 section 5.2
  // and 5.3). Answers nothing when the cookie must be ignored (no name-value
  // pair, a Domain the host does not match). `now` is epoch seconds.
  static std::optional<Cookie> parseSetCookie(std::string_view header, const URL& url, double now);
};

// A cookie as a keyed-archive record of class "NSHTTPCookie", with the
// fields "Name", "Value", "Domain", "Path" (texts), "Secure", "HttpOnly"
// (bools), "Created" and, for a cookie that is not session-only, "Expires"
// (dates).
class CookieRecord : public foundation::Archivable {
 public:
  static constexpr const char* kClassName = "NSHTTPCookie";
  explicit CookieRecord(Cookie c) : cookie(std::move(c)) {}
  std::string archiveClassName() const override { return kClassName; }
  foundation::Value encodeWithCoder() const override;
  // Registers the record's decoder with the keyed archiver; idempotent.
  static void registerArchiveClass();
  Cookie cookie;
};

// Parses a cookie date (RFC 6265 section 5.1.1); epoch seconds.
std::optional<double> parseCookieDate(std::string_view text);
// Domain-match of RFC 6265 section 5.1.3 (both lower-case).
bool cookieDomainMatches(std::string_view host, std::string_view domain);
// Whether a lower-case name is a public suffix ("co.uk", "github.io") of the
// system's public suffix list, under which any party may register names.
bool isPublicSuffix(const std::string& domain);
// Path-match of RFC 6265 section 5.1.4.
bool cookiePathMatches(std::string_view requestPath, std::string_view cookiePath);

// Thread-safe; any thread.
class CookieStorage {
 public:
  // The process's store, used by every request.
  static CookieStorage& shared();

  CookieStorage() = default;

  // Stores the cookie, replacing one of the same name, domain and path. An
  // already expired cookie removes that cookie instead. A cookie without
  // domain or name, or with control characters (line breaks) in any of its
  // texts, is ignored.
  void setCookie(Cookie cookie);
  void setCookies(const std::vector<Cookie>& cookies);
  // Removes the cookie of the same name, domain and path.
  void deleteCookie(const Cookie& cookie);
  void deleteAllCookies();
  // Live cookies in the order stored.
  std::vector<Cookie> cookies() const;
  // Cookies to send to `url`: domain- and path-matching, secure ones on https
  // only, expired ones skipped; longer paths first, then older first.
  std::vector<Cookie> cookiesForURL(const URL& url) const;
  std::vector<Cookie> cookiesForURL(std::string_view url) const;
  // The "Cookie" request header for `url` ("a=1; b=2"); empty when none.
  std::string cookieHeaderForURL(const URL& url) const;
  // Stores the cookies of the Set-Cookie lines of an answer from `url`. From
  // a plain http URL a Secure cookie is ignored, and so is a cookie of the
  // same name as a stored Secure cookie whose domain domain-matches it (either
  // way) and whose path its own path matches (RFC 6265bis strict secure).
  void setCookiesFromHeaders(const std::vector<std::string>& setCookieLines, const URL& url);

  // All cookies, session ones too, as one keyed archive (an array of
  // CookieRecord). Dates beyond what the archive holds (after 2069) are kept
  // as its latest date; a cookie whose texts are not UTF-8 is left out.
  std::vector<uint8_t> archivedCookies() const;
  // Adds the cookies of such an archive (replacing same name, domain and
  // path; expired ones are dropped). False, and nothing added, for bytes that
  // are not one.
  bool loadArchivedCookies(const std::vector<uint8_t>& data);
  // The same through a file, written atomically. Loading fails (nothing
  // added) for a path that is not a readable regular file of at most
  // kMaxArchiveBytes.
  static constexpr uint64_t kMaxArchiveBytes = 64ull << 20;
  bool saveToFile(const std::string& path) const;
  bool loadFromFile(const std::string& path);

  CookieStorage(const CookieStorage&) = delete;
  CookieStorage& operator=(const CookieStorage&) = delete;

 private:
  void setLocked(Cookie cookie, double now);
  // A stored Secure cookie that `cookie` would replace or shadow (under mu_).
  bool shadowsSecureLocked(const Cookie& cookie) const;
  mutable std::mutex mu_;
  std::vector<Cookie> cookies_;
};

}  // namespace platform::network
