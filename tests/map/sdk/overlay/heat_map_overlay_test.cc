// The heat-map overlay's side of the engine callback: tiles handed over as
// premultiplied bytes, overlays answering only for their own layer, and a
// handed-over tile not made again before a clean.
#include <gtest/gtest.h>

#include <memory>

#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/sdk/src/overlay/KMHeatMapOverlay.h"
#include "platform/foundation/dispatch.h"

namespace {

using _kestu_vi::CVBundle;
using _kestu_vi::CVString;
using platform::foundation::DispatchQueue;

TEST(TileBundle, PremultipliedBytes) {
  std::vector<KMColorMapEntry> colors(256 * 256, KMColorMapEntry{0.3f, 0.6f, 0.9f, 0});
  colors[0] = {1, 0.5f, 0, 1};
  colors[1] = {1, 1, 1, 0.5f};  // 255 * 127 / 255
  KMTile tile(256, 256, colors);
  CVBundle b;
  ASSERT_TRUE(KMTileToBundle(tile, &b));
  EXPECT_EQ(b.GetInt(CVString("image_width")), 256);
  EXPECT_EQ(b.GetInt(CVString("image_height")), 256);
  auto* px = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(b.GetHandle(CVString("image_data"))));
  ASSERT_TRUE(px);
  const uint8_t first[] = {255, 127, 0, 255, 127, 127, 127, 127, 0, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(px[i], first[i]) << i;
  _kestu_vi::CVMem::Deallocate(px);
  KMTile empty(256, 256, {});
  EXPECT_FALSE(KMTileToBundle(empty, &b));
}

class OverlayCallback : public ::testing::Test {
 protected:
  void TearDown() override {
    KMHeatMapOverlay::removeObserverLayers();
    Drain();
  }
  void Drain() {
    DispatchQueue::globalQueue()->drain();
    for (auto& o : overlays_) o->heatMapService()->serialQueue()->drain();
    DispatchQueue::mainQueue()->drain();
  }
  // An overlay of layer `id` with one point in tile (100, 50) at zoom 10.
  std::shared_ptr<KMHeatMapOverlay> Overlay(uint64_t id) {
    auto o = KMHeatMapOverlay::initWithMapView(nullptr);
    o->setUHeatMaplayerID(id);
    auto data = std::make_shared<KMKHeatMap>();
    auto node = std::make_shared<KMKHeatMapNode>();
    node->pt = {50.5 * 65536, 100.5 * 65536};
    data->mData = std::vector{node};
    o->heatMapService()->setHeatMapDataInfo(data);
    o->heatMapService()->initHeatMapData();
    overlays_.push_back(o);
    return o;
  }
  int Ask(uint64_t layer, int x = 100, int y = 50, int zoom = 10) {
    CVBundle request, answer;
    request.SetInt(CVString("x"), x);
    request.SetInt(CVString("y"), y);
    request.SetInt(CVString("zoom"), zoom);
    int r = KMHeatMapTileCallback(&answer, reinterpret_cast<void*>(static_cast<uintptr_t>(layer)), nullptr, &request);
    if (auto h = answer.GetHandle(CVString("image_data"))) _kestu_vi::CVMem::Deallocate(reinterpret_cast<void*>(h));
    return r;
  }
  std::vector<std::shared_ptr<KMHeatMapOverlay>> overlays_;
};

TEST_F(OverlayCallback, EachOverlayAnswersForItsOwnLayer) {
  auto a = Overlay(0x1000), b = Overlay(0x2000);
  Drain();
  EXPECT_EQ(Ask(0x3000), 0);  // no overlay of that layer
  EXPECT_EQ(Ask(0x1000), 0);  // queued on a's service only
  Drain();
  EXPECT_EQ(b->heatMapService()->processState(100, 50, 10), std::nullopt);
  EXPECT_EQ(Ask(0x1000), 1);
  // Handed over: out of the cache and not made again before a clean.
  EXPECT_FALSE(a->heatMapService()->getTileFromCahce("100#50#10"));
  EXPECT_EQ(Ask(0x1000), 0);
  Drain();
  EXPECT_EQ(Ask(0x1000), 0);
  a->heatMapNeedClean();
  EXPECT_EQ(Ask(0x1000), 0);
  Drain();
  EXPECT_EQ(Ask(0x1000), 1);
  // An overlay gone without uninit answers nothing; one after uninit neither.
  b->uninit();
  EXPECT_EQ(Ask(0x2000), 0);
  overlays_.erase(overlays_.begin());
  a.reset();
  EXPECT_EQ(Ask(0x1000), 0);
}

}  // namespace
