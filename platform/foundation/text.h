// Text helpers: UTF-8 and UTF-16, percent encodings, dates, number scanning,
// regular expressions and the small string operations the callers use.
// Texts are UTF-8 std::string; "characters" are UTF-16 units, as the phone
// platform counts them. Every function is safe for concurrent use and never
// throws; invalid UTF-8 is read with U+FFFD in place of each bad sequence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation::text {

// ---- UTF-8 and UTF-16

std::u16string utf8ToUtf16(std::string_view utf8);
// A lone surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view utf16);
// The text with every invalid sequence replaced by U+FFFD.
std::string sanitizeUtf8(std::string_view utf8);
bool isValidUtf8(std::string_view utf8);
// Length in UTF-16 units ("中" 1, "😀" 2).
size_t utf16Length(std::string_view utf8);
// `length` UTF-16 units from unit `from`, clamped to the text. A surrogate
// pair cut in half gives U+FFFD for the half that is kept.
std::string substringUtf16(std::string_view utf8, size_t from,
                           size_t length = std::string::npos);
// Code points of the text.
std::u32string utf8ToCodePoints(std::string_view utf8);
std::string codePointToUtf8(char32_t c);
// Whether c is a decimal digit of any script (Unicode category Nd), as a
// regular expression's \d takes it.
bool isDecimalDigit(char32_t c);

// ---- Percent encodings (over the UTF-8 bytes, upper-case hex digits)

// Keeps ASCII letters, digits and the bytes of `keep`; writes every other
// byte as "%XX".
std::string percentEncode(std::string_view text, std::string_view keep);
// A URL query value: everything but the unreserved - . _ ~ is escaped
// ("a b&c=d/中" → "a%20b%26c%3Dd%2F%E4%B8%AD").
std::string encodeQueryValue(std::string_view text);
// The platform's "add percent escapes": escapes what may not stand in a URL
// (space, " % < > \ ^ ` { | } controls and non-ASCII) and leaves the
// reserved characters ! # $ & ' ( ) * + , / : ; = ? @ [ ] as they are.
std::string addPercentEscapes(std::string_view text);
// Form encoding: unreserved kept, space as "+", the rest "%XX".
std::string formEncode(std::string_view text);
// Decodes "%XX" escapes. Empty when an escape is malformed or the result is
// not valid UTF-8.
std::optional<std::string> percentDecode(std::string_view text);
// Every "+" as a space, then percentDecode.
std::optional<std::string> formDecode(std::string_view text);

// ---- Dates

// A time zone: the local one (from TZ, read on every call) or a fixed
// offset from UTC.
class TimeZone {
 public:
  static TimeZone local();
  static TimeZone utc();
  static TimeZone fixed(int offsetSeconds);
  // "UTC", "GMT", "GMT+8", "GMT+08:00", "UTC-0530", "+0800", "local";
  // empty for other names.
  static std::optional<TimeZone> named(std::string_view name);
  // Seconds east of UTC at the instant (the local zone follows its rules).
  int offsetAt(double epochSeconds) const;
  bool isLocal() const { return local_; }

 private:
  TimeZone(bool local, int offset) : local_(local), offset_(offset) {}
  bool local_;
  int offset_;
};

// The broken-down time of an instant in a zone.
struct DateParts {
  int year = 1970, month = 1, day = 1;  // month 1-12
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  int weekday = 4;   // 0 = Sunday
  int dayOfYear = 1;  // 1-366
  int offsetSeconds = 0;
};
DateParts partsOf(double epochSeconds, const TimeZone& zone = TimeZone::local());
// The instant of a wall time in a zone; empty when a field is out of range
// (month 13, 30 February, hour 24, ...).
std::optional<double> dateFromParts(const DateParts& parts,
                                    const TimeZone& zone = TimeZone::local());

// The patterns the system uses.
inline constexpr const char* kDateTimePattern = "yyyy-MM-dd HH:mm:ss";
inline constexpr const char* kLogLinePattern = "yyyy/MM/dd HH:mm:ss.SSS";
inline constexpr const char* kFileNamePattern = "yyyy-MM-dd-HH-mm-ss-SSS";
inline constexpr const char* kDayPattern = "yyyy-MM-dd";
inline constexpr const char* kCompactPattern = "yyyyMMddHHmmss";
inline constexpr const char* kHourMinutePattern = "HH:mm";
inline constexpr const char* kMonthDayPattern = "MM-dd";
inline constexpr const char* kChineseDayPattern = "yyyy年MM月dd日";

// Formats an instant with the platform's date-format letters:
//   G era (AD), y/yyyy year, yy two-digit year, M/MM month, MMM "Jan",
//   MMMM "January", d/dd day, D day of year, E/EEE "Mon", EEEE "Monday",
//   a "AM"/"PM", H/HH 0-23, k 1-24, h/hh 1-12, K 0-11, m/mm, s/ss,
//   S.. fraction of a second (SSS milliseconds), Z "+0800", ZZZZZ "+08:00",
//   z "GMT+8", 'quoted text', '' a quote. Other ASCII letters are reserved
//   and left out; every other character is copied. Names are English (the
//   POSIX locale).
std::string formatDate(double epochSeconds, std::string_view pattern,
                       const TimeZone& zone = TimeZone::local());
// Reads a text that matches `pattern` exactly (every numeric field with the
// pattern's number of digits when it has two or more letters, 1-2 digits for
// d/M/H/h/m/s with one letter, names as formatDate writes them, in any
// letter case), with nothing left over, into an instant. Empty when the text
// does not match or names an impossible date. Without a year field the year
// is 1970; without a zone field the time is read in `zone`.
std::optional<double> parseDate(std::string_view text, std::string_view pattern,
                                const TimeZone& zone = TimeZone::local());

// ---- Number scanning, as the platform's scanner reads texts

// Reads from a text left to right. Each scan first skips white space and line
// breaks; on success it stores the value, moves past it and answers true; on
// failure it answers false and does not move. Not thread-safe.
class Scanner {
 public:
  explicit Scanner(std::string text) : text_(std::move(text)) {}
  // Optional sign and decimal digits. Out-of-range values are clamped to
  // INT_MIN / INT_MAX (and INT64_* for scanLongLong) and still succeed.
  bool scanInt(int* value);
  bool scanLongLong(long long* value);
  // Optional sign, digits with an optional fraction and exponent
  // ("1.5e3", ".5", "3."); "inf" and "nan" are not numbers here.
  bool scanDouble(double* value);
  // Hexadecimal digits with an optional "0x"/"0X"; clamped to UINT_MAX.
  bool scanHexInt(unsigned* value);
  // The given text (ASCII letters in any case unless case-sensitive).
  bool scanString(std::string_view s);
  // Everything up to (not including) `stop`, or to the end; fails when
  // nothing is read. `stop` is matched as scanString matches.
  bool scanUpToString(std::string_view stop, std::string* into);
  bool isAtEnd() const;
  size_t scanLocation() const { return pos_; }
  void setScanLocation(size_t pos) { pos_ = pos < text_.size() ? pos : text_.size(); }
  // Off by default, as on the platform.
  void setCaseSensitive(bool caseSensitive) { caseSensitive_ = caseSensitive; }

 private:
  size_t skipFrom(size_t pos) const;
  void skip();
  size_t find(std::string_view s, size_t from) const;
  std::string text_;
  size_t pos_ = 0;
  bool caseSensitive_ = false;
};

// Whole-text shorthands: the text is exactly one number (surrounding white
// space allowed).
std::optional<int> scanInt(std::string_view text);
std::optional<long long> scanLongLong(std::string_view text);
std::optional<double> scanDouble(std::string_view text);
std::optional<unsigned> scanHexInt(std::string_view text);

// ---- Regular expressions (ECMAScript grammar over UTF-8 bytes)
// A pattern that does not compile matches nothing; no call throws.

bool regexIsValid(std::string_view pattern);
// True when the whole text matches.
bool regexMatchesWhole(std::string_view text, std::string_view pattern);
// True when some part of the text matches.
bool regexSearch(std::string_view text, std::string_view pattern);
// Every match (group 0), left to right.
std::vector<std::string> regexFindAll(std::string_view text, std::string_view pattern);
// The groups of the first match (index 0 is the whole match); empty if none.
std::vector<std::string> regexFirstMatch(std::string_view text, std::string_view pattern);
// Replaces every match; `replacement` may name groups as $1..$9, $& and $$.
std::string regexReplace(std::string_view text, std::string_view pattern,
                         std::string_view replacement);
// The text with every regex special character escaped, so that a pattern
// built from outside text matches that text literally.
std::string regexEscape(std::string_view text);

// ---- Small operations

// White space: space, tab and the Unicode space separators.
std::string trimWhitespace(std::string_view text);
// As trimWhitespace, also line breaks (\n \r \v \f U+0085 U+2028 U+2029).
std::string trimWhitespaceAndNewlines(std::string_view text);
// Full Unicode case mapping (ICU, root locale).
std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);
// ASCII letters only; other bytes unchanged.
std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// Splits at every occurrence of `separator`, keeping empty parts
// ("a,,b" → "a" "" "b"); an empty separator gives the whole text.
std::vector<std::string> split(std::string_view text, std::string_view separator);
// Splits at any of the bytes in `separators`.
std::vector<std::string> splitByAnyOf(std::string_view text, std::string_view separators);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
// Replaces every occurrence, left to right, without rescanning replacements.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);
// As on the platform, an empty part, prefix or suffix answers false.
bool contains(std::string_view text, std::string_view part);
bool hasPrefix(std::string_view text, std::string_view prefix);
bool hasSuffix(std::string_view text, std::string_view suffix);

}  // namespace platform::foundation::text
