#include <gtest/gtest.h>

#include <string>

#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/inc/vi/vos/VMem.h"

using _kestu_vi::CVMem;

namespace {

std::string Print(const VJsonItem* item) {
  char* text = VJsonPrint(item);
  if (!text) return "<null>";
  std::string s = text;
  CVMem::Deallocate(text);
  return s;
}

// Parses and prints again; "<null>" when the text does not parse.
std::string RoundTrip(const std::string& text) {
  VJsonItem* root = VJsonParse(text.c_str());
  if (!root) return "<null>";
  std::string s = Print(root);
  VJsonDelete(root);
  return s;
}

}  // namespace

TEST(VJson, Numbers) {
  VJsonItem* a = VJsonParse("[1, 2.5, -3e2, 0, -0.25, 1E+2, 12345678901]");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(VJsonGetArraySize(a), 7);
  struct Want {
    double d;
    int i;
  } want[] = {{1, 1}, {2.5, 2}, {-300, -300}, {0, 0}, {-0.25, 0}, {100, 100}, {12345678901.0, 2147483647}};
  for (int k = 0; k < 7; ++k) {
    VJsonItem* n = VJsonGetArrayItem(a, k);
    EXPECT_EQ(n->type, VJson_Number);
    EXPECT_DOUBLE_EQ(n->valuedouble, want[k].d) << k;
    EXPECT_EQ(n->valueint, want[k].i) << k;
  }
  EXPECT_EQ(VJsonGetArrayItem(a, 7), nullptr);
  VJsonDelete(a);
}

TEST(VJson, NumberFormat) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {3, "3"}, {0.5, "0.500000"}, {1e13, "1.000000e+13"}, {1e-7, "1.000000e-07"},
      {-2, "-2"}, {3e9, "3000000000.000000"}, {1e12, "1000000000000.000000"},
  };
  for (const Case& c : cases) {
    VJsonItem* n = VJsonCreateNumber(c.value);
    EXPECT_EQ(Print(n), c.text);
    VJsonDelete(n);
  }
}

TEST(VJson, Strings) {
  struct Case {
    const char* in;
    const char* text;  // the parsed string's bytes
  } cases[] = {
      {"\"a\\tb\\\"c\"", "a\tb\"c"},
      {"\"\\q\"", "\\q"},
      {"\"\\/\\\\\\n\\r\\b\\f\"", "/\\\n\r\b\f"},
      {"\"\\u4e2d\"", "\xD6\xD0"},  // code page 0 bytes of U+4E2D, not UTF-8
      {"\"\\u0041\\u00e9\"", "A\xA8\xA6"},
      {"\"\\u20AC|\\uD83D\"", "|"},  // no code page 0 form: dropped
      {"\"\\uzz\"", "\\uzz"},
      {"\"\\u41x\"", "Ax"},          // fewer than four digits
      {"\"\xC4\"\"", "\xC4\""},     // a lead byte takes the byte after it
      {"\"\\\xF4\\u5e2d\"", "\\\xF4\\u5e2d"},  // also after a backslash, which stays
  };
  for (const Case& c : cases) {
    VJsonItem* s = VJsonParse(c.in);
    ASSERT_NE(s, nullptr) << c.in;
    EXPECT_EQ(s->type, VJson_String);
    EXPECT_STREQ(s->valuestring, c.text) << c.in;
    VJsonDelete(s);
  }
  // What was read writes a text that reads back the same.
  const std::string once = RoundTrip("\"\\\xF4\\u5e2d\"");
  EXPECT_EQ(once, "\"\\\\\xF4\\u5e2d\"");
  EXPECT_EQ(RoundTrip(once), once);
  VJsonItem* t = VJsonCreateString("a\tb\"c\x01\\");
  EXPECT_EQ(Print(t), "\"a\\tb\\\"c\\\\\"");
  VJsonDelete(t);
  VJsonItem* lead = VJsonCreateString("x\xC4\"");  // the quote is the trail byte
  EXPECT_EQ(Print(lead), "\"x\xC4\"\"");
  VJsonDelete(lead);
  VJsonItem* cut = VJsonCreateString("x\xC4");  // lead byte at the end
  EXPECT_EQ(Print(cut), "\"x\xC4\"");
  VJsonDelete(cut);
}

TEST(VJson, Leniency) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  {\"a\" : [ 1 , true ,null,false ] }  trailing", "{\"a\":[1,true,null,false]}"},
      {"\x01\x85[\x90]", "[]"},       // bytes below 0x21 and from 0x80 up are white space
      {"{ }", "{}"},
      {"[ ]", "[]"},
      {"truex", "true"},              // the byte after a word is not examined
      {"{\"a\":1,\"a\":2}", "{\"a\":1,\"a\":2}"},
      {"007", "0"},                   // one leading zero, then the value ends
      {"1.", "1"},
      {"-", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundTrip(c.in), c.out) << c.in;
}

TEST(VJson, BadInputGivesNull) {
  std::string deep(100000, '[');
  std::string deepObject;
  for (int i = 0; i < 5000; ++i) deepObject += "{\"a\":";
  const std::string cases[] = {
      "", "   ", "\"abc", "\"ab\\", "\"ab\xC4", "[1,2", "[1 2]", "{\"a\" 1}", "{\"a\":}", "{a:1}", "{\"a\":1,}",
      "[1,]", "nul", "tru", "@", "{\"a\":[1,{\"b\":\"c]}", deep, deepObject,
  };
  for (const std::string& c : cases) EXPECT_EQ(VJsonParse(c.c_str()), nullptr) << c.substr(0, 20);
  EXPECT_EQ(VJsonParse(nullptr), nullptr);
  // Nesting within the limit still parses.
  std::string ok = std::string(500, '[') + std::string(500, ']');
  VJsonItem* r = VJsonParse(ok.c_str());
  EXPECT_NE(r, nullptr);
  VJsonDelete(r);
}

TEST(VJson, ObjectsAndBuilders) {
  VJsonItem* o = VJsonParse("{\"Key\":\"v\",\"key\":2}");
  ASSERT_NE(o, nullptr);
  VJsonItem* k = VJsonGetObjectItem(o, "key");
  ASSERT_NE(k, nullptr);
  EXPECT_STREQ(k->valuestring, "v");  // the first, case ignored
  EXPECT_EQ(VJsonGetObjectItem(o, "nope"), nullptr);
  EXPECT_EQ(VJsonGetObjectItem(o, nullptr), nullptr);
  EXPECT_EQ(VJsonGetObjectItem(nullptr, "key"), nullptr);
  VJsonDelete(o);

  VJsonItem* root = VJsonCreateObject();
  EXPECT_EQ(Print(root), "{}");
  VJsonItem* arr = VJsonCreateArray();
  EXPECT_EQ(Print(arr), "[]");
  VJsonAddItemToObject(root, "list", arr);
  double d[] = {1, 2.5};
  VJsonAddItemToArray(arr, VJsonCreateDoubleArray(d, 2));
  const char* s[] = {"x", "y"};
  VJsonAddItemToArray(arr, VJsonCreateStringArray(s, 2));
  VJsonAddItemToArray(arr, VJsonCreateDoubleArray(d, 0));
  VJsonAddItemToObject(root, "t", VJsonCreateTrue());
  VJsonAddItemToObject(root, "f", VJsonCreateFalse());
  VJsonAddItemToObject(root, "n", VJsonCreateNull());
  VJsonItem* refused = VJsonCreateTrue();
  VJsonAddItemToObject(root, nullptr, refused);  // a null name adds nothing
  VJsonDelete(refused);
  EXPECT_EQ(Print(root), "{\"list\":[[1,2.500000],[\"x\",\"y\"],[]],\"t\":true,\"f\":false,\"n\":null}");
  EXPECT_EQ(VJsonGetArraySize(root), 4);
  VJsonDelete(root);
}
