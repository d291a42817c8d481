// The route search on the peer's search module: its checks, the nodes and
// policies the peer receives, transit, driving and walking results, the
// end-point choices and the engine's failures as the delegate gets them.
#include <nlohmann/json.hpp>

#include "tests/map/sdk/search/route_test_support.h"

namespace routetest {
namespace {

using platform::foundation::RunLoop;
using searchtest::ServiceTest;

// Latitude comes first here, while KMPoint takes the longitude first as x, so the tests swap the
// two before they call GeoToMercator.
const KMKCoordinate kHome{39.9087, 116.3975};

// Makes a node that goes by its name: pt is left at its zero default. Leaving the second argument
// out gives the city 北京; passing std::nullopt gives a node with no city, which the driving and
// walking checks refuse.
std::shared_ptr<KMKPlanNode> Named(std::optional<std::string> name, std::optional<std::string> city = "北京") {
  auto n = std::make_shared<KMKPlanNode>();
  n->name = std::move(name);
  n->cityName = std::move(city);
  return n;
}
// Makes a node that goes by its point. The city is cleared on purpose, so a driving check that
// passes with such a node passes on the point alone. The name is optional, and a zero point with a
// name is still usable as a keyword node.
std::shared_ptr<KMKPlanNode> At(KMKCoordinate c, std::optional<std::string> name = std::nullopt) {
  auto n = Named(std::move(name), std::nullopt);
  n->pt = c;
  return n;
}

// O appears only in the return type, so callers have to name it. Either end may be null, which the
// checks below use to see a request refused.
template <class O>
std::shared_ptr<O> Plan(std::shared_ptr<KMKPlanNode> from, std::shared_ptr<KMKPlanNode> to) {
  auto o = std::make_shared<O>();
  o->from = std::move(from);
  o->to = std::move(to);
  return o;
}
// For transit the city sits on the option and not on the nodes. The default keeps a request valid
// when a test is about something else.
std::shared_ptr<KMKTransitRoutePlanOption> TransitPlan(std::shared_ptr<KMKPlanNode> from,
                                                       std::shared_ptr<KMKPlanNode> to, std::string city = "北京") {
  auto o = Plan<KMKTransitRoutePlanOption>(std::move(from), std::move(to));
  o->city = std::move(city);
  return o;
}

class RouteSearchTest : public ServiceTest {
 protected:
  void SetUp() override {
    // The base sets up first, since the search and its requests rely on the environment it
    // prepares.
    ServiceTest::SetUp();
    search_ = std::make_shared<KMKRouteSearch>();
    delegate_ = std::make_shared<RouteDelegate>();
    search_->setDelegate(delegate_);
  }
  void TearDown() override {
    // The delegate is taken off before the base drains the run loop, so an answer still waiting
    // there cannot reach a test that has ended.
    search_->setDelegate(nullptr);
    ServiceTest::TearDown();
  }
  // Waits until the delegate has had n calls in total, over all three kinds and since the test
  // began. A second request in a test therefore waits for 2, not for 1. It is a lower bound, so
  // extra calls have to be checked separately, and the result is false when the time runs out.
  bool Answered(size_t n = 1) {
    return WaitFor([&] { return delegate_->calls() >= n; });
  }
  // A parameter of the last route request the peer received.
  std::string Param(const std::string& key) {
    auto sent = Sent("MAP_SEARCH_HOST");
    // With no request recorded the answer is an empty text, so a test fails on its comparison and
    // not on an access to an empty vector.
    if (sent.empty()) return "";
    return fqpeer::Request("MAP_SEARCH_HOST", sent.back()).paramOr(key);
  }
  // The last argument turns parse exceptions off: an unreadable or empty parameter gives a
  // discarded value, and the expectations on its fields then fail.
  nlohmann::json Node(const std::string& key) { return nlohmann::json::parse(Param(key), nullptr, false); }

  std::shared_ptr<KMKRouteSearch> search_;
  std::shared_ptr<RouteDelegate> delegate_;
};

TEST_F(RouteSearchTest, OptionsAndPolicies) {
  KMKTransitRoutePlanOption transit;
  // The city is present but empty by default, which is not the same as an absent one.
  EXPECT_EQ(std::optional<std::string>(""), transit.city);
  EXPECT_EQ(3, transit.transitPolicy);
  KMKDrivingRoutePlanOption driving;
  EXPECT_TRUE(driving.wayPointsArray.empty());
  EXPECT_EQ(0, driving.drivingPolicy);
  KMKPlanNode node;
  EXPECT_EQ(0, node.pt.latitude);
  KMKRouteNode route;
  EXPECT_EQ(0, route.location.longitude);
  KMKRouteStep step;
  EXPECT_EQ(nullptr, step.points());
  // The step takes over the array through the unique_ptr. The second call is refused and must
  // leave the first array in place, so the count stays 2.
  EXPECT_TRUE(step.setPoints(std::make_unique<KMKMapPoint[]>(2), 2));
  EXPECT_FALSE(step.setPoints(std::make_unique<KMKMapPoint[]>(3), 3));  // set once
  EXPECT_EQ(2, step.pointsCount());

  KMKRouteSearch s;
  EXPECT_EQ(3, s.transitPolicy());
  EXPECT_EQ(0, s.drivingPolicy());
  // The rows run in order on one object, and a refused value leaves the earlier one standing, so
  // each expectation depends on the rows before it. After 5 the transit policy is 5; 2 changes
  // only the driving policy, 7 changes neither, and 60 is taken for driving but reads back as -1.
  // Moving a row changes what the later ones must expect.
  struct Case {
    int set, transit, driving;
  } cases[] = {{5, 5, 0}, {2, 5, 2}, {7, 5, 2}, {60, 5, -1}, {3, 3, -1}, {-1, 3, -1}, {1, 3, 1}, {6, 6, 1}};
  for (const Case& c : cases) {
    s.setTransitPolicy(c.set);
    s.setDrivingPolicy(c.set);
    EXPECT_EQ(c.transit, s.transitPolicy()) << c.set;
    EXPECT_EQ(c.driving, s.drivingPolicy()) << c.set;
  }
}

TEST_F(RouteSearchTest, EndPointChecks) {
  auto s = std::make_shared<KMKRouteSearch>();  // no delegate: nothing comes back
  // The city limit counts characters, not bytes: c16 has 16 Chinese characters, which take 48
  // bytes in UTF-8, and is still accepted. One character more makes c17 too long. The names stand
  // on both sides of their own limit, 49 and 50.
  const std::string n49(49, 'n'), n50(50, 'n'), c16 = "一二三四五六七八九十一二三四五六", c17 = c16 + "七";
  auto drive = [&](std::shared_ptr<KMKPlanNode> from, std::shared_ptr<KMKPlanNode> to, int wayPoints = 0) {
    auto o = Plan<KMKDrivingRoutePlanOption>(std::move(from), std::move(to));
    // Each way point has a name and a city and would pass by itself, so only their number decides
    // between 10 and 11.
    for (int i = 0; i < wayPoints; ++i) o->wayPointsArray.push_back(Named("途经" + std::to_string(i)));
    return s->drivingSearch(o);
  };
  auto walk = [&](std::shared_ptr<KMKPlanNode> from, std::shared_ptr<KMKPlanNode> to) {
    return s->walkingSearch(Plan<KMKWalkingRoutePlanOption>(std::move(from), std::move(to)));
  };
  // The calls are kept as functions, so each request is made in the loop below and not while the
  // table is built. They capture by reference, which holds because the table is used up within
  // this test.
  struct Case {
    const char* what;
    bool want;
    std::function<bool()> call;
  } cases[] = {
      {"transit city 16", true, [&] { return s->transitSearch(TransitPlan(Named("甲"), Named("乙"), c16)); }},
      {"transit city 17", false, [&] { return s->transitSearch(TransitPlan(Named("甲"), Named("乙"), c17)); }},
      {"transit no city", false, [&] { return s->transitSearch(TransitPlan(Named("甲"), Named("乙"), "")); }},
      {"transit name 49", true, [&] { return s->transitSearch(TransitPlan(Named(n49), Named("乙"))); }},
      {"transit name 50", false, [&] { return s->transitSearch(TransitPlan(Named(n50), Named("乙"))); }},
      {"transit empty name", false, [&] { return s->transitSearch(TransitPlan(Named(""), Named("乙"))); }},
      {"transit name without city", true,
       [&] { return s->transitSearch(TransitPlan(Named("甲", std::nullopt), Named("乙", std::nullopt))); }},
      {"transit point", true, [&] { return s->transitSearch(TransitPlan(At(kHome), At({39.91, 116.46}))); }},
      {"transit zero latitude", false, [&] { return s->transitSearch(TransitPlan(At({0, 116.4}), Named("乙"))); }},
      {"transit negative point, named", true,
       [&] { return s->transitSearch(TransitPlan(At({-39.9, -116.4}, "甲"), Named("乙"))); }},
      {"transit no end", false, [&] { return s->transitSearch(TransitPlan(Named("甲"), nullptr)); }},
      {"transit null", false, [&] { return s->transitSearch(nullptr); }},
      {"driving city 16", true, [&] { return drive(Named("甲", c16), Named("乙")); }},
      {"driving city 17", false, [&] { return drive(Named("甲", c17), Named("乙")); }},
      {"driving without city", false, [&] { return drive(Named("甲", std::nullopt), Named("乙")); }},
      {"driving point without city", true, [&] { return drive(At(kHome), Named("乙")); }},
      {"driving name 50", false, [&] { return drive(Named(n50), Named("乙")); }},
      {"driving 10 way points", true, [&] { return drive(Named("甲"), Named("乙"), 10); }},
      {"driving 11 way points", false, [&] { return drive(Named("甲"), Named("乙"), 11); }},
      {"walking without city", false, [&] { return walk(Named("甲"), Named("乙", std::nullopt)); }},
      {"walking negative longitude", false, [&] { return walk(At({39.9, -116.4}), Named("乙")); }},
      {"walking named", true, [&] { return walk(Named("甲"), Named("乙")); }},
      {"walking null", false, [&] { return s->walkingSearch(nullptr); }},
  };
  // Only the returned value is checked here. The label in what tells which row failed, as all rows
  // share one expectation.
  for (const Case& c : cases) EXPECT_EQ(c.want, c.call()) << c.what;
  // A refused request remembers no kind: an engine failure reports nothing.
  EXPECT_FALSE(search_->walkingSearch(Plan<KMKWalkingRoutePlanOption>(Named("甲"), nullptr)));
  // This search does have a delegate, so the silence can only come from the missing kind. The call
  // comes straight from the test and needs no wait.
  search_->onGetExceptionInfo(3);
  EXPECT_EQ(0u, delegate_->calls());
}

TEST_F(RouteSearchTest, NodesAndPoliciesAsThePeerReceivesThem) {
  auto t = TransitPlan(At(kHome, "天安门"), Named("国贸"));
  // The value differs from the default 3, so the test can see that the option's own policy is what
  // gets sent.
  t->transitPolicy = 5;
  ASSERT_TRUE(search_->transitSearch(t));
  ASSERT_TRUE(Answered());
  // Both nodes are read now, because Param looks at the latest request and the driving search
  // below replaces it.
  nlohmann::json sn = Node("sn"), en = Node("en");
  const KMPoint home = GeoToMercator(KMPoint{kHome.longitude, kHome.latitude});
  EXPECT_EQ(1, sn["type"]);
  // The position goes out as whole map units with the fraction cut off, so the expected text is
  // built with int and not by rounding.
  EXPECT_EQ(std::to_string(int(home.x)) + "," + std::to_string(int(home.y)), sn["xy"]);
  EXPECT_EQ("天安门", sn.value("keyword", ""));  // a node by point keeps its name
  EXPECT_EQ(2, en["type"]);
  EXPECT_EQ("国贸", en.value("keyword", ""));
  EXPECT_FALSE(en.contains("xy"));
  // The public and the engine's policy numbers differ: the option's 5 reaches the peer as 3.
  EXPECT_EQ("3", Param("sy"));
  EXPECT_EQ("北京", Param("c"));

  auto d = Plan<KMKDrivingRoutePlanOption>(Named("天安门"), Named("国贸", "北京市"));
  d->drivingPolicy = 60;  // sent as it is: the engine's strategy 0
  // Four way points cover the ways a node can be written, and three are sent: 东单 as a keyword, 王府井
  // as a keyword with its city, and the last one by its point. Their order is kept.
  d->wayPointsArray = {At({0, 0}), At({0, 116.41}, "东单"), Named("王府井", "北京"), At({39.91, 116.42})};
  ASSERT_TRUE(search_->drivingSearch(d));
  ASSERT_TRUE(Answered(2));
  EXPECT_EQ("0", Param("sy"));
  // For driving each end carries its own city, sc for the start and ec for the end, each exactly
  // as its node gave it.
  EXPECT_EQ("北京", Param("sc"));
  EXPECT_EQ("北京市", Param("ec"));
  // The unnamed zero way point is left out; the longitude-only one is a keyword.
  std::string wp = Param("wp");
  // The way points arrive as JSON objects joined by a bar. Each joint is turned into a comma so
  // that the whole can be read as one array. The new text does not contain the searched one, so
  // the loop ends.
  for (size_t at; (at = wp.find("}|{")) != std::string::npos;) wp.replace(at, 3, "},{");
  auto parts = nlohmann::json::parse("[" + wp + "]", nullptr, false);
  // A text that does not parse gives a discarded value, which is no array; the raw parameter is
  // then printed.
  ASSERT_TRUE(parts.is_array()) << wp;
  ASSERT_EQ(3u, parts.size());
  EXPECT_EQ(2, parts[0]["type"]);
  EXPECT_EQ("东单", parts[0]["keyword"]);
  EXPECT_EQ(2, parts[1]["type"]);
  EXPECT_EQ(1, parts[2]["type"]);
  // The cities run parallel to the way points sent: three places, of which only the middle one is
  // filled. The way point left out must not take a place here either, or the cities would shift.
  EXPECT_EQ("|北京|", Param("wpc"));
  ASSERT_EQ(1u, delegate_->driving.size());
}

TEST_F(RouteSearchTest, TransitRoutesFromThePeer) {
  ASSERT_TRUE(search_->transitSearch(TransitPlan(At(kHome), Named("国贸"))));
  ASSERT_TRUE(Answered());
  ASSERT_EQ(1u, delegate_->transit.size());
  // This refers into the delegate's vector. A further transit answer may move the elements, so got
  // must not be read after the direct call near the end of the test.
  const auto& got = delegate_->transit[0];
  ASSERT_EQ(0, got.code);
  // The count is asserted and not merely expected, since both routes are indexed below.
  ASSERT_EQ(2u, got.result->routes.size());
  EXPECT_EQ(24, got.result->taxiInfo->totalPrice);  // the daytime fare
  EXPECT_FLOAT_EQ(2.3f, got.result->taxiInfo->perKMPrice);
  EXPECT_EQ("夜间加收", got.result->taxiInfo->desc.value());
  const auto& line = *got.result->routes[0];
  EXPECT_EQ(5200, line.distance);
  ASSERT_EQ(3u, line.steps.size());
  // A line holds its steps under their base type, so the transit fields are reached through a
  // cast.
  auto step = [&](size_t i) { return std::dynamic_pointer_cast<KMKTransitStep>(line.steps[i]); };
  EXPECT_EQ("步行1100米到天安门东", step(0)->instruction.value());
  EXPECT_EQ(2, step(0)->stepType);
  EXPECT_EQ("在天安门东上车，乘坐地铁1号线经过5站", step(1)->instruction.value());
  EXPECT_EQ(1, step(1)->stepType);
  EXPECT_EQ("line1", step(1)->vehicleInfo->uid.value());
  EXPECT_EQ(200, step(1)->vehicleInfo->zonePrice);
  // The walk after the rides carries the last ride's alighting station.
  EXPECT_EQ("在大北窑下车,步行450米到终点", step(2)->instruction.value());
  // Each path runs from the stretch's entrance to its exit, in order.
  for (size_t i = 0; i < 3; ++i) {
    const auto& s = *step(i);
    // At least two points are required before the first and the last are read; with fewer, the
    // indexes below would not be valid.
    ASSERT_GT(s.pointsCount(), 1) << i;
    // The entrance and exit are coordinates while the path is in map points, so they are projected
    // before the comparison.
    const KMKMapPoint first = KMKMapPointForCoordinate(s.entrace->location);
    const KMKMapPoint last = KMKMapPointForCoordinate(s.exit->location);
    EXPECT_NEAR(first.x, s.points()[0].x, 1e-6) << i;
    EXPECT_NEAR(first.y, s.points()[0].y, 1e-6) << i;
    EXPECT_NEAR(last.x, s.points()[s.pointsCount() - 1].x, 1e-6) << i;
    // The fixture's route runs east, so x has to grow at every point. A repeated point, or a
    // stretch joined in the wrong order or direction, breaks this.
    for (int k = 1; k < s.pointsCount(); ++k) EXPECT_GT(s.points()[k].x, s.points()[k - 1].x) << i;
  }
  EXPECT_EQ(12, step(0)->pointsCount());
  EXPECT_EQ(40, step(1)->pointsCount());
  const auto& second = *got.result->routes[1];
  // Days are counted apart from the seconds: this route takes one of each, and the day must not
  // end up in the seconds.
  EXPECT_EQ(1, second.duration->dates);
  EXPECT_EQ(1, second.duration->seconds);
  EXPECT_EQ("步行300米", std::dynamic_pointer_cast<KMKTransitStep>(second.steps[0])->instruction.value());
  EXPECT_NEAR(39.9087, line.starting->location.latitude, 1e-4);
  // A total of 1 without schemes is still a result, without routes.
  search_->onGetBusRouteResult(R"({"result_type":14,"total":1})");
  ASSERT_EQ(2u, delegate_->transit.size());
  // An answer without schemes counts as a success with an empty list, unlike the code 5 that a
  // peer's answer of no routes gives in EngineFailuresByKind.
  EXPECT_EQ(0, delegate_->transit[1].code);
  EXPECT_TRUE(delegate_->transit[1].result->routes.empty());
  // The taxi information is there even though the text has none, with a price of 0, so readers
  // need not check it for null in this case.
  EXPECT_EQ(0, delegate_->transit[1].result->taxiInfo->totalPrice);
}

TEST_F(RouteSearchTest, DrivingAndWalkingRoutesFromThePeer) {
  ASSERT_TRUE(search_->drivingSearch(Plan<KMKDrivingRoutePlanOption>(At(kHome), Named("国贸"))));
  ASSERT_TRUE(Answered());
  ASSERT_EQ(0, delegate_->driving[0].code);
  auto line = std::dynamic_pointer_cast<KMKDrivingRouteLine>(delegate_->driving[0].result->routes.at(0));
  // The cast gives null when the route is not a driving line, and the test has to stop before the
  // fields are read.
  ASSERT_TRUE(line);
  EXPECT_EQ(6500, line->distance);
  EXPECT_EQ(16, line->duration->minutes);
  EXPECT_TRUE(line->isSupportTraffic);
  ASSERT_EQ(1u, line->wayPoints.size());
  EXPECT_EQ("王府井", line->wayPoints[0]->name.value());
  EXPECT_EQ("国贸", line->terminal->title.value());
  EXPECT_EQ("poi-end", line->terminal->uid.value());
  ASSERT_EQ(3u, line->steps.size());  // the legs' steps in one list
  auto first = std::dynamic_pointer_cast<KMKDrivingStep>(line->steps[0]);
  EXPECT_EQ("沿长安街向东行驶1500米", first->instruction.value());
  EXPECT_EQ(2, first->direction);
  EXPECT_EQ(2, std::dynamic_pointer_cast<KMKDrivingStep>(line->steps[1])->numTurns);
  EXPECT_EQ(30, first->pointsCount());
  EXPECT_EQ(50, line->steps[2]->pointsCount());

  ASSERT_TRUE(search_->walkingSearch(Plan<KMKWalkingRoutePlanOption>(At(kHome), Named("国贸"))));
  ASSERT_TRUE(Answered(2));
  const auto& walking = delegate_->walking.at(0);
  ASSERT_EQ(0, walking.code);
  // Here the cast has to fail: a walking answer must not be built from the driving line type.
  EXPECT_FALSE(std::dynamic_pointer_cast<KMKDrivingRouteLine>(walking.result->routes.at(0)));
  EXPECT_EQ(2u, walking.result->routes[0]->steps.size());
  // The choices are set only when the engine asks for one; a plain route leaves them null.
  EXPECT_EQ(nullptr, walking.result->suggestAddrResult);

  // A long way: one step of 2000 points.
  ASSERT_TRUE(search_->drivingSearch(Plan<KMKDrivingRoutePlanOption>(At(kHome), Named("天津站", "天津"))));
  ASSERT_TRUE(Answered(3));
  // This is the third call in all but the second driving one, since the walking answer went into
  // its own list. The large count makes sure that a long path arrives without being cut.
  EXPECT_EQ(2000, delegate_->driving.at(1).result->routes.at(0)->steps.at(0)->pointsCount());
}

TEST_F(RouteSearchTest, ChoicesReportedByTheLastKind) {
  // A transit request replaced by a driving one: the choices are driving choices.
  ASSERT_TRUE(search_->transitSearch(TransitPlan(Named("中关村"), Named("大悦城"))));
  // Sent at once, without running the loop between, so the transit request is still unanswered
  // when it is replaced.
  ASSERT_TRUE(search_->drivingSearch(Plan<KMKDrivingRoutePlanOption>(Named("中关村"), Named("大悦城"))));
  ASSERT_TRUE(Answered());
  // The loop is drained before anything is counted, so a late transit answer would show in the
  // lists below.
  RunLoop::main().runUntilIdle();
  ASSERT_EQ(1u, delegate_->driving.size());
  EXPECT_TRUE(delegate_->transit.empty());
  const auto& got = delegate_->driving[0];
  // Code 2 comes with a result, unlike the failures: its routes are empty and suggestAddrResult
  // holds the choices.
  EXPECT_EQ(2, got.code);
  EXPECT_TRUE(got.result->routes.empty());
  const KMKSuggestAddrInfo& s = *got.result->suggestAddrResult;
  // Each list can be absent as a whole. The start has only cities to choose from and the end has
  // places, so an absent list means no choice of that sort.
  ASSERT_TRUE(s.startCityList);
  EXPECT_EQ(2u, s.startCityList->size());
  EXPECT_EQ(12, (*s.startCityList)[0]->num);
  EXPECT_FALSE(s.startPoiList);
  ASSERT_EQ(2u, s.endPoiList->size());
  EXPECT_EQ("西单大悦城", (*s.endPoiList)[0]->name);
  EXPECT_NEAR(39.911, (*s.endPoiList)[0]->pt.latitude, 1e-4);
  ASSERT_TRUE(s.wayPointPoiList);
  // The outer list has one entry for each way point. The middle one is empty but stays, so that an
  // index still names the same way point; the sizes are 1, 0 and 2.
  ASSERT_EQ(3u, s.wayPointPoiList->size());
  EXPECT_EQ(1u, (*s.wayPointPoiList)[0].size());
  EXPECT_TRUE((*s.wayPointPoiList)[1].empty());
  EXPECT_EQ(2u, (*s.wayPointPoiList)[2].size());
  EXPECT_EQ(3u, s.wayPointCityList->size());

  ASSERT_TRUE(search_->walkingSearch(Plan<KMKWalkingRoutePlanOption>(Named("中关村"), Named("大悦城"))));
  ASSERT_TRUE(Answered(2));
  EXPECT_EQ(2, delegate_->walking.at(0).code);
  EXPECT_FALSE(delegate_->walking[0].result->suggestAddrResult->wayPointPoiList);
  // Choices that do not read are no result.
  search_->onGetAddrList(std::string("not json"));
  search_->onGetAddrList(std::nullopt);
  // The two direct calls are delivered before they return, so the count is read without a wait:
  // one answer from the peer and two from the test.
  ASSERT_EQ(3u, delegate_->walking.size());
  EXPECT_EQ(5, delegate_->walking[1].code);
  EXPECT_EQ(nullptr, delegate_->walking[1].result);
  EXPECT_EQ(5, delegate_->walking[2].code);
  // Without the walking operation nothing arrives, and nothing fails.
  delegate_->takesWalking = false;
  // This text does read as JSON, but the delegate now says it does not take walking results, so
  // the count stays at 3.
  search_->onGetAddrList(std::string("{}"));
  EXPECT_EQ(3u, delegate_->walking.size());
}

TEST_F(RouteSearchTest, EngineFailuresByKind) {
  search_->onGetExceptionInfo(14);  // before any request: nothing
  EXPECT_EQ(0u, delegate_->calls());
  // Each answer is stored under the name 故障, which the requests below use for their end point, one
  // for each kind of route.
  module_->put("bus", "故障", R"({"result":{"type":14,"error":1}})");
  module_->put("car", "故障", R"({"result":{"type":20,"error":4}})");
  module_->put("walk2", "故障", R"({"result":{"type":31,"error":2}})");
  ASSERT_TRUE(search_->transitSearch(TransitPlan(Named("甲"), Named("故障"))));
  // Each failure is awaited before the next request. A failure is reported under the kind of the
  // last request, so overlapping requests would put it in the wrong list.
  ASSERT_TRUE(Answered(1));
  ASSERT_TRUE(search_->drivingSearch(Plan<KMKDrivingRoutePlanOption>(Named("甲"), Named("故障"))));
  ASSERT_TRUE(Answered(2));
  ASSERT_TRUE(search_->walkingSearch(Plan<KMKWalkingRoutePlanOption>(Named("甲"), Named("故障"))));
  ASSERT_TRUE(Answered(3));
  EXPECT_EQ(6, delegate_->transit.at(0).code);  // engine code 14
  EXPECT_EQ(nullptr, delegate_->transit[0].result);
  EXPECT_EQ(6, delegate_->driving.at(0).code);
  // The error number 2 in the walking answer becomes the engine's 11 and then 5 for the delegate,
  // while the transit and driving errors end as 6. The number in the answer is thus not the one
  // the delegate sees.
  EXPECT_EQ(5, delegate_->walking.at(0).code);  // engine code 11
  // An answer of no routes, and the engine's other codes.
  module_->put("bus", "无", R"({"result":{"type":14,"total":0,"error":0},"content":{"routes":[]}})");
  ASSERT_TRUE(search_->transitSearch(TransitPlan(Named("甲"), Named("无"))));
  ASSERT_TRUE(Answered(4));
  // The peer reports no error, but an empty route list is given to the delegate as code 5.
  EXPECT_EQ(5, delegate_->transit.at(1).code);
  search_->onGetExceptionInfo(3);
  // The last request was a transit one, so the direct failure lands in the transit list as its
  // third entry.
  EXPECT_EQ(5, delegate_->transit.at(2).code);
}

}  // namespace
}  // namespace routetest
