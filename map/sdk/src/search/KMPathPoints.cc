#include "map/sdk/src/search/KMPathPoints.h"

#include <memory>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/engine/dev/src/app/map/core/KMAppTools.h"
#include "map/engine/dev/src/vi/com/util/ComplexPt.h"

namespace {

// Bytes 1 to 127 only: the text is its own code-page-0 form.
bool PlainAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c == 0 || c >= 0x80) return false;
  return true;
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
    for (size_t i = 0; i < points.size(); ++i) out[i] = KMKMapPointForCoordinate(coordinate(points[i]));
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
  for (int i = 0; i < count; ++i) {
    const _kestu_vi::_VPoint& p = (*part)[i];
    out[i] = KMKMapPointForCoordinate(coordinate(KMPoint{p.x / 100.0, p.y / 100.0}));
  }
  step.setPoints(std::move(out), count);
}
