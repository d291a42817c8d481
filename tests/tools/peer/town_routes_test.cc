// The demo town's road graph and the routes over it, read straight from the
// peer's planner: the graph keeps every metre of road and meets at the
// crossings, one-way lanes are driven one way only, and the time of a route
// across the whole town is printed (no timed assertion). Also the cloud
// fixtures' entries: latitude first, as the cloud service writes them.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <cmath>
#include <cstdio>

#include "tools/peer/town_routes.h"

namespace fqpeer {
namespace {

Town TheTown() {
  auto town = Town::load(Fixtures({std::string(FQ_SOURCE_ROOT) + "/tools/peer/data"}));
  EXPECT_TRUE(town);
  return town ? std::move(*town) : Town();
}

double Length(const std::vector<TownPoint>& line) {
  double run = 0;
  for (size_t i = 0; i + 1 < line.size(); ++i) run += TownDistance(line[i], line[i + 1]);
  return run;
}

TEST(TownGraphTest, RoadsAreCutWhereTheyMeetAndKeepTheirLength) {
  const Town town = TheTown();
  const TownGraph g = TownGraph::Build(town);
  std::printf("town road graph: %zu nodes, %zu edges\n", g.nodes.size(), g.edges.size());
  double roads = 0, edges = 0;
  for (const Town::Road& r : town.roads) roads += Length(r.points);
  for (const TownGraph::Edge& e : g.edges) edges += e.metres;
  EXPECT_NEAR(roads, edges, roads * 1e-6);
  // Every node of one piece: the roads form one network.
  for (size_t n = 0; n < g.nodes.size(); ++n) EXPECT_EQ(g.mainComponent, g.component[n]) << n;
  // Where two main roads cross, four edges meet; where a street ends on a
  // main road, three.
  auto metresTo = [&](const std::string& name, TownPoint p) {
    double best = INFINITY;
    for (const Town::Road& r : town.roads) {
      if (r.name != name) continue;
      double d = 0;
      TownNearestOnLine(r.points, p, &d);
      best = std::min(best, d);
    }
    return best;
  };
  // The node where two roads meet and the edges there.
  auto degreeAt = [&](const std::string& a, const std::string& b) {
    size_t best = 0;
    double bestD = INFINITY;
    for (size_t n = 0; n < g.nodes.size(); ++n) {
      const double d = metresTo(a, g.nodes[n]) + metresTo(b, g.nodes[n]);
      if (d < bestD) bestD = d, best = n;
    }
    EXPECT_LT(bestD, 0.5) << a << " " << b;
    return g.at[best].size();
  };
  EXPECT_EQ(4u, degreeAt("长安街", "西大街"));
  EXPECT_EQ(4u, degreeAt("北大街", "东大街"));
  EXPECT_EQ(4u, degreeAt("站前路", "二环路"));
  EXPECT_EQ(3u, degreeAt("南锣鼓巷", "灯市口大街"));  // a lane ending on a street
}

TEST(TownGraphTest, OneWayLanesAreDrivenAlongTheirPointsOnly) {
  const Town town = TheTown();
  const TownGraph g = TownGraph::Build(town);
  for (const Town::Road& lane : town.roads) {
    if (!lane.oneway) continue;
    SCOPED_TRACE(lane.name);
    const TownPoint a = lane.points.front(), b = lane.points.back();
    const TownPoint p{a.lon + (b.lon - a.lon) * 0.2, a.lat + (b.lat - a.lat) * 0.2};
    const TownPoint q{a.lon + (b.lon - a.lon) * 0.8, a.lat + (b.lat - a.lat) * 0.8};
    const double along = TownDistance(p, q);
    auto metres = [&](TownPoint from, TownPoint to, TownTravel t) {
      auto pieces = TownPlan(town, g, from, to, t, true);
      EXPECT_TRUE(pieces);
      double m = 0;
      for (const TownRoutePiece& piece : pieces.value_or(std::vector<TownRoutePiece>())) m += piece.metres;
      return m;
    };
    EXPECT_NEAR(along, metres(p, q, TownTravel::kDrive), 0.5);  // with the lane
    EXPECT_NEAR(along, metres(q, p, TownTravel::kWalk), 0.5);   // on foot either way
    EXPECT_GT(metres(q, p, TownTravel::kDrive), along + 100);   // against it: round the block
  }
}

TEST(TownGraphTest, TimeOfARouteAcrossTheWholeTownIsPrinted) {
  const Town town = TheTown();
  // From the south-west corner of the outer streets to the north-east one.
  const TownPoint sw{town.west + (town.east - town.west) * 0.06, town.south + (town.north - town.south) * 0.06};
  const TownPoint ne{town.west + (town.east - town.west) * 0.94, town.south + (town.north - town.south) * 0.94};
  auto node = [](TownPoint p) {
    const TownPoint m = TownMercator(p);
    return "{\"type\":1,\"xy\":\"" + std::to_string(long(m.lon)) + "," + std::to_string(long(m.lat)) + "\"}";
  };
  RecordedRequest http;
  http.method = "GET";
  http.path = "/";
  http.query = "qt=car&sy=0&sn=" + node(sw) + "&en=" + node(ne);
  http.target = "/?" + http.query;
  const Request request("MAP_SEARCH_HOST", http);
  constexpr int kRuns = 20;
  using Clock = std::chrono::steady_clock;
  auto t0 = Clock::now();
  for (int i = 0; i < kRuns; ++i) TownGraph::Build(town);
  auto t1 = Clock::now();
  std::optional<std::string> answer;
  for (int i = 0; i < kRuns; ++i) answer = TownRouteAnswer(town, "car", request);
  auto t2 = Clock::now();
  ASSERT_TRUE(answer);
  auto j = nlohmann::json::parse(*answer);
  const auto& leg = j["content"]["routes"][0]["legs"][0];
  const double build = std::chrono::duration<double, std::milli>(t1 - t0).count() / kRuns;
  const double route = std::chrono::duration<double, std::milli>(t2 - t1).count() / kRuns;
  std::printf("route across the town (%lld m, %zu steps): %.3f ms an answer on the kept graph; building the graph "
              "%.3f ms (%.2f answers' time)\n",
              leg["distance"].get<long long>(), leg["steps"].size(), route, build, build / route);
  EXPECT_EQ(TownGraph::Of(town), TownGraph::Of(town));  // built once for the same roads
  EXPECT_GT(leg["distance"].get<long long>(), 5000);
}

// Listeners answer on several threads at once: the kept graphs are shared
// between them, and a town with other roads gets a graph of its own.
TEST(TownGraphTest, ConcurrentAnswersShareTheKeptGraphs) {
  const Town town = TheTown();
  Town lanes = town;
  for (Town::Road& r : lanes.roads) r.oneway = false;
  RecordedRequest http;
  http.method = "GET";
  http.path = "/";
  http.query = R"(qt=car&sy=1&sn={"type":2,"keyword":"便利蜂"}&en={"type":2,"keyword":"全聚德烤鸭店"})";
  http.target = "/?" + http.query;
  const Request request("MAP_SEARCH_HOST", http);
  const std::optional<std::string> want[2] = {TownRouteAnswer(town, "car", request), TownRouteAnswer(lanes, "car", request)};
  ASSERT_TRUE(want[0] && want[1]);
  std::vector<std::thread> threads;
  std::vector<int> same(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 4; ++i) same[size_t(t)] += TownRouteAnswer(t % 2 ? lanes : town, "car", request) == want[t % 2];
    });
  for (std::thread& t : threads) t.join();
  for (int n : same) EXPECT_EQ(4, n);
  EXPECT_NE(TownGraph::Of(town), TownGraph::Of(lanes));
}

TEST(TownGraphTest, CloudFixtureEntriesPutTheLatitudeFirst) {
  const Fixtures fixtures({std::string(FQ_SOURCE_ROOT) + "/tools/peer/data"});
  for (const char* kind : {"cloud-local", "cloud-nearby", "cloud-bound"}) {
    const nlohmann::json j = fixtures.json("search", std::string(kind) + "/default.json");
    ASSERT_TRUE(j.contains("contents")) << kind;
    for (const auto& e : j["contents"]) {
      ASSERT_EQ(2u, e["location"].size()) << kind;
      EXPECT_LE(std::fabs(e["location"][0].get<double>()), 90) << kind;
    }
  }
}

}  // namespace
}  // namespace fqpeer
