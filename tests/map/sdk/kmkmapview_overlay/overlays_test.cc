// The map view's overlay list, the views it asks for as overlays come into
// sight, GL views drawn into real frames, and ground images through the
// engine's ground layer.
#include <cmath>
#include <cstdlib>

#include "map/engine/dev/src/app/map/layers/overlay/GroundLayer.h"
#include "map/sdk/src/overlay/KMHeatMapOverlay.h"
#include "map/sdk/src/overlay/KMKHeatMap.h"
#include "tests/map/sdk/kmkmapview_overlay/overlay_fixture.h"

namespace fqtest {
namespace {

using Overlays = std::vector<std::shared_ptr<KMKOverlay>>;

// A 2-D view keeping what the map view asks of it.
class PlainView : public KMKOverlayView {
 public:
  using KMKOverlayView::KMKOverlayView;
  bool canDrawMapRect_zoomScale(const KMKMapRect&, float scale) override {
    scales.push_back(scale);
    levels.push_back(delegate() ? delegate()->zoomLevel : -1);
    return true;
  }
  void setNeedsDisplayInMapRect(const KMKMapRect& r) override {
    redraws.push_back(r);
    KMKOverlayView::setNeedsDisplayInMapRect(r);
  }
  std::vector<float> scales;
  std::vector<int> levels;
  std::vector<KMKMapRect> redraws;
};

// Overlays whose hashes all agree.
class SameHashLine : public KMKPolyline {
 public:
  void setCoordinates(const KMKLocationCoordinate* c, uint64_t n) { SetPointsFromCoordinates(c, n); }
  uint64_t hash() const override { return 7; }
};
class SameHashGround : public KMKGroundOverlay {
 public:
  uint64_t hash() const override { return 7; }
};

bool Drawing() { return KMMapViewManager::sharedInstance().displayLink() != nullptr; }

TEST_F(MapOverlayTest, ListOperationsKeepOrderAndWakeTheDrawing) {
  auto line = [&] { return std::static_pointer_cast<KMKOverlay>(Line(Point{10, 10}, Point{20, 20})); };
  auto a = line(), b = line(), c = line(), d = line(), e = line(), stranger = line();
  KMKMapView& m = *map_;
  auto expect = [&](const Overlays& want, const char* step) { EXPECT_EQ(m.overlays(), want) << step; };
  KMMapViewManager::sharedInstance().drawStop();
  ASSERT_FALSE(Drawing());
  m.addOverlay(a);
  EXPECT_TRUE(Drawing());
  m.addOverlays({b, nullptr});
  m.insertOverlay_atIndex(c, 100);
  expect({a, b, c}, "beyond the end appends");
  m.insertOverlay_atIndex(d, 0);
  m.insertOverlay_aboveOverlay(e, a);
  expect({d, a, e, b, c}, "above a");
  m.insertOverlay_belowOverlay(e, d);
  expect({e, d, a, e, b, c}, "below d");
  KMMapViewManager::sharedInstance().drawStop();
  m.insertOverlay_aboveOverlay(line(), stranger);
  m.insertOverlay_belowOverlay(line(), stranger);
  expect({e, d, a, e, b, c}, "a sibling not in the list");
  EXPECT_TRUE(Drawing()) << "a sibling not in the list still wakes";
  m.insertOverlay_aboveOverlay(line(), nullptr);
  m.addOverlay(nullptr);
  m.exchangeOverlayAtIndex_withOverlayAtIndex(0, 6);
  expect({e, d, a, e, b, c}, "nulls and indexes out of range");
  m.exchangeOverlayAtIndex_withOverlayAtIndex(0, 5);
  expect({c, d, a, e, b, e}, "exchanged");
  m.removeOverlay(e);
  expect({c, d, a, b}, "every occurrence removed");
  Frame();
  m.removeOverlays(m.overlays());
  expect({}, "the view's own list removed");
}

// Views exist for overlays in sight only: one report for the views a frame
// made, none for a frame that made none; an overlay that leaves loses its
// view and is asked for again on return.
TEST_F(MapOverlayTest, ViewsFollowTheVisibleArea) {
  overlays_->makeOverlayView = [](const std::shared_ptr<KMKOverlay>& o) -> std::shared_ptr<KMKOverlayView> {
    if (auto v = KMKPolylineView::initWithOverlay(o)) return v;
    return std::make_shared<PlainView>(o);
  };
  const Overlays near = {Line(Point{40, 100}, Point{280, 100}), Line(Point{40, 300}, Point{280, 300}),
                         Box(Point{100, 200}, Point{200, 260})};
  const KMKLocationCoordinate far[2] = {Geo(8600 + 60000, 4300 - 100), Geo(8600 + 60100, 4300 + 100)};
  auto away = std::static_pointer_cast<KMKOverlay>(KMKPolyline::polylineWithCoordinates_count(far, 2));
  map_->addOverlays(near);
  map_->addOverlay(away);
  Frame();
  EXPECT_EQ(overlays_->addedBatches, std::vector<size_t>{3});
  EXPECT_EQ(overlays_->asked, 3);
  EXPECT_FALSE(map_->viewForOverlay(away));
  std::vector<std::shared_ptr<KMKOverlayView>> first;
  for (const auto& o : near) first.push_back(map_->viewForOverlay(o));
  for (const auto& v : first) ASSERT_TRUE(v);
  // GL views stay out of the view tree; others go into the container.
  EXPECT_EQ(first[0]->superview(), nullptr);
  EXPECT_EQ(first[2]->superview(), map_->glueView()->viewContener().get());
  Frame();
  EXPECT_EQ(overlays_->addedBatches, std::vector<size_t>{3});
  EXPECT_EQ(overlays_->asked, 3);

  Move(8600 + 60050, 4300);
  for (const auto& o : near) EXPECT_FALSE(map_->viewForOverlay(o));
  EXPECT_EQ(first[2]->superview(), nullptr) << "a view whose overlay left leaves its parent";
  EXPECT_TRUE(map_->viewForOverlay(away));
  EXPECT_EQ((overlays_->addedBatches), (std::vector<size_t>{3, 1}));

  Move(8600, 4300);
  EXPECT_EQ(overlays_->asked, 7);
  EXPECT_FALSE(map_->viewForOverlay(away));
  for (size_t i = 0; i < near.size(); ++i) {
    auto again = map_->viewForOverlay(near[i]);
    ASSERT_TRUE(again);
    EXPECT_NE(again, first[i]) << "a new view from the delegate";
  }
}

// Views are kept per overlay object, not per hash; the pass walks a copy of
// the list, so a delegate changing it while asked neither breaks the pass
// nor leaves a view for an overlay it removed.
TEST_F(MapOverlayTest, ViewsPerObjectAndAListChangedWhileAsked) {
  auto one = std::make_shared<SameHashLine>(), two = std::make_shared<SameHashLine>();
  const KMKLocationCoordinate c[2] = {At(40, 100), At(280, 100)};
  one->setCoordinates(c, 2);
  two->setCoordinates(c, 2);
  std::shared_ptr<KMKOverlay> removed = Box(Point{10, 10}, Point{50, 50});
  std::shared_ptr<KMKOverlay> added = Box(Point{60, 10}, Point{90, 50});
  bool changed = false;
  overlays_->makeOverlayView = [&](const std::shared_ptr<KMKOverlay>& o) -> std::shared_ptr<KMKOverlayView> {
    if (!changed) {
      changed = true;
      map_->removeOverlay(removed);
      // Enough to move the list's storage.
      for (int i = 0; i < 64; ++i) map_->addOverlay(added);
    }
    return std::make_shared<PlainView>(o);
  };
  map_->addOverlays({one, removed, two});
  Frame();
  auto first = map_->viewForOverlay(one), second = map_->viewForOverlay(two);
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_NE(first, second);
  EXPECT_FALSE(map_->viewForOverlay(removed));
  EXPECT_FALSE(map_->viewForOverlay(added)) << "added during the pass: asked at the next frame";
  EXPECT_EQ(overlays_->asked, 2);
  Frame();
  EXPECT_TRUE(map_->viewForOverlay(added));
  EXPECT_EQ(overlays_->asked, 3);
  map_->removeOverlay(one);
  EXPECT_FALSE(map_->viewForOverlay(one));
  EXPECT_EQ(map_->viewForOverlay(two), second);
}

// A 2-D view gets its frame for the visible part of its overlay, the whole
// zoom level and the zoom scale of that level.
TEST_F(MapOverlayTest, TwoDimensionalViewsGetTheWholeLevel) {
  Move(8600, 4300, 16.7f);
  auto view = std::make_shared<PlainView>(nullptr);
  std::shared_ptr<KMKOverlay> box = Box(Point{100, 200}, Point{220, 280});
  overlays_->makeOverlayView = [&](const std::shared_ptr<KMKOverlay>& o) {
    view = std::make_shared<PlainView>(o);
    return view;
  };
  map_->addOverlay(box);
  Frame();
  ASSERT_EQ(view->levels.size(), 1u);
  EXPECT_EQ(view->levels[0], 16);
  EXPECT_EQ(view->scales[0], 0.25f);
  ASSERT_EQ(view->redraws.size(), 1u);
  const Rect f = view->frame();
  EXPECT_NEAR(f.origin.x, 100, 1.5);
  EXPECT_NEAR(f.origin.y, 200, 1.5);
  EXPECT_NEAR(f.size.width, 120, 1.5);
  EXPECT_NEAR(f.size.height, 80, 1.5);
}

// GL views draw into the frame the engine just drew: the polygon's fill
// inside its box, the polyline's stroke along it, the map elsewhere.
TEST_F(MapOverlayTest, GLViewsDrawIntoTheFrame) {
  overlays_->makeOverlayView = [](const std::shared_ptr<KMKOverlay>& o) -> std::shared_ptr<KMKOverlayView> {
    if (auto v = KMKPolygonView::initWithOverlay(o)) {
      v->setFillColor(platform::ui::Color{1, 0, 0, 1});
      return v;
    }
    auto l = KMKPolylineView::initWithOverlay(o);
    l->setStrokeColor(platform::ui::Color{0, 0, 1, 1});
    l->setLineWidth(4);
    return l;
  };
  ShowMap();
  // A pixel of the box clear of the town's place label.
  const uint32_t ground = PixelAt(Point{160, 270});
  map_->addOverlays({Box(Point{100, 200}, Point{220, 280}), Line(Point{40, 100}, Point{280, 100})});
  Frame();
  auto shown = Shown();
  ASSERT_FALSE(shown.empty());
  const char* out = std::getenv("FQ_RENDER_OUT");
  platform::gl::writePNG(shown, std::string(out ? out : ::testing::TempDir().c_str()) + "/overlay-gl-frame.png");
  EXPECT_NE(ground, 0x000000ffu);
  EXPECT_TRUE(IsColour(PixelAt(Point{160, 240}), 255, 0, 0)) << std::hex << PixelAt(Point{160, 240});
  EXPECT_TRUE(IsColour(PixelAt(Point{104, 204}), 255, 0, 0));
  EXPECT_TRUE(IsColour(PixelAt(Point{216, 276}), 255, 0, 0));
  EXPECT_FALSE(IsColour(PixelAt(Point{96, 240}), 255, 0, 0));
  EXPECT_FALSE(IsColour(PixelAt(Point{160, 290}), 255, 0, 0));
  // The stroke: 4 points wide around y = 100.
  EXPECT_TRUE(IsColour(PixelAt(Point{160, 100}), 0, 0, 255)) << std::hex << PixelAt(Point{160, 100});
  EXPECT_TRUE(IsColour(PixelAt(Point{160, 101.5}), 0, 0, 255));
  EXPECT_FALSE(IsColour(PixelAt(Point{160, 104}), 0, 0, 255));
  EXPECT_FALSE(IsColour(PixelAt(Point{160, 60}), 0, 0, 255));
  // Without its overlays the frame shows the map as before.
  map_->removeOverlays(map_->overlays());
  Frame();
  EXPECT_EQ(PixelAt(Point{160, 270}), ground);
}

// Ground images in both modes reach the engine's ground layer and are drawn
// with the map; a new icon replaces the picture; two overlays with the same
// hash are two images with ids of their own; removing one removes only it.
TEST_F(MapOverlayTest, GroundImagesInBothModes) {
  overlays_->makeOverlayView = [](const std::shared_ptr<KMKOverlay>& o) -> std::shared_ptr<KMKOverlayView> {
    return KMKGroundOverlayView::initWithOverlay(o);
  };
  auto* layer = dynamic_cast<_kestu_framework::CGroundLayer*>(
      reinterpret_cast<_kestu_framework::CBaseLayer*>(static_cast<uintptr_t>(map_->glueView()->groundlayerID())));
  ASSERT_TRUE(layer);
  ShowMap();
  auto bounds = KMKGroundOverlay::groundOverlayWithBounds_icon(Bounds(Point{100, 200}, Point{220, 280}),
                                                               Plain(8, 8, 255, 0, 0));
  auto centred = KMKGroundOverlay::groundOverlayWithPosition_zoomLevel_anchor_icon(At(160, 380), 14, Point{0.5, 0.5},
                                                                                 Plain(20, 20, 0, 255, 0));
  map_->addOverlays({bounds, centred});
  ASSERT_TRUE(FramesUntil([&] {
    return IsColour(PixelAt(Point{160, 270}), 255, 0, 0) && IsColour(PixelAt(Point{160, 380}), 0, 255, 0);
  })) << std::hex << PixelAt(Point{160, 270}) << " " << PixelAt(Point{160, 380});
  EXPECT_EQ(layer->ParamCount(), 2);
  // What the layer drew: the bounds by their projected corners, the centred
  // image at its level.
  const KMPoint sw = GeoToMercator(KMPointMake(bounds->bound().southWest.longitude, bounds->bound().southWest.latitude));
  const KMPoint ne = GeoToMercator(KMPointMake(bounds->bound().northEast.longitude, bounds->bound().northEast.latitude));
  const auto* drawn = layer->DrawnData();
  ASSERT_TRUE(drawn);
  int seen = 0;
  for (int i = 0; i < drawn->m_params.GetSize(); ++i) {
    const auto& p = drawn->m_params[i];
    if (p.m_nId == map_->groundIdForOverlay(bounds.get())) {
      ++seen;
      EXPECT_EQ(p.m_nCenter, 0u);
      EXPECT_EQ(p.m_dX, static_cast<int>(sw.x));
      EXPECT_EQ(p.m_dY, static_cast<int>(sw.y));
      EXPECT_EQ(p.m_dDistanceX, static_cast<int>(std::fabs(ne.x - sw.x)));
      EXPECT_EQ(p.m_dDistanceY, static_cast<int>(std::fabs(ne.y - sw.y)));
    } else if (p.m_nId == map_->groundIdForOverlay(centred.get())) {
      ++seen;
      EXPECT_EQ(p.m_nCenter, 1u);
      EXPECT_EQ(p.m_fLevel, 14);
    }
  }
  EXPECT_EQ(seen, 2);
  // Bounds: no placement written back. Centre: the projected centre.
  EXPECT_EQ(bounds->left, 0);
  EXPECT_EQ(bounds->bottom, 0);
  const KMPoint c = GeoToMercator(KMPointMake(centred->pt().longitude, centred->pt().latitude));
  EXPECT_EQ(centred->left, KMKSaturateToInt32(c.x));
  EXPECT_EQ(centred->bottom, KMKSaturateToInt32(c.y));
  // The centred image: 20 points wide around its position, not beyond.
  EXPECT_TRUE(IsColour(PixelAt(Point{151, 371}), 0, 255, 0));
  EXPECT_FALSE(IsColour(PixelAt(Point{146, 380}), 0, 255, 0));
  EXPECT_FALSE(IsColour(PixelAt(Point{96, 240}), 255, 0, 0));
  EXPECT_TRUE(IsColour(PixelAt(Point{104, 204}), 255, 0, 0));

  bounds->setIcon(Plain(8, 8, 0, 0, 255));
  ASSERT_TRUE(FramesUntil([&] { return IsColour(PixelAt(Point{160, 270}), 0, 0, 255); }));

  // The same hash twice: both drawn, each with its own id.
  auto same = [&](Point nw, Point se, uint8_t r, uint8_t g, uint8_t b) {
    auto o = std::make_shared<SameHashGround>();
    const KMKCoordinateBounds box = Bounds(nw, se);
    o->setBound(box);
    const KMKLocationCoordinate corners[4] = {{box.northEast.latitude, box.southWest.longitude},
                                              {box.southWest.latitude, box.southWest.longitude},
                                              {box.southWest.latitude, box.northEast.longitude},
                                              {box.northEast.latitude, box.northEast.longitude}};
    o->initWithCoordinates_count(corners, 4);
    o->setIcon(Plain(4, 4, r, g, b));
    return o;
  };
  auto yellow = same(Point{20, 20}, Point{60, 60}, 255, 255, 0), cyan = same(Point{240, 20}, Point{300, 60}, 0, 255, 255);
  map_->addOverlays({yellow, cyan});
  ASSERT_TRUE(FramesUntil([&] {
    return IsColour(PixelAt(Point{40, 40}), 255, 255, 0) && IsColour(PixelAt(Point{270, 40}), 0, 255, 255);
  })) << std::hex << PixelAt(Point{40, 40}) << " " << PixelAt(Point{270, 40});
  const int32_t ids[] = {map_->groundIdForOverlay(bounds.get()), map_->groundIdForOverlay(centred.get()),
                         map_->groundIdForOverlay(yellow.get()), map_->groundIdForOverlay(cyan.get())};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(ids[i], 0);
    for (int j = 0; j < i; ++j) EXPECT_NE(ids[i], ids[j]);
  }
  EXPECT_EQ(layer->ParamCount(), 4);

  map_->removeOverlay(yellow);
  EXPECT_EQ(map_->groundIdForOverlay(yellow.get()), 0);
  ASSERT_TRUE(FramesUntil([&] { return !IsColour(PixelAt(Point{40, 40}), 255, 255, 0); }));
  EXPECT_TRUE(IsColour(PixelAt(Point{270, 40}), 0, 255, 255));
  EXPECT_EQ(layer->ParamCount(), 3);
}

// Heat-map input: a node below intensity 1 leaves the caller's list, the
// others go to the tile service projected into map units; refused input
// hands nothing on.
TEST_F(MapOverlayTest, HeatMapInputHandedOnWithoutTheRemovedNodes) {
  auto service = map_->heatMapOverlay()->heatMapService();
  auto node = [](double lat, double lon, double intensity) {
    auto n = std::make_shared<KMKHeatMapNode>();
    n->pt = {lat, lon};
    n->intensity = intensity;
    return n;
  };
  auto h = std::make_shared<KMKHeatMap>();
  h->mRadius = 5;
  h->mData.emplace({node(39.9, 116.4, 2)});
  map_->addHeatMap(h);
  EXPECT_FALSE(service->heatMapDataInfo()) << "a radius below 10 is refused";

  h->mRadius = 20;
  auto weak = node(39.95, 116.45, 0.5);
  h->mData = std::vector<std::shared_ptr<KMKHeatMapNode>>{node(39.9, 116.4, 2), weak, node(40.0, 116.5, 3)};
  map_->addHeatMap(h);
  ASSERT_EQ(h->mData->size(), 2u);
  EXPECT_EQ(std::find(h->mData->begin(), h->mData->end(), weak), h->mData->end());
  auto given = service->heatMapDataInfo();
  ASSERT_TRUE(given);
  ASSERT_EQ(given->mData->size(), 2u);
  EXPECT_EQ(given->mRadius, 20);
  EXPECT_EQ(given->mGradient, h->mGradient);
  const KMPoint p = GeoToMercator(KMPointMake(116.5, 40.0));
  EXPECT_DOUBLE_EQ((*given->mData)[1]->pt.latitude, p.y);
  EXPECT_DOUBLE_EQ((*given->mData)[1]->pt.longitude, p.x);
  EXPECT_EQ((*given->mData)[1]->intensity, 3);
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return service->isDataBuildSuccess(); }));
}

}  // namespace
}  // namespace fqtest
