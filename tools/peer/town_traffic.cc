/*
 * Builds traffic records by cutting main and ring roads into pieces, grading each piece at its
 * middle and clipping it to the requested unit. ParseTrafficUnit supplies the bound and scale that
 * TownTrafficRecord uses to turn map units into 16-bit coordinates. Geometry and status values are
 * collected in step, since they are matched by position alone. Congestion is computed from road,
 * distance, week and hour, so a repeated request gives the same record. The events are made
 * separately from the roads' points.
 */
#include "tools/peer/town_traffic.h"

#include <charconv>
#include <cmath>

#include "tools/peer/traffic_record.h"

namespace fqpeer {

namespace {

bool Trafficked(const Town::Road& r) { return r.kind == "main" || r.kind == "ring"; }

// A road's pieces: polylines in map units with their metres along the road
// at their middle.
struct Piece {
  std::vector<TownPoint> points;
  double middle;
};

std::vector<Piece> Pieces(const Town::Road& road) {
  std::vector<Piece> out;
  if (road.points.size() < 2) return out;
  // Distance runs on across the road's points, so cuts fall at multiples of 250 metres and not at
  // corners. Two segments of 300 metres give pieces 0-250, 250-500 and 500-600, the first with the
  // corner-free start and the second bent at 300.
  double along = 0;
  Piece cur{{TownMercator(road.points[0])}, kTownTrafficPiece / 2};
  for (size_t i = 0; i + 1 < road.points.size(); ++i) {
    const TownPoint a = road.points[i], b = road.points[i + 1];
    const double length = TownDistance(a, b);
    const TownPoint ma = TownMercator(a), mb = TownMercator(b);
    double done = 0;
    while (length - done > 1e-6) {
      const double pieceEnd = (std::floor(along / kTownTrafficPiece) + 1) * kTownTrafficPiece;
      const double step = std::fmin(length - done, pieceEnd - along);
      done += step;
      along += step;
      const double t = length > 0 ? done / length : 1;
      cur.points.push_back({ma.lon + t * (mb.lon - ma.lon), ma.lat + t * (mb.lat - ma.lat)});
      // The tolerance closes a piece whose end is missed by rounding. The next piece starts from
      // the same point, so neighbours join without a gap.
      if (along >= pieceEnd - 1e-6) {
        out.push_back(cur);
        cur = Piece{{cur.points.back()}, pieceEnd + kTownTrafficPiece / 2};
      }
    }
  }
  // A lone point means the road ended on a cut, and there is no remainder to keep.
  if (cur.points.size() > 1) out.push_back(cur);
  return out;
}

// The parts of a polyline inside a rectangle (Liang-Barsky per segment).
std::vector<std::vector<TownPoint>> Clipped(const std::vector<TownPoint>& line, const TrafficUnit& u) {
  std::vector<std::vector<TownPoint>> parts;
  std::vector<TownPoint> cur;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const TownPoint a = line[i], b = line[i + 1];
    const double dx = b.lon - a.lon, dy = b.lat - a.lat;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.lon - u.left, u.right - a.lon, a.lat - u.bottom, u.top - a.lat};
    bool inside = true;
    // Each pass tests one edge: a negative p means the segment is entering and raises t0, a
    // positive one means it is leaving and lowers t1. With edges at 0 and 100, a segment from -50
    // to 150 gets t0 = 0.25 and t1 = 0.75.
    for (int k = 0; k < 4 && inside; ++k) {
      // A segment parallel to the edge has no crossing to divide for; it is inside or outside as a
      // whole.
      if (p[k] == 0) {
        inside = q[k] >= 0;
      } else {
        const double t = q[k] / p[k];
        if (p[k] < 0) t0 = std::fmax(t0, t);
        else t1 = std::fmin(t1, t);
        inside = t0 <= t1;
      }
    }
    if (!inside) {
      if (cur.size() > 1) parts.push_back(cur);
      cur.clear();
      continue;
    }
    const TownPoint s{a.lon + t0 * dx, a.lat + t0 * dy}, e{a.lon + t1 * dx, a.lat + t1 * dy};
    // A start inside the segment means the line has just come in, so a new part begins. Otherwise
    // the part goes on from its last point, which is not repeated.
    if (cur.empty() || t0 > 0) {
      if (cur.size() > 1) parts.push_back(cur);
      cur = {s};
    }
    cur.push_back(e);
    if (t1 < 1) {
      parts.push_back(cur);
      cur.clear();
    }
  }
  if (cur.size() > 1) parts.push_back(cur);
  return parts;
}

// Clamping before the cast keeps a rounding error at the unit's edge from wrapping, such as a
// slightly negative value becoming 65535.
uint16_t Local(double v) { return static_cast<uint16_t>(std::lround(std::fmin(65535, std::fmax(0, v)))); }

bool ParseInt(const std::string& s, size_t from, size_t to, int64_t& out) {
  // Twelve characters keep the later products in 64 bits: at the largest side, 2^20, they stay
  // near 10^18.
  if (from >= to || to - from > 12) return false;
  auto r = std::from_chars(s.data() + from, s.data() + to, out);
  return r.ec == std::errc() && r.ptr == s.data() + to;
}

}  // namespace

int TownCongestion(const Town::Road& road, double along, int week, int hour) {
  // The sine gives 0 to 1 and repeats about every 2513 metres; the id shifts it so that roads
  // differ.
  const double wave = 0.5 + 0.5 * std::sin(along / 400.0 + road.id * 1.3);
  double load = 0.2;  // live: the afternoon
  if (week != 0 || hour != 0) {
    const bool rush = (hour >= 7 && hour <= 9) || (hour >= 17 && hour <= 19);
    const bool night = hour >= 22 || hour <= 5;
    // At night the sum is at most 0.6, so nothing is jammed. A weekend rush hour has load 0.2, the
    // same as live traffic.
    load = rush ? 0.4 : night ? -0.4 : 0;
    if (week >= 6) load -= 0.2;
  }
  const double v = wave + load;
  return v < 0.55 ? 1 : v < 0.9 ? 2 : 3;
}

std::optional<TrafficUnit> ParseTrafficUnit(const std::string& key) {
  const size_t a = key.find('_');
  const size_t b = a == std::string::npos ? a : key.find('_', a + 1);
  if (b == std::string::npos) return std::nullopt;
  int64_t col = 0, row = 0, level = 0;
  if (!ParseInt(key, 0, a, col) || !ParseInt(key, a + 1, b, row) || !ParseInt(key, b + 1, key.size(), level))
    return std::nullopt;
  // Each level of traffic: the side of its units and the level of their coordinates.
  int64_t side = 0;
  int data = 18;
  if (level == 16 || level == 17) side = 8192;
  else if (level >= 10 && level <= 15) side = 16384;
  else if (level >= 6 && level <= 9) side = int64_t{131072} << (9 - level), data = static_cast<int>(level) + 6;
  else return std::nullopt;
  const int64_t limit = int64_t{1} << 25;  // the world's half side
  // Staying inside the world also lets the record hold the bounds as 32-bit integers. At level 16
  // columns run from -4096 to 4095.
  if (col * side < -limit || (col + 1) * side > limit || row * side < -limit || (row + 1) * side > limit)
    return std::nullopt;
  return TrafficUnit{col * side, row * side, (col + 1) * side, (row + 1) * side, data, std::ldexp(1.0, data - 18)};
}

std::optional<std::string> TownTrafficRecord(const Town& town, const TrafficUnit& unit, int week, int hour) {
  traffic::Block block;
  std::vector<int> values;
  for (const Town::Road& road : town.roads) {
    if (!Trafficked(road)) continue;
    for (const Piece& piece : Pieces(road)) {
      const int level = TownCongestion(road, piece.middle, week, hour);
      for (const auto& part : Clipped(piece.points, unit)) {
        std::vector<traffic::Point> points;
        for (const TownPoint& p : part)
          points.push_back({Local((p.lon - unit.left) * unit.scale), Local((p.lat - unit.bottom) * unit.scale)});
        if (block.empty()) block.push_back(traffic::Group{0, {}});
        // A piece that leaves the unit and returns gives several parts, each needing its own
        // value; pushing both here keeps the two lists aligned.
        block.front().pieces.push_back(std::move(points));
        values.push_back(level);
      }
    }
  }
  if (values.empty()) return std::nullopt;
  traffic::Record r;
  r.left = static_cast<int32_t>(unit.left);
  r.bottom = static_cast<int32_t>(unit.bottom);
  r.right = static_cast<int32_t>(unit.right);
  r.top = static_cast<int32_t>(unit.top);
  r.geometryVersion = 1;
  // Each week and hour gets its own number while the hour is 0-23: live is 1, Monday at 8 is 33.
  r.statusVersion = static_cast<uint32_t>(1 + week * 24 + hour);
  r.geometry = traffic::Geometry({block});
  // Two bits hold the levels 1 to 3 and agree with the record's default width.
  r.status = traffic::Status({values}, 2);
  return r.Bytes();
}

nlohmann::json TownTrafficEvents(const Town& town) {
  static const char* const titles[][3] = {{"施工", "道路施工，请绕行", "3"},
                                          {"事故", "车辆事故，通行缓慢", "1"},
                                          {"管制", "交通管制", "2"}};
  nlohmann::json content = nlohmann::json::array();
  size_t n = 0;
  for (const Town::Road& road : town.roads) {
    // The limit on n also keeps the index into the three titles in range.
    if (road.kind != "main" || road.points.size() < 2 || n >= 3) continue;
    // A third of the way along the road's middle segment.
    const size_t i = (road.points.size() - 1) / 2;
    const TownPoint a = TownMercator(road.points[i]), b = TownMercator(road.points[i + 1]);
    const TownPoint at{a.lon + (b.lon - a.lon) / 3, a.lat + (b.lat - a.lat) / 3};
    const auto* t = titles[n++];
    content.push_back({{"title", road.name + t[0]},
                       {"des", t[1]},
                       {"geo", "1|" + std::to_string(std::llround(at.lon)) + "," + std::to_string(std::llround(at.lat))},
                       {"type", t[2]},
                       {"style", 4},
                       {"starttime", 1798329600},
                       {"endtime", 1798416000}});
  }
  return content;
}

}  // namespace fqpeer
