/*
 * Turns point lists into vertices for drawing: a strip for the body of a wide line, a half-circle
 * rim for the cap at an end, and indexed triangles for a filled polygon. The strip and cap
 * functions append to the caller's vector and leave emptying it to the caller. The triangulation
 * passes the outline through the polygon clipper and copies the strips it gets back into batches.
 * No state is kept between calls.
 */
#include "map/sdk/src/overlay/OverlayRender.h"

#include <algorithm>
#include <cmath>

#include "map/engine/dev/src/app/map/layers/basemap/PolygonClip.h"

namespace kmk_overlay {
namespace {

constexpr double kHalfPi = 1.5707963705062866;        // pi/2 in single precision
constexpr double kThreeHalfPi = 4.71238899230957;     // 3pi/2 in single precision
constexpr double kTwoPi = 6.2831854820251465;         // 2pi in single precision

// The normal pair at p of the segment a -> b.
void NormalPair(std::vector<Vertex>& out, const Vertex& p, const Vertex& a, const Vertex& b, double h) {
  double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  // The floor on the length avoids a division by zero: for a zero-length segment both vertices
  // fall on p. The minus side goes out first, so a segment along +x gives y - h, then y + h.
  // Mitred pairs must keep this order or the strip would cross itself.
  double len = std::max(std::sqrt(dx * dx + dy * dy), 1e-5);
  double nx = -dy / len, ny = dx / len;
  out.push_back({static_cast<float>(p.x - h * nx), static_cast<float>(p.y - h * ny), p.z});
  out.push_back({static_cast<float>(p.x + h * nx), static_cast<float>(p.y + h * ny), p.z});
}

// The direction of from -> to in [0, 2pi); NaN for a zero-length vector.
double Angle(const Vertex& from, const Vertex& to) {
  double dx = static_cast<double>(to.x) - from.x, dy = static_cast<double>(to.y) - from.y;
  double a = std::acos(dx / std::sqrt(dx * dx + dy * dy));
  return dy < 0 ? kTwoPi - a : a;
}

}  // namespace

void BuildLineStrip(std::vector<Vertex>& out, const Vertex* p, size_t count, float width) {
  if (count < 2) return;
  double h = width / 2.0;
  NormalPair(out, p[0], p[0], p[1], h);
  for (size_t i = 1; i + 1 < count; ++i) {
    double a1 = Angle(p[i], p[i - 1]), a2 = Angle(p[i], p[i + 1]);
    double d = a2 - a1;  // NaN when either segment has no length
    // Mitres are limited to directions about a quarter turn or more apart, which keeps m within
    // about 1.41 h. Sharper bends get one normal pair per segment instead. NaN fails these
    // comparisons and takes that branch too.
    bool mitre = (d >= kHalfPi && d <= kThreeHalfPi) || (d >= -kThreeHalfPi && d <= -kHalfPi);
    if (mitre) {
      // Going straight on along +x, a1 = pi, a2 = 0, d = -pi, b = pi/2 and m = h / cos(pi) = -h,
      // so the first vertex lies at y - h, as from NormalPair. The cosine's sign keeps the sides
      // in order.
      double b = (a1 + a2) / 2, m = h / std::cos(kHalfPi - d / 2);
      double mx = m * std::cos(b), my = m * std::sin(b);
      out.push_back({static_cast<float>(p[i].x + mx), static_cast<float>(p[i].y + my), p[i].z});
      out.push_back({static_cast<float>(p[i].x - mx), static_cast<float>(p[i].y - my), p[i].z});
    } else {
      NormalPair(out, p[i], p[i - 1], p[i], h);
      NormalPair(out, p[i], p[i], p[i + 1], h);
    }
  }
  NormalPair(out, p[count - 1], p[count - 2], p[count - 1], h);
}

void BuildRoundCap(std::vector<Vertex>& out, const Vertex& cap, const Vertex& neighbour, float width) {
  const float r = width / 2;
  float dx = neighbour.x - cap.x;
  if (dx == 0) dx = 1e-5f;
  const float base = static_cast<float>(std::atan((neighbour.y - cap.y) / dx));
  const float a = dx > 0 ? base + static_cast<float>(kHalfPi) : base - static_cast<float>(kHalfPi);
  const float end = a + 3.1415927f;
  // One degree a step, the angle summed in single precision.
  for (float t = a; t <= end; t += 0.017453292f) out.push_back({r * std::cos(t), r * std::sin(t), 0});
}

std::vector<TriangleBatch> TriangulateRegion(const Vertex* points, size_t count, size_t maxBatch) {
  std::vector<TriangleBatch> batches;
  if (count < 3 || maxBatch < 3) return batches;
  using namespace _kestu_framework;
  std::vector<ClipVertex> contour(count);
  for (size_t i = 0; i < count; ++i) contour[i] = {points[i].x, points[i].y};
  ClipVertexList list{static_cast<int>(count), contour.data()};
  int hole = 0;
  ClipPolygon polygon{1, &hole, &list};
  TriangleStripSet strips{0, nullptr};
  PolygonToTriangleStrips(&polygon, &strips);
  // The clipper sees only x and y, so every vertex gets the first point's z, cut to a whole
  // number.
  float z = std::trunc(points[0].z);
  batches.emplace_back();
  for (int s = 0; s < strips.stripCount; ++s) {
    const ClipVertexList& strip = strips.strips[s];
    size_t m = static_cast<size_t>(strip.count);
    // A strip is cut into pieces sharing two vertices, each fitting a batch.
    for (size_t first = 0; first + 2 < m;) {
      size_t room = maxBatch - batches.back().vertices.size();
      if (room < 3) {
        batches.emplace_back();
        room = maxBatch;
      }
      // With maxBatch 5, a strip of 7 gives vertices 0-4 (3 triangles), then 3-6 in a new batch (2
      // triangles): the same 5 triangles as uncut.
      size_t take = std::min(room, m - first);
      // Taken only after a possible emplace_back, which may move the batches.
      TriangleBatch& b = batches.back();
      size_t base = b.vertices.size();
      for (size_t k = 0; k < take; ++k) b.vertices.push_back({strip.vertices[first + k].x, strip.vertices[first + k].y, z});
      for (size_t k = 0; k + 2 < take; ++k) {
        b.indices.push_back(static_cast<uint16_t>(base + k));
        b.indices.push_back(static_cast<uint16_t>(base + k + 1));
        b.indices.push_back(static_cast<uint16_t>(base + k + 2));
      }
      first += take - 2;
      if (first + 2 >= m) break;
    }
  }
  FreeTriangleStrips(&strips);
  // Only the first batch can be empty, since a later one is opened just before at least three
  // vertices go in.
  if (batches.back().indices.empty()) batches.pop_back();
  return batches;
}

}  // namespace kmk_overlay
