/*
 * Pins down what the JSON reader and writer accept, refuse and produce. The reader tests look at a
 * JsonResult, which on bad input carries a null value and an error text. The writer tests compare
 * exact output, or expect an empty string plus an error for values with no JSON form. The last
 * test joins both sides: text is parsed, written compact and pretty, then parsed again.
 */
#include "platform/foundation/json.h"

#include <gtest/gtest.h>

#include <cmath>

namespace platform::foundation {
namespace {

TEST(Json, ParsesKindsAndKeepsKeyOrder) {
  // The key z appears twice: it keeps its first place in keys() but takes the last value, 3. The
  // number 18446744073709551615 is above the int64 maximum, so it must be read as a real instead
  // of wrapping to a negative integer.
  JsonResult r = parseJson(
      R"({"z":1,"a":-2,"m":1.5,"t":true,"n":null,"s":"\u4e2d\u6587 \ud83d\ude00 \"q\"","l":[],"o":{},)"
      R"("big":18446744073709551615,"huge":123456789012345678901234567890,"z":3})");
  ASSERT_TRUE(r.ok()) << r.error;
  const Value& v = r.value;
  EXPECT_EQ(v.keys(), (std::vector<std::string>{"z", "a", "m", "t", "n", "s", "l", "o", "big", "huge"}));
  EXPECT_EQ(v["z"].integerValue(), 3);
  EXPECT_TRUE(v["a"].isInteger());
  EXPECT_TRUE(v["m"].isReal());
  EXPECT_TRUE(v["t"].isBool());
  EXPECT_TRUE(v["n"].isNullObject());
  EXPECT_EQ(v["s"].string(), "中文 \xF0\x9F\x98\x80 \"q\"");
  EXPECT_TRUE(v["l"].isArray());
  EXPECT_TRUE(v["o"].isDictionary());
  EXPECT_TRUE(v["big"].isReal());
  EXPECT_TRUE(v["huge"].isReal());
  EXPECT_DOUBLE_EQ(v["huge"].doubleValue(), 1.2345678901234568e29);
}

TEST(Json, ParsedContainersAreMutable) {
  JsonResult r = parseJson(R"({"list":[1]})");
  ASSERT_TRUE(r.ok());
  // list is a handle to the same array that r.value holds, not a copy, so appending 2 here shows
  // up in the text written from r.value.
  Value list = r.value["list"];
  list.append(2);
  r.value.set("new", "x");
  EXPECT_EQ(toJson(r.value), R"({"list":[1,2],"new":"x"})");
}

TEST(Json, BadInputIsAnErrorNeverACrash) {
  const char* bad[] = {
      "",
      "   ",
      "{",
      "[1,2",
      R"({"a":)",
      R"({"a" 1})",
      R"({"a":1,})",
      "[1,]",
      R"("abc)",
      R"(["\x"])",
      R"(["\u12"])",
      R"(["\ud800"])",
      "[\"\xff\"]",
      "[\"a\nb\"]",
      "[1e400]",
      "[-1e400]",
      "01",
      "[NaN]",
      "{} x",
      "nul",
      "{'a':1}",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    JsonResult r = parseJson(text);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.value.isNull());
    EXPECT_FALSE(r.error.empty());
  }
  using namespace std::string_literals;
  // The s suffix keeps the bytes from the NUL on. As a plain char pointer the first text would end
  // at the NUL and reach the parser as [1], which is valid.
  for (std::string withNul : {"[1]\0"s, "{} \0 x"s, "[\"a\0b\"]"s}) {
    EXPECT_FALSE(parseJson(withNul).ok());
  }
}

TEST(Json, TruncatedDocumentsFailAtEveryCut) {
  std::string doc = R"({"tasks":[{"id":1,"name":"测试","tags":["a","b"],"score":2.5,"done":false}]})";
  ASSERT_TRUE(parseJson(doc).ok());
  // n stops before the full length, so each prefix lacks at least the closing brace. Some cuts
  // also fall inside a multi-byte character of the name.
  for (size_t n = 0; n < doc.size(); ++n) {
    JsonResult r = parseJson(std::string_view(doc).substr(0, n));
    EXPECT_FALSE(r.ok()) << n;
  }
}

TEST(Json, NestingIsLimited) {
  auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parseJson(nested(512)).ok());
  JsonResult r = parseJson(nested(513));
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error.find("deeper"), std::string::npos) << r.error;
  // Far deeper input fails quickly without exhausting the stack.
  EXPECT_FALSE(parseJson(std::string(1000000, '[')).ok());
  JsonReadOptions o;
  // Arrays and dictionaries count towards the same limit: two dictionaries around one array make 3
  // levels and pass, one more array makes 4 and fails.
  o.maxDepth = 3;
  EXPECT_TRUE(parseJson(R"({"a":{"b":[1]}})", o).ok());
  EXPECT_FALSE(parseJson(R"({"a":{"b":[[1]]}})", o).ok());
}

TEST(Json, FragmentsCanBeRefused) {
  EXPECT_EQ(parseJson("  42 ").value.integerValue(), 42);
  EXPECT_EQ(parseJson(R"("x")").value.string(), "x");
  JsonReadOptions o;
  o.allowFragments = false;
  EXPECT_FALSE(parseJson("42", o).ok());
  EXPECT_TRUE(parseJson("[42]", o).ok());
}

TEST(Json, CompactWriter) {
  struct Case {
    Value v;
    const char* json;
  };
  // Whole reals lose their fraction and negative zero its sign. Bytes that are not UTF-8 become
  // U+FFFD one by one, so a character cut after two of its three bytes yields two replacement
  // marks.
  const Case cases[] = {
      {Value(), "null"},
      {Value::nullObject(), "null"},
      {Value(3.0), "3"},
      {Value(-0.0), "0"},
      {Value(0.1), "0.1"},
      {Value(1e300), "1e+300"},
      {Value(int64_t{-9223372036854775807LL - 1}), "-9223372036854775808"},
      {Value("a/b \"q\" \\ \n\t\x01 中"), R"("a/b \"q\" \\ \n\t\u0001 中")"},
      {Value("bad \xff byte"), "\"bad \xEF\xBF\xBD byte\""},
      {Value("cut \xE4\xB8"), "\"cut \xEF\xBF\xBD\xEF\xBF\xBD\""},
      {Value::dict({{"b", 1}, {"a", Value::array({true, false, Value::nullObject()})}, {"e", Value::dict({})}}),
       R"({"b":1,"a":[true,false,null],"e":{}})"},
  };
  for (const auto& c : cases) {
    // Starting with a stale text proves that a successful write clears the error.
    std::string error = "stale";
    EXPECT_EQ(toJson(c.v, {}, &error), c.json);
    EXPECT_EQ(error, "");
  }
}

TEST(Json, WriterOptions) {
  Value v = Value::dict({{"url", "http://h/p"}, {"b", Value::array({1, Value::dict({{"k", "v"}})})}, {"a", Value::array()}});
  EXPECT_EQ(toPrettyJson(v),
            "{\n"
            "  \"url\" : \"http://h/p\",\n"
            "  \"b\" : [\n"
            "    1,\n"
            "    {\n"
            "      \"k\" : \"v\"\n"
            "    }\n"
            "  ],\n"
            "  \"a\" : []\n"
            "}");
  JsonWriteOptions o;
  o.sortedKeys = true;
  o.escapeSlashes = true;
  EXPECT_EQ(toJson(v, o), R"({"a":[],"b":[1,{"k":"v"}],"url":"http:\/\/h\/p"})");
}

TEST(Json, ValuesThatAreNotJsonFail) {
  const Value bad[] = {
      Value::data("x", 1),
      Value::date(1),
      Value(std::nan("")),
      Value(INFINITY),
      Value::dict({{"ok", 1}, {"deep", Value::array({Value::date(0)})}}),
  };
  for (const auto& v : bad) {
    std::string error;
    EXPECT_EQ(toJson(v, {}, &error), "");
    EXPECT_FALSE(error.empty());
  }
  // A container that holds itself is refused, not followed for ever.
  Value loop = Value::array();
  // The array now holds a handle to itself. That is also a reference cycle, which would keep it
  // alive after the test.
  loop.append(loop);
  std::string error;
  EXPECT_EQ(toJson(loop, {}, &error), "");
  EXPECT_FALSE(error.empty());
  loop.removeAll();  // break the cycle so the test does not leak
}

TEST(Json, RoundTripsAreEqual) {
  const char* docs[] = {
      R"({"a":[1,2.5,"x",{"b":null}],"c":true,"d":"\/\u00e9"})",
      R"([[],{},"",0,-1,1e-7,123456789.125])",
      R"({"中文":"值","emoji":"😀"})",
  };
  for (const char* doc : docs) {
    SCOPED_TRACE(doc);
    JsonResult first = parseJson(doc);
    ASSERT_TRUE(first.ok()) << first.error;
    for (bool pretty : {false, true}) {
      JsonWriteOptions o;
      o.pretty = pretty;
      std::string text = toJson(first.value, o);
      JsonResult second = parseJson(text);
      ASSERT_TRUE(second.ok()) << second.error;
      EXPECT_EQ(second.value, first.value);
      EXPECT_EQ(toJson(second.value, o), text);
    }
  }
}

}  // namespace
}  // namespace platform::foundation
