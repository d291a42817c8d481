// The readers of the route, end-point choice and bus line answers, and the
// conversions of their models into public results: tables of answer texts as
// the searcher hands them over (result bundles as JSON).
#include <gtest/gtest.h>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/src/app/map/core/KMAppTools.h"
#include "map/sdk/src/search/KMPathPoints.h"
#include "map/sdk/src/search/KMRouteModels.h"
#include "map/sdk/src/search/KMSerail.h"
#include "map/sdk/src/search/KMSerailRead.h"
#include "tests/map/sdk/search/route_test_support.h"

namespace routetest {
namespace {

// Two points 1000 units apart on both axes, so a swapped start and end shows up in the
// coordinates.
const std::string kA = PointText(12958160, 4825907), kB = PointText(12959160, 4826907);

// Reads a text that must be accepted. A refusal is recorded with the text, but the helper still
// returns the model, so the caller's own checks run on.
KMBusRoute Transit(const std::string& text) {
  KMBusRoute r;
  EXPECT_TRUE(KMSerail::parseBusRouteResult_outPutResult(text, &r)) << text;
  return r;
}

// Builds one ride as an element of a step's "busline" array. The arguments are pasted in unescaped
// and must already be valid inside a JSON string. The outer "type" 3 marks the ride, while the
// type argument goes into the vehicle.
std::string Ride(const std::string& on, const std::string& line, int stops, const std::string& off, int type = 1) {
  return R"({"type":3,"distance":10,"duration":20,"instructions":"乘车","vehicle":{"type":)" + std::to_string(type) +
         R"(,"start_name":")" + on + R"(","name":")" + line + R"(","stop_num":)" + std::to_string(stops) +
         R"(,"end_name":")" + off + R"(","uid":"v1","total_price":300,"zone_price":200}})";
}
// The instructions are pasted in as they are, so a quote in them has to arrive with its JSON
// backslash.
std::string Walk(const std::string& instructions) {
  return R"({"type":5,"distance":1,"duration":2,"instructions":")" + instructions + R"("})";
}
// Builds one scheme: the outer list holds steps, the inner ones the alternatives of a step. {{a},
// {b, c}} gives two steps, the second with two alternatives. The result is a bare object, and the
// caller puts it into the "routes" array.
std::string Scheme(const std::vector<std::vector<std::string>>& steps) {
  std::string s = R"({"legs":{"distance":100,"time":200,"steps":[)";
  for (size_t i = 0; i < steps.size(); ++i) {
    s += i ? "," : "";
    s += R"({"busline":[)";
    for (size_t k = 0; k < steps[i].size(); ++k) s += (k ? "," : "") + steps[i][k];
    s += "]}";
  }
  return s + "]}}";
}

TEST(TransitReaderTest, RefusalsAndAnswersWithoutSchemes) {
  KMBusRoute r;
  // A marker value: refused input must leave the caller's model as it was, which the check for 7
  // below shows.
  r.total = 7;
  EXPECT_FALSE(KMSerail::parseBusRouteResult_outPutResult(std::string(), &r));
  EXPECT_FALSE(KMSerail::parseBusRouteResult_outPutResult(std::nullopt, &r));
  EXPECT_FALSE(KMSerail::parseBusRouteResult_outPutResult("{}", nullptr));
  EXPECT_EQ(7, r.total);
  // A text that is not JSON is still accepted and gives an empty model, unlike in the choices
  // reader, which refuses it.
  KMBusRoute x = Transit("x");
  EXPECT_EQ(0, x.total);
  EXPECT_TRUE(x.routeList.empty());
  // The total is the answer's own number and not the size of the list: here it is 2 with no
  // schemes, so it must not be used as a bound for routeList.
  KMBusRoute two = Transit(R"({"total":2,"strategy":2,"plankind":4,"have_subway":true})");
  EXPECT_EQ(2, two.total);
  EXPECT_EQ(4, two.planKind);
  EXPECT_TRUE(two.bHaveSubWay);
  EXPECT_TRUE(two.routeList.empty());
  EXPECT_EQ(nullptr, two.taxiInfo);
}

TEST(TransitReaderTest, SchemesStepsNodesAndTaxi) {
  // "routes" has three elements, of which the middle one has no "legs", so the last becomes index
  // 1 in the model.
  KMBusRoute r = Transit(R"({"total":3,"start_point":{"geo":")" + kA + R"(","name":"起","bus_stop":true},
    "end_point":{"geo":")" + kB + R"("},"current_city":{"code":131,"type":2},
    "taxi":{"distance":5,"total_price":22,"remark":"夜间","detail":[{"km_price":" 1.6元"}]},
    "routes":[)" + Scheme({{Walk("w")}}) + R"(,{"nolegs":1},)" +
                         R"({"legs":{"steps":[{"other":1},{"busline":[)" + Walk("a") + R"(]}]}}]})");
  ASSERT_EQ(2u, r.routeList.size());  // the element without "legs" is left out
  // Pointers are compared: the schemes share the answer's end-point nodes and hold no copies, so a
  // change through one is seen through all.
  EXPECT_EQ(r.st, r.routeList[0]->st);
  EXPECT_EQ(r.en, r.routeList[1]->en);
  EXPECT_TRUE(r.st->bBusStop);
  EXPECT_EQ(12958160, r.st->pt.x);
  EXPECT_EQ("起", r.st->name.value());
  EXPECT_FALSE(r.en->name);
  EXPECT_FALSE(r.curCity->cityName);  // no "name": none, not empty
  // The city's "type" of 2 in the text does not become its level.
  EXPECT_EQ(0, r.curCity->level);
  EXPECT_EQ(22, r.price);
  // The price per kilometre comes as text; the leading space and the trailing unit in " 1.6元" do
  // not disturb the number.
  EXPECT_FLOAT_EQ(1.6f, r.taxiInfo->perKMPrice);
  ASSERT_EQ(1u, r.routeList[1]->busRouteSteps->size());  // the step without "busline" adds nothing
  // A scheme whose "legs" have no "steps" is kept, but its step list is none and not an empty
  // list, so it must be tested before use.
  EXPECT_FALSE(Transit(R"({"routes":[{"legs":{}}]})").routeList[0]->busRouteSteps);
  // A taxi detail without "km_price" gives 0.
  EXPECT_FLOAT_EQ(0, Transit(R"({"taxi":{"detail":[{"desc":"d"}]}})").taxiInfo->perKMPrice);
}

TEST(TransitReaderTest, DisplayTextsOfRidesAndWalks) {
  // The escapes have two layers: C++ turns \\\" into \", and JSON turns that into a plain quote.
  // Both tags have the same colour, so both go.
  const std::string w = "步行<font color=\\\"#3385ff\\\">300</font>米<font color=\\\"#3385ff\\\">到</font>";
  // The first scheme is a walk, a ride with two alternatives and a walk; the second is a lone
  // walk, there to show that no station is carried over from the scheme before.
  KMBusRoute r = Transit(R"({"routes":[)" +
                         Scheme({{Walk(w)}, {Ride("A", "L", 3, "B"), Ride("C", "M", 1, "D")}, {Walk("W")}}) + "," +
                         Scheme({{Walk("步行<font color=\\\"0x001122\\\">9</font>米")}}) + "]}");
  // Indexed as [step][alternative].
  const auto& one = *r.routeList[0]->busRouteSteps;
  // The first walk of a scheme: the tags go, no prefix.
  EXPECT_EQ("步行300米到", one[0][0]->stepFormatTip.value());
  // A walk has one text for all three tips.
  EXPECT_EQ(one[0][0]->startTip, one[0][0]->endTip);
  // A ride's start and end tips are put together from its vehicle's names and stop count, while
  // stepFormatTip keeps the answer's own instructions.
  EXPECT_EQ("在A上车，乘坐L经过3站", one[1][0]->startTip.value());
  EXPECT_EQ("在B下车", one[1][0]->endTip.value());
  EXPECT_EQ("乘车", one[1][0]->stepFormatTip.value());
  // The last alighting station before the walk is the second ride's.
  EXPECT_EQ("在D下车,W", one[2][0]->stepFormatTip.value());
  EXPECT_EQ("在D下车,W", one[2][0]->startTip.value());
  EXPECT_EQ("在D下车,W", one[2][0]->endTip.value());
  // The next scheme starts without a station.
  EXPECT_EQ("步行9米", (*r.routeList[1]->busRouteSteps)[0][0]->stepFormatTip.value());
  EXPECT_EQ(3, one[1][0]->stepInfo->stationNum);
  EXPECT_EQ(0, one[1][0]->stepInfo->busItsInfo->remindTime);

  // The first tag met sets the colour to remove, while the closing tags go whatever their colour.
  // The removed length is that of a tag with a six-digit colour, 23 characters for the 0x form.
  // With eight digits the tag has 25, so its last two, the quote and the bracket, stay in the
  // text.
  struct Case {
    const char* instructions;
    const char* cleaned;
  } cases[] = {
      {"<font color=\\\"#aaaaaa\\\">x</font><font color=\\\"#bbbbbb\\\">y</font>",
       "x<font color=\"#bbbbbb\">y"},  // a tag of another colour stays
      {"a<font color=\\\"#ab", "a"},       // a tag at the text's end ends there
      {"a<font color=\\\"0x12", "a"},
      {"<font color=\\\"0x00ff00\\\">z</font>", "z"},
      {"<font color=\\\"0x0000ff00\\\">z</font>", "\">z"},  // the tag's length is fixed
      {"无标签</font>", "无标签"},
  };
  for (const Case& c : cases) {
    // Each case is the only walk of its own scheme, so no alighting station is put before the
    // cleaned text.
    KMBusRoute t = Transit(R"({"routes":[)" + Scheme({{Walk(c.instructions)}}) + "]}");
    EXPECT_EQ(c.cleaned, (*t.routeList[0]->busRouteSteps)[0][0]->stepFormatTip.value()) << c.instructions;
  }
  // A ride without a vehicle and a walk without instructions after a ride.
  KMBusRoute bare = Transit(R"({"routes":[)" + Scheme({{R"({"type":3})"}, {R"({"type":5})"}}) + "]}");
  const auto& b = *bare.routeList[0]->busRouteSteps;
  // Absent names leave gaps in the sentence and an absent stop count reads as 0; the tip itself is
  // still made.
  EXPECT_EQ("在上车，乘坐经过0站", b[0][0]->startTip.value());
  EXPECT_FALSE(b[1][0]->stepFormatTip);  // no ride named a station
}

TEST(TransitResultTest, FirstAlternativesTypesTimesAndPoints) {
  const std::vector<KMPoint> path = Track(6);
  // Ride's text begins with a brace, so inserting at index 1 makes the path the object's first
  // member.
  const std::string ride = Ride("A", "L", 3, "B", 1).insert(1, R"("path_geo":")" + PathText(path) + R"(",)");
  // Four steps, the second with two alternatives. The second alternative differs in title, stop
  // count and vehicle type, so taking the wrong one would show in each of the checks below.
  KMBusRoute r = Transit(R"({"total":1,"routes":[)" +
                         Scheme({{Walk("w")}, {ride, Ride("C", "M", 1, "D", 0)}, {Ride("E", "N", 2, "F", 4)},
                                 {R"({"type":4})"}}) +
                         "]}");
  // 90061 is 86400 + 3600 + 60 + 1, one of each unit, so a wrong divisor changes at least one
  // field.
  r.routeList[0]->time = 90061;
  auto result = KMKRouteSearch::transitResult(r);
  ASSERT_EQ(1u, result->routes.size());
  const auto& line = *result->routes[0];
  EXPECT_EQ(1, line.duration->dates);
  EXPECT_EQ(1, line.duration->hours);
  EXPECT_EQ(1, line.duration->minutes);
  EXPECT_EQ(1, line.duration->seconds);
  ASSERT_EQ(4u, line.steps.size());
  // The line holds its steps by a base type; the cast gives null if a step is of another class.
  auto step = [&](size_t i) { return std::dynamic_pointer_cast<KMKTransitStep>(line.steps[i]); };
  EXPECT_EQ(2, step(0)->stepType);
  EXPECT_EQ(nullptr, step(0)->vehicleInfo);
  EXPECT_EQ(1, step(1)->stepType);  // the first alternative's vehicle
  EXPECT_EQ("L", step(1)->vehicleInfo->title.value());
  EXPECT_EQ(3, step(1)->vehicleInfo->passStationNum);
  EXPECT_EQ("在A上车，乘坐L经过3站", step(1)->instruction.value());
  // This ride's vehicle has type 4, which maps to 0. For a ride the vehicle's type decides, for a
  // walk the element's own 5.
  EXPECT_EQ(0, step(2)->stepType);
  EXPECT_EQ(0, step(3)->stepType);
  EXPECT_EQ(nullptr, step(3)->vehicleInfo);
  // Asserted before the loop, because points() is indexed with no check of its own there.
  ASSERT_EQ(6, step(1)->pointsCount());
  for (int i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(Expected(path[size_t(i)]).x, step(1)->points()[i].x);
    EXPECT_DOUBLE_EQ(Expected(path[size_t(i)]).y, step(1)->points()[i].y);
  }
  EXPECT_EQ(0, step(0)->pointsCount());
  // The answer has no taxi, yet the result carries a taxi object with no description.
  EXPECT_NE(nullptr, result->taxiInfo);
  EXPECT_FALSE(result->taxiInfo->desc);
  // Of the values tried here only 1 and 5 have a step type of their own; the rest fall to 0.
  for (int t : {-1, 0, 2, 3, 4, 6}) EXPECT_EQ(0, KMKRouteSearch::getStepType(t)) << t;
  EXPECT_EQ(1, KMKRouteSearch::getStepType(1));
  EXPECT_EQ(2, KMKRouteSearch::getStepType(5));
}

TEST(TransitResultTest, AStepWithoutAlternativesIsLeftOut) {
  KMBusRoute r = Transit(R"({"total":1,"routes":[)" + Scheme({{Walk("w")}, {Walk("v")}}) + "]}");
  (*r.routeList[0]->busRouteSteps)[0].clear();
  auto result = KMKRouteSearch::transitResult(r);
  // The later step moves down to index 0, so positions in the result need not match those in the
  // model.
  ASSERT_EQ(1u, result->routes[0]->steps.size());
  EXPECT_EQ("v", std::dynamic_pointer_cast<KMKTransitStep>(result->routes[0]->steps[0])->instruction.value());
}

TEST(TimeTest, SplitsSecondsByIntegerDivision) {
  struct Case {
    // Input seconds, then the expected days, hours, minutes and seconds.
    int s, d, h, m, sec;
  } cases[] = {{90061, 1, 1, 1, 1}, {59, 0, 0, 0, 59}, {3600, 0, 1, 0, 0}, {0, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    auto t = KMKTime::fromSeconds(c.s);
    EXPECT_EQ(c.d, t->dates);
    EXPECT_EQ(c.h, t->hours);
    EXPECT_EQ(c.m, t->minutes);
    EXPECT_EQ(c.sec, t->seconds);
  }
}

// The car and foot answers share one reader. As with Transit, a refusal is recorded and the model
// still returned.
KMCarRoute Car(const std::string& text) {
  KMCarRoute r;
  EXPECT_TRUE(KMSerail::parseCarOrFootRouteResult_outPutResult(text, &r));
  return r;
}

TEST(CarReaderTest, EmptyAnswersStillGiveOneRoute) {
  KMCarRoute untouched;
  EXPECT_FALSE(KMSerail::parseCarOrFootRouteResult_outPutResult(std::nullopt, &untouched));
  EXPECT_FALSE(KMSerail::parseCarOrFootRouteResult_outPutResult("{}", nullptr));
  EXPECT_TRUE(untouched.carRoutes.empty());
  // Here a text that is not JSON gives one bare route, where the transit reader gives none.
  // Callers can count on carRoutes[0] after a successful read, but not on its step list or start
  // point.
  KMCarRoute x = Car("not json");
  ASSERT_EQ(1u, x.carRoutes.size());
  EXPECT_EQ(0, x.total);
  EXPECT_FALSE(x.carRoutes[0]->stepList);
  EXPECT_EQ(nullptr, x.carRoutes[0]->startPoint);
  // The traffic part does not depend on "legs": the digest, the flag and the traffic steps still
  // reach the single route.
  KMCarRoute noLegs = Car(R"({"total":1,"routes":{"x":1},"traffic":{"digest":"堵","haveits":true,
    "legs":{"steps":[{"end":[5,9,11],"status":[0,2]}]}}})");
  const KMCarOneRoute& one = *noLegs.carRoutes[0];
  EXPECT_EQ(0, one.distance);
  EXPECT_EQ("堵", one.strDigest.value());
  EXPECT_TRUE(one.bHaveIts);
  ASSERT_EQ(1u, one.linkItsStepList->size());
  EXPECT_EQ((std::vector<double>{5, 9, 11}), (*one.linkItsStepList)[0]->endArray);  // lengths as they are
  // Three ends and two statuses: the arrays keep their own lengths, so neither size may serve as a
  // bound for the other.
  EXPECT_EQ((std::vector<double>{0, 2}), (*one.linkItsStepList)[0]->statusArray);
}

TEST(CarReaderTest, PricesAndTheMultiCityRule) {
  // The cities text is pasted between members and so must be empty or end with a comma.
  auto price = [](int distance, const std::string& cities, bool taxi = true) {
    KMCarRoute r = Car(R"({"total":1,)" + cities + (taxi ? R"("taxi":{"total_price":40},)" : "") +
                       R"("routes":{"legs":{"distance":)" + std::to_string(distance) + "}}}");
    return r.carRoutes[0]->price;
  };
  // The limit is inclusive: 300000 keeps the price of 40, and one more turns it into -1.
  EXPECT_EQ(40, price(300000, ""));
  EXPECT_EQ(-1, price(300001, ""));
  // With no taxi in the answer the price is 0; -1 is kept for a taxi price that was given and then
  // withheld.
  EXPECT_EQ(0, price(10, "", false));
  // Cities differ when their names differ, or when their codes do and neither is 0. Equal names
  // with codes 1 and 2 count as two cities, with 0 and 2 as one. A nameless start against a named
  // end counts as two, and an absent end city never makes the route multi-city.
  struct Case {
    const char* cities;
    bool multi;
  } cases[] = {
      {R"("start_city":{"name":"北京","code":1},"end_city":{"name":"北京","code":2},)", true},
      {R"("start_city":{"name":"北京","code":0},"end_city":{"name":"北京","code":2},)", false},
      {R"("start_city":{"name":"北京","code":1},"end_city":{"name":"北京","code":1},)", false},
      {R"("start_city":{"name":"北京","code":1},"end_city":{"name":"天津","code":1},)", true},
      {R"("start_city":{"code":1},"end_city":{"name":"天津","code":1},)", true},
      {R"("start_city":{"name":"北京","code":1},)", false},
  };
  for (const Case& c : cases) {
    // The legs have no distance, so a price of -1 can come only from the city rule.
    KMCarRoute r = Car(std::string("{") + c.cities + R"("taxi":{"total_price":40},"routes":{"legs":{}}})");
    EXPECT_EQ(c.multi, r.isMutilCityCarRoute) << c.cities;
    EXPECT_EQ(c.multi ? -1 : 40, r.carRoutes[0]->price) << c.cities;
  }
}

TEST(CarReaderTest, StepsWayPointsAndTaxi) {
  // The step's numbers run from 1 to 6, each used once, so a field filled from the wrong member
  // shows. That is how 5 below proves iInCity comes from "area", and 4 that numTurns comes from
  // "turn".
  KMCarRoute r = Car(R"({"total":1,"avoid_jam":2,"taxi":{"detail":[{"km_price":"2.3"}],"remark":"r"},
    "start_point":{"name":"起","geo":")" + kA + R"("},"waypoints":[{"name":"途","geo":")" + kB +
                     R"("}],"routes":{"legs":{"distance":5,"duration":6,"steps":[{"distance":1,"duration":2,
    "direction":3,"turn":4,"area":5,"type":6,"start_loc":")" + PathText(Track(2)) + R"(","end_loc":")" + kB +
                     R"(","start_desc":"s","end_desc":"e","description":"d"}]}}})");
  // The flag is 2 in the text; it need not be 1 to count as true.
  EXPECT_TRUE(r.avoid_jam);
  EXPECT_FLOAT_EQ(2.3f, r.taxiInfo->perKMPrice);
  ASSERT_EQ(1u, r.wayPoints->size());
  const KMCarRouteStep& s = *(*r.carRoutes[0]->stepList)[0];
  EXPECT_EQ(0, s.startPoint.x);  // two points: (0, 0)
  EXPECT_EQ(12959160, s.endPoint.x);
  EXPECT_EQ(5, s.iInCity);
  // The route shares the answer's start node and has no copy.
  EXPECT_EQ(r.startPoint, r.carRoutes[0]->startPoint);

  // The same model is converted three times in this test, so a conversion must leave it usable for
  // the next.
  auto result = KMKRouteSearch::drivingResult(r);
  auto line = std::dynamic_pointer_cast<KMKDrivingRouteLine>(result->routes[0]);
  ASSERT_TRUE(line);
  // Set although the answer has no "traffic" part.
  EXPECT_TRUE(line->isSupportTraffic);
  ASSERT_EQ(1u, line->wayPoints.size());
  EXPECT_EQ("途", line->wayPoints[0]->name.value());
  EXPECT_FALSE(line->wayPoints[0]->cityName);
  EXPECT_EQ("起", line->starting->title.value());
  auto step = std::dynamic_pointer_cast<KMKDrivingStep>(line->steps[0]);
  EXPECT_EQ("s", step->entraceInstruction.value());
  EXPECT_EQ("e", step->exitInstruction.value());
  EXPECT_EQ("d", step->instruction.value());
  EXPECT_EQ(4, step->numTurns);
  EXPECT_EQ(0, step->pointsCount());  // no path text
  // With no way points in the answer the public list is empty, and callers can loop over it
  // without a test.
  EXPECT_TRUE(std::dynamic_pointer_cast<KMKDrivingRouteLine>(KMKRouteSearch::drivingResult(Car(R"({"total":1})"))->routes[0])
                  ->wayPoints.empty());
  // The walking conversion takes the very same model; only the classes of the lines and steps it
  // makes differ.
  auto walking = KMKRouteSearch::walkingResult(r);
  EXPECT_FALSE(std::dynamic_pointer_cast<KMKDrivingRouteLine>(walking->routes[0]));
  EXPECT_FALSE(std::dynamic_pointer_cast<KMKDrivingStep>(walking->routes[0]->steps[0]));
  // Two kinds apart: a driving step is no walking step.
  auto car = KMKRouteSearch::drivingResult(r);
  EXPECT_FALSE(std::dynamic_pointer_cast<KMKWalkingStep>(car->routes[0]->steps[0]));
  EXPECT_TRUE(std::dynamic_pointer_cast<KMKWalkingStep>(walking->routes[0]->steps[0]));
}

// For texts that must be accepted. This reader does refuse what is not JSON, so the expectation
// says more here than in the helpers for routes.
KMAddressList Choices(const std::string& text) {
  KMAddressList l;
  EXPECT_TRUE(KMSerail::parseRouteAddrResult_outPutResult(text, &l)) << text;
  return l;
}

// The points of a step's path text, each converted on its own: the text in
// UTF-16, decoded through the engine's geometry reader.
std::vector<KMKMapPoint> LongWayPoints(const std::optional<std::string>& path) {
  // No text is treated like an empty one, which is also what KMPathPoints::set has to match.
  const std::string text = path.value_or(std::string());
  const _kestu_vi::CVString geo = _kestu_vi::CVCMMap::Utf8ToUnicode(text.data(), static_cast<int>(text.size()));
  std::vector<KMPoint> points;
  KMAppTools::TransGeoToPoints_points(&geo, &points);
  std::vector<KMKMapPoint> out;
  for (const KMPoint& p : points) out.push_back(Expected(p));
  return out;
}

TEST(PathPointsTest, EveryPathTextGivesThePointsOfTheLongWay) {
  const std::vector<KMPoint> track = Track(1000);
  // A geometry with two parts, both the same two points. Its coordinates are the map units times
  // 100: 1295816000 stands for 12958160.
  _kestu_vi::CComplexPt two;
  two.m_nType = 2;
  _kestu_vi::CVArray<_kestu_vi::_VPoint> part;
  part.Add(_kestu_vi::_VPoint{1295816000, 482590700});
  part.Add(_kestu_vi::_VPoint{1295817000, 482591700});
  // The bounds are set by hand; the part's first point is the smaller on both axes, so it is the
  // minimum.
  two.m_ptMin = part[0];
  two.m_ptMax = part[1];
  two.AddPart(&part);
  two.AddPart(&part);
  _kestu_vi::CVString twoText;
  two.ToString(&twoText);
  const std::string path = PathText(track);
  // Whole paths, a single point, two parts, empty and absent texts, plain rubbish, a path cut in
  // half, and paths with multi-byte characters, a zero byte or a stray 0x80 in them. The odd bytes
  // matter because the long way goes through UTF-16 and the tested one must still agree.
  const std::optional<std::string> cases[] = {
      path, PathText(Track(1)), kA, Ascii(twoText), std::string(), std::nullopt, "x", "1|2|3", "|||",
      path.substr(0, path.size() / 2), path + "\xE7\x82\xB9", "\xE7\x82\xB9" + path, path.substr(0, 20) + '\0' + path.substr(20),
      path.substr(0, 17) + "\x80" + path.substr(17)};
  for (const auto& c : cases) {
    KMKDrivingStep step;
    KMPathPoints::set(step, c);
    const std::vector<KMKMapPoint> want = LongWayPoints(c);
    // The counts must agree before any point is read, or the loop would run past the shorter list.
    ASSERT_EQ(static_cast<int>(want.size()), step.pointsCount()) << c.value_or("(none)");
    for (size_t i = 0; i < want.size(); ++i) {
      // Compared exactly and not within a tolerance: both ways must do the same arithmetic.
      EXPECT_EQ(want[i].x, step.points()[i].x) << i;
      EXPECT_EQ(want[i].y, step.points()[i].y) << i;
    }
  }
  // The whole track, in order, each point as the public point of its own.
  KMKDrivingStep step;
  // Agreement alone would not show an error common to both ways, so the points are also checked
  // against the track they were made from. A stride of 97 samples eleven of them, from 0 to 970.
  KMPathPoints::set(step, path);
  ASSERT_EQ(1000, step.pointsCount());
  for (size_t i = 0; i < track.size(); i += 97) {
    EXPECT_EQ(Expected(track[i]).x, step.points()[i].x) << i;
    EXPECT_EQ(Expected(track[i]).y, step.points()[i].y) << i;
  }
}

TEST(ReadRulesTest, TextsAsUtf8EndAtTheirFirstZeroUnit) {
  // The zero sits inside the array, so the strings below are built with explicit lengths;
  // otherwise the units after it might never get in.
  const unsigned short zero[] = {'a', 0, 'b'};
  const unsigned short high[] = {'a', 0x7F, 0x80, 0x4E2D, 'z'};
  const unsigned short highThenZero[] = {0x4E2D, 0, 'b'};
  // One unit outside 1 to 127 among plain ones, at each end of the range.
  const unsigned short only80[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0x80, 'j'};
  const unsigned short only100[] = {'a', 0x100, 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o'};
  const _kestu_vi::CVString cases[] = {_kestu_vi::CVString(),
                                       _kestu_vi::CVString("path 1|a;b|"),
                                       _kestu_vi::CVString(zero, 3),
                                       _kestu_vi::CVString(high, 5),
                                       _kestu_vi::CVString(highThenZero, 3),
                                       _kestu_vi::CVCMMap::Utf8ToUnicode("沿高速公路行驶7公里", 28),
                                       _kestu_vi::CVString(only80, 11),
                                       _kestu_vi::CVString(only100, 16)};
  // The last literal is split after \x80 because the letters b to f are hex digits and would be
  // taken into the escape.
  const std::string want[] = {"",
                              "path 1|a;b|",
                              "a",
                              "a\x7F\xC2\x80\xE4\xB8\xADz",
                              "\xE4\xB8\xAD",
                              "沿高速公路行驶7公里",
                              "abcdefghi\xC2\x80j",
                              "a\xC4\x80" "bcdefghijklmno"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Two checks: the fast reader must agree with the engine's conversion, and both with the bytes
    // written out above. 0x80 becomes C2 80, 0x100 becomes C4 80, and everything from a zero unit
    // on is dropped.
    EXPECT_EQ(_kestu_vi::CVCMMap::UnicodeToUtf8String(cases[i]), kmread::Utf8(cases[i])) << i;
    EXPECT_EQ(want[i], kmread::Utf8(cases[i])) << i;
  }
}

TEST(ChoicesReaderTest, CandidatesSummaryAndWayPoints) {
  KMAddressList untouched;
  EXPECT_FALSE(KMSerail::parseRouteAddrResult_outPutResult(std::string(), &untouched));
  EXPECT_FALSE(KMSerail::parseRouteAddrResult_outPutResult("{}", nullptr));
  EXPECT_FALSE(KMSerail::parseRouteAddrResult_outPutResult("not json", &untouched));
  KMAddressList empty = Choices("{}");
  // Parts that are not in the answer stay none, which differs from a list that is there and empty.
  EXPECT_FALSE(empty.startCityList || empty.endAddressList || empty.resultInfo || empty.waypointsCityList);
  // The start candidate's text holds two points where one is expected, and the middle way point
  // has neither of its two lists.
  KMAddressList l = Choices(R"({"address_info":{"st_count":2,"have_stcitylist":true},"current_city":{"code":1},
    "startcitys":[{"name":"北京"},{"code":2,"num":3}],"startpoints":[{"uid":"u","geo":")" + PathText(Track(2)) +
                            R"("}],"endpoints":[{"name":"n","addr":"a","geo":")" + kA + R"("}],
    "waypoints_result":[{"waypoints":[{"name":"w1"}]},{"have_wpcitylist":true},{"waypointcitys":[{"name":"c3"}]}]})");
  // The plan kind is 3 although the answer does not give one.
  EXPECT_EQ(3, l.resultInfo->routePlanKind);
  EXPECT_FALSE(l.resultInfo->startKeyWord);
  EXPECT_EQ(2, l.resultInfo->startCount);
  EXPECT_FALSE(l.currentCity->cityName);
  ASSERT_EQ(2u, l.startCityList->size());
  EXPECT_EQ(0, (*l.startCityList)[0]->cityId);  // 0, not the -1 of a new node
  EXPECT_EQ(3, (*l.startCityList)[1]->resultNumber);
  // A text of two points is no single point, so the candidate ends up at (0, 0) but stays in the
  // list.
  EXPECT_EQ(0, (*l.startAddressList)[0]->point.x);
  EXPECT_FALSE((*l.startAddressList)[0]->address);
  EXPECT_EQ(12958160, (*l.endAddressList)[0]->point.x);
  // Both lists get one entry for each way point, empty where the answer has nothing. Index i
  // therefore means the same way point in both, which skipping the empty ones would break.
  ASSERT_EQ(3u, l.waypointsAddressList->size());
  ASSERT_EQ(3u, l.waypointsCityList->size());
  EXPECT_EQ(1u, (*l.waypointsAddressList)[0].size());
  EXPECT_TRUE((*l.waypointsCityList)[1].empty());
  EXPECT_EQ("c3", (*l.waypointsCityList)[2][0]->cityName.value());

  // Driving converts the way points; transit and walking never do.
  auto driving = KMKRouteSearch::choicesResult(l, 2);
  ASSERT_TRUE(std::dynamic_pointer_cast<KMKDrivingRouteResult>(driving));
  const KMKSuggestAddrInfo& s = *driving->suggestAddrResult;
  ASSERT_EQ(3u, s.wayPointCityList->size());
  // The empty entry survives the conversion, so the public lists stay in step too.
  EXPECT_TRUE((*s.wayPointCityList)[1].empty());
  EXPECT_EQ("w1", (*s.wayPointPoiList)[0][0]->name);
  EXPECT_FALSE(s.endCityList);
  EXPECT_EQ("北京", (*s.startCityList)[0]->city);
  const KMPoint zero = MercatorToGeo(KMPoint{0, 0});  // a candidate at (0, 0) is converted like any other
  // Latitude comes from y and longitude from x.
  EXPECT_DOUBLE_EQ(zero.y, (*s.startPoiList)[0]->pt.latitude);
  EXPECT_DOUBLE_EQ(zero.x, (*s.startPoiList)[0]->pt.longitude);
  for (int kind : {3, 4}) {
    auto other = KMKRouteSearch::choicesResult(l, kind);
    EXPECT_FALSE(other->suggestAddrResult->wayPointPoiList || other->suggestAddrResult->wayPointCityList);
  }
  EXPECT_TRUE(std::dynamic_pointer_cast<KMKWalkingRouteResult>(KMKRouteSearch::choicesResult(l, 3)));
  // A kind that names no route gives null, so callers have to test the result.
  EXPECT_EQ(nullptr, KMKRouteSearch::choicesResult(l, 0));
}

}  // namespace
}  // namespace routetest
