// The shared helpers: URL encoding, digests, JSON texts, dates, strings,
// distance, device names, user defaults and button colours.
#include <gtest/gtest.h>

#include <cmath>

#include "app/core/util/button_colors.h"
#include "app/core/util/device_util.h"
#include "app/core/util/math_util.h"
#include "app/core/util/strings.h"
#include "app/core/util/user_default_util.h"
#include "platform/foundation/console.h"
#include "platform/foundation/json.h"
#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"

using platform::foundation::Date;
using platform::foundation::Value;

// An empty text gives no digest at all, although MD5 defines one for empty input, so callers must
// handle the missing value. Digests are 32 lower-case hex digits.
TEST(MD5Test, DigestAndEmpty) {
  EXPECT_EQ(NSString_MD5::MD5Hash(""), std::nullopt);
  EXPECT_EQ(NSString_MD5::MD5Hash("abc"), "900150983cd24fb0d6963f7d28e17f72");
  // The digest runs over the bytes of the text. This one character takes several bytes, so a
  // version that narrowed each character to one byte would give another result.
  EXPECT_EQ(NSString_MD5::MD5Hash("中"), "aed1dfbc31703955e64806b799b67645");
}

// A Value is turned into text only when it is a dictionary or an array. The overload taking a
// string, tested next, does something else: it escapes the text.
TEST(QWJSONStringTest, ContainersArePrettyOrNothing) {
  EXPECT_EQ(QWJSONString::QWJSONString(Value::dictionary()), "{}");
  auto text = QWJSONString::QWJSONString(Value::dict({{"a", 1}, {"b", Value::array({"x"})}}));
  ASSERT_TRUE(text);
  // The exact layout matters: two spaces for each level and a space on both sides of the colon.
  EXPECT_EQ(*text, "{\n  \"a\" : 1,\n  \"b\" : [\n    \"x\"\n  ]\n}");
  // A date has no JSON form, and one such value inside a container makes the whole result empty
  // instead of being left out.
  EXPECT_EQ(QWJSONString::QWJSONString(Value::array({Value::date(0)})), std::nullopt);
  // A bare number is valid JSON to many parsers, but here anything outside a container gives
  // nothing.
  EXPECT_EQ(QWJSONString::QWJSONString(Value(5)), std::nullopt);
}

// The escaped text comes without surrounding quotes, so the caller adds them. Backslashes must not
// be escaped after quotes: the two characters \" become the four \\\", while the wrong order would
// double the backslash just added for the quote.
TEST(QWJSONStringTest, TextEscapeReadsBack) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\"b", "a\\\"b"},
      {"a/b", "a\\/b"},
      {"\\\"", "\\\\\\\""},
      {"l1\nl2\r\t\b\f", "l1\\nl2\\r\\t\\b\\f"},
      {"中文", "中文"},
  };
  for (const auto& c : cases) {
    std::string escaped = QWJSONString::QWJSONString(c.in);
    EXPECT_EQ(escaped, c.out);
    // No raw line break is left, so an escaped text stays on one line wherever it is written.
    EXPECT_EQ(escaped.find('\n'), std::string::npos);
    // Puts the quotes back and parses the text, which shows that the escapes, including the
    // optional one for the slash, read back as the input.
    auto back = platform::foundation::parseJson("\"" + escaped + "\"");
    ASSERT_TRUE(back.ok()) << escaped;
    EXPECT_EQ(back.value.string(), c.in);
  }
}

// The test runs with TZ=UTC (see CMakeLists).
TEST(DateTest, FormatsAndParsing) {
  Date d{1394870950.123};  // 2014-03-15 08:09:10.123 UTC
  EXPECT_EQ(NSDate_QW::toStandardYYYYMMDD(d), "2014-03-15");
  EXPECT_EQ(NSDate_QW::toStandardful(d), "2014-03-15 08:09:10");
  EXPECT_EQ(NSDate_QW::toFielName(d), "2014-03-15-08-09-10-123");
  // The date as a decimal number, 2014 * 10000 + 3 * 100 + 15 = 20140315, so comparing two such
  // numbers compares the days.
  EXPECT_EQ(NSDate_QW::toIntFormate(d), 20140315);
  EXPECT_EQ(DateHelper::getDateStringWithFormat_forDate("yyyy/MM/dd HH:mm:ss.SSS", d),
            "2014/03/15 08:09:10.123");

  struct Case {
    const char* text;
    // Empty where the text must be refused.
    std::optional<double> epoch;
  } cases[] = {
      {"2014-03-15 08:09:10", 1394870950},
      {"2014-03-15", std::nullopt},
      {"2014-02-30 00:00:00", std::nullopt},
      {"2014-03-15 08:09:10x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    // The parser is strict: the whole text has to match. A date without a time and a trailing "x"
    // are refused, and 30 February is not rolled over into March.
    auto parsed = NSString_QW::toStandardDate(c.text);
    // An ASSERT because the comparison below dereferences c.epoch once parsed holds a value. That
    // is valid only if both are set or both are empty.
    ASSERT_EQ(parsed.has_value(), c.epoch.has_value()) << c.text;
    if (parsed) {
      EXPECT_DOUBLE_EQ(parsed->epochSeconds, *c.epoch);
    }
  }
}

TEST(StringQWTest, FileNamesAndIntegers) {
  EXPECT_EQ(NSString_QW::getFileNameFromPath("/x/y/z.wav"), "z.wav");
  EXPECT_EQ(NSString_QW::getFileNameFromPath("z.wav"), "z.wav");
  {
    // The capture sees both calls. The check for an empty log between them shows that the message
    // comes from the second one.
    platform::foundation::ConsoleCapture console;
    // The name is what follows the last underscore: "a_b_c.jpg" gives "c.jpg". Without an
    // underscore the whole text comes back and a message is logged.
    EXPECT_EQ(NSString_QW::getFileNameFromUrl("a_b_c.jpg"), "c.jpg");
    EXPECT_TRUE(console.messages().empty());
    EXPECT_EQ(NSString_QW::getFileNameFromUrl("abc.jpg"), "abc.jpg");
    EXPECT_EQ(console.messages(), (std::vector<std::string>{"Not a url string"}));
  }

  // A sign and leading blanks are accepted, but nothing may follow the digits, so "1.5" and "12a"
  // fail. 13800138000 is beyond the 32-bit limit of 2147483647 and still has to pass.
  struct Case {
    const char* text;
    bool pure;
  } cases[] = {{"123", true},  {"-5", true},         {"13800138000", true}, {"12a", false},
               {"", false},    {"1.5", false},       {" 42", true},         {"+7", true}};
  for (const auto& c : cases) EXPECT_EQ(NSString_QW::isPureInt(c.text), c.pure) << c.text;
}

TEST(StringQWTest, ColorsFromHex) {
  // The hex pairs 1A, 2B and 3C are 26, 43 and 60, each divided by 255. A failed ASSERT in here
  // leaves the lambda only, so the remaining texts are still tried.
  auto expectRgb = [](const char* text) {
    auto c = NSString_QW::getColor(text);
    ASSERT_TRUE(c) << text;
    EXPECT_FLOAT_EQ(static_cast<float>(c->r), 26.0f / 255.0f) << text;
    EXPECT_FLOAT_EQ(static_cast<float>(c->g), 43.0f / 255.0f) << text;
    EXPECT_FLOAT_EQ(static_cast<float>(c->b), 60.0f / 255.0f) << text;
    EXPECT_EQ(c->a, 1.0) << text;
  };
  expectRgb("#1A2B3C");
  expectRgb("0x1a2b3c");
  // Blanks and line breaks around the text are trimmed before it is read.
  expectRgb(" #1a2b3c\n");
  EXPECT_EQ(NSString_QW::getColor(""), std::nullopt);
  // Texts of the wrong length give the clear colour, while the empty text above gives no value.
  // Testing for a value therefore does not tell a good colour from a bad one, and the short form
  // "#FFF" is not expanded.
  for (const char* clear : {"#FFF", "#1A2B3C4", "12345"}) {
    auto c = NSString_QW::getColor(clear);
    ASSERT_TRUE(c) << clear;
    EXPECT_TRUE(c->isClear()) << clear;
  }
  // With the right length, a pair that is not hex counts as 0 and the colour is still returned.
  auto partial = NSString_QW::getColor("#ZZ2B3C");
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->r, 0.0);
}

// x is the longitude and y the latitude. A step of 0.001 in y is about 111 m, while a whole degree
// in x at latitude 40 is about 85 km and not 111 km, because the meridians draw together by the
// cosine of the latitude.
TEST(MathUtilTest, Distances) {
  struct Case {
    QWPoint a, b;
    // A tolerance of 0 demands an exact result. At 116 neighbouring floats lie about 0.0000076
    // apart, so the third row's difference of 0.0000001 is lost and the distance must be exactly
    // 0.
    float metres, tolerance;
  } cases[] = {
      {{116.0, 40.0}, {116.0, 40.0}, 0.0f, 0.0f},
      {{116.0, 40.0}, {116.0, 40.001}, 111.2557f, 0.01f},
      {{116.0, 40.0}, {116.0000001, 40.0}, 0.0f, 0.0f},  // below float resolution
      {{116.0, 40.0}, {117.0, 40.0}, 85179.19f, 0.05f},
      {{121.4737, 31.2304}, {116.4074, 39.9042}, 1067309.9f, 0.5f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(MathUtil::getDisWithGps1_andGps2(c.a, c.b), c.metres, c.tolerance)
        << c.b.x << "," << c.b.y;
}

// The lookup ignores case, as "IPHONE5,3" shows, and an identifier that is not in the table comes
// back unchanged, so the result is never empty for these inputs.
TEST(DeviceUtilTest, ModelNames) {
  struct Case {
    const char* machine;
    const char* name;
  } cases[] = {{"iPhone7,2", "iPhone6"},
               {"iPad4,7", "iPad mini 3(model A1599)"},
               {"IPHONE5,3", "iPhone5c(电信,联通)"},
               {"x86_64", "x86_64"},
               {"iPhone8,1", "iPhone8,1"}};
  for (const auto& c : cases) EXPECT_EQ(DeviceUtil::deviceTypeForMachine(c.machine), c.name);
}

TEST(DeviceUtilTest, ProfileFacts) {
  // The profile is shared by the whole process, so it is kept here and put back at the end. The
  // checks between are EXPECTs, which lets a failing one still reach the restore.
  auto saved = platform::device::DeviceProfile::current();
  platform::device::DeviceProfile::update([](auto& p) {
    p.systemVersion = "10.0.1";
    p.machine = "iPhone7,1";
    p.screenBounds = {0, 0, 320, 568};
  });
  // Only major and minor count: "10.0.1" is read as 10.0.
  EXPECT_FLOAT_EQ(DeviceUtil::getIOSVersion(), 10.0f);
  EXPECT_EQ(DeviceUtil::getDeviceType(), "iPhone6 Plus");
  EXPECT_FLOAT_EQ(DeviceUtil::getDeviceHeight(), 568.0f);
  // The type is changed and read three times in a row, so getNetState() must ask the profile on
  // each call and may not keep an earlier answer.
  platform::device::DeviceProfile::update([](auto& p) { p.networkType = platform::device::NetworkType::none; });
  EXPECT_EQ(DeviceSecurityUtil::getNetState(), "no net");
  platform::device::DeviceProfile::update([](auto& p) { p.networkType = platform::device::NetworkType::cellular; });
  EXPECT_EQ(DeviceSecurityUtil::getNetState(), "3G/2G");
  platform::device::DeviceProfile::update([](auto& p) { p.networkType = platform::device::NetworkType::wifi; });
  EXPECT_EQ(DeviceSecurityUtil::getNetState(), "wifi");
  platform::device::DeviceProfile::setCurrent(saved);
}

TEST(UserDefaultUtilTest, SaveReadRemove) {
  KQWUserDefaultUtil::saveWithValeu_andKey(Value("v1"), "k");
  EXPECT_EQ(KQWUserDefaultUtil::getWithKey("k").string(), "v1");
  // Written through: a fresh defaults object reads the file.
  platform::foundation::UserDefaults::resetStandard();
  EXPECT_EQ(KQWUserDefaultUtil::getWithKey("k").string(), "v1");
  // Saving a null Value removes the entry, which also leaves the defaults without the test's key.
  KQWUserDefaultUtil::saveWithValeu_andKey(Value(), "k");
  EXPECT_TRUE(KQWUserDefaultUtil::getWithKey("k").isNull());
}

// State 0 is normal, 1 highlighted and 4 selected. The setter returns a colour only when the
// button has to show it at once, which is the case for state 0.
TEST(ButtonColorsTest, StateColours) {
  using platform::ui::Color;
  KQWButtonColors normalOnly;
  EXPECT_EQ(KQWButtonColors::keyForState(4), "state_4");
  auto shown = normalOnly.setBackgroundColor_forState(Color::red(), 0);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->r, 1.0);
  // With nothing stored for selected or highlighted, both fall back to the normal colour.
  EXPECT_EQ(normalOnly.backgroundForSelected(true)->r, 1.0);
  EXPECT_EQ(normalOnly.backgroundForHighlighted(true, false)->r, 1.0);

  KQWButtonColors all;
  all.setBackgroundColor_forState(Color::red(), 0);
  // No colour is returned because the button does not change now, but green is stored: the next
  // check on a highlighted button finds it.
  EXPECT_FALSE(all.setBackgroundColor_forState(Color::green(), 1));
  all.setBackgroundColor_forState(Color::blue(), 4);
  EXPECT_EQ(all.backgroundForHighlighted(true, false)->g, 1.0);
  // The second argument tells whether the button is selected. When the highlight ends, a selected
  // button goes back to its selected colour, not to the normal one.
  EXPECT_EQ(all.backgroundForHighlighted(false, true)->b, 1.0);
  EXPECT_EQ(all.backgroundForHighlighted(false, false)->r, 1.0);
  EXPECT_EQ(all.backgroundForSelected(true)->b, 1.0);
  EXPECT_EQ(all.backgroundForSelected(false)->r, 1.0);
  EXPECT_FALSE(KQWButtonColors().backgroundColorForState(1));
}
