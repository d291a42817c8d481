/*
 * Builds a demo town from hard-coded coordinates and a seeded random sequence, then turns it into
 * JSON. Layout is worked out in metres east and north of a centre and converted to rounded degrees
 * as it is stored; roads are kept in both forms, because addresses and bus stops are later
 * measured in metres. The steps run in a fixed order: house numbers need the roads, and bus lines
 * need the roads and the stations among the places. Buildings and telephone numbers draw from one
 * shared sequence, so an extra or missing draw changes whatever is drawn after it.
 */
#include "tools/towngen/town.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "map/engine/dev/src/app/map/geom/VProjection.h"

namespace towngen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMetresPerDegree = 111320.0;

// A fixed pseudo-random sequence (64-bit linear congruential).
class Dice {
 public:
  // Advances the state (unsigned overflow wraps, as intended for this generator), then keeps the
  // top 53 bits and divides by 2^53. The result is at least 0 and below 1, and a double holds it
  // exactly.
  double Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state_ >> 11) / 9007199254740992.0;
  }
  double Between(double a, double b) { return a + (b - a) * Next(); }

 private:
  // The seed is constant, so each new Dice repeats the same numbers.
  uint64_t state_ = 0x5EEDF00Dull;
};

struct M {
  double x, y;  // metres east, north of the centre
};

struct Box {
  double x0, y0, x1, y1;
  // Strict on all four sides: a point on an edge is outside. Streets that run along the border of
  // a park depend on this to stay whole.
  bool Inside(M p) const { return p.x > x0 && p.x < x1 && p.y > y0 && p.y < y1; }
};

// Seven decimals of a degree are about 1 cm of latitude, so stored points differ from the metre
// layout by no more than that order.
double Round7(double v) { return std::round(v * 1e7) / 1e7; }

// Grid lines inside the ring (metres), main roads among them.
const std::vector<double> kGrid = {-1500, -1200, -900, -600, -300, 0, 300, 600, 900, 1200, 1500};
constexpr double kRing = 1800, kOuter = 2200, kEdge = 2500;

// Blocks that are parks, the campus or a square (no streets cross them).
const Box kLakePark{-1500, 300, -900, 900};
const Box kPeoplesPark{300, -900, 600, -300};
const Box kCampus{-1500, -1500, -900, -900};
const Box kSquare{-300, -600, 0, -300};
const Box kGarden{1200, 300, 1500, 600};
const Box kForest{kOuter, kOuter, kEdge, kEdge};
// Blocks of lanes (hutongs).
const Box kLanes[] = {{-600, 300, -300, 600}, {-300, 300, 0, 600}};

// The river passes west and south of the lake, clear of it.
const std::vector<M> kRiver = {{-2500, 1700}, {-1900, 1450}, {-1620, 1080}, {-1560, 760}, {-1420, 380},
                               {-1150, 250},  {-650, 150},   {-250, -120},  {150, -200},   {700, -520},
                               {1100, -820},  {1600, -1050}, {2100, -1320}, {2500, -1450}};
constexpr double kRiverWidth = 40;
constexpr double kRailY = -2050;

// Projects p on the segment and clamps the fraction t to 0..1, so beyond an end the distance is to
// that end. A zero-length segment takes t = 0, which avoids dividing by zero and gives the
// distance to a.
double SegmentDistance(M p, M a, M b) {
  double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// A path of fewer than two points has no segments and yields 1e18, in effect infinitely far.
double PathDistance(M p, const std::vector<M>& path) {
  double d = 1e18;
  for (size_t i = 0; i + 1 < path.size(); ++i) d = std::min(d, SegmentDistance(p, path[i], path[i + 1]));
  return d;
}

class Maker {
 public:
  explicit Maker(LonLat center) { town_.center = center; }

  // Call once per Maker: the steps append to town_, so a second call would add everything again.
  // Roads must precede Places, since Address indexes the nearest road, and Places must precede
  // BusLines, which looks for stations. Moving Buildings after Places would change both, as they
  // share dice_.
  Town Make() {
    town_.cityName = "燕示城";
    town_.west = Round7(At({-kEdge, 0}).lon);
    town_.east = Round7(At({kEdge, 0}).lon);
    town_.south = Round7(At({0, -kEdge}).lat);
    town_.north = Round7(At({0, kEdge}).lat);
    Water();
    Areas();
    Roads();
    Rail();
    Buildings();
    Places();
    Districts();
    BusLines();
    return town_;
  }

 private:
  // Rounds here, so coordinates made from metres are written with the same precision throughout.
  LonLat At(M m) const {
    LonLat p = FromMetres(town_.center, m.x, m.y);
    return {Round7(p.lon), Round7(p.lat)};
  }
  Path Line(const std::vector<M>& ms) const {
    Path p;
    for (M m : ms) p.push_back(At(m));
    return p;
  }
  // Gives the corners anticlockwise from the south-west without repeating the first one. The inset
  // pulls each side inwards; the 14 m used by Areas is half the 28 m width of a main road, so the
  // area begins where such a road's edge lies.
  Path Rect(Box b, double inset) const {
    return Line({{b.x0 + inset, b.y0 + inset}, {b.x1 - inset, b.y0 + inset}, {b.x1 - inset, b.y1 - inset},
                 {b.x0 + inset, b.y1 - inset}});
  }

  void Water() {
    River r;
    r.id = 1;
    r.name = "清河";
    r.width = kRiverWidth;
    r.points = Line(kRiver);
    town_.rivers.push_back(r);
    std::vector<M> lake;
    for (int i = 0; i < 32; ++i) {
      double a = 2 * kPi * i / 32;
      // The wobble varies the radius so the shore is not a plain ellipse. It stays below 1.13, so
      // the lake reaches less than 238 m east or west and 170 m north or south of its middle. At i
      // = 0 it is 1.05, which puts the first point at x = -1200 + 220.5 = -979.5.
      double wobble = 1 + 0.08 * std::sin(3 * a) + 0.05 * std::cos(5 * a);
      lake.push_back({-1200 + 210 * wobble * std::cos(a), 610 + 150 * wobble * std::sin(a)});
    }
    AddArea("water", "翠湖", Line(lake));
  }

  void AddArea(const std::string& kind, const std::string& name, const Path& ring) {
    Area a;
    // Ids count from 1 in the order of adding; the lake comes first because Water runs before
    // Areas.
    a.id = static_cast<int>(town_.areas.size()) + 1;
    a.kind = kind;
    a.name = name;
    a.ring = ring;
    town_.areas.push_back(a);
  }

  void Areas() {
    AddArea("park", "翠湖公园", Rect(kLakePark, 14));
    AddArea("park", "人民公园", Rect(kPeoplesPark, 14));
    AddArea("campus", "燕示大学", Rect(kCampus, 14));
    AddArea("green", "文化广场", Rect(kSquare, 14));
    AddArea("green", "街心花园", Rect(kGarden, 14));
    AddArea("park", "森林公园", Rect(kForest, 14));
  }

  // The campus counts as open space here, so streets skip it, while Buildings makes an exception
  // and still builds on it.
  bool InOpenSpace(M p) const {
    for (const Box& b : {kLakePark, kPeoplesPark, kCampus, kSquare, kGarden, kForest})
      if (b.Inside(p)) return true;
    return false;
  }

  int AddRoad(const std::string& name, const std::string& latin, const std::string& ref, const std::string& cls,
              const std::vector<M>& points) {
    Road r;
    // The id is the index in town_.roads plus one. AddLine and the one-way lanes turn it back into
    // an index with id - 1, so roads must not be removed or reordered.
    r.id = static_cast<int>(town_.roads.size()) + 1;
    r.name = name;
    r.latin = latin;
    r.ref = ref;
    r.cls = cls;
    // Width in metres follows from the class; a class other than the three tested gets the lane
    // width of 6.
    r.width = cls == "ring" ? 36 : cls == "main" ? 28 : cls == "street" ? 16 : 6;
    r.points = Line(points);
    town_.roads.push_back(r);
    // Must stay in step with town_.roads: Address, Crossings and AddLine use one index for both
    // lists.
    roadsM_.push_back(points);
    return r.id;
  }

  // A street along x = c (vertical) or y = c from a to b, cut at the cross
  // lines `cuts`, leaving out the pieces inside open spaces; consecutive
  // pieces stay one road.
  void Street(const std::string& name, const std::string& latin, bool vertical, double c, double a, double b,
              std::vector<double> cuts) {
    // The ends join the cuts so that the street starts at a and stops at b even if no cross line
    // lies there.
    cuts.push_back(a);
    cuts.push_back(b);
    std::sort(cuts.begin(), cuts.end());
    // An end may already be among the cuts, as -1800 is for the streets inside the ring. Without
    // this, a zero-length piece would put the same point into the road twice.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<M> run;
    // Ends the current run and stores it as a road. The run is empty when two open pieces follow
    // each other or when the street ends in one, and then nothing is added.
    auto flush = [&] {
      if (run.size() >= 2) AddRoad(name, latin, "", "street", run);
      run.clear();
    };
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
      double s = cuts[i], e = cuts[i + 1];
      if (s < a || e > b) continue;
      // Testing the midpoint is enough because the cuts include the edges of the open spaces, so a
      // piece is wholly inside or wholly outside. The street at x = -1200 loses y -1500..-900 to
      // the campus and 300..900 to the lake park, and becomes three roads of one name:
      // -1800..-1500, -900..300 and 900..1800.
      M mid = vertical ? M{c, (s + e) / 2} : M{(s + e) / 2, c};
      if (InOpenSpace(mid)) {
        flush();
        continue;
      }
      M from = vertical ? M{c, s} : M{s, c}, to = vertical ? M{c, e} : M{e, c};
      // The first piece of a run gives both its ends, later ones just their far end, so the road
      // has a vertex at each cut it passes.
      if (run.empty()) run.push_back(from);
      run.push_back(to);
    }
    flush();
  }

  void Roads() {
    // Lanes first: the bigger roads are drawn over them.
    const char* lanes[] = {"帽儿胡同", "雨儿胡同", "福祥胡同", "蓑衣胡同", "黑芝麻胡同", "沙井胡同"};
    int lane = 0;
    for (const Box& b : kLanes)
      for (double y : {375.0, 450.0, 525.0}) {
        // The points run from the west side of the block to the east side, which is what makes the
        // one-way flag below mean eastwards.
        const int id = AddRoad(lanes[lane % 6], "", "", "minor", {{b.x0, y}, {b.x1, y}});
        // Two lanes are one-way eastwards.
        if (lane == 0 || lane == 4) town_.roads[static_cast<size_t>(id - 1)].oneway = true;
        ++lane;
      }
    AddRoad("南锣鼓巷", "", "", "minor", {{-450, 300}, {-450, 600}});
    AddRoad("Ink Lane", "Ink Lane", "", "minor", {{-150, 300}, {-150, 600}});

    // Adding the ring's coordinates gives the streets a cut at both ends, where they meet its
    // straight sides.
    std::vector<double> cross = kGrid;
    cross.push_back(-kRing);
    cross.push_back(kRing);
    // Streets: north-south (x) and east-west (y).
    const std::vector<std::pair<double, std::pair<const char*, const char*>>> northSouth = {
        {-1500, {"阜成门大街", ""}}, {-1200, {"西四北大街", ""}}, {-600, {"Fern Street", "Fern Street"}},
        {-300, {"南河沿大街", ""}},  {0, {"中轴路", ""}},         {300, {"王府井大街", ""}},
        {600, {"东单北大街", ""}},   {1200, {"Quill Road", "Quill Road"}}, {1500, {"雍和宫大街", ""}}};
    const std::vector<std::pair<double, std::pair<const char*, const char*>>> eastWest = {
        {-1500, {"广渠门大街", ""}}, {-900, {"崇文门大街", ""}}, {-600, {"前门东大街", ""}},
        {-300, {"东华门大街", ""}},  {300, {"灯市口大街", ""}},   {600, {"Maple Avenue", "Maple Avenue"}},
        {900, {"朝阳门大街", ""}},   {1500, {"鼓楼东大街", ""}}};
    for (const auto& s : northSouth) Street(s.second.first, s.second.second, true, s.first, -kRing, kRing, cross);
    for (const auto& s : eastWest) Street(s.second.first, s.second.second, false, s.first, -kRing, kRing, cross);
    // The station street and the outer streets.
    AddRoad("站前路", "", "", "street", {{0, -kRing}, {0, kRailY - 40}});
    std::vector<double> outerCross = {-kEdge, -kRing, 0, 1200, kRing, kOuter, kEdge};
    Street("西外大街", "", true, -kOuter, -kEdge, kEdge, outerCross);
    Street("东外大街", "", true, kOuter, -kEdge, kEdge, outerCross);
    Street("北外大街", "", false, kOuter, -kEdge, kEdge, outerCross);
    // Main roads with their numbers, and the ring.
    AddRoad("长安街", "Chang'an Jie", "G101", "main", {{-kEdge, 0}, {kEdge, 0}});
    AddRoad("北大街", "Bei Dajie", "S202", "main", {{-kEdge, 1200}, {kEdge, 1200}});
    AddRoad("西大街", "Xi Dajie", "S201", "main", {{-900, -kEdge}, {-900, kEdge}});
    AddRoad("东大街", "Dong Dajie", "G102", "main", {{900, -kEdge}, {900, kEdge}});
    const double r = kRing, c = 250;
    // An anticlockwise octagon with corners cut by 250 m. Its first point is repeated at the end,
    // since the segment loops do not close a path themselves.
    AddRoad("二环路", "Erhuan Lu", "", "ring",
            {{-r + c, -r}, {r - c, -r}, {r, -r + c}, {r, r - c}, {r - c, r}, {-r + c, r}, {-r, r - c}, {-r, -r + c},
             {-r + c, -r}});
  }

  void Rail() {
    Railway w;
    w.id = 1;
    w.name = "京燕铁路";
    // The track goes 100 m past the town's edge on both sides, so it does not stop short of the
    // border.
    w.points = Line({{-kEdge - 100, kRailY + 120}, {-1200, kRailY + 30}, {0, kRailY}, {1200, kRailY - 30},
                     {kEdge + 100, kRailY - 140}});
    town_.railways.push_back(w);
  }

  // Treats a building as a circle around its middle. For a radius of 30 m the middle must be at
  // least 20 + 30 + 6 = 56 m from the river's centre line.
  bool Clear(M p, double radius) const {
    if (PathDistance(p, kRiver) < kRiverWidth / 2 + radius + 6) return false;
    // Dividing x by 1.4 turns the circle into an ellipse around the lake, 364 m by 260 m before
    // the radius is added, which covers the wobbling shore.
    if (std::hypot((p.x + 1200) / 1.4, p.y - 610) < 260 + radius) return false;
    return true;
  }

  // Silently drops a building too near the water. Ids come from the list's size, so they have no
  // gaps, but the caller has already drawn the numbers for a dropped building.
  void AddBuilding(double x0, double y0, double x1, double y1, double height) {
    M c{(x0 + x1) / 2, (y0 + y1) / 2};
    if (!Clear(c, std::hypot(x1 - x0, y1 - y0) / 2)) return;
    Building b;
    b.id = static_cast<int>(town_.buildings.size()) + 1;
    b.height = std::round(height);
    b.ring = Line({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
    town_.buildings.push_back(b);
  }

  void Buildings() {
    std::vector<double> xs = kGrid;
    // The ring's coordinates close the outermost blocks: 13 lines make 12 by 12 cells.
    xs.insert(xs.begin(), -kRing);
    xs.push_back(kRing);
    for (size_t i = 0; i + 1 < xs.size(); ++i)
      for (size_t j = 0; j + 1 < xs.size(); ++j) {
        Box cell{xs[i], xs[j], xs[i + 1], xs[j + 1]};
        M mid{(cell.x0 + cell.x1) / 2, (cell.y0 + cell.y1) / 2};
        bool lanes = kLanes[0].Inside(mid) || kLanes[1].Inside(mid);
        if (lanes) {
          // Rows are set between the lanes at y = 375, 450 and 525: the first covers 316..364, the
          // second 391..439. Each row has 8 plots of 24 m, and about 70 in 100 are built on.
          for (double y : {312.0, 387.0, 462.0, 537.0})
            for (double x = cell.x0 + 16; x + 26 < cell.x1 - 10; x += 34)
              if (dice_.Next() < 0.7) AddBuilding(x, y + 4, x + 24, y + 52, 6 + 3 * dice_.Next());
          continue;
        }
        bool campus = kCampus.Inside(mid);
        if (InOpenSpace(mid) && !campus) continue;
        double centre = std::hypot(mid.x, mid.y);
        for (int lx = 0; lx < 2; ++lx)
          for (int ly = 0; ly < 2; ++ly) {
            if (campus && dice_.Next() < 0.4) continue;
            double w = (cell.x1 - cell.x0) / 2, h = (cell.y1 - cell.y0) / 2;
            // Splits the cell into four lots, 24 m clear of the cell's edge for the road and 6 m
            // from its middle lines. In a cell from x = 0 to 300 the lots cover 24..144 and
            // 156..276.
            double ax = cell.x0 + lx * w + (lx ? 6 : 24), bx = cell.x0 + (lx + 1) * w - (lx ? 24 : 6);
            double ay = cell.y0 + ly * h + (ly ? 6 : 24), by = cell.y0 + (ly + 1) * h - (ly ? 24 : 6);
            // The building takes a random share of its lot, and the next line slides it within the
            // space left over, so it cannot leave the lot.
            double bw = (bx - ax) * dice_.Between(0.55, 0.95), bh = (by - ay) * dice_.Between(0.5, 0.95);
            double ox = ax + (bx - ax - bw) * dice_.Next(), oy = ay + (by - ay - bh) * dice_.Next();
            // Heights fall off with distance from the centre. A block whose middle is 212 m away
            // gets about 35 to 104 m, a corner block at 2333 m about 15 to 25 m.
            double height = 12 + 70 * std::exp(-centre / 1100) * dice_.Between(0.4, 1.6);
            // Replaces the height just computed with 14 to 24 m. The draw above has still been
            // used, so skipping it for the campus would shift all later numbers.
            if (campus) height = 14 + 10 * dice_.Next();
            AddBuilding(ox, oy, ox + bw, oy + bh, height);
          }
      }
    // Low houses in the suburbs between the ring and the outer streets.
    for (double x = -kEdge + 60; x < kEdge - 60; x += 150)
      for (double y = -kEdge + 60; y < kEdge - 60; y += 150) {
        bool inside = std::fabs(x) < kRing + 80 && std::fabs(y) < kRing + 80;
        // A 60 m margin from a road's middle leaves room for half of the widest house (35 m) and
        // half a main road (14 m).
        bool onRoad = std::fabs(std::fabs(x) - kOuter) < 60 || std::fabs(std::fabs(y) - kOuter) < 60 ||
                      std::fabs(x - 900) < 60 || std::fabs(x + 900) < 60 || std::fabs(y) < 60 ||
                      std::fabs(y - 1200) < 60 || std::fabs(y - kRailY) < 90 || std::fabs(x) < 50;
        // The draw comes last on purpose of order: short-circuiting means a position ruled out by
        // the other tests uses no number. Reordering the conditions would change the buildings
        // that follow.
        if (inside || onRoad || kForest.Inside({x, y}) || dice_.Next() < 0.45) continue;
        double w = dice_.Between(30, 70), h = dice_.Between(25, 55);
        AddBuilding(x - w / 2, y - h / 2, x + w / 2, y + h / 2, 6 + 12 * dice_.Next());
      }
  }

  // The nearest named road other than a lane, and the house number there.
  std::pair<int, std::string> Address(M p) const {
    // Stays -1 until a road that is not a lane is found, and is used as an index below, so such a
    // road must exist before the first call.
    int best = -1;
    double bestD = 1e18, along = 0;
    for (size_t i = 0; i < roadsM_.size(); ++i) {
      if (town_.roads[i].cls == "minor") continue;
      const auto& path = roadsM_[i];
      double run = 0;
      for (size_t k = 0; k + 1 < path.size(); ++k) {
        double d = SegmentDistance(p, path[k], path[k + 1]);
        double len = std::hypot(path[k + 1].x - path[k].x, path[k + 1].y - path[k].y);
        // Strictly less, so among equally near roads the one added first wins.
        if (d < bestD) {
          bestD = d;
          best = static_cast<int>(i);
          double t = len > 0 ? ((p.x - path[k].x) * (path[k + 1].x - path[k].x) +
                                (p.y - path[k].y) * (path[k + 1].y - path[k].y)) / (len * len)
                             : 0;
          // Distance from the road's first point to the foot of the perpendicular: the full
          // segments before this one plus the clamped part of it.
          along = run + std::clamp(t, 0.0, 1.0) * len;
        }
        run += len;
      }
    }
    // One number per 12 m from the road's start, beginning at 1. The railway station, 205 m down
    // the station street, gets 1 + 17 = 18.
    int number = 1 + static_cast<int>(along / 12);
    return {town_.roads[static_cast<size_t>(best)].id,
            town_.roads[static_cast<size_t>(best)].name + std::to_string(number) + "号"};
  }

  void AddPlace(const std::string& name, const std::string& category, const std::string& tag, M m,
                const LonLat* exact = nullptr) {
    Place p;
    char uid[24];
    // Numbered by position in the list, so a place inserted in the middle renumbers the later ones
    // and also shifts their telephone numbers.
    std::snprintf(uid, sizeof uid, "town-%04d", static_cast<int>(town_.places.size()) + 1);
    p.uid = uid;
    p.name = name;
    p.category = category;
    p.tag = tag;
    // An exact point is stored unrounded, as given; the metres worked out from it below serve just
    // to find the address.
    p.point = exact ? *exact : At(m);
    if (exact) {
      const double k = kMetresPerDegree;
      m = {(exact->lon - town_.center.lon) * k * std::cos(town_.center.lat * kPi / 180),
           (exact->lat - town_.center.lat) * k};
    }
    auto [road, address] = Address(m);
    p.road = road;
    p.address = address;
    char tel[32];
    // Next stays below 1, so the value fits in seven digits; the format pads shorter ones with
    // zeros.
    std::snprintf(tel, sizeof tel, "(010)6%07d", static_cast<int>(dice_.Next() * 9999999));
    p.tel = tel;
    town_.places.push_back(p);
  }

  void Places() {
    // The places of the peer's tasks.
    const LonLat task1{116.404, 39.915}, task2{116.41, 39.92};
    AddPlace("燕示百货", "shop", "商场", {}, &task1);
    AddPlace("Quillmarket", "shop", "超市", {}, &task2);
    // The category "station" has an effect beyond the label: AddLine names stops after such
    // places, so moving or renaming one can change the bus lines.
    AddPlace("燕示站", "station", "火车站", {0, kRailY + 45});
    AddPlace("中轴路站", "station", "地铁站", {40, 30});
    AddPlace("东大街站", "station", "地铁站", {940, 30});
    AddPlace("西大街站", "station", "地铁站", {-860, -30});
    AddPlace("北大街站", "station", "地铁站", {40, 1230});
    AddPlace("燕示第一医院", "hospital", "医院", {1050, 450});
    AddPlace("燕示中医院", "hospital", "医院", {-750, -750});
    AddPlace("燕示大学", "school", "大学", {-1200, -1200});
    AddPlace("实验中学", "school", "中学", {450, 1050});
    AddPlace("育才小学", "school", "小学", {-450, -1050});
    AddPlace("第二中学", "school", "中学", {1350, -450});
    AddPlace("新华书店", "shop", "书店", {150, -150});
    AddPlace("东方商场", "shop", "商场", {1050, -150});
    AddPlace("便利蜂", "shop", "便利店", {-150, 750});
    AddPlace("华联超市", "shop", "超市", {-1050, 1350});
    AddPlace("Fernleaf Books", "shop", "书店", {750, 1350});
    AddPlace("全聚德烤鸭店", "restaurant", "餐厅", {-450, 150});
    AddPlace("老北京炸酱面", "restaurant", "餐厅", {150, 450});
    AddPlace("Quill Café", "restaurant", "咖啡馆", {450, -150});
    AddPlace("川味小馆", "restaurant", "餐厅", {1350, 150});
    AddPlace("饺子馆", "restaurant", "餐厅", {-1350, -450});
    AddPlace("火锅城", "restaurant", "餐厅", {750, -1350});
    AddPlace("工商银行", "bank", "银行", {-150, -150});
    AddPlace("建设银行", "bank", "银行", {1050, 1050});
    AddPlace("中国银行", "bank", "银行", {-750, 1050});
    AddPlace("燕示饭店", "hotel", "酒店", {150, -750});
    AddPlace("长安宾馆", "hotel", "酒店", {-1050, 150});
    AddPlace("Fernquill Hotel", "hotel", "酒店", {1350, 1350});
    AddPlace("人民公园", "park", "公园", {450, -600});
    AddPlace("翠湖公园", "park", "公园", {-1350, 420});
    AddPlace("森林公园", "park", "公园", {2350, 2350});
    AddPlace("燕示邮局", "post", "邮局", {-150, 1050});
    AddPlace("中石化加油站", "gas", "加油站", {2150, 60});
    AddPlace("文化广场", "square", "广场", {-150, -450});
  }

  void Districts() {
    const double e = kEdge;
    // Four quadrants that meet at the centre and together fill the whole extent.
    town_.districts.push_back({"东城区", Line({{0, 0}, {e, 0}, {e, e}, {0, e}})});
    town_.districts.push_back({"西城区", Line({{-e, 0}, {0, 0}, {0, e}, {-e, e}})});
    town_.districts.push_back({"宣武区", Line({{-e, -e}, {0, -e}, {0, 0}, {-e, 0}})});
    town_.districts.push_back({"崇文区", Line({{0, -e}, {e, -e}, {e, 0}, {0, 0}})});
  }

  // Where road i meets another road: metres along road i, the point and the
  // other road's index, in order along road i.
  struct Crossing {
    double along;
    M at;
    size_t road;
  };
  std::vector<Crossing> Crossings(size_t i) const {
    std::vector<Crossing> out;
    const std::vector<M>& path = roadsM_[i];
    double run = 0;
    for (size_t k = 0; k + 1 < path.size(); ++k) {
      const M a = path[k], b = path[k + 1];
      const double len = std::hypot(b.x - a.x, b.y - a.y);
      for (size_t j = 0; j < roadsM_.size(); ++j) {
        if (j == i) continue;
        const std::vector<M>& q = roadsM_[j];
        for (size_t m = 0; m + 1 < q.size(); ++m) {
          const M c = q[m], d = q[m + 1];
          const double rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
          // The cross product of the two directions, zero when they are parallel. Such pairs are
          // skipped, so roads that join end to end in a straight line, as the two along x = 0 do
          // at the ring, do not count as crossing.
          const double den = rx * sy - ry * sx;
          if (std::fabs(den) < 1e-9) continue;
          // t is the crossing's position along a-b and u along c-d, both as fractions of the
          // segment.
          const double t = ((c.x - a.x) * sy - (c.y - a.y) * sx) / den;
          const double u = ((c.x - a.x) * ry - (c.y - a.y) * rx) / den;
          // Allows half a metre beyond either end, turned into a fraction: 0.5 / 300 on a 300 m
          // piece. It keeps junctions where one road just touches another despite rounding.
          // Neither length is zero here, as den would have been zero too.
          const double slackT = 0.5 / len, slackU = 0.5 / std::hypot(sx, sy);
          if (t < -slackT || t > 1 + slackT || u < -slackU || u > 1 + slackU) continue;
          const double tt = std::clamp(t, 0.0, 1.0);
          // A crossing at a vertex is found once for each segment that touches it, so the list can
          // hold duplicates; AddLine filters them by distance.
          out.push_back({run + tt * len, {a.x + tt * rx, a.y + tt * ry}, j});
        }
      }
      run += len;
    }
    std::sort(out.begin(), out.end(), [](const Crossing& x, const Crossing& y) { return x.along < y.along; });
    return out;
  }

  static double PathLength(const std::vector<M>& path) {
    double run = 0;
    for (size_t k = 0; k + 1 < path.size(); ++k) run += std::hypot(path[k + 1].x - path[k].x, path[k + 1].y - path[k].y);
    return run;
  }

  M PlaceMetres(const Place& p) const {
    // The inverse of FromMetres around the same centre, so both must use the same scale.
    return {(p.point.lon - town_.center.lon) * kMetresPerDegree * std::cos(town_.center.lat * kPi / 180),
            (p.point.lat - town_.center.lat) * kMetresPerDegree};
  }

  // The stop at a point: the one there already (lines meet at their shared
  // stops), else a new one named by the station within 250 metres or by
  // the road it crosses.
  BusStop Stop(M at, const std::string& name) {
    // The existing stop is returned with its first name and uid, and the name passed in is
    // ignored. That is how two lines come to share one stop.
    for (const auto& [m, stop] : stops_)
      if (std::hypot(m.x - at.x, m.y - at.y) < 1) return stop;
    BusStop s;
    char uid[24];
    std::snprintf(uid, sizeof uid, "town-stop-%02d", static_cast<int>(stops_.size()) + 1);
    s.uid = uid;
    s.name = name;
    s.point = At(at);
    stops_.push_back({at, s});
    return s;
  }

  // A line along road `roadId`: stops at its ends (none on a loop), where
  // it meets the other lines' roads and at the crossing nearest each
  // station within 250 metres.
  void AddLine(const std::string& name, int roadId, bool loop, const std::vector<int>& lineRoads, const char* first,
            const char* last) {
    const size_t i = static_cast<size_t>(roadId - 1);
    const Road& road = town_.roads[i];
    const std::vector<M>& path = roadsM_[i];
    struct Pick {
      double along;
      M at;
      std::string name;
    };
    std::vector<Pick> picks;
    // The first pick within a metre along the road wins. Stations are added before crossings and
    // ends, so a station's name takes precedence over a name made from the roads.
    auto add = [&](double along, M at, const std::string& n) {
      for (const Pick& p : picks)
        if (std::fabs(p.along - along) < 1) return;
      picks.push_back({along, at, n});
    };
    const std::vector<Crossing> crossings = Crossings(i);
    for (const Place& p : town_.places) {
      if (p.category != "station") continue;
      const M s = PlaceMetres(p);
      const Crossing* best = nullptr;
      // Doubles as the limit and the best so far. On the ring, the railway station at y = -2005 is
      // 205 m from the crossing at (0, -1800), so that stop takes its name.
      double bestD = 250;
      for (const Crossing& c : crossings) {
        const double d = std::hypot(c.at.x - s.x, c.at.y - s.y);
        if (d < bestD) bestD = d, best = &c;
      }
      if (best) add(best->along, best->at, p.name);
    }
    for (const Crossing& c : crossings) {
      const Road& other = town_.roads[c.road];
      if (std::find(lineRoads.begin(), lineRoads.end(), other.id) == lineRoads.end()) continue;
      // Ordering by id gives a crossing the same name whichever of its two roads the line follows.
      const Road& a = road.id < other.id ? road : other;
      const Road& b = road.id < other.id ? other : road;
      // The character takes three bytes in UTF-8, hence the length check before comparing the
      // tail. A name that already ends in it gets just the last character of the suffix, so it is
      // not doubled.
      const bool endsInRoad = b.name.size() >= 3 && b.name.compare(b.name.size() - 3, 3, "路") == 0;
      // The ring's side: "西" + "二环路" where a road meets its west side.
      std::string side;
      if (b.cls == "ring") side = std::fabs(c.at.x) > std::fabs(c.at.y) ? (c.at.x < 0 ? "西" : "东") : (c.at.y < 0 ? "南" : "北");
      add(c.along, c.at, a.name + side + b.name + (endsInRoad ? "口" : "路口"));
    }
    if (!loop) {
      add(0, path.front(), road.name + first);
      add(PathLength(path), path.back(), road.name + last);
    }
    // Picks were gathered by kind; sorting puts them in riding order. The first main road ends up
    // with seven stops: two ends, two ring crossings and three named by stations.
    std::sort(picks.begin(), picks.end(), [](const Pick& x, const Pick& y) { return x.along < y.along; });
    BusLine line;
    line.uid = "town-line-" + std::to_string(town_.busLines.size() + 1);
    line.name = name;
    line.road = road.id;
    line.loop = loop;
    line.startTime = loop ? "06:00" : "05:30";
    line.endTime = loop ? "22:30" : "23:00";
    line.price = 200;
    for (const Pick& p : picks) line.stops.push_back(Stop(p.at, p.name));
    line.path = road.points;
    town_.busLines.push_back(line);
  }

  // Bus lines along the four main roads and around the ring.
  void BusLines() {
    // Collected before any line is made, so the first line already stops where later ones will
    // cross it.
    std::vector<int> lineRoads;
    for (const Road& r : town_.roads)
      if (r.cls == "main" || r.cls == "ring") lineRoads.push_back(r.id);
    int number = 1;
    for (const Road& r : std::vector<Road>(town_.roads)) {
      if (r.cls != "main") continue;
      // Both ends of an east-west road come from the same y and so have the same latitude after
      // rounding.
      const bool eastWest = std::fabs(r.points.front().lat - r.points.back().lat) < 1e-9;
      AddLine(std::to_string(number++) + "路", r.id, false, lineRoads, eastWest ? "西口" : "南口",
           eastWest ? "东口" : "北口");
    }
    // The ring comes after the main roads, so where it crosses them it picks up the stops they
    // have already made.
    for (const Road& r : std::vector<Road>(town_.roads))
      if (r.cls == "ring") AddLine("环线", r.id, true, lineRoads, "", "");
  }

  Town town_;
  Dice dice_;
  std::vector<std::vector<M>> roadsM_;
  std::vector<std::pair<M, BusStop>> stops_;
};

nlohmann::ordered_json Points(const Path& path) {
  // Starting from an explicit array makes an empty path come out as [] rather than null.
  nlohmann::ordered_json a = nlohmann::ordered_json::array();
  for (const LonLat& p : path) a.push_back({p.lon, p.lat});
  return a;
}

}  // namespace

// Treats the ground as flat, with one longitude scale taken at the centre. Near latitude 39.9 a
// degree of longitude is about 85.4 km, so 2500 m east adds roughly 0.029 degrees. The centre must
// not be a pole, where the cosine vanishes.
LonLat FromMetres(LonLat center, double east, double north) {
  return {center.lon + east / (kMetresPerDegree * std::cos(center.lat * kPi / 180)),
          center.lat + north / kMetresPerDegree};
}

LonLat DefaultCenter() {
  // The device profile's position, shifted into GCJ-02 without the shift's
  // noise, to four decimals.
  const double lon = 116.3975, lat = 39.9087, rad = 0.0174532925199433;
  // dx and dy are shifts in metres; n and m below are the radii that turn them into degrees of
  // longitude and latitude.
  double dx = GcjShiftX(lon - 105, lat - 35), dy = GcjShiftY(lon - 105, lat - 35);
  double sb = GcjSin(lat * rad), w = 1 - 0.00669342 * sb * sb;
  double n = 6378245.0 / std::sqrt(w), m = 6335552.7273521 / (std::sqrt(w) * w);
  LonLat c{lon + dx * 180 / (n * std::cos(lat * rad) * 3.1415926), lat + dy * 180 / (m * 3.1415926)};
  return {std::round(c.lon * 1e4) / 1e4, std::round(c.lat * 1e4) / 1e4};
}

Town MakeTown(LonLat center) { return Maker(center).Make(); }

nlohmann::ordered_json TownJson(const Town& town) {
  nlohmann::ordered_json j;
  j["version"] = 1;
  j["city"] = {{"code", town.cityCode}, {"name", town.cityName}, {"package", town.package}};
  j["center"] = {town.center.lon, town.center.lat};
  j["extent"] = {{"west", town.west}, {"south", town.south}, {"east", town.east}, {"north", town.north}};
  // Take care with these references: ordered_json keeps its members in a vector, so adding a key
  // to j can move the earlier ones. Finish filling each array before the next j[...] creates a new
  // key.
  auto& roads = j["roads"] = nlohmann::ordered_json::array();
  for (const Road& r : town.roads)
    roads.push_back({{"id", r.id},
                     {"name", r.name},
                     {"name_latin", r.latin},
                     {"ref", r.ref},
                     {"class", r.cls},
                     {"width", r.width},
                     {"points", Points(r.points)}});
  for (size_t i = 0; i < town.roads.size(); ++i)
    if (town.roads[i].oneway) roads[i]["oneway"] = true;
  auto& rails = j["railways"] = nlohmann::ordered_json::array();
  for (const Railway& r : town.railways) rails.push_back({{"id", r.id}, {"name", r.name}, {"points", Points(r.points)}});
  auto& areas = j["areas"] = nlohmann::ordered_json::array();
  for (const Area& a : town.areas)
    areas.push_back({{"id", a.id}, {"kind", a.kind}, {"name", a.name}, {"ring", Points(a.ring)}});
  auto& rivers = j["rivers"] = nlohmann::ordered_json::array();
  for (const River& r : town.rivers)
    rivers.push_back({{"id", r.id}, {"name", r.name}, {"width", r.width}, {"points", Points(r.points)}});
  auto& buildings = j["buildings"] = nlohmann::ordered_json::array();
  for (const Building& b : town.buildings)
    buildings.push_back({{"id", b.id}, {"height", b.height}, {"ring", Points(b.ring)}});
  auto& places = j["places"] = nlohmann::ordered_json::array();
  for (const Place& p : town.places)
    places.push_back({{"uid", p.uid},
                      {"name", p.name},
                      {"category", p.category},
                      {"tag", p.tag},
                      {"point", {p.point.lon, p.point.lat}},
                      {"address", p.address},
                      {"road", p.road},
                      {"tel", p.tel}});
  auto& districts = j["districts"] = nlohmann::ordered_json::array();
  for (const District& d : town.districts) districts.push_back({{"name", d.name}, {"ring", Points(d.ring)}});
  auto& lines = j["bus_lines"] = nlohmann::ordered_json::array();
  for (const BusLine& l : town.busLines) {
    nlohmann::ordered_json stops = nlohmann::ordered_json::array();
    for (const BusStop& s : l.stops)
      stops.push_back({{"uid", s.uid}, {"name", s.name}, {"point", {s.point.lon, s.point.lat}}});
    lines.push_back({{"uid", l.uid},
                     {"name", l.name},
                     {"road", l.road},
                     {"loop", l.loop},
                     {"start_time", l.startTime},
                     {"end_time", l.endTime},
                     {"price", l.price},
                     {"stops", stops},
                     {"path", Points(l.path)}});
  }
  return j;
}

}  // namespace towngen
