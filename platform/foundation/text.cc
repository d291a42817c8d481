/*
 * Converts, encodes, formats, parses and searches UTF-8 text. Conversion, length counting,
 * validation and trimming share one decoder, decodeUtf8, and so agree on where a bad sequence
 * ends. formatDate and parseDate share tokenize for their patterns and rely on partsOf and
 * dateFromParts for the calendar arithmetic. The digit, name and offset readers take a position by
 * reference and leave it where it was on failure; Scanner treats its own position the same way.
 * The free scan functions are whole-text wrappers around Scanner.
 */
#include "platform/foundation/text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <regex>

#include "platform/foundation/clock.h"

namespace platform::foundation::text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[i] and moves i past it. A bad sequence
// (its longest valid prefix) gives U+FFFD.
char32_t decodeUtf8(std::string_view s, size_t& i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int need;
  char32_t cp;
  // These bound the next continuation byte. The lead byte can narrow them for the byte right after
  // it; the loop then widens them to 80..BF again.
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 are not accepted as leads, because they could only start two-byte spellings of
  // ASCII.
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    cp = c & 0x0F;
    // The narrowed ranges keep out forms that are longer than needed (after E0 and F0), the
    // surrogates D800..DFFF (after ED) and values above 10FFFF (after F4).
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    ++i;
    return kReplacement;
  }
  // The lead is consumed before the rest is checked, so every call advances i and the callers'
  // loops end even on broken input.
  ++i;
  for (int k = 0; k < need; ++k) {
    if (i >= s.size()) return kReplacement;
    unsigned char n = b(i);
    // The byte that does not fit is left for the next call: E4 41 gives U+FFFD and then "A".
    if (n < lo || n > hi) return kReplacement;
    lo = 0x80;
    hi = 0xBF;
    // Each continuation byte adds six bits. For E4 B8 AD, cp goes from 4 to 0x138 to 0x4E2D.
    cp = (cp << 6) | (n & 0x3F);
    ++i;
  }
  return cp;
}

void appendUtf8(std::string& out, char32_t c) {
  // Surrogates and values above 10FFFF have no UTF-8 form. Unpaired halves that utf16ToUtf8 passes
  // on become U+FFFD here.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void appendUtf16(std::u16string& out, char32_t c) {
  if (c >= 0x10000) {
    // The remaining 20 bits are split in two halves of ten. U+1F600 leaves 0xF600, which gives
    // 0x3D and 0x200, so D83D DE00 is written.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  } else {
    out += static_cast<char16_t>(c);
  }
}

// Does not depend on the C locale, unlike std::isalnum, so percentEncode gives the same output
// everywhere.
bool isAsciiAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// ---- UTF-8 and UTF-16

std::u16string utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input: one byte never gives more than one unit, and a four-byte sequence gives
  // two.
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) appendUtf16(out, decodeUtf8(utf8, i));
  return out;
}

std::string utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  // Three bytes a unit is the upper bound, as a surrogate pair needs four bytes for its two units.
  out.reserve(utf16.size() * 3);
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    // A high half counts as a pair only when a low half follows. The length test must come first,
    // since a text may end in a high half.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    }
    appendUtf8(out, c);
  }
  return out;
}

std::string sanitizeUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) appendUtf8(out, decodeUtf8(utf8, i));
  return out;
}

bool isValidUtf8(std::string_view utf8) {
  for (size_t i = 0; i < utf8.size();) {
    size_t at = i;
    char32_t c = decodeUtf8(utf8, i);
    // U+FFFD may also stand in the text itself. It is accepted when exactly its own three bytes
    // were read; any other way of getting it means a bad sequence.
    if (c == kReplacement && !(i - at == 3 && utf8.substr(at, 3) == "\xEF\xBF\xBD")) return false;
  }
  return true;
}

size_t utf16Length(std::string_view utf8) {
  size_t n = 0;
  // Code points from 0x10000 up take a surrogate pair and count 2. A bad sequence counts 1,
  // matching what utf8ToUtf16 writes.
  for (size_t i = 0; i < utf8.size();) n += decodeUtf8(utf8, i) >= 0x10000 ? 2 : 1;
  return n;
}

std::string substringUtf16(std::string_view utf8, size_t from, size_t length) {
  std::u16string units = utf8ToUtf16(utf8);
  if (from >= units.size()) return std::string();
  // Taking the minimum with what is left allows any length, however large, without from + length
  // overflowing.
  size_t n = std::min(length, units.size() - from);
  // A cut through the middle of a surrogate pair leaves one half, which comes back as U+FFFD.
  return utf16ToUtf8(std::u16string_view(units).substr(from, n));
}

// True for decimal digits of every script, such as U+0665, not just 0 to 9. Callers wanting ASCII
// digits must test for them.
bool isDecimalDigit(char32_t c) { return u_isdigit(static_cast<UChar32>(c)) != 0; }

std::u32string utf8ToCodePoints(std::string_view utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) out += decodeUtf8(utf8, i);
  return out;
}

std::string codePointToUtf8(char32_t c) {
  std::string out;
  appendUtf8(out, c);
  return out;
}

// ---- Percent encodings

std::string percentEncode(std::string_view text, std::string_view keep) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Works byte by byte, so a character outside ASCII becomes several escapes: E4 B8 AD gives
    // "%E4%B8%AD". A zero byte is escaped even if keep contains one.
    if (isAsciiAlnum(c) || (c != 0 && keep.find(ch) != std::string_view::npos)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string encodeQueryValue(std::string_view text) { return percentEncode(text, "-._~"); }

std::string addPercentEscapes(std::string_view text) {
  // "%" is not among the kept characters, so text that is already escaped gets escaped again:
  // "%20" becomes "%2520".
  return percentEncode(text, "-._~!#$&'()*+,/:;=?@[]");
}

std::string formEncode(std::string_view text) {
  std::string out;
  size_t start = 0;
  // Runs one step past the end so that the piece after the last space is written too. "a b+c"
  // becomes "a+b%2Bc", where a real plus stays apart from a space.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ' ') {
      out += percentEncode(text.substr(start, i - start), "-._~");
      if (i < text.size()) out += '+';
      start = i + 1;
    }
  }
  return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both hex digits must lie inside the text, so a "%" or "%4" at the end makes the whole
    // decoding fail.
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hexValue(text[i + 1]);
    int lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  // Checked after decoding because one character can be spread over several escapes, and because
  // escapes can spell any byte.
  if (!isValidUtf8(out)) return std::nullopt;
  return out;
}

std::optional<std::string> formDecode(std::string_view text) {
  std::string spaced(text);
  // Must happen before the percent decoding; afterwards a plus that came from "%2B" would be
  // turned into a space as well.
  std::replace(spaced.begin(), spaced.end(), '+', ' ');
  return percentDecode(spaced);
}

// ---- Dates

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the very end of its year.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day within the March-based year, starting at 0. 1 January gives (153 * 10 + 2) / 5 = 306.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years or 146097 days, and 719468 days lie before 1970. For 1970-01-01, era is 4
  // and doe is 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  // Division truncates toward zero, so negative values are shifted first to round down; doe then
  // stays within 0..146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. With doe 135080 this is (135080 - 92 + 3 - 0)
  // / 365 = 369.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February were counted with the previous year, so one is added back: 369 + 1600 + 1
  // = 1970.
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Rounds down where "/" rounds toward zero: floorDiv(-1, 1000) is -1, not 0. Times before 1970
// need this to land in the right second and day.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Local offset at a whole second, from TZ.
int localOffset(int64_t sec) {
  ::tzset();
  time_t t = static_cast<time_t>(sec);
  struct tm tm;
  // A time that cannot be converted is treated as having offset 0.
  if (!::localtime_r(&t, &tm)) return 0;
  return static_cast<int>(tm.tm_gmtoff);
}

const char* kMonthsShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* kMonthsLong[] = {"January", "February", "March",     "April",   "May",      "June",
                             "July",    "August",   "September", "October", "November", "December"};
const char* kDaysShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* kDaysLong[] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                           "Thursday", "Friday", "Saturday"};

struct Token {
  char letter = 0;  // 0 for literal text
  int count = 0;
  std::string literal;
};

// Splits a pattern into runs of one letter and literal text. "yyyy-MM'T'" gives y with count 4,
// "-", M with count 2 and "T". Letters outside quotes are never literal, even those without a
// meaning.
std::vector<Token> tokenize(std::string_view pattern) {
  std::vector<Token> out;
  auto addLiteral = [&](std::string_view s) {
    // Neighbouring literal pieces are joined, so parseDate compares them as one text.
    if (!out.empty() && out.back().letter == 0) {
      out.back().literal.append(s);
    } else {
      Token t;
      t.literal = std::string(s);
      out.push_back(std::move(t));
    }
  };
  for (size_t i = 0; i < pattern.size();) {
    char c = pattern[i];
    if (c == '\'') {
      // Two quotes in a row stand for one quote, both here and inside quoted text.
      if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
        addLiteral("'");
        i += 2;
        continue;
      }
      size_t j = i + 1;
      std::string lit;
      while (j < pattern.size()) {
        if (pattern[j] == '\'') {
          if (j + 1 < pattern.size() && pattern[j + 1] == '\'') {
            lit += '\'';
            j += 2;
            continue;
          }
          break;
        }
        lit += pattern[j++];
      }
      addLiteral(lit);
      // Steps over the closing quote. If there is none, the literal runs to the end of the
      // pattern.
      i = j < pattern.size() ? j + 1 : j;
      continue;
    }
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      size_t j = i;
      while (j < pattern.size() && pattern[j] == c) ++j;
      Token t;
      t.letter = c;
      t.count = static_cast<int>(j - i);
      out.push_back(t);
      i = j;
      continue;
    }
    addLiteral(pattern.substr(i, 1));
    ++i;
  }
  return out;
}

// width is a minimum and leaves out the sign: -5 at width 2 gives "-05", and 2024 at width 1 stays
// "2024".
std::string padded(int64_t v, int width) {
  bool neg = v < 0;
  std::string s = std::to_string(neg ? -v : v);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  return neg ? "-" + s : s;
}

// 28800 gives "+0800", "+08:00" with colon, or "GMT+8" in GMT style. There, minutes appear only
// when they are not zero, as in "GMT+5:30". Leftover seconds are dropped.
std::string offsetText(int offset, bool colon, bool gmtStyle) {
  char sign = offset < 0 ? '-' : '+';
  int a = std::abs(offset);
  int h = a / 3600, m = (a / 60) % 60;
  if (gmtStyle) {
    if (offset == 0) return "GMT";
    std::string s = std::string("GMT") + sign + std::to_string(h);
    if (m) s += ":" + padded(m, 2);
    return s;
  }
  return std::string(1, sign) + padded(h, 2) + (colon ? ":" : "") + padded(m, 2);
}

}  // namespace

TimeZone TimeZone::local() { return TimeZone(true, 0); }
TimeZone TimeZone::utc() { return TimeZone(false, 0); }
TimeZone TimeZone::fixed(int offsetSeconds) { return TimeZone(false, offsetSeconds); }

// Besides the fixed names this takes a signed offset with or without "UTC" or "GMT" before it:
// "+8", "+08", "+0800" and "GMT+8:00" all mean the same zone. Letter case does not matter.
std::optional<TimeZone> TimeZone::named(std::string_view name) {
  std::string n = asciiUpper(name);
  if (n == "LOCAL") return local();
  if (n == "UTC" || n == "GMT" || n == "Z") return utc();
  std::string_view rest = n;
  if (hasPrefix(rest, "UTC") || hasPrefix(rest, "GMT")) rest.remove_prefix(3);
  if (rest.empty() || (rest[0] != '+' && rest[0] != '-')) return std::nullopt;
  int sign = rest[0] == '-' ? -1 : 1;
  rest.remove_prefix(1);
  std::string digits;
  bool colon = false;
  for (char c : rest) {
    if (c == ':' && !colon) {
      colon = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    digits += c;
  }
  int h = 0, m = 0;
  if (colon) {
    size_t at = rest.find(':');
    // One or two digits must stand before the colon and exactly two after it. This also keeps the
    // std::stoi calls below from getting an empty text.
    if (at == 0 || at > 2 || rest.size() - at - 1 != 2) return std::nullopt;
    h = std::stoi(std::string(rest.substr(0, at)));
    m = std::stoi(std::string(rest.substr(at + 1)));
  } else if (digits.size() == 1 || digits.size() == 2) {
    h = std::stoi(digits);
  } else if (digits.size() == 4) {
    h = std::stoi(digits.substr(0, 2));
    m = std::stoi(digits.substr(2));
  } else {
    return std::nullopt;
  }
  // Hours up to 18 are accepted, the same limit as in readOffset.
  if (h > 18 || m > 59) return std::nullopt;
  return fixed(sign * (h * 3600 + m * 60));
}

int TimeZone::offsetAt(double epochSeconds) const {
  if (!local_) return offset_;
  // Floor, not a cast alone, so that -0.5 belongs to second -1.
  return localOffset(static_cast<int64_t>(std::floor(epochSeconds)));
}

DateParts partsOf(double epochSeconds, const TimeZone& zone) {
  // Holds microseconds at first. Rounding there and then flooring to milliseconds keeps a double
  // that lies a hair below a whole millisecond from losing one.
  int64_t ms = static_cast<int64_t>(std::llround(epochSeconds * 1e6));
  ms = floorDiv(ms, 1000);
  int64_t sec = floorDiv(ms, 1000);
  DateParts p;
  // A zone that is not local has one offset for all times, so the argument 0 is arbitrary.
  p.offsetSeconds = zone.isLocal() ? localOffset(sec) : zone.offsetAt(0);
  int64_t wall = sec + p.offsetSeconds;
  int64_t days = floorDiv(wall, 86400);
  int64_t secOfDay = wall - days * 86400;
  civilFromDays(days, p.year, p.month, p.day);
  p.hour = static_cast<int>(secOfDay / 3600);
  p.minute = static_cast<int>((secOfDay / 60) % 60);
  p.second = static_cast<int>(secOfDay % 60);
  p.millisecond = static_cast<int>(ms - sec * 1000);
  // Adding 11 keeps the sum positive for days before 1970. Day 0 gives 11 % 7 = 4, and day -1
  // gives 10 % 7 = 3, a Wednesday.
  p.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  p.dayOfYear = static_cast<int>(days - daysFromCivil(p.year, 1, 1) + 1);
  return p;
}

std::optional<double> dateFromParts(const DateParts& p, const TimeZone& zone) {
  // Refuses out-of-range fields instead of carrying them over, so 30 February has no date. The
  // month is tested before the day because daysInMonth uses it as an array index. Weekday, day of
  // year and offset in p are not looked at.
  if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > daysInMonth(p.year, p.month) ||
      p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 || p.second < 0 ||
      p.second > 59 || p.millisecond < 0 || p.millisecond > 999) {
    return std::nullopt;
  }
  int64_t wall = daysFromCivil(p.year, p.month, p.day) * 86400 + p.hour * 3600 + p.minute * 60 +
                 p.second;
  int64_t utc;
  if (zone.isLocal()) {
    // The offset that maps this wall time back to itself; in a gap or an
    // overlap the first candidate that fits (else the earlier offset).
    int off1 = localOffset(wall - localOffset(wall));
    int64_t guess = wall - off1;
    // Looks the offset up again at the guessed instant. If it is the same, the guess maps back to
    // the wanted wall time.
    int off2 = localOffset(guess);
    // The larger offset gives the earlier instant: of -18000 and -14400 it takes -14400, one hour
    // sooner.
    utc = off2 == off1 ? guess : wall - std::max(off1, off2);
  } else {
    utc = wall - zone.offsetAt(0);
  }
  return static_cast<double>(utc) + p.millisecond / 1000.0;
}

std::string formatDate(double epochSeconds, std::string_view pattern, const TimeZone& zone) {
  DateParts p = partsOf(epochSeconds, zone);
  std::string out;
  for (const Token& t : tokenize(pattern)) {
    int n = t.count;
    switch (t.letter) {
      case 0: out += t.literal; break;
      case 'G': out += p.year > 0 ? "AD" : "BC"; break;
      case 'y':
      case 'Y':
      case 'u':
        // Two letters give the last two digits, kept positive for negative years. Other counts are
        // minimum widths, so "y" writes 2024 in full.
        out += n == 2 ? padded(((p.year % 100) + 100) % 100, 2) : padded(p.year, n);
        break;
      case 'M':
      case 'L':
        if (n >= 4) out += kMonthsLong[p.month - 1];
        else if (n == 3) out += kMonthsShort[p.month - 1];
        else out += padded(p.month, n);
        break;
      case 'd': out += padded(p.day, n); break;
      case 'D': out += padded(p.dayOfYear, n); break;
      case 'E':
      case 'e':
      case 'c':
        // With one or two letters, "e" and "c" write a number with Sunday as 1. "E" writes a name
        // at any count.
        if ((t.letter != 'E' && n <= 2)) out += padded(p.weekday + 1, n);
        else out += n >= 4 ? kDaysLong[p.weekday] : kDaysShort[p.weekday];
        break;
      case 'a': out += p.hour < 12 ? "AM" : "PM"; break;
      case 'H': out += padded(p.hour, n); break;
      case 'k': out += padded(p.hour == 0 ? 24 : p.hour, n); break;
      // Hours 0 and 12 both read 12 on this clock, whereas "K" below writes them as 0.
      case 'h': out += padded(p.hour % 12 == 0 ? 12 : p.hour % 12, n); break;
      case 'K': out += padded(p.hour % 12, n); break;
      case 'm': out += padded(p.minute, n); break;
      case 's': out += padded(p.second, n); break;
      case 'S': {
        // Fractions are cut, not rounded. 45 ms is "045", so S gives "0", SS gives "04" and SSSSS
        // gives "04500".
        std::string frac = padded(p.millisecond, 3);
        if (n <= 3) out += frac.substr(0, static_cast<size_t>(n));
        else out += frac + std::string(static_cast<size_t>(n - 3), '0');
        break;
      }
      case 'Z':
        // At an offset of 28800, up to three letters give "+0800", four give "GMT+08:00" and five
        // give "+08:00". A zero offset shortens the last two to "GMT" and "Z".
        if (n == 4) out += p.offsetSeconds == 0 ? "GMT" : "GMT" + offsetText(p.offsetSeconds, true, false);
        else if (n >= 5) out += p.offsetSeconds == 0 ? "Z" : offsetText(p.offsetSeconds, true, false);
        else out += offsetText(p.offsetSeconds, false, false);
        break;
      case 'z':
        if (n >= 4) out += p.offsetSeconds == 0 ? "GMT" : "GMT" + offsetText(p.offsetSeconds, true, false);
        else out += offsetText(p.offsetSeconds, false, true);
        break;
      case 'x':
      case 'X':
        out += offsetText(p.offsetSeconds, n >= 3, false);
        break;
      default: break;  // reserved letters write nothing
    }
  }
  return out;
}

namespace {

// Reads exactly `min`..`max` digits at s[i].
bool readDigits(std::string_view s, size_t& i, int min, int max, int64_t* value) {
  size_t start = i;
  int64_t v = 0;
  while (i < s.size() && static_cast<int>(i - start) < max && s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + (s[i] - '0');
    ++i;
  }
  if (static_cast<int>(i - start) < min) {
    // Going back to the start lets a caller try another reading, as readOffset does after the
    // hour. The value is left untouched as well.
    i = start;
    return false;
  }
  *value = v;
  return true;
}

// Reads one of the names (any letter case); answers its index.
int readName(std::string_view s, size_t& i, const char* const* names, int count) {
  int best = -1;
  size_t bestLen = 0;
  for (int k = 0; k < count; ++k) {
    size_t len = std::strlen(names[k]);
    // Keeps the longest name that fits, so the order of the list does not matter when one name
    // begins another.
    if (len > bestLen && i + len <= s.size() && equalsIgnoringCase(s.substr(i, len), names[k])) {
      best = k;
      bestLen = len;
    }
  }
  if (best >= 0) i += bestLen;
  return best;
}

// Reads "Z", a bare "GMT" or "UTC", or a signed offset with or without those before it. "+08:00",
// "+0800" and "+08" are taken, and so is "GMT+8".
bool readOffset(std::string_view s, size_t& i, int* offset) {
  size_t start = i;
  bool gmt = false;
  if (i + 3 <= s.size() && (equalsIgnoringCase(s.substr(i, 3), "GMT") ||
                            equalsIgnoringCase(s.substr(i, 3), "UTC"))) {
    i += 3;
    gmt = true;
  } else if (i < s.size() && s[i] == 'Z') {
    ++i;
    *offset = 0;
    return true;
  }
  if (i >= s.size() || (s[i] != '+' && s[i] != '-')) {
    if (gmt) {
      *offset = 0;
      return true;
    }
    i = start;
    return false;
  }
  int sign = s[i] == '-' ? -1 : 1;
  ++i;
  int64_t h = 0, m = 0;
  size_t digitsAt = i;
  if (!readDigits(s, i, 1, 2, &h)) {
    i = start;
    return false;
  }
  if (i < s.size() && s[i] == ':') {
    ++i;
    if (!readDigits(s, i, 2, 2, &m)) {
      i = start;
      return false;
    }
  } else if (i - digitsAt == 2 && readDigits(s, i, 2, 2, &m)) {
    // "+0800"
  } else if (!gmt && i - digitsAt != 2) {
    // One digit without minutes is too little on its own, so "+8" is refused unless "GMT" or "UTC"
    // came first.
    i = start;
    return false;
  }
  if (h > 18 || m > 59) {
    i = start;
    return false;
  }
  *offset = sign * static_cast<int>(h * 3600 + m * 60);
  return true;
}

}  // namespace

// Walks the pattern and the text side by side and gives nothing at the first mismatch. Fields the
// pattern does not name keep the defaults of DateParts. Ranges such as the day of the month are
// left for dateFromParts to check at the end.
std::optional<double> parseDate(std::string_view s, std::string_view pattern,
                                const TimeZone& zone) {
  DateParts p;
  // The 12-hour value and the AM/PM mark are kept apart until the loop ends, because either can
  // come first in the pattern. -1 means not seen.
  int hour12 = -1;
  int pm = -1;
  bool hasZone = false;
  int zoneOffset = 0;
  size_t i = 0;
  for (const Token& t : tokenize(pattern)) {
    int n = t.count;
    int64_t v = 0;
    // Numeric fields: exactly n digits for n >= 2, 1-2 digits for one letter.
    auto numeric = [&](int oneMin, int oneMax) {
      // Fixed widths let fields stand without separators: "20240305" under "yyyyMMdd" reads as
      // 2024, 3 and 5.
      return n >= 2 ? readDigits(s, i, n, n, &v) : readDigits(s, i, oneMin, oneMax, &v);
    };
    switch (t.letter) {
      case 0:
        // i never passes the end of s, so substr is valid here; a text that is too short yields a
        // shorter piece and fails the comparison.
        if (s.substr(i, t.literal.size()) != t.literal) return std::nullopt;
        i += t.literal.size();
        break;
      case 'G': {
        static const char* const kEras[] = {"BC", "AD"};
        // Index 1 is "AD". Years marked "BC" are recognised but refused.
        if (readName(s, i, kEras, 2) != 1) return std::nullopt;
        break;
      }
      case 'y':
      case 'Y':
      case 'u':
        if (n == 2) {
          if (!readDigits(s, i, 2, 2, &v)) return std::nullopt;
          int nowYear = partsOf(nowEpochSeconds(), zone).year;
          // Places the two digits in the 100 years from 79 before to 20 after the current one. If
          // now is 2025, 45 becomes 2045, while 46 gives 2046, which is over the limit, and so
          // becomes 1946.
          int64_t y = nowYear - nowYear % 100 + v;
          if (y > nowYear + 20) y -= 100;
          if (y <= nowYear - 80) y += 100;
          p.year = static_cast<int>(y);
        } else {
          if (!(n == 1 ? readDigits(s, i, 1, 9, &v) : readDigits(s, i, n, n, &v))) {
            return std::nullopt;
          }
          p.year = static_cast<int>(v);
        }
        break;
      case 'M':
      case 'L':
        if (n >= 3) {
          int k = readName(s, i, n >= 4 ? kMonthsLong : kMonthsShort, 12);
          if (k < 0) return std::nullopt;
          p.month = k + 1;
        } else {
          if (!numeric(1, 2)) return std::nullopt;
          p.month = static_cast<int>(v);
        }
        break;
      case 'd':
        if (!numeric(1, 2)) return std::nullopt;
        p.day = static_cast<int>(v);
        break;
      case 'D':
        if (!numeric(1, 3)) return std::nullopt;  // read, then checked by the date
        break;
      case 'E':
        if (readName(s, i, n >= 4 ? kDaysLong : kDaysShort, 7) < 0) return std::nullopt;
        break;
      case 'a': {
        static const char* const kAmPm[] = {"AM", "PM"};
        pm = readName(s, i, kAmPm, 2);
        if (pm < 0) return std::nullopt;
        break;
      }
      case 'H':
      case 'k':
        if (!numeric(1, 2)) return std::nullopt;
        if (t.letter == 'k') {
          if (v < 1 || v > 24) return std::nullopt;
          // On this clock midnight is 24, which becomes 0.
          v %= 24;
        }
        p.hour = static_cast<int>(v);
        if (v > 23) return std::nullopt;
        break;
      case 'h':
      case 'K':
        if (!numeric(1, 2)) return std::nullopt;
        if (t.letter == 'h' ? (v < 1 || v > 12) : v > 11) return std::nullopt;
        // 12 becomes 0, so that adding 12 for PM gives noon and AM gives midnight.
        hour12 = static_cast<int>(v % 12);
        break;
      case 'm':
        if (!numeric(1, 2)) return std::nullopt;
        p.minute = static_cast<int>(v);
        break;
      case 's':
        if (!numeric(1, 2)) return std::nullopt;
        p.second = static_cast<int>(v);
        break;
      case 'S': {
        if (!readDigits(s, i, n, n, &v)) return std::nullopt;
        double frac = static_cast<double>(v) / std::pow(10.0, n);
        // Digits past the third are cut: "1239" under SSSS gives 123. The small addition makes up
        // for products that fall just below a whole number.
        p.millisecond = static_cast<int>(std::floor(frac * 1000.0 + 1e-9));
        break;
      }
      case 'Z':
      case 'z':
      case 'x':
      case 'X':
        if (!readOffset(s, i, &zoneOffset)) return std::nullopt;
        hasZone = true;
        break;
      default:
        return std::nullopt;  // a reserved letter cannot be read
    }
  }
  // Text left over after the pattern is an error, so "2024-01-01x" does not pass as a date.
  if (i != s.size()) return std::nullopt;
  // A 12-hour field wins over a 24-hour one, and without a mark it counts as morning. 3 PM gives
  // 15, 12 AM gives 0.
  if (hour12 >= 0) p.hour = hour12 + (pm == 1 ? 12 : 0);
  else if (pm >= 0 && p.hour < 12 && pm == 1) p.hour += 12;
  // An offset read from the text takes the place of the zone argument.
  return dateFromParts(p, hasZone ? TimeZone::fixed(zoneOffset) : zone);
}

// ---- Scanner

namespace {

bool isScanSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whole-text check used by the shorthands.
template <typename T, typename F>
std::optional<T> whole(std::string_view text, F scan) {
  Scanner s{std::string(text)};
  T v{};
  // White space is allowed on both sides, as the scan skips it before and isAtEnd skips it after.
  // "12 " reads as 12, but "12x" gives nothing.
  if (!(s.*scan)(&v) || !s.isAtEnd()) return std::nullopt;
  return v;
}

}  // namespace

// Works on a copy of the position, so isAtEnd can look past white space without moving the
// scanner. Besides ASCII space it steps over U+00A0, U+0085 and U+3000, matched by their bytes.
size_t Scanner::skipFrom(size_t pos) const {
  while (pos < text_.size()) {
    unsigned char c = static_cast<unsigned char>(text_[pos]);
    if (isScanSpace(c)) {
      ++pos;
    } else if (c == 0xC2 && pos + 1 < text_.size() &&
               (static_cast<unsigned char>(text_[pos + 1]) == 0xA0 ||
                static_cast<unsigned char>(text_[pos + 1]) == 0x85)) {
      pos += 2;
    } else if (text_.compare(pos, 3, "\xE3\x80\x80") == 0) {
      pos += 3;
    } else {
      break;
    }
  }
  return pos;
}

void Scanner::skip() { pos_ = skipFrom(pos_); }

bool Scanner::isAtEnd() const { return skipFrom(pos_) >= text_.size(); }

size_t Scanner::find(std::string_view s, size_t from) const {
  if (caseSensitive_) return text_.find(s, from);
  // Lowering only ASCII letters keeps each byte in its place, so the position found holds for the
  // original text once from is added. Full Unicode lowering could change lengths.
  std::string lowered = asciiLower(std::string_view(text_).substr(from));
  size_t at = lowered.find(asciiLower(s));
  return at == std::string::npos ? at : at + from;
}

bool Scanner::scanLongLong(long long* value) {
  size_t start = pos_;
  skip();
  size_t i = pos_;
  bool neg = false;
  if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) neg = text_[i++] == '-';
  size_t digits = i;
  long long v = 0;
  bool over = false;
  while (i < text_.size() && text_[i] >= '0' && text_[i] <= '9') {
    int d = text_[i] - '0';
    if (!over) {
      // Tests before multiplying, so v itself never overflows. With v at 922337203685477580, a 7
      // still fits and an 8 does not. Further digits are consumed but no longer counted.
      if (v > (LLONG_MAX - d) / 10) over = true;
      else v = v * 10 + d;
    }
    ++i;
  }
  if (i == digits) {
    // The skipped white space is given back too, so a failed scan leaves no trace.
    pos_ = start;
    return false;
  }
  pos_ = i;
  // Values out of range stick at the limit. LLONG_MIN written out takes this path too and still
  // comes out exact.
  if (value) *value = over ? (neg ? LLONG_MIN : LLONG_MAX) : (neg ? -v : v);
  return true;
}

bool Scanner::scanInt(int* value) {
  long long v = 0;
  if (!scanLongLong(&v)) return false;
  // Limits instead of wrapping: "3000000000" gives INT_MAX.
  if (value) *value = static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
  return true;
}

bool Scanner::scanDouble(double* value) {
  size_t start = pos_;
  skip();
  size_t i = pos_;
  bool neg = false;
  if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) neg = text_[i++] == '-';
  size_t numStart = i;
  auto isDigit = [&](size_t k) { return k < text_.size() && text_[k] >= '0' && text_[k] <= '9'; };
  size_t intDigits = 0, fracDigits = 0;
  while (isDigit(i)) ++i, ++intDigits;
  if (i < text_.size() && text_[i] == '.') {
    size_t j = i + 1;
    while (isDigit(j)) ++j, ++fracDigits;
    // Digits on one side of the dot are enough, so ".5" and "5." are both numbers. A dot alone is
    // not.
    if (intDigits + fracDigits > 0) i = j;
  }
  if (intDigits + fracDigits == 0) {
    pos_ = start;
    return false;
  }
  if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
    size_t j = i + 1;
    if (j < text_.size() && (text_[j] == '+' || text_[j] == '-')) ++j;
    // An "e" belongs to the number only if digits follow. "2em" reads 2 and leaves "em" for the
    // next scan.
    if (isDigit(j)) {
      while (isDigit(j)) ++j;
      i = j;
    }
  }
  double v = 0;
  // Starts behind the sign because std::from_chars refuses a leading "+". It always takes "." as
  // the decimal point, whatever the locale.
  auto res = std::from_chars(text_.data() + numStart, text_.data() + i, v);
  if (res.ec == std::errc::result_out_of_range) {
    // Too large or too small: the exponent's sign tells which.
    size_t e = text_.find_first_of("eE", numStart);
    bool tiny = e != std::string::npos && e < i && e + 1 < i && text_[e + 1] == '-';
    v = tiny ? 0.0 : HUGE_VAL;
  }
  pos_ = i;
  if (value) *value = neg ? -v : v;
  return true;
}

bool Scanner::scanHexInt(unsigned* value) {
  size_t start = pos_;
  skip();
  size_t i = pos_;
  // The prefix is skipped only when a hex digit follows it. For "0xg" the number is the "0", and
  // "xg" stays unread.
  if (i + 2 < text_.size() && text_[i] == '0' && (text_[i + 1] == 'x' || text_[i + 1] == 'X') &&
      hexValue(text_[i + 2]) >= 0) {
    i += 2;
  }
  size_t digits = i;
  unsigned long long v = 0;
  while (i < text_.size() && hexValue(text_[i]) >= 0) {
    // The cap is above UINT_MAX, so a number that is too long still shows as too large and ends as
    // UINT_MAX, while v * 16 cannot overflow.
    v = std::min<unsigned long long>(v * 16 + static_cast<unsigned>(hexValue(text_[i])),
                                     0x1FFFFFFFFULL);
    ++i;
  }
  if (i == digits) {
    pos_ = start;
    return false;
  }
  pos_ = i;
  if (value) *value = static_cast<unsigned>(std::min<unsigned long long>(v, UINT_MAX));
  return true;
}

bool Scanner::scanString(std::string_view s) {
  size_t start = pos_;
  skip();
  // An empty s never matches, so a loop on scanString cannot succeed without moving.
  if (!s.empty() && pos_ + s.size() <= text_.size() &&
      (caseSensitive_ ? text_.compare(pos_, s.size(), s) == 0
                      : asciiLower(std::string_view(text_).substr(pos_, s.size())) == asciiLower(s))) {
    pos_ += s.size();
    return true;
  }
  pos_ = start;
  return false;
}

// Stops in front of the stop text, which a following scanString can consume. If stop is missing or
// empty, the rest of the text is taken. It answers false when nothing lies before stop, so callers
// must handle an empty field themselves.
bool Scanner::scanUpToString(std::string_view stop, std::string* into) {
  size_t start = pos_;
  skip();
  size_t end = stop.empty() ? std::string::npos : find(stop, pos_);
  if (end == std::string::npos) end = text_.size();
  if (end == pos_) {
    pos_ = start;
    return false;
  }
  if (into) *into = text_.substr(pos_, end - pos_);
  pos_ = end;
  return true;
}

std::optional<int> scanInt(std::string_view text) { return whole<int>(text, &Scanner::scanInt); }
std::optional<long long> scanLongLong(std::string_view text) {
  return whole<long long>(text, &Scanner::scanLongLong);
}
std::optional<double> scanDouble(std::string_view text) {
  return whole<double>(text, &Scanner::scanDouble);
}
std::optional<unsigned> scanHexInt(std::string_view text) {
  return whole<unsigned>(text, &Scanner::scanHexInt);
}

// ---- Regular expressions

namespace {

std::optional<std::regex> compile(std::string_view pattern) {
  try {
    // std::regex throws on a bad pattern, which becomes an empty optional here. It matches single
    // bytes, so "." takes one byte of a UTF-8 character, not the whole of it.
    return std::regex(pattern.begin(), pattern.end(), std::regex::ECMAScript);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

bool regexIsValid(std::string_view pattern) { return compile(pattern).has_value(); }

bool regexMatchesWhole(std::string_view text, std::string_view pattern) {
  auto re = compile(pattern);
  if (!re) return false;
  // Matching can throw as well, for instance when a pattern grows too complex, so a valid pattern
  // is not enough.
  try {
    return std::regex_match(text.begin(), text.end(), *re);
  } catch (...) {
    return false;
  }
}

bool regexSearch(std::string_view text, std::string_view pattern) {
  auto re = compile(pattern);
  if (!re) return false;
  try {
    return std::regex_search(text.begin(), text.end(), *re);
  } catch (...) {
    return false;
  }
}

std::vector<std::string> regexFindAll(std::string_view text, std::string_view pattern) {
  std::vector<std::string> out;
  auto re = compile(pattern);
  if (!re) return out;
  try {
    using It = std::regex_iterator<std::string_view::const_iterator>;
    for (It it(text.begin(), text.end(), *re), end; it != end; ++it) out.push_back(it->str());
  } catch (...) {
    // Drops what was found before the failure, so the caller gets all matches or none.
    out.clear();
  }
  return out;
}

std::vector<std::string> regexFirstMatch(std::string_view text, std::string_view pattern) {
  std::vector<std::string> out;
  auto re = compile(pattern);
  if (!re) return out;
  try {
    std::match_results<std::string_view::const_iterator> m;
    if (std::regex_search(text.begin(), text.end(), m, *re)) {
      // Element 0 is the whole match and the groups follow in order. A group that took no part
      // gives "", which keeps the indexes steady; an empty list means no match.
      for (const auto& g : m) out.push_back(g.str());
    }
  } catch (...) {
    out.clear();
  }
  return out;
}

std::string regexReplace(std::string_view text, std::string_view pattern,
                         std::string_view replacement) {
  auto re = compile(pattern);
  if (!re) return std::string(text);
  try {
    // Replaces every match. "$1" and "$&" in the replacement stand for a group and for the whole
    // match, so a literal dollar sign must be written "$$".
    return std::regex_replace(std::string(text), *re, std::string(replacement));
  } catch (...) {
    return std::string(text);
  }
}

std::string regexEscape(std::string_view text) {
  static const std::string_view kSpecial = "\\^$.|?*+()[]{}/-";
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    // "a.b" becomes "a\.b", which matches a real dot and nothing else.
    if (kSpecial.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// ---- Small operations

namespace {

bool isSpaceCodePoint(char32_t c) {
  return c == ' ' || c == '\t' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isNewlineCodePoint(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::string trimIf(std::string_view text, bool newlines) {
  auto drop = [&](char32_t c) { return isSpaceCodePoint(c) || (newlines && isNewlineCodePoint(c)); };
  size_t begin = 0;
  while (begin < text.size()) {
    size_t i = begin;
    // Bad bytes decode to U+FFFD, which is not dropped. They end the trimming and are copied
    // unchanged with the rest.
    if (!drop(decodeUtf8(text, i))) break;
    begin = i;
  }
  // UTF-8 is decoded forward only, so the end is found by noting the position after each character
  // that is kept. For "  a b  " begin is 2 and end is 5. Text of nothing but spaces leaves both at
  // its end.
  size_t end = begin;
  for (size_t i = begin; i < text.size();) {
    char32_t c = decodeUtf8(text, i);
    if (!drop(c)) end = i;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string icuCase(std::string_view text, bool upper) {
  std::u16string src = utf8ToUtf16(text);
  if (src.empty()) return std::string();
  // Case mapping can lengthen a text, as "ß" becomes "SS" in upper case, so there is some room to
  // spare.
  std::u16string dst(src.size() + 16, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale name selects the root rules, so the result does not depend on the machine's
    // language settings.
    int32_t n = upper ? u_strToUpper(dst.data(), static_cast<int32_t>(dst.size()), src.data(),
                                     static_cast<int32_t>(src.size()), "", &status)
                      : u_strToLower(dst.data(), static_cast<int32_t>(dst.size()), src.data(),
                                     static_cast<int32_t>(src.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow n is the length needed, so the second attempt has enough room.
      dst.assign(static_cast<size_t>(n) + 1, u'\0');
      continue;
    }
    if (U_FAILURE(status)) return upper ? asciiUpper(text) : asciiLower(text);
    dst.resize(static_cast<size_t>(n));
    return utf16ToUtf8(dst);
  }
  return upper ? asciiUpper(text) : asciiLower(text);
}

}  // namespace

std::string trimWhitespace(std::string_view text) { return trimIf(text, false); }
std::string trimWhitespaceAndNewlines(std::string_view text) { return trimIf(text, true); }

std::string toLower(std::string_view text) { return icuCase(text, false); }
std::string toUpper(std::string_view text) { return icuCase(text, true); }

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string asciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // A shortcut for texts that differ in ASCII case alone. Others go through the full Unicode
  // mapping, where even texts of different byte length can be equal.
  if (a.size() == b.size() && asciiLower(a) == asciiLower(b)) return true;
  return toLower(a) == toLower(b);
}

// Empty pieces are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty piece.
// The result therefore has at least one element.
std::vector<std::string> split(std::string_view text, std::string_view separator) {
  std::vector<std::string> out;
  // An empty separator is found at every position without moving start, so the loop below would
  // never end.
  if (separator.empty()) {
    out.emplace_back(text);
    return out;
  }
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

std::vector<std::string> splitByAnyOf(std::string_view text, std::string_view separators) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t at = separators.empty() ? std::string_view::npos : text.find_first_of(separators, start);
    if (at == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, at - start));
    // Every separator is a single byte, so a character outside ASCII would act as several
    // separators.
    start = at + 1;
  }
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out.append(separator);
    out += parts[i];
  }
  return out;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(from, start);
    if (at == std::string_view::npos) break;
    out.append(text.substr(start, at - start));
    out.append(to);
    // Goes on behind the match in the source, so text just inserted is not searched. Replacing "a"
    // by "aa" therefore ends.
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

bool contains(std::string_view text, std::string_view part) {
  // An empty part counts as not contained, unlike in std::string_view. hasPrefix and hasSuffix
  // below follow the same rule.
  return !part.empty() && text.find(part) != std::string_view::npos;
}
bool hasPrefix(std::string_view text, std::string_view prefix) {
  return !prefix.empty() && text.starts_with(prefix);
}
bool hasSuffix(std::string_view text, std::string_view suffix) {
  return !suffix.empty() && text.ends_with(suffix);
}

}  // namespace platform::foundation::text
