// The public searches on the peer's answers about the demo town: places
// around the default position within the asked radius nearest first, page
// by page; the road and district of a position; a place's details by uid;
// suggestions for a typed prefix. Expectations are worked out from the
// town's description with the great-circle distance written out here.
#include "tests/map/sdk/search/search_test_support.h"

#include <cmath>
#include <optional>
#include <set>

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
    auto town = fqpeer::Town::load(fqpeer::Fixtures({Folder()}));
    ASSERT_TRUE(town);
    town_ = std::make_shared<const fqpeer::Town>(std::move(*town));
    module_->setTown(town_);
  }

  // The fixture folder of the town: a small one of the test's own.
  virtual std::string Folder() { return std::string(FQ_SOURCE_ROOT) + "/tests/tools/peer/town_data"; }

  // A nearby search of every page: the town's places the keyword names
  // (name, tag, or parks and squares for "景点") within the radius, nearest first.
  void CheckNearby(KMKCoordinate at, const std::string& keyword, int radius, int perPage) {
    SCOPED_TRACE(keyword + " " + std::to_string(radius));
    std::vector<std::pair<double, std::string>> want;
    for (const auto& p : town_->places) {
      double d = Metres(at.latitude, at.longitude, p.point.lat, p.point.lon);
      bool named = p.name.find(keyword) != std::string::npos || p.tag.find(keyword) != std::string::npos ||
                   (keyword == "景点" && (p.category == "park" || p.category == "square"));
      if (named && d <= radius) want.emplace_back(d, p.uid);
    }
    std::sort(want.begin(), want.end());
    auto s = std::make_shared<KMKPoiSearch>();
    auto d = std::make_shared<PoiDelegate>();
    s->setDelegate(d);
    std::vector<std::string> got;
    for (int page = 0; page <= int(want.size()) / perPage; ++page) {
      auto o = std::make_shared<KMKNearbySearchOption>();
      o->keyword = keyword;
      o->setLocation(at);
      o->setRadius(radius);
      o->setPageCapacity(perPage);
      o->pageIndex = page;
      size_t before = d->lists.size();
      ASSERT_TRUE(s->poiSearchNearBy(o));
      ASSERT_TRUE(WaitFor([&] { return d->lists.size() > before; }));
      const auto& call = d->lists.back();
      if (want.size() <= size_t(perPage * page)) {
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
        EXPECT_EQ(town_->cityName, info->city.value_or(""));
      }
    }
    std::vector<std::string> wantUids;
    for (auto& w : want) wantUids.push_back(w.second);
    EXPECT_EQ(wantUids, got);
  }

  // The reverse geocoding of a position.
  Call<KMKReverseGeoCodeResult> Reverse(KMKCoordinate at) {
    auto s = std::make_shared<KMKGeoCodeSearch>();
    auto d = std::make_shared<GeoDelegate>();
    s->setDelegate(d);
    auto o = std::make_shared<KMKReverseGeoCodeOption>();
    o->setReverseGeoPoint(at);
    EXPECT_TRUE(s->reverseGeoCode(o));
    EXPECT_TRUE(WaitFor([&] { return !d->reverse.empty(); }));
    return d->reverse.empty() ? Call<KMKReverseGeoCodeResult>{"none", {}, -1} : d->reverse.back();
  }

  std::shared_ptr<const fqpeer::Town> town_;
};

TEST_F(TownSearchTest, NearbyPlacesLieWithinTheRadiusNearestFirstPageByPage) {
  struct Case {
    std::string keyword;
    int radius;
  } cases[] = {{"咖啡", 2000}, {"咖啡", 300}, {"书店", 4000}, {"景点", 4000}, {"医院", 1000}};
  for (const Case& c : cases) CheckNearby(kHome, c.keyword, c.radius, 2);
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
    EXPECT_EQ(town_->cityName, r.result.addressDetail.city);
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
    for (const std::string& city : sd->calls.back().result.cityList) EXPECT_EQ(town_->cityName, city);
  }
}

// The repository's town, as the program's embedded peer serves it.
class RepositoryTownSearchTest : public TownSearchTest {
 protected:
  std::string Folder() override { return fqpeer::Peer::repositoryDataDir(); }
};

TEST_F(RepositoryTownSearchTest, NearbyAroundTheCentreAndTheRoadOfEveryMainRoad) {
  const KMKCoordinate centre{town_->center.lat, town_->center.lon};
  std::set<std::string> tags;
  for (const auto& p : town_->places) tags.insert(p.tag);
  ASSERT_GE(tags.size(), 5u);
  for (const std::string& tag : tags) CheckNearby(centre, tag, 3000, 5);
  CheckNearby(centre, "景点", 4000, 5);
  // A point of each main and ring road 30 metres or more from any other
  // road reverse geocodes to that road, in the district holding it.
  int checked = 0;
  for (const auto& road : town_->roads) {
    if (road.kind != "main" && road.kind != "ring") continue;
    std::optional<fqpeer::TownPoint> at;
    for (size_t i = 0; i + 1 < road.points.size() && !at; ++i)
      for (int k = 1; k < 8 && !at; ++k) {
        const fqpeer::TownPoint p{road.points[i].lon + (road.points[i + 1].lon - road.points[i].lon) * k / 8,
                                  road.points[i].lat + (road.points[i + 1].lat - road.points[i].lat) * k / 8};
        bool alone = true;
        for (const auto& other : town_->roads) {
          double metres = 0;
          fqpeer::TownNearestOnLine(other.points, p, &metres);
          alone &= &other == &road || other.name == road.name || metres > 30;
        }
        if (alone) at = p;
      }
    if (!at) continue;
    SCOPED_TRACE(road.name);
    auto r = Reverse({at->lat, at->lon});
    ASSERT_EQ(0, r.code);
    EXPECT_EQ(road.name, r.result.addressDetail.streetName);
    // Roads may part districts: the district holding the position as asked.
    const auto* district = town_->districtAt({r.result.location.longitude, r.result.location.latitude});
    EXPECT_EQ(district ? district->name : "", r.result.addressDetail.district);
    ++checked;
  }
  EXPECT_GE(checked, 3);
}

}  // namespace
}  // namespace searchtest
