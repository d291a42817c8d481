/*
 * Cuts a town's land, water, roads, buildings and labels into map data units. TownUnits walks the
 * view levels from 20 down to 3, enumerates the units covering the town plus a margin, and builds
 * each data unit once for its whole row of levels; the row's other levels add their key to it. For
 * a new unit, UnitMaker projects the objects with World, clips lines and areas through Frame and
 * collects the records in a MapUnitBuilder. Every record carries a mask of the levels it shows on.
 * Road lines must be made before labels, since road names point back at their records.
 */
#include "tools/towngen/units.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "map/engine/dev/src/app/map/data/VDUnitEnum.h"
#include "map/engine/dev/src/app/map/geom/VProjection.h"

namespace towngen {
namespace {

using _kestu_framework::CKVDBID;
using fqtest::Bytes;
using fqtest::MapUnitBuilder;
using fqtest::UPoint;

// Holds world (Mercator) coordinates until Frame::Local turns them into unit coordinates. The type
// does not tell the two apart, so the caller has to know which it has.
struct P {
  double x, y;
};

// The levels an object shows on.
struct Levels {
  // Both ends count: {9, 11} means levels 9, 10 and 11.
  int from = 3, to = 22;
};


// Decodes UTF-8 one character at a time, the lead byte giving the length. The input must be
// well-formed, as the bytes are masked without being checked.
std::u16string Utf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    int n;
    if (c < 0x80) cp = c, n = 1;
    else if (c < 0xE0) cp = c & 0x1F, n = 2;
    else if (c < 0xF0) cp = c & 0x0F, n = 3;
    else cp = c & 0x07, n = 4;
    // Each further byte adds six bits: E5 A4 A7 goes 0x5, 0x164, 0x5927. The size test keeps a
    // character cut off at the end from reading past the string.
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += static_cast<size_t>(n);
    if (cp >= 0x10000) {
      // Above 0xFFFF a character takes a surrogate pair: U+1F600 leaves 0xF600, whose high bits
      // give D83D and low ten bits DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

P World(LonLat p) {
  KMPoint m = GeoToMercator(KMPoint{p.lon, p.lat});
  return {m.x, m.y};
}

std::vector<P> World(const Path& path) {
  std::vector<P> out;
  for (const LonLat& p : path) out.push_back(World(p));
  return out;
}

// The mean of a ring's corners.
P Middle(const Path& ring) {
  // Corners count equally, however far apart they are, so a closely drawn stretch pulls the point
  // towards it. An empty ring gives {0, 0}.
  P c{0, 0};
  for (const LonLat& p : ring) {
    P w = World(p);
    c.x += w.x / static_cast<double>(ring.size());
    c.y += w.y / static_cast<double>(ring.size());
  }
  return c;
}

// Map units per metre at the town (north-south scale of the projection).
double UnitsPerMetre(LonLat c) {
  // A step of 0.001 degrees of latitude is about 111.32 m on the ground. Mercator stretches with
  // latitude, so the result holds near c and not for the whole map.
  return (World(LonLat{c.lon, c.lat + 0.001}).y - World(c).y) / (0.001 * 111320.0);
}

// The outline of a band of the width around a polyline (mitred joins).
std::vector<P> Band(const std::vector<P>& line, double width) {
  // For n points the result has 2n: the left side forwards, then the right side backwards. Point i
  // of the line therefore has its sides at i and 2n - 1 - i, which UnitMaker::Areas relies on to
  // cut the band into pieces.
  std::vector<P> left, right;
  const double h = width / 2;
  for (size_t i = 0; i < line.size(); ++i) {
    // At either end the missing neighbour is the point itself, giving a zero direction that is
    // then replaced by that of the one segment there.
    P a = line[i > 0 ? i - 1 : i], b = line[i + 1 < line.size() ? i + 1 : i];
    P d1{line[i].x - a.x, line[i].y - a.y}, d2{b.x - line[i].x, b.y - line[i].y};
    auto unit = [](P d) {
      double l = std::hypot(d.x, d.y);
      return l > 0 ? P{d.x / l, d.y / l} : P{0, 0};
    };
    P u1 = unit(d1), u2 = unit(d2);
    if (i == 0) u1 = u2;
    if (i + 1 == line.size()) u2 = u1;
    P n1{-u1.y, u1.x}, n2{-u2.y, u2.x};
    P n{n1.x + n2.x, n1.y + n2.y};
    double l = std::hypot(n.x, n.y);
    n = {n.x / l, n.y / l};
    // The join lies h / cos(half the turn) from the point: h on a straight line, about 1.41 h at a
    // right angle. The floor of 0.3 caps it at 3.33 h, so a sharp bend does not throw out a long
    // spike.
    double k = h / std::max(0.3, n.x * n1.x + n.y * n1.y);
    left.push_back({line[i].x + n.x * k, line[i].y + n.y * k});
    right.push_back({line[i].x - n.x * k, line[i].y - n.y * k});
  }
  std::reverse(right.begin(), right.end());
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

// Geometry of one unit: world points to unit coordinates (0 .. 1024 span
// the unit), clipped to the unit.
class Frame {
 public:
  // One unit coordinate is 2^(18 - dataLevel) world units. At data level 16 that is 4, so the 1024
  // coordinates of a unit span 4096 world units.
  Frame(const _kestu_vi::CVRect& bound, int dataLevel)
      : left_(bound.left), bottom_(bound.bottom), scale_(std::ldexp(1.0, 18 - dataLevel)) {}

  P Local(P w) const { return {(w.x - left_) / scale_, (w.y - bottom_) / scale_}; }
  double Scale() const { return scale_; }

  // The pieces of the polyline inside the unit.
  std::vector<std::vector<UPoint>> ClipLine(const std::vector<P>& world) const {
    // Each segment is clipped on its own, and `run` joins those that follow on without leaving the
    // unit. A line that leaves and comes back yields several pieces, in line order.
    std::vector<std::vector<UPoint>> pieces;
    std::vector<UPoint> run;
    auto flush = [&] {
      // A run of one point comes from a line that merely touches the unit or rounds to a single
      // coordinate; it is dropped.
      if (run.size() >= 2) pieces.push_back(run);
      run.clear();
    };
    for (size_t i = 0; i + 1 < world.size(); ++i) {
      P a = Local(world[i]), b = Local(world[i + 1]);
      // The part of the segment inside the unit is t0 .. t1, narrowed by one edge at a time. From
      // (-512, 100) to (512, 100) the left edge gives r = -512 / -1024 = 0.5, so t0 becomes 0.5
      // and the piece starts at (0, 100).
      double t0 = 0, t1 = 1;
      double dx = b.x - a.x, dy = b.y - a.y;
      bool inside = true;
      auto clip = [&](double p, double q) {
        // The segment runs parallel to this edge, so it is wholly on one side and there is nothing
        // to divide by.
        if (p == 0) {
          if (q < 0) inside = false;
          return;
        }
        double r = q / p;
        // Negative p means the segment enters across this edge and can raise t0; positive p means
        // it leaves and can lower t1. If the two pass each other, it misses the unit.
        if (p < 0) {
          if (r > t1) inside = false;
          else if (r > t0) t0 = r;
        } else {
          if (r < t0) inside = false;
          else if (r < t1) t1 = r;
        }
      };
      clip(-dx, a.x);
      clip(dx, 1024 - a.x);
      clip(-dy, a.y);
      clip(dy, 1024 - a.y);
      if (!inside) {
        flush();
        continue;
      }
      UPoint s = Round({a.x + t0 * dx, a.y + t0 * dy}), e = Round({a.x + t1 * dx, a.y + t1 * dy});
      // t0 > 0 means the line has just come in from outside, so its earlier run must not be joined
      // to this one.
      if (run.empty() || t0 > 0) {
        flush();
        run.push_back(s);
      }
      // Segments shorter than a coordinate round to the point already there and are skipped.
      if (e.x != run.back().x || e.y != run.back().y) run.push_back(e);
      if (t1 < 1) flush();
    }
    flush();
    return pieces;
  }

  // The polygon clipped to the unit (empty when nothing is left).
  std::vector<UPoint> ClipArea(const std::vector<P>& world) const {
    // Cuts the polygon against the four edges in turn, each pass working on the result of the
    // last. A concave shape that falls into several parts stays one ring, its parts joined along
    // the unit's edge.
    std::vector<P> poly;
    for (P w : world) poly.push_back(Local(w));
    auto edge = [&](auto inside, auto cross) {
      std::vector<P> out;
      for (size_t i = 0; i < poly.size(); ++i) {
        P a = poly[i], b = poly[(i + 1) % poly.size()];
        bool ia = inside(a), ib = inside(b);
        if (ia) out.push_back(a);
        // `cross` is called just for ends on different sides of the edge, so its divisor cannot be
        // zero. From (-256, 0) to (768, 512) the edge x = 0 is met at y = 512 * 256 / 1024 = 128.
        if (ia != ib) out.push_back(cross(a, b));
      }
      poly = out;
    };
    auto atX = [](double x) {
      return [x](P a, P b) { return P{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; };
    };
    auto atY = [](double y) {
      return [y](P a, P b) { return P{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
    };
    edge([](P p) { return p.x >= 0; }, atX(0));
    edge([](P p) { return p.x <= 1024; }, atX(1024));
    edge([](P p) { return p.y >= 0; }, atY(0));
    edge([](P p) { return p.y <= 1024; }, atY(1024));
    std::vector<UPoint> out;
    for (P p : poly) {
      UPoint u = Round(p);
      // Rounding can bring neighbouring corners together; repeats are dropped here, and those
      // closing the ring just below.
      if (out.empty() || u.x != out.back().x || u.y != out.back().y) out.push_back(u);
    }
    while (out.size() > 1 && out.front().x == out.back().x && out.front().y == out.back().y) out.pop_back();
    if (out.size() < 3) return {};
    // Drop slivers thinner than a unit coordinate.
    double area = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      const UPoint &a = out[i], &b = out[(i + 1) % out.size()];
      area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    // The sum is twice the area, with a sign that depends on the winding. A 1 by 1 square sums to
    // 2 and goes; a 2 by 1 rectangle sums to 4 and stays.
    if (std::fabs(area) < 4) return {};
    return out;
  }

 private:
  static UPoint Round(P p) {
    return {static_cast<uint16_t>(std::clamp(std::lround(p.x), 0L, 1024L)),
            static_cast<uint16_t>(std::clamp(std::lround(p.y), 0L, 1024L))};
  }
  double left_, bottom_, scale_;
};

// The result is in unit coordinates; multiply by Frame::Scale for world units.
double Length(const std::vector<UPoint>& piece) {
  double l = 0;
  for (size_t i = 0; i + 1 < piece.size(); ++i)
    l += std::hypot(double(piece[i + 1].x) - piece[i].x, double(piece[i + 1].y) - piece[i].y);
  return l;
}

// What a road class looks like, level by level.
struct RoadLook {
  // The thin and wide ranges do not overlap, so a road shows one line at a level. Names may start
  // later than the wide line: the ring is wide from 12 and named from 13.
  Levels thin, wide, name;
  uint32_t style;
};
RoadLook LookOf(const std::string& cls) {
  if (cls == "ring") return {{9, 11}, {12, 22}, {13, 22}, kStyleRing};
  if (cls == "main") return {{9, 11}, {12, 22}, {13, 22}, kStyleMain};
  if (cls == "street") return {{12, 13}, {14, 22}, {14, 22}, kStyleLocal};
  // Any other class gets the lane look, among them the "minor" that Lines asks for.
  return {{15, 15}, {16, 22}, {16, 22}, kStyleLane};
}

struct PlaceLook {
  uint32_t style;
  int from, rank;
};
PlaceLook LookOf(const Place& p) {
  const std::string& c = p.category;
  if (c == "station") return {kStyleStation, 14, 90};
  if (c == "hospital") return {kStyleHospital, 14, 80};
  if (c == "school") return {kStyleSchool, p.tag == "大学" ? 14 : 15, 70};
  if (c == "park") return {kStylePoi, 14, 60};
  if (c == "shop") return {kStyleShop, 15, 50};
  if (c == "restaurant") return {kStyleFood, 16, 40};
  // An unlisted category still shows, from level 16 and with the lowest rank.
  return {kStylePoi, 16, 30};
}

// One unit of a row whose levels run from `first` to `last`.
class UnitMaker {
 public:
  UnitMaker(const Town& town, const CKVDBID& id, int first, int last)
      : town_(town), frame_(id.m_rcBound, id.m_cDataLevel), bound_(id.m_rcBound), first_(first), last_(last) {}

  // Lines has to run before Labels, which reads the named_ and roadLayer_ it fills. The builder
  // and the lists keep growing, so a maker is good for one call. Empty bytes mean nothing was
  // drawn, and TownUnits then names the shared blank file.
  Bytes Make() {
    Areas();
    Lines();
    Buildings();
    Labels();
    if (empty_) return {};
    return b_.Build();
  }

 private:
  // The level mask of an object shown on `levels`, 0 when the row has none
  // of them.
  uint8_t Mask(Levels levels) const {
    // The top bit stands for first_, the next for the level after it. In the row 13 to 15, levels
    // {14, 22} give 0x40 | 0x20 = 0x60. The bound first_ + 7 keeps the shift from going negative.
    uint8_t mask = 0;
    for (int l = std::max(levels.from, first_); l <= std::min({levels.to, last_, first_ + 7}); ++l)
      mask |= static_cast<uint8_t>(1u << (7 - (l - first_)));
    // A row of a single level sets all the bits instead of the top one.
    if (first_ == last_ && mask) return 0xFF;
    return mask;
  }

  int Layer(int8_t type) {
    int l = b_.AddLayer(type);
    // Set numbers belong to one layer and sets_ is keyed by style alone, so finish a layer before
    // adding the next: a later Set on the old one would miss its sets or find those of the new
    // layer.
    sets_.clear();
    return l;
  }
  int Set(int layer, uint32_t style) {
    auto it = sets_.find(style);
    if (it != sets_.end()) return it->second;
    int s = b_.AddSet(layer, style);
    sets_[style] = s;
    return s;
  }

  void Areas() {
    int layer = Layer(7);
    auto add = [&](uint32_t style, Levels levels, const std::vector<P>& ring) {
      // The level test comes first, as it is cheap and spares the clipping. Set is reached after
      // both tests, so no empty sets are made.
      uint8_t mask = Mask(levels);
      if (!mask) return;
      std::vector<UPoint> pts = frame_.ClipArea(ring);
      if (pts.empty()) return;
      b_.AddRecord(layer, Set(layer, style), fqtest::AreaRecord(mask, pts));
      empty_ = false;
    };
    // Going kind by kind fixes the order as campus, green, park, whatever the order in the town's
    // data; water follows them.
    for (const char* kind : {"campus", "green", "park"})
      for (const Area& a : town_.areas)
        if (a.kind == kind)
          add(a.kind == std::string("campus") ? kStyleCampus : a.kind == std::string("green") ? kStyleGreen : kStylePark,
              {11, 22}, World(a.ring));
    for (const Area& a : town_.areas)
      if (a.kind == "water") add(kStyleWater, {10, 22}, World(a.ring));
    const double perMetre = UnitsPerMetre(town_.center);
    // Rivers as the four-sided pieces of their band, one a stretch.
    for (const River& r : town_.rivers) {
      // Areas take over from level 13, where the river line made in Lines (9 to 12) ends.
      const std::vector<P> band = Band(World(r.points), r.width * perMetre);
      const size_t n = band.size() / 2;
      // With n = 3 the pieces are 0, 1, 4, 5 and 1, 2, 3, 4: neighbours share the edge 1-4, so the
      // band has no gaps at its bends.
      for (size_t i = 0; i + 1 < n; ++i)
        add(kStyleWater, {13, 22}, {band[i], band[i + 1], band[2 * n - 2 - i], band[2 * n - 1 - i]});
    }
  }

  void Lines() {
    // The railway and, from afar, the river as a line.
    int layer = Layer(4);
    // Returns one record number for each clipped piece and appends the pieces to pieces_ in the
    // same order, which lets the road loop pair them up again.
    auto line = [&](int l, uint32_t style, Levels levels, const std::vector<P>& world) {
      std::vector<int> records;
      uint8_t mask = Mask(levels);
      if (!mask) return records;
      for (const auto& piece : frame_.ClipLine(world)) {
        records.push_back(b_.AddRecord(l, Set(l, style), fqtest::LineRecord(mask, piece)));
        pieces_.push_back(piece);
        empty_ = false;
      }
      return records;
    };
    for (const River& r : town_.rivers) line(layer, kStyleRiverLine, {9, 12}, World(r.points));
    for (const Railway& r : town_.railways) line(layer, kStyleRail, {11, 22}, World(r.points));
    // Roads: lanes under streets under main roads under the ring.
    roadLayer_ = Layer(4);
    pieces_.clear();
    for (const char* cls : {"minor", "street", "main", "ring"})
      for (const Road& r : town_.roads) {
        if (r.cls != cls) continue;
        RoadLook look = LookOf(r.cls);
        std::vector<P> world = World(r.points);
        line(roadLayer_, kStyleThin, look.thin, world);
        // Taken after the thin line has added its own pieces, so that pieces_[before + k] is the
        // geometry of records[k] of the wide line.
        size_t before = pieces_.size();
        std::vector<int> records = line(roadLayer_, look.style, look.wide, world);
        for (size_t k = 0; k < records.size(); ++k)
          named_.push_back({&r, look.style, Set(roadLayer_, look.style), records[k], pieces_[before + k]});
      }
  }

  void Buildings() {
    uint8_t mask = Mask({16, 22});
    // Leaving before Layer keeps the building layer out of the coarser rows altogether.
    if (!mask) return;
    int layer = Layer(8);
    // World units per metre over world units per coordinate gives coordinates per metre, so
    // heights use the same scale as the outline. With 1.2 world units a metre and a scale of 4, 20
    // m becomes 6.
    const double perMetre = UnitsPerMetre(town_.center) / frame_.Scale();
    for (const Building& b : town_.buildings) {
      std::vector<UPoint> pts = frame_.ClipArea(World(b.ring));
      if (pts.empty()) continue;
      auto h = static_cast<uint16_t>(std::lround(b.height * perMetre));
      b_.AddRecord(layer, Set(layer, kStyleBuilding), fqtest::ExtrudedAreaRecord(h, mask, pts));
      empty_ = false;
    }
  }

  bool Inside(P w) const {
    // The left and bottom edges belong to the unit, the right and top ones to its neighbours, so a
    // point on a shared edge is labelled once.
    return w.x >= bound_.left && w.x < bound_.right && w.y >= bound_.bottom && w.y < bound_.top;
  }

  // `side`: where the text goes (0 below, 1 right, 2 above, 3 left of the
  // icon, 4 on the point itself, 5 on whichever side is free).
  void Point(int layer, uint32_t style, Levels levels, P w, uint32_t keyA, uint32_t keyB, uint16_t rank,
             uint8_t side, const std::string& text) {
    uint8_t mask = Mask(levels);
    if (!mask || !Inside(w)) return;
    // The same four bits fill both halves of the byte: side 4 gives 0xCC, side 5 gives 0xDD.
    uint8_t nibble = static_cast<uint8_t>(0x8 | (side & 7));
    // The position goes in as world units, unlike lines and areas, which are in unit coordinates.
    b_.AddRecord(layer, Set(layer, style),
                 fqtest::PointLabelRecord(mask, static_cast<int32_t>(std::lround(w.x)),
                                          static_cast<int32_t>(std::lround(w.y)), keyA, keyB, rank,
                                          static_cast<uint8_t>(nibble << 4 | nibble), Utf16(text)));
    empty_ = false;
  }

  void Labels() {
    int layer = Layer(3);
    // keyA numbers the kind of label, 1 to 6 in this method, and keyB the object within it. They
    // come from the town's data and not from the unit, so an object has the same keys in every
    // unit and row.
    Point(layer, kStyleCity, {3, 9}, World(town_.center), 1, 131, 100, 4, town_.cityName);
    for (size_t i = 0; i < town_.districts.size(); ++i) {
      const District& d = town_.districts[i];
      Point(layer, kStyleDistrict, {12, 13}, Middle(d.ring), 2, static_cast<uint32_t>(i + 1), 95, 4, d.name);
    }
    // The lakes' names at their middle.
    for (const Area& a : town_.areas) {
      if (a.kind != "water" || a.name.empty()) continue;
      Point(layer, kStyleWaterName, {14, 22}, Middle(a.ring), 5, static_cast<uint32_t>(a.id), 75, 4, a.name);
    }
    // Number shields along the main roads, every 1.2 km or so.
    const double perMetre = UnitsPerMetre(town_.center);
    for (const Road& r : town_.roads) {
      if (r.ref.empty()) continue;
      std::vector<P> w = World(r.points);
      // Distances run along the whole unclipped road, so all units agree on where the shields are.
      // A 3000 m road gets them at 450, 1650 and 2850 m.
      double run = 0, next = 450 * perMetre;
      for (size_t i = 0; i + 1 < w.size(); ++i) {
        double len = std::hypot(w[i + 1].x - w[i].x, w[i + 1].y - w[i].y);
        // `next` lies beyond `run` whenever a segment starts, so one of zero length does not enter
        // the loop and divide by zero.
        while (next <= run + len) {
          double t = (next - run) / len;
          Point(layer, kStyleShield, {13, 22}, {w[i].x + t * (w[i + 1].x - w[i].x), w[i].y + t * (w[i + 1].y - w[i].y)},
                3, static_cast<uint32_t>(r.id), 85, 4, r.ref);
          next += 1200 * perMetre;
        }
        run += len;
      }
    }
    for (size_t i = 0; i < town_.places.size(); ++i) {
      const Place& p = town_.places[i];
      PlaceLook look = LookOf(p);
      Point(layer, look.style, {look.from, 22}, World(p.point), 4, static_cast<uint32_t>(i + 1),
            static_cast<uint16_t>(look.rank), 5, p.name);
    }
    // The bus stops (those named after a station show the station's icon).
    std::vector<std::string> stops;
    for (const BusLine& line : town_.busLines)
      for (const BusStop& stop : line.stops) {
        if (std::find(stops.begin(), stops.end(), stop.uid) != stops.end()) continue;
        // Counted before the station test and before Point can drop the stop, which keeps its
        // number the same in every unit.
        stops.push_back(stop.uid);
        bool station = false;
        for (const Place& p : town_.places) station = station || (p.category == "station" && p.name == stop.name);
        if (station) continue;
        Point(layer, kStylePoi, {16, 22}, World(stop.point), 6, static_cast<uint32_t>(stops.size()), 35, 5, stop.name);
      }
    // Road names along their pieces long enough to hold them.
    int lineLabels = -1;
    for (const Named& n : named_) {
      RoadLook look = LookOf(n.road->cls);
      // A name follows the wide line's record, so it is limited to levels where that line is
      // drawn.
      uint8_t mask = Mask(look.name) & Mask(look.wide);
      const std::u16string text = Utf16(n.road->name);
      // Needs 40 world units a UTF-16 unit plus 200: a name of four takes 360, which is 90
      // coordinates at a scale of 4.
      if (!mask || Length(n.piece) * frame_.Scale() < 40.0 * static_cast<double>(text.size()) + 200) continue;
      // The layer is made when the first name fits. Point must not be called after this, as Layer
      // has cleared the sets of the point layer.
      if (lineLabels < 0) lineLabels = Layer(5);
      fqtest::PieceRef ref;
      ref.layer = roadLayer_;
      ref.set = n.set;
      ref.record = n.record;
      b_.AddLineLabel(lineLabels, Set(lineLabels, n.style), mask, 0, text, {ref});
    }
  }

  struct Named {
    // Points into the town's own roads, so the town must outlive the maker.
    const Road* road;
    uint32_t style;
    int set, record;
    std::vector<UPoint> piece;
  };

  const Town& town_;
  Frame frame_;
  _kestu_vi::CVRect bound_;
  int first_, last_;
  MapUnitBuilder b_;
  std::map<uint32_t, int> sets_;
  std::vector<std::vector<UPoint>> pieces_;
  std::vector<Named> named_;
  int roadLayer_ = 0;
  bool empty_ = true;
};

// The first and last view level of the row holding `level`.
std::pair<int, int> RowLevels(int level) {
  // Levels of a row share their data units, told apart by the record masks. The finest row reaches
  // 22, though TownUnits makes keys up to 20.
  if (level >= 16) return {16, 22};
  if (level >= 13) return {13, 15};
  return {level, level};
}

}  // namespace

// Type 7 is the layer UnitMaker::Areas draws into.
Bytes BlankUnit() {
  MapUnitBuilder b;
  b.AddLayer(7);
  return b.Build();
}

std::vector<TownUnit> TownUnits(const Town& town) {
  P sw = World(LonLat{town.west, town.south}), ne = World(LonLat{town.east, town.north});
  std::map<std::string, TownUnit> byFile;
  std::vector<std::string> order;
  for (int level = 20; level >= 3; --level) {
    auto [first, last] = RowLevels(level);
    _kestu_vi::CVRect town_rect(static_cast<int>(sw.x), static_cast<int>(ne.y), static_cast<int>(ne.x),
                                static_cast<int>(sw.y));
    // A margin of blank units around the town: the view near its edges.
    // (Up to level 12, two units on each side: those are the units of the
    // level itself, 2^(26 - level) wide.)
    const int margin = level >= 16 ? 4096 : level >= 13 ? 16384 : 2 * (1 << (26 - level));
    _kestu_vi::CVRect around(town_rect.left - margin, town_rect.top + margin, town_rect.right + margin,
                             town_rect.bottom - margin);
    _kestu_vi::CVArray<CKVDBID> ids;
    _kestu_framework::EnumVectorUnits(level, &around, ids, 0, 0, 0, nullptr);
    for (int i = 0; i < ids.GetSize(); ++i) {
      const CKVDBID& id = ids[i];
      CKVDBID firstId = id;
      // Setting the level to the row's first gives the same name at each level of the row, so
      // levels 16 to 20 find the unit built at level 20.
      firstId.m_cLevel = static_cast<int8_t>(first);
      std::string name = UnitKey(firstId);
      auto it = byFile.find(name);
      if (it == byFile.end()) {
        TownUnit u;
        u.bytes = UnitMaker(town, id, first, last).Make();
        u.file = u.bytes.empty() ? "units/blank.bin" : "units/" + name + ".bin";
        u.dataLevel = id.m_cDataLevel;
        u.row = id.m_cTableRow;
        u.bound = id.m_rcBound;
        it = byFile.emplace(name, u).first;
        order.push_back(name);
      }
      // The key keeps the level actually asked for, unlike the file name.
      it->second.keys.push_back(UnitKey(id));
    }
  }
  std::vector<TownUnit> out;
  // byFile sorts by name; `order` restores the order in which units were first met, finest row
  // first.
  for (const std::string& name : order) out.push_back(byFile[name]);
  return out;
}

std::string UnitKey(const _kestu_framework::CKVDBID& id) {
  _kestu_vi::CVString k;
  id.GetUnitName(k);
  std::string s;
  // Narrows each character to one char, so the name is expected to be plain ASCII.
  for (int i = 0; i < k.GetLength(); ++i) s += static_cast<char>(k[i]);
  return s;
}

}  // namespace towngen
