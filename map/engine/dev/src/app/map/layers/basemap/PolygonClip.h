// Polygon clipping into triangle strips: a scan-beam clipper of a subject
// and a clip polygon (any number of contours, concave or self-intersecting,
// filled by the even-odd rule) whose result is a set of triangle strips that
// cover the result area once. No state between calls; safe on any thread.
#pragma once

namespace _kestu_framework {

struct ClipVertex {
  float x;
  float y;
};

// One contour (closed implicitly) or one triangle strip.
struct ClipVertexList {
  int count;
  ClipVertex* vertices;
};

struct ClipPolygon {
  int contourCount;
  int* holes;  // one flag per contour; not read by the clipper
  ClipVertexList* contours;
};

struct TriangleStripSet {
  int stripCount;
  ClipVertexList* strips;  // each of at least 3 vertices
};

enum ClipOperation { kClipDifference = 0, kClipIntersection = 1, kClipXor = 2, kClipUnion = 3 };

// Fills `result` (overwritten, owned by the caller afterwards) with the
// strips of `subject` op `clip`. Contours holding a non-finite coordinate
// are left out. An allocation failure gives an empty result.
void PolygonClip(int operation, const ClipPolygon* subject, const ClipPolygon* clip, TriangleStripSet* result);
// The even-odd fill of `polygon`.
void PolygonToTriangleStrips(const ClipPolygon* polygon, TriangleStripSet* result);
// Frees the strips; count 0 and a null array afterwards.
void FreeTriangleStrips(TriangleStripSet* strips);

}  // namespace _kestu_framework
