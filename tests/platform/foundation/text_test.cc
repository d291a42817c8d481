/*
 * Pins down the text helpers: UTF-8 and UTF-16 conversion, percent and form encoding, date
 * patterns, number scanning, regular expressions and small string operations. Most tests run a
 * table of inputs through one helper, and often back through its inverse, so that both directions
 * must agree. The date tests share a fixture that sets TZ for the whole process and puts it back
 * afterwards. Failure is mostly shown by an empty optional or an unchanged text, so the tests also
 * fix which malformed inputs must be refused.
 */
#include "platform/foundation/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/foundation/clock.h"

using namespace platform::foundation;
using namespace platform::foundation::text;

namespace {

TEST(TextUtf, ConversionsReplaceInvalidInput) {
  EXPECT_EQ(utf8ToUtf16("a中😀"), std::u16string(u"a中😀"));
  EXPECT_EQ(utf16ToUtf8(u"a中😀"), "a中😀");
  struct Case {
    std::string in;
    std::string sanitized;
  };
  // The number of replacement characters matters. A cut sequence that began well gives one for all
  // its bytes, so E4 B8 becomes one U+FFFD. Bytes that cannot start or continue a valid sequence
  // give one each, so C0 AF becomes two and ED A0 80 three.
  const std::vector<Case> cases = {
      {"\xff", "\xEF\xBF\xBD"},                           // stray byte
      {"a\xE4\xB8", "a\xEF\xBF\xBD"},                     // cut sequence at the end
      {"\xE4\xB8x", "\xEF\xBF\xBDx"},                     // cut sequence inside
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},           // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},                   // a real U+FFFD stays
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sanitizeUtf8(c.in), c.sanitized);
    // Going through UTF-16 and back must replace exactly what sanitizeUtf8 replaces.
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(c.in)), c.sanitized);
  }
  EXPECT_FALSE(isValidUtf8("\xff"));
  // U+FFFD itself is valid input, so finding it in a text does not prove that the text was broken.
  EXPECT_TRUE(isValidUtf8("\xEF\xBF\xBD中"));
  // A lone surrogate in UTF-16 becomes U+FFFD.
  std::u16string lone = u"x";
  lone += static_cast<char16_t>(0xD83D);
  EXPECT_EQ(utf16ToUtf8(lone), "x\xEF\xBF\xBD");
}

TEST(TextUtf, LengthAndSubstringCountUtf16Units) {
  EXPECT_EQ(utf16Length(""), 0u);
  EXPECT_EQ(utf16Length("abc"), 3u);
  EXPECT_EQ(utf16Length("中文"), 2u);
  // The letter takes one unit and the emoji a surrogate pair, which makes three.
  EXPECT_EQ(utf16Length("a😀"), 3u);
  EXPECT_EQ(substringUtf16("中文abc", 1, 2), "文a");
  EXPECT_EQ(substringUtf16("中文abc", 3), "bc");
  // A start past the end gives an empty text, and a count that is too large is cut to what is
  // left.
  EXPECT_EQ(substringUtf16("abc", 5, 1), "");
  EXPECT_EQ(substringUtf16("abc", 1, 100), "bc");
  EXPECT_EQ(substringUtf16("a😀b", 1, 2), "😀");
  EXPECT_EQ(substringUtf16("a😀b", 1, 1), "\xEF\xBF\xBD");  // half a pair
}

TEST(TextPercent, EncodingFlavours) {
  struct Case {
    // The query column escapes all but letters, digits and -._~, while the escapes column also
    // leaves URL delimiters such as & and / alone. The form column is the query column with a
    // space written as a plus sign.
    std::string in, query, escapes, form;
  };
  const std::vector<Case> cases = {
      {"a b&c=d/中", "a%20b%26c%3Dd%2F%E4%B8%AD", "a%20b&c=d/%E4%B8%AD", "a+b%26c%3Dd%2F%E4%B8%AD"},
      {"-._~", "-._~", "-._~", "-._~"},
      {"!*'()", "%21%2A%27%28%29", "!*'()", "%21%2A%27%28%29"},
      {"100%", "100%25", "100%25", "100%25"},
      {"?#[]@:;$+,", "%3F%23%5B%5D%40%3A%3B%24%2B%2C", "?#[]@:;$+,", "%3F%23%5B%5D%40%3A%3B%24%2B%2C"},
      {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D", "%22%3C%3E%5C%5E%60%7B%7C%7D",
       "%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"é", "%C3%A9", "%C3%A9", "%C3%A9"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encodeQueryValue(c.in), c.query) << c.in;
    EXPECT_EQ(addPercentEscapes(c.in), c.escapes) << c.in;
    EXPECT_EQ(formEncode(c.in), c.form) << c.in;
    // Each decoder gets the output of its own encoder: a plus sign is a space to formDecode but
    // stays a plus in percentDecode.
    EXPECT_EQ(percentDecode(c.query), c.in);
    EXPECT_EQ(formDecode(c.form), c.in);
  }
  // The second argument lists extra characters to leave unescaped; the space is not among them and
  // becomes %20.
  EXPECT_EQ(percentEncode("a b!*", "!*"), "a%20b!*");
  EXPECT_EQ(formEncode("a b&c"), "a+b%26c");
}

TEST(TextPercent, DecodingRejectsBadEscapes) {
  EXPECT_EQ(percentDecode("%e4%b8%ad+x"), "中+x");
  EXPECT_EQ(formDecode("a+b%2B"), "a b+");
  // The first four are malformed escapes. The last two are well formed but decode to bytes that
  // are not valid UTF-8, which is refused too rather than replaced.
  for (const char* bad : {"%", "%4", "%zz", "a%2", "%FF", "%E4%B8"}) {
    EXPECT_FALSE(percentDecode(bad).has_value()) << bad;
  }
}

// Dates are checked in Asia/Shanghai (UTC+8, no daylight saving) and in
// New York (with daylight saving), set through TZ.
class TextDateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    hadTz_ = old != nullptr;
    // The value is copied because a later setenv may invalidate the pointer that getenv returned.
    if (old) oldTz_ = old;
    setTz("Asia/Shanghai");
  }
  void TearDown() override {
    // An unset TZ and an empty one mean different things, so the flag decides between restoring
    // the value and removing the variable.
    if (hadTz_) ::setenv("TZ", oldTz_.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
    setCurrentClock(nullptr);
  }
  static void setTz(const char* tz) {
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  bool hadTz_ = false;
  std::string oldTz_;
};

// 2014-03-15 08:05:09.007 in Shanghai, a Saturday.
constexpr double kInstant = 1394841909.007;

TEST_F(TextDateTest, FormatsThePatternsInUse) {
  struct Case {
    const char* pattern;
    const char* text;
  };
  // A single letter prints without padding and a doubled one pads, so M gives 3 and MM gives 03.
  // Text in single quotes is literal and a doubled quote stands for one quote. D is the day of the
  // year, 31 + 28 + 15 = 74. The count of S is the number of fraction digits, so .007 gives 0 for
  // S and 0070 for SSSS.
  const std::vector<Case> cases = {
      {kDateTimePattern, "2014-03-15 08:05:09"},
      {kLogLinePattern, "2014/03/15 08:05:09.007"},
      {kFileNamePattern, "2014-03-15-08-05-09-007"},
      {kDayPattern, "2014-03-15"},
      {kCompactPattern, "20140315080509"},
      {kHourMinutePattern, "08:05"},
      {kMonthDayPattern, "03-15"},
      {kChineseDayPattern, "2014年03月15日"},
      {"yyyyMMdd", "20140315"},
      {"y-M-d H:m:s", "2014-3-15 8:5:9"},
      {"yy", "14"},
      {"EEE, d MMM yyyy", "Sat, 15 Mar 2014"},
      {"EEEE MMMM", "Saturday March"},
      {"h:mm a", "8:05 AM"},
      {"hh 'o''clock' ''", "08 o'clock '"},
      {"Z|ZZZZZ|z", "+0800|+08:00|GMT+8"},
      {"D S SSSS", "74 0 0070"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatDate(kInstant, c.pattern), c.text) << c.pattern;
  }
  EXPECT_EQ(formatDate(kInstant, kDateTimePattern, TimeZone::utc()), "2014-03-15 00:05:09");
  // 00:05 UTC less five and a half hours falls on the evening before, at 18:35.
  EXPECT_EQ(formatDate(kInstant, "HH:mm Z", TimeZone::fixed(-(5 * 3600 + 1800))), "18:35 -0530");
  // Before 1970 the seconds must round down: -1.5 is second -2 plus 500 ms, hence 58.500 and not
  // 59.500.
  EXPECT_EQ(formatDate(-1.5, kLogLinePattern, TimeZone::utc()), "1969/12/31 23:59:58.500");
  // The fraction must not round up and carry into the next second.
  EXPECT_EQ(formatDate(1394841909.999, "ss.SSS"), "09.999");
}

TEST_F(TextDateTest, ParsesStrictlyAndRoundTrips) {
  for (const char* pattern : {kDateTimePattern, kLogLinePattern, kFileNamePattern,
                              kCompactPattern, kChineseDayPattern, "EEEE, d MMMM yyyy h:mm:ss.SSS a Z"}) {
    std::string text = formatDate(kInstant, pattern);
    auto back = parseDate(text, pattern);
    ASSERT_TRUE(back.has_value()) << pattern << " " << text;
    // The texts are compared, not the instants, because some patterns drop the milliseconds and so
    // cannot give back kInstant exactly.
    EXPECT_EQ(formatDate(*back, pattern), text) << pattern;
  }
  EXPECT_EQ(parseDate("2014-03-15 08:05:09", kDateTimePattern), 1394841909.0);
  EXPECT_EQ(parseDate("2014/03/15 08:05:09.007", kLogLinePattern).value_or(0), kInstant);
  // Missing time fields count as local midnight: 08:05:09 is 29109 seconds, and 1394841909 - 29109
  // = 1394812800.
  EXPECT_EQ(parseDate("2014-03-15", kDayPattern), 1394812800.0);
  EXPECT_EQ(parseDate("2014-03-15 00:05:09", kDateTimePattern, TimeZone::utc()), 1394841909.0);
  // An offset in the text wins over the zone argument, so 08:05:09 +0800 is read as 00:05:09 UTC
  // although UTC was passed.
  EXPECT_EQ(parseDate("2014-03-15 08:05:09 +0800", "yyyy-MM-dd HH:mm:ss Z", TimeZone::utc()),
            1394841909.0);
  EXPECT_EQ(parseDate("2014-03-15 08:05:09 GMT+8", "yyyy-MM-dd HH:mm:ss z", TimeZone::utc()),
            1394841909.0);
  // A pattern without a year falls back to 1970. Single letters accept one digit, which MM refuses
  // below.
  EXPECT_EQ(parseDate("3/5", "M/d"), parseDate("1970-03-05", kDayPattern));
  // On the 12-hour clock 12 PM is hour 12 and 12 am is hour 0; the marker is matched in either
  // case.
  EXPECT_EQ(parseDate("12:30 PM", "hh:mm a", TimeZone::utc()), 12.5 * 3600);
  EXPECT_EQ(parseDate("12:30 am", "hh:mm a", TimeZone::utc()), 0.5 * 3600);

  // Out-of-range fields are refused rather than rolled over: hour 24 does not become the next day,
  // nor February 30 a day in March.
  const std::vector<std::pair<const char*, const char*>> bad = {
      {"2014-03-15", kDateTimePattern},            // too short
      {"2014-03-15 08:05:09x", kDateTimePattern},  // left over
      {"2014-3-15 08:05:09", kDateTimePattern},    // one digit for MM
      {"2014-02-30 00:00:00", kDateTimePattern},   // no such day
      {"2013-02-29", kDayPattern},
      {"2014-13-01", kDayPattern},
      {"2014-03-15 24:00:00", kDateTimePattern},
      {"2014-03-15 23:60:00", kDateTimePattern},
      {" 2014-03-15", kDayPattern},
      {"", kDayPattern},
      {"abcd-ef-gh", kDayPattern},
      {"2014年03月15", kChineseDayPattern},
      {"13:00 PM", "hh:mm a"},
  };
  for (const auto& [text, pattern] : bad) {
    EXPECT_FALSE(parseDate(text, pattern).has_value()) << text << " / " << pattern;
  }
  EXPECT_TRUE(parseDate("2016-02-29", kDayPattern).has_value());
}

TEST_F(TextDateTest, FollowsTzAndDaylightSaving) {
  setTz("America/New_York");
  // Summer and winter offsets of one zone.
  EXPECT_EQ(formatDate(1404000000, "Z"), "-0400");
  EXPECT_EQ(formatDate(1388937843, "yyyy-MM-dd HH:mm:ss Z"), "2014-01-05 11:04:03 -0500");
  // Noon in July is at -0400, so this is 16:00 UTC; the January time below uses -0500.
  EXPECT_EQ(parseDate("2014-07-01 12:00:00", kDateTimePattern), 1404230400.0);
  EXPECT_EQ(parseDate("2014-01-05 11:04:03", kDateTimePattern), 1388937843.0);
  // 02:30 on the spring-forward day does not exist; it is read as the wall
  // time moved by the change, never as a failure or a wild value.
  auto gap = parseDate("2014-03-09 02:30:00", kDateTimePattern);
  ASSERT_TRUE(gap.has_value());
  // The middle value is 07:30 UTC, which is 02:30 read at the winter offset. Reading it at the
  // summer offset gives 06:30 UTC, so the one-hour tolerance accepts both.
  EXPECT_NEAR(*gap, 1394350200.0, 3600.0);
  EXPECT_EQ(TimeZone::local().offsetAt(1404000000), -4 * 3600);
  // The zone changes again within one process, so an offset kept from New York would show up here.
  setTz("Asia/Shanghai");
  EXPECT_EQ(TimeZone::local().offsetAt(1404000000), 8 * 3600);
}

TEST_F(TextDateTest, TwoDigitYearsAndZoneNames) {
  // Two-digit years depend on the current clock. With 2014 as now, 34 is read as 2034, twenty
  // years ahead, while 35 falls back to 1935.
  setCurrentClock(std::make_shared<ManualClock>(1394841909.0));  // 2014
  EXPECT_EQ(formatDate(*parseDate("34-01-01", "yy-MM-dd"), kDayPattern), "2034-01-01");
  EXPECT_EQ(formatDate(*parseDate("35-01-01", "yy-MM-dd"), kDayPattern), "1935-01-01");
  EXPECT_EQ(formatDate(*parseDate("99-01-01", "yy-MM-dd"), kDayPattern), "1999-01-01");

  EXPECT_EQ(TimeZone::named("GMT+8")->offsetAt(0), 8 * 3600);
  EXPECT_EQ(TimeZone::named("UTC-05:30")->offsetAt(0), -(5 * 3600 + 1800));
  EXPECT_EQ(TimeZone::named("+0800")->offsetAt(0), 8 * 3600);
  EXPECT_EQ(TimeZone::named("utc")->offsetAt(0), 0);
  EXPECT_TRUE(TimeZone::named("local")->isLocal());
  // A sign without digits, three digits in a row and a one-digit minute part are among the forms
  // refused.
  for (const char* bad : {"Mars/Base", "GMT+", "GMT+123", "+25", "GMT+8:5"}) {
    EXPECT_FALSE(TimeZone::named(bad).has_value()) << bad;
  }
}

TEST(TextScanner, ReadsNumbersAsThePlatformScannerDoes) {
  EXPECT_EQ(scanInt("42"), 42);
  EXPECT_EQ(scanInt("  -7\n"), -7);
  EXPECT_EQ(scanInt("+3"), 3);
  // Values too large for the type are clamped to its limits instead of failing.
  EXPECT_EQ(scanInt("99999999999"), 2147483647);
  // Written as a subtraction because 2147483648 does not fit in an int.
  EXPECT_EQ(scanInt("-99999999999"), -2147483647 - 1);
  EXPECT_EQ(scanLongLong("99999999999"), 99999999999LL);
  // These functions accept only a text that is one number apart from outer white space; the
  // Scanner below stops after the number instead.
  for (const char* notWhole : {"", "12ab", "1.5", "-", "abc", "1 2"}) {
    EXPECT_FALSE(scanInt(notWhole).has_value()) << notWhole;
  }
  EXPECT_EQ(scanDouble("1.5e3"), 1500.0);
  EXPECT_EQ(scanDouble(".5"), 0.5);
  EXPECT_EQ(scanDouble("3."), 3.0);
  EXPECT_EQ(scanDouble("-2"), -2.0);
  EXPECT_FALSE(scanDouble("inf").has_value());
  EXPECT_FALSE(scanDouble(".").has_value());
  EXPECT_EQ(scanHexInt("0xFF"), 255u);
  EXPECT_EQ(scanHexInt("ff"), 255u);
  EXPECT_EQ(scanHexInt("FFFFFFFFFF"), 4294967295u);
  EXPECT_FALSE(scanHexInt("xyz").has_value());

  // All calls share one position: a match moves it forward and a failed scan leaves it, so the
  // order of the calls below matters.
  Scanner s("12ab 3.25e e 0x1fg rest");
  int i = 0;
  double d = 0;
  unsigned h = 0;
  std::string word;
  EXPECT_TRUE(s.scanInt(&i));
  EXPECT_EQ(i, 12);
  EXPECT_FALSE(s.scanInt(&i));  // "ab" is no number: the scanner stays
  EXPECT_EQ(s.scanLocation(), 2u);
  EXPECT_TRUE(s.scanString("AB"));  // case-insensitive by default
  EXPECT_TRUE(s.scanDouble(&d));
  EXPECT_EQ(d, 3.25);  // "e" without digits is not an exponent
  EXPECT_TRUE(s.scanString("e"));
  // The space before the second "e" is skipped first; otherwise the scan would already stand at
  // its stop text and fail.
  EXPECT_TRUE(s.scanUpToString(" ", &word));
  EXPECT_EQ(word, "e");
  // Reading stops at "g", which is no hex digit, and leaves it for the next scan.
  EXPECT_TRUE(s.scanHexInt(&h));
  EXPECT_EQ(h, 0x1fu);
  // An empty stop text is never found, so the rest of the text is taken.
  EXPECT_TRUE(s.scanUpToString("", &word));
  EXPECT_EQ(word, "g rest");
  EXPECT_TRUE(s.isAtEnd());

  Scanner strict("Key=1");
  strict.setCaseSensitive(true);
  EXPECT_FALSE(strict.scanString("key"));
  // The failed match left the position at 0, so the whole of "Key" is still there to read.
  EXPECT_TRUE(strict.scanUpToString("=", &word));
  EXPECT_EQ(word, "Key");
  Scanner loose("name: VALUE;rest");
  EXPECT_TRUE(loose.scanString("NAME:"));
  EXPECT_TRUE(loose.scanUpToString("value", &word) == false);  // already at it
  EXPECT_TRUE(loose.scanUpToString(";", &word));
  EXPECT_EQ(word, "VALUE");
}

TEST(TextRegex, HelpersNeverThrowAndEscapeOutsideText) {
  EXPECT_TRUE(regexMatchesWhole("13800138000", "1[0-9]{10}"));
  EXPECT_FALSE(regexMatchesWhole("x13800138000", "1[0-9]{10}"));
  EXPECT_TRUE(regexSearch("x13800138000", "1[0-9]{10}"));
  EXPECT_EQ(regexFindAll("a1b22c333", "[0-9]+"), (std::vector<std::string>{"1", "22", "333"}));
  // The whole match comes first, then the groups in order.
  EXPECT_EQ(regexFirstMatch("key=value", "(\\w+)=(\\w+)"),
            (std::vector<std::string>{"key=value", "key", "value"}));
  EXPECT_EQ(regexReplace("a1b22", "[0-9]+", "<$&>"), "a<1>b<22>");
  // A broken pattern matches nothing and changes nothing.
  EXPECT_FALSE(regexIsValid("(["));
  // The text equals the broken pattern, so falling back to a plain text search would be noticed
  // here.
  EXPECT_FALSE(regexSearch("([", "(["));
  EXPECT_TRUE(regexFindAll("([", "([").empty());
  EXPECT_EQ(regexReplace("([", "([", "x"), "([");

  const std::string outside = "a.b*c(d)[e]{f}+?^$|\\/-";
  std::string escaped = regexEscape(outside);
  ASSERT_TRUE(regexIsValid(escaped));
  EXPECT_TRUE(regexMatchesWhole(outside, escaped));
  // Only the second character differs, X for the dot, which an unescaped dot would have matched.
  EXPECT_FALSE(regexMatchesWhole("aXb*c(d)[e]{f}+?^$|\\/-", escaped));
}

TEST(TextSmall, TrimCaseSplitJoinReplace) {
  // A newline is not trimmed here, and it shields the space before it.
  EXPECT_EQ(trimWhitespace(" \t a b \n"), "a b \n");
  EXPECT_EQ(trimWhitespaceAndNewlines("\u3000\n a b \r\n\u00a0"), "a b");
  EXPECT_EQ(trimWhitespaceAndNewlines(" \n "), "");
  EXPECT_EQ(toUpper("abc中é"), "ABC中É");
  EXPECT_EQ(toLower("ÀB"), "àb");
  // Upper-casing can lengthen a text: six letters become seven, so the result cannot be written in
  // place.
  EXPECT_EQ(toUpper("straße"), "STRASSE");
  EXPECT_EQ(asciiUpper("aé"), "Aé");
  EXPECT_TRUE(equalsIgnoringCase("NuLL", "null"));
  EXPECT_TRUE(equalsIgnoringCase("É", "é"));

  EXPECT_EQ(split("a,,b", ","), (std::vector<std::string>{"a", "", "b"}));
  // Splitting an empty text gives one empty piece, not an empty list, and an empty separator
  // leaves the text whole.
  EXPECT_EQ(split("", ","), (std::vector<std::string>{""}));
  EXPECT_EQ(split("a::b::", "::"), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_EQ(split("abc", ""), (std::vector<std::string>{"abc"}));
  EXPECT_EQ(splitByAnyOf("a,b;c", ",;"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(join({"a", "", "b"}, "&"), "a&&b");
  EXPECT_EQ(join({}, "&"), "");
  EXPECT_EQ(replaceAll("null,null", "null", "\"\""), "\"\",\"\"");
  // Inserted text is not searched again; otherwise this replacement would never end.
  EXPECT_EQ(replaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
  EXPECT_TRUE(hasPrefix("trace-1", "trace-"));
  // An empty prefix does not match, unlike with the standard library's starts_with, and contains
  // treats an empty text the same way.
  EXPECT_FALSE(hasPrefix("abc", ""));
  EXPECT_TRUE(hasSuffix("a.wav", ".wav"));
  EXPECT_FALSE(contains("abc", ""));
  EXPECT_TRUE(contains("abc", "b"));
}

}  // namespace
