// Route, bus line and cloud searches under test: geometry texts as the
// engine writes them, and delegates that keep every call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/engine/dev/src/vi/com/util/ComplexPt.h"
#include "map/sdk/src/KMKBusLineSearch.h"
#include "map/sdk/src/KMKCloudSearch.h"
#include "map/sdk/src/KMKRouteSearch.h"
#include "tests/map/sdk/search/search_test_support.h"

namespace routetest {

inline std::string Ascii(const _kestu_vi::CVString& s) {
  std::string o;
  for (int i = 0; i < s.GetLength(); ++i) o += char(s.GetBuffer()[i]);
  return o;
}

// The one-point text of a map point (in map units).
inline std::string PointText(double x, double y) {
  _kestu_vi::CComplexPt c(_kestu_vi::_VPoint{int(x * 100), int(y * 100)});
  _kestu_vi::CVString s;
  c.ToString(&s);
  return Ascii(s);
}

// The polyline text of map points.
inline std::string PathText(const std::vector<KMPoint>& points) {
  _kestu_vi::CComplexPt c;
  c.m_nType = 2;
  _kestu_vi::CVArray<_kestu_vi::_VPoint> part;
  c.m_ptMin = {INT32_MAX, INT32_MAX};
  c.m_ptMax = {INT32_MIN, INT32_MIN};
  for (const KMPoint& p : points) {
    _kestu_vi::_VPoint v{int(p.x * 100), int(p.y * 100)};
    part.Add(v);
    c.m_ptMin = {std::min(c.m_ptMin.x, v.x), std::min(c.m_ptMin.y, v.y)};
    c.m_ptMax = {std::max(c.m_ptMax.x, v.x), std::max(c.m_ptMax.y, v.y)};
  }
  c.AddPart(&part);
  _kestu_vi::CVString s;
  c.ToString(&s);
  return Ascii(s);
}

// n map points along a line from the home position eastwards, whole map units.
inline std::vector<KMPoint> Track(int n, double step = 7) {
  const KMPoint o = GeoToMercator(KMPoint{116.3975, 39.9087});
  std::vector<KMPoint> v;
  for (int i = 0; i < n; ++i) v.push_back(KMPoint{double(int(o.x) + i * int(step)), double(int(o.y) + (i % 5))});
  return v;
}

// The public map point of an engine map point, worked out on its own.
inline KMKMapPoint Expected(const KMPoint& p) {
  const KMPoint g = MercatorToGeo(p);
  return KMKMapPointForCoordinate(KMKCoordinate{g.y, g.x});
}

template <class R>
struct Got {
  std::string op;
  std::shared_ptr<R> result;
  int code;
};

class RouteDelegate : public KMKRouteSearchDelegate {
 public:
  bool takesWalking = true;
  std::vector<Got<KMKTransitRouteResult>> transit;
  std::vector<Got<KMKDrivingRouteResult>> driving;
  std::vector<Got<KMKWalkingRouteResult>> walking;
  bool responds(Operation op) const override { return op != Operation::GetWalkingRouteResult || takesWalking; }
  void onGetTransitRouteResult_result_errorCode(KMKRouteSearch&, const std::shared_ptr<KMKTransitRouteResult>& r,
                                                int code) override {
    transit.push_back({"transit", r, code});
  }
  void onGetDrivingRouteResult_result_errorCode(KMKRouteSearch&, const std::shared_ptr<KMKDrivingRouteResult>& r,
                                                int code) override {
    driving.push_back({"driving", r, code});
  }
  void onGetWalkingRouteResult_result_errorCode(KMKRouteSearch&, const std::shared_ptr<KMKWalkingRouteResult>& r,
                                                int code) override {
    walking.push_back({"walking", r, code});
  }
  size_t calls() const { return transit.size() + driving.size() + walking.size(); }
};

}  // namespace routetest
