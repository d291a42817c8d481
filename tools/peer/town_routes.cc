/*
 * Plans driving and walking routes over the town's roads and renders them as JSON. TownRouteAnswer
 * reads the end nodes, offers choices when one is ambiguous, and otherwise runs TownPlan leg by
 * leg on a graph from TownGraph::Of, which keeps a few graphs behind a mutex. TownPlan snaps both
 * positions to edges and returns pieces, each a run along one road; TownSteps joins these into
 * worded steps, whose rounded figures add up to the totals. Road numbers in edges and pieces index
 * town.roads, so a graph has to be used with a town of the same roads.
 */
#include "tools/peer/town_routes.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <list>
#include <mutex>
#include <cmath>
#include <cstdlib>
#include <queue>
#include <unordered_map>

#include "map/engine/dev/src/vi/com/util/ComplexPt.h"
#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "tools/peer/town_geocode.h"
#include "tools/peer/town_search.h"

namespace fqpeer {

namespace {

using nlohmann::json;

constexpr double kPi = 3.14159265358979323846;
constexpr double kWalkSpeed = 1.3;  // metres a second

// Metres east and north of a reference point: a plane good for a town.
struct Plane {
  TownPoint origin;
  double kx, ky;
  // A degree of longitude shrinks with the cosine of the latitude, taken once at the origin: at 40
  // degrees north kx is about 85,276 metres against 111,320 for ky.
  explicit Plane(TownPoint o) : origin(o), kx(111320.0 * std::cos(o.lat * kPi / 180)), ky(111320.0) {}
  std::pair<double, double> operator()(TownPoint p) const { return {(p.lon - origin.lon) * kx, (p.lat - origin.lat) * ky}; }
};

// Dividing by 3.6 turns km/h into metres a second, so "ring" gives about 16.7. A kind not named
// here, such as "minor", gets 20 km/h.
double DriveSpeed(const std::string& kind) {  // metres a second by road class
  if (kind == "ring") return 60 / 3.6;
  if (kind == "main") return 50 / 3.6;
  if (kind == "street") return 35 / 3.6;
  return 20 / 3.6;
}

TownPoint Lerp(TownPoint a, TownPoint b, double t) { return {a.lon + t * (b.lon - a.lon), a.lat + t * (b.lat - a.lat)}; }

// Nodes merged within 0.3 metres.
class NodeIndex {
 public:
  NodeIndex(const Plane& plane, std::vector<TownPoint>& nodes) : plane_(plane), nodes_(nodes) {}
  // Cells are one metre wide and a match lies within 0.3 metres, so the cell and its eight
  // neighbours hold any node that can qualify, even one just across a cell border. With no match
  // the point is appended to the caller's vector, and its position there is the node's number.
  int at(TownPoint p) {
    auto [x, y] = plane_(p);
    const long long cx = std::llround(std::floor(x)), cy = std::llround(std::floor(y));
    for (long long dx = -1; dx <= 1; ++dx)
      for (long long dy = -1; dy <= 1; ++dy) {
        auto it = cells_.find(Key(cx + dx, cy + dy));
        if (it == cells_.end()) continue;
        for (int n : it->second) {
          auto [nx, ny] = plane_(nodes_[size_t(n)]);
          if (std::hypot(nx - x, ny - y) < 0.3) return n;
        }
      }
    nodes_.push_back(p);
    const int n = int(nodes_.size()) - 1;
    cells_[Key(cx, cy)].push_back(n);
    return n;
  }

 private:
  // Distant cells may share a key; at() measures the real distance, so that costs time but merges
  // no distant nodes.
  static long long Key(long long x, long long y) { return x * 1000003LL + y; }
  // Both references belong to the caller and must outlive the index; at() appends to the nodes.
  const Plane& plane_;
  std::vector<TownPoint>& nodes_;
  std::unordered_map<long long, std::vector<int>> cells_;
};

struct Snap {
  // Stays -1 when the graph offers no edge, which TownPlan tests before using it.
  int edge = -1;
  double t = 0;  // from the edge's a to its b
  TownPoint point;
};

Snap SnapTo(const TownGraph& g, TownPoint p) {
  // The plane is centred on p, so p is (0, 0) and the projection below needs only the edge's own
  // coordinates.
  const Plane plane(p);
  Snap best;
  double bestD = INFINITY;
  for (size_t i = 0; i < g.edges.size(); ++i) {
    const TownGraph::Edge& e = g.edges[i];
    // Edges outside the largest connected part are passed over even when nearer, since a route
    // between separate parts cannot exist. The two ends of an edge share a component, so testing
    // one is enough.
    if (g.component[size_t(e.a)] != g.mainComponent) continue;
    auto [ax, ay] = plane(g.nodes[size_t(e.a)]);
    auto [bx, by] = plane(g.nodes[size_t(e.b)]);
    const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
    // The foot of the perpendicular as a fraction of the edge, held within its ends. An edge from
    // (-30, 40) to (70, 40) gives 3000 / 10000 = 0.3 and a distance of 40. An edge of no length
    // uses its first node.
    const double t = l2 > 0 ? std::clamp((-ax * dx - ay * dy) / l2, 0.0, 1.0) : 0;
    const double d = std::hypot(ax + t * dx, ay + t * dy);
    if (d < bestD) {
      bestD = d;
      best = {int(i), t, Lerp(g.nodes[size_t(e.a)], g.nodes[size_t(e.b)], t)};
    }
  }
  return best;
}

std::string Octant(double bearing, int* code) {
  static const char* names[] = {"北", "东北", "东", "东南", "南", "西南", "西", "西北"};
  // The remainder folds the top of the circle back to north: 350 / 45 rounds to 8 and becomes 0,
  // while 100 / 45 rounds to 2, east.
  const int o = int(std::lround(bearing / 45)) % 8;
  *code = o;
  return names[o];
}

double Bearing(TownPoint a, TownPoint b) {
  const Plane plane(a);
  auto [x, y] = plane(b);
  // East goes first into atan2 so that the angle runs clockwise from north: a point due east gives
  // 90, and one due west gives -90, returned as 270.
  double deg = std::atan2(x, y) * 180 / kPi;
  return deg < 0 ? deg + 360 : deg;
}

// The first and last headings of a line (degrees from north, clockwise).
double FirstBearing(const std::vector<TownPoint>& pts) {
  // Pieces of a centimetre or less are skipped, as their direction is mostly rounding noise; a
  // line with nothing longer reports 0.
  for (size_t i = 0; i + 1 < pts.size(); ++i)
    if (TownDistance(pts[i], pts[i + 1]) > 0.01) return Bearing(pts[i], pts[i + 1]);
  return 0;
}
double LastBearing(const std::vector<TownPoint>& pts) {
  for (size_t i = pts.size(); i >= 2; --i)
    if (TownDistance(pts[i - 2], pts[i - 1]) > 0.01) return Bearing(pts[i - 2], pts[i - 1]);
  return 0;
}

std::string Int(double v) { return std::to_string(static_cast<long long>(std::llround(v))); }

json EndRecord(const TownEnd& e) {
  json j = {{"wd", e.name}, {"pt", TownGeoText(e.point)}};
  if (!e.uid.empty()) j["uid"] = e.uid;
  return j;
}

json Candidate(const Town::Place& p) {
  return {{"name", p.name}, {"uid", p.uid}, {"addr", p.address}, {"geo", TownGeoText(p.point)}};
}

// The taxi estimate of a trip: the day fare the readers take, the night
// fare before it.
json Taxi(double metres, double seconds) {
  const double km = metres / 1000;
  // The first 3 km are within the start price. For 10 km the day fare is 13 + 7 * 2.3 = 29.1,
  // rounded to 29, and the night fare 14 + 7 * 3 = 35.
  const long long day = std::llround(13 + std::max(0.0, km - 3) * 2.3);
  const long long night = std::llround(14 + std::max(0.0, km - 3) * 3.0);
  return {{"remark", "夜间加收"},
          {"distance", std::llround(metres)},
          {"duration", std::llround(seconds * 1.2)},
          {"detail",
           {{{"desc", "夜间(23:00-05:00)"}, {"start_price", "14"}, {"km_price", "3.0"}, {"total_price", std::to_string(night)}},
            {{"desc", "白天(05:00-23:00)"}, {"start_price", "13"}, {"km_price", "2.3"}, {"total_price", std::to_string(day)}}}}};
}

}  // namespace

// Works in stages that depend on each other: split the roads into segments, record where they cut
// one another, turn the stretches between cuts into edges, list the edges at each node, then label
// the connected parts. The first stage compares each pair of segments, so its time grows with the
// square of their number.
TownGraph TownGraph::Build(const Town& town) {
  TownGraph g;
  const Plane plane(town.center);
  struct Segment {
    int road;
    TownPoint a, b;
    std::vector<double> cuts;
  };
  std::vector<Segment> segments;
  for (size_t r = 0; r < town.roads.size(); ++r)
    for (size_t k = 0; k + 1 < town.roads[r].points.size(); ++k)
      segments.push_back({int(r), town.roads[r].points[k], town.roads[r].points[k + 1], {0, 1}});
  // Cut every segment where another meets it (crossings and T-junctions,
  // within half a metre).
  for (size_t i = 0; i < segments.size(); ++i) {
    auto [ax, ay] = plane(segments[i].a);
    auto [bx, by] = plane(segments[i].b);
    const double rx = bx - ax, ry = by - ay, ri = std::hypot(rx, ry);
    if (ri <= 0) continue;
    for (size_t j = i + 1; j < segments.size(); ++j) {
      auto [cx, cy] = plane(segments[j].a);
      auto [dx, dy] = plane(segments[j].b);
      const double sx = dx - cx, sy = dy - cy, sj = std::hypot(sx, sy);
      const double den = rx * sy - ry * sx;
      // Parallel segments have no single crossing and are skipped. Consecutive segments of a
      // straight road still connect, because their common end becomes one node in the index.
      if (sj <= 0 || std::fabs(den) < 1e-9 * ri * sj) continue;
      const double t = ((cx - ax) * sy - (cy - ay) * sx) / den;
      const double u = ((cx - ax) * ry - (cy - ay) * rx) / den;
      // Dividing half a metre by the length makes it a fraction of the segment: one of 100 metres
      // accepts t from -0.005 to 1.005. The clamp then keeps the cut on the segment.
      if (t < -0.5 / ri || t > 1 + 0.5 / ri || u < -0.5 / sj || u > 1 + 0.5 / sj) continue;
      segments[i].cuts.push_back(std::clamp(t, 0.0, 1.0));
      segments[j].cuts.push_back(std::clamp(u, 0.0, 1.0));
    }
  }
  NodeIndex index(plane, g.nodes);
  for (Segment& s : segments) {
    // Sorting makes neighbouring cuts the ends of one stretch. A 100 metre segment crossed at 40
    // has cuts 0, 0.4 and 1 and yields edges of 40 and 60 metres.
    std::sort(s.cuts.begin(), s.cuts.end());
    int previous = -1;
    for (double t : s.cuts) {
      // The ends are taken as stored, not interpolated, so that rounding does not shift a point
      // shared with the next segment.
      const TownPoint p = t <= 0 ? s.a : t >= 1 ? s.b : Lerp(s.a, s.b, t);
      const int n = index.at(p);
      // Cuts that fall on the same node, such as a crossing at a segment's end, would give an edge
      // from a node to itself.
      if (previous >= 0 && n != previous) {
        Edge e;
        // The cuts rise along the segment, so a to b follows the order of the road's points.
        // TownPlan relies on this for one-way roads.
        e.a = previous;
        e.b = n;
        e.road = s.road;
        e.metres = TownDistance(g.nodes[size_t(previous)], g.nodes[size_t(n)]);
        e.oneway = town.roads[size_t(s.road)].oneway;
        g.edges.push_back(e);
      }
      previous = n;
    }
  }
  // An edge is listed at both of its nodes, one-way or not; TownPlan applies the direction, since
  // walkers may ignore it.
  g.at.assign(g.nodes.size(), {});
  for (size_t i = 0; i < g.edges.size(); ++i) {
    g.at[size_t(g.edges[i].a)].push_back(int(i));
    g.at[size_t(g.edges[i].b)].push_back(int(i));
  }
  // A flood fill with its own stack labels each node with its part. One-way marks are ignored
  // here, so a drive can still fail between two nodes of the same part.
  g.component.assign(g.nodes.size(), -1);
  std::vector<int> sizes;
  for (size_t n = 0; n < g.nodes.size(); ++n) {
    if (g.component[n] >= 0) continue;
    const int c = int(sizes.size());
    sizes.push_back(0);
    std::vector<int> stack = {int(n)};
    g.component[n] = c;
    while (!stack.empty()) {
      const int u = stack.back();
      stack.pop_back();
      ++sizes.back();
      for (int e : g.at[size_t(u)]) {
        const int v = g.edges[size_t(e)].a == u ? g.edges[size_t(e)].b : g.edges[size_t(e)].a;
        if (g.component[size_t(v)] < 0) {
          g.component[size_t(v)] = c;
          stack.push_back(v);
        }
      }
    }
  }
  g.mainComponent = int(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
  return g;
}

std::shared_ptr<const TownGraph> TownGraph::Of(const Town& town) {
  // The roads' fingerprint (FNV-1a over their points and one-way marks).
  uint64_t h = 1469598103934665603ull;
  // Names and kinds stay out of the fingerprint because a graph stores just road indexes,
  // positions, lengths and one-way marks; TownPlan reads the kinds from the town itself.
  auto mix = [&](const void* data, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  for (const Town::Road& r : town.roads) {
    const size_t n = r.points.size();
    mix(&n, sizeof n);
    mix(&r.oneway, sizeof r.oneway);
    for (const TownPoint& p : r.points) mix(&p, sizeof p);
  }
  static std::mutex mu;
  static std::list<std::pair<uint64_t, std::shared_ptr<const TownGraph>>> kept;
  {
    std::lock_guard<std::mutex> g(mu);
    for (auto it = kept.begin(); it != kept.end(); ++it)
      if (it->first == h) {
        // Moving a hit to the front keeps the list in order of last use, so the entry dropped from
        // the back is the one unused for longest.
        kept.splice(kept.begin(), kept, it);
        return kept.front().second;
      }
  }
  // Built outside the lock so that a slow build does not hold up callers whose graph is kept. Two
  // threads missing at once may each build an equal graph.
  auto graph = std::make_shared<const TownGraph>(Build(town));
  std::lock_guard<std::mutex> g(mu);
  kept.emplace_front(h, graph);
  // A dropped graph lives on for callers that still hold its shared pointer.
  if (kept.size() > 4) kept.pop_back();
  return graph;
}

// Dijkstra's search from one snapped position to the other. The graph is shared and constant, so
// both positions become extra nodes of this call, joined to the graph by temporary arcs. Returns
// nothing if the graph has no usable edge or the end cannot be reached.
std::optional<std::vector<TownRoutePiece>> TownPlan(const Town& town, const TownGraph& g, TownPoint from, TownPoint to,
                                                    TownTravel travel, bool shortest) {
  if (g.edges.empty()) return std::nullopt;
  const Snap s = SnapTo(g, from), t = SnapTo(g, to);
  if (s.edge < 0 || t.edge < 0) return std::nullopt;
  const bool drive = travel == TownTravel::kDrive;
  auto speed = [&](int road) { return drive ? DriveSpeed(town.roads[size_t(road)].kind) : kWalkSpeed; };
  // The cost is metres or seconds, depending on `shortest`. The durations of the pieces come from
  // the speed in either case.
  auto cost = [&](int road, double metres) { return shortest ? metres : metres / speed(road); };
  // Arcs from the start and into the end: along their snapped edges.
  struct Arc {
    int from, to, road;
    TownPoint p, q;
    double metres;
  };
  // The two extra nodes are numbered just past the graph's own, so u < S below tells a graph node,
  // the sole kind with an entry in g.at.
  const int S = int(g.nodes.size()), E = S + 1;
  std::vector<Arc> arcs;
  const TownGraph::Edge& es = g.edges[size_t(s.edge)];
  const TownGraph::Edge& et = g.edges[size_t(t.edge)];
  // Driving may not leave a one-way edge towards its a, nor enter it from its b; walking may do
  // both.
  const bool backS = !drive || !es.oneway, backT = !drive || !et.oneway;
  // Snapped at 0.3 of a 100 metre edge, the start is 30 metres from a and 70 from b.
  if (backS) arcs.push_back({S, es.a, es.road, s.point, g.nodes[size_t(es.a)], es.metres * s.t});
  arcs.push_back({S, es.b, es.road, s.point, g.nodes[size_t(es.b)], es.metres * (1 - s.t)});
  arcs.push_back({et.a, E, et.road, g.nodes[size_t(et.a)], t.point, et.metres * t.t});
  if (backT) arcs.push_back({et.b, E, et.road, g.nodes[size_t(et.b)], t.point, et.metres * (1 - t.t)});
  // Both positions on one edge can be joined directly. On a one-way edge driven against its
  // direction this arc is left out, and the route has to go round by other roads.
  if (s.edge == t.edge && (backS || s.t <= t.t))
    arcs.push_back({S, E, es.road, s.point, t.point, es.metres * std::fabs(t.t - s.t)});
  std::vector<std::vector<int>> arcsAt(size_t(E) + 1);
  for (size_t i = 0; i < arcs.size(); ++i) arcsAt[size_t(arcs[i].from)].push_back(int(i));

  std::vector<double> best(size_t(E) + 1, INFINITY);
  // One int tells both sorts of link apart: edge 3 is stored as 3, arc 0 as -1 and arc 3 as -4,
  // which -1 - how turns back into 3.
  std::vector<int> via(size_t(E) + 1, INT_MIN), prev(size_t(E) + 1, -1);  // via: edge, or -1 - arc
  using Item = std::pair<double, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
  best[size_t(S)] = 0;
  queue.push({0, S});
  while (!queue.empty()) {
    const double d = queue.top().first;
    const int u = queue.top().second;
    queue.pop();
    // Nodes are queued again when improved rather than updated in place, so an outdated, dearer
    // item is dropped here.
    if (d > best[size_t(u)]) continue;
    // Costs are not negative, so the first time the end leaves the queue its cost is final.
    if (u == E) break;
    auto relax = [&](int v, double c, int how) {
      if (d + c < best[size_t(v)]) {
        best[size_t(v)] = d + c;
        via[size_t(v)] = how;
        prev[size_t(v)] = u;
        queue.push({d + c, v});
      }
    };
    if (u < S)
      for (int e : g.at[size_t(u)]) {
        const TownGraph::Edge& edge = g.edges[size_t(e)];
        if (drive && edge.oneway && edge.a != u) continue;
        relax(edge.a == u ? edge.b : edge.a, cost(edge.road, edge.metres), e);
      }
    for (int a : arcsAt[size_t(u)]) relax(arcs[size_t(a)].to, cost(arcs[size_t(a)].road, arcs[size_t(a)].metres), -1 - a);
  }
  if (!std::isfinite(best[size_t(E)])) return std::nullopt;
  struct Hop {
    int road;
    TownPoint p, q;
    double metres;
  };
  std::vector<Hop> hops;
  // Follows prev from the end back to the start, hence the reversal afterwards. An edge's points
  // are taken in the direction travelled, not from a to b.
  for (int v = E; v != S; v = prev[size_t(v)]) {
    const int how = via[size_t(v)];
    if (how >= 0) {
      const TownGraph::Edge& e = g.edges[size_t(how)];
      const int u = prev[size_t(v)];
      hops.push_back({e.road, g.nodes[size_t(u)], g.nodes[size_t(v)], e.metres});
    } else {
      const Arc& a = arcs[size_t(-1 - how)];
      hops.push_back({a.road, a.p, a.q, a.metres});
    }
  }
  std::reverse(hops.begin(), hops.end());
  std::vector<TownRoutePiece> pieces;
  for (const Hop& h : hops) {
    // Hops of up to a millimetre arise when a position snaps onto a node; left in, they could add
    // an empty piece on another road. A lone hop is kept, so a trip between equal positions still
    // has a piece.
    if (h.metres <= 0.001 && !(hops.size() == 1)) continue;
    // A new piece opens with the hop's first point, and each hop then adds its far one, so a piece
    // has at least two points. TownSteps depends on that.
    if (pieces.empty() || pieces.back().road != h.road) {
      pieces.push_back({h.road, {h.p}, 0, 0});
    }
    TownRoutePiece& piece = pieces.back();
    piece.points.push_back(h.q);
    piece.metres += h.metres;
    piece.seconds += h.metres / speed(h.road);
  }
  // Reached when several hops were all too short to keep.
  if (pieces.empty()) pieces.push_back({es.road, {s.point, t.point}, 0, 0});
  return pieces;
}

// Tries the uid, the map position, the exact name, a match among the places and last an address.
// The result has `end` set when one position is settled, or `choices` filled when several places
// match; nothing means the text could not be resolved.
std::optional<TownNode> TownReadNode(const Town& town, const std::string& text) {
  const json node = json::parse(text, nullptr, false);
  if (!node.is_object()) return std::nullopt;
  auto str = [&](const char* key) {
    auto it = node.find(key);
    return it != node.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  TownNode out;
  out.keyword = str("keyword");
  const std::string uid = str("uid"), xy = str("xy");
  // An unknown uid is not an error: the position and the keyword are still tried.
  if (const Town::Place* p = uid.empty() ? nullptr : town.place(uid)) {
    out.end = TownEnd{p->point, p->name, p->uid};
    return out;
  }
  // A position given but unreadable or outside the town ends the search, even with a keyword
  // present.
  if (!xy.empty()) {
    auto point = ParseMapPoint("(" + xy + ")");
    if (!point) return std::nullopt;
    const TownPoint geo = TownGeo(*point);
    if (!town.contains(geo)) return std::nullopt;
    out.end = TownEnd{geo, out.keyword, ""};
    return out;
  }
  if (out.keyword.empty()) return std::nullopt;
  // An exact name goes before the looser matches, so a place whose name is part of other names can
  // still be chosen.
  for (const Town::Place& p : town.places)
    if (p.name == out.keyword) {
      out.end = TownEnd{p.point, p.name, p.uid};
      return out;
    }
  for (const Town::Place& p : town.places)
    if (TownPlaceMatches(p, out.keyword)) out.choices.push_back(&p);
  // A single match counts as settled, and the choices are cleared so that callers see one state or
  // the other.
  if (out.choices.size() == 1) {
    const Town::Place& p = *out.choices.front();
    out.end = TownEnd{p.point, p.name, p.uid};
    out.choices.clear();
    return out;
  }
  if (!out.choices.empty()) return out;
  if (auto address = TownResolveAddress(town, out.keyword)) {
    out.end = TownEnd{address->point, out.keyword, address->place ? address->place->uid : ""};
    return out;
  }
  return std::nullopt;
}

json TownCurrentCity(const Town& town) {
  return {{"code", town.cityCode}, {"name", town.cityName}, {"level", 12}, {"sup_bus", 1},
          {"sup_subway", 1},       {"type", 2},             {"geo", TownGeoText(town.center)}};
}

json TownCity(const Town& town) { return {{"code", town.cityCode}, {"cname", town.cityName}}; }

// Builds the engine's shape object and lets it write its own text form. Coordinates are stored as
// whole hundredths of a map unit, and a failed conversion gives an empty text.
std::string TownPathText(const std::vector<TownPoint>& points) {
  _kestu_vi::CComplexPt shape;
  shape.m_nType = 2;
  // The bounds start inverted, so the first point sets both corners.
  shape.m_ptMin = {INT32_MAX, INT32_MAX};
  shape.m_ptMax = {INT32_MIN, INT32_MIN};
  _kestu_vi::CVArray<_kestu_vi::_VPoint> part;
  for (const TownPoint& p : points) {
    const TownPoint m = TownMercator(p);
    const _kestu_vi::_VPoint v{int(std::lround(m.lon * 100)), int(std::lround(m.lat * 100))};
    part.Add(v);
    shape.m_ptMin = {std::min(shape.m_ptMin.x, v.x), std::min(shape.m_ptMin.y, v.y)};
    shape.m_ptMax = {std::max(shape.m_ptMax.x, v.x), std::max(shape.m_ptMax.y, v.y)};
  }
  shape.AddPart(&part);
  _kestu_vi::CVString text;
  if (shape.ToString(&text) <= 0) return {};
  return _kestu_vi::CVCMMap::UnicodeToUtf8String(text);
}

std::string TownDump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Sent when at least one end is ambiguous. A settled end becomes a list of one entry with flag 1
// in "prio_flag", an ambiguous end lists its choices with flag 0; ends past the second are
// ignored.
std::string TownChoicesAnswer(const Town& town, const std::vector<TownNode>& ends) {
  json content = json::object();
  json prio = json::array(), cities = json::array();
  const char* keys[] = {"start", "end"};
  for (size_t i = 0; i < ends.size() && i < 2; ++i) {
    json list = json::array();
    if (ends[i].end) {
      const TownEnd& e = *ends[i].end;
      const Town::Place* p = e.uid.empty() ? nullptr : town.place(e.uid);
      list.push_back(p ? Candidate(*p) : json{{"name", e.name}, {"addr", ""}, {"uid", ""}, {"geo", TownGeoText(e.point)}});
    }
    for (const Town::Place* p : ends[i].choices) list.push_back(Candidate(*p));
    content[keys[i]] = list;
    prio.push_back(ends[i].end ? 1 : 0);
    cities.push_back(0);
  }
  json result = {{"type", 23},          {"error", 0},         {"city_list", cities},
                 {"prio_flag", prio},   {"if_nav", 0},        {"start_city", TownCity(town)},
                 {"end_city", TownCity(town)}};
  if (!ends.empty()) result["s_wd"] = ends.front().keyword;
  if (ends.size() > 1) result["e_wd"] = ends.back().keyword;
  return TownDump({{"result", result}, {"current_city", TownCurrentCity(town)}, {"content", content}});
}

json TownSteps(const Town& town, const std::vector<TownRoutePiece>& pieces, TownTravel travel, const std::string& arrive) {
  struct Step {
    std::string road;
    std::vector<TownPoint> points;
    double metres = 0, seconds = 0;
  };
  std::vector<Step> steps;
  for (const TownRoutePiece& p : pieces) {
    const std::string& name = town.roads[size_t(p.road)].name;
    // Joined by name, not by road number: a street stored as several roads of one name gives one
    // step. The first point of a following piece repeats the last one and is left out.
    if (steps.empty() || steps.back().road != name) {
      steps.push_back({name, {p.points.front()}, 0, 0});
    }
    Step& s = steps.back();
    s.points.insert(s.points.end(), p.points.begin() + 1, p.points.end());
    s.metres += p.metres;
    s.seconds += p.seconds;
  }
  const std::string verb = travel == TownTravel::kDrive ? "行驶" : "步行";
  json out = json::array();
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    int direction = 0, turn = 0;
    const std::string heading = Octant(FirstBearing(s.points), &direction);
    std::string turnWord;
    if (i > 0) {
      // The change of heading is brought into the range above -180 up to 180. From 350 to 80 the
      // difference is -270, which becomes 90, a right turn; under 30 either way counts as straight
      // on and beyond 150 as turning back.
      double diff = FirstBearing(s.points) - LastBearing(steps[i - 1].points);
      while (diff > 180) diff -= 360;
      while (diff <= -180) diff += 360;
      if (std::fabs(diff) < 30) turn = 1, turnWord = "直行";
      else if (diff >= 30 && diff <= 150) turn = 2, turnWord = "右转";
      else if (diff <= -30 && diff >= -150) turn = 3, turnWord = "左转";
      else turn = 4, turnWord = "掉头";
    }
    const std::string metres = Int(s.metres);
    json step = {{"distance", std::llround(s.metres)},
                 {"duration", std::llround(s.seconds)},
                 {"type", travel == TownTravel::kDrive ? 1 : 2},
                 {"area", 0},
                 {"direction", direction},
                 {"turn", turn},
                 {"start_location", TownGeoText(s.points.front())},
                 {"end_location", TownGeoText(s.points.back())},
                 {"path", TownPathText(s.points)},
                 {"instructions", i == 0 ? "从起点向" + heading + "出发，沿" + s.road + verb + metres + "米"
                                         : turnWord + "进入" + s.road + "，" + verb + metres + "米"},
                 {"start_instructions", i == 0 ? std::string("从起点出发") : turnWord + "进入" + s.road},
                 {"end_instructions", i + 1 == steps.size() ? "到达" + arrive : "到达" + steps[i + 1].road}};
    out.push_back(step);
  }
  return out;
}

std::optional<std::string> TownRouteAnswer(const Town& town, const std::string& kind, const Request& r) {
  if (kind != "car" && kind != "walk2") return std::nullopt;
  std::vector<TownNode> ends;
  for (const char* key : {"sn", "en"}) {
    auto node = TownReadNode(town, r.paramOr(key));
    if (!node) return std::nullopt;
    ends.push_back(std::move(*node));
  }
  if (!ends[0].end || !ends[1].end) return TownChoicesAnswer(town, ends);
  std::vector<TownEnd> stops = {*ends[0].end};
  if (kind == "car") {
    const std::string wp = r.paramOr("wp");
    size_t start = 0;
    // Running `at` up to the size itself closes the last part without a separator. An empty part,
    // as after a trailing "|", is no JSON object and so leaves the whole request without an
    // answer.
    for (size_t at = 0; !wp.empty() && at <= wp.size(); ++at) {
      if (at < wp.size() && wp[at] != '|') continue;
      auto node = TownReadNode(town, wp.substr(start, at - start));
      start = at + 1;
      if (!node) return std::nullopt;
      if (node->end) stops.push_back(*node->end);
      else if (!node->choices.empty()) stops.push_back({node->choices.front()->point, node->choices.front()->name, node->choices.front()->uid});
      // The start counts here and the destination is not yet added, so 17 waypoints pass and an
      // 18th is refused.
      if (stops.size() > 18) return std::nullopt;
    }
  }
  stops.push_back(*ends[1].end);
  const TownTravel travel = kind == "car" ? TownTravel::kDrive : TownTravel::kWalk;
  const long sy = std::strtol(r.paramOr("sy", "0").c_str(), nullptr, 10);
  // Walking has one speed, so the shortest way is also the quickest; drivers get it for "sy" 1 and
  // the quickest route otherwise.
  const bool shortest = travel == TownTravel::kWalk || sy == 1;
  const std::shared_ptr<const TownGraph> graph = TownGraph::Of(town);
  json legs = json::array();
  double metres = 0, seconds = 0;
  for (size_t i = 0; i + 1 < stops.size(); ++i) {
    auto pieces = TownPlan(town, *graph, stops[i].point, stops[i + 1].point, travel, shortest);
    if (!pieces) return std::nullopt;
    json steps = TownSteps(town, *pieces, travel, i + 2 == stops.size() ? "终点" : "途经点");
    long long d = 0, t = 0;
    // Totals add the rounded figures of the steps, not the exact ones, so the legs and the trip
    // agree with what the steps show.
    for (const json& s : steps) d += s["distance"].get<long long>(), t += s["duration"].get<long long>();
    metres += double(d);
    seconds += double(t);
    legs.push_back({{"distance", d}, {"duration", t}, {"steps", steps}});
  }
  json endCities = json::array(), endPoints = json::array();
  // "end" and "end_city" hold the waypoints in riding order and then the destination, matching the
  // legs one to one.
  for (size_t i = 1; i < stops.size(); ++i) {
    endCities.push_back(TownCity(town));
    endPoints.push_back(EndRecord(stops[i]));
  }
  json result = {{"type", travel == TownTravel::kDrive ? 20 : 31},
                 {"total", 1},
                 {"error", 0},
                 {"avoid_jam", 0},
                 {"start_city", TownCity(town)},
                 {"end_city", endCities},
                 {"start", EndRecord(stops.front())},
                 {"end", endPoints}};
  // Echoes the preference back, with values outside 0 to 3 reported as 0.
  if (travel == TownTravel::kDrive) result["sy"] = sy >= 0 && sy <= 3 ? sy : 0;
  json content = {{"routes", {{{"legs", legs}}}}};
  if (travel == TownTravel::kDrive) content["taxi"] = Taxi(metres, seconds);
  return TownDump({{"result", result}, {"current_city", TownCurrentCity(town)}, {"content", content}});
}

}  // namespace fqpeer
