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

// Appends the rim of the half disc of radius h about p from p - h*n to
// p + h*n through p + h*t (t: the outward direction along the line, n its
// normal), as a zigzag strip: ending on the diameter pair for a start cap
// (`toDiameter`), going on from it for an end cap. The diameter pair is
// `lo`, `hi`, written exactly as given; only the start cap appends it.
void CapRim(std::vector<Vertex>& out, const Vertex& p, double nx, double ny, double tx, double ty, double h,
            int k, const Vertex& lo, const Vertex& hi, bool toDiameter) {
  auto rim = [&](int j) -> Vertex {
    if (j == 0) return lo;
    if (j == k) return hi;
    const double phi = M_PI * j / k, c = std::cos(phi), s = std::sin(phi);
    return {static_cast<float>(p.x + h * (-nx * c + tx * s)), static_cast<float>(p.y + h * (-ny * c + ty * s)), p.z};
  };
  // Rim indices paired from the diameter inward. A strip that goes on from
  // the pair (a, b) to the rim point next to a has every new edge a chord
  // across the half disc: its triangles tile it. From the diameter (lo, hi)
  // of an end cap that is 1, k - 1, 2, ...; a start cap is the same strip
  // reversed from (hi, lo), so that it ends on lo, hi as the line's strip
  // begins.
  std::vector<int> order;
  for (int i = 0; i <= k - i; ++i) {
    order.push_back(toDiameter ? k - i : i);
    if (i != k - i) order.push_back(toDiameter ? i : k - i);
  }
  if (toDiameter) {
    for (auto it = order.rbegin(); it != order.rend(); ++it) out.push_back(rim(*it));
  } else {
    for (size_t i = 2; i < order.size(); ++i) out.push_back(rim(order[i]));
  }
}

// The unit direction of a -> b and its normal as NormalPair takes them.
void Direction(const Vertex& a, const Vertex& b, double& dx, double& dy, double& nx, double& ny) {
  dx = static_cast<double>(b.x) - a.x;
  dy = static_cast<double>(b.y) - a.y;
  double len = std::max(std::sqrt(dx * dx + dy * dy), 1e-5);
  dx /= len;
  dy /= len;
  nx = -dy;
  ny = dx;
}

bool Same(const Vertex& a, const Vertex& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

int CapSegments(double radius, double tolerance) {
  constexpr int kMin = 4, kMax = 180;
  if (!(radius > tolerance) || !(tolerance > 0)) return kMin;
  const double step = 2 * std::acos(1 - tolerance / radius);  // the widest chord's angle
  return std::clamp(static_cast<int>(std::ceil(M_PI / step)), kMin, kMax);
}

void BuildCappedLine(std::vector<Vertex>& out, const Vertex* p, size_t count, float width, double capTolerance) {
  if (count < 2) return;
  const double h = width / 2.0;
  const int k = CapSegments(h, capTolerance);
  // The caps take their direction from the first and the last segment that
  // has a length; the strip has the very same normal pairs there, made by
  // the same arithmetic. Before and after them its pairs collapse onto the
  // end points (triangles of no area) and are left out.
  size_t first = 1;
  while (first < count && Same(p[first], p[0])) ++first;
  const bool dot = first == count;
  size_t last = count - 2;
  while (!dot && Same(p[last], p[count - 1])) --last;
  const Vertex &a = p[0], &q = p[count - 1];
  double dx = 1, dy = 0, nx = 0, ny = 1;  // a dot: caps facing -x and +x
  if (!dot) Direction(a, p[first], dx, dy, nx, ny);
  std::vector<Vertex> start, end;
  if (dot) {
    start = {{a.x, static_cast<float>(a.y - h), a.z}, {a.x, static_cast<float>(a.y + h), a.z}};
    end = start;
  } else {
    NormalPair(start, a, a, p[first], h);
  }
  CapRim(out, a, nx, ny, -dx, -dy, h, k, start[0], start[1], true);
  if (!dot) {
    Direction(p[last], q, dx, dy, nx, ny);
    NormalPair(end, q, p[last], q, h);
  }
  std::vector<Vertex> strip;
  BuildLineStrip(strip, p, count, width);
  auto pairAt = [&](size_t i, const std::vector<Vertex>& pair) {
    return Same(strip[i], pair[0]) && Same(strip[i + 1], pair[1]);
  };
  size_t from = 0, to = strip.size();
  while (from < to && !pairAt(from, start)) from += 2;
  while (to > from && !pairAt(to - 2, end)) to -= 2;
  if (!dot && from < to) {
    out.insert(out.end(), strip.begin() + static_cast<std::ptrdiff_t>(from + 2),
               strip.begin() + static_cast<std::ptrdiff_t>(to));
  } else if (!dot) {
    // Not expected: the whole strip, joined by repeated vertices.
    out.push_back(out.back());
    out.push_back(strip.front());
    out.insert(out.end(), strip.begin(), strip.end());
  }
  if (!Same(out[out.size() - 2], end[0]) || !Same(out.back(), end[1])) {
    out.push_back(out.back());
    out.push_back(end[0]);
    out.push_back(end[0]);
    out.push_back(end[1]);
  }
  CapRim(out, q, nx, ny, dx, dy, h, k, end[0], end[1], false);
}

void BuildLineStrip(std::vector<Vertex>& out, const Vertex* p, size_t count, float width) {
  if (count < 2) return;
  double h = width / 2.0;
  NormalPair(out, p[0], p[0], p[1], h);
  for (size_t i = 1; i + 1 < count; ++i) {
    double a1 = Angle(p[i], p[i - 1]), a2 = Angle(p[i], p[i + 1]);
    double d = a2 - a1;  // NaN when either segment has no length
    bool mitre = (d >= kHalfPi && d <= kThreeHalfPi) || (d >= -kThreeHalfPi && d <= -kHalfPi);
    if (mitre) {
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

std::vector<Vertex> SimplifyLine(const Vertex* p, size_t count, double tolerance) {
  if (count < 3) return std::vector<Vertex>(p, p + count);
  // The first and last points stay, and so does a point equal to its
  // neighbour: the strip collapses a pair onto it there.
  std::vector<char> keep(count, 0);
  keep[0] = keep[count - 1] = 1;
  for (size_t i = 1; i < count; ++i)
    if (p[i].x == p[i - 1].x && p[i].y == p[i - 1].y) keep[i - 1] = keep[i] = 1;
  std::vector<std::pair<size_t, size_t>> spans;
  for (size_t a = 0, b = 1; b < count; ++b)
    if (keep[b]) {
      spans.push_back({a, b});
      a = b;
    }
  const double tol2 = tolerance * tolerance;
  while (!spans.empty()) {
    auto [a, b] = spans.back();
    spans.pop_back();
    if (b <= a + 1) continue;
    const double ax = p[a].x, ay = p[a].y, vx = p[b].x - ax, vy = p[b].y - ay;
    const double len2 = vx * vx + vy * vy;
    double worst = -1;
    size_t at = a;
    for (size_t i = a + 1; i < b; ++i) {
      const double wx = p[i].x - ax, wy = p[i].y - ay;
      double d2;
      if (len2 == 0) {
        d2 = wx * wx + wy * wy;
      } else {
        const double t = std::clamp((wx * vx + wy * vy) / len2, 0.0, 1.0);
        const double ex = wx - t * vx, ey = wy - t * vy;
        d2 = ex * ex + ey * ey;
      }
      if (d2 > worst) {
        worst = d2;
        at = i;
      }
    }
    if (worst > tol2) {
      keep[at] = 1;
      spans.push_back({a, at});
      spans.push_back({at, b});
    }
  }
  std::vector<Vertex> out;
  for (size_t i = 0; i < count; ++i)
    if (keep[i]) out.push_back(p[i]);
  return out;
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
      size_t take = std::min(room, m - first);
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
  if (batches.back().indices.empty()) batches.pop_back();
  return batches;
}

}  // namespace kmk_overlay
