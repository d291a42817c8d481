#include "map/sdk/src/search/KMPathPoints.h"

#include <memory>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/engine/dev/src/app/map/core/KMAppTools.h"

KMKCoordinate KMPathPoints::coordinate(const KMPoint& p) {
  const KMPoint g = MercatorToGeo(p);
  return KMKCoordinate{g.y, g.x};
}

void KMPathPoints::set(KMKRouteStep& step, const std::optional<std::string>& path) {
  const std::string text = path.value_or(std::string());
  const _kestu_vi::CVString geo = _kestu_vi::CVCMMap::Utf8ToUnicode(text.data(), static_cast<int>(text.size()));
  std::vector<KMPoint> points;
  KMAppTools::TransGeoToPoints_points(&geo, &points);
  auto out = std::make_unique<KMKMapPoint[]>(points.size());
  for (size_t i = 0; i < points.size(); ++i) out[i] = KMKMapPointForCoordinate(coordinate(points[i]));
  step.setPoints(std::move(out), static_cast<int>(points.size()));
}
