/*
 * Checks Value, a type that holds null, booleans, numbers, texts, data, dates, arrays or
 * dictionaries. Tables of inputs fix how each kind reads as an integer, a real, a boolean and a
 * text, including clamping at the limits. The container tests then cover sharing between copies,
 * key order and access to the wrong kind, and the last ones cover equality and the printed layout.
 * The two null forms, Value() and nullObject(), behave differently in containers, and several
 * tests depend on that.
 */
#include "platform/foundation/value.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace platform::foundation {
namespace {

// One text and what each reader makes of it; integer serves for both integerValue and
// longLongValue.
struct ReaderCase {
  const char* text;
  int64_t integer;
  int intValue;
  double real;
  bool boolean;
};

// Texts read leniently as numbers.
TEST(ValueReaders, TextsAreReadLeniently) {
  // Leading blanks and a sign are accepted and reading stops at the first character that does not
  // fit. So "\t\n 3.75e2x" is 3 as an integer but 375 as a real, and "- 5" is 0 because a blank
  // follows the sign. A number too large for the type gives its nearest limit. In these rows a
  // numeric text is true only if its integer part is not zero, so "0.5" is false.
  const ReaderCase cases[] = {
      {"42", 42, 42, 42, true},
      {"  -17abc", -17, -17, -17, true},
      {"+8", 8, 8, 8, true},
      {"\t\n 3.75e2x", 3, 3, 375, true},
      {"", 0, 0, 0, false},
      {"abc", 0, 0, 0, false},
      {"- 5", 0, 0, 0, false},
      {"0x1A", 0, 0, 0, false},
      {".5", 0, 0, 0.5, false},
      {"1.", 1, 1, 1, true},
      {"007", 7, 7, 7, true},
      {"-0", 0, 0, 0, false},
      {"YES", 0, 0, 0, true},
      {"yes", 0, 0, 0, true},
      {"true", 0, 0, 0, true},
      {"True", 0, 0, 0, true},
      {"NO", 0, 0, 0, false},
      {"false", 0, 0, 0, false},
      {"0.5", 0, 0, 0.5, false},
      {"1e", 1, 1, 1, true},
      {"2e+", 2, 2, 2, true},
      {"99999999999", 99999999999LL, INT_MAX, 99999999999.0, true},
      {"-99999999999", -99999999999LL, INT_MIN, -99999999999.0, true},
      {"9223372036854775807", INT64_MAX, INT_MAX, 9223372036854775807.0, true},
      {"-9223372036854775808", INT64_MIN, INT_MIN, -9223372036854775808.0, true},
      {"123456789012345678901234", INT64_MAX, INT_MAX, 123456789012345678901234.0, true},
      {"-123456789012345678901234", INT64_MIN, INT_MIN, -123456789012345678901234.0, true},
  };
  for (const auto& c : cases) {
    // Names the text in a failure message, as all rows share the same checks.
    SCOPED_TRACE(c.text);
    Value v(c.text);
    EXPECT_EQ(v.integerValue(), c.integer);
    EXPECT_EQ(v.longLongValue(), c.integer);
    EXPECT_EQ(v.intValue(), c.intValue);
    EXPECT_DOUBLE_EQ(v.doubleValue(), c.real);
    EXPECT_FLOAT_EQ(v.floatValue(), static_cast<float>(c.real));
    EXPECT_EQ(v.boolValue(), c.boolean);
  }
}

TEST(ValueReaders, HugeExponentsSaturate) {
  // A double ends near 1.8e308, so this overflows to infinity, while 1e-400 below is too small to
  // hold and becomes 0.
  EXPECT_TRUE(std::isinf(Value("1e400").doubleValue()));
  EXPECT_LT(Value("-1e400").doubleValue(), 0);
  EXPECT_EQ(Value("1e-400").doubleValue(), 0);
}

TEST(ValueReaders, NumbersAndOtherKinds) {
  struct Case {
    Value v;
    int64_t integer;
    int intValue;
    double real;
    bool boolean;
    std::string text;
  };
  // Only the double reader keeps a NaN; the integer readers give 0 and the boolean is false.
  const double nan = std::nan("");
  // Reals are cut toward zero, so -3.9 gives -3. Unlike the text "0.5", the number 0.1 is true,
  // because any nonzero number is. The largest uint64_t prints as 18446744073709551616, one more
  // than was given, which is the nearest double.
  const Case cases[] = {
      {Value(true), 1, 1, 1, true, "1"},
      {Value(false), 0, 0, 0, false, "0"},
      {Value(7), 7, 7, 7, true, "7"},
      {Value(-3.9), -3, -3, -3.9, true, "-3.9"},
      {Value(3.0), 3, 3, 3, true, "3"},
      {Value(0.1), 0, 0, 0.1, true, "0.1"},
      {Value(1e30), INT64_MAX, INT_MAX, 1e30, true, "1e+30"},
      {Value(-1e30), INT64_MIN, INT_MIN, -1e30, true, "-1e+30"},
      {Value(nan), 0, 0, nan, false, "nan"},
      {Value(uint64_t{18446744073709551615ULL}), INT64_MAX, INT_MAX, 18446744073709551615.0, true,
       "18446744073709551616"},
      {Value(), 0, 0, 0, false, ""},
      {Value::nullObject(), 0, 0, 0, false, ""},
      {Value::date(5), 0, 0, 0, false, ""},
      {Value::array({1}), 0, 0, 0, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v.description());
    EXPECT_EQ(c.v.integerValue(), c.integer);
    EXPECT_EQ(c.v.intValue(), c.intValue);
    // A NaN is not equal to itself, so a plain comparison would fail even for the right answer.
    if (std::isnan(c.real)) {
      EXPECT_TRUE(std::isnan(c.v.doubleValue()));
    } else {
      EXPECT_DOUBLE_EQ(c.v.doubleValue(), c.real);
    }
    EXPECT_EQ(c.v.boolValue(), c.boolean);
    EXPECT_EQ(c.v.stringValue(), c.text);
  }
}

TEST(ValueContainers, CopiesShareAndDeepCopiesDoNot) {
  Value inner = Value::dict({{"n", 1}});
  Value outer = Value::dict({{"inner", inner}, {"list", Value::array({1, 2})}});
  Value alias = outer;
  // The deep copy must be taken before the changes below, as it is expected to show the state at
  // this moment.
  Value deep = outer.copy();

  alias.set("added", "x");
  // This is a handle on the array inside outer and not a copy of it, so the append shows up in
  // outer["list"].
  Value list = outer["list"];
  list.append(3);
  inner.set("n", 2);

  EXPECT_EQ(outer["added"].string(), "x");
  EXPECT_EQ(outer["list"].count(), 3u);
  EXPECT_EQ(outer["inner"]["n"].integerValue(), 2);

  EXPECT_FALSE(deep.contains("added"));
  EXPECT_EQ(deep["list"].count(), 2u);
  EXPECT_EQ(deep["inner"]["n"].integerValue(), 1);
}

TEST(ValueContainers, DictionaryKeepsInsertionOrder) {
  Value d;
  // Keys go in from "k39" down to "k0" with values 0 to 39, so "k" followed by i holds 39 - i:
  // "k5" holds 34.
  for (int i = 0; i < 40; ++i) d.set("k" + std::to_string(39 - i), i);
  d.set("k39", 100);   // replacing keeps the position
  d.remove("k20");
  d.set("a", "last");  // added at the end, after the index was rebuilt
  auto keys = d.keys();
  // 40 keys, one removed and one added, leave 40. The assertion stops the test before the list is
  // indexed.
  ASSERT_EQ(keys.size(), 40u);
  EXPECT_EQ(keys.front(), "k39");
  EXPECT_EQ(keys[1], "k38");
  EXPECT_EQ(keys.back(), "a");
  EXPECT_EQ(d["k39"].integerValue(), 100);
  EXPECT_FALSE(d.contains("k20"));
  for (int i = 0; i < 40; ++i) {
    if (i == 20) continue;
    // Every surviving key is looked up again, since removing "k20" shifts the position of those
    // after it.
    EXPECT_EQ(d["k" + std::to_string(i)].integerValue(), i == 39 ? 100 : 39 - i);
  }
  int seen = 0;
  // Iterating the items must give the same order as keys().
  for (const auto& [k, v] : d.dictionaryItems()) {
    EXPECT_EQ(k, keys[static_cast<size_t>(seen++)]);
  }
  EXPECT_EQ(seen, 40);
}

TEST(ValueContainers, LookupsOnWrongKindsAnswerNull) {
  Value s("text");
  Value a = Value::array({"x", Value::dict({{"k", "v"}})});
  EXPECT_TRUE(s["key"].isNull());
  EXPECT_TRUE(s[0].isNull());
  EXPECT_TRUE(a["key"].isNull());
  EXPECT_TRUE(a[5].isNull());
  EXPECT_TRUE(a[-1].isNull());
  EXPECT_EQ(a[1]["k"].string(), "v");
  // A lookup on a text or on null gives null again, so a long chain needs no check at each step.
  EXPECT_TRUE(a[1]["k"]["deeper"][3].isNull());
  EXPECT_EQ(Value().count(), 0u);
  int items = 0;
  for (const Value& e : a) items += e.isNull() ? 0 : 1;
  // Adds at least 100 for each item, so a single pass over the text would spoil the expected total
  // of 2.
  for (const Value& e : s) items += 100 + e.isNull();  // a text has no items
  EXPECT_EQ(items, 2);

  EXPECT_FALSE(s.set("k", 1));
  EXPECT_FALSE(s.append(1));
  EXPECT_FALSE(a.set("k", 1));
  // Index 9 lies beyond the end of two items, so nothing is inserted.
  EXPECT_FALSE(a.insert(9, 1));
  EXPECT_TRUE(a.insert(0, "first"));
  EXPECT_EQ(a[0].string(), "first");
  EXPECT_TRUE(a.removeAt(0));
  // After the insert and the removal there are two items again, so 1 is the last index and 2 is
  // refused.
  EXPECT_FALSE(a.removeAt(2));
}

TEST(ValueContainers, SettingNullRemovesAndNullObjectIsKept) {
  Value d = Value::dict({{"a", 1}, {"b", 2}});
  // A plain null takes the key out, while nullObject is a value of its own that stays under its
  // key.
  d.set("a", Value());
  d.set("b", Value::nullObject());
  EXPECT_FALSE(d.contains("a"));
  EXPECT_TRUE(d["b"].isNullObject());
  EXPECT_TRUE(d["b"].isNullOrNullObject());
  EXPECT_TRUE(d["missing"].isNullOrNullObject());
  // The conversion to bool asks whether there is a value at all, so nullObject counts as true.
  EXPECT_TRUE(static_cast<bool>(d["b"]));
  EXPECT_FALSE(static_cast<bool>(d["missing"]));
}

TEST(ValueEquality, NumbersCompareByValueOtherKindsByKind) {
  EXPECT_EQ(Value(1), Value(1.0));
  EXPECT_EQ(Value(true), Value(1));
  // A number and a text are never equal here, although the text reads as the same number.
  EXPECT_NE(Value(1), Value("1"));
  EXPECT_NE(Value(), Value::nullObject());
  EXPECT_EQ(Value::data("ab", 2), Value(Bytes{'a', 'b'}));
  EXPECT_NE(Value::date(1), Value::date(2));
  // Dictionaries compare regardless of order, arrays in order.
  EXPECT_EQ(Value::dict({{"a", 1}, {"b", 2}}), Value::dict({{"b", 2}, {"a", 1}}));
  EXPECT_NE(Value::array({1, 2}), Value::array({2, 1}));
  EXPECT_NE(Value::dict({{"a", 1}}), Value::dict({{"a", 1}, {"b", 2}}));
}

TEST(ValueDescription, MatchesTheOriginalLayout) {
  EXPECT_EQ(Value().description(), "(null)");
  EXPECT_EQ(Value::nullObject().description(), "<null>");
  EXPECT_EQ(Value("a b").description(), "a b");
  // Bytes are printed in groups of four, so the fifth stands alone after a space.
  EXPECT_EQ(Value::data("\x01\x02\x03\x04\x05", 5).description(), "<01020304 05>");
  // One day plus 3661.5 seconds is 01:01:01.5 on 2 January; the half second is dropped.
  EXPECT_EQ(Value::date(86400 + 3661.5).description(), "1970-01-02 01:01:01 +0000");
  Value v = Value::dict({{"name", "x y"}, {"list", Value::array({1, "two", Value::dict({})})}});
  // Each level indents by four spaces. A text with a space is quoted inside a container but not on
  // its own, and an empty dictionary still takes two lines.
  EXPECT_EQ(v.description(),
            "{\n"
            "    name = \"x y\";\n"
            "    list = (\n"
            "        1,\n"
            "        two,\n"
            "        {\n"
            "        }\n"
            "    );\n"
            "}");
}

}  // namespace
}  // namespace platform::foundation
