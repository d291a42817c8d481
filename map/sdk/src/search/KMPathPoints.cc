#include "map/sdk/src/search/KMPathPoints.h"

#include <memory>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/engine/dev/src/app/map/core/KMAppTools.h"
#include "map/engine/dev/src/vi/com/util/ComplexPt.h"

namespace {

// Bytes 1 to 127 only: the text is its own code-page-0 form. Scanned
// without early exits, so that the loop vectorises.
bool PlainAscii(const std::string& s) {
  // Bit 7 of a byte or of the byte less one: a byte 0 or from 0x80.
  unsigned char bits = 0;
  for (unsigned char c : s) bits |= static_cast<unsigned char>(c | (c - 1));
  return (bits & 0x80) == 0;
}

// The public map points of `count` points in map units, each the map point
// of its coordinate (the coordinate's projection taken straight back).
// `point(i)` gives the i-th point. Two passes over independent points, so
// that the projections of several points overlap: `out` holds the
// coordinates (x longitude, y latitude) in between.
template <class Point>
void PublicPoints(int count, Point point, KMKMapPoint* out) {
  for (int i = 0; i < count; ++i) {
    const KMPoint g = MercatorToGeo(point(i));
    out[i] = KMKMapPoint{g.x, g.y};
  }
  for (int i = 0; i < count; ++i) out[i] = KMKMapPointForEnginePoint(GeoToMercator(KMPoint{out[i].x, out[i].y}));
}

}  // namespace

KMKCoordinate KMPathPoints::coordinate(const KMPoint& p) {
  const KMPoint g = MercatorToGeo(p);
  return KMKCoordinate{g.y, g.x};
}

void KMPathPoints::set(KMKRouteStep& step, const std::optional<std::string>& path) {
  const std::string none;
  const std::string& text = path ? *path : none;
  if (!PlainAscii(text)) {
    const _kestu_vi::CVString geo = _kestu_vi::CVCMMap::Utf8ToUnicode(text.data(), static_cast<int>(text.size()));
    std::vector<KMPoint> points;
    KMAppTools::TransGeoToPoints_points(&geo, &points);
    auto out = std::make_unique<KMKMapPoint[]>(points.size());
    PublicPoints(static_cast<int>(points.size()), [&](int i) { return points[static_cast<size_t>(i)]; }, out.get());
    step.setPoints(std::move(out), static_cast<int>(points.size()));
    return;
  }
  // Path texts are ASCII: decoded from their bytes, without the round trip
  // through UTF-16 and code page 0, straight into the step's points.
  _kestu_vi::CComplexPt shape;
  const bool read = !text.empty() && shape.FromChars(text.c_str()) && shape.GetPartSize() <= 1;
  const _kestu_vi::CVArray<_kestu_vi::_VPoint>* part = read ? shape.GetPart(0) : nullptr;
  const int count = part ? part->GetSize() : 0;
  auto out = std::make_unique<KMKMapPoint[]>(static_cast<size_t>(count));
  PublicPoints(
      count,
      [part](int i) {
        const _kestu_vi::_VPoint& p = (*part)[i];
        return KMPoint{p.x / 100.0, p.y / 100.0};
      },
      out.get());
  step.setPoints(std::move(out), count);
}
