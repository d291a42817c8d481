// The public searches on the peer's search module: their checks, the requests
// the peer receives, results and failures as the delegates get them, the
// dispatch between services searching at once, and their lifetimes.
#include "tests/map/sdk/search/search_test_support.h"

#include <cmath>

#include "map/engine/dev/src/app/map/geom/VProjection.h"

namespace searchtest {
namespace {

const KMKCoordinate kHome{39.9087, 116.3975};  // the device profile's default position

// Neither type can be worked out from arguments, so callers name both. The pair hands back the
// service with its delegate already set, and the test keeps both alive through it.
template <class S, class D>
std::pair<std::shared_ptr<S>, std::shared_ptr<D>> Made() {
  auto s = std::make_shared<S>();
  auto d = std::make_shared<D>();
  s->setDelegate(d);
  return {s, d};
}

// The radius is left at the option's default, which the request test below sees as 1000.
std::shared_ptr<KMKNearbySearchOption> Nearby(const std::string& keyword, KMKCoordinate at = kHome) {
  auto o = std::make_shared<KMKNearbySearchOption>();
  o->keyword = keyword;
  o->setLocation(at);
  return o;
}

std::shared_ptr<KMKReverseGeoCodeOption> At(KMKCoordinate c) {
  auto o = std::make_shared<KMKReverseGeoCodeOption>();
  o->setReverseGeoPoint(c);
  return o;
}

class PoiSearchTest : public ServiceTest {};

TEST_F(PoiSearchTest, ChecksRefuseBeforeAnythingIsSentOrRemembered) {
  // Two services share the work: refusing has a delegate, so a failure wrongly reported would be
  // seen, while s has none and its accepted requests stay silent.
  auto [refusing, rd] = Made<KMKPoiSearch, PoiDelegate>();
  KMKPoiSearch s;  // without a delegate nothing comes back
  // Both texts are optional, so a row can tell an absent one from an empty one: an absent keyword
  // is refused by the service, an absent city is accepted.
  auto city = [](std::optional<std::string> kw, std::optional<std::string> c, int page = 0) {
    auto o = std::make_shared<KMKCitySearchOption>();
    o->keyword = std::move(kw);
    o->city = std::move(c);
    o->pageIndex = page;
    return o;
  };
  auto nearby = [](int radius, int page = 0) {
    // The keyword and the place are valid, so only the radius and the page decide the result.
    auto o = Nearby("咖啡");
    o->setRadius(radius);
    o->pageIndex = page;
    return o;
  };
  const std::string k99(99, 'k'), k100(100, 'k');
  struct Case {
    bool want;
    std::function<bool()> call;
  } cases[] = {
      {true, [&] { return s.poiSearchInCity(city(k99, "北京")); }},
      {false, [&] { return s.poiSearchInCity(city(k100, "北京")); }},
      {false, [&] { return s.poiSearchInCity(city(std::nullopt, "北京")); }},
      {true, [&] { return s.poiSearchInCity(city("咖啡", std::string(16, 'c'))); }},
      {false, [&] { return s.poiSearchInCity(city("咖啡", std::string(17, 'c'))); }},
      {true, [&] { return s.poiSearchInCity(city("咖啡", "一二三四五六七八九十一二三四五六")); }},  // 16 units
      {true, [&] { return s.poiSearchInCity(city("咖啡", std::nullopt)); }},
      {false, [&] { return s.poiSearchInCity(city("咖啡", "", -1)); }},
      {false, [&] { return s.poiSearchInCity(nullptr); }},
      {false, [&] { return s.poiSearchNearBy(nearby(0)); }},
      {true, [&] { return s.poiSearchNearBy(nearby(1)); }},
      {false, [&] { return s.poiSearchNearBy(nearby(1, -1)); }},
      {false, [&] { return s.poiSearchNearBy(nullptr); }},
      {false, [&] { return s.poiSearchInbounds(nullptr); }},
      {false, [&] {
         auto o = std::make_shared<KMKPoiDetailSearchOption>();
         return s.poiDetailSearch(o);  // empty uid
       }},
      {false, [&] { return s.poiDetailSearch(nullptr); }},
  };
  // The table has no labels, so the index in the message is what finds the row that failed.
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].want, cases[i].call()) << "case " << i;
  // An empty keyword passes the service and stops at the searcher.
  EXPECT_FALSE(s.poiSearchInCity(city("", "北京")));
  // Refused requests leave no kind behind: an engine failure then reports nothing.
  EXPECT_FALSE(refusing->poiSearchNearBy(nearby(0)));
  EXPECT_FALSE(refusing->poiSearchInCity(city("咖啡", std::string(17, 'c'))));
  EXPECT_FALSE(refusing->poiDetailSearch(std::make_shared<KMKPoiDetailSearchOption>()));
  // Three refused requests of different sorts came before this, and not one of them may have left
  // a kind for the failure to be reported under.
  refusing->onGetExceptionInfo(3);
  EXPECT_EQ(rd->calls(), 0u);
  // The page count rounds up: 10 places at 10 a page make 1 page, and 11 make 2. A page size of 0
  // must not lead to a division: it gives 1 page when there are places and 0 when there are none.
  EXPECT_EQ(KMKPoiSearch::getPageNum_withCount(0, 10), 0);
  EXPECT_EQ(KMKPoiSearch::getPageNum_withCount(1, 10), 1);
  EXPECT_EQ(KMKPoiSearch::getPageNum_withCount(10, 10), 1);
  EXPECT_EQ(KMKPoiSearch::getPageNum_withCount(11, 10), 2);
  EXPECT_EQ(KMKPoiSearch::getPageNum_withCount(5, 0), 1);
  EXPECT_EQ(KMKPoiSearch::getPageNum_withCount(0, 0), 0);
}

// Texts outside the engine's double-byte code page go out whole: the
// keyword of a place search and of a suggestion search, and a geocoded
// address.
TEST_F(PoiSearchTest, SearchTextsKeepEveryCharacter) {
  // The emoji lies outside the basic plane and takes two units in UTF-16, so it also shows whether
  // such a pair is kept together.
  const std::string texts[] = {"Café ß", "咖啡😀", "한국 카페", "€ 5", "ÆØÅ æøå"};
  KMKPoiSearch poi;
  size_t sent = 0;
  for (const std::string& t : texts) {
    ASSERT_TRUE(poi.poiSearchNearBy(Nearby(t)));
    // Each request has to reach the peer before the next search is made, or the next one could
    // cancel it. The count is cumulative, hence the increment.
    ASSERT_TRUE(WaitRequests("MAP_SEARCH_HOST", ++sent));
  }
  auto r = Sent("MAP_SEARCH_HOST");
  // One request for each text is needed before the index is shared between the two lists.
  ASSERT_EQ(r.size(), std::size(texts));
  for (size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ(r[i].queryParam("wd"), texts[i]) << r[i].target;
  KMKSuggestionSearch suggestion;
  auto o = std::make_shared<KMKSuggestionSearchOption>();
  // The two texts are joined, so one suggestion request covers accents and the emoji together.
  o->keyword = texts[0] + texts[1];
  ASSERT_TRUE(suggestion.suggestionSearch(o));
  ASSERT_TRUE(WaitRequests("MAP_SUGGESTION_HOST", 1));
  EXPECT_EQ(Sent("MAP_SUGGESTION_HOST")[0].queryParam("wd"), texts[0] + texts[1]) << Sent("MAP_SUGGESTION_HOST")[0].target;
}

TEST_F(PoiSearchTest, RequestsCarryBoundPlaceParametersLevelAndCity) {
  KMKPoiSearch s;  // one request at a time: a later one would cancel the earlier
  // The point (0, 0) is a valid centre for a nearby search, though the route checks refuse a zero
  // latitude in an unnamed point.
  auto origin = Nearby("咖啡", {0, 0});
  ASSERT_TRUE(s.poiSearchNearBy(origin));
  ASSERT_TRUE(WaitRequests("MAP_SEARCH_HOST", 1));
  auto inCity = std::make_shared<KMKCitySearchOption>();
  inCity->keyword = "咖啡";
  inCity->city = "北京";
  // Page and capacity get different values, so swapped parameters would be noticed.
  inCity->pageIndex = 2;
  inCity->pageCapacity = 7;
  ASSERT_TRUE(s.poiSearchInCity(inCity));
  ASSERT_TRUE(WaitRequests("MAP_SEARCH_HOST", 2));
  // The same option is sent again with only the city changed, so the difference in c comes from
  // the city alone.
  inCity->city = "";
  ASSERT_TRUE(s.poiSearchInCity(inCity));
  ASSERT_TRUE(WaitRequests("MAP_SEARCH_HOST", 3));
  auto bound = std::make_shared<KMKBoundSearchOption>();
  bound->keyword = "书店";
  bound->leftBottom = {39.90, 116.39};
  bound->rightTop = {39.91, 116.40};
  ASSERT_TRUE(s.poiSearchInbounds(bound));
  ASSERT_TRUE(WaitRequests("MAP_SEARCH_HOST", 4));
  auto r = Sent("MAP_SEARCH_HOST");
  const KMPoint c = GeoToMercator(KMPoint{0, 0});
  // Writes a box as left, bottom, right and top in whole map units. trunc cuts towards zero, which
  // matters for the negative corners around the origin: -1000.5 becomes -1000, where floor would
  // give -1001.
  auto corners = [](double l, double b, double rr, double t) {
    char s[128];
    std::snprintf(s, sizeof s, "(%lld,%lld;%lld,%lld)", (long long)std::trunc(l), (long long)std::trunc(b),
                  (long long)std::trunc(rr), (long long)std::trunc(t));
    return std::string(s);
  };
  // The three kinds of search differ in qt: bd2 for nearby, con for a city and bd for a bound.
  EXPECT_EQ(r[0].queryParam("qt"), "bd2");
  // The box reaches one radius from the centre in each direction, so it is twice the radius wide
  // and agrees with the distance parameter.
  EXPECT_EQ(r[0].queryParam("ar"), corners(c.x - 1000, c.y - 1000, c.x + 1000, c.y + 1000));
  EXPECT_EQ(r[0].queryParam("distance"), "1000");
  EXPECT_EQ(r[0].queryParam("center_rank"), "3");
  EXPECT_EQ(r[0].queryParam("l"), "12");
  EXPECT_EQ(r[1].queryParam("qt"), "con");
  EXPECT_EQ(r[1].queryParam("c"), "北京");
  EXPECT_EQ(r[1].queryParam("pn"), "2");
  EXPECT_EQ(r[1].queryParam("rn"), "7");
  EXPECT_EQ(r[2].queryParam("c"), "0");  // no city: city id 0
  EXPECT_EQ(r[3].queryParam("qt"), "bd");
  const KMPoint lb = GeoToMercator(KMPoint{116.39, 39.90}), rt = GeoToMercator(KMPoint{116.40, 39.91});
  EXPECT_EQ(r[3].queryParam("ar"), corners(lb.x, lb.y, rt.x, rt.y));
  EXPECT_EQ(r[3].queryParam("l"), "12");
}

TEST_F(PoiSearchTest, NearbyPlacesOfTheDefaultPositionAndPageCounts) {
  auto [s, d] = Made<KMKPoiSearch, PoiDelegate>();
  auto o = Nearby("咖啡");
  // With page 1 and a capacity of 3, the first three places are skipped, which is why the list
  // begins at the fourth.
  o->pageIndex = 1;
  o->setPageCapacity(3);
  ASSERT_TRUE(s->poiSearchNearBy(o));
  ASSERT_TRUE(WaitFor([&] { return d->calls() == 1; }));
  // call and r refer into the delegate's list. The second search adds to that list and may move
  // its elements, so neither is read after it.
  const auto& call = d->lists.at(0);
  ASSERT_EQ(call.code, 0);
  const KMKPoiResult& r = call.result;
  EXPECT_EQ(r.totalPoiNum, 12);
  // Twelve places give two pages of ten; counted by the capacity of 3 there would be four.
  EXPECT_EQ(r.pageNum, 2);  // pages of ten, whatever the capacity asked
  EXPECT_EQ(r.pageIndex, 1);
  EXPECT_TRUE(r.cityList.empty());
  ASSERT_EQ(r.poiInfoList.size(), 3u);  // places 4 to 6
  EXPECT_EQ(r.poiInfoList[0]->name, "正阳门");
  EXPECT_EQ(r.poiInfoList[2]->name, "南池子咖啡馆");
  EXPECT_EQ(Sent("MAP_SEARCH_HOST").at(0).queryParam("rn"), "3");
  EXPECT_EQ(Sent("MAP_SEARCH_HOST").at(0).queryParam("pn"), "1");
  o->pageIndex = 0;
  o->setPageCapacity(10);
  ASSERT_TRUE(s->poiSearchNearBy(o));
  ASSERT_TRUE(WaitFor([&] { return d->calls() == 2; }));
  const KMKPoiResult& page0 = d->lists.at(1).result;
  ASSERT_EQ(page0.poiInfoList.size(), 10u);
  const KMKPoiInfo& first = *page0.poiInfoList[0];
  EXPECT_EQ(first.name, "天安门");
  EXPECT_EQ(first.uid, "tam001");
  EXPECT_EQ(*first.city, "北京市");
  EXPECT_EQ(*first.phone, "010-65132255");
  // A value missing from the answer stays absent and does not become an empty text.
  EXPECT_FALSE(first.postcode);
  EXPECT_NEAR(first.pt.latitude, kHome.latitude, 1e-5);
  EXPECT_NEAR(first.pt.longitude, kHome.longitude, 1e-5);
  EXPECT_EQ(*page0.poiInfoList[2]->phone, "010-65252189");  // empty pieces skipped
  EXPECT_FALSE(page0.poiInfoList[1]->phone);
  // The wait above ends at the second call; draining the loop gives a repeated delivery the chance
  // to show before the count.
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(d->calls(), 2u);  // once each
}

TEST_F(PoiSearchTest, ListEdgesCityListsAndFailures) {
  auto [s, d] = Made<KMKPoiSearch, PoiDelegate>();
  // The peer's fixtures: places without "pois" ("无"), "total" 0 with one
  // place ("一"), and a city list ("城").
  ASSERT_TRUE(s->poiSearchNearBy(Nearby("无")));
  ASSERT_TRUE(WaitFor([&] { return d->calls() == 1; }));
  EXPECT_EQ(d->lists[0].code, 5);
  // The empty list in the next check comes from the default result that Call puts in, so nil is
  // what proves that no result was handed over.
  EXPECT_TRUE(d->lists[0].nil);
  EXPECT_TRUE(d->lists[0].result.poiInfoList.empty());
  ASSERT_TRUE(s->poiSearchNearBy(Nearby("一")));
  ASSERT_TRUE(WaitFor([&] { return d->calls() == 2; }));
  EXPECT_EQ(d->lists[1].code, 0);
  // The page count follows the reported total of 0, not the one place in the list, and that place
  // is still delivered.
  EXPECT_EQ(d->lists[1].result.pageNum, 0);
  EXPECT_EQ(d->lists[1].result.poiInfoList.size(), 1u);
  auto city = std::make_shared<KMKCitySearchOption>();
  city->keyword = "城";
  ASSERT_TRUE(s->poiSearchInCity(city));
  ASSERT_TRUE(WaitFor([&] { return d->calls() == 3; }));
  const KMKPoiResult& cities = d->lists[2].result;
  EXPECT_EQ(d->lists[2].code, 0);
  // An answer of cities is a success too: the places are empty and their total is 0, so a caller
  // has to look at cityList as well.
  ASSERT_EQ(cities.cityList.size(), 2u);
  EXPECT_EQ(cities.cityList[0]->city, "北京市");
  EXPECT_EQ(cities.cityList[1]->num, 3);
  EXPECT_EQ(cities.totalPoiNum, 0);
  EXPECT_TRUE(cities.poiInfoList.empty());
  // The gateway fails: 5 with no result.
  peer_->fault("MAP_SEARCH_HOST", "/", fqpeer::SearchModule::gatewayPage().once());
  ASSERT_TRUE(s->poiSearchNearBy(Nearby("咖啡")));
  ASSERT_TRUE(WaitFor([&] { return d->calls() == 4; }));
  EXPECT_EQ(d->lists[3].code, 5);
  // A city list after no list request is dropped.
  auto fresh = std::make_shared<KMKPoiSearch>();
  auto fd = std::make_shared<PoiDelegate>();
  fresh->setDelegate(fd);
  fresh->onCityListSearchResult(R"({"citys":[{"name":"北京市","num":1}]})");
  // The service has a delegate and the text is readable, so it is the missing request that makes
  // it drop the answer.
  EXPECT_EQ(fd->calls(), 0u);
}

TEST_F(PoiSearchTest, DelegateRegistrationSameTwiceAToBAndNil) {
  auto s = std::make_shared<KMKPoiSearch>();
  auto a = std::make_shared<PoiDelegate>(), b = std::make_shared<PoiDelegate>();
  s->setDelegate(a);
  // Setting the same delegate again must not add it twice, or each answer would arrive twice.
  s->setDelegate(a);
  ASSERT_TRUE(s->poiSearchNearBy(Nearby("咖啡")));
  ASSERT_TRUE(WaitFor([&] { return a->calls() == 1; }));
  // The wait stops at the first call, so the loop is drained before the exact count is checked.
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(a->calls(), 1u);  // listed once
  s->setDelegate(b);
  ASSERT_TRUE(s->poiSearchNearBy(Nearby("咖啡")));
  ASSERT_TRUE(WaitFor([&] { return b->calls() == 1; }));
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(b->calls(), 1u);
  // After the change the earlier delegate keeps its single call; the answer goes to the new one
  // only.
  EXPECT_EQ(a->calls(), 1u);
  s->setDelegate(nullptr);
  ASSERT_TRUE(s->poiSearchNearBy(Nearby("书店")));  // not one the control has kept
  // Two requests are enough for three searches, because the repeated 咖啡 search can be answered
  // from what the control has kept.
  ASSERT_TRUE(WaitRequests("MAP_SEARCH_HOST", 2));
  // There is no event to wait for when nothing should arrive, so the loop simply runs on for a
  // while after the request has gone out.
  RunLoop::main().runFor(200);
  EXPECT_EQ(b->calls(), 1u);
  EXPECT_FALSE(s->delegate());
}

TEST_F(PoiSearchTest, DetailsStatusLinesAndEngineFailure) {
  auto [s, d] = Made<KMKPoiSearch, PoiDelegate>();
  auto detail = [&](const std::string& uid) {
    auto o = std::make_shared<KMKPoiDetailSearchOption>();
    // The uid picks the peer's answer: sub101 is a station, and closed comes back with a status of
    // its own.
    o->poiUid = uid;
    return s->poiDetailSearch(o);
  };
  ASSERT_TRUE(detail("sub101"));
  ASSERT_TRUE(WaitFor([&] { return d->details.size() == 1; }));
  ASSERT_EQ(d->details[0].code, 0);
  const KMKPoiDetailResult& station = d->details[0].result;
  EXPECT_EQ(station.name, "天安门东站");
  EXPECT_EQ(station.shopHours, "05:10-23:15");
  ASSERT_TRUE(detail("closed"));  // status 2
  ASSERT_TRUE(WaitFor([&] { return d->details.size() == 2; }));
  // The request itself succeeded, but a status other than success in the answer is reported like
  // any failure, as 5 without a result.
  EXPECT_EQ(d->details[1].code, 5);
  EXPECT_TRUE(d->details[1].nil);  // a failure hands over no result
  EXPECT_FALSE(d->details[0].nil);
  // The fault is bound to the path of the detail service and used up by one request.
  peer_->fault("MAP_OPENAPI_HOST", "/sdkws/place/v2/detail", fqpeer::SearchModule::gatewayPage().once());
  ASSERT_TRUE(detail("tam001"));
  ASSERT_TRUE(WaitFor([&] { return d->details.size() == 3; }));
  EXPECT_EQ(d->details[2].code, 5);
  EXPECT_TRUE(d->lists.empty());  // a detail failure never reaches the list operation
}

class GeoCodeSearchTest : public ServiceTest {};

TEST_F(GeoCodeSearchTest, ReverseGeocodingOfTheDefaultPosition) {
  auto [s, d] = Made<KMKGeoCodeSearch, GeoDelegate>();
  ASSERT_TRUE(s->reverseGeoCode(At(kHome)));
  ASSERT_TRUE(WaitFor([&] { return d->calls() == 1; }));
  ASSERT_EQ(d->reverse[0].code, 0);
  const KMKReverseGeoCodeResult& r = d->reverse[0].result;
  EXPECT_EQ(r.address, "北京市东城区东长安街1号");
  EXPECT_EQ(r.addressDetail.province, "北京市");
  EXPECT_EQ(r.addressDetail.district, "东城区");
  EXPECT_EQ(r.addressDetail.streetName, "东长安街");
  EXPECT_EQ(r.addressDetail.streetNumber, "1号");
  EXPECT_NEAR(r.location.latitude, kHome.latitude, 1e-4);
  ASSERT_EQ(r.poiList.size(), 3u);
  EXPECT_EQ(r.poiList[0]->name, "天安门");
  // City, postcode and phone are optional on a place, and the asserted list size makes the indexes
  // valid before they are read.
  EXPECT_EQ(*r.poiList[0]->city, "北京市");
  EXPECT_EQ(*r.poiList[0]->postcode, "100006");
  EXPECT_EQ(*r.poiList[0]->phone, "01065132255");
  EXPECT_EQ(*r.poiList[2]->phone, "010-65252189");
  EXPECT_FALSE(r.poiList[1]->phone);
  const KMPoint sent = GeoToMercator(KMPoint{kHome.longitude, kHome.latitude});
  auto req = Sent("MAP_OPENAPI_HOST");
  ASSERT_EQ(req.size(), 1u);
  // The point is sent in map units, x and y apart, each with its fraction cut off.
  EXPECT_EQ(req[0].queryParam("x"), std::to_string(int(sent.x)));
  EXPECT_EQ(req[0].queryParam("y"), std::to_string(int(sent.y)));
}

TEST_F(GeoCodeSearchTest, AnswersWithoutPartsAndForwardGeocoding) {
  auto [s, d] = Made<KMKGeoCodeSearch, GeoDelegate>();
  // Replaces the peer's answer to reverse geocoding with one that has an address but no parts; the
  // fields must then be empty texts.
  module_->put("rgc", "", SearchFixture("rgc/no-detail.json"));
  ASSERT_TRUE(s->reverseGeoCode(At(kHome)));
  ASSERT_TRUE(WaitFor([&] { return d->reverse.size() == 1; }));
  ASSERT_EQ(d->reverse[0].code, 0);
  EXPECT_EQ(d->reverse[0].result.address, "北京市东城区");
  EXPECT_EQ(d->reverse[0].result.addressDetail.province, "");  // no parts in the answer
  EXPECT_TRUE(d->reverse[0].result.poiList.empty());
  // Cleared so that the direct answers below start at index 0. The counts in this test are
  // therefore not the number of all calls.
  d->reverse.clear();
  // Straight from the searcher: answers of the engine's result bundles.
  s->onReverseGEOSearchResult(R"({"address":"某地"})");
  s->onReverseGEOSearchResult("not json");
  s->onGeocodeSearchResult(R"({"error":-1})");
  s->onGeocodeSearchResult(R"({"error":0,"addr":"东长安街1号","x":"","y":""})");
  s->onGeocodeSearchResult("<html>busy</html>");
  // The direct calls deliver before they return, so both counts can be read at once: two reverse
  // answers and three forward ones.
  ASSERT_EQ(d->reverse.size(), 2u);
  EXPECT_EQ(d->reverse[0].code, 0);
  EXPECT_EQ(d->reverse[0].result.address, "某地");
  EXPECT_EQ(d->reverse[0].result.addressDetail.city, "");
  EXPECT_TRUE(d->reverse[0].result.poiList.empty());
  EXPECT_TRUE(d->reverse[1].nil);
  EXPECT_EQ(d->reverse[1].code, 5);  // not JSON: no address at map point (0, 0)
  ASSERT_EQ(d->geo.size(), 3u);
  // An error in the text and a text that is no JSON both end as 5; only the middle answer is a
  // success.
  EXPECT_EQ(d->geo[0].code, 5);
  EXPECT_TRUE(d->geo[0].nil);
  EXPECT_EQ(d->geo[1].code, 0);
  // Empty x and y are read as 0, so the place is the map point (0, 0). The expected latitude is
  // worked out by converting that point back, not by writing 0.
  const KMPoint origin = MercatorToGeo(KMPoint{0, 0});
  EXPECT_DOUBLE_EQ(d->geo[1].result.location.latitude, origin.y);
  EXPECT_EQ(d->geo[2].code, 5);
  // On the peer: the forward answer.
  auto o = std::make_shared<KMKGeoCodeSearchOption>();
  ASSERT_TRUE(s->geoCode(o));  // empty texts pass
  // The fourth forward answer: three came from the direct calls and this one from the peer.
  ASSERT_TRUE(WaitFor([&] { return d->geo.size() == 4; }));
  EXPECT_EQ(d->geo[3].code, 0);
  EXPECT_EQ(d->geo[3].result.address, "东直门大街1号");
  // Only an absent address is refused; the empty one passed just above.
  o->address = std::nullopt;
  EXPECT_FALSE(s->geoCode(o));
  EXPECT_FALSE(s->reverseGeoCode(nullptr));
}

TEST_F(GeoCodeSearchTest, EngineFailureGoesToTheLastRequestsKind) {
  auto [s, d] = Made<KMKGeoCodeSearch, GeoDelegate>();
  s->onGetExceptionInfo(3);  // before any request: nothing
  EXPECT_EQ(d->calls(), 0u);
  // These faults are not limited to one use, so each request below fails whatever their order at
  // the peer.
  peer_->fault("MAP_OPENAPI_HOST", "/api", fqpeer::SearchModule::gatewayPage());
  peer_->fault("MAP_SEARCH_HOST", "/", fqpeer::SearchModule::gatewayPage());
  ASSERT_TRUE(s->reverseGeoCode(At(kHome)));
  auto o = std::make_shared<KMKGeoCodeSearchOption>();
  o->address = "东长安街1号";
  o->city = "北京";
  ASSERT_TRUE(s->geoCode(o));
  // Both requests go out before the loop runs, so the geocoding kind is already remembered when
  // the first failure arrives. Both failures are then reported as geocoding: two entries there and
  // none under reverse.
  ASSERT_TRUE(WaitFor([&] { return d->calls() >= 2; }));
  RunLoop::main().runUntilIdle();
  EXPECT_TRUE(d->reverse.empty());
  ASSERT_EQ(d->geo.size(), 2u);
  EXPECT_EQ(d->geo[0].code, 5);
  EXPECT_EQ(d->geo[1].code, 5);
  // A delegate that takes only reverse answers hears nothing of geocoding.
  d->takesGeo = false;
  // The text would be a valid answer, so the unchanged count shows that the service asks the
  // delegate before it calls.
  s->onGeocodeSearchResult(R"({"addr":"x"})");
  EXPECT_EQ(d->geo.size(), 2u);
}

class SuggestionSearchTest : public ServiceTest {};

TEST_F(SuggestionSearchTest, ChecksCityAndAnswers) {
  auto [s, d] = Made<KMKSuggestionSearch, SuggestionDelegate>();
  // The default city is an empty text and not an absent one. The two are sent differently, as the
  // cid checks below show.
  auto option = [](std::optional<std::string> kw, std::optional<std::string> city = std::string()) {
    auto o = std::make_shared<KMKSuggestionSearchOption>();
    o->keyword = std::move(kw);
    o->cityname = std::move(city);
    return o;
  };
  EXPECT_FALSE(s->suggestionSearch(std::make_shared<KMKSuggestionSearchOption>()));  // the default: empty
  EXPECT_FALSE(s->suggestionSearch(option(std::string(100, 'k'))));
  EXPECT_FALSE(s->suggestionSearch(option("   ")));  // refused by the searcher
  EXPECT_FALSE(s->suggestionSearch(nullptr));
  // 99 characters are the most a keyword may have; the 100 above were refused.
  ASSERT_TRUE(s->suggestionSearch(option(std::string(99, 'k'))));
  ASSERT_TRUE(WaitFor([&] { return d->calls.size() == 1; }));
  ASSERT_TRUE(s->suggestionSearch(option("咖啡", std::nullopt)));
  ASSERT_TRUE(WaitRequests("MAP_SUGGESTION_HOST", 2));
  auto r = Sent("MAP_SUGGESTION_HOST");
  // An empty city sends an empty cid, while an absent one sends 1.
  EXPECT_EQ(r[0].queryParam("cid"), "");
  EXPECT_EQ(r[1].queryParam("cid"), "1");
  ASSERT_TRUE(WaitFor([&] { return d->calls.size() == 2; }));
  const auto& answer = d->calls[1];
  ASSERT_EQ(answer.code, 0);
  EXPECT_EQ(answer.result.keyList, (std::vector<std::string>{"星光咖啡", "咖啡路", "咖啡之家"}));
  EXPECT_EQ(answer.result.cityList.size(), 3u);
  EXPECT_EQ(answer.result.districtList[0], "东城区");
  // Unequal lists and lists without names.
  s->onGetSuggestionSearchResult(std::string(R"({"poiname":["a"],"cityid":["1","2"]})"));
  s->onGetSuggestionSearchResult(std::string(R"({"cityname":["北京市"]})"));
  s->onGetSuggestionSearchResult(std::nullopt);
  s->onGetSuggestionSearchResult(std::string(R"({"poiname":["a","b"],"districtname":["d","e"]})"));
  // Four direct answers join the two from the peer, so the indexes 2 to 5 follow the order of the
  // calls above.
  ASSERT_EQ(d->calls.size(), 6u);
  // One name against two city ids: the lists do not match, and the whole answer is refused instead
  // of being cut to the shorter one.
  EXPECT_EQ(d->calls[2].code, 5);
  EXPECT_EQ(d->calls[3].code, 5);
  EXPECT_EQ(d->calls[4].code, 5);
  EXPECT_EQ(d->calls[5].code, 0);
  // A list that is missing altogether is filled with empty texts up to the number of names, so one
  // index serves all three lists.
  EXPECT_EQ(d->calls[5].result.cityList, (std::vector<std::string>{"", ""}));  // aligned
  EXPECT_EQ(d->calls[5].result.districtList, (std::vector<std::string>{"d", "e"}));
  // An engine failure is reported once a request was made.
  KMKSuggestionSearch fresh;
  // fresh has not searched yet, so it has no request to report a failure for; s has, and the same
  // call there gives 5.
  auto fd = std::make_shared<SuggestionDelegate>();
  fresh.setDelegate(fd);
  fresh.onGetExceptionInfo(3);
  EXPECT_TRUE(fd->calls.empty());
  s->onGetExceptionInfo(3);
  EXPECT_EQ(d->calls.back().code, 5);
  // Locals are destroyed in reverse order, fd before fresh, so the delegate is taken off first.
  fresh.setDelegate(nullptr);
}

class ShareURLSearchTest : public ServiceTest {};

TEST_F(ShareURLSearchTest, KindOfTheLastRequestEmptyLinksAndFailures) {
  auto [s, d] = Made<KMKShareURLSearch, ShareDelegate>();
  s->onGetShortUrlResult(std::string("http://early"));  // before any request: dropped
  EXPECT_TRUE(d->calls.empty());
  auto page = std::make_shared<KMKPoiDetailShareURLOption>();
  EXPECT_FALSE(s->requestPoiDetailShareURL(page));  // an empty uid passes the service; the engine refuses it
  page->uid = "tam001";
  ASSERT_TRUE(s->requestPoiDetailShareURL(page));
  ASSERT_TRUE(WaitFor([&] { return d->calls.size() == 1; }));
  EXPECT_EQ(d->calls[0].op, "poi");
  EXPECT_EQ(d->calls[0].code, 0);
  // Searching backwards from position 0 can match only at the start, so this checks that the link
  // begins with the address of the peer's short link host.
  EXPECT_EQ(d->calls[0].result.url.rfind(peer_->baseURL("MAP_SHORTURL_HOST"), 0), 0u);
  auto here = std::make_shared<KMKLocationShareURLOption>();
  here->location = kHome;
  here->name = "天安门";
  ASSERT_TRUE(s->requestLocationShareURL(here));
  ASSERT_TRUE(WaitFor([&] { return d->calls.size() == 2; }));
  EXPECT_EQ(d->calls[1].op, "location");
  const KMPoint m = GeoToMercator(KMPoint{kHome.longitude, kHome.latitude});
  auto req = Sent("MAP_SHARE_HOST");
  ASSERT_EQ(req.size(), 1u);
  // The position is sent as x and y joined by a bar, longitude first and without fractions.
  EXPECT_EQ(req[0].queryParam("geo"), std::to_string(int(m.x)) + "|" + std::to_string(int(m.y)));
  // A page answer arriving after a position request goes to the position operation.
  s->onGetShortUrlResult(std::string("http://late"));
  EXPECT_EQ(d->calls[2].op, "location");
  EXPECT_EQ(d->calls[2].result.url, "http://late");
  s->onGetShortUrlResult(std::string());
  s->onGetShortUrlResult(std::nullopt);
  // An empty link and an absent one are treated alike, as no result.
  EXPECT_EQ(d->calls[3].code, 5);
  EXPECT_EQ(d->calls[4].code, 5);
  d->takesLocation = false;
  s->onGetShortUrlResult(std::string("http://x"));
  // The link is usable, but the delegate no longer takes position answers, so the count stays at
  // 5.
  EXPECT_EQ(d->calls.size(), 5u);
  // Switched on again, as the failure below is reported through the same operation and would
  // otherwise go unseen.
  d->takesLocation = true;
  peer_->fault("MAP_SHARE_HOST", "/ps", fqpeer::SearchModule::gatewayPage().once());
  ASSERT_TRUE(s->requestLocationShareURL(here));
  // A failed request is answered: no URL, "no result".
  ASSERT_TRUE(WaitFor([&] { return d->calls.size() == 6; }));
  EXPECT_EQ(d->calls[5].op, "location");
  EXPECT_EQ(d->calls[5].code, 5);
  EXPECT_TRUE(d->calls[5].result.url.empty());
  // The snippet is optional in type only: without a value the request is refused, though the
  // default was accepted above.
  here->snippet = std::nullopt;
  EXPECT_FALSE(s->requestLocationShareURL(here));
  page->uid = std::nullopt;
  EXPECT_FALSE(s->requestPoiDetailShareURL(page));
}

class DispatchTest : public ServiceTest {};

TEST_F(DispatchTest, ServicesSearchingAtOnceGetOnlyTheirOwnAnswersOnce) {
  auto [geo, gd] = Made<KMKGeoCodeSearch, GeoDelegate>();
  auto [poi, pd] = Made<KMKPoiSearch, PoiDelegate>();
  auto [other, od] = Made<KMKPoiSearch, PoiDelegate>();
  ASSERT_TRUE(geo->reverseGeoCode(At(kHome)));
  ASSERT_TRUE(poi->poiSearchNearBy(Nearby("咖啡")));
  ASSERT_TRUE(other->poiSearchNearBy(Nearby("咖啡")));
  // The delegate goes before the service, so od must hear nothing even if the peer still answers
  // that request.
  other->setDelegate(nullptr);
  other.reset();  // released while the others wait
  // Only the two remaining services are waited for; the released one must not hold up or take
  // their answers.
  ASSERT_TRUE(WaitFor([&] { return gd->calls() == 1 && pd->calls() == 1; }));
  // Extra time for a second delivery or a stray answer to show, since the condition above is met
  // by the first ones.
  RunLoop::main().runFor(200);
  EXPECT_EQ(gd->calls(), 1u);
  EXPECT_EQ(pd->calls(), 1u);
  EXPECT_TRUE(od->lists.empty());
  EXPECT_EQ(gd->reverse[0].code, 0);
  EXPECT_EQ(pd->lists[0].code, 0);
}

TEST_F(DispatchTest, ADroppedServiceStillAnswersThenGoesWithItsSearcher) {
  auto d = std::make_shared<GeoDelegate>();
  // Counts are compared with this starting value, so the test does not depend on how many
  // searchers exist already.
  const int before = Searcher::LiveCount();
  {
    auto s = std::make_shared<KMKGeoCodeSearch>();
    s->setDelegate(d);
    // From here the open request keeps the service alive, although the only pointer held by the
    // test goes at the end of the block.
    ASSERT_TRUE(s->reverseGeoCode(At(kHome)));
    EXPECT_EQ(Searcher::LiveCount(), before + 1);
  }  // the caller lets it go at once
  ASSERT_TRUE(WaitFor([&] { return d->calls() == 1; }));
  EXPECT_EQ(d->reverse[0].code, 0);
  // The loop is drained before the count, so that whatever the answer left to do, the release
  // included, is finished.
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(Searcher::LiveCount(), before);  // answered: the service and its searcher are gone
  // Only the test's own pointer is left. A service that was still alive, or had not let go of its
  // delegate, would raise the count.
  EXPECT_EQ(d.use_count(), 1);              // and it let its delegate go
  {
    auto s = std::make_shared<KMKGeoCodeSearch>();
    // The contrast to the first block: with no request open, nothing keeps the service, and a
    // delegate alone must not do so.
    s->setDelegate(d);  // kept by nobody, nothing asked
  }
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(Searcher::LiveCount(), before);
}

}  // namespace
}  // namespace searchtest
