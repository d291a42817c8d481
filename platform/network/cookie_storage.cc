/*
 * Turns Set-Cookie lines into cookies, keeps them in one mutex-guarded vector and picks those that
 * go with a request. Received lines are parsed without the lock, then pass the strict-secure check
 * and enter through setLocked, which is also the way in for cookies from callers and archives, so
 * its checks hold for every stored cookie. Functions with Locked in their name expect mu_ to be
 * held already. Writes refuse cookies that have expired, and lookups skip those that expired
 * since. Saving goes from the vector through CookieRecord and the keyed archiver to a temporary
 * file that is renamed into place.
 */
#include "platform/network/cookie_storage.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libpsl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>

#include "platform/foundation/clock.h"
#include "platform/foundation/files.h"

namespace platform::network {
namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 0x7f give where char is signed.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The public suffix list of the system (publicsuffix), else the library's
// own copy; loaded once, read by any thread.
const psl_ctx_t* publicSuffixes() {
  // A function-local static is initialised once even when several threads arrive together. The
  // result may be null when neither source gives a list, so isPublicSuffix tests it.
  static const psl_ctx_t* list = [] {
    const psl_ctx_t* latest = psl_latest(nullptr);
    return latest ? latest : psl_builtin();
  }();
  return list;
}

// The result is a view into the argument and lives no longer than it. Text of blanks alone gives
// an empty view.
std::string_view trimWS(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// Control characters would let a cookie smuggle text into later headers.
bool hasControlChars(std::string_view s) {
  // Tab passes, and so do bytes from 0x80 up, which keeps UTF-8 text intact; CR, LF, NUL and DEL
  // are caught.
  return std::any_of(s.begin(), s.end(), [](unsigned char ch) {
    return (ch < 0x20 && ch != '\t') || ch == 0x7f;
  });
}

// The span of property-list dates (signed 32-bit seconds from 2001).
constexpr double kEarliestArchivedDate = 978307200.0 - 2147483648.0;
// 978307200 is 1 January 2001 in epoch seconds, so this sum is 3125790847, in January 2069.
constexpr double kLatestArchivedDate = 978307200.0 + 2147483647.0;

bool isIPAddress(const std::string& host) {
  // Sixteen bytes hold the larger of the two results, an IPv6 address.
  unsigned char buf[16];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// Directory of the request path (RFC 6265 5.1.4 default-path).
std::string defaultPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return "/";
  // "/a/b" gives "/a", "/a/" gives "/a", and "/a" gives "/".
  size_t last = path.rfind('/');
  if (last == 0) return "/";
  return path.substr(0, last);
}

// ':' (0x3A) lies outside these ranges, so "08:49:37" stays one token, while '-' (0x2D) lies
// inside, so "06-Nov-94" falls into three.
bool isDelimiter(unsigned char c) {
  return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) ||
         (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

// Leading digits of a token: between min and max of them, then a non-digit
// or the end. Answers -1 when not so.
int leadingDigits(std::string_view tok, size_t min, size_t max, size_t* used = nullptr) {
  size_t n = 0;
  while (n < tok.size() && std::isdigit(static_cast<unsigned char>(tok[n]))) ++n;
  // The whole run of digits is counted before the test, so "1994" with a max of 2 is refused and
  // not read as 19. "08:49" gives 8 with `used` set to 2; on failure `used` is left as it was.
  if (n < min || n > max) return -1;
  if (used) *used = n;
  return std::atoi(std::string(tok.substr(0, n)).c_str());
}

}  // namespace

// Each token goes to the first field still open that accepts it, tried in the order time, day,
// month, year; tokens that fit none are passed over. In "Sun, 06 Nov 1994 08:49:37 GMT" the words
// "Sun" and "GMT" fit nothing and the rest fill the four fields, giving 784111777.
std::optional<double> parseCookieDate(std::string_view text) {
  bool haveTime = false, haveDay = false, haveMonth = false, haveYear = false;
  int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
  static const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                  "jul", "aug", "sep", "oct", "nov", "dec"};
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isDelimiter(static_cast<unsigned char>(text[i]))) ++i;
    size_t start = i;
    while (i < text.size() && !isDelimiter(static_cast<unsigned char>(text[i]))) ++i;
    std::string_view tok = text.substr(start, i - start);
    // Only delimiters at the end of the text give an empty token; i is then at the end and the
    // loop stops.
    if (tok.empty()) continue;
    if (!haveTime) {
      // hms-time = 1*2DIGIT ":" 1*2DIGIT ":" 1*2DIGIT ( non-digit *OCTET )
      size_t a = 0, b = 0, c = 0;
      int h = leadingDigits(tok, 1, 2, &a);
      if (h >= 0 && a < tok.size() && tok[a] == ':') {
        std::string_view r1 = tok.substr(a + 1);
        int m = leadingDigits(r1, 1, 2, &b);
        if (m >= 0 && b < r1.size() && r1[b] == ':') {
          std::string_view r2 = r1.substr(b + 1);
          int s = leadingDigits(r2, 1, 2, &c);
          // Text after the seconds is allowed, so "08:49:37Z" still reads as 37 seconds. A token
          // that fails anywhere in this block falls through to the day, month and year tests.
          if (s >= 0) {
            haveTime = true;
            hour = h, minute = m, second = s;
            continue;
          }
        }
      }
    }
    if (!haveDay) {
      int d = leadingDigits(tok, 1, 2);
      if (d >= 0) {
        haveDay = true;
        day = d;
        continue;
      }
    }
    if (!haveMonth && tok.size() >= 3) {
      std::string m = lower(tok.substr(0, 3));
      bool found = false;
      for (int k = 0; k < 12; ++k)
        if (m == kMonths[k]) {
          month = k + 1;
          found = true;
        }
      if (found) {
        haveMonth = true;
        continue;
      }
    }
    // A two-digit year can be read only once the day is filled: in "06 Nov 94" the 06 becomes the
    // day and 94 the year.
    if (!haveYear) {
      int y = leadingDigits(tok, 2, 4);
      if (y >= 0) {
        haveYear = true;
        year = y;
        continue;
      }
    }
  }
  // Short years are widened before the range test below: 94 becomes 1994 and 37 becomes 2037,
  // while a three-digit 101 stays as it is and fails the lower bound of 1601.
  if (haveYear && year >= 70 && year <= 99) year += 1900;
  if (haveYear && year >= 0 && year <= 69) year += 2000;
  if (!haveTime || !haveDay || !haveMonth || !haveYear) return std::nullopt;
  if (day < 1 || day > 31 || year < 1601 || hour > 23 || minute > 59 || second > 59)
    return std::nullopt;
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0. timegm reads the fields as UTC, so the time
  // zone of the device does not matter.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  time_t t = timegm(&tm);
  // timegm normalises 31 February into March: such a date is invalid.
  std::tm check{};
  gmtime_r(&t, &check);
  // 31 February 2023 comes back as 3 March, so both day and month differ from what was read.
  if (check.tm_mday != day || check.tm_mon != month - 1) return std::nullopt;
  return static_cast<double>(t);
}

bool cookieDomainMatches(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  // From here the host is strictly longer than the domain, which keeps the subtractions and the
  // index below in range.
  if (domain.empty() || host.size() <= domain.size()) return false;
  if (host.substr(host.size() - domain.size()) != domain) return false;
  if (host[host.size() - domain.size() - 1] != '.') return false;
  return !isIPAddress(std::string(host));
}

// PSL_TYPE_ANY takes in the ICANN and the private section of the list. PSL_TYPE_NO_STAR_RULE turns
// off the default rule under which an unlisted top-level name counts as a suffix, so only names
// covered by the list answer true. Without a list the answer is false.
bool isPublicSuffix(const std::string& domain) {
  const psl_ctx_t* list = publicSuffixes();
  return list && psl_is_public_suffix2(list, domain.c_str(), PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) != 0;
}

// A cookie path of "/docs" covers "/docs" and "/docs/a" but not "/docsa"; "/docs/" covers
// "/docs/a" but not "/docs".
bool cookiePathMatches(std::string_view requestPath, std::string_view cookiePath) {
  if (requestPath.empty()) requestPath = "/";
  if (requestPath == cookiePath) return true;
  if (requestPath.size() > cookiePath.size() &&
      requestPath.substr(0, cookiePath.size()) == cookiePath) {
    if (!cookiePath.empty() && cookiePath.back() == '/') return true;
    if (requestPath[cookiePath.size()] == '/') return true;
  }
  return false;
}

std::optional<Cookie> Cookie::parseSetCookie(std::string_view header, const URL& url, double now) {
  size_t semi = header.find(';');
  // Without a ';' semi is npos, and substr then takes the whole header.
  std::string_view pair = header.substr(0, semi);
  std::string_view attrs = semi == std::string_view::npos ? std::string_view() : header.substr(semi);
  // The first '=' splits the pair, so "a=b=c" is the name "a" with the value "b=c".
  size_t eq = pair.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  Cookie c;
  c.name = std::string(trimWS(pair.substr(0, eq)));
  c.value = std::string(trimWS(pair.substr(eq + 1)));
  if (c.name.empty()) return std::nullopt;
  if (hasControlChars(c.name) || hasControlChars(c.value)) return std::nullopt;

  std::optional<double> maxAgeExpiry, expires;
  std::string domainAttr;
  bool havePath = false;
  // attrs starts with a ';' at each turn, which remove_prefix relies on. An attribute with an
  // unusable value is skipped without losing the cookie, and of repeated usable ones the last
  // wins.
  while (!attrs.empty()) {
    attrs.remove_prefix(1);  // ';'
    size_t next = attrs.find(';');
    std::string_view av = attrs.substr(0, next);
    attrs = next == std::string_view::npos ? std::string_view() : attrs.substr(next);
    size_t e = av.find('=');
    std::string key = lower(trimWS(av.substr(0, e)));
    std::string_view val = e == std::string_view::npos ? std::string_view() : trimWS(av.substr(e + 1));
    if (key == "expires") {
      if (auto d = parseCookieDate(val)) expires = d;
    } else if (key == "max-age") {
      if (val.empty()) continue;
      bool neg = val[0] == '-';
      std::string_view digits = neg ? val.substr(1) : val;
      if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char ch) {
            return std::isdigit(static_cast<unsigned char>(ch));
          }))
        continue;
      // More than twelve digits count as 1e12 seconds, so a huge number cannot overflow the sum.
      // "Max-Age=0" and negative values give the expiry 0, long past, which makes setLocked remove
      // the stored cookie.
      double secs = digits.size() > 12 ? 1e12 : std::atof(std::string(digits).c_str());
      maxAgeExpiry = (neg || secs <= 0) ? 0.0 : now + secs;
    } else if (key == "domain") {
      if (val.empty()) continue;
      std::string d = lower(val);
      // One leading dot is dropped, so ".example.com" and "example.com" mean the same. A lone "."
      // leaves an empty text, which counts below as no Domain at all.
      if (d[0] == '.') d.erase(0, 1);
      domainAttr = d;
    } else if (key == "path") {
      if (val.empty() || val[0] != '/') continue;
      c.path = std::string(val);
      havePath = true;
    } else if (key == "secure") {
      c.secure = true;
    } else if (key == "httponly") {
      c.HTTPOnly = true;
    }
  }
  // Max-Age wins over Expires in whichever order the two came.
  if (maxAgeExpiry)
    c.expiresDate = maxAgeExpiry;
  else if (expires)
    c.expiresDate = expires;

  const std::string& host = url.host();
  if (!domainAttr.empty()) {
    if (!cookieDomainMatches(host, domainAttr)) return std::nullopt;
    // A bare top-level name ("com") covers other parties' hosts.
    if (domainAttr.find('.') == std::string::npos && domainAttr != host) return std::nullopt;
    // Stored without a leading dot, the cookie is host-only and goes back to this address alone.
    if (isIPAddress(domainAttr)) {
      c.domain = domainAttr;
    } else if (isPublicSuffix(domainAttr)) {
      // "co.uk" would reach every registrant under it: refused, unless the
      // host is that name itself, which then gets a host-only cookie.
      if (domainAttr != lower(host)) return std::nullopt;
      c.domain = domainAttr;
    } else {
      // The leading dot is the mark by which isHostOnly tells a cookie that also reaches the hosts
      // below.
      c.domain = "." + domainAttr;
    }
  } else {
    c.domain = host;
  }
  // A cookie without a Path, set by "/shop/cart", gets "/shop".
  if (!havePath) c.path = defaultPath(url.path());
  c.creationDate = now;
  return c;
}

// The store is never deleted, so threads still running while the process exits do not meet a
// destroyed object.
CookieStorage& CookieStorage::shared() {
  static CookieStorage* store = new CookieStorage();
  return *store;
}

namespace {
// Value and flags play no part in the identity, but the leading dot does: "example.com" and
// ".example.com" are two cookies and can be stored side by side. Paths are compared with case.
bool sameCookie(const Cookie& a, const Cookie& b) {
  return a.name == b.name && a.path == b.path && lower(a.domain) == lower(b.domain);
}
}  // namespace

void CookieStorage::setLocked(Cookie cookie, double now) {
  if (cookie.name.empty() || cookie.domain.empty()) return;
  // Whatever the source (a caller, the web view, an archive), a cookie that
  // could write header lines of its own is not kept.
  if (hasControlChars(cookie.name) || hasControlChars(cookie.value) ||
      hasControlChars(cookie.domain) || hasControlChars(cookie.path))
    return;
  // Domain and path are brought to their stored form before the search, so that an empty path
  // finds the cookie kept under "/".
  cookie.domain = lower(cookie.domain);
  if (cookie.path.empty()) cookie.path.push_back('/');
  auto it = std::find_if(cookies_.begin(), cookies_.end(),
                         [&](const Cookie& c) { return sameCookie(c, cookie); });
  // This is how a server deletes a cookie: it sends the same name, domain and path with a past
  // expiry.
  if (cookie.isExpired(now)) {
    if (it != cookies_.end()) cookies_.erase(it);
    return;
  }
  // 0 stands for a creation time that was never filled in, as in a Cookie built by a caller.
  if (cookie.creationDate == 0) cookie.creationDate = now;
  if (it != cookies_.end()) {
    // A replaced cookie keeps its creation time (RFC 6265 5.3 step 11).
    cookie.creationDate = it->creationDate;
    *it = std::move(cookie);
  } else {
    cookies_.push_back(std::move(cookie));
  }
}

void CookieStorage::setCookie(Cookie cookie) {
  double now = foundation::nowEpochSeconds();
  std::lock_guard<std::mutex> lock(mu_);
  setLocked(std::move(cookie), now);
}

void CookieStorage::setCookies(const std::vector<Cookie>& cookies) {
  double now = foundation::nowEpochSeconds();
  // One lock spans the batch, so a reader on another thread sees none of these cookies or the
  // whole result.
  std::lock_guard<std::mutex> lock(mu_);
  for (const Cookie& c : cookies) setLocked(c, now);
}

void CookieStorage::deleteCookie(const Cookie& cookie) {
  std::lock_guard<std::mutex> lock(mu_);
  cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(),
                                [&](const Cookie& c) { return sameCookie(c, cookie); }),
                 cookies_.end());
}

void CookieStorage::deleteAllCookies() {
  std::lock_guard<std::mutex> lock(mu_);
  cookies_.clear();
}

std::vector<Cookie> CookieStorage::cookies() const {
  double now = foundation::nowEpochSeconds();
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<Cookie> out;
  // Expired cookies are skipped but not erased here, since the method is const.
  for (const Cookie& c : cookies_)
    if (!c.isExpired(now)) out.push_back(c);
  return out;
}

std::vector<Cookie> CookieStorage::cookiesForURL(const URL& url) const {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (cookies_.empty()) return {};  // without a look at the clock
  }
  double now = foundation::nowEpochSeconds();
  std::vector<Cookie> out;
  {
    // The first lock has ended with its block, as a std::mutex must not be locked twice by one
    // thread. The store may have changed in between; this pass relies on nothing seen before.
    std::lock_guard<std::mutex> lock(mu_);
    for (const Cookie& c : cookies_) {
      if (c.isExpired(now)) continue;
      // A host-only cookie needs the very same name. Otherwise the domain is known to start with a
      // dot, and substr(1) removes it because cookieDomainMatches expects a bare name.
      bool domainOk = c.isHostOnly() ? url.host() == c.domain
                                     : cookieDomainMatches(url.host(), c.domain.substr(1));
      if (!domainOk) continue;
      if (!cookiePathMatches(url.path(), c.path)) continue;
      if (c.secure && !url.isHTTPS()) continue;
      out.push_back(c);
    }
  }
  // "/a/b" goes before "/a". Cookies of one answer share a creation time, and the stable sort
  // leaves such ties in the order stored.
  std::stable_sort(out.begin(), out.end(), [](const Cookie& a, const Cookie& b) {
    if (a.path.size() != b.path.size()) return a.path.size() > b.path.size();
    return a.creationDate < b.creationDate;
  });
  return out;
}

std::vector<Cookie> CookieStorage::cookiesForURL(std::string_view url) const {
  auto u = URL::parse(url);
  // A URL that does not parse gets no cookies, the same answer as one without matches.
  if (!u) return {};
  return cookiesForURL(*u);
}

std::string CookieStorage::cookieHeaderForURL(const URL& url) const {
  std::string out;
  for (const Cookie& c : cookiesForURL(url)) {
    if (!out.empty()) out += "; ";
    out += c.name;
    out += "=";
    out += c.value;
  }
  return out;
}

bool CookieStorage::shadowsSecureLocked(const Cookie& cookie) const {
  std::string domain = lower(cookie.isHostOnly() ? cookie.domain : cookie.domain.substr(1));
  return std::any_of(cookies_.begin(), cookies_.end(), [&](const Cookie& c) {
    if (!c.secure || c.name != cookie.name) return false;
    std::string other = c.isHostOnly() ? c.domain : c.domain.substr(1);
    return (cookieDomainMatches(domain, other) || cookieDomainMatches(other, domain)) &&
           cookiePathMatches(cookie.path, c.path);
  });
}

void CookieStorage::setCookiesFromHeaders(const std::vector<std::string>& lines, const URL& url) {
  double now = foundation::nowEpochSeconds();
  std::vector<Cookie> parsed;
  for (const std::string& line : lines)
    if (auto c = Cookie::parseSetCookie(line, url, now)) parsed.push_back(std::move(*c));
  // Parsing is done before the lock is taken. The strict-secure check and the store then happen
  // under one lock, so no other thread can add a Secure cookie between them.
  std::lock_guard<std::mutex> lock(mu_);
  for (Cookie& c : parsed) {
    // Strict secure: an answer over plain http neither sets a Secure cookie
    // nor replaces, deletes or shadows one of the same name.
    if (!url.isHTTPS() && (c.secure || shadowsSecureLocked(c))) continue;
    setLocked(std::move(c), now);
  }
}

foundation::Value CookieRecord::encodeWithCoder() const {
  using foundation::Value;
  // The decoder in registerArchiveClass reads these same field names; a change to one must be made
  // in both, and archives already written keep the old names.
  Value fields = Value::dictionary();
  fields.set("Name", cookie.name);
  fields.set("Value", cookie.value);
  fields.set("Domain", cookie.domain);
  fields.set("Path", cookie.path);
  fields.set("Secure", cookie.secure);
  fields.set("HttpOnly", cookie.HTTPOnly);
  // Property-list dates reach from 1932 to 2069; servers often send
  // "Expires=... 9999", which is kept as the latest date that can be stored.
  auto storable = [](double t) { return std::clamp(t, kEarliestArchivedDate, kLatestArchivedDate); };
  fields.set("Created", Value::date(storable(cookie.creationDate)));
  if (cookie.expiresDate) fields.set("Expires", Value::date(storable(*cookie.expiresDate)));
  return fields;
}

void CookieRecord::registerArchiveClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    foundation::KeyedArchiver::registerClass(
        kClassName, [](const foundation::Value& f) -> std::shared_ptr<foundation::Archivable> {
          // Name and Domain are required, as setLocked would refuse the cookie without them.
          if (!f["Name"].isString() || !f["Domain"].isString()) return nullptr;
          Cookie c;
          c.name = f["Name"].stringValue();
          c.value = f["Value"].stringValue();
          c.domain = f["Domain"].stringValue();
          c.path = f["Path"].isString() ? f["Path"].stringValue() : "/";
          c.secure = f["Secure"].boolValue();
          c.HTTPOnly = f["HttpOnly"].boolValue();
          // A missing Created leaves 0, which setLocked replaces with the time of loading; a
          // missing Expires leaves a session cookie.
          if (f["Created"].isDate()) c.creationDate = f["Created"].dateValue().epochSeconds;
          if (f["Expires"].isDate()) c.expiresDate = f["Expires"].dateValue().epochSeconds;
          if (c.name.empty() || c.domain.empty()) return nullptr;
          return std::make_shared<CookieRecord>(std::move(c));
        });
  });
}

std::vector<uint8_t> CookieStorage::archivedCookies() const {
  std::vector<std::shared_ptr<CookieRecord>> records;
  {
    // The cookies are copied under the lock and encoded after it, so requests do not wait for the
    // archiver.
    std::lock_guard<std::mutex> lock(mu_);
    for (const Cookie& c : cookies_) records.push_back(std::make_shared<CookieRecord>(c));
  }
  std::vector<uint8_t> data = foundation::KeyedArchiver::archivedDataWithRootRecords(records);
  if (!data.empty()) return data;
  // One cookie without a stored form (a text that is not UTF-8) must not
  // cost all the others: archive those that have one.
  std::erase_if(records, [](const std::shared_ptr<CookieRecord>& r) {
    // Each record is archived alone as a trial, work that is done only when the archive of all of
    // them came out empty.
    return foundation::KeyedArchiver::archivedDataWithRootRecord(*r).empty();
  });
  return foundation::KeyedArchiver::archivedDataWithRootRecords(records);
}

bool CookieStorage::loadArchivedCookies(const std::vector<uint8_t>& data) {
  // The decoder has to be registered before the archive is read.
  CookieRecord::registerArchiveClass();
  std::string error;
  auto records = foundation::KeyedUnarchiver::unarchiveRecordsOfType<CookieRecord>(data, &error);
  // Errors are dealt with before the store is touched, so a bad archive changes nothing.
  if (!error.empty()) return false;
  double now = foundation::nowEpochSeconds();
  std::lock_guard<std::mutex> lock(mu_);
  // A loaded cookie replaces a stored one of the same identity but takes over the creation time of
  // the stored one.
  for (const auto& r : records) setLocked(r->cookie, now);
  return true;
}

bool CookieStorage::saveToFile(const std::string& path) const {
  std::vector<uint8_t> data = archivedCookies();
  // An empty archive means that encoding failed; the file already at `path` stays as it is.
  if (data.empty()) return false;
  // Write beside the target, then rename over it.
  std::string tmp = path + ".tmp-XXXXXX";
  // mkstemp writes the chosen name into tmp, which the rename and unlink below use. Being in the
  // directory of the target keeps the rename within one file system, where it is atomic.
  int fd = mkstemp(tmp.data());
  if (fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    // write may take fewer bytes than offered, so each turn goes on from `done`.
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // The data is forced to disk before the rename; otherwise a crash could leave the new name on a
  // file whose contents never arrived.
  bool ok = done == data.size() && ::fsync(fd) == 0;
  ::close(fd);
  if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  // After a failure the temporary file goes and the earlier target is still whole.
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

bool CookieStorage::loadFromFile(const std::string& path) {
  auto bytes = foundation::FileManager::contentsAtPath(path, nullptr, kMaxArchiveBytes);
  if (!bytes) return false;
  return loadArchivedCookies(std::vector<uint8_t>(bytes->begin(), bytes->end()));
}

}  // namespace platform::network
