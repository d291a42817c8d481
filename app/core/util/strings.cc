/*
 * Converts between text and hashes, JSON, dates and colours without keeping state. Date functions
 * pass through the platform's formatter with a fixed or given pattern, and DateHelper adds the
 * current time from the platform clock. Unusable input gives an empty optional or a fallback value
 * rather than an exception from this code. The log helper and this code use each other: it takes
 * its time stamps here, and getFileNameFromUrl reports through it.
 */
#include "app/core/util/strings.h"

#include <cmath>

#include "app/core/util/log_helper.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/json.h"
#include "platform/foundation/text.h"
#include "platform/security/crypto.h"

namespace text = platform::foundation::text;
using platform::foundation::Date;
using platform::foundation::Value;

namespace NSString_MD5 {
std::optional<std::string> MD5Hash(std::string_view s) {
  if (s.empty()) return std::nullopt;
  return platform::security::md5Hex(s);
}
}  // namespace NSString_MD5

namespace QWJSONString {
std::optional<std::string> QWJSONString(const Value& container) {
  if (!container.isArray() && !container.isDictionary()) return std::nullopt;
  std::string error;
  std::string out = platform::foundation::toPrettyJson(container, &error);
  // A failed conversion is known by its error text, so whatever was written to `out` by then is
  // dropped.
  if (!error.empty()) return std::nullopt;
  return out;
}

std::string QWJSONString(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  // Works byte by byte: the bytes of a multi-byte UTF-8 character match none of the cases and pass
  // unchanged. The text a"b/c becomes a\"b\/c.
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '/': out += "\\/"; break;
      case '\n': out += "\\n"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}
}  // namespace QWJSONString

namespace NSDate_QW {
std::string toStandardYYYYMMDD(Date d) { return text::formatDate(d.epochSeconds, text::kDayPattern); }
std::string toStandardful(Date d) { return text::formatDate(d.epochSeconds, text::kDateTimePattern); }
std::string toFielName(Date d) { return text::formatDate(d.epochSeconds, text::kFileNamePattern); }
int toIntFormate(Date d) {
  // 9 March 2015 gives "20150309" and so 20150309, which fits an int and sorts by date.
  return static_cast<int>(text::scanInt(text::formatDate(d.epochSeconds, "yyyyMMdd")).value_or(0));
}
}  // namespace NSDate_QW

namespace NSString_QW {
std::optional<Date> toStandardDate(std::string_view s) {
  auto t = text::parseDate(s, text::kDateTimePattern);
  if (!t) return std::nullopt;
  return Date{*t};
}

std::string getFileNameFromPath(std::string_view path) {
  size_t slash = path.rfind('/');
  // A path ending in "/" gives an empty name.
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string getFileNameFromUrl(std::string_view url) {
  // The last underscore counts: "a_12_photo.jpg" gives "photo.jpg".
  size_t us = url.rfind('_');
  if (us == std::string_view::npos) {
    LogHelper::log_as_fromTag("Not a url string", LogHelper::kError, "NULL");
    return std::string(url);
  }
  return std::string(url.substr(us + 1));
}

namespace {
// Expects upper-case digits, as getColor supplies them. Both characters must be digits, so "1G"
// counts as 0 and not as 1.
int hexPair(std::string_view p) {
  auto v = text::scanHexInt(p);
  // A pair that is not hexadecimal counts as 0.
  if (!v || p.find_first_not_of("0123456789ABCDEF") != std::string_view::npos) return 0;
  return static_cast<int>(*v);
}
}  // namespace

std::optional<platform::ui::Color> getColor(std::string_view s) {
  if (s.empty()) return std::nullopt;
  // Upper case is needed by both the "0X" test and hexPair below.
  std::string c = text::asciiUpper(text::trimWhitespaceAndNewlines(s));
  if (c.size() <= 5) return platform::ui::Color::clear();
  if (c.starts_with("0X")) c = c.substr(2);
  if (c.starts_with("#")) c = c.substr(1);
  // Checked after the prefix is gone, so six bare digits are accepted too. "0xff8000" becomes
  // "FF8000", that is 255, 128 and 0, or about 1.0, 0.502 and 0.0.
  if (c.size() != 6) return platform::ui::Color::clear();
  float r = static_cast<float>(hexPair(std::string_view(c).substr(0, 2))) / 255.0f;
  float g = static_cast<float>(hexPair(std::string_view(c).substr(2, 2))) / 255.0f;
  float b = static_cast<float>(hexPair(std::string_view(c).substr(4, 2))) / 255.0f;
  return platform::ui::Color::rgba(r, g, b, 1.0);
}

bool isPureInt(std::string_view s) {
  text::Scanner scanner{std::string(s)};
  int value = 0;
  // The number itself is not used. "12a" scans 12 but stops before the end, so it is refused.
  return scanner.scanInt(&value) && scanner.isAtEnd();
}
}  // namespace NSString_QW

std::string DateHelper::getDateString() {
  return getDateStringWithFormat(text::kLogLinePattern);
}
// LogHelper::start calls this with its mutex held, so nothing on this path may write to the trace
// log, or the thread would wait for itself.
std::string DateHelper::getDateStringForFileName() {
  return getDateStringWithFormat(text::kFileNamePattern);
}
std::string DateHelper::getDateStringWithFormat(std::string_view format) {
  return getDateStringWithFormat_forDate(format, Date{platform::foundation::nowEpochSeconds()});
}
std::string DateHelper::getDateStringWithFormat_forDate(std::string_view format, Date date) {
  return text::formatDate(date.epochSeconds, format);
}
