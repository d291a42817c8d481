/*
 * Combines two even-odd polygons by difference, intersection, xor or union, sweeping upward
 * through y and building triangle strips. AddPolygon cuts contours into rising chains of edges and
 * records the y of each kept vertex. Run treats the space between successive y values as one beam:
 * Boundary settles the strips on its lower line, then Intersections handles the crossings inside
 * it. Edges carry strip, bundle and state twice, for the beam above the line and the one below.
 * Polygons have to be added before Run, and Output reads the finished strips.
 */
#include "map/engine/dev/src/app/map/layers/basemap/PolygonClip.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>
#include <new>
#include <set>
#include <vector>

namespace _kestu_framework {
namespace {

// These double as array indices and parity bits: 0 also means outside and 1 inside, so parities
// flip with ^= and !type is the other polygon.
constexpr int kClip = 0;
constexpr int kSubject = 1;
constexpr int kAbove = 0;
constexpr int kBelow = 1;
constexpr int kLeft = 0;
constexpr int kRight = 1;

// In a run of coinciding edges the last one in the list is the head and carries the combined
// flags; those before it are tails with both flags zero.
enum BundleState { kUnbundled = 0, kBundleHead = 1, kBundleTail = 2 };
enum HorizontalState { kNoHorizontal = 0, kBottomHorizontal = 1, kTopHorizontal = 2 };

// Vertex classes of a boundary or an intersection (tr + 2 tl + 4 br + 8 bl).
enum VertexClass {
  kExternalMaximum = 1,
  kExternalLeftIntermediate = 2,
  kExternalRightIntermediate = 4,
  kRightEdge = 5,
  kInternalMaximumAndMinimum = 6,
  kInternalMinimum = 7,
  kExternalMinimum = 8,
  kExternalMaximumAndMinimum = 9,
  kLeftEdge = 10,
  kInternalLeftIntermediate = 11,
  kInternalRightIntermediate = 13,
  kInternalMaximum = 14,
};

// The row is the current state, the column is (exists - 1) * 2 + parity after counting the edge.
// An edge ending on the line opens or closes a horizontal run, one passing through flips an open
// run. From kNoHorizontal, exists 1 with parity 1 gives column 1, kTopHorizontal.
const int kNextHorizontal[3][6] = {
    {kBottomHorizontal, kTopHorizontal, kTopHorizontal, kBottomHorizontal, kNoHorizontal, kNoHorizontal},
    {kNoHorizontal, kNoHorizontal, kNoHorizontal, kNoHorizontal, kTopHorizontal, kTopHorizontal},
    {kNoHorizontal, kNoHorizontal, kNoHorizontal, kNoHorizontal, kBottomHorizontal, kBottomHorizontal},
};

bool Equal(double a, double b) { return std::fabs(a - b) <= DBL_EPSILON; }

struct StripVertex {
  double x;
  double y;
};

struct Strip {
  int active = 0;
  std::vector<StripVertex> side[2];
};

struct Point {
  double x;
  double y;
};

// xb and xt are x at the bottom and top of the current beam, dx the change in x per unit of y.
// prev and next link the active list, pred and succ one bound, nextBound the bounds that share a
// minimum y.
struct Edge {
  Point vertex;
  Point bottom;
  Point top;
  double xb = 0;
  double xt = 0;
  double dx = 0;
  int type = 0;
  int bundle[2][2] = {{0, 0}, {0, 0}};
  int side[2] = {0, 0};
  int state[2] = {kUnbundled, kUnbundled};
  Strip* strip[2] = {nullptr, nullptr};
  Edge* prev = nullptr;
  Edge* next = nullptr;
  Edge* pred = nullptr;
  Edge* succ = nullptr;
  Edge* nextBound = nullptr;
};

// Kept in doubles: rounding to floats can reorder nearby crossings, and a
// crossing taken out of order swaps edges that are not neighbours.
struct Intersection {
  Edge* e0;
  Edge* e1;
  double x;
  double y;
};

struct SortedEdge {
  Edge* edge;
  double xb;
  double xt;
  double dx;
};

struct Box {
  double xmin, ymin, xmax, ymax;
};

bool FiniteContour(const ClipVertexList& c) {
  for (int i = 0; i < c.count; ++i) {
    if (!std::isfinite(c.vertices[i].x) || !std::isfinite(c.vertices[i].y)) return false;
  }
  return true;
}

// With no vertices the box stays inverted, xmin above xmax, so Overlap reports false against a box
// of finite vertices.
Box ContourBox(const ClipVertexList& c) {
  Box b{DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
  for (int i = 0; i < c.count; ++i) {
    double x = c.vertices[i].x;
    double y = c.vertices[i].y;
    if (x < b.xmin) b.xmin = x;
    if (x > b.xmax) b.xmax = x;
    if (y < b.ymin) b.ymin = y;
    if (y > b.ymax) b.ymax = y;
  }
  return b;
}

bool Overlap(const Box& a, const Box& b) {
  return !(a.xmax < b.xmin || a.xmin > b.xmax || a.ymax < b.ymin || a.ymin > b.ymax);
}

class Clipper {
 public:
  explicit Clipper(int op) : op_(op) {}

  void AddPolygon(const ClipPolygon& polygon, const std::vector<bool>& skip, int type);
  bool HasMinima() const { return !minima_.empty(); }
  void Run();
  void Output(TriangleStripSet* result);

 private:
  void AddBound(Edge* first);
  void AddToActive(Edge* edge);
  void Vertex(Edge* e, int p, int s, double x, double y) {
    if (!e || !e->strip[p]) return;
    e->strip[p]->side[s].push_back({x, y});
    e->strip[p]->active++;
  }
  // Strips live in a deque, so adding one leaves the pointers held by edges valid.
  void NewStrip(Edge* e, double x, double y) {
    if (!e) return;
    strips_.emplace_back();
    Strip* s = &strips_.back();
    s->active = 1;
    s->side[kLeft].push_back({x, y});
    e->strip[kAbove] = s;
  }
  // Walks left past edges outside the result to the nearest one holding a strip above, and
  // evaluates its x at y, the far end of the trapezoid cut there.
  static Edge* PrevContributing(Edge* e, double y, double* x) {
    for (Edge* d = e->prev; d; d = d->prev) {
      if (d->strip[kAbove]) {
        *x = d->bottom.x + d->dx * (y - d->bottom.y);
        return d;
      }
    }
    *x = 0;
    return nullptr;
  }
  static Edge* NextContributing(Edge* e, double y, double* x) {
    for (Edge* d = e->next; d; d = d->next) {
      if (d->strip[kAbove]) {
        *x = d->bottom.x + d->dx * (y - d->bottom.y);
        return d;
      }
    }
    *x = 0;
    return nullptr;
  }
  void Boundary(double yb);
  void Intersections(double yb, double dy);
  void IntersectionAction(const Intersection& it, double yb);
  void Swap(Edge* e0, Edge* e1);

  int op_;
  std::deque<Edge> edges_;  // stable addresses
  std::map<double, Edge*> minima_;
  std::set<double> beams_;
  std::deque<Strip> strips_;
  Edge* active_ = nullptr;
  int parity_[2] = {0, 0};
};

void Clipper::AddPolygon(const ClipPolygon& polygon, const std::vector<bool>& skip, int type) {
  std::vector<Point> v;
  for (int c = 0; c < polygon.contourCount; ++c) {
    if (skip[c]) continue;
    const ClipVertexList& contour = polygon.contours[c];
    int n = contour.count;
    if (n <= 0 || !contour.vertices) continue;
    v.clear();
    for (int i = 0; i < n; ++i) {
      float py = contour.vertices[(i - 1 + n) % n].y;
      float ny = contour.vertices[(i + 1) % n].y;
      float y = contour.vertices[i].y;
      // A vertex inside a horizontal run is dropped: with y values 0, 0, 0, 5 the middle one goes
      // and both run ends stay. Horizontal edges are never stored; Boundary tracks them through
      // its horizontal state.
      if (py != y || ny != y) {
        v.push_back({contour.vertices[i].x, y});
        beams_.insert(y);
      }
    }
    int m = static_cast<int>(v.size());
    if (m == 0) continue;
    for (int pass = 0; pass < 2; ++pass) {
      // Forward bounds, then backward ones.
      const int dir = pass == 0 ? 1 : m - 1;
      auto step = [m, dir](int i) { return (i + dir) % m; };
      auto back = [m, dir](int i) { return (i + m - dir) % m; };
      for (int min = 0; min < m; ++min) {
        // A pointed minimum is found by both passes at the same vertex, a flat one at its two ends
        // thanks to the >=, so each minimum yields two bounds.
        if (!(v[back(min)].y >= v[min].y && v[step(min)].y > v[min].y)) continue;
        int count = 1;
        int max = step(min);
        // Only strictly rising steps join a bound, so it stops at a peak or flat top and the
        // division for dx never sees a zero height.
        while (v[step(max)].y > v[max].y) {
          ++count;
          max = step(max);
        }
        Edge* first = nullptr;
        Edge* before = nullptr;
        int k = min;
        for (int i = 0; i < count; ++i) {
          edges_.emplace_back();
          Edge* e = &edges_.back();
          e->vertex = v[k];
          e->bottom = v[k];
          e->xb = v[k].x;
          k = step(k);
          e->top = v[k];
          e->dx = static_cast<float>((static_cast<float>(e->top.x) - static_cast<float>(e->bottom.x)) /
                                     (static_cast<float>(e->top.y) - static_cast<float>(e->bottom.y)));
          e->type = type;
          e->side[kClip] = op_ == kClipDifference ? kRight : kLeft;
          e->side[kSubject] = kLeft;
          e->pred = before;
          if (before) before->succ = e;
          if (!first) first = e;
          before = e;
        }
        AddBound(first);
      }
    }
  }
}

void Clipper::AddBound(Edge* e) {
  Edge** b = &minima_[e->bottom.y];
  while (*b) {
    if (Equal(e->bottom.x, (*b)->bottom.x) ? e->dx < (*b)->dx : e->bottom.x < (*b)->bottom.x) break;
    b = &(*b)->nextBound;
  }
  e->nextBound = *b;
  *b = e;
}

// Orders by x on the line and, for edges starting at one point, by dx, so the list also reads left
// to right just above the line.
void Clipper::AddToActive(Edge* edge) {
  Edge* prev = nullptr;
  Edge** at = &active_;
  while (*at) {
    if (Equal(edge->xb, (*at)->xb) ? edge->dx < (*at)->dx : edge->xb < (*at)->xb) break;
    prev = *at;
    at = &(*at)->next;
  }
  edge->prev = prev;
  edge->next = *at;
  if (*at) (*at)->prev = edge;
  *at = edge;
}

void Clipper::Run() {
  // Starting the clip parity at 1 makes everything outside the clip polygon count as inside, so a
  // difference becomes an intersection with the complement. Boundary never resets it: closed
  // contours cross a level an even number of times, which restores the value.
  parity_[kClip] = op_ == kClipDifference ? kRight : kLeft;
  parity_[kSubject] = kLeft;
  std::vector<double> table(beams_.begin(), beams_.end());
  auto minimum = minima_.begin();
  for (size_t beam = 0; beam < table.size(); ++beam) {
    double yb = table[beam];
    bool last = beam + 1 == table.size();
    double yt = last ? yb : table[beam + 1];
    double dy = yt - yb;
    // Exact comparison works because key and beam value come from the same vertex y; both
    // containers ascend, so one iterator is enough.
    if (minimum != minima_.end() && minimum->first == yb) {
      for (Edge* e = minimum->second; e;) {
        Edge* nb = e->nextBound;
        AddToActive(e);
        e = nb;
      }
      ++minimum;
    }
    if (!active_) continue;
    Boundary(yb);

    // Edges ending here leave; the others get their x at the beam top.
    for (Edge* e = active_; e; e = e->next) {
      // An edge with a successor was replaced by it at the end of the previous beam, so these are
      // the tops of bounds. They stay listed until Boundary has closed their strips.
      if (e->top.y == yb) {
        Edge* prev = e->prev;
        Edge* next = e->next;
        if (prev) {
          prev->next = next;
        } else {
          active_ = next;
        }
        if (next) next->prev = prev;
        if (e->state[kBelow] == kBundleHead && prev && prev->state[kBelow] == kBundleTail) {
          prev->strip[kBelow] = e->strip[kBelow];
          prev->state[kBelow] = kUnbundled;
          if (prev->prev && prev->prev->state[kBelow] == kBundleTail) prev->state[kBelow] = kBundleHead;
        }
      } else if (e->top.y == yt) {
        // Taking the stored end point instead of the formula keeps edges that meet at a vertex at
        // exactly the same x, which the Equal tests depend on.
        e->xt = e->top.x;
      } else {
        e->xt = e->bottom.x + e->dx * (yt - e->bottom.y);
      }
    }
    if (last) break;
    Intersections(yb, dy);

    for (Edge* e = active_; e;) {
      Edge* next = e->next;
      Edge* succ = e->succ;
      // The successor inherits list position, strip and flags; its xb was already set in
      // AddPolygon. An edge ending at yt without one stays for the next Boundary call.
      if (e->top.y == yt && succ) {
        succ->strip[kBelow] = e->strip[kAbove];
        succ->state[kBelow] = e->state[kAbove];
        succ->bundle[kBelow][kClip] = e->bundle[kAbove][kClip];
        succ->bundle[kBelow][kSubject] = e->bundle[kAbove][kSubject];
        Edge* prev = e->prev;
        if (prev) {
          prev->next = succ;
        } else {
          active_ = succ;
        }
        if (next) next->prev = succ;
        succ->prev = prev;
        succ->next = next;
      } else {
        e->strip[kBelow] = e->strip[kAbove];
        e->state[kBelow] = e->state[kAbove];
        e->bundle[kBelow][kClip] = e->bundle[kAbove][kClip];
        e->bundle[kBelow][kSubject] = e->bundle[kAbove][kSubject];
        e->xb = e->xt;
      }
      // PrevContributing and NextContributing read a non-null strip as contributing, so leftovers
      // from this beam would mislead them.
      e->strip[kAbove] = nullptr;
      e = next;
    }
  }
}

void Clipper::Boundary(double yb) {
  // Bundles of coinciding edges above the boundary.
  Edge* e0 = active_;
  for (Edge* e = active_; e; e = e->next) {
    e->bundle[kAbove][e->type] = e->top.y != yb;
    e->bundle[kAbove][!e->type] = 0;
    e->state[kAbove] = kUnbundled;
    if (e == active_) continue;
    if (e->bundle[kAbove][e->type]) {
      if (Equal(e0->xb, e->xb) && Equal(e0->dx, e->dx) && e0->top.y != yb) {
        // Flags combine by xor: two subject edges on top of each other cancel to 0, while a
        // subject and a clip edge give a head with both set.
        e->bundle[kAbove][e->type] ^= e0->bundle[kAbove][e->type];
        e->bundle[kAbove][!e->type] = e0->bundle[kAbove][!e->type];
        e->state[kAbove] = kBundleHead;
        e0->bundle[kAbove][kClip] = 0;
        e0->bundle[kAbove][kSubject] = 0;
        e0->state[kAbove] = kBundleTail;
      }
      e0 = e;
    }
  }

  int horiz[2] = {kNoHorizontal, kNoHorizontal};
  // cf holds the edge whose upper strip the next right-hand edge on this line joins; cft notes a
  // kLeftEdge, which still carries its strip from below and may have to be cut.
  Edge* cf = nullptr;
  int cft = 0;
  for (Edge* e = active_; e; e = e->next) {
    int exists[2];
    // 1 means the edge lies only above the line, 2 only below, 3 on both sides.
    for (int t = 0; t < 2; ++t) exists[t] = e->bundle[kAbove][t] + (e->bundle[kBelow][t] << 1);
    if (!exists[kClip] && !exists[kSubject]) continue;
    e->side[kClip] = parity_[kClip];
    e->side[kSubject] = parity_[kSubject];
    const int pc = parity_[kClip], ps = parity_[kSubject];
    const int hc = horiz[kClip] != kNoHorizontal, hs = horiz[kSubject] != kNoHorizontal;
    const int ac = e->bundle[kAbove][kClip], as = e->bundle[kAbove][kSubject];
    const int bc = e->bundle[kBelow][kClip], bs = e->bundle[kBelow][kSubject];
    int contributing = 0, br = 0, bl = 0, tr = 0, tl = 0;
    switch (op_) {
      case kClipDifference:
      case kClipIntersection:
        contributing = (exists[kClip] && (ps || hs)) || (exists[kSubject] && (pc || hc)) ||
                       (exists[kClip] && exists[kSubject] && pc == ps);
        // The b flags tell whether the result lies just above the line, the t flags just below; r
        // is left of the edge, l right of it. Inside the clip polygon (pc 1, ps 0), a subject edge
        // starting here without horizontals gives only bl, since 1 && (0 ^ 1) is 1: code 8,
        // kExternalMinimum.
        br = pc && ps;
        bl = (pc ^ ac) && (ps ^ as);
        tr = (pc ^ hc) && (ps ^ hs);
        tl = (pc ^ hc ^ bc) && (ps ^ hs ^ bs);
        break;
      case kClipXor:
        contributing = exists[kClip] || exists[kSubject];
        br = pc ^ ps;
        bl = pc ^ ac ^ ps ^ as;
        tr = pc ^ hc ^ ps ^ hs;
        tl = tr ^ bc ^ bs;
        break;
      default:
        contributing = (exists[kClip] && (!ps || hs)) || (exists[kSubject] && (!pc || hc)) ||
                       (exists[kClip] && exists[kSubject] && pc == ps);
        br = pc || ps;
        bl = (pc ^ ac) || (ps ^ as);
        tr = (pc ^ hc) || (ps ^ hs);
        tl = (pc ^ hc ^ bc) || (ps ^ hs ^ bs);
        break;
    }
    // Toggled only now, because the tests above need the parity left of the edge and the
    // horizontal lookup below needs the one right of it.
    parity_[kClip] ^= ac;
    parity_[kSubject] ^= as;
    for (int t = 0; t < 2; ++t) {
      if (exists[t]) horiz[t] = kNextHorizontal[horiz[t]][((exists[t] - 1) << 1) + parity_[t]];
    }
    if (!contributing) continue;
    const double x = e->xb;
    switch (tr + (tl << 1) + (br << 2) + (bl << 3)) {
      case kExternalMinimum:
        NewStrip(e, x, yb);
        cf = e;
        break;
      case kExternalRightIntermediate:
        e->strip[kAbove] = cf ? cf->strip[kAbove] : nullptr;
        // For a pointed minimum both bounds start at the same x and the vertex from NewStrip is
        // enough; a flat bottom needs its right end too.
        if (cf && !Equal(x, cf->xb)) Vertex(e, kAbove, kRight, x, yb);
        cf = nullptr;
        break;
      case kExternalLeftIntermediate:
        Vertex(e, kBelow, kLeft, x, yb);
        e->strip[kAbove] = nullptr;
        cf = e;
        break;
      case kExternalMaximum:
        if (cf && !Equal(x, cf->xb)) Vertex(e, kBelow, kRight, x, yb);
        e->strip[kAbove] = nullptr;
        cf = nullptr;
        break;
      case kInternalMinimum:
        // A gap opens above, so the strip rising along cf ends here and a new one starts. If cf
        // begins on this line, its kLeftEdge case already added the vertex.
        if (cf && cft == kLeftEdge) {
          if (cf->bottom.y != yb) Vertex(cf, kBelow, kLeft, cf->xb, yb);
          NewStrip(cf, cf->xb, yb);
        }
        e->strip[kAbove] = cf ? cf->strip[kAbove] : nullptr;
        Vertex(e, kAbove, kRight, x, yb);
        break;
      case kInternalLeftIntermediate:
        NewStrip(e, x, yb);
        cf = e;
        cft = kInternalLeftIntermediate;
        break;
      case kInternalRightIntermediate:
        if (cf && cft == kLeftEdge) {
          if (cf->bottom.y != yb) Vertex(cf, kBelow, kLeft, cf->xb, yb);
          NewStrip(cf, cf->xb, yb);
        }
        Vertex(e, kBelow, kRight, x, yb);
        e->strip[kAbove] = nullptr;
        break;
      case kInternalMaximum:
        Vertex(e, kBelow, kLeft, x, yb);
        e->strip[kAbove] = nullptr;
        cft = kInternalMaximum;
        break;
      case kInternalMaximumAndMinimum:
        Vertex(e, kBelow, kLeft, x, yb);
        e->strip[kAbove] = cf ? cf->strip[kAbove] : nullptr;
        if (cf && !Equal(x, cf->xb)) Vertex(cf, kAbove, kRight, x, yb);
        cf = e;
        break;
      case kExternalMaximumAndMinimum:
        Vertex(e, kBelow, kRight, x, yb);
        e->strip[kAbove] = nullptr;
        NewStrip(e, x, yb);
        cf = e;
        break;
      case kLeftEdge:
        // A left edge merely passing the line adds no vertex, so one long trapezoid can span many
        // beams.
        if (e->bottom.y == yb) Vertex(e, kBelow, kLeft, x, yb);
        e->strip[kAbove] = e->strip[kBelow];
        cf = e;
        cft = kLeftEdge;
        break;
      case kRightEdge:
        e->strip[kAbove] = cf ? cf->strip[kAbove] : nullptr;
        // Vertices come in pairs: if either side starts a new edge on this line both get one,
        // otherwise the strip runs on untouched. When cf is no kLeftEdge, the strip below is
        // closed and the one above gets its right vertex.
        if (cf && cft == kLeftEdge) {
          if (cf->bottom.y == yb) {
            Vertex(e, kBelow, kRight, x, yb);
          } else if (e->bottom.y == yb) {
            Vertex(cf, kBelow, kLeft, cf->xb, yb);
            Vertex(e, kBelow, kRight, x, yb);
          }
        } else {
          Vertex(e, kBelow, kRight, x, yb);
          Vertex(e, kAbove, kRight, x, yb);
        }
        cf = nullptr;
        break;
      default:
        break;
    }
  }
}

void Clipper::Intersections(double yb, double dy) {
  // The sorted list: index 0 is its front (the edge added last).
  std::vector<SortedEdge> sorted;
  std::vector<Intersection> found;
  for (Edge* e = active_; e; e = e->next) {
    // Tails are left out since Swap moves them with their head. A head whose flags cancelled still
    // takes part, or its bundle would keep the wrong place in the list.
    if (!(e->state[kAbove] == kBundleHead || e->bundle[kAbove][kClip] || e->bundle[kAbove][kSubject])) continue;
    size_t at = 0;
    for (; at < sorted.size(); ++at) {
      const SortedEdge& s = sorted[at];
      double den = (s.xt - s.xb) - (e->xt - e->xb);
      // The list falls in xt from the front, so once e ends at or right of s it crosses nothing
      // further back.
      if (e->xt >= s.xt || Equal(e->dx, s.dx) || std::fabs(den) <= DBL_EPSILON) break;
      // For s going from 0 to 4 and e upright at 2 with dy 10, den is 4 and r is 0.5: the crossing
      // is at x 2, 5 above the beam's bottom.
      double r = (e->xb - s.xb) / den;
      double x = s.xb + r * (s.xt - s.xb);
      double y = r * dy;
      size_t pos = 0;
      while (pos < found.size() && !(found[pos].y > y)) ++pos;
      found.insert(found.begin() + static_cast<std::ptrdiff_t>(pos), Intersection{s.edge, e, x, y});
    }
    sorted.insert(sorted.begin() + static_cast<std::ptrdiff_t>(at), SortedEdge{e, e->xb, e->xt, e->dx});
  }
  for (const Intersection& it : found) {
    Edge* e0 = it.e0;
    Edge* e1 = it.e1;
    if ((e0->bundle[kAbove][kClip] || e0->bundle[kAbove][kSubject]) &&
        (e1->bundle[kAbove][kClip] || e1->bundle[kAbove][kSubject])) {
      // The action reads sides and neighbours as they are below the crossing, so it has to come
      // before the flips and Swap.
      IntersectionAction(it, yb);
    }
    for (int t = 0; t < 2; ++t) {
      int a0 = e0->bundle[kAbove][t], a1 = e1->bundle[kAbove][t];
      if (a0) e1->side[t] = !e1->side[t];
      if (a1) e0->side[t] = !e0->side[t];
    }
    Swap(e0, e1);
  }
}

void Clipper::IntersectionAction(const Intersection& it, double yb) {
  Edge* e0 = it.e0;
  Edge* e1 = it.e1;
  Strip* p = e0->strip[kAbove];
  Strip* q = e1->strip[kAbove];
  const double ix = it.x;
  const double iy = it.y + yb;
  int in[2];
  for (int t = 0; t < 2; ++t) {
    // Tells whether the wedge between the two edges below the crossing is inside polygon t: it
    // lies right of e0 and left of e1. A polygon with no edge here needs both side flags set.
    in[t] = (e0->bundle[kAbove][t] && !e0->side[t]) || (e1->bundle[kAbove][t] && e1->side[t]) ||
            (!e0->bundle[kAbove][t] && !e1->bundle[kAbove][t] && e0->side[t] && e1->side[t]);
  }
  const int ic = in[kClip], is = in[kSubject];
  const int a0c = e0->bundle[kAbove][kClip], a0s = e0->bundle[kAbove][kSubject];
  const int a1c = e1->bundle[kAbove][kClip], a1s = e1->bundle[kAbove][kSubject];
  int tr, tl, br, bl;
  switch (op_) {
    case kClipDifference:
    case kClipIntersection:
      // tr is the lower wedge, tl the area right of e1, br the area left of e0 and bl the upper
      // wedge, each found by crossing the edges in between. Codes whose boundary stays on the same
      // edge, such as kLeftEdge, need no action and reach the default.
      tr = ic && is;
      tl = (ic ^ a1c) && (is ^ a1s);
      br = (ic ^ a0c) && (is ^ a0s);
      bl = (ic ^ a1c ^ a0c) && (is ^ a1s ^ a0s);
      break;
    case kClipXor:
      tr = ic ^ is;
      tl = (ic ^ a1c) ^ (is ^ a1s);
      br = tr ^ a0c ^ a0s;
      bl = ic ^ a1c ^ a0c ^ is ^ a1s ^ a0s;
      break;
    default:
      tr = ic || is;
      tl = (ic ^ a1c) || (is ^ a1s);
      br = (ic ^ a0c) || (is ^ a0s);
      bl = (ic ^ a1c ^ a0c) || (is ^ a1s ^ a0s);
      break;
  }
  double px = 0, nx = 0;
  Edge* prev = nullptr;
  Edge* next = nullptr;
  switch (tr + (tl << 1) + (br << 2) + (bl << 3)) {
    case kExternalMinimum:
      NewStrip(e1, ix, iy);
      e0->strip[kAbove] = e1->strip[kAbove];
      break;
    case kExternalRightIntermediate:
      if (p) {
        // The left side gets a vertex at the same y as the bend on the right. Past the crossing e1
        // bounds the area, so it takes over the strip.
        prev = PrevContributing(e0, iy, &px);
        Vertex(prev, kAbove, kLeft, px, iy);
        Vertex(e0, kAbove, kRight, ix, iy);
        e1->strip[kAbove] = e0->strip[kAbove];
        e0->strip[kAbove] = nullptr;
      }
      break;
    case kExternalLeftIntermediate:
      if (q) {
        next = NextContributing(e1, iy, &nx);
        Vertex(e1, kAbove, kLeft, ix, iy);
        Vertex(next, kAbove, kRight, nx, iy);
        e0->strip[kAbove] = e1->strip[kAbove];
        e1->strip[kAbove] = nullptr;
      }
      break;
    case kExternalMaximum:
      if (p && q) {
        Vertex(e0, kAbove, kLeft, ix, iy);
        e0->strip[kAbove] = nullptr;
        e1->strip[kAbove] = nullptr;
      }
      break;
    case kInternalMaximumAndMinimum:
      if (!(p && q)) break;
      Vertex(e0, kAbove, kRight, ix, iy);
      Vertex(e1, kAbove, kLeft, ix, iy);
      [[fallthrough]];
    case kInternalMinimum:
      // The area between prev and next is cut level at iy and split by the gap opening above: prev
      // and e1 share one new strip, e0 and next another.
      prev = PrevContributing(e0, iy, &px);
      Vertex(prev, kAbove, kLeft, px, iy);
      next = NextContributing(e1, iy, &nx);
      Vertex(next, kAbove, kRight, nx, iy);
      NewStrip(prev, px, iy);
      e1->strip[kAbove] = prev ? prev->strip[kAbove] : nullptr;
      Vertex(e1, kAbove, kRight, ix, iy);
      NewStrip(e0, ix, iy);
      if (next) next->strip[kAbove] = e0->strip[kAbove];
      Vertex(next, kAbove, kRight, nx, iy);
      break;
    case kInternalLeftIntermediate:
      if (p) {
        Vertex(e0, kAbove, kLeft, ix, iy);
        next = NextContributing(e1, iy, &nx);
        Vertex(next, kAbove, kRight, nx, iy);
        e1->strip[kAbove] = e0->strip[kAbove];
        e0->strip[kAbove] = nullptr;
      }
      break;
    case kInternalRightIntermediate:
      if (q) {
        Vertex(e1, kAbove, kRight, ix, iy);
        prev = PrevContributing(e0, iy, &px);
        Vertex(prev, kAbove, kLeft, px, iy);
        e0->strip[kAbove] = e1->strip[kAbove];
        e1->strip[kAbove] = nullptr;
      }
      break;
    case kInternalMaximum:
      if (p && q) {
        Vertex(e0, kAbove, kRight, ix, iy);
        Vertex(e1, kAbove, kLeft, ix, iy);
        e0->strip[kAbove] = nullptr;
        e1->strip[kAbove] = nullptr;
        // The gap has closed, so the two ended strips are followed by a single one spanning prev
        // to next.
        prev = PrevContributing(e0, iy, &px);
        Vertex(prev, kAbove, kLeft, px, iy);
        NewStrip(prev, px, iy);
        next = NextContributing(e1, iy, &nx);
        Vertex(next, kAbove, kRight, nx, iy);
        if (next) next->strip[kAbove] = prev ? prev->strip[kAbove] : nullptr;
        Vertex(next, kAbove, kRight, nx, iy);
      }
      break;
    case kExternalMaximumAndMinimum:
      if (p && q) {
        Vertex(e0, kAbove, kLeft, ix, iy);
        NewStrip(e1, ix, iy);
        e0->strip[kAbove] = e1->strip[kAbove];
      }
      break;
    default:
      break;
  }
}

void Clipper::Swap(Edge* e0, Edge* e1) {
  // e1's bundle (e0->next .. e1) moves in front of e0's bundle (its tails
  // before e0, then e0).
  Edge* prev = e0->prev;
  Edge* next = e1->next;
  if (next) next->prev = e0;
  // With tails T and heads H, the order T0 H0 T1 H1 becomes T1 H1 T0 H0.
  if (e0->state[kAbove] == kBundleHead) {
    while (prev) {
      prev = prev->prev;
      if (!prev || prev->bundle[kAbove][kClip] || prev->bundle[kAbove][kSubject] || prev->state[kAbove] == kBundleHead)
        break;
    }
  }
  Edge* firstOfE1 = e0->next;
  Edge* firstOfE0;
  if (!prev) {
    firstOfE0 = active_;
    active_ = firstOfE1;
  } else {
    firstOfE0 = prev->next;
    prev->next = firstOfE1;
  }
  e1->next = firstOfE0;
  firstOfE1->prev = prev;
  firstOfE0->prev = e1;
  e0->next = next;
}

void Clipper::Output(TriangleStripSet* result) {
  int count = 0;
  for (const Strip& s : strips_) {
    if (s.active > 2) ++count;
  }
  if (count == 0) return;
  // The C allocator is used because FreeTriangleStrips releases with std::free.
  auto* lists = static_cast<ClipVertexList*>(std::calloc(static_cast<size_t>(count), sizeof(ClipVertexList)));
  if (!lists) return;
  int k = 0;
  for (const Strip& s : strips_) {
    if (s.active <= 2) continue;
    auto* v = static_cast<ClipVertex*>(std::malloc(sizeof(ClipVertex) * static_cast<size_t>(s.active)));
    if (!v) {
      TriangleStripSet partial{k, lists};
      FreeTriangleStrips(&partial);
      return;
    }
    int n = 0;
    size_t l = 0, r = 0;
    const auto& left = s.side[kLeft];
    const auto& right = s.side[kRight];
    // Alternating sides gives strip order: left L0 L1 L2 and right R0 R1 come out as L0 R0 L1 R1
    // L2. When one side runs out, the rest of the other follows.
    while ((l < left.size() || r < right.size()) && n < s.active) {
      if (l < left.size()) {
        v[n++] = {static_cast<float>(left[l].x), static_cast<float>(left[l].y)};
        ++l;
      }
      if (r < right.size() && n < s.active) {
        v[n++] = {static_cast<float>(right[r].x), static_cast<float>(right[r].y)};
        ++r;
      }
    }
    lists[k].count = n;
    lists[k].vertices = v;
    ++k;
  }
  result->stripCount = k;
  result->strips = lists;
}

}  // namespace

void PolygonClip(int operation, const ClipPolygon* subject, const ClipPolygon* clip, TriangleStripSet* result) {
  if (!result) return;
  result->stripCount = 0;
  result->strips = nullptr;
  if (!subject || !clip || operation < 0 || operation > 3) return;
  const int sn = subject->contours ? subject->contourCount : 0;
  const int cn = clip->contours ? clip->contourCount : 0;
  // Xor and union go on with one side empty, and so does a difference without a clip polygon,
  // which yields the subject's own fill.
  if ((sn <= 0 && cn <= 0) || (sn <= 0 && (operation == kClipIntersection || operation == kClipDifference)) ||
      (cn <= 0 && operation == kClipIntersection)) {
    return;
  }
  try {
    std::vector<bool> skipSubject(static_cast<size_t>(sn > 0 ? sn : 0), false);
    std::vector<bool> skipClip(static_cast<size_t>(cn > 0 ? cn : 0), false);
    for (int i = 0; i < sn; ++i) skipSubject[i] = !FiniteContour(subject->contours[i]);
    for (int i = 0; i < cn; ++i) skipClip[i] = !FiniteContour(clip->contours[i]);
    // Clip contours whose boxes miss every subject contour cannot change the result. Subject
    // contours without a hit are dropped only for an intersection; a difference keeps them whole.
    if ((operation == kClipDifference || operation == kClipIntersection) && sn > 0 && cn > 0) {
      std::vector<Box> sb, cb;
      for (int i = 0; i < sn; ++i) sb.push_back(ContourBox(subject->contours[i]));
      for (int i = 0; i < cn; ++i) cb.push_back(ContourBox(clip->contours[i]));
      std::vector<bool> subjectHit(static_cast<size_t>(sn), false);
      for (int c = 0; c < cn; ++c) {
        bool any = false;
        for (int s = 0; s < sn; ++s) {
          if (Overlap(sb[s], cb[c])) {
            any = true;
            subjectHit[s] = true;
          }
        }
        if (!any) skipClip[c] = true;
      }
      if (operation == kClipIntersection) {
        for (int s = 0; s < sn; ++s) {
          if (!subjectHit[s]) skipSubject[s] = true;
        }
      }
    }
    Clipper clipper(operation);
    if (sn > 0) clipper.AddPolygon(*subject, skipSubject, kSubject);
    if (cn > 0) clipper.AddPolygon(*clip, skipClip, kClip);
    // With no contour left, or only flat ones, no bound exists and the result stays empty.
    if (!clipper.HasMinima()) return;
    clipper.Run();
    clipper.Output(result);
  } catch (const std::bad_alloc&) {
    FreeTriangleStrips(result);
  }
}

void PolygonToTriangleStrips(const ClipPolygon* polygon, TriangleStripSet* result) {
  ClipPolygon empty{0, nullptr, nullptr};
  // With no clip edges the inverted clip parity stays 1 throughout, so the outcome depends on the
  // subject alone.
  PolygonClip(kClipDifference, polygon, &empty, result);
}

void FreeTriangleStrips(TriangleStripSet* strips) {
  if (!strips) return;
  for (int i = 0; i < strips->stripCount; ++i) std::free(strips->strips[i].vertices);
  std::free(strips->strips);
  strips->stripCount = 0;
  strips->strips = nullptr;
}

}  // namespace _kestu_framework
