// The geometry behind the overlay views' GL drawing: wide-line strips, round
// caps and triangulated regions, in float vertices of map units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VTypes.h"

namespace kmk_overlay {

using Vertex = _kestu_vi::_VPointF3;

// Appends the strip's vertex pairs of a line of `width` through `points`;
// nothing with fewer than two.
void BuildLineStrip(std::vector<Vertex>& out, const Vertex* points, size_t count, float width);
// The points of a line that stay when every dropped point lies within
// `tolerance` of the segment kept in its place. The first and last points
// stay, and so do points equal to a neighbour.
std::vector<Vertex> SimplifyLine(const Vertex* points, size_t count, double tolerance);

// Appends one triangle strip of a line of `width` through `points` with a
// round cap at either end: the start cap's half disc, the strip of
// BuildLineStrip, the end cap's half disc. A cap's diameter is its end's
// normal pair of the strip, the same vertices, so strip and caps meet on a
// shared edge and no pixel there is drawn twice. Each half disc has as many
// rim segments as keep the rim within `capTolerance` of the circle (at least
// 4, at most 180). A cap faces away from the nearest point that differs from
// its end; a line of one repeated point gets a whole disc. Nothing with
// fewer than two points.
void BuildCappedLine(std::vector<Vertex>& out, const Vertex* points, size_t count, float width,
                     double capTolerance);
// The rim segments of a half disc of `radius` kept within `tolerance` of the
// circle.
int CapSegments(double radius, double tolerance);

// Triangles to draw with 16-bit indices into their own vertices.
struct TriangleBatch {
  std::vector<Vertex> vertices;
  std::vector<uint16_t> indices;
};
// The largest vertex count of one batch.
constexpr size_t kMaxBatchVertices = 65535;
// Triangulates the simple polygon `points` (fewer than three: nothing) into
// batches each below 65,536 vertices.
std::vector<TriangleBatch> TriangulateRegion(const Vertex* points, size_t count,
                                             size_t maxBatchVertices = kMaxBatchVertices);

}  // namespace kmk_overlay
