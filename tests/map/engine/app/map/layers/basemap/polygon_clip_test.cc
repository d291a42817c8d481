/*
 * Checks polygon filling and two-operand clipping by comparing the triangle strips they produce
 * with answers worked out independently. Contours are wrapped in a Shape, passed by pointer to
 * PolygonToTriangleStrips or PolygonClip, and the result lands in a Strips that frees it at scope
 * end. Fixed cases compare strips vertex by vertex or probe chosen points. The random case
 * compares how many strip triangles hold a point with an even-odd test on the input contours,
 * joined by the operation's truth table. Points close to an edge are skipped, because rounding
 * could tip either side of that comparison.
 */
#include "map/engine/dev/src/app/map/layers/basemap/PolygonClip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/support/seeded_mutation.h"

namespace _kestu_framework {
namespace {

using Contour = std::vector<ClipVertex>;

// Owns the contours a ClipPolygon points at.
struct Shape {
  std::vector<Contour> contours;
  std::vector<ClipVertexList> lists;
  std::vector<int> holes;
  // Points into holes and lists, and lists points into the vertex buffers of contours. Changing
  // the size of a contour after construction therefore calls for another Bind(), and a copied
  // Shape would still point at the original's storage.
  ClipPolygon polygon{0, nullptr, nullptr};

  explicit Shape(std::vector<Contour> c) : contours(std::move(c)) { Bind(); }
  void Bind() {
    lists.clear();
    for (auto& c : contours) lists.push_back({static_cast<int>(c.size()), c.data()});
    holes.assign(contours.size(), 0);
    // Taken only after lists is fully filled, because a push_back may reallocate and leave an
    // earlier data() pointer dangling.
    polygon = {static_cast<int>(lists.size()), holes.data(), lists.data()};
  }
};

// Starts as an empty set so that the destructor has a defined value to free even when a test ends
// before any strips are made.
struct Strips {
  TriangleStripSet set{0, nullptr};
  ~Strips() { FreeTriangleStrips(&set); }
};

// Lists the corners in order around the square without repeating the first one; the edge from last
// to first is implied, as the helpers below also assume.
Contour Square(float x, float y, float side) {
  return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

// Casts a ray from the point towards larger x and flips the answer at each edge it crosses, over
// all contours together. For a square from 0 to 4 and the point (1.3, 1.1), only the side at x = 4
// is crossed, so the point is inside.
bool InsideEvenOdd(const Shape& s, double x, double y) {
  bool in = false;
  for (const Contour& c : s.contours) {
    size_t n = c.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      double yi = c[i].y, yj = c[j].y, xi = c[i].x, xj = c[j].x;
      // The half-open comparison counts a vertex at exactly y for just one of two edges passing
      // through it. It also rejects horizontal edges before the division, so yj - yi is not zero
      // there.
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
  }
  return in;
}

// Projects the point onto the line through a and b and clamps the position to the segment, so
// beyond an end the distance is to that end point. A segment of zero length uses t = 0 and gives
// the distance to a.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay;
  double len = dx * dx + dy * dy;
  double t = len > 0 ? ((px - ax) * dx + (py - ay) * dy) / len : 0;
  t = std::fmax(0, std::fmin(1, t));
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// How many strip triangles hold (x, y); -1 when it lies too near a triangle
// side to tell.
int Cover(const TriangleStripSet& set, double x, double y) {
  int count = 0;
  for (int s = 0; s < set.stripCount; ++s) {
    const ClipVertexList& st = set.strips[s];
    // A strip of n vertices holds n - 2 triangles, each made of three consecutive vertices;
    // shorter strips add nothing.
    for (int k = 0; k + 2 < st.count; ++k) {
      const ClipVertex* t = st.vertices + k;
      double d1 = (t[1].x - t[0].x) * (y - t[0].y) - (t[1].y - t[0].y) * (x - t[0].x);
      double d2 = (t[2].x - t[1].x) * (y - t[1].y) - (t[2].y - t[1].y) * (x - t[1].x);
      double d3 = (t[0].x - t[2].x) * (y - t[2].y) - (t[0].y - t[2].y) * (x - t[2].x);
      for (int e = 0; e < 3; ++e) {
        // Covers the sides shared by neighbouring triangles too: a point on one would be counted
        // in both, giving 2 where the fill is correct.
        if (SegmentDistance(x, y, t[e].x, t[e].y, t[(e + 1) % 3].x, t[(e + 1) % 3].y) < 1e-3) return -1;
      }
      bool neg = d1 < 0 || d2 < 0 || d3 < 0;
      bool pos = d1 > 0 || d2 > 0 || d3 > 0;
      // Winding alternates from one strip triangle to the next, so the point is inside when the
      // three signs agree, whichever sign that is.
      if (!(neg && pos)) ++count;
    }
  }
  return count;
}

bool NearEdge(const Shape& s, double x, double y) {
  for (const Contour& c : s.contours) {
    for (size_t i = 0; i < c.size(); ++i) {
      const ClipVertex& a = c[i];
      const ClipVertex& b = c[(i + 1) % c.size()];
      // The margin is ten times the one in Cover, which leaves room for computed intersection
      // points that are slightly off the ideal edges.
      if (SegmentDistance(x, y, a.x, a.y, b.x, b.y) < 1e-2) return true;
    }
  }
  return false;
}

TEST(PolygonClip, SquareIsOneStripInScanOrder) {
  Shape square({Square(0, 0, 1)});
  Strips out;
  PolygonToTriangleStrips(&square.polygon, &out.set);
  ASSERT_EQ(out.set.stripCount, 1);
  ASSERT_EQ(out.set.strips[0].count, 4);
  // Vertices come row by row in rising y and from left to right within a row, unlike the input,
  // which runs around the square. The two triangles share the diagonal from (1, 0) to (0, 1).
  const float want[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out.set.strips[0].vertices[i].x, want[i][0]) << i;
    EXPECT_EQ(out.set.strips[0].vertices[i].y, want[i][1]) << i;
  }
}

TEST(PolygonClip, EmptyCollinearAndNonFiniteGiveNoStrips) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // In the third case the three finite vertices would still form a triangle, so an empty result
  // shows that one NaN drops the whole contour and not just its vertex.
  std::vector<std::vector<Contour>> cases = {
      {},
      {{{0, 0}, {1, 1}, {2, 2}}},
      {{{0, 0}, {4, 0}, {nan, 3}, {0, 4}}},
      {{{0, 0}, {inf, 0}, {4, 4}}},
      {{{0, 0}, {0, 0}, {0, 0}}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    Shape s(cases[i]);
    Strips out;
    PolygonToTriangleStrips(&s.polygon, &out.set);
    EXPECT_EQ(out.set.stripCount, 0) << i;
    EXPECT_EQ(out.set.strips, nullptr) << i;
  }
  // A non-finite contour is left out, the finite one beside it is filled.
  Shape mixed({{{0, 0}, {nan, 0}, {4, 4}}, Square(10, 10, 2)});
  Strips out;
  PolygonToTriangleStrips(&mixed.polygon, &out.set);
  // The probe is off centre on purpose: (11, 11) would lie on a diagonal of the square, where
  // Cover may answer -1.
  EXPECT_EQ(Cover(out.set, 11.1, 11.3), 1);
  EXPECT_EQ(Cover(out.set, 2.5, 1.2), 0);
  TriangleStripSet none{0, nullptr};
  FreeTriangleStrips(&none);
  EXPECT_EQ(none.stripCount, 0);
  EXPECT_EQ(none.strips, nullptr);
}

TEST(PolygonClip, OverlapOfTwoContoursIsOutside) {
  Shape s({Square(0, 0, 4), Square(2, 2, 4)});
  Strips out;
  PolygonToTriangleStrips(&s.polygon, &out.set);
  EXPECT_EQ(Cover(out.set, 1.3, 1.1), 1);
  EXPECT_EQ(Cover(out.set, 5.1, 5.3), 1);
  // This point is in both squares, so the even-odd count is two and it stays unfilled. The next
  // probe is in neither square, though within their joint bounding box.
  EXPECT_EQ(Cover(out.set, 3.1, 3.3), 0);
  EXPECT_EQ(Cover(out.set, 1.1, 5.3), 0);
}

TEST(PolygonClip, HorizontalRunVerticesChangeNothing) {
  Shape plain({{{0, 0}, {6, 0}, {6, 4}, {3, 7}, {0, 4}}});
  // Same outline as plain, with (2, 0) and (4, 0) added along the bottom edge.
  Shape runs({{{0, 0}, {2, 0}, {4, 0}, {6, 0}, {6, 4}, {3, 7}, {0, 4}}});
  Strips a, b;
  PolygonToTriangleStrips(&plain.polygon, &a.set);
  PolygonToTriangleStrips(&runs.polygon, &b.set);
  ASSERT_EQ(a.set.stripCount, b.set.stripCount);
  for (int s = 0; s < a.set.stripCount; ++s) {
    ASSERT_EQ(a.set.strips[s].count, b.set.strips[s].count);
    for (int v = 0; v < a.set.strips[s].count; ++v) {
      EXPECT_EQ(a.set.strips[s].vertices[v].x, b.set.strips[s].vertices[v].x);
      EXPECT_EQ(a.set.strips[s].vertices[v].y, b.set.strips[s].vertices[v].y);
    }
  }
}

// x values (and dx values) within the double epsilon of each other are one
// value: where bounds enter the minima table and the active list, at a
// contributing edge's x, and in the intersection search. Each case, with a
// coordinate moved by less than the epsilon, gives the strips of the case
// without the move, apart from that coordinate.
TEST(PolygonClip, ValuesWithinTheDoubleEpsilonAreEqual) {
  // Moves are made only to coordinates that are 0, since a float near 1 is too coarse to hold a
  // change of 1e-17.
  const float d = 1e-17f;
  struct Case {
    const char* name;
    std::vector<Contour> moved, same;
  } cases[] = {
      // Two nested triangles, their bottom vertices d apart.
      {"minima",
       {{{0, 0}, {1, 1}, {-1, 1}}, {{d, 0}, {0.5f, 1}, {-0.5f, 1}}},
       {{{0, 0}, {1, 1}, {-1, 1}}, {{0, 0}, {0.5f, 1}, {-0.5f, 1}}}},
      // A triangle whose bottom lies d beside the left corner of a square.
      {"active",
       {Square(0, 0, 2), {{d, 1}, {1, 3}, {-1, 3}}},
       {Square(0, 0, 2), {{0, 1}, {1, 3}, {-1, 3}}}},
      // A square whose top left corner lies d beside a triangle's bottom.
      {"corner",
       {{{0, 0}, {2, 0}, {2, 1}, {d, 1}}, {{0, 1}, {1, 2}, {-1, 2}}},
       {{{0, 0}, {2, 0}, {2, 1}, {0, 1}}, {{0, 1}, {1, 2}, {-1, 2}}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Shape moved(c.moved), same(c.same);
    Strips a, b;
    PolygonToTriangleStrips(&moved.polygon, &a.set);
    PolygonToTriangleStrips(&same.polygon, &b.set);
    EXPECT_EQ(a.set.stripCount, b.set.stripCount);
    // The count checks above do not stop the test, so the loops run to the smaller count to avoid
    // reading past either result.
    for (int k = 0; k < std::min(a.set.stripCount, b.set.stripCount); ++k) {
      EXPECT_EQ(a.set.strips[k].count, b.set.strips[k].count) << k;
      for (int v = 0; v < std::min(a.set.strips[k].count, b.set.strips[k].count); ++v) {
        // Allows for the moved coordinate itself showing up in the output; y was not moved and
        // must match exactly.
        EXPECT_NEAR(a.set.strips[k].vertices[v].x, b.set.strips[k].vertices[v].x, 1e-15) << k << " " << v;
        EXPECT_EQ(a.set.strips[k].vertices[v].y, b.set.strips[k].vertices[v].y) << k << " " << v;
      }
    }
  }
}

TEST(PolygonClip, DisjointOperands) {
  Shape subject({Square(0, 0, 2)});
  Shape clip({Square(10, 10, 2)});
  Strips inter, diff, fill;
  PolygonClip(kClipIntersection, &subject.polygon, &clip.polygon, &inter.set);
  EXPECT_EQ(inter.set.stripCount, 0);
  EXPECT_EQ(inter.set.strips, nullptr);
  PolygonClip(kClipDifference, &subject.polygon, &clip.polygon, &diff.set);
  // With nothing to subtract, the difference must equal the plain fill of the subject, down to
  // strip order and vertex order.
  PolygonToTriangleStrips(&subject.polygon, &fill.set);
  ASSERT_EQ(diff.set.stripCount, fill.set.stripCount);
  for (int s = 0; s < fill.set.stripCount; ++s) {
    ASSERT_EQ(diff.set.strips[s].count, fill.set.strips[s].count);
    for (int v = 0; v < fill.set.strips[s].count; ++v) {
      EXPECT_EQ(diff.set.strips[s].vertices[v].x, fill.set.strips[s].vertices[v].x);
      EXPECT_EQ(diff.set.strips[s].vertices[v].y, fill.set.strips[s].vertices[v].y);
    }
  }
  // The caller's polygons are as they were.
  EXPECT_EQ(clip.polygon.contourCount, 1);
  EXPECT_EQ(clip.polygon.contours[0].count, 4);
}

// Integer vertices (shared coordinates, horizontal and collinear edges) or,
// with `general`, vertices in general position.
Contour RandomContour(std::mt19937& rng, int maxVertices, float span, bool general = false) {
  std::uniform_int_distribution<int> count(3, maxVertices);
  std::uniform_int_distribution<int> coord(0, static_cast<int>(span));
  std::uniform_real_distribution<float> real(0, span);
  Contour c(static_cast<size_t>(count(rng)));
  for (ClipVertex& v : c) {
    // Braced initialisers are evaluated left to right, so x is drawn before y and a seed gives the
    // same contour under any compiler's argument order.
    v = general ? ClipVertex{real(rng), real(rng)}
                : ClipVertex{static_cast<float>(coord(rng)), static_cast<float>(coord(rng))};
  }
  return c;
}

// Truth table for one point, given whether it is inside the subject (s) and the clip (c). Any op
// not named here is treated as a union.
bool Expected(int op, bool s, bool c) {
  switch (op) {
    case kClipDifference:
      return s && !c;
    case kClipIntersection:
      return s && c;
    case kClipXor:
      return s != c;
    default:
      return s || c;
  }
}

// Random self-intersecting polygons of several contours: the strips of
// each operation cover every sampled point of the result once and no other.
TEST(PolygonClip, RandomPolygonsAreCoveredExactlyOnce) {
  std::mt19937 rng(20261227);
  // Reaches one unit past the 0 to 20 range of the vertices, so points outside both shapes are
  // sampled too.
  std::uniform_real_distribution<double> sample(-1.0, 21.0);
  int checked = 0;
  for (int round = 0; round < 60; ++round) {
    std::vector<Contour> sc, cc;
    for (int i = 0, n = 1 + round % 3; i < n; ++i) sc.push_back(RandomContour(rng, 7, 20, true));
    for (int i = 0, n = 1 + round % 2; i < n; ++i) cc.push_back(RandomContour(rng, 7, 20, true));
    Shape subject(sc), clip(cc);
    for (int op = 0; op < 4; ++op) {
      Strips out;
      PolygonClip(op, &subject.polygon, &clip.polygon, &out.set);
      for (int p = 0; p < 200; ++p) {
        // Both coordinates are drawn before any skip, so the polygons of later rounds do not
        // depend on which points were skipped.
        double x = sample(rng), y = sample(rng);
        if (NearEdge(subject, x, y) || NearEdge(clip, x, y)) continue;
        int cover = Cover(out.set, x, y);
        if (cover < 0) continue;
        bool want = Expected(op, InsideEvenOdd(subject, x, y), InsideEvenOdd(clip, x, y));
        // A cover of 0 where 1 is wanted is a gap, and 2 means overlapping triangles.
        ASSERT_EQ(cover, want ? 1 : 0) << "round " << round << " op " << op << " at " << x << "," << y;
        ++checked;
      }
    }
  }
  // Of 60 * 4 * 200 = 48000 samples, more than 30000 must survive the skips; otherwise the test
  // could pass while checking little.
  EXPECT_GT(checked, 30000);
}

// Seeded mutation of contours: repeated, collinear, huge and degenerate
// vertices never read or write out of bounds (run under ASan).
TEST(PolygonClip, MutatedContoursStayInBounds) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> edit(0, 5);
  const float specials[] = {0.0f, -0.0f, 1e30f, -1e30f, 1e-30f, 3.0f, std::numeric_limits<float>::quiet_NaN()};
  fqtest::ForAWhile(1500, 20, [&] {
    std::vector<Contour> sc = {RandomContour(rng, 12, 50)};
    for (int i = 0; i < 8; ++i) {
      // Taken afresh on each pass: after case 4 appends a contour, later edits go to that new one,
      // and the old reference may dangle.
      Contour& c = sc.back();
      size_t at = rng() % c.size();
      switch (edit(rng)) {
        case 0:
          c.insert(c.begin() + static_cast<std::ptrdiff_t>(at), c[at]);
          break;
        case 1:
          c[at].y = c[(at + 1) % c.size()].y;
          break;
        case 2:
          c[at].x = specials[rng() % 7];
          break;
        case 3:
          // Adds a long zigzag, with y at 0, k or 2k in turn: k = 4 gives (4, 4), k = 5 gives (5,
          // 10) and k = 6 gives (6, 0).
          for (int k = 0; k < 200; ++k) c.push_back({static_cast<float>(k), static_cast<float>(k * (k % 3))});
          break;
        case 4:
          sc.push_back(RandomContour(rng, 5, 50));
          break;
        default:
          // Keeps at least one vertex, because the modulo by c.size() on the next pass needs a
          // nonzero size. Contours of one or two vertices can still reach the clipper.
          if (c.size() > 1) c.erase(c.begin() + static_cast<std::ptrdiff_t>(at));
          break;
      }
    }
    Shape subject(sc);
    Shape clip({RandomContour(rng, 6, 50)});
    for (int op = 0; op < 4; ++op) {
      Strips out;
      PolygonClip(op, &subject.polygon, &clip.polygon, &out.set);
      // Fewer than three vertices would make no triangle. A failed assertion here leaves only the
      // lambda, not the whole test.
      for (int s = 0; s < out.set.stripCount; ++s) ASSERT_GE(out.set.strips[s].count, 3);
    }
  });
}

}  // namespace
}  // namespace _kestu_framework
