/*
 * Plans bus trips and describes single lines, both as JSON text. For a trip, the lines are first
 * measured in metres along their paths, and stops with the same uid are merged into one node. A
 * shortest-path search over those nodes then picks the rides, using estimated walks. Only the
 * chosen walks are planned on the road graph, and their rounded figures and those of the rides add
 * up to the totals. The waiting time and the policy weights steer the choice but are not part of
 * the reported duration.
 */
#include "tools/peer/town_transit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "tools/peer/town_routes.h"

namespace fqpeer {

namespace {

using nlohmann::json;

constexpr double kPi = 3.14159265358979323846;
constexpr double kBusSpeed = 25 / 3.6;  // metres a second between stops
constexpr double kDwell = 30;           // seconds at each stop passed
constexpr double kWait = 180;           // seconds waiting at a boarding
constexpr double kWalk = 1.3;           // metres a second

// Maps degrees to metres east and north of an origin, taking the earth as flat there. A degree of
// longitude shrinks with the cosine of the latitude, so at 60 degrees it counts 55660 metres
// instead of 111320.
struct Plane {
  TownPoint o;
  double kx;
  explicit Plane(TownPoint origin) : o(origin), kx(111320.0 * std::cos(origin.lat * kPi / 180)) {}
  std::pair<double, double> operator()(TownPoint p) const { return {(p.lon - o.lon) * kx, (p.lat - o.lat) * 111320.0}; }
};

// A line's path measured: the metres along it of each of its points.
struct Measured {
  // Points into the town, which must outlive the measurement.
  const Town::BusLine* line;
  std::vector<double> at;  // along each path point
  std::vector<double> stopAt;  // along each stop
  double length = 0;
};

// Finds each stop's place along the line by projecting it onto every segment and keeping the
// nearest. Of equally near places the first wins, so a stop where a loop closes gets 0 and not the
// full length.
Measured Measure(const Town::BusLine& l) {
  Measured m{&l, {0}, {}, 0};
  for (size_t i = 0; i + 1 < l.path.size(); ++i) m.at.push_back(m.at.back() + TownDistance(l.path[i], l.path[i + 1]));
  m.length = m.at.back();
  for (const Town::BusStop& s : l.stops) {
    double best = INFINITY, along = 0;
    const Plane plane(s.point);
    for (size_t i = 0; i + 1 < l.path.size(); ++i) {
      auto [ax, ay] = plane(l.path[i]);
      auto [bx, by] = plane(l.path[i + 1]);
      const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
      // The stop is the plane's origin, so this is the foot of the perpendicular, held within the
      // segment. Repeated path points have no length and take 0 to avoid a division by zero.
      const double t = l2 > 0 ? std::clamp((-ax * dx - ay * dy) / l2, 0.0, 1.0) : 0;
      const double d = std::hypot(ax + t * dx, ay + t * dy);
      if (d < best) best = d, along = m.at[i] + t * (m.at[i + 1] - m.at[i]);
    }
    m.stopAt.push_back(along);
  }
  return m;
}

// Interpolates in the first segment that reaches the distance; one beyond the end gives the last
// point. The path must not be empty.
TownPoint PointAt(const Measured& m, double along) {
  const auto& p = m.line->path;
  for (size_t i = 0; i + 1 < p.size(); ++i)
    if (along <= m.at[i + 1]) {
      const double len = m.at[i + 1] - m.at[i], t = len > 0 ? (along - m.at[i]) / len : 0;
      return {p[i].lon + t * (p[i + 1].lon - p[i].lon), p[i].lat + t * (p[i + 1].lat - p[i].lat)};
    }
  return p.back();
}

// The path from along a to along b going forward (b < a on a loop wraps).
std::vector<TownPoint> Forward(const Measured& m, double a, double b) {
  std::vector<TownPoint> out = {PointAt(m, a)};
  auto run = [&](double from, double to) {
    for (size_t i = 0; i < m.at.size(); ++i)
      if (m.at[i] > from && m.at[i] < to) out.push_back(m.line->path[i]);
    out.push_back(PointAt(m, to));
  };
  if (b >= a) run(a, b);
  else {
    // On a loop of 5000 metres, going from 4800 to 300 takes 4800-5000 and then 0-300. The path's
    // first point is skipped by the strict bound, as the end of the first run stands for it.
    run(a, m.length);
    run(0, b);
  }
  return out;
}

// One ride: line, boarding and alighting stop indices, forward or back.
struct Ride {
  size_t line;
  size_t from, to;
  bool forward;
  double metres = 0, seconds = 0;
  int stops = 0;
};

Ride RideOf(const Measured& m, size_t line, size_t from, size_t to, bool forward) {
  Ride r{line, from, to, forward};
  const size_t n = m.line->stops.size();
  const double a = m.stopAt[from], b = m.stopAt[to];
  if (forward) {
    // With a length of 5000, riding from 4800 to 300 is 500 metres. The search offers an open line
    // just the direction in which its positions lead, so wrapping is meant for loops.
    r.metres = b >= a ? b - a : m.length - a + b;
    // Adding n first keeps the unsigned difference from going below zero: of 10 stops, from 8 to 1
    // is 3. The alighting stop is counted, and so is its dwell.
    r.stops = int((to + n - from) % n);
  } else {
    r.metres = a >= b ? a - b : a + m.length - b;
    r.stops = int((from + n - to) % n);
  }
  r.seconds = r.metres / kBusSpeed + kDwell * r.stops;
  return r;
}

// Metres of a walk through the town's grid between two points, before the
// walk itself is planned.
double WalkGuess(TownPoint a, TownPoint b) {
  // East-west plus north-south metres, as on a street grid. It is cheap enough to rank every stop
  // without planning a route.
  const Plane plane(a);
  auto [x, y] = plane(b);
  return std::fabs(x) + std::fabs(y);
}

json Walk(const Town& town, const TownGraph& graph, TownPoint from, TownPoint to, const std::string& target,
          double* metres, double* seconds) {
  std::vector<TownPoint> points = {from};
  double d = 0;
  if (auto pieces = TownPlan(town, graph, from, to, TownTravel::kWalk, true))
    for (const TownRoutePiece& p : *pieces) {
      points.insert(points.end(), p.points.begin(), p.points.end());
      d += p.metres;
    }
  points.push_back(to);
  // The totals take the rounded values, so they equal the sum of the steps shown.
  const long long m = std::llround(d), t = std::llround(d / kWalk);
  *metres += double(m);
  *seconds += double(t);
  return {{"distance", m},
          {"duration", t},
          {"type", 5},
          {"instructions", "步行<font color=\"#3385ff\">" + std::to_string(m) + "</font>米到<font color=\"#3385ff\">" +
                               target + "</font>"},
          {"start_location", TownGeoText(from)},
          {"end_location", TownGeoText(to)},
          {"path", TownPathText(points)}};
}

}  // namespace

std::optional<std::string> TownTransitAnswer(const Town& town, const Request& r) {
  if (town.busLines.empty()) return std::nullopt;
  std::vector<TownNode> ends;
  for (const char* key : {"sn", "en"}) {
    auto node = TownReadNode(town, r.paramOr(key));
    if (!node) return std::nullopt;
    ends.push_back(std::move(*node));
  }
  // An end that is not settled to one place sends the choices back instead of a route.
  if (!ends[0].end || !ends[1].end) return TownChoicesAnswer(town, ends);
  const TownEnd from = *ends[0].end, to = *ends[1].end;
  const long sy = std::strtol(r.paramOr("sy", "0").c_str(), nullptr, 10);
  // Costs are in seconds. For the fewest changes a boarding costs 1800, so another ride must save
  // half an hour to pay off; for the least walking each second on foot counts four times.
  const double boardCost = sy == 2 ? 1800 : kWait, walkWeight = sy == 3 ? 4 : 1;

  std::vector<Measured> lines;
  for (const Town::BusLine& l : town.busLines) lines.push_back(Measure(l));
  // Every stop once, with the lines and places on them.
  std::vector<const Town::BusStop*> stops;
  // Maps a stop's uid to its index in stops and served, which grow together. Lines sharing a uid
  // meet in one node, and that is what makes a change possible.
  std::map<std::string, size_t> index;
  std::vector<std::vector<std::pair<size_t, size_t>>> served;  // (line, position)
  for (size_t li = 0; li < town.busLines.size(); ++li)
    for (size_t k = 0; k < town.busLines[li].stops.size(); ++k) {
      const Town::BusStop& s = town.busLines[li].stops[k];
      auto [it, fresh] = index.emplace(s.uid, stops.size());
      if (fresh) {
        stops.push_back(&s);
        served.emplace_back();
      }
      served[it->second].push_back({li, k});
    }
  // Cheapest arrival at each stop (Dijkstra over the stops).
  const size_t n = stops.size();
  std::vector<double> cost(n, INFINITY);
  struct Back {
    int prev = -1;  // -1: walked from the start
    Ride ride{0, 0, 0, true};
  };
  std::vector<Back> back(n);
  std::vector<bool> done(n, false);
  // Each stop starts with the cost of walking there, as if the start were linked to all of them. A
  // ride replaces that only when it is cheaper.
  for (size_t i = 0; i < n; ++i) cost[i] = WalkGuess(from.point, stops[i]->point) / kWalk * walkWeight;
  for (;;) {
    // Settles the cheapest open stop by a plain scan; n stands for none found.
    size_t u = n;
    for (size_t i = 0; i < n; ++i)
      if (!done[i] && (u == n || cost[i] < cost[u])) u = i;
    if (u == n || !std::isfinite(cost[u])) break;
    done[u] = true;
    for (auto [li, k] : served[u]) {
      const size_t count = town.busLines[li].stops.size();
      for (size_t j = 0; j < count; ++j) {
        if (j == k) continue;
        for (bool forward : {true, false}) {
          // An open line runs forward to later stops and back to earlier ones. A loop is tried
          // both ways, and the cheaper ride stays.
          if (!town.busLines[li].loop && forward != (j > k)) continue;
          const Ride ride = RideOf(lines[li], li, k, j, forward);
          const size_t v = index[town.busLines[li].stops[j].uid];
          const double c = cost[u] + boardCost + ride.seconds;
          // Boarding has a positive cost, so a settled stop cannot become cheaper. The links back
          // therefore form no circle.
          if (c < cost[v]) {
            cost[v] = c;
            back[v] = {int(u), ride};
          }
        }
      }
    }
  }
  // The walk all the way is the cost to beat; with last still -1 no ride is taken and the answer
  // is one walk.
  double bestCost = WalkGuess(from.point, to.point) / kWalk * walkWeight;
  int last = -1;
  for (size_t i = 0; i < n; ++i) {
    if (back[i].prev < 0) continue;  // reached on foot: no ride ends there
    const double c = cost[i] + WalkGuess(stops[i]->point, to.point) / kWalk * walkWeight;
    if (c < bestCost) bestCost = c, last = int(i);
  }
  std::vector<Ride> rides;
  // Follows the links from the last stop to one reached on foot, collecting the rides in reverse.
  for (int v = last; v >= 0 && back[size_t(v)].prev != -1;) {
    rides.push_back(back[size_t(v)].ride);
    const int u = back[size_t(v)].prev;
    v = u;
    if (rides.size() > n) return std::nullopt;
  }
  // The first ride boards where the start walks to.
  std::reverse(rides.begin(), rides.end());

  // Holding the shared pointer keeps the graph alive while the reference is in use.
  const std::shared_ptr<const TownGraph> shared = TownGraph::Of(town);
  const TownGraph& graph = *shared;
  json steps = json::array();
  double metres = 0, seconds = 0;
  TownPoint here = from.point;
  for (const Ride& ride : rides) {
    const Town::BusLine& line = town.busLines[ride.line];
    const Town::BusStop& on = line.stops[ride.from];
    const Town::BusStop& off = line.stops[ride.to];
    // At a change the traveller already stands at the stop, so walks of a metre or less are left
    // out.
    if (TownDistance(here, on.point) > 1) steps.push_back({Walk(town, graph, here, on.point, on.name, &metres, &seconds)});
    const Measured& m = lines[ride.line];
    // A backward ride takes the forward path between the same stops with its ends swapped, then
    // turns it round. This also covers a backward ride across a loop's closing point.
    std::vector<TownPoint> path = ride.forward ? Forward(m, m.stopAt[ride.from], m.stopAt[ride.to])
                                               : Forward(m, m.stopAt[ride.to], m.stopAt[ride.from]);
    if (!ride.forward) std::reverse(path.begin(), path.end());
    const long long d = std::llround(ride.metres), t = std::llround(ride.seconds);
    metres += double(d);
    seconds += double(t);
    // The next bus is derived from the stop's position, by the same formula as in
    // TownBusLineAnswer, so both answers agree. Position 4 gives 2 stops, 1400 metres and 262
    // seconds.
    const int remainStops = 1 + int(ride.from % 3);
    json vehicle = {{"name", line.name},
                    {"type", 0},
                    {"uid", line.uid},
                    {"start_name", on.name},
                    {"start_uid", on.uid},
                    {"end_name", off.name},
                    {"end_uid", off.uid},
                    {"start_time", line.startTime},
                    {"end_time", line.endTime},
                    {"stop_num", ride.stops},
                    {"total_price", line.price},
                    {"zone_price", line.price},
                    {"next_bus_info",
                     {{"remain_stops", remainStops},
                      {"remain_dis", remainStops * 700},
                      {"remain_time", std::llround(remainStops * (700 / kBusSpeed + kDwell))}}}};
    steps.push_back({{{"distance", d},
                      {"duration", t},
                      {"type", 3},
                      {"instructions", "乘坐" + line.name + "，经过" + std::to_string(ride.stops) + "站，到达" + off.name},
                      {"start_location", TownGeoText(on.point)},
                      {"end_location", TownGeoText(off.point)},
                      {"path", TownPathText(path)},
                      {"vehicle", vehicle}}});
    here = off.point;
  }
  // Added even when short, so that a trip without rides still has a step.
  steps.push_back({Walk(town, graph, here, to.point, "终点", &metres, &seconds)});
  double driveMetres = 0, driveSeconds = 0;
  if (auto drive = TownPlan(town, graph, from.point, to.point, TownTravel::kDrive, false))
    for (const TownRoutePiece& p : *drive) driveMetres += p.metres, driveSeconds += p.seconds;
  const double km = driveMetres / 1000;
  // The fare is 13 for the first 3 km and 2.3 for each further one: a 10 km drive costs 29.1,
  // shown as 29. The planned driving time is raised by a fifth.
  json taxi = {{"remark", "夜间加收"},
               {"distance", std::llround(driveMetres)},
               {"duration", std::llround(driveSeconds * 1.2)},
               {"detail",
                {{{"desc", "白天(05:00-23:00)"},
                  {"start_price", "13"},
                  {"km_price", "2.3"},
                  {"total_price", std::to_string(std::llround(13 + std::max(0.0, km - 3) * 2.3))}}}}};
  json leg = {{"start_location", TownGeoText(from.point)},
              {"end_location", TownGeoText(to.point)},
              {"distance", std::llround(metres)},
              {"duration", std::llround(seconds)},
              {"steps", steps}};
  json start = {{"wd", from.name}, {"uid", from.uid}, {"pt", TownGeoText(from.point)}};
  json end = {{"wd", to.name}, {"uid", to.uid}, {"pt", TownGeoText(to.point)}, {"bus_stop", 0}};
  // A policy outside 0-4 is reported as 0, in line with the search, which gives it the default
  // weights.
  json result = {{"type", 14}, {"total", 1}, {"sy", sy >= 0 && sy <= 4 ? sy : 0}, {"error", 0}, {"start", start}, {"end", end}};
  return TownDump({{"result", result},
                   {"current_city", TownCurrentCity(town)},
                   {"content", {{"routes", {{{"legs", {leg}}}}}, {"taxi", taxi}}}});
}

std::optional<std::string> TownBusLineAnswer(const Town& town, const Request& r) {
  const Town::BusLine* line = town.busLine(r.paramOr("uid"));
  if (!line) return std::nullopt;
  json stations = json::array();
  for (size_t i = 0; i < line->stops.size(); ++i) {
    const Town::BusStop& s = line->stops[i];
    // Cycles through 1, 2 and 3 along the line; one stop away means 700 metres and 131 seconds.
    const int remain = 1 + int(i % 3);
    stations.push_back({{"name", s.name},
                        {"uid", s.uid},
                        {"geo", TownGeoText(s.point)},
                        {"rt_info",
                         {{"next_vehicle",
                           {{"remain_time", std::llround(remain * (700 / kBusSpeed + kDwell))},
                            {"remain_dist", remain * 700},
                            {"remain_stops", remain}}}}}});
  }
  std::vector<TownPoint> path = line->path;
  json record = {{"name", line->name},
                 {"uid", line->uid},
                 {"company", "燕示公交"},
                 {"geo", TownPathText(path)},
                 {"isMonTicket", 1},
                 {"maxPrice", line->price},
                 {"startTime", line->startTime},
                 {"endTime", line->endTime},
                 {"stations", stations}};
  return TownDump({{"result", {{"type", 18}, {"total", 1}}},
                   {"current_city", TownCurrentCity(town)},
                   {"content", {record}}});
}

}  // namespace fqpeer
