// The public map view fixture over the town with every layer of the kit
// real, a delegate that makes overlay views, and helpers to place overlays
// by screen points and to read the presented frame.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/sdk/src/overlay/KMKGroundOverlay.h"
#include "platform/gl/image.h"
#include "tests/map/sdk/kmkmapview/kmkmapview_fixture.h"

namespace fqtest {

class OverlayDelegate : public LineDelegate {
 public:
  std::function<std::shared_ptr<KMKOverlayView>(const std::shared_ptr<KMKOverlay>&)> makeOverlayView;
  int asked = 0;
  std::vector<size_t> addedBatches;

  std::shared_ptr<KMKOverlayView> mapView_viewForOverlay(KMKMapView*, const std::shared_ptr<KMKOverlay>& o) override {
    ++asked;
    return makeOverlayView ? makeOverlayView(o) : nullptr;
  }
  void mapView_didAddOverlayViews(KMKMapView*, const std::vector<std::shared_ptr<KMKOverlayView>>& v) override {
    addedBatches.push_back(v.size());
  }
};

class MapOverlayTest : public KMKMapViewTest {
 protected:
  void SetUp() override {
    KMKMapViewTest::SetUp();
    overlays_ = std::make_shared<OverlayDelegate>();
    delegate_ = overlays_;
    map_->setDelegate(overlays_);
  }

  // The coordinate of engine map units.
  static KMKLocationCoordinate Geo(double x, double y) {
    const KMPoint g = MercatorToGeo(KMPointMake(x, y));
    return KMKLocationCoordinate{g.y, g.x};
  }
  // A closed box between two screen points of the map view.
  std::shared_ptr<KMKPolygon> Box(Point a, Point b) const {
    const KMKLocationCoordinate c[4] = {At(a.x, a.y), At(b.x, a.y), At(b.x, b.y), At(a.x, b.y)};
    return KMKPolygon::polygonWithCoordinates_count(c, 4);
  }
  std::shared_ptr<KMKPolyline> Line(Point a, Point b) const {
    const KMKLocationCoordinate c[2] = {At(a.x, a.y), At(b.x, b.y)};
    return KMKPolyline::polylineWithCoordinates_count(c, 2);
  }
  // Bounds from the north-west to the south-east screen point.
  KMKCoordinateBounds Bounds(Point nw, Point se) const { return {At(se.x, nw.y), At(nw.x, se.y)}; }
  static platform::ui::ImagePtr Plain(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> px;
    for (int i = 0; i < w * h; ++i) px.insert(px.end(), {r, g, b, 255});
    return platform::ui::Image::fromRGBA(w, h, std::move(px), true, 1);
  }
  void Move(double x, double y, float level = 14) {
    KMMapStatus s = map_->getIntenalMapStatus();
    s.ptCenter = KMPointMake(x, y);
    s.fLevel = level;
    map_->glueView()->setMapStatus(s);
    Frame();
  }
  // The last presented frame.
  platform::gl::RGBAImage Shown() const {
    auto shown = map_->glueView()->eaglmapview()->displayedPixels();
    return shown ? *shown : platform::gl::RGBAImage{};
  }
  // The presented pixel under a view point, 0xRRGGBBAA.
  uint32_t PixelAt(Point p) const { return Shown().pixel(static_cast<int>(2 * p.x), static_cast<int>(2 * p.y)); }
  // Frames, with the engine's threads given real time between them, until
  // pred holds.
  bool FramesUntil(const std::function<bool()>& pred, int frames = 300) {
    for (int i = 0; i < frames; ++i) {
      Frame();
      if (pred()) return true;
      RunLoop::main().runUntil(pred, 10);
    }
    return pred();
  }

  // Frames until the town's map is on screen (the first frames show the
  // camera's clear colour alone, (0.96, 0.95, 0.94)).
  void ShowMap() {
    ASSERT_TRUE(FramesUntil([&] {
      const uint32_t p = PixelAt(Point{5, 5});
      return p != 0x000000ffu && p != 0xf5f2f0ffu;
    })) << "the map never showed";
  }

  std::shared_ptr<OverlayDelegate> overlays_;
};

// Channel tests of a 0xRRGGBBAA pixel.
inline int Red(uint32_t p) { return static_cast<int>((p >> 24) & 0xff); }
inline int Green(uint32_t p) { return static_cast<int>((p >> 16) & 0xff); }
inline int Blue(uint32_t p) { return static_cast<int>((p >> 8) & 0xff); }
inline bool IsColour(uint32_t p, int r, int g, int b) {
  return std::abs(Red(p) - r) <= 24 && std::abs(Green(p) - g) <= 24 && std::abs(Blue(p) - b) <= 24;
}

}  // namespace fqtest
