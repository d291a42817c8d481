// The kit's route, geocoding, bus line and cloud searches on the peer's
// answers about the demo town, read back through the kit: addresses found
// by name land on their road (reverse geocoding names it again); driving and
// walking routes follow the town's roads step by step and their length is
// the sum of their steps; the policies give the quickest and the shortest
// route; names several places hold give the choices; transit rides the
// town's lines between their stops; a line's details and the cloud table of
// the town's places. Expectations come from the town's description.
#include <random>
#include <set>

#include "platform/foundation/settings.h"
#include "tests/map/sdk/search/route_test_support.h"
#include "tools/peer/town.h"
#include "tools/peer/town_cloud.h"

namespace routetest {
namespace {

using searchtest::GeoDelegate;
using searchtest::ServiceTest;

constexpr double kUnit = 1.0;  // metres: a whole map unit and the rounding of the kit's points

// The two types order their fields differently: a TownPoint is built as longitude then latitude, a
// KMKCoordinate as latitude then longitude (see AtPoint). Converting here keeps that swap in one
// place.
fqpeer::TownPoint Geo(KMKCoordinate c) { return {c.longitude, c.latitude}; }
// Map points are turned back into degrees first, so both overloads give points that TownDistance
// can compare with the town's own.
fqpeer::TownPoint Geo(KMKMapPoint p) { return Geo(KMKCoordinateForMapPoint(p)); }

// The same Town object answers the kit's requests through module_ and supplies the expected
// values, so the tests compare what comes back through the kit with the data it was made from.
class TownRoutesSearchTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    auto town = fqpeer::Town::load(fqpeer::Fixtures({std::string(FQ_SOURCE_ROOT) + "/tools/peer/data"}));
    ASSERT_TRUE(town);
    town_ = std::make_shared<const fqpeer::Town>(std::move(*town));
    module_->setTown(town_);
    routes_ = std::make_shared<KMKRouteSearch>();
    routeDelegate_ = std::make_shared<RouteDelegate>();
    routes_->setDelegate(routeDelegate_);
  }
  void TearDown() override {
    // Detached before the base class tears down, so the search has no delegate to report to while
    // the rest is taken apart.
    routes_->setDelegate(nullptr);
    ServiceTest::TearDown();
  }

  // Metres from a point to the nearest of the town's roads (of a name).
  double OffRoad(fqpeer::TownPoint p, const std::string& name = "") const {
    // Starting from infinity makes a name that matches no road fail the callers' upper bounds
    // instead of passing them with 0.
    double best = INFINITY;
    for (const auto& r : town_->roads) {
      if (!name.empty() && r.name != name) continue;
      double d = 0;
      // Only the distance written through the last argument is used; the nearest point itself is
      // dropped.
      fqpeer::TownNearestOnLine(r.points, p, &d);
      best = std::min(best, d);
    }
    return best;
  }
  std::vector<fqpeer::TownPoint> Points(const KMKRouteStep& s) const {
    std::vector<fqpeer::TownPoint> out;
    for (int i = 0; i < s.pointsCount(); ++i) out.push_back(Geo(s.points()[i]));
    return out;
  }
  static double Length(const std::vector<fqpeer::TownPoint>& line) {
    double run = 0;
    // Written as i + 1 < size because size() - 1 would wrap around for an empty line. A line of no
    // points or one point has length 0.
    for (size_t i = 0; i + 1 < line.size(); ++i) run += fqpeer::TownDistance(line[i], line[i + 1]);
    return run;
  }

  // Each call makes its own search and delegate, so waiting for a non-empty list cannot be
  // satisfied by the answer to an earlier address. The checks are EXPECT because gtest's ASSERT
  // macros only work in functions returning void; the caller asserts on the code.
  KMKGeoCodeResult Geocode(const std::string& address, const std::string& city, int* code) {
    auto s = std::make_shared<KMKGeoCodeSearch>();
    auto d = std::make_shared<GeoDelegate>();
    s->setDelegate(d);
    auto o = std::make_shared<KMKGeoCodeSearchOption>();
    o->address = address;
    o->city = city;
    EXPECT_TRUE(s->geoCode(o));
    EXPECT_TRUE(WaitFor([&] { return !d->geo.empty(); }));
    *code = d->geo.empty() ? -1 : d->geo.back().code;
    // With no answer the code is -1, which matches none of the codes the tests expect, and the
    // result is a default one.
    return d->geo.empty() ? KMKGeoCodeResult() : d->geo.back().result;
  }
  // Works like Geocode but hands out no code: a missing answer shows up in the caller as an empty
  // street name and number.
  KMKReverseGeoCodeResult Reverse(KMKCoordinate at) {
    auto s = std::make_shared<KMKGeoCodeSearch>();
    auto d = std::make_shared<GeoDelegate>();
    s->setDelegate(d);
    auto o = std::make_shared<KMKReverseGeoCodeOption>();
    o->setReverseGeoPoint(at);
    EXPECT_TRUE(s->reverseGeoCode(o));
    EXPECT_TRUE(WaitFor([&] { return !d->reverse.empty(); }));
    return d->reverse.empty() ? KMKReverseGeoCodeResult() : d->reverse.back().result;
  }

  std::shared_ptr<KMKPlanNode> AtPoint(fqpeer::TownPoint p) {
    auto n = std::make_shared<KMKPlanNode>();
    // Only the position is set, latitude first; the node carries no name or city.
    n->pt = KMKCoordinate{p.lat, p.lon};
    return n;
  }
  std::shared_ptr<KMKPlanNode> Named(const std::string& name) {
    auto n = std::make_shared<KMKPlanNode>();
    // Only the name and city are set, so finding the place is left to whoever answers the request.
    n->name = name;
    n->cityName = town_->cityName;
    return n;
  }
  // Takes any option type with from and to; the tests use it for driving, walking and transit.
  // Policies and the transit city are set by the caller afterwards.
  template <class O>
  std::shared_ptr<O> Plan(std::shared_ptr<KMKPlanNode> from, std::shared_ptr<KMKPlanNode> to) {
    auto o = std::make_shared<O>();
    o->from = std::move(from);
    o->to = std::move(to);
    return o;
  }
  // The driving (policy 0 quickest, 1 shortest) or walking route.
  std::shared_ptr<KMKRouteLine> Route(std::shared_ptr<KMKPlanNode> from, std::shared_ptr<KMKPlanNode> to, int policy,
                                      bool walk = false) {
    // The delegate gathers answers for the whole test, so the wait is for one more than there
    // were: after one earlier answer, before is 1 and the wait ends at 2. Waiting for a non-empty
    // list would return at once with the old answer.
    const size_t before = routeDelegate_->calls();
    if (walk) {
      // The policy has no effect on foot; callers pass 0 there.
      EXPECT_TRUE(routes_->walkingSearch(Plan<KMKWalkingRoutePlanOption>(from, to)));
    } else {
      auto o = Plan<KMKDrivingRoutePlanOption>(from, to);
      o->drivingPolicy = policy;
      EXPECT_TRUE(routes_->drivingSearch(o));
    }
    EXPECT_TRUE(WaitFor([&] { return routeDelegate_->calls() > before; }));
    std::shared_ptr<KMKRouteResult> result;
    int code = -1;
    // The newest entry of the list for the requested mode is the answer to this request.
    if (walk && !routeDelegate_->walking.empty()) result = routeDelegate_->walking.back().result, code = routeDelegate_->walking.back().code;
    if (!walk && !routeDelegate_->driving.empty()) result = routeDelegate_->driving.back().result, code = routeDelegate_->driving.back().code;
    EXPECT_EQ(0, code);
    // A null return means there was no answer or no route in it, so callers assert on the pointer
    // before using it. Of several routes only the first is returned.
    if (!result || result->routes.empty()) return nullptr;
    return result->routes[0];
  }

  // A route's steps join end to end along the town's roads and its length
  // is the sum of its steps, each as long as its points. The kit hands the
  // points over in whole map units (under a metre).
  void CheckAlongRoads(const KMKRouteLine& line) {
    ASSERT_FALSE(line.steps.empty());
    int sum = 0;
    std::optional<fqpeer::TownPoint> last;
    for (const auto& step : line.steps) {
      const auto points = Points(*step);
      // Two points guarantee a front, a back and at least one segment for the checks below.
      ASSERT_GE(points.size(), 2u);
      // The first step has no predecessor, so joins are checked from the second step on.
      if (last) {
        EXPECT_LT(fqpeer::TownDistance(*last, points.front()), kUnit);
      }
      last = points.back();
      for (size_t i = 0; i + 1 < points.size(); ++i) {
        // The middle of each segment is tested, since its ends alone prove little: a segment
        // cutting across a block can have both ends on roads while its middle lies far from any.
        const fqpeer::TownPoint mid{(points[i].lon + points[i + 1].lon) / 2, (points[i].lat + points[i + 1].lat) / 2};
        EXPECT_LT(OffRoad(mid), kUnit);
      }
      // The tolerance is 1 m for the step's whole-number distance plus two map units per point for
      // rounded positions. A step of 3 points may differ by 1 + 2 * 1 * 3 = 7 m.
      EXPECT_NEAR(Length(points), step->distance, 1 + 2 * kUnit * double(points.size()));
      sum += step->distance;
    }
    // Compared exactly: both sides are whole metres, so the total has to be the sum of the rounded
    // step lengths, not a separately rounded length of the whole line.
    EXPECT_EQ(line.distance, sum);
  }

  std::shared_ptr<const fqpeer::Town> town_;
  std::shared_ptr<KMKRouteSearch> routes_;
  // Answers accumulate here during a test, in a list per kind of route; tests compare counts
  // before and after a request or read the last entry.
  std::shared_ptr<RouteDelegate> routeDelegate_;
};

TEST_F(TownRoutesSearchTest, AddressesLandOnTheirRoadAndOthersAreNotFound) {
  // A road and its street number: on the road, and reverse geocoding names
  // the same road and number.
  std::set<std::string> seen;
  for (const auto& road : town_->roads) {
    // The town may list several roads under one name. A name is tried once, and OffRoad by name
    // accepts any of the roads that carry it.
    if (!seen.insert(road.name).second) continue;
    for (int number : {1, 7}) {
      const std::string address = road.name + std::to_string(number) + "号";
      SCOPED_TRACE(address);
      int code = -1;
      const KMKGeoCodeResult r = Geocode(address, town_->cityName, &code);
      ASSERT_EQ(0, code);
      // Tighter than kUnit because the location arrives as a coordinate in degrees, not as a map
      // point.
      EXPECT_LT(OffRoad(Geo(r.location), road.name), 0.5);
      // The kit's own answer is sent back, not the town's data, so the round trip has to hold with
      // whatever precision the kit delivered.
      const KMKReverseGeoCodeResult back = Reverse(r.location);
      EXPECT_EQ(road.name, back.addressDetail.streetName);
      EXPECT_EQ(std::to_string(number) + "号", back.addressDetail.streetNumber);
    }
  }
  // Places by name and by address, a district with the city's name before it.
  for (const auto& p : town_->places) {
    // Each place is looked up by its name, by its address and by its name with the city in front.
    for (const std::string& text : {p.name, p.address, town_->cityName + p.name}) {
      SCOPED_TRACE(text);
      int code = -1;
      const KMKGeoCodeResult r = Geocode(text, town_->cityName, &code);
      ASSERT_EQ(0, code);
      // When several places share an address, the answer can be any of them, so only the code is
      // checked. With an address held by two places, the distance to one of them could fail though
      // the answer is right.
      if (text == p.address && std::count_if(town_->places.begin(), town_->places.end(),
                                             [&](const auto& q) { return q.address == p.address; }) > 1)
        continue;
      EXPECT_LT(fqpeer::TownDistance(p.point, Geo(r.location)), 0.5);
    }
  }
  int code = -1;
  const KMKGeoCodeResult district = Geocode(town_->cityName + "东城区", town_->cityName, &code);
  ASSERT_EQ(0, code);
  // A district has no single right point, so it is enough that the answer lies in some district,
  // and that this is the one asked for.
  ASSERT_TRUE(town_->districtAt(Geo(district.location)));
  EXPECT_EQ("东城区", town_->districtAt(Geo(district.location))->name);
  // Not in the town: not found; another city's address: the service's answer.
  for (const char* text : {"东直门大街1号", "长安街99999号", "城外"}) {
    // Only the code matters here; Geocode overwrites it on each call, so one variable serves the
    // whole loop.
    Geocode(text, town_->cityName, &code);
    EXPECT_EQ(5, code) << text;
  }
  // The same address as in the list above but with another city: the city alone turns code 5 into
  // an answer.
  const KMKGeoCodeResult elsewhere = Geocode("东直门大街1号", "北京", &code);
  EXPECT_EQ(0, code);
  EXPECT_EQ("东直门大街1号", elsewhere.address);
}

TEST_F(TownRoutesSearchTest, DrivingAndWalkingFollowTheRoadsQuickestAndShortest) {
  // The fixed seed gives the same trips on each run with the same standard library, so a failing
  // trip can be repeated by its index.
  std::mt19937 rng(64);
  // The ends stay 0.002 degrees inside the town, roughly 200 m in latitude. A start outside the
  // town gets the service's default answer, which does not follow the town's roads.
  std::uniform_real_distribution<double> lon(town_->west + 0.002, town_->east - 0.002);
  std::uniform_real_distribution<double> lat(town_->south + 0.002, town_->north - 0.002);
  int differ = 0;
  for (int i = 0; i < 10; ++i) {
    // Braces evaluate their elements from left to right, so longitude draws before latitude and
    // the sequence of trips is fixed.
    const fqpeer::TownPoint a{lon(rng), lat(rng)}, b{lon(rng), lat(rng)};
    SCOPED_TRACE(i);
    auto quick = Route(AtPoint(a), AtPoint(b), 0);
    auto shortest = Route(AtPoint(a), AtPoint(b), 1);
    auto walk = Route(AtPoint(a), AtPoint(b), 0, true);
    ASSERT_TRUE(quick && shortest && walk);
    for (const auto& line : {quick, shortest, walk}) CheckAlongRoads(*line);
    // The duration comes split up and is compared in seconds: 0 h 12 min 30 s becomes 750.
    const int qs = quick->duration->hours * 3600 + quick->duration->minutes * 60 + quick->duration->seconds;
    const int ss = shortest->duration->hours * 3600 + shortest->duration->minutes * 60 + shortest->duration->seconds;
    // Steps hold whole numbers, so a total can drift by about one per step. Routes of 5 and 7
    // steps get a slack of 12, taken as seconds for the durations and as metres for the lengths.
    const int slack = int(quick->steps.size() + shortest->steps.size());
    EXPECT_LE(qs, ss + slack);
    EXPECT_LE(shortest->distance, quick->distance + slack);
    EXPECT_LE(walk->distance, shortest->distance + slack);  // on foot the one-way lanes go both ways
    // If the policy were ignored, both routes would be equal and the comparisons above would still
    // pass; the count of differing trips rules that out.
    if (quick->distance != shortest->distance) ++differ;
    // The route starts and ends on the roads nearest its ends.
    EXPECT_NEAR(OffRoad(a), fqpeer::TownDistance(a, Points(*quick->steps.front()).front()), kUnit);
    EXPECT_NEAR(OffRoad(b), fqpeer::TownDistance(b, Points(*quick->steps.back()).back()), kUnit);
  }
  EXPECT_GT(differ, 0);  // the quickest route is not always the shortest

  // Named places; steps name their roads and say where to turn.
  auto line = std::dynamic_pointer_cast<KMKDrivingRouteLine>(Route(Named("燕示站"), Named("燕示大学"), 0));
  ASSERT_TRUE(line);
  CheckAlongRoads(*line);
  // The first step sets out from the start and has its own wording, so the loop over turns begins
  // at step 1.
  auto first = std::dynamic_pointer_cast<KMKDrivingStep>(line->steps.front());
  ASSERT_TRUE(first && first->instruction);
  EXPECT_EQ(0u, first->instruction->find("从起点向"));
  EXPECT_NE(std::string::npos, first->instruction->find("站前路"));
  for (size_t i = 1; i < line->steps.size(); ++i) {
    auto step = std::dynamic_pointer_cast<KMKDrivingStep>(line->steps[i]);
    ASSERT_TRUE(step && step->instruction);
    const std::string& text = *step->instruction;
    EXPECT_TRUE(text.find("右转进入") == 0 || text.find("左转进入") == 0 || text.find("直行进入") == 0 ||
                text.find("掉头进入") == 0)
        << text;
    // The distance in the text has to be the step's own distance field, to the metre.
    EXPECT_NE(std::string::npos, text.find(std::to_string(step->distance) + "米")) << text;
  }
  // This relies on the order of the town's data: places[2] has to be the station named as the
  // start above.
  EXPECT_LT(fqpeer::TownDistance(town_->places[2].point, Geo(line->starting->location)), 0.5);
}

TEST_F(TownRoutesSearchTest, NamesOfSeveralPlacesGiveTheChoices) {
  // Called directly because the Route helper expects code 0, while an ambiguous name answers with
  // code 2 and lists of choices.
  ASSERT_TRUE(routes_->drivingSearch(Plan<KMKDrivingRoutePlanOption>(Named("燕示站"), Named("银行"))));
  ASSERT_TRUE(WaitFor([&] { return routeDelegate_->calls() > 0; }));
  ASSERT_EQ(1u, routeDelegate_->driving.size());
  EXPECT_EQ(2, routeDelegate_->driving[0].code);
  auto choices = routeDelegate_->driving[0].result->suggestAddrResult;
  ASSERT_TRUE(choices && choices->endPoiList && choices->startPoiList);
  // Compared as sets of uids, so the order of the choices does not matter, but a missing bank or a
  // place that is not a bank fails.
  std::set<std::string> banks, got;
  for (const auto& p : town_->places)
    if (p.category == "bank") banks.insert(p.uid);
  for (const auto& p : *choices->endPoiList) {
    got.insert(p->uid);
    const auto* place = town_->place(p->uid);
    ASSERT_TRUE(place);
    EXPECT_LT(fqpeer::TownDistance(place->point, {p->pt.longitude, p->pt.latitude}), 0.5);
  }
  EXPECT_EQ(banks, got);
  // The start's name fits one place, and it is still listed, as a single choice.
  ASSERT_EQ(1u, choices->startPoiList->size());
  EXPECT_EQ("燕示站", (*choices->startPoiList)[0]->name);
  EXPECT_FALSE(choices->startCityList || choices->endCityList);
}

TEST_F(TownRoutesSearchTest, InstalledAnswersComeFirstAndOutsideTheTownTheDefault) {
  // An answer a test put for the end's keyword.
  module_->put("car", "燕示大学",
               R"({"result":{"type":20,"total":1,"error":0},"content":{"routes":[{"legs":[{"distance":7,"duration":1,)"
               R"("steps":[{"distance":7,"duration":1,"instructions":"put"}]}]}]}})");
  auto put = Route(Named("燕示站"), Named("燕示大学"), 0);
  ASSERT_TRUE(put);
  // The distance of 7 comes from the answer put above, which shows that it won over the town's own
  // route.
  EXPECT_EQ(7, put->distance);
  // The installed answer has to go, or it could also serve the requests below that end at the same
  // place.
  module_->clear();
  // A start outside the town: the service's default answer.
  auto elsewhere = Route(AtPoint({116.20, 39.70}), Named("燕示大学"), 0);
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ("起点", elsewhere->starting->title.value_or(""));
  // Policy 1 makes this URL differ from the first request's. With policy 0 the kit could return
  // the kept 7 m answer and the town would not be asked.
  auto town = Route(Named("燕示站"), Named("燕示大学"), 1);  // another request: the kit keeps answers by URL
  ASSERT_TRUE(town);
  EXPECT_EQ("燕示站", town->starting->title.value_or(""));
}

TEST_F(TownRoutesSearchTest, TransitRidesTheLinesBetweenTheirStops) {
  struct Case {
    std::string from, to;
    int policy;
  } cases[] = {{"燕示站", "Fernquill Hotel", 3}, {"燕示大学", "建设银行", 3}, {"燕示大学", "建设银行", 4},
               {"燕示大学", "建设银行", 5},     {"饺子馆", "森林公园", 3},    {"新华书店", "工商银行", 3}};
  int changes = 0, rides = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " " + c.to + " " + std::to_string(c.policy));
    auto o = Plan<KMKTransitRoutePlanOption>(Named(c.from), Named(c.to));
    o->city = town_->cityName;
    o->transitPolicy = c.policy;
    // Counts only the transit answers, which pile up over the cases.
    const size_t before = routeDelegate_->transit.size();
    ASSERT_TRUE(routes_->transitSearch(o));
    ASSERT_TRUE(WaitFor([&] { return routeDelegate_->transit.size() > before; }));
    ASSERT_EQ(0, routeDelegate_->transit.back().code);
    const auto& line = *routeDelegate_->transit.back().result->routes.at(0);
    int sum = 0, ridden = 0;
    std::optional<fqpeer::TownPoint> last;
    // The stop where the latest ride ended. It stays empty until the first ride, so a walk from
    // the start to the first stop is not expected to mention alighting.
    std::string alighted;
    for (const auto& s : line.steps) {
      auto step = std::dynamic_pointer_cast<KMKTransitStep>(s);
      ASSERT_TRUE(step);
      sum += step->distance;
      const auto points = Points(*step);
      ASSERT_GE(points.size(), 2u);
      if (last) {
        EXPECT_LT(fqpeer::TownDistance(*last, points.front()), kUnit);
      }
      last = points.back();
      // Type 2 is a step without a vehicle; after a ride its text has to begin with the stop just
      // left. All other steps are treated as rides.
      if (step->stepType == 2) {
        if (!alighted.empty()) {
          EXPECT_EQ(0u, step->instruction.value_or("").find("在" + alighted + "下车,"));
        }
        continue;
      }
      // A ride: its stops are on its line, as many apart as it says.
      ++ridden;
      ASSERT_TRUE(step->vehicleInfo && step->entrace && step->exit);
      // The vehicle's uid leads back to the town's line, whose stops and path are what the ride is
      // measured against.
      const auto* bus = town_->busLine(step->vehicleInfo->uid.value_or(""));
      ASSERT_TRUE(bus) << step->vehicleInfo->uid.value_or("");
      // The stops where it boards and alights (steps carry positions only).
      auto index = [&](KMKCoordinate at) {
        for (size_t i = 0; i < bus->stops.size(); ++i)
          if (fqpeer::TownDistance(bus->stops[i].point, Geo(at)) < kUnit) return int(i);
        // -1 means that no stop lies within a metre; the assertions below stop the test before it
        // is used as an index.
        return -1;
      };
      const int on = index(step->entrace->location), off = index(step->exit->location);
      ASSERT_GE(on, 0);
      ASSERT_GE(off, 0);
      const int n = int(bus->stops.size()), apart = std::abs(off - on);
      // A line may be ridden either way, hence the absolute difference, and a loop also the
      // shorter way round. Boarding at stop 1 and alighting at stop 9 of a 10-stop loop: apart is
      // 8, the other way is 10 - 8 = 2, so 2 is expected. On a line that is no loop it is 8.
      EXPECT_EQ(bus->loop ? std::min(apart, n - apart) : apart, step->vehicleInfo->passStationNum);
      // The whole text is compared, punctuation included: this comma is full width, while the
      // alighting text checked above has a plain one.
      EXPECT_EQ("在" + bus->stops[size_t(on)].name + "上车，乘坐" + bus->name + "经过" +
                    std::to_string(step->vehicleInfo->passStationNum) + "站",
                step->instruction.value_or(""));
      EXPECT_LT(fqpeer::TownDistance(bus->stops[size_t(on)].point, points.front()), kUnit);
      EXPECT_LT(fqpeer::TownDistance(bus->stops[size_t(off)].point, points.back()), kUnit);
      // Every point is held to the line's path, so a ride drawn straight from stop to stop fails
      // where the path bends away.
      for (const auto& p : points) {
        double d = 0;
        fqpeer::TownNearestOnLine(bus->path, p, &d);
        EXPECT_LT(d, kUnit);
      }
      alighted = bus->stops[size_t(off)].name;
    }
    EXPECT_EQ(line.distance, sum);
    rides += ridden;
    // Two or more rides in one trip mean at least one change of line.
    if (ridden > 1) ++changes;
  }
  // The ride checks sit inside the loop and would pass unseen if the answers were walks only;
  // these two totals make sure they ran.
  EXPECT_GT(rides, 0);
  EXPECT_GT(changes, 0);  // some trips change lines
}

TEST_F(TownRoutesSearchTest, ALinesStopsTimesAndPath) {
  class Delegate : public KMKBusLineSearchDelegate {
   public:
    // Each entry holds the kind of answer, the result and the code; the test reads the last one.
    std::vector<Got<KMKBusLineResult>> calls;
    void onGetBusDetailResult_result_errorCode(KMKBusLineSearch&, const std::shared_ptr<KMKBusLineResult>& r,
                                               int code) override {
      calls.push_back({"busline", r, code});
    }
  };
  auto s = std::make_shared<KMKBusLineSearch>();
  auto d = std::make_shared<Delegate>();
  s->setDelegate(d);
  // Without this, an empty list of lines would let the test pass with nothing checked.
  ASSERT_FALSE(town_->busLines.empty());
  for (const auto& bus : town_->busLines) {
    SCOPED_TRACE(bus.uid);
    auto o = std::make_shared<KMKBusLineSearchOption>();
    o->city = town_->cityName;
    o->busLineUid = bus.uid;
    const size_t before = d->calls.size();
    ASSERT_TRUE(s->busLineSearch(o));
    ASSERT_TRUE(WaitFor([&] { return d->calls.size() > before; }));
    ASSERT_EQ(0, d->calls.back().code);
    const auto& r = *d->calls.back().result;
    EXPECT_EQ(bus.name, r.busLineName.value_or(""));
    EXPECT_EQ(bus.startTime, r.startTime.value_or(""));
    EXPECT_EQ(bus.endTime, r.endTime.value_or(""));
    // Fatal, since the loop below indexes both lists with the same i.
    ASSERT_EQ(bus.stops.size(), r.busStations.size());
    for (size_t i = 0; i < bus.stops.size(); ++i) {
      EXPECT_EQ(bus.stops[i].name, r.busStations[i]->title.value_or(""));
      EXPECT_LT(fqpeer::TownDistance(bus.stops[i].point, Geo(r.busStations[i]->location)), 0.5);
      double d2 = 0;
      fqpeer::TownNearestOnLine(bus.path, bus.stops[i].point, &d2);
      EXPECT_LT(d2, 0.5);  // every stop on the line's path
    }
    // The whole path comes as a single step with as many points as the town's path; only the count
    // is compared.
    ASSERT_EQ(1u, r.busSteps.size());
    EXPECT_EQ(int(bus.path.size()), r.busSteps[0]->pointsCount());
  }
  s->setDelegate(nullptr);
}

TEST_F(TownRoutesSearchTest, CloudTableOfThePlaces) {
  class Delegate : public KMKCloudSearchDelegate {
   public:
    std::vector<std::pair<std::shared_ptr<KMKCloudPOIList>, int>> lists;
    std::vector<std::pair<std::shared_ptr<KMKCloudPOIInfo>, int>> details;
    void onGetCloudPoiResult_searchType_errorCode(
        const std::optional<std::vector<std::shared_ptr<KMKCloudPOIList>>>& l, int, int code) override {
      // An absent or empty list is stored as null together with its code, so error answers also
      // lengthen lists and end the wait.
      lists.push_back({l && !l->empty() ? l->front() : nullptr, code});
    }
    void onGetCloudPoiDetailResult_searchType_errorCode(const std::shared_ptr<KMKCloudPOIInfo>& info, int,
                                                        int code) override {
      details.push_back({info, code});
    }
  };
  auto s = std::make_shared<KMKCloudSearch>();
  auto d = std::make_shared<Delegate>();
  s->setDelegate(d);
  const std::string ak = platform::foundation::Settings::stringForKey("MAP_CLOUD_AK");
  // The option is taken by value for two reasons: decltype(option) is then the plain type the
  // comparisons need, not a reference, and the pointer given to the kit refers to a copy that
  // lives until the wait is over.
  auto list = [&](auto option) {
    const size_t before = d->lists.size();
    bool sent = false;
    // Each search call takes its own option type, so the choice has to be made at compile time:
    // with a plain if, the branches for the other types would not compile.
    if constexpr (std::is_same_v<decltype(option), KMKCloudNearbySearchInfo>) sent = s->nearbySearchWithSearchInfo(&option);
    else if constexpr (std::is_same_v<decltype(option), KMKCloudBoundSearchInfo>) sent = s->boundSearchWithSearchInfo(&option);
    else sent = s->localSearchWithSearchInfo(&option);
    EXPECT_TRUE(sent);
    EXPECT_TRUE(WaitFor([&] { return d->lists.size() > before; }));
    return d->lists.back();
  };
  // Nearby: the banks within 3 km of the centre, nearest first, with distances.
  KMKCloudNearbySearchInfo nearby;
  nearby.ak = ak;
  nearby.geoTableId = int(fqpeer::kTownCloudTable);
  nearby.keyword = "银行";
  // Longitude comes first, and std::to_string keeps six decimals.
  nearby.location = std::to_string(town_->center.lon) + "," + std::to_string(town_->center.lat);
  nearby.radius = 3000;
  auto [banks, code] = list(nearby);
  ASSERT_EQ(0, code);
  ASSERT_TRUE(banks);
  std::vector<std::pair<double, std::string>> want;
  const std::string at = *nearby.location;
  // The centre is read back from the text that was sent, so the expected distances and the 3 km
  // limit are measured from the same rounded point as the request, not from the town's exact
  // centre.
  const fqpeer::TownPoint centre{std::stod(at.substr(0, at.find(','))), std::stod(at.substr(at.find(',') + 1))};
  for (const auto& p : town_->places)
    if (p.category == "bank" && fqpeer::TownDistance(centre, p.point) <= 3000)
      want.push_back({fqpeer::TownDistance(centre, p.point), p.name});
  // Sorted by distance, then by name for equal distances; the answer has to follow this order
  // index by index.
  std::sort(want.begin(), want.end());
  ASSERT_EQ(want.size(), banks->POIs.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(want[i].second, banks->POIs[i]->title);
    EXPECT_NEAR(want[i].first, banks->POIs[i]->distance, 1.0);
    // The row's place_uid ties it to the town's place, so position and telephone are checked
    // against that place and not just one with the same name.
    const auto* place = town_->place(banks->POIs[i]->customDict["place_uid"].string());
    ASSERT_TRUE(place);
    // 1e-4 degrees is about 11 m in latitude.
    EXPECT_NEAR(place->point.lat, banks->POIs[i]->latitude, 1e-4);
    EXPECT_NEAR(place->point.lon, banks->POIs[i]->longitude, 1e-4);
    EXPECT_EQ(place->tel, banks->POIs[i]->customDict["tel"].string());
  }
  // Local, page by page: the restaurants two at a time.
  const auto restaurants = std::count_if(town_->places.begin(), town_->places.end(),
                                         [](const auto& p) { return p.category == "restaurant"; });
  std::set<int> seen;
  // With 5 restaurants the pages are 0, 1 and 2, as 3 * 2 is no longer below 5; the last page
  // holds one.
  for (int page = 0; page * 2 < restaurants; ++page) {
    KMKCloudLocalSearchInfo local;
    local.ak = ak;
    local.geoTableId = int(fqpeer::kTownCloudTable);
    local.keyword = "美食";
    local.region = town_->cityName;
    local.pageIndex = page;
    local.pageSize = 2;
    auto [got, c] = list(local);
    ASSERT_EQ(0, c);
    ASSERT_TRUE(got);
    EXPECT_EQ(restaurants, got->total);
    // pageNum is the number of pages, rounded up, and not the current page: (5 + 1) / 2 = 3 for 5
    // restaurants.
    EXPECT_EQ((restaurants + 1) / 2, got->pageNum);
    // A uid that turns up a second time, on the same or a later page, fails here. Together with
    // the count after the loop, each restaurant has to appear exactly once.
    for (const auto& poi : got->POIs) EXPECT_TRUE(seen.insert(poi->uid).second);
  }
  EXPECT_EQ(size_t(restaurants), seen.size());
  // Bound: the restaurants of the north-east quarter.
  KMKCloudBoundSearchInfo bound;
  bound.ak = ak;
  bound.geoTableId = int(fqpeer::kTownCloudTable);
  bound.keyword = "餐厅";
  // Two corners separated by a semicolon, south-west first: the town's centre, then its north-east
  // corner.
  bound.bounds = std::to_string(town_->center.lon) + "," + std::to_string(town_->center.lat) + ";" +
                 std::to_string(town_->east) + "," + std::to_string(town_->north);
  // All matches have to fit on one page, as only one is requested; more than 50 restaurants in the
  // quarter would break the comparison below.
  bound.pageSize = 50;
  auto [quarter, bc] = list(bound);
  ASSERT_EQ(0, bc);
  ASSERT_TRUE(quarter);
  std::set<std::string> inside, found;
  for (const auto& p : town_->places)
    if (p.tag == "餐厅" && p.point.lon >= town_->center.lon && p.point.lat >= town_->center.lat) inside.insert(p.name);
  for (const auto& poi : quarter->POIs) found.insert(poi->title);
  // Two empty sets would be equal, so the quarter has to hold at least one restaurant for the
  // comparison to mean anything.
  EXPECT_FALSE(inside.empty());
  EXPECT_EQ(inside, found);
  // Detail by uid.
  KMKCloudDetailSearchInfo detail;
  detail.ak = ak;
  detail.geoTableId = int(fqpeer::kTownCloudTable);
  // Uid 1 is expected to be the first of the town's places, so this too depends on the order of
  // the data.
  detail.uid = "1";
  ASSERT_TRUE(s->detailSearchWithSearchInfo(&detail));
  ASSERT_TRUE(WaitFor([&] { return !d->details.empty(); }));
  ASSERT_EQ(0, d->details.back().second);
  EXPECT_EQ(town_->places[0].name, d->details.back().first->title);
  // Another table and a wrong key: the service's error, no entries.
  KMKCloudLocalSearchInfo other;
  other.ak = ak;
  other.geoTableId = 1001;
  other.keyword = "美食";
  EXPECT_EQ(100, list(other).second);
  // The right table is restored before the key is changed, so the second error can only come from
  // the key.
  other.geoTableId = int(fqpeer::kTownCloudTable);
  other.ak = ak + "x";
  EXPECT_EQ(100, list(other).second);
  s->setDelegate(nullptr);
}

}  // namespace
}  // namespace routetest
