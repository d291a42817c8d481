// The heat-map tile service: tile widths, kernel, maxima per zoom, the quad
// tree, tiles made on the serial queue with their colours, one job per key,
// and data cleared or replaced while tiles are made and the tree is filled.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"
#include "map/sdk/src/overlay/KMHeatMapService.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"

namespace {

using platform::foundation::DispatchQueue;

std::shared_ptr<KMKHeatMapNode> At(double x, double y, double intensity = 1) {
  auto n = std::make_shared<KMKHeatMapNode>();
  n->pt = {y, x};
  n->intensity = intensity;
  return n;
}

std::shared_ptr<KMKHeatMap> Data(std::vector<std::shared_ptr<KMKHeatMapNode>> nodes, int radius = 10) {
  auto h = std::make_shared<KMKHeatMap>();
  h->mRadius = radius;
  h->mData = std::move(nodes);
  return h;
}

TEST(HeatMapService, TileWidthsAndKernel) {
  for (int z = 3; z <= 19; ++z) EXPECT_EQ(KMHeatMapService::tileWidth(z), std::exp2(26 - z)) << z;
  EXPECT_EQ(*KMHeatMapService::tileWidth(3), 8388608);
  EXPECT_EQ(*KMHeatMapService::tileWidth(19), 128);
  EXPECT_FALSE(KMHeatMapService::tileWidth(2));
  EXPECT_FALSE(KMHeatMapService::tileWidth(20));

  auto k = KMHeatMapService::generateNewKernelWithRadius_andSd(10, 10 / 3.0);
  ASSERT_EQ(k.size(), 21u);
  EXPECT_EQ(k[10], 1.0);  // not normalised
  double sd = 10 / 3.0;
  for (int i = 0; i <= 20; ++i) EXPECT_DOUBLE_EQ(k[i], std::exp(-(i - 10.0) * (i - 10.0) / (2 * sd * sd)));
}

TEST(HeatMapService, MaximaPerZoom) {
  // All at one place: every zoom's maximum is the sum.
  std::vector<std::shared_ptr<KMKHeatMapNode>> one = {At(5, 5, 1), At(5, 5, 2), At(5, 5, 3)};
  auto m = KMHeatMapService::getMaxIntensities(one, KMHeatMapService::getBounds(one), 10);
  ASSERT_EQ(m.size(), 19u);
  for (double v : m) EXPECT_EQ(v, 6);
  // Extent 256000 at radius 10: zoom 5 has 256 buckets (1000 units each),
  // zoom 6 has 512 (500 units): points 600 apart share a bucket at 5 only.
  std::vector<std::shared_ptr<KMKHeatMapNode>> two = {At(0, 0, 2), At(600, 0, 3), At(256000, 0, 1)};
  auto b = KMHeatMapService::getBounds(two);
  EXPECT_EQ(b.northEast.longitude, 256000);
  EXPECT_EQ(b.southWest.longitude, 0);
  m = KMHeatMapService::getMaxIntensities(two, b, 10);
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(m[i], 5) << i;
  for (int i = 6; i <= 18; ++i) EXPECT_EQ(m[i], 3) << i;
  auto empty = KMHeatMapService::getBounds({});
  EXPECT_EQ(empty.northEast.latitude + empty.northEast.longitude + empty.southWest.latitude, 0);
}

TEST(QuadTree, InsertSplitAndQuery) {
  KMPointQuadTree tree({{100, 100}, {0, 0}});
  EXPECT_FALSE(tree.insert(At(101, 50)));
  EXPECT_TRUE(tree.insert(At(100, 100)));  // edges inside
  for (int i = 0; i < 200; ++i) EXPECT_TRUE(tree.insert(At(i % 100, (i * 7) % 100)));
  auto all = tree.pointsInBound({{100, 100}, {0, 0}});
  EXPECT_EQ(all.size(), 201u);
  auto part = tree.pointsInBound({{50.5, 50.5}, {0, 0}});
  size_t expected = 0;
  for (int i = 0; i < 200; ++i) expected += (i % 100) <= 50 && ((i * 7) % 100) <= 50;
  EXPECT_EQ(part.size(), expected);
  EXPECT_TRUE(tree.pointsInBound({{300, 300}, {200, 200}}).empty());
  // Strict overlap: touching bounds do not meet.
  EXPECT_FALSE(KMPointQuadTree::isBounds_intersectsWith({{10, 10}, {0, 0}}, {{20, 20}, {10, 10}}));
  EXPECT_TRUE(KMPointQuadTree::isBounds_intersectsWith({{10, 10}, {0, 0}}, {{20, 20}, {9, 9}}));
}

class TileService : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = KMHeatMapService::create();
    observation_ = KMKNotificationCenter::sharedInstance().defaultCenter()->addObserverForName(
        KMKNotificationHeatMapUpdate, service_.get(), [this](const auto&) { ++updates_; });
  }
  void TearDown() override {
    if (!service_) return;
    KMKNotificationCenter::sharedInstance().defaultCenter()->removeObserver(observation_);
    Drain();
  }
  void Drain() {
    DispatchQueue::globalQueue()->drain();
    service_->serialQueue()->drain();
    DispatchQueue::mainQueue()->drain();
  }
  void Build(std::shared_ptr<KMKHeatMap> data) {
    service_->setHeatMapDataInfo(std::move(data));
    service_->initHeatMapData();
    Drain();
    ASSERT_TRUE(service_->isDataBuildSuccess());
  }
  std::shared_ptr<KMHeatMapService> service_;
  std::shared_ptr<platform::foundation::Observation> observation_;
  int updates_ = 0;
};

TEST_F(TileService, TileMadeOnceWithItsColours) {
  const int z = 10, x = 100, y = 50;
  const double w = 65536;
  // One point in the middle of tile (100, 50): its pixel is the maximum.
  auto data = Data({At((x + 0.5) * w, (y + 0.5) * w, 2)});
  Build(data);
  updates_ = 0;
  EXPECT_FALSE(service_->getTileWithX_withY_withZoom(x, y, z));
  EXPECT_EQ(service_->processState(x, y, z), 0);
  EXPECT_FALSE(service_->getTileWithX_withY_withZoom(x, y, z));  // no second job
  Drain();
  EXPECT_EQ(updates_, 1);
  EXPECT_EQ(service_->processState(x, y, z), 1);
  auto tile = service_->getTileWithX_withY_withZoom(x, y, z);
  ASSERT_TRUE(tile);
  EXPECT_TRUE(service_->isTileExist());
  ASSERT_EQ(tile->colorData.size(), 256u * 256u);
  KMColorMap map = data->mGradient->generateColorMap(data->mOpacity);
  EXPECT_EQ(tile->colorData[128 * 256 + 128], map[999]);
  EXPECT_EQ(tile->colorData[0], map[0]);
  EXPECT_EQ(tile->colorData[128 * 256 + 128 + 11], map[0]);  // beyond the radius
  EXPECT_NE(tile->colorData[128 * 256 + 133], map[0]);
  // Symmetric about the point, rows and columns alike.
  EXPECT_EQ(tile->colorData[128 * 256 + 123], tile->colorData[123 * 256 + 128]);
  EXPECT_EQ(tile->colorData[128 * 256 + 123], tile->colorData[128 * 256 + 133]);

  // Handed over: gone from the cache and not made again until a clean.
  EXPECT_TRUE(service_->takeTileWithX_withY_withZoom(x, y, z));
  EXPECT_FALSE(service_->getTileWithX_withY_withZoom(x, y, z));
  Drain();
  EXPECT_EQ(updates_, 1);
  EXPECT_FALSE(service_->getTileWithX_withY_withZoom(x, y, z));
  service_->heatMapNeedClean();
  EXPECT_FALSE(service_->getTileWithX_withY_withZoom(x, y, z));
  Drain();
  EXPECT_EQ(updates_, 2);
  EXPECT_TRUE(service_->getTileWithX_withY_withZoom(x, y, z));
}

// A service going with tiles still queued waits for them and runs no other
// main-thread work meanwhile (its owner is in the middle of its own
// teardown).
TEST_F(TileService, TeardownWaitsForQueuedTilesWithoutRunningTheMainLoop) {
  Build(Data({At(1000, 1000), At(5000, 5000)}));
  bool served = false;
  std::atomic<int> made{0};
  for (int t = 0; t < 4; ++t) service_->getTileWithX_withY_withZoom(7 + t % 2, 7 + t / 2, 19);
  service_->serialQueue()->async([&] { ++made; });
  platform::foundation::RunLoop::main().post([&] { served = true; });
  KMKNotificationCenter::sharedInstance().defaultCenter()->removeObserver(observation_);
  observation_.reset();
  service_.reset();
  EXPECT_EQ(made.load(), 1) << "the queued tiles were not waited for";
  EXPECT_FALSE(served) << "the main run loop ran inside the teardown";
  platform::foundation::RunLoop::main().runUntilIdle();
  EXPECT_TRUE(served);
}

TEST_F(TileService, NoTileOutsideTheDataOrTheZoomRange) {
  Build(Data({At(1000, 1000), At(5000, 5000)}));
  const int cases[][3] = {{-1, 0, 19}, {0, -1, 19}, {0, 0, 20}, {0, 0, 2}, {500, 500, 19}};
  for (const auto& c : cases) EXPECT_FALSE(service_->getTileWithX_withY_withZoom(c[0], c[1], c[2]));
  Drain();
  for (const auto& c : cases) {
    EXPECT_EQ(service_->processState(c[0], c[1], c[2]), 1);
    EXPECT_FALSE(service_->getTileWithX_withY_withZoom(c[0], c[1], c[2]));
  }
  // The tile holding the points is made.
  EXPECT_FALSE(service_->getTileWithX_withY_withZoom(7, 7, 19));
  Drain();
  EXPECT_TRUE(service_->getTileWithX_withY_withZoom(7, 7, 19));
}

TEST_F(TileService, NoDataServesNothing) {
  service_->setHeatMapDataInfo(Data({}));
  service_->initHeatMapData();
  Drain();
  EXPECT_FALSE(service_->isDataBuildSuccess());
  EXPECT_FALSE(service_->getTileWithX_withY_withZoom(0, 0, 10));
  EXPECT_FALSE(service_->processState(0, 0, 10));
}

TEST_F(TileService, DataClearedAndReplacedWhileTilesAreMadeAndTheTreeFilled) {
  const double w = 128;  // zoom 19
  std::vector<std::shared_ptr<KMKHeatMapNode>> nodes;
  for (int i = 0; i < 3000; ++i) nodes.push_back(At((i % 40) * 50.0, (i / 40) * 30.0, 1 + i % 3));
  for (int round = 0; round < 6; ++round) {
    Build(Data(nodes, 10 + round));
    for (int t = 0; t < 6; ++t) service_->getTileWithX_withY_withZoom(t, t, 19);
    // Replaced while those tiles are made; then cleared while the new tree
    // is filled; then built again.
    service_->setHeatMapDataInfo(Data(nodes, 20));
    service_->initHeatMapData();
    service_->clearHeatMapData();
    EXPECT_FALSE(service_->getTileWithX_withY_withZoom(0, 0, 19));
    service_->setHeatMapDataInfo(Data(nodes, 30));
    service_->initHeatMapData();
    // Tiles are made only once the new tree is filled (on a global queue)
    // and announced (on the main queue): wait for that, however the threads
    // ran meanwhile.
    EXPECT_FALSE(service_->isDataBuildSuccess());
    const int announced = updates_;
    DispatchQueue::globalQueue()->drain();
    DispatchQueue::mainQueue()->drain();
    ASSERT_TRUE(service_->isDataBuildSuccess());
    EXPECT_EQ(updates_, announced + 1);
    // The callback reads the cache while the serial queue writes it.
    for (int t = 0; t < 6; ++t) service_->getTileWithX_withY_withZoom(t, t, 19);
    for (int t = 0; t < 6; ++t) service_->getTileFromCahce("0#0#19");
    Drain();
    // Only tiles of the last build are served.
    for (int t = 0; t < 6; ++t) {
      auto tile = service_->getTileWithX_withY_withZoom(t, t, 19);
      if (t * w < 40 * 50.0) {
        EXPECT_TRUE(tile) << t;
      }
    }
  }
}

}  // namespace
