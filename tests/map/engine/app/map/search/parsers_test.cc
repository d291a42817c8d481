// The answer parsers on the peer's fixtures and on small answers that show
// their edge cases (text reaches them in code page 0, as from the control).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/src/app/map/search/PoiParsers.h"
#include "map/engine/dev/src/app/map/search/RouteParsers.h"
#include "map/engine/dev/src/app/map/search/SuggestionParsers.h"
#include "map/engine/dev/src/app/map/search/detailsearch/DetailSearch.h"
#include "map/engine/dev/src/vi/com/util/ComplexPt.h"
#include "tests/map/engine/app/map/search/search_fixture.h"

namespace fqtest {
namespace {

using Parser = int (*)(const VJsonItem*, CVBundle&);
CVString K(const char* k) { return CVString(k); }

// Parses UTF-8 answer text the way the control hands it over.
int Parse(Parser p, const std::string& utf8, CVBundle& out) {
  // Returns -1 if the text cannot be converted or parsed, so a test can tell that from a parser's
  // own 0.
  int size = 0;
  char* text = _kestu_vi::CVCMMap::Utf8ToCodePage0(utf8.data(), static_cast<int>(utf8.size()), &size);
  if (!text) return -1;
  VJsonItem* root = VJsonParse(text);
  // Callers read the bundle after the tree and the text are freed, so a parser must not leave
  // pointers to either in it.
  int r = root ? p(root, out) : -1;
  VJsonDelete(root);
  _kestu_vi::CVCMMap::FreeCodePage0(text);
  return r;
}

std::string Fixture(const std::string& name) {
  fqpeer::Fixtures f({fqpeer::Peer::repositoryDataDir()});
  auto b = f.bytes("search", name);
  // A missing fixture is reported here under its name, and the caller gets an empty text instead
  // of an invalid access.
  EXPECT_TRUE(b) << name;
  return b ? *b : std::string();
}

std::string S(const CVBundle& b, const char* key) {
  CVString* s = b.GetString(K(key));
  // The marker tells a missing key from one whose text is empty.
  return s ? U8(*s) : "<none>";
}

// Turns a whole bundle into one text, so two bundles can be compared at once and a surplus key is
// noticed too.
std::string Json(const CVBundle& b) {
  CVString s;
  b.SerializeToString(s);
  return U8(s);
}

TEST(PoiParsersTest, ListAnswerOfTheFixture) {
  CVBundle b;
  ASSERT_EQ(1, Parse(ParsePoiListResult, Fixture("con/default.json"), b));
  EXPECT_EQ(2, b.GetInt(K("count")));
  EXPECT_EQ("咖啡", S(b, "keyword"));
  EXPECT_TRUE(b.GetBool(K("op_gel")));
  EXPECT_EQ(1, b.GetBundle(K("placeparam"))->GetInt(K("sortrule")));
  EXPECT_EQ("北京市", S(*b.GetBundle(K("current_city")), "name"));
  auto* pois = b.GetBundleArray(K("pois"));
  ASSERT_NE(nullptr, pois);
  ASSERT_EQ(2, pois->GetSize());
  EXPECT_EQ("(010)12345678", S((*pois)[0], "tel"));
  EXPECT_EQ(120, (*pois)[0].GetInt(K("distance")));
  EXPECT_EQ(0, (*pois)[1].GetInt(K("type")));  // poiType 9 is none of 0..4
  CVBundle* place = (*pois)[0].GetBundle(K("place"));
  ASSERT_NE(nullptr, place);
  EXPECT_EQ("1", S(*place, "premium_flag"));
  EXPECT_EQ("-1", S(*place, "movie_film_count"));
  EXPECT_EQ("0", S(*place, "groupon_flag"));
}

TEST(PoiParsersTest, ListEdgeCases) {
  CVBundle b;
  EXPECT_EQ(1, Parse(ParsePoiListResult,
                     R"({"result":{"op_gel":true,"op_addr":0},"content":[1,{"name":"a","detail":0.5},"x"]})", b));
  EXPECT_FALSE(b.ContainsKey(K("op_gel")));  // JSON true is not read
  // The count covers the number, the object and the string, while the list of places holds just
  // the object.
  EXPECT_EQ(3, b.GetInt(K("count")));
  ASSERT_EQ(1, b.GetBundleArray(K("pois"))->GetSize());
  // A bool is the number's integer value: 0.5 reads as 0.
  EXPECT_TRUE((*b.GetBundleArray(K("pois")))[0].ContainsKey(K("detail")));
  EXPECT_FALSE((*b.GetBundleArray(K("pois")))[0].GetBool(K("detail")));
  CVBundle c;
  // Without an address list op_addr alone is a failure; with one entry the next answer succeeds
  // and fills addrinfo.
  EXPECT_EQ(0, Parse(ParsePoiListResult, R"({"result":{"op_addr":1}})", c));
  CVBundle d;
  EXPECT_EQ(1, Parse(ParsePoiListResult, R"({"result":{"op_addr":1},"addrs":[{"addr":"x","precise":1}]})", d));
  EXPECT_EQ("x", S(*d.GetBundle(K("addrinfo")), "address"));
  // Without "psrs" the suggested queries stand in for the correction list
  // of a list answer, not of an area answer.
  const char* sq = R"({"result":{},"suggest_query":[{"query":"咖啡馆"},{"q":1}]})";
  CVBundle list, area;
  Parse(ParsePoiListResult, sq, list);
  Parse(ParseAreaResult, sq, area);
  EXPECT_EQ(Json(*list.GetBundle(K("suggest_query"))), Json(*list.GetBundle(K("py_correct"))));
  // The entry without a "query" counts as well, so num is 2.
  EXPECT_EQ(2, list.GetBundle(K("py_correct"))->GetInt(K("num")));
  EXPECT_FALSE(area.ContainsKey(K("py_correct")));
  EXPECT_TRUE(area.ContainsKey(K("suggest_query")));
  // Type 21's empty sort rule gives no "sortrule".
  CVBundle rule;
  Parse(ParseAreaResult, R"({"result":{},"place_info":{"d_sort_rule":""}})", rule);
  EXPECT_FALSE(rule.GetBundle(K("placeparam"))->ContainsKey(K("sortrule")));
}

// Records keep the order of the answer, repeats included, whatever items
// stand between them; every item counts.
TEST(PoiParsersTest, ListRecordsKeepTheirOrderAroundOtherItems) {
  std::string content;
  std::vector<std::string> uids;
  int items = 0;
  for (int i = 0; i < 300; ++i) {
    // Fifty uids over 300 records give each uid six times; merging records by uid would therefore
    // shorten the list.
    const std::string uid = "u" + std::to_string(i % 50);  // every uid six times
    // items++ is 0 for the first record alone, so that one gets no comma before it. The text
    // inserted below brings its own commas.
    content += (items++ ? "," : "") + std::string(R"({"uid":")") + uid + R"(","name":"店)" + std::to_string(i) + R"("})";
    uids.push_back(uid);
    // After records 3, 10, 17 and so on come four items that are no records: a number, a string,
    // an array and null. The object inside the array must not be taken for a record.
    if (i % 7 == 3) content += R"(,1,"x",[{"uid":"inner"}],null)", items += 4;
  }
  content += R"(,true)";
  ++items;
  CVBundle b;
  ASSERT_EQ(1, Parse(ParsePoiListResult, R"({"result":{},"content":[)" + content + "]}", b));
  // 43 records have the four extra items behind them, so the count is 300 + 4 * 43 + 1 = 473.
  EXPECT_EQ(items, b.GetInt(K("count")));
  auto* pois = b.GetBundleArray(K("pois"));
  ASSERT_NE(nullptr, pois);
  ASSERT_EQ(300, pois->GetSize());
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(uids[static_cast<size_t>(i)], S((*pois)[i], "uid")) << i;
    EXPECT_EQ("店" + std::to_string(i), S((*pois)[i], "name")) << i;
  }
  // A list of nothing but other items gives the count and no "pois".
  CVBundle none;
  ASSERT_EQ(1, Parse(ParsePoiListResult, R"({"result":{},"content":[1,2,"x"]})", none));
  EXPECT_EQ(3, none.GetInt(K("count")));
  // A caller must check for the key: a count above 0 does not mean that there is a list.
  EXPECT_FALSE(none.ContainsKey(K("pois")));
}

// A record's members are found with letters in any case, the first of a
// repeated name winning, at every level a place list reads.
TEST(PoiParsersTest, RecordsReadTheFirstMemberOfEachNameInAnyCase) {
  CVBundle b;
  ASSERT_EQ(1, Parse(ParsePoiListResult,
                     R"({"result":{},"content":[{"NAME":"a","name":"b","Geo":"g","geo":"h","DIS":5,"dis":6,)"
                     R"("poitype":3,"poiType":1,"Tel":"1","tel":"2","show":{"IMAGE":1,"image":0,"Map_Button":4},)"
                     R"("EXT":{"SRC_name":"cater","detail_info":{"Price":"9","price":"8","PREMIUM_FLAG":2,)"
                     R"("premium_flag":7,"flag":["x"],"FLAG":["y"],)"
                     R"("groupon_info":{"GROUPON_NUM":5,"groupon_num":"3","Groupon_Price":"9","groupon_price":"8"}}}}]})",
                     b));
  auto* pois = b.GetBundleArray(K("pois"));
  ASSERT_NE(nullptr, pois);
  const CVBundle& r = (*pois)[0];
  // "NAME" stands before "name" in the record, so its value wins although the plain spelling
  // follows.
  EXPECT_EQ("a", S(r, "name"));
  EXPECT_EQ("g", S(r, "geo"));
  EXPECT_EQ("1", S(r, "tel"));
  EXPECT_EQ(5, r.GetInt(K("distance")));
  EXPECT_EQ(3, r.GetInt(K("type")));
  EXPECT_EQ(1, r.GetBundle(K("show"))->GetInt(K("image")));
  EXPECT_EQ(4, r.GetBundle(K("show"))->GetInt(K("map_button")));
  CVBundle* place = r.GetBundle(K("place"));
  ASSERT_NE(nullptr, place);
  EXPECT_EQ("cater", S(*place, "src_name"));
  EXPECT_EQ("9", S(*place, "price"));
  // The number 2 comes out as the text "2": this flag is kept as a string.
  EXPECT_EQ("2", S(*place, "premium_flag"));
  ASSERT_NE(nullptr, place->GetStringArray(K("flag")));
  EXPECT_EQ("x", U8((*place->GetStringArray(K("flag")))[0]));
  // The first member so named counts, also when it is of another kind.
  EXPECT_EQ("<none>", S(*place, "groupon_num"));
  EXPECT_EQ("9", S(*place, "groupon_price"));
  // Members without a name of the lists change nothing.
  CVBundle plain, extra;
  const std::string record = R"({"uid":"u","name":"n","show":{"name":1},"ext":{"src_name":"s","detail_info":{"price":"1"}}})";
  ASSERT_EQ(1, Parse(ParsePoiListResult, R"({"result":{},"content":[)" + record + "]}", plain));
  std::string padded = record;
  // The insertion goes right behind the opening brace, so these members come before the known
  // ones. "uidx" extends a known name and "Na" is the start of one, which would expose a match on
  // part of a name.
  padded.insert(1, R"("zz":1,"uidx":"v","Na":"m",)");
  ASSERT_EQ(1, Parse(ParsePoiListResult, R"({"result":{},"content":[)" + padded + "]}", extra));
  // GetData points to the first record of each list; equal text means that the added members left
  // no trace in it.
  EXPECT_EQ(Json(*plain.GetBundleArray(K("pois"))->GetData()), Json(*extra.GetBundleArray(K("pois"))->GetData()));
}

TEST(PoiParsersTest, TelephoneCuts) {
  std::string hundred(100, '5');
  CVBundle a, b;
  // A null tree is handed over directly, because Parse would return before calling the parser.
  ParsePoiListResult(nullptr, a);
  ASSERT_EQ(1, Parse(ParsePoiListResult, R"({"result":{},"content":[{"tel":")" + hundred + R"("},{"tel":"123转4"}]})", b));
  auto* pois = b.GetBundleArray(K("pois"));
  // The text is limited to 79 characters, so 100 digits lose their last 21.
  EXPECT_EQ(std::string(79, '5'), S((*pois)[0], "tel"));
  // The number ends at the first character outside ASCII; the 4 behind it is dropped too.
  EXPECT_EQ("123", S((*pois)[1], "tel"));
}

TEST(PoiParsersTest, CityCentreAndPointAnswers) {
  CVBundle city;
  ASSERT_EQ(1, Parse(ParseCityResult, R"({"content":{"city_type":1,"cname":"北京","code":131}})", city));
  // The level is derived from the city type: type 1 gives 11.
  EXPECT_EQ(11, city.GetInt(K("level")));
  EXPECT_EQ("北京", S(city, "name"));
  CVBundle centre;
  // An empty list is a failure here, since there is no place to take as the centre.
  EXPECT_EQ(0, Parse(ParseCenterPoiResult, R"({"result":{},"content":[]})", centre));
  CVBundle list;
  ASSERT_EQ(1, Parse(ParseCityListResult, R"({"result":{"current_null":1},"content":[{"code":1,"num":3,"name":"a"},2]})", list));
  EXPECT_TRUE(list.GetBool(K("current_null")));
  // The number in the list is not counted here, unlike in a place list, where each item counts.
  EXPECT_EQ(1, list.GetInt(K("count")));
  // Type 26: the point before and after the comma, a string level; the x
  // text is read from at most 19 bytes; a missing comma or level fails.
  CVBundle p;
  ASSERT_EQ(1, Parse(ParseEspecialResult, R"({"content":["1295.5,4830.25","14"]})", p));
  EXPECT_DOUBLE_EQ(1295.5, p.GetDouble(K("x")));
  EXPECT_DOUBLE_EQ(4830.25, p.GetDouble(K("y")));
  EXPECT_EQ(14, p.GetInt(K("level")));
  CVBundle longX;
  ASSERT_EQ(1, Parse(ParseEspecialResult, R"({"content":["12345678901234567890123,5","3"]})", longX));
  // The x text has 23 digits; the first 19 are read, and the y behind the comma is still found.
  EXPECT_DOUBLE_EQ(1234567890123456789.0, longX.GetDouble(K("x")));
  // The three fail in turn for a missing comma, for a level that is a number instead of text, and
  // for no level at all.
  for (const char* bad : {R"({"content":["12345","14"]})", R"({"content":["1,2",14]})", R"({"content":["1,2"]})"}) {
    CVBundle q;
    EXPECT_EQ(0, Parse(ParseEspecialResult, bad, q)) << bad;
  }
  // The geo text is produced by CComplexPt itself, so the test follows its format. The values come
  // back divided by 100 and cut: 12958160 gives 129581 and 4825907 gives 48259.
  _kestu_vi::CComplexPt pt(_kestu_vi::_VPoint{12958160, 4825907});
  CVString geo;
  pt.ToString(&geo);
  CVBundle first;
  ASSERT_EQ(1, Parse(ParseEspecialPoiResult,
                     R"({"result":{},"current_city":{"level":12},"content":[{"geo":")" + U8(geo) + R"("}]})", first));
  EXPECT_EQ(129581, first.GetInt(K("x")));
  EXPECT_EQ(48259, first.GetInt(K("y")));
  EXPECT_EQ(12, first.GetInt(K("level")));
}

TEST(PoiParsersTest, RouteEndChoices) {
  CVBundle b;
  // The flag lists run from the start over the waypoints to the end. In city_list the last 1 says
  // that the end is a choice of cities; in prio_flag the middle 1 belongs to the single waypoint.
  ASSERT_EQ(1, Parse(ParseAddressChoiceResult, R"({"result":{"city_list":[0,0,1],"prio_flag":[0,1,0],"wp_wd":["经过"],
      "s_wd":"起","start_city":{"cname":"北京","code":131}},
      "content":{"start":[{"uid":"u1","name":"甲","addr":"a1"}],"end":[{"code":1,"name":"c1"}],
                 "waypoints":[[{"uid":"w1","name":"乙"},{"addr":"only"}]]}})", b));
  CVBundle* info = b.GetBundle(K("address_info"));
  ASSERT_NE(nullptr, info);
  // The server's flag for the start is 0, yet a single candidate makes this true. The waypoint
  // below does not follow that rule.
  EXPECT_TRUE(info->GetBool(K("have_stprio")));  // one start candidate
  EXPECT_EQ(1, info->GetInt(K("st_count")));
  EXPECT_TRUE(info->GetBool(K("have_encitylist")));
  EXPECT_EQ(1, b.GetBundleArray(K("endcitys"))->GetSize());
  EXPECT_FALSE(info->ContainsKey(K("wplist")));
  auto* wps = b.GetBundleArray(K("waypoints_result"));
  ASSERT_NE(nullptr, wps);
  ASSERT_EQ(1, wps->GetSize());
  EXPECT_TRUE((*wps)[0].GetBool(K("have_wpprio")));  // the server's flag, not the single-candidate rule
  EXPECT_EQ("经过", S((*wps)[0], "wp_keyword"));
  auto* cands = (*wps)[0].GetBundleArray(K("waypoints"));
  ASSERT_EQ(2, cands->GetSize());
  // The second candidate has no uid of its own; finding one here would mean that the first
  // candidate's values were carried over.
  EXPECT_FALSE((*cands)[1].ContainsKey(K("uid")));  // each candidate starts empty
  CVBundle single;
  Parse(ParseAddressChoiceResult, R"({"result":{"city_list":[1]}})", single);
  CVBundle* only = single.GetBundle(K("address_info"));
  _kestu_vi::CVArray<CVString, CVString&> keys;
  only->GetKeys(keys);
  // A list with one flag speaks for the start alone, so no keys for waypoints or the end may
  // appear.
  EXPECT_EQ(2, keys.GetSize());
  EXPECT_TRUE(only->GetBool(K("have_stcitylist")));
  EXPECT_FALSE(only->GetBool(K("have_stprio")));
}

TEST(SuggestionParsersTest, SuggestionEntries) {
  CVBundle b;
  // The query B is found in the second field of the first entry, so the name runs from there to
  // the fourth field, "BCD", and the first field becomes the address. The other four items add
  // nothing.
  ASSERT_EQ(1, Parse(ParseSuggestionResult, R"({"q":"B","p":1,"s":["A$B$C$D$131$","A$x$y$$131$","a$b$c$",5,"$$$$$"]})", b));
  auto list = [&](const char* k) { return b.GetStringArray(K(k)); };
  ASSERT_NE(nullptr, list("poiname"));
  ASSERT_EQ(1, list("poiname")->GetSize());
  EXPECT_EQ("BCD", U8((*list("poiname"))[0]));
  EXPECT_EQ("A", U8((*list("poiaddr"))[0]));
  EXPECT_EQ("131", U8((*list("cityid"))[0]));
  EXPECT_EQ(1, b.GetInt(K("ispinyin")));
  CVBundle f;
  ASSERT_EQ(1, Parse(ParseSuggestionResult, Fixture("su/default.json"), f));
  auto* names = f.GetStringArray(K("poiname"));
  ASSERT_NE(nullptr, names);
  ASSERT_EQ(3, names->GetSize());
  EXPECT_EQ("星光咖啡", U8((*names)[0]));
  EXPECT_EQ("咖啡路", U8((*names)[1]));  // found in the road: road and place
  EXPECT_EQ("咖啡之家", U8((*names)[2]));
  // The lists run side by side, and one index stands for the same suggestion in each of them, so
  // they must all have the same length.
  for (const char* k : {"poiaddr", "cityname", "districtname", "roadname", "cityid"})
    EXPECT_EQ(3, f.GetStringArray(K(k))->GetSize()) << k;
}

TEST(SuggestionParsersTest, ReverseGeocodeAndGeocode) {
  CVBundle b;
  ASSERT_EQ(1, Parse(ParseReverseGeocodeResult, Fixture("rgc/default.json"), b));
  EXPECT_EQ("北京市东城区东长安街1号", S(b, "address"));
  // The point asked about is read here as whole numbers, while the points of the surrounding
  // places keep their fraction.
  EXPECT_EQ(12957451, b.GetBundle(K("point"))->GetInt(K("x")));
  auto* pois = b.GetBundleArray(K("surround_poi"));
  ASSERT_EQ(3, pois->GetSize());
  EXPECT_EQ("01065132255", S((*pois)[0], "tel"));
  EXPECT_EQ(35, (*pois)[0].GetInt(K("distance")));
  EXPECT_DOUBLE_EQ(12957455.5, (*pois)[0].GetBundle(K("point"))->GetDouble(K("x")));
  EXPECT_EQ(131, b.GetBundle(K("addr_detail"))->GetInt(K("city_code")));
  CVBundle empty;
  EXPECT_EQ(1, Parse(ParseReverseGeocodeResult,
                     R"({"result":{"error":0},"content":{"address":"a","point":{"x":"1","y":"2"},"surround_poi":[]}})", empty));
  // An empty list of places is accepted and leaves no key, so callers must check before reading
  // it.
  EXPECT_FALSE(empty.ContainsKey(K("surround_poi")));
  EXPECT_FALSE(empty.ContainsKey(K("addr_detail")));
  CVBundle noTel;
  // The second place lacks "tel", and this one gap makes the whole answer fail.
  EXPECT_EQ(0, Parse(ParseReverseGeocodeResult,
                     R"({"result":{},"content":{"address":"a","point":{"x":"1","y":"2"},"surround_poi":[
                       {"name":"n","addr":"a","tel":"1","zip":"z","uid":"u","distance":"1","point":{"x":"1","y":"2"}},
                       {"name":"n","addr":"a","zip":"z","uid":"u","distance":"1","point":{"x":"1","y":"2"}}]}})", noTel));
  // A distance text that is no number within range reads as 0 or the limit.
  CVBundle odd;
  ASSERT_EQ(1, Parse(ParseReverseGeocodeResult,
                     R"({"result":{},"content":{"address":"a","point":{"x":"1","y":"2"},"surround_poi":[
                       {"name":"n","addr":"a","tel":"1","zip":"z","uid":"u","distance":"nan","point":{"x":"1","y":"2"}},
                       {"name":"n","addr":"a","tel":"1","zip":"z","uid":"u","distance":"1e300","point":{"x":"1","y":"2"}}]}})",
                     odd));
  EXPECT_EQ(0, (*odd.GetBundleArray(K("surround_poi")))[0].GetInt(K("distance")));
  EXPECT_EQ(2147483647, (*odd.GetBundleArray(K("surround_poi")))[1].GetInt(K("distance")));
  CVBundle g;
  ASSERT_EQ(1, Parse(ParseGeocodeResult, R"({"result":{"error":2}})", g));
  // An answer that reports an error still counts as parsed, but the bundle holds the error and
  // nothing else.
  EXPECT_EQ("{\"error\":2}", Json(g));
  CVBundle none;
  EXPECT_EQ(0, Parse(ParseGeocodeResult, R"({"content":{}})", none));
  // On failure the bundle is written to as well: error becomes -1, which differs from the 0 of a
  // good answer.
  EXPECT_EQ(-1, none.GetInt(K("error")));
  CVBundle ok;
  ASSERT_EQ(1, Parse(ParseGeocodeResult, Fixture("gc/default.json"), ok));
  // Geocoding keeps its coordinates as text, unlike reverse geocoding.
  EXPECT_EQ("12958160.97", S(ok, "x"));
  EXPECT_EQ(0, ok.GetInt(K("error")));
}

TEST(RouteParsersTest, TransitAnswer) {
  CVBundle b;
  ASSERT_EQ(1, Parse(ParseBusRouteResult, Fixture("bus/default.json"), b));
  EXPECT_EQ(2, b.GetInt(K("strategy")));
  EXPECT_EQ(4, b.GetInt(K("plankind")));
  EXPECT_TRUE(b.GetBool(K("have_subway")));
  EXPECT_TRUE(b.GetBundle(K("end_point"))->GetBool(K("bus_stop")));
  auto* steps = (*b.GetBundleArray(K("routes")))[0].GetBundle(K("legs"))->GetBundleArray(K("steps"));
  ASSERT_EQ(2, steps->GetSize());
  auto* lines = (*steps)[1].GetBundleArray(K("busline"));
  ASSERT_EQ(2, lines->GetSize());  // a line object and a number
  // The number takes its place in the list as an empty bundle, so later entries keep the positions
  // they have in the answer.
  EXPECT_EQ("{}", Json((*lines)[1]));
  EXPECT_EQ(120, (*lines)[0].GetBundle(K("vehicle"))->GetInt(K("remain_time")));
  CVBundle* taxi = b.GetBundle(K("taxi"));
  EXPECT_EQ(22, taxi->GetInt(K("total_price")));  // the daytime fare, not the night one
  EXPECT_EQ("13", S((*taxi->GetBundleArray(K("detail")))[0], "start_price"));
  CVBundle seven;
  ASSERT_EQ(1, Parse(ParseBusRouteResult, R"({"result":{"sy":7},"content":{"routes":[]}})", seven));
  // Strategy 7 ends in plan kind 3, the same value that JsonUtil_PlanKindFromAnswer gives for code
  // 5.
  EXPECT_EQ(3, seven.GetInt(K("plankind")));
  // "taxi" is present but empty when the answer has no taxi part, so its presence says nothing
  // about fares.
  EXPECT_EQ("{}", Json(*seven.GetBundle(K("taxi"))));
  CVBundle noContent;
  EXPECT_EQ(0, Parse(ParseBusRouteResult, R"({"result":{"total":3}})", noContent));
  // The total is written before the missing content makes the parser fail. A filled bundle is
  // therefore no sign of success; the return value is.
  EXPECT_EQ(3, noContent.GetInt(K("total")));
}

TEST(RouteParsersTest, DrivingAnswer) {
  CVBundle b;
  ASSERT_EQ(1, Parse(ParseCarRouteResult, Fixture("car/default.json"), b));
  EXPECT_EQ(-1, b.GetInt(K("plankind")));
  EXPECT_EQ("北京市", S(*b.GetBundle(K("end_city")), "name"));
  EXPECT_EQ(1, b.GetBundleArray(K("waypoint_citys"))->GetSize());
  EXPECT_EQ("终点", S(*b.GetBundle(K("end_point")), "name"));
  EXPECT_EQ(1, b.GetBundleArray(K("waypoints"))->GetSize());
  CVBundle* legs = b.GetBundle(K("routes"))->GetBundle(K("legs"));
  // The steps lie in one flat list, and stepcnts divides it: the first 3 belong to one part and
  // the next 2 to another, 3 + 2 = 5.
  EXPECT_EQ(5, legs->GetBundleArray(K("steps"))->GetSize());
  EXPECT_EQ(3, (*legs->GetBundleArray(K("stepcnts")))[0].GetInt(K("stepcnt")));
  EXPECT_EQ(2, (*legs->GetBundleArray(K("stepcnts")))[1].GetInt(K("stepcnt")));
  EXPECT_EQ(1500, legs->GetInt(K("distance")));
  EXPECT_EQ(180, legs->GetInt(K("duration")));
  EXPECT_EQ("向东行驶400米", S((*legs->GetBundleArray(K("steps")))[0], "description"));
  CVBundle* traffic = b.GetBundle(K("traffic"));
  EXPECT_TRUE(traffic->GetBool(K("haveits")));
  EXPECT_EQ(2, (*traffic->GetBundle(K("legs"))->GetBundleArray(K("steps")))[0].GetDoubleArray(K("end"))->GetSize());
  CVBundle uneven;
  ASSERT_EQ(1, Parse(ParseCarRouteResult,
                     R"({"result":{"sy":1},"content":{"traffic":{"routes":[{"legs":[{"steps":[{"end":[1,2],"status":[0]}]}]}]}}})",
                     uneven));
  // "end" has two entries and "status" one. Arrays of unequal length drop the whole traffic part,
  // while the answer itself is still accepted.
  EXPECT_FALSE(uneven.ContainsKey(K("traffic")));
  EXPECT_EQ(1, uneven.GetInt(K("plankind")));
  CVBundle noContent;
  EXPECT_EQ(0, Parse(ParseCarRouteResult, R"({"result":{}})", noContent));
}

TEST(DetailParsersTest, BusLineAnswer) {
  CVBundle b;
  ASSERT_EQ(1, Parse(ParseBusLineResult, Fixture("bsl/default.json"), b));
  // count tells how many lines the answer has, so it can be larger than the list of details.
  EXPECT_EQ(2, b.GetInt(K("count")));
  auto* details = b.GetBundleArray(K("details"));
  ASSERT_EQ(1, details->GetSize());  // the line without stations is left out
  EXPECT_TRUE((*details)[0].GetBool(K("ismonticket")));
  auto* stations = (*details)[0].GetBundleArray(K("stations"));
  EXPECT_EQ(1, (*stations)[0].GetBundle(K("rt_info"))->GetBundle(K("next_vehicle"))->GetInt(K("remain_stops")));
  // A station without live data has no "rt_info" key, so the chain of getters used on the first
  // station would meet a null bundle here.
  EXPECT_FALSE((*stations)[1].ContainsKey(K("rt_info")));
  CVBundle plain;
  // An empty stations array is enough to keep the line, and a ticket flag missing from the answer
  // reads as false.
  ASSERT_EQ(1, Parse(ParseBusLineResult, R"({"result":{},"content":[{"stations":[]}]})", plain));
  EXPECT_FALSE((*plain.GetBundleArray(K("details")))[0].GetBool(K("ismonticket")));
  CVBundle bad;
  EXPECT_EQ(0, Parse(ParseBusLineResult, R"({"result":{}})", bad));
}

}  // namespace
}  // namespace fqtest
