// The heat map between the engine's tile layer and the map view: tiles
// asked by the layer through the callback of each map view's overlay, and
// the layer's clean request (message 999) through the map control and the
// map view to the overlay's service.
#include <cstdlib>

#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/sdk/src/overlay/KMHeatMapOverlay.h"
#include "map/sdk/src/overlay/KMKHeatMap.h"
#include "tests/map/sdk/kmkmapview_overlay/overlay_fixture.h"

namespace fqtest {
namespace {

constexpr double kCentreX = 12958162, kCentreY = 4825907;
constexpr int64_t kWorld = 33554432;

// The layer's numbering of the tile holding (x, y) at a level.
struct TileKey {
  int x, y, zoom;
};
TileKey TileAt(double x, double y, int zoom) {
  const int64_t t = int64_t{1} << (26 - zoom);
  return {static_cast<int>((-kWorld + t * ((static_cast<int64_t>(x) + kWorld) / t)) / t),
          static_cast<int>((-kWorld + t * ((static_cast<int64_t>(y) + kWorld) / t)) / t), zoom};
}

class HeatMapTest : public MapOverlayTest {
 protected:
  void SetUp() override {
    MapOverlayTest::SetUp();
    // A map view small enough that a few tiles pass the layer's budget.
    small_ = std::make_shared<KMKMapView>(Rect(0, 0, 100, 100));
    window_->addSubview(small_);
    RunLoop::main().runUntilIdle();
  }
  void TearDown() override {
    small_->removeFromSuperview();
    small_.reset();
    MapOverlayTest::TearDown();
  }
  static void Place(KMKMapView& v, double x, double y, float level) {
    KMMapStatus s = v.getIntenalMapStatus();
    s.ptCenter = KMPointMake(x, y);
    s.fLevel = level;
    s.fRotation = 0;
    s.fOverlooking = 0;
    v.glueView()->setMapStatus(s);
  }
  void SmallFrame() {
    small_->glueView()->setDrawFlag(true);
    small_->glueView()->drawFrame();
    RunLoop::main().runUntilIdle();
  }
  // Points around (x, y), built into the view's service.
  static void AddPoints(KMKMapView& view, double x = kCentreX, double y = kCentreY) {
    auto h = std::make_shared<KMKHeatMap>();
    h->mRadius = 10;
    h->mData.emplace();
    for (int i = -2; i <= 2; ++i)
      for (int j = -2; j <= 2; ++j) {
        auto n = std::make_shared<KMKHeatMapNode>();
        n->pt = Geo(x + 40 * i, y + 40 * j);
        n->intensity = 1 + (i + 2);
        h->mData->push_back(n);
      }
    view.addHeatMap(h);
    auto service = view.heatMapOverlay()->heatMapService();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return service->isDataBuildSuccess(); }));
  }
  void AddPoints() { AddPoints(*small_); }
  KMHeatMapService& Service() const { return *small_->heatMapOverlay()->heatMapService(); }
  static std::string Key(const TileKey& k) {
    return std::to_string(k.x) + "#" + std::to_string(k.y) + "#" + std::to_string(k.zoom);
  }
  // Made and taken by the layer: done, and no longer in the cache.
  bool HandedOver(const TileKey& k) const {
    return Service().processState(k.x, k.y, k.zoom) == 1 && !Service().getTileFromCahce(Key(k));
  }
  // Small-view frames, real time given to the tile queue, until pred holds.
  bool SmallFramesUntil(const std::function<bool()>& pred, int frames = 300) {
    for (int i = 0; i < frames; ++i) {
      SmallFrame();
      if (pred()) return true;
      RunLoop::main().runUntil(pred, 10);
    }
    return pred();
  }
  // The engine's tile callback for a layer handle.
  static int Ask(uint64_t layer, const TileKey& k) {
    CVBundle request, answer;
    request.SetInt(CVString("x"), k.x);
    request.SetInt(CVString("y"), k.y);
    request.SetInt(CVString("zoom"), k.zoom);
    int r = KMHeatMapTileCallback(&answer, reinterpret_cast<void*>(static_cast<uintptr_t>(layer)), nullptr, &request);
    if (auto p = answer.GetHandle(CVString("image_data"))) _kestu_vi::CVMem::Deallocate(reinterpret_cast<void*>(p));
    return r;
  }

  std::shared_ptr<KMKMapView> small_;
};

// Each map view's overlay has a layer of its own and answers only for it;
// a handle of no overlay answers 0.
TEST_F(HeatMapTest, EachMapViewAnswersForItsOwnLayer) {
  const uint64_t mine = small_->heatMapOverlay()->uHeatMaplayerID(), other = map_->heatMapOverlay()->uHeatMaplayerID();
  ASSERT_NE(mine, 0u);
  ASSERT_NE(other, 0u);
  EXPECT_NE(mine, other);
  AddPoints();
  const TileKey k = TileAt(kCentreX, kCentreY, 12);
  EXPECT_EQ(Ask(mine, k), 0) << "queued";
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return Service().processState(k.x, k.y, k.zoom) == 1; }));
  EXPECT_EQ(Ask(other, k), 0);
  EXPECT_EQ(Ask(0x10, k), 0);
  EXPECT_EQ(map_->heatMapOverlay()->heatMapService()->processState(k.x, k.y, k.zoom), std::nullopt);
  EXPECT_TRUE(Service().getTileFromCahce(Key(k))) << "still there for its own layer";
  EXPECT_EQ(Ask(mine, k), 1);
  EXPECT_FALSE(Service().getTileFromCahce(Key(k)));
}

// The first control outlives its map views: each view's "tile" layer leaves
// it with the view, so a view made after it adds one and a view gone leaves
// none behind.
TEST_F(HeatMapTest, TheTileLayerGoesWithItsMapView) {
  auto* first = KMMapViewManager::sharedInstance().getFirstCMapControl();
  ASSERT_EQ(map_->glueView()->controller()->getCMapControl(), first);
  ASSERT_NE(small_->glueView()->controller()->getCMapControl(), first);
  const CVString tile("tile");
  const int64_t mine = static_cast<int64_t>(map_->heatMapOverlay()->uHeatMaplayerID());
  ASSERT_NE(mine, 0);
  EXPECT_EQ(first->GetLayerByName(tile), mine);
  AddPoints(*map_);
  map_->removeFromSuperview();
  map_.reset();
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(first->GetLayerByName(tile), -1) << "the gone view's layer is still on the first control";
  // TearDown wants a map view.
  map_ = std::make_shared<KMKMapView>(Rect(0, 0, 320, 480));
  window_->addSubview(map_);
  RunLoop::main().runUntilIdle();
}

// The layer takes a tile once; it is not made again until the layer, over
// its texture budget, asks through the real map control for a clean (999),
// which reaches the overlay through the map view; then it is made again.
TEST_F(HeatMapTest, TheLayersCleanRequestReachesTheService) {
  Place(*small_, kCentreX, kCentreY, 10);
  AddPoints();
  const TileKey first = TileAt(kCentreX, kCentreY, 10);
  ASSERT_TRUE(SmallFramesUntil([&] { return HandedOver(first); })) << "the layer never took its tile";
  const uint64_t mine = small_->heatMapOverlay()->uHeatMaplayerID();
  EXPECT_EQ(Ask(mine, first), 0);
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(Service().processState(first.x, first.y, first.zoom), 1) << "not queued again before a clean";
  EXPECT_FALSE(Service().getTileFromCahce(Key(first)));

  // Every level's tiles stay textures of the layer until the clean.
  bool cleaned = false;
  for (int level : {11, 12, 13, 14, 15, 16, 17, 18, 19, 3, 4, 5, 6, 7, 8, 9}) {
    if (cleaned) break;
    Place(*small_, kCentreX, kCentreY, static_cast<float>(level));
    const TileKey k = TileAt(kCentreX, kCentreY, level);
    ASSERT_TRUE(SmallFramesUntil([&] {
      cleaned = Service().processState(first.x, first.y, first.zoom) == std::nullopt;
      return cleaned || HandedOver(k);
    })) << "level " << level;
  }
  if (!cleaned)
    SmallFramesUntil([&] { return (cleaned = Service().processState(first.x, first.y, first.zoom) == std::nullopt); });
  ASSERT_TRUE(cleaned) << "the clean request never reached the service";

  Place(*small_, kCentreX, kCentreY, 10);
  EXPECT_TRUE(SmallFramesUntil([&] { return HandedOver(first); })) << "made and taken again after the clean";
}

// The layer draws the tiles it was handed where their points are: north of
// the centre is up, and the map shows through elsewhere.
TEST_F(HeatMapTest, HandedTilesAreDrawnOverTheMap) {
  Place(*map_, kCentreX, kCentreY, 14);
  ShowMap();
  const uint32_t background = PixelAt(Point{160, 240});
  // North-east of the centre by 50 pixels each way.
  const double x = kCentreX + 800, y = kCentreY + 800;
  AddPoints(*map_, x, y);
  const Point spot = map_->glueView()->geoPointToScrpt(KMPointMake(x, y));
  EXPECT_NEAR(spot.x, 185, 1);
  EXPECT_NEAR(spot.y, 215, 1);
  ASSERT_TRUE(FramesUntil([&] { return PixelAt(spot) != background; })) << "no heat drawn at its points";
  const char* out = std::getenv("FQ_RENDER_OUT");
  platform::gl::writePNG(Shown(), std::string(out ? out : ::testing::TempDir().c_str()) + "/heat-map-frame.png");
  const uint32_t hot = PixelAt(spot);
  const int change = std::abs(Red(hot) - Red(background)) + std::abs(Green(hot) - Green(background)) +
                     std::abs(Blue(hot) - Blue(background));
  EXPECT_GT(change, 60) << std::hex << hot << " over " << background;
  // The densest place takes the gradient's last colour, red.
  EXPECT_GT(Red(hot), Green(hot) + 60) << std::hex << hot;
  EXPECT_GT(Red(hot), Blue(hot) + 60) << std::hex << hot;
  // The mirror image south-west of the centre, and well away: the map.
  EXPECT_EQ(PixelAt(Point{135, 265}), background);
  EXPECT_EQ(PixelAt(Point{185, 245}), background);
  EXPECT_EQ(PixelAt(Point{215, 215}), background);
  // Removed: the layer hidden, its tiles and the data gone.
  map_->removeHeatMap();
  ASSERT_TRUE(FramesUntil([&] { return PixelAt(spot) == background; })) << "the heat map stayed";
  EXPECT_FALSE(map_->heatMapOverlay()->heatMapService()->isDataBuildSuccess());
}

}  // namespace
}  // namespace fqtest
