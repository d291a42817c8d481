/*
 * Turns a footprint into triangles appended to the caller's arrays: a flat fill through the
 * polygon clipper, and upright walls built edge by edge. Both paths share the same skip test and
 * height scaling, so a roof and its walls appear or vanish together when given the same limits.
 * The fill is indexed, while walls repeat their vertices because each wall has its own grey.
 */
#include "map/engine/dev/src/app/map/layers/basemap/Extrude.h"

#include <cmath>

#include "map/engine/dev/src/app/map/layers/basemap/PolygonClip.h"

namespace _kestu_framework {
namespace {

using _kestu_vi::_VPointS3;

bool Skipped(const _VPointS3* points, int count, int minHeight) {
  if (!points || count < 3) return true;
  // Only the first point is tested, and as unsigned: a height of -1 reads as 65535 and passes.
  return minHeight > 0 && static_cast<uint16_t>(points[0].z) < static_cast<unsigned>(minHeight);
}

int16_t Scaled(int16_t z, float scale) {
  // Truncates toward zero, so 25 at scale 1.5 gives 37; a scale of 0 or less leaves the height
  // unscaled.
  if (scale > 0 && scale != 1.0f) return static_cast<int16_t>(static_cast<int>(z * scale));
  return z;
}

// Both ends must lie on the same border: (0, 10) to (0, 50) counts, (0, 10) to (5, 10) does not.
bool OnBorder(const _VPointS3& a, const _VPointS3& b) {
  if (a.x == b.x && (a.x == 0 || a.x == 1024)) return true;
  return a.y == b.y && (a.y == 0 || a.y == 1024);
}

}  // namespace

void TriangulatePolygon(ShortVertices& vertices, ShortIndices& indices, const _VPointS3* points, int count,
                        int minHeight, float heightScale) {
  if (Skipped(points, count, minHeight)) return;
  // Scratch of the calling thread, kept for its next polygon.
  thread_local _kestu_vi::CVMemBuffer scratch;
  auto* contour = static_cast<ClipVertex*>(scratch.Allocate(static_cast<unsigned>(count) * sizeof(ClipVertex)));
  if (!contour) return;
  for (int i = 0; i < count; ++i) contour[i] = {static_cast<float>(points[i].x), static_cast<float>(points[i].y)};
  int hole = 0;
  ClipVertexList list{count, contour};
  ClipPolygon polygon{1, &hole, &list};
  TriangleStripSet strips{0, nullptr};
  PolygonToTriangleStrips(&polygon, &strips);
  const int16_t z = Scaled(points[0].z, heightScale);
  for (int s = 0; s < strips.stripCount; ++s) {
    const ClipVertexList& strip = strips.strips[s];
    // Taken before the strip is added, since the array may already hold earlier strips and
    // polygons.
    const int base = vertices.GetSize();
    for (int k = 0; k < strip.count; ++k) {
      vertices.Add({static_cast<int16_t>(static_cast<int>(strip.vertices[k].x)),
                    static_cast<int16_t>(static_cast<int>(strip.vertices[k].y)), z});
    }
    // A strip of n vertices gives n - 2 triangles: 4 vertices at base 10 become 10, 11, 12 and 11,
    // 12, 13.
    for (int k = 0; k + 2 < strip.count; ++k) {
      indices.Add(static_cast<unsigned short>(base + k));
      indices.Add(static_cast<unsigned short>(base + k + 1));
      indices.Add(static_cast<unsigned short>(base + k + 2));
    }
  }
  FreeTriangleStrips(&strips);
}

unsigned int WallGrey(double ax, double ay, double bx, double by) {
  // In floats: a wall at 30 degrees comes out at full 225.
  float c = std::cos(std::atan2(static_cast<float>(by - ay), static_cast<float>(bx - ax)) - 0.5235988f) * 225.0f;
  // The absolute value gives a wall the same grey in either direction. A wall along x yields 194;
  // one at 120 degrees falls to about 0 and is raised to 180 below.
  int g = std::abs(static_cast<int>(std::trunc(c)));
  uint16_t g16 = static_cast<uint16_t>(g);
  return g16 < 180 ? 180u : g16 % 256u;
}

void BuildExtrudedWalls(ShortVertices& vertices, ColourWords& colours, const _VPointS3* points, int count,
                        unsigned int colour, int minHeight, float heightScale) {
  if (Skipped(points, count, minHeight)) return;
  for (int i = 0; i < count; ++i) {
    const _VPointS3& a = points[i];
    // The modulo joins the last point back to the first, closing the footprint.
    const _VPointS3& b = points[(i + 1) % count];
    if (OnBorder(a, b)) continue;
    const int16_t ha = Scaled(a.z, heightScale);
    const int16_t hb = Scaled(b.z, heightScale);
    const _VPointS3 wall[6] = {{a.x, a.y, 0}, {b.x, b.y, 0}, {a.x, a.y, ha}, {b.x, b.y, hb}, {a.x, a.y, ha},
                               {b.x, b.y, 0}};
    const unsigned int g = WallGrey(a.x, a.y, b.x, b.y);
    // Grey 194 with colour 0x80123456 gives 0x80C2C2C2. The word is added once per vertex, keeping
    // both arrays in step.
    const unsigned int word = g | g << 8 | g << 16 | (colour & 0xFF000000u);
    for (const _VPointS3& v : wall) {
      vertices.Add(v);
      colours.Add(word);
    }
  }
}

}  // namespace _kestu_framework
