// Where a coordinate lands on a public map view, worked out from its status
// alone: one pixel covers 2^(18 - level) map units drawn at the engine's
// density scale (fdpi / 330 on a high-resolution screen), and the map's
// centre sits in the view's middle (a north-up, flat map).
#pragma once

#include <cmath>

#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/engine/dev/src/app/map/layers/MapCamera.h"
#include "map/sdk/src/KMKMapView.h"
#include "platform/ui/window.h"

namespace fqtest {

inline platform::ui::Point ProjectOnMapView(const KMKMapView& map, KMKCoordinate c) {
  const KMMapStatus st = map.getIntenalMapStatus();
  const double unitsPerPoint =
      std::pow(2.0, 18.0 - st.fLevel) * platform::ui::Screen::scale() / _kestu_framework::CMapCamera::GetScreenScale();
  const KMPoint m = GeoToMercator(KMPointMake(c.longitude, c.latitude));
  const double w = map.frame().width(), h = map.frame().height();
  return {w / 2 + (m.x - st.ptCenter.x) / unitsPerPoint, h / 2 - (m.y - st.ptCenter.y) / unitsPerPoint};
}

}  // namespace fqtest
