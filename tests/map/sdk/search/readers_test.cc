// The readers of the search answers: the reading rules on nil, empty, non-JSON
// and mistyped texts, integers and points, and each reader's own table and
// edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/engine/dev/src/vi/com/util/ComplexPt.h"
#include "map/sdk/src/search/KMSerail.h"

namespace {

// The engine's point text of the device profile's default position.
constexpr const char* kGeo = ".=1B4ONB8KmwcA;";
// The default position in geographic coordinates. Readers that convert are compared with this
// point; fields kept in map units are compared with the raw numbers instead.
const KMPoint kGeoPoint = MercatorToGeo(KMPoint{12957451.42, 4825013.09});
// What a position of zero becomes after conversion, which is what a converting reader gives when
// it finds no usable point. It is computed, so the tests do not depend on its value.
const KMPoint kOrigin = MercatorToGeo(KMPoint{0, 0});

// A polyline text of two points.
std::string TwoPoints() {
  // Built with the engine's own shape writer rather than typed in, so the text is valid for its
  // decoder. The bounds are set by hand to match the two points. The reader under test must see a
  // proper geometry that is simply not a single position.
  _kestu_vi::CComplexPt shape;
  _kestu_vi::CVArray<_kestu_vi::_VPoint> pts;
  pts.Add(_kestu_vi::_VPoint{100, 200});
  pts.Add(_kestu_vi::_VPoint{300, 400});
  shape.AddPart(&pts);
  shape.m_nType = 2;
  shape.m_ptMin = {100, 200};
  shape.m_ptMax = {300, 400};
  _kestu_vi::CVString s;
  EXPECT_GT(shape.ToString(&s), 0);
  return _kestu_vi::CVCMMap::UnicodeToUtf8String(s);
}

TEST(ReadingRulesTest, TextsKindsAndIntegers) {
  KMPOIList untouched;
  untouched.QID = "kept";
  // Nil text is refused before the output is touched, hence the kept QID. A missing output is
  // refused too, even with readable text.
  EXPECT_FALSE(KMSerail::parsePOIListSearchResult_outPutResult(std::nullopt, &untouched));
  EXPECT_EQ(untouched.QID, "kept");
  EXPECT_FALSE(KMSerail::parsePOIListSearchResult_outPutResult(std::string("{}"), nullptr));
  // No empty-text or JSON check here: both read as an answer without keys.
  for (const char* text : {"", "not json", "[1,2]"}) {
    // The old QID shows that an accepted answer overwrites the output: a key that is absent resets
    // its field instead of leaving the earlier value.
    KMPOIList l;
    l.QID = "old";
    EXPECT_TRUE(KMSerail::parsePOIListSearchResult_outPutResult(std::string(text), &l)) << text;
    EXPECT_EQ(l.QID, "") << text;
    EXPECT_EQ(l.totalCount, 0);
    EXPECT_TRUE(l.POIs.empty());
    EXPECT_EQ(l.currentCityInfo->iType, -1);  // a new default city
    EXPECT_FALSE(l.currentCityInfo->cityName);
  }
  // Fractions are cut towards zero, so 3.9 gives 3 and -3.9 gives -3, not -4. A value of the wrong
  // kind is not converted: the text "25" reads as 0 and the number 5 as an empty text. The answer
  // as a whole is still accepted.
  struct Case {
    const char* json;
    int64_t total;
    std::string qid;
  } cases[] = {
      {R"({"total":3.9,"qid":"q"})", 3, "q"},
      {R"({"total":-3.9,"qid":5})", -3, ""},             // a number where a text is read
      {R"({"total":"25","qid":"a"})", 0, "a"},            // a text where a number is read
      {R"({"total":1e20})", INT32_MAX, ""},               // saturates at 32 bits, then widens
      {R"({"total":-1e20})", INT32_MIN, ""},
      {R"({"total":true})", 0, ""},
  };
  for (const Case& c : cases) {
    KMPOIList l;
    ASSERT_TRUE(KMSerail::parsePOIListSearchResult_outPutResult(std::string(c.json), &l));
    EXPECT_EQ(l.totalCount, c.total) << c.json;
    EXPECT_EQ(l.QID, c.qid) << c.json;
  }
}

// One long answer with three entries. The first is complete, the second has a shape for a position
// and only unknown flags, and the third leaves out nearly everything.
TEST(PoiListReaderTest, ListFieldsPlacesAndCorrections) {
  const std::string text = std::string(R"({"result_type":11,"rp_strategy":2,"total":25,"count":10,"loc_attr":2,
    "op_gel":true,"qid":"q-1","keyword":"咖啡","op_addr":true,
    "addrinfo":{"name":"东长安街","address":"北京市东城区","precise":1,"geo":")") + kGeo + R"("},
    "current_city":{"type":2,"code":131,"name":"北京市","level":12,"sup_bus":true,"sup_subway":false,"geo":")" +
                           kGeo + R"("},
    "py_correct":{"num":2},"suggest_query":{"num":1,"result":["咖啡馆"]},
    "pois":[{"name":"甲","uid":"u1","addr":"a1","geo":")" + kGeo + R"(","tel":",,010-1,,010-2,","type":7,
              "acc_flag":0,"detail":true,"distance":12.9,"rp_des":"r",
              "place":{"src":"cater","flag":["groupon","x","ktv",""],"n":3}},
            {"name":"乙","geo":")" + TwoPoints() + R"(","distance":-3.7,"acc_flag":4,
              "place":{"flag":["nope"]}},
            {"name":"丙","distance":1e30,"tel":","}]})";
  KMPOIList l;
  ASSERT_TRUE(KMSerail::parsePOIListSearchResult_outPutResult(text, &l));
  EXPECT_EQ(l.resultType, 11);
  EXPECT_EQ(l.rpstrategy, 2);
  EXPECT_EQ(l.currentCount, 10);
  EXPECT_TRUE(l.jumpToMapOrList);
  EXPECT_TRUE(l.opgel);
  EXPECT_EQ(l.keyword, "咖啡");
  EXPECT_TRUE(l.opAddress);
  EXPECT_EQ(l.addressInfo->name, "东长安街");
  EXPECT_EQ(l.addressInfo->precise, 1);
  EXPECT_NEAR(l.addressInfo->GEO.x, 12957451.42, 0.01);  // map units, not converted
  EXPECT_EQ(*l.currentCityInfo->cityName, "北京市");
  EXPECT_EQ(l.currentCityInfo->iCityID, 131);
  EXPECT_TRUE(l.currentCityInfo->bSupBus);
  // The city's uid is not in the text and stays missing.
  EXPECT_FALSE(l.currentCityInfo->uid);
  EXPECT_NEAR(l.currentCityInfo->pt.y, 4825013.09, 0.01);
  // The count is taken from the answer and not from the list, so a count of 2 beside an absent
  // result list is kept as it is.
  EXPECT_EQ(l.pyCorrectCount, 2);
  EXPECT_TRUE(l.pyCorrectResult.empty());
  EXPECT_EQ(l.suggestQueryResult, std::vector<std::string>{"咖啡馆"});
  ASSERT_EQ(l.POIs.size(), 3u);
  const KMPOIInfo& a = *l.POIs[0];
  // Unlike the address and the city above, an entry's position is converted to geographic
  // coordinates.
  EXPECT_NEAR(a.GEO.x, kGeoPoint.x, 1e-6);
  EXPECT_NEAR(a.GEO.y, kGeoPoint.y, 1e-6);
  // Split at the commas with empty parts dropped: ",,010-1,,010-2," gives two numbers. The third
  // entry's lone comma gives none.
  EXPECT_EQ(a.tel, (std::vector<std::string>{"010-1", "010-2"}));
  EXPECT_EQ(a.type, 7);
  // Zero is false and any other number tried here is true; the second entry's 4 reads as true.
  EXPECT_FALSE(a.accFlag);
  EXPECT_TRUE(a.isContainDeepDetail);
  EXPECT_EQ(a.distance, 12);
  // A missing zip stays absent, while a missing uid, checked on the second entry, becomes the
  // empty text.
  EXPECT_FALSE(a.zip);
  auto keys = a.placeInfo.keys();
  // Sorted first because the test does not count on any order of keys in the dictionary.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"flag", "n", "src"}));
  EXPECT_EQ(a.placeInfo["src"].stringValue(), "cater");
  // Known flag names turn into numbers and keep their order: "groupon" becomes 5 and "ktv" 2. The
  // unknown "x" and the empty text are dropped, so four flags leave two.
  EXPECT_EQ(a.placeInfo["flag"].count(), 2u);
  EXPECT_EQ(a.placeInfo["flag"][size_t(0)].intValue(), 5);
  EXPECT_EQ(a.placeInfo["flag"][size_t(1)].intValue(), 2);
  EXPECT_EQ(a.placeInfo["n"].stringValue(), "");  // not a text
  const KMPOIInfo& b = *l.POIs[1];
  EXPECT_NEAR(b.GEO.x, kOrigin.x, 1e-9);  // two points: no position
  EXPECT_NEAR(b.GEO.y, kOrigin.y, 1e-9);
  // Cut towards zero as well: -3.7 gives -3.
  EXPECT_EQ(b.distance, -3);
  EXPECT_TRUE(b.accFlag);
  // With its only flag unknown, nothing of the place is left, not even an empty flag list.
  EXPECT_TRUE(b.placeInfo.empty());
  EXPECT_EQ(b.UID, "");
  // A distance saturates at 64 bits, where the total count above stops at 32; 1e30 is beyond both.
  EXPECT_EQ(l.POIs[2]->distance, INT64_MAX);  // truncated to 64 bits, saturating
  EXPECT_TRUE(l.POIs[2]->tel.empty());
}

TEST(CityListReaderTest, CitiesInOrder) {
  KMCityList l;
  ASSERT_TRUE(KMSerail::parseCityListSearchResult_outPutResult(
      std::string(R"({"result_type":7,"count":2,"current_null":true,"current_city":{"name":"北京市"},
        "citys":[{"code":131,"num":12,"name":"北京市"},{"code":289}]})"),
      &l));
  EXPECT_EQ(l.cityCount, 2);
  EXPECT_TRUE(l.currentNull);
  ASSERT_EQ(l.cities.size(), 2u);
  EXPECT_EQ(l.cities[0]->count, 12);
  // The second city has only a code. It keeps its place in the list with an empty name instead of
  // being skipped.
  EXPECT_EQ(l.cities[1]->code, 289);
  EXPECT_EQ(l.cities[1]->name, "");
  EXPECT_FALSE(KMSerail::parseCityListSearchResult_outPutResult(std::nullopt, &l));
}

TEST(GeocodeReaderTest, ErrorsPointsAndNonJson) {
  KMGEOResult m;
  // An error number other than zero refuses the whole answer, and the output keeps its missing
  // address.
  EXPECT_FALSE(KMSerail::parseGeoCodeResult_outPutResult(std::string(R"({"error":-1,"addr":"x"})"), &m));
  EXPECT_FALSE(m.address);  // untouched
  // Stricter than the list reader, which accepts text that is not JSON and empty text as an answer
  // without keys.
  EXPECT_FALSE(KMSerail::parseGeoCodeResult_outPutResult(std::string("<html>busy</html>"), &m));
  EXPECT_FALSE(KMSerail::parseGeoCodeResult_outPutResult(std::string(), &m));
  // The coordinates arrive as texts and are read as far as they form a number: "12957451.42abc"
  // counts as 12957451.42. The point is then converted.
  ASSERT_TRUE(KMSerail::parseGeoCodeResult_outPutResult(
      std::string(R"({"error":0,"addr":"东长安街1号","city":"北京市","result_type":35,"x":"12957451.42abc","y":"4825013.09"})"),
      &m));
  EXPECT_EQ(*m.address, "东长安街1号");
  EXPECT_EQ(*m.cityName, "北京市");
  EXPECT_EQ(m.resultType, 35);
  EXPECT_NEAR(m.point.x, kGeoPoint.x, 1e-6);
  EXPECT_NEAR(m.point.y, kGeoPoint.y, 1e-6);
  KMGEOResult e;
  // No "error" key counts as no error. Empty coordinate texts read as 0 and are converted like any
  // others, so the result is the converted origin.
  ASSERT_TRUE(KMSerail::parseGeoCodeResult_outPutResult(std::string(R"({"x":"","y":""})"), &e));
  EXPECT_EQ(*e.address, "");
  EXPECT_DOUBLE_EQ(e.point.x, kOrigin.x);
  EXPECT_DOUBLE_EQ(e.point.y, kOrigin.y);
}

TEST(ReverseGeocodeReaderTest, TableAndEdges) {
  KMReverseGEOResult m;
  // Non-JSON and nil are both refused here, while the empty object further down is accepted.
  EXPECT_FALSE(KMSerail::parseReverseGEOSearchResult_outPutResult(std::string("not json"), &m));
  EXPECT_FALSE(KMSerail::parseReverseGEOSearchResult_outPutResult(std::nullopt, &m));
  ASSERT_TRUE(KMSerail::parseReverseGEOSearchResult_outPutResult(
      std::string(R"({"result_type":44,"address":"北京市东城区东长安街1号","point":{"x":12957451.42,"y":4825013.09},
        "addr_detail":{"city_code":131,"city":"北京市","street":"东长安街","province":"北京市","district":"东城区"},
        "surround_poi":[{"name":"天安门","uid":"u1","tel":"010-1,,010-2","distance":12.9,"zip":"100006",
                          "point":{"x":12957451.42,"y":4825013.09}},
                         {"name":"东站","tel":",","distance":-3.7}]})"),
      &m));
  EXPECT_EQ(m.cityId, 131);
  EXPECT_EQ(*m.streetNumber, "");  // a detail without the key: the empty text
  EXPECT_EQ(*m.district, "东城区");
  // Here the point holds plain numbers instead of texts or the engine's point text, and it is
  // converted all the same.
  EXPECT_NEAR(m.point.y, kGeoPoint.y, 1e-6);
  ASSERT_EQ(m.surroundPOIList.size(), 2u);
  // Nearby places follow the same rules as list entries: empty phone parts are dropped and
  // distances cut towards zero.
  EXPECT_EQ(m.surroundPOIList[0]->tel, (std::vector<std::string>{"010-1", "010-2"}));
  EXPECT_EQ(m.surroundPOIList[0]->distance, 12);
  EXPECT_EQ(*m.surroundPOIList[0]->zip, "100006");
  EXPECT_EQ(m.surroundPOIList[0]->type, 0);
  EXPECT_TRUE(m.surroundPOIList[1]->tel.empty());
  EXPECT_EQ(m.surroundPOIList[1]->distance, -3);
  // The address is always filled, if only with the empty text. The city and province depend on the
  // detail object: without it they stay missing, with it an absent key reads as empty.
  KMReverseGEOResult bare;
  ASSERT_TRUE(KMSerail::parseReverseGEOSearchResult_outPutResult(std::string("{}"), &bare));
  EXPECT_EQ(*bare.address, "");
  EXPECT_FALSE(bare.cityName);  // no "addr_detail": the parts stay missing
  EXPECT_FALSE(bare.province);
  EXPECT_TRUE(bare.surroundPOIList.empty());
  EXPECT_DOUBLE_EQ(bare.point.x, 0);
}

TEST(SuggestionReaderTest, AlignedUnequalAndMissingLists) {
  SuggestionResult r;
  // Empty text, nil text and a missing output are each refused.
  EXPECT_FALSE(KMSerail::parseSuggestionResult_outPutResult(std::string(), &r));
  EXPECT_FALSE(KMSerail::parseSuggestionResult_outPutResult(std::nullopt, &r));
  EXPECT_FALSE(KMSerail::parseSuggestionResult_outPutResult(std::string("{}"), nullptr));
  // The lists are parallel: position i of each one describes suggestion i, so the third entry
  // joins "天桥" with "西城区". There is no road list, and every entry then has an empty road name.
  ASSERT_TRUE(KMSerail::parseSuggestionResult_outPutResult(
      std::string(R"({"keyword":"天","poiname":["天安门","天坛","天桥"],"cityname":["北京市","北京市","北京市"],
        "districtname":["东城区","东城区","西城区"],"ispinyin":true,"type":2.9})"),
      &r));
  ASSERT_EQ(r.suggestionDataArray().size(), 3u);
  EXPECT_EQ(r.suggestionDataArray()[2]->poiName(), "天桥");
  EXPECT_EQ(r.suggestionDataArray()[2]->districtName(), "西城区");
  EXPECT_EQ(r.suggestionDataArray()[0]->roadName(), "");
  EXPECT_TRUE(r.bPinYin());
  EXPECT_EQ(r.type(), 2);
  // One name against two city ids cannot be paired up, so the answer is refused and no suggestion
  // is made. The output is still changed, so a caller must not take a refusal to mean an untouched
  // object.
  SuggestionResult unequal;
  EXPECT_FALSE(KMSerail::parseSuggestionResult_outPutResult(
      std::string(R"({"keyword":"天","poiname":["天安门"],"cityid":["131","132"]})"), &unequal));
  EXPECT_EQ(unequal.suggestionDataArray().size(), 0u);
  EXPECT_EQ(unequal.suggestionDataArray().size(), 0u);
  EXPECT_EQ(unequal.suggestionKeyWord(), "天");  // set before the lists were looked at
  // Lists that are absent are no mismatch; only a list that is present must have the names'
  // length.
  SuggestionResult namesOnly;
  ASSERT_TRUE(KMSerail::parseSuggestionResult_outPutResult(std::string(R"({"poiname":["天安门","天坛"]})"),
                                                           &namesOnly));
  ASSERT_EQ(namesOnly.suggestionDataArray().size(), 2u);
  EXPECT_EQ(namesOnly.suggestionDataArray()[1]->cityName(), "");  // aligned: the empty text
  // The names decide how many suggestions there are. Without them a city list of one is ignored,
  // and the answer is accepted with no entries rather than refused as unequal.
  SuggestionResult noNames;
  ASSERT_TRUE(KMSerail::parseSuggestionResult_outPutResult(std::string(R"({"cityname":["北京市"],"ispinyin":1})"),
                                                           &noNames));
  EXPECT_TRUE(noNames.suggestionDataArray().empty());
  EXPECT_FALSE(noNames.bPinYin());  // a number is no bool
}

TEST(PlaceDetailReaderTest, FullPartialAndRefused) {
  // Ratings, price and counts come as texts, and each one here tries another way of writing a
  // number: a unit after it, a leading space, a sign, an exponent, a bare fraction or no number at
  // all.
  const std::string answer = R"({"status":0,"result":{"name":"天安门东站","uid":"sub101",
    "location":{"lat":39.9075,"lng":116.3972},"address":"东长安街","telephone":"010-1",
    "detail_info":{"tag":"交通设施;地铁站","detail_url":"http://m/d","type":"transit","price":"12.5",
      "overall_rating":"4.5分","taste_rating":"无","service_rating":" 3","environment_rating":"-1.5",
      "facility_rating":"2e1","hygiene_rating":".5","technology_rating":"+1",
      "image_num":"7","groupon_num":"7.9","comment_num":"x","favorite_num":"99999999999","checkin_num":"-12",
      "shop_hours":"05:10-23:00",
      "lines":[{"clr":"#c23a30","abb":"1","uid":"l1","firsttime":"05:10","lasttime":"23:15","name":"地铁1号线",
                "terminal":"四惠东"},
               {"clr":"#8e47a5","abb":"八通","uid":"l2","lasttime":"22:50","name":"八通线","terminal":"花庄"}]}}})";
  auto full = KMSerail::parsePlaceDetail(answer);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->name, "天安门东站");
  EXPECT_DOUBLE_EQ(full->pt.latitude, 39.9075);  // taken as given
  EXPECT_DOUBLE_EQ(full->pt.longitude, 116.3972);
  EXPECT_EQ(full->phone, "010-1");
  EXPECT_EQ(full->tag, "交通设施;地铁站");
  EXPECT_EQ(full->detailUrl, "http://m/d");
  EXPECT_DOUBLE_EQ(full->price, 12.5);
  // The longest leading number counts: "4.5分" gives 4.5, "2e1" gives 20, and a text without one
  // gives 0.
  EXPECT_DOUBLE_EQ(full->overallRating, 4.5);
  EXPECT_DOUBLE_EQ(full->tasteRating, 0);
  EXPECT_DOUBLE_EQ(full->serviceRating, 3);
  EXPECT_DOUBLE_EQ(full->environmentRating, -1.5);
  EXPECT_DOUBLE_EQ(full->facilityRating, 20);
  EXPECT_DOUBLE_EQ(full->hygieneRating, 0.5);
  EXPECT_DOUBLE_EQ(full->technologyRating, 1);
  EXPECT_EQ(full->imageNum, 7);
  // Counts are cut to whole numbers, so "7.9" gives 7. "99999999999" is too large for 32 bits and
  // stops at INT32_MAX instead of wrapping round.
  EXPECT_EQ(full->grouponNum, 7);
  EXPECT_EQ(full->commentNum, 0);
  EXPECT_EQ(full->favoriteNum, INT32_MAX);
  EXPECT_EQ(full->checkInNum, -12);
  EXPECT_EQ(full->shopHours, "05:10-23:00");
  // The station's lines are the detail model's, read by their own reader.
  KMPOIDetail detail;
  // The same answer text goes through a second reader, which takes the lines that the place detail
  // above does not show. The second line has no "firsttime" and gets the empty text.
  ASSERT_TRUE(KMSerail::parsePOIDetailSearchResult_outPutResult(answer, &detail));
  ASSERT_EQ(detail.detailLines.size(), 2u);
  EXPECT_EQ(detail.detailLines[0]->name, "地铁1号线");
  EXPECT_EQ(detail.detailLines[0]->color, "#c23a30");
  EXPECT_EQ(detail.detailLines[1]->number, "八通");
  EXPECT_EQ(detail.detailLines[1]->firstTime, "");  // never missing
  EXPECT_EQ(detail.detailLines[1]->terminal, "花庄");
  EXPECT_FALSE(KMSerail::parsePOIDetailSearchResult_outPutResult(std::nullopt, &detail));

  // The middle text has a usable result but a status of 2, so the status alone is enough to refuse
  // it.
  for (const char* refused : {"", R"({"status":2,"result":{"name":"n"}})", "<html>502</html>"})
    EXPECT_FALSE(KMSerail::parsePlaceDetail(std::string(refused))) << refused;
  EXPECT_FALSE(KMSerail::parsePlaceDetail(std::nullopt));
  // Half a location is accepted: the latitude is kept and the absent longitude reads as 0. Without
  // the detail object, texts are empty and numbers 0.
  auto bare = KMSerail::parsePlaceDetail(std::string(R"({"result":{"name":"n","location":{"lat":1}}})"));
  ASSERT_TRUE(bare);  // no "status": 0
  EXPECT_EQ(bare->tag, "");
  EXPECT_EQ(bare->shopHours, "");
  EXPECT_DOUBLE_EQ(bare->price, 0);
  EXPECT_EQ(bare->imageNum, 0);
  EXPECT_DOUBLE_EQ(bare->pt.latitude, 1);
  EXPECT_DOUBLE_EQ(bare->pt.longitude, 0);
  KMPOIDetail none;
  // No detail object means no lines, and that is still an accepted answer.
  ASSERT_TRUE(KMSerail::parsePOIDetailSearchResult_outPutResult(std::string(R"({"result":{"name":"n"}})"), &none));
  EXPECT_TRUE(none.detailLines.empty());
}

}  // namespace
