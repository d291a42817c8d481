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
// Appends the rim of the round cap at `cap` of a line of `width`, relative
// to `cap`: half a turn in steps of one degree from the normal of the
// direction to `neighbour`, on the side away from it (a fan from its first
// vertex fills the half disc). A neighbour straight above or below counts
// as a hair to the right.
void BuildRoundCap(std::vector<Vertex>& out, const Vertex& cap, const Vertex& neighbour, float width);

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
