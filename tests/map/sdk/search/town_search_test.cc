// The public searches on the peer's answers about the demo town: places
// around the default position within the asked radius nearest first, page
// by page; the road and district of a position; a place's details by uid;
// suggestions for a typed prefix. Expectations are worked out from the
// town's description with the great-circle distance written out here.
#include "tests/map/sdk/search/search_test_support.h"

#include <cmath>

#include "tools/peer/town.h"

namespace searchtest {
namespace {

const KMKCoordinate kHome{39.9087, 116.3975};  // the device profile's default position

// Metres between two positions on the service's sphere.
double Metres(double lat1, double lon1, double lat2, double lon2) {
  const double r = 3.14159265358979323846 / 180;
  double c = std::sin(lat1 * r) * std::sin(lat2 * r) + std::cos(lat1 * r) * std::cos(lat2 * r) * std::cos((lon2 - lon1) * r);
  return std::acos(std::fmin(1, std::fmax(-1, c))) * 6370996.81;
}

class TownSearchTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    fqpeer::Fixtures own({std::string(FQ_SOURCE_ROOT) + "/tests/tools/peer/town_data"});
    auto town = fqpeer::Town::load(own);
    ASSERT_TRUE(town);
    town_ = std::make_shared<const fqpeer::Town>(std::move(*town));
    module_->setTown(town_);
  }
  std::shared_ptr<const fqpeer::Town> town_;
};

TEST_F(TownSearchTest, NearbyPlacesLieWithinTheRadiusNearestFirstPageByPage) {
  struct Case {
    std::string keyword;
    int radius;
  } cases[] = {{"咖啡", 2000}, {"咖啡", 300}, {"书店", 4000}, {"景点", 4000}, {"医院", 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword + " " + std::to_string(c.radius));
    // What the town holds: matching places within the radius by distance.
    std::vector<std::pair<double, std::string>> want;
    for (const auto& p : town_->places) {
      double d = Metres(kHome.latitude, kHome.longitude, p.point.lat, p.point.lon);
      bool named = p.name.find(c.keyword) != std::string::npos || p.tag.find(c.keyword) != std::string::npos ||
                   (c.keyword == "景点" && p.category == "park");
      if (named && d <= c.radius) want.emplace_back(d, p.uid);
    }
    std::sort(want.begin(), want.end());
    auto s = std::make_shared<KMKPoiSearch>();
    auto d = std::make_shared<PoiDelegate>();
    s->setDelegate(d);
    std::vector<std::string> got;
    for (int page = 0; page < 3; ++page) {
      auto o = std::make_shared<KMKNearbySearchOption>();
      o->keyword = c.keyword;
      o->setLocation(kHome);
      o->setRadius(c.radius);
      o->setPageCapacity(2);
      o->pageIndex = page;
      size_t before = d->lists.size();
      ASSERT_TRUE(s->poiSearchNearBy(o));
      ASSERT_TRUE(WaitFor([&] { return d->lists.size() > before; }));
      const auto& call = d->lists.back();
      if (want.size() <= size_t(2 * page)) {
        EXPECT_NE(0, call.code);  // past the last page: nothing found
        break;
      }
      ASSERT_EQ(0, call.code);
      EXPECT_EQ(int(want.size()), call.result.totalPoiNum);
      for (const auto& info : call.result.poiInfoList) {
        got.push_back(info->uid);
        const auto* place = town_->place(info->uid);
        ASSERT_TRUE(place) << info->uid;
        EXPECT_EQ(place->name, info->name);
        EXPECT_EQ(place->address, info->address);
        EXPECT_NEAR(place->point.lat, info->pt.latitude, 2e-5);  // the point text holds centimetres
        EXPECT_NEAR(place->point.lon, info->pt.longitude, 2e-5);
        EXPECT_EQ("北京市", info->city.value_or(""));
      }
    }
    std::vector<std::string> wantUids;
    for (auto& w : want) wantUids.push_back(w.second);
    EXPECT_EQ(wantUids, got);
  }
}

TEST_F(TownSearchTest, ReverseGeocodingNamesTheRoadTheDistrictAndThePlacesAround) {
  struct Case {
    KMKCoordinate at;
    std::string street, district;
  } cases[] = {
      {{39.9087, 116.3900}, "长安街", "西城区"},      // on the main road west of the centre
      {{39.9100, 116.4200}, "环城路", "东城区"},      // on the ring's east side
      {{39.9180, 116.3976}, "南北大街", "东城区"},    // just east of the north-south road
      {{39.9151, 116.4050}, "Maple Street", "东城区"},
  };
  auto [s, d] = std::make_pair(std::make_shared<KMKGeoCodeSearch>(), std::make_shared<GeoDelegate>());
  s->setDelegate(d);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.street);
    size_t before = d->reverse.size();
    auto o = std::make_shared<KMKReverseGeoCodeOption>();
    o->setReverseGeoPoint(c.at);
    ASSERT_TRUE(s->reverseGeoCode(o));
    ASSERT_TRUE(WaitFor([&] { return d->reverse.size() > before; }));
    const auto& r = d->reverse.back();
    ASSERT_EQ(0, r.code);
    EXPECT_EQ(c.street, r.result.addressDetail.streetName);
    EXPECT_EQ(c.district, r.result.addressDetail.district);
    EXPECT_EQ("北京市", r.result.addressDetail.city);
    EXPECT_NE(std::string::npos, r.result.address.find(c.street + r.result.addressDetail.streetNumber));
    EXPECT_NE(std::string::npos, r.result.addressDetail.streetNumber.find("号"));
    EXPECT_NEAR(c.at.latitude, r.result.location.latitude, 1e-4);
    EXPECT_NEAR(c.at.longitude, r.result.location.longitude, 1e-4);
    // The places within 500 metres, nearest first.
    std::vector<std::pair<double, std::string>> want;
    for (const auto& p : town_->places) {
      double m = Metres(c.at.latitude, c.at.longitude, p.point.lat, p.point.lon);
      if (m <= 500) want.emplace_back(m, p.uid);
    }
    std::sort(want.begin(), want.end());
    ASSERT_EQ(want.size(), r.result.poiList.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(want[i].second, r.result.poiList[i]->uid);
  }
  // A position outside the town: the service's default answer.
  size_t before = d->reverse.size();
  auto far = std::make_shared<KMKReverseGeoCodeOption>();
  far->setReverseGeoPoint({31.23, 121.47});
  ASSERT_TRUE(s->reverseGeoCode(far));
  ASSERT_TRUE(WaitFor([&] { return d->reverse.size() > before; }));
  EXPECT_NE("长安街", d->reverse.back().result.addressDetail.streetName);
}

TEST_F(TownSearchTest, DetailsByUidAndSuggestionsForAPrefix) {
  auto s = std::make_shared<KMKPoiSearch>();
  auto d = std::make_shared<PoiDelegate>();
  s->setDelegate(d);
  for (const auto& place : town_->places) {
    auto o = std::make_shared<KMKPoiDetailSearchOption>();
    o->poiUid = place.uid;
    size_t before = d->details.size();
    ASSERT_TRUE(s->poiDetailSearch(o));
    ASSERT_TRUE(WaitFor([&] { return d->details.size() > before; }));
    const auto& r = d->details.back();
    ASSERT_EQ(0, r.code) << place.uid;
    EXPECT_EQ(place.uid, r.result.uid);
    EXPECT_EQ(place.name, r.result.name);
    EXPECT_EQ(place.address, r.result.address);
    EXPECT_EQ(place.tag, r.result.tag);
    EXPECT_EQ(place.tel, r.result.phone);
    EXPECT_DOUBLE_EQ(place.point.lat, r.result.pt.latitude);
    EXPECT_DOUBLE_EQ(place.point.lon, r.result.pt.longitude);
  }

  auto su = std::make_shared<KMKSuggestionSearch>();
  auto sd = std::make_shared<SuggestionDelegate>();
  su->setDelegate(sd);
  struct Case {
    std::string prefix;
    std::vector<std::string> keys;  // in the answer's order
  } cases[] = {
      // Names starting with the prefix first, nearest the centre first (a road
      // by its middle point), then those holding it.
      {"长安", {"长安街", "长安咖啡", "长安书店"}},
      {"咖啡", {"长安咖啡", "湖畔咖啡", "北门咖啡", "远郊咖啡"}},
      {"Maple", {"Maple Street"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    auto o = std::make_shared<KMKSuggestionSearchOption>();
    o->keyword = c.prefix;
    size_t before = sd->calls.size();
    ASSERT_TRUE(su->suggestionSearch(o));
    ASSERT_TRUE(WaitFor([&] { return sd->calls.size() > before; }));
    ASSERT_EQ(0, sd->calls.back().code);
    EXPECT_EQ(c.keys, sd->calls.back().result.keyList);
    for (const std::string& city : sd->calls.back().result.cityList) EXPECT_EQ("北京市", city);
  }
}

}  // namespace
}  // namespace searchtest
