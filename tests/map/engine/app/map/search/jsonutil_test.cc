// Answer readers, byte-text helpers, URL parts, code mappings, the cache
// key rule and masked log URLs.
#include <gtest/gtest.h>

#include <cstring>

#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/src/app/map/search/JsonUtil.h"
#include "tests/map/engine/app/map/search/search_fixture.h"

namespace fqtest {
namespace {

// Owns the tree of one parsed text and deletes it on leaving scope, so items taken from root must
// not be used after that.
struct Tree {
  explicit Tree(const char* text) : root(VJsonParse(text)) {}
  ~Tree() { VJsonDelete(root); }
  VJsonItem* root;
};

// Keys are kept by the name's address, yet a buffer that holds another name
// at the same address gives that name.
TEST(JsonUtilTest, KeysFollowTheTextAtTheAddress) {
  const CVString& literal = JsonUtil_Key("name");
  // Equal addresses show that the key is kept, not built again. This counts on the two equal
  // literals sharing one address.
  EXPECT_EQ(&JsonUtil_Key("name"), &literal);
  char buffer[16] = "addr";
  EXPECT_EQ(JsonUtil_Key(buffer).Compare(CVString("addr")), 0);
  // The new text begins with the old one, and the next one, "add", is the start of this one. A
  // check that stopped at a common beginning would return the stale key.
  std::strcpy(buffer, "address");
  EXPECT_EQ(JsonUtil_Key(buffer).Compare(CVString("address")), 0);
  std::strcpy(buffer, "add");
  EXPECT_EQ(JsonUtil_Key(buffer).Compare(CVString("add")), 0);
  std::strcpy(buffer, "");
  EXPECT_TRUE(JsonUtil_Key(buffer).IsEmpty());
  EXPECT_EQ(literal.Compare(CVString("name")), 0);
}

TEST(JsonUtilTest, CollapseRepeatedItems) {
  // Neighbouring repeats collapse, so the last a in "a;a;b;b;a" stays. A leading separator goes,
  // while the empty item inside "a;;b" is kept.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"a;a;b;b;a", "a;b;a"}, {"abc", "abc"}, {";a;b", "a;b"}, {"a;;b", "a;;b"}, {"", ""}, {";", ""},
               {"x;x;x", "x"}};
  for (auto& c : cases) {
    char buf[32];
    // The function works in place and needs a writable copy; 32 bytes are ample for the longest
    // case of 9 characters.
    std::strcpy(buf, c.in);
    JsonUtil_CollapseRepeatedItems(buf);
    EXPECT_STREQ(c.out, buf) << c.in;
  }
}

TEST(JsonUtilTest, CutAtNonAsciiAndBuffers) {
  char text[] = {'a', 'b', static_cast<char>(0xC3), 'c', 'd', 0};
  // The result is the length before the cut, 5, not the 2 characters that remain.
  EXPECT_EQ(5, JsonUtil_CutAtNonAscii(text));
  EXPECT_STREQ("ab", text);
  Tree t(R"({"name":"abcdef","list":"x;x;y","n":5})");
  char one[1];
  // One byte has no room for text beside the terminator and is refused. Four bytes hold "abc" and
  // the terminator, and the shortened copy still counts as success.
  EXPECT_EQ(0, JsonUtil_GetStringToBuffer(t.root, "name", one, 1, 0));
  char four[4] = {'z', 'z', 'z', 'z'};
  EXPECT_EQ(1, JsonUtil_GetStringToBuffer(t.root, "name", four, 4, 0));
  EXPECT_STREQ("abc", four);
  char big[16];
  // With 1 as the last argument repeated items are collapsed as well: "x;x;y" becomes "x;y".
  EXPECT_EQ(1, JsonUtil_GetStringToBuffer(t.root, "list", big, sizeof big, 1));
  EXPECT_STREQ("x;y", big);
  EXPECT_EQ(0, JsonUtil_GetStringToBuffer(t.root, "n", big, sizeof big, 0));
}

TEST(JsonUtilTest, ResultTypeAndErrorAndKinds) {
  Tree none(R"({"content":[]})");
  // 77 tells an untouched output from a written one: a missing type leaves it alone, while a
  // missing error sets it to 0.
  int type = 77, error = 77;
  EXPECT_EQ(0, JsonUtil_GetResultType(none.root, &type));
  EXPECT_EQ(77, type);
  EXPECT_EQ(0, JsonUtil_GetResultError(none.root, &error));
  EXPECT_EQ(0, error);
  Tree t(R"({"result":{"type":44,"error":"1"},"n":"7","a":[1,"2"]})");
  EXPECT_EQ(1, JsonUtil_GetResultType(t.root, &type));
  EXPECT_EQ(44, type);
  EXPECT_EQ(0, JsonUtil_GetResultError(t.root, &error));  // a string error is no error
  int n = 9;
  // A number given as text is refused and the output becomes 0. The array reader below differs: on
  // failure it leaves v at the 1 it read before.
  EXPECT_EQ(0, JsonUtil_GetInt(t.root, "n", &n));
  EXPECT_EQ(0, n);
  int v = 5;
  EXPECT_EQ(1, JsonUtil_GetArrayInt(VJsonGetObjectItem(t.root, "a"), 0, &v));
  EXPECT_EQ(0, JsonUtil_GetArrayInt(VJsonGetObjectItem(t.root, "a"), 1, &v));
  EXPECT_EQ(1, v);
}

TEST(JsonUtilTest, CopyRulesAndCurrentCity) {
  Tree t(R"({"b":true,"c":1,"h":0.5,"s":"x","arr":[1,"a",{},"b"],"none":[2],"city":{"name":"北京"}})");
  CVBundle b;
  EXPECT_EQ(0, JsonUtil_CopyBool(t.root, "b", "b", b));
  EXPECT_EQ(1, JsonUtil_CopyBool(t.root, "c", "c", b));
  EXPECT_TRUE(b.GetBool(CVString("c")));
  EXPECT_EQ(1, JsonUtil_CopyBool(t.root, "h", "h", b));  // its integer value, 0
  EXPECT_FALSE(b.GetBool(CVString("h")));
  EXPECT_EQ(1, JsonUtil_CopyStringArray(t.root, "arr", b));
  ASSERT_NE(nullptr, b.GetStringArray(CVString("arr")));
  // Strings are copied and the number and the object are passed over, which leaves "a" and "b". An
  // array without strings gives 0.
  EXPECT_EQ(2, b.GetStringArray(CVString("arr"))->GetSize());
  EXPECT_EQ(0, JsonUtil_CopyStringArray(t.root, "none", b));
  CVBundle city;
  EXPECT_EQ(1, JsonUtil_CopyCurrentCity(VJsonGetObjectItem(t.root, "city"), city));
  _kestu_vi::CVArray<CVString, CVString&> keys;
  city.GetKeys(keys);
  // Members that the answer lacks add no key, so the name is the single one here.
  EXPECT_EQ(1, keys.GetSize());
  EXPECT_EQ(0, JsonUtil_CopyCurrentCity(VJsonGetObjectItem(t.root, "s"), city));
}

TEST(JsonUtilTest, BoundAndLocationParameters) {
  // Coordinates lose their fraction towards zero: 20.9 gives 20 and -30.9 gives -30.
  EXPECT_EQ("&l=12&b=(1234,10;20,-30)", U8(JsonUtil_BuildBoundParam(Rect(1234.56, 10, 20.9, -30.9, 12))));
  // Beyond the 32-bit range of the hundredfold value: saturated, then /100.
  EXPECT_EQ("&l=3&b=(21474836,-21474836;0,1)", U8(JsonUtil_BuildBoundParam(Rect(1e12, -1e12, 0.5, 1.99, 3))));
  CVBundle loc;
  loc.SetDouble(CVString("loc_x"), -12.9);
  loc.SetDouble(CVString("loc_y"), 4e10);
  // The location is not scaled by a hundred first, so 4e10 saturates at 2147483647 itself.
  EXPECT_EQ("&loc=(-12,2147483647)", U8(JsonUtil_BuildLocParam(loc)));
}

TEST(JsonUtilTest, CodeMappings) {
  // With 0 as first argument code 2 passes and 3 gives -1. With 1, code 4 becomes 6, and 0 and 5
  // give the same 3 as code 1.
  EXPECT_EQ(-1, JsonUtil_PlanKindFromAnswer(0, 3));
  EXPECT_EQ(2, JsonUtil_PlanKindFromAnswer(0, 2));
  EXPECT_EQ(3, JsonUtil_PlanKindFromAnswer(1, 0));
  EXPECT_EQ(3, JsonUtil_PlanKindFromAnswer(1, 1));
  EXPECT_EQ(6, JsonUtil_PlanKindFromAnswer(1, 4));
  EXPECT_EQ(3, JsonUtil_PlanKindFromAnswer(1, 5));
  EXPECT_EQ(3, JsonUtil_PlanKindFromAnswer(2, 0));
  EXPECT_EQ(4, JsonUtil_PoiTypeFromAnswer(4));
  EXPECT_EQ(0, JsonUtil_PoiTypeFromAnswer(5));
  EXPECT_EQ(0, JsonUtil_PoiTypeFromAnswer(-1));
}

TEST(SearchCommonTest, CacheKeyCutsOnlyTheTimeStampParameter) {
  // The parameter goes together with one &, so the rest stays well formed even when it came first.
  // A repeated request thus gets the same key whatever its time stamp.
  struct Case {
    const char* url;
    const char* key;
  } cases[] = {
      {"http://h/?qt=con&wd=a&ctm=1.5", "http://h/?qt=con&wd=a"},
      {"http://h/?qt=con&ctm=1.5&cuid=7", "http://h/?qt=con&cuid=7"},
      {"http://h/?ctm=1&qt=con", "http://h/?qt=con"},
      {"http://h/?qt=con&wd=doctm&x=1", "http://h/?qt=con&wd=doctm&x=1"},  // "ctm" inside a value stays
      {"http://h/?qt=con&xctm=2&ctm=3", "http://h/?qt=con&xctm=2"},
      {"http://h/?qt=con", "http://h/?qt=con"},
  };
  for (auto& c : cases) EXPECT_EQ(c.key, U8(SearchRemoveTimeStamp(CVString(c.url)))) << c.url;
}

TEST(SearchCommonTest, LoggedUrlsMaskAkAndToken) {
  // Whole names are matched: mytoken ends in "token" yet keeps its value.
  EXPECT_EQ("http://h/geosearch/v2/local?ak=***&q=a&token=***&mytoken=1",
            SearchMaskedUrl(CVString("http://h/geosearch/v2/local?ak=secret&q=a&token=t0k&mytoken=1")));
}

TEST(SearchCommonTest, ExtraParametersAreEncoded) {
  CVBundle ext;
  ext.SetString(W("k y"), W("a&b=c"));
  ext.SetString(CVString("wp"), CVString("{\"type\":1}|"));
  ext.SetString(CVString("empty"), CVString());
  // "wp" is named as the exception, so its value goes out raw, as the waypoint list does in the
  // route URLs.
  std::string out = U8(SearchExtParams(&ext, true, "wp"));
  EXPECT_NE(std::string::npos, out.find("&k%20y=a%26b%3Dc"));
  EXPECT_NE(std::string::npos, out.find("&wp={\"type\":1}|"));
  // The searches above leave the order open; the total length shows that nothing else was added,
  // such as the empty value.
  EXPECT_EQ(std::string("&k%20y=a%26b%3Dc&wp={\"type\":1}|").size(), out.size());
}

}  // namespace
}  // namespace fqtest
