// Heat-map tiles as the engine receives them: made on the service's real
// queues, handed over through the tile callback, their bytes written as PNG
// and checked against a tile the test works out itself (binning, the
// Gaussian product of each point, the colour-map index, premultiplied bytes)
// and against pictures kept in the repository.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/sdk/src/overlay/KMHeatMapOverlay.h"
#include "platform/foundation/dispatch.h"
#include "platform/gl/image.h"
#include "tests/support/render_compare.h"

namespace {

using _kestu_vi::CVBundle;
using _kestu_vi::CVString;
using platform::foundation::DispatchQueue;

// Zoom 10: tiles of 65536 map units; at radius 20 the grid has 296 cells of
// exactly 256 map units, one a pixel, and the pad is 20 pixels.
constexpr int kZoom = 10, kX = 100, kY = 50, kRadius = 20;
constexpr double kW = 65536, kCell = 256;
constexpr int kSide = 256;
// Channels may differ by this much from the worked-out tile: a blurred value
// on the edge of two colour-map entries may fall either way with another
// order of additions.
constexpr int kTolerance = 2;

struct Point {
  int px, py;  // pixel of tile (kX, kY), west to east and north to south
  double intensity;
};

std::shared_ptr<KMKHeatMapNode> Node(const Point& p) {
  auto n = std::make_shared<KMKHeatMapNode>();
  // Map units: x east, y north; the middle of the pixel.
  n->pt = {(kY + 1) * kW - (p.py + 0.5) * kCell, kX * kW + (p.px + 0.5) * kCell};
  n->intensity = p.intensity;
  return n;
}

// The tile's bytes as the test expects them.
platform::gl::RGBAImage Expected(const std::vector<Point>& points, const KMColorMap& map, double max) {
  const double sd = kRadius / 3.0;
  auto k = [&](int d) { return std::abs(d) > kRadius ? 0.0 : std::exp(-(d * d) / (2 * sd * sd)); };
  platform::gl::RGBAImage img;
  img.width = img.height = kSide;
  for (int j = 0; j < kSide; ++j) {
    for (int i = 0; i < kSide; ++i) {
      double v = 0;
      for (const Point& p : points) v += p.intensity * k(i - p.px) * k(j - p.py);
      int index = v > 0 ? std::min(999, static_cast<int>(std::floor(v * (999 / max)))) : 0;
      const KMColorMapEntry& c = map[index];
      int r = static_cast<int>(c[0] * 255), g = static_cast<int>(c[1] * 255), b = static_cast<int>(c[2] * 255),
          a = static_cast<int>(c[3] * 255);
      for (int byte : {r * a / 255, g * a / 255, b * a / 255, a}) img.pixels.push_back(static_cast<uint8_t>(byte));
    }
  }
  return img;
}

// Pixels off by more than kTolerance in a channel.
int Differing(const platform::gl::RGBAImage& a, const platform::gl::RGBAImage& b) {
  int n = 0;
  for (size_t i = 0; i < a.pixels.size(); i += 4) {
    bool off = false;
    for (int c = 0; c < 4; ++c) off = off || std::abs(a.pixels[i + c] - b.pixels[i + c]) > kTolerance;
    n += off;
  }
  return n;
}

class TilePicture : public ::testing::Test {
 protected:
  void TearDown() override {
    KMHeatMapOverlay::removeObserverLayers();
    Drain();
  }
  void Drain() {
    DispatchQueue::globalQueue()->drain();
    if (overlay_) overlay_->heatMapService()->serialQueue()->drain();
    DispatchQueue::mainQueue()->drain();
  }
  // The tile of (kX, kY, kZoom) of a heat map of `points`, asked for through
  // the engine callback until it is handed over.
  platform::gl::RGBAImage Tile(const std::vector<Point>& points) {
    overlay_ = KMHeatMapOverlay::initWithMapView(nullptr);
    overlay_->setUHeatMaplayerID(0x46);
    data_ = std::make_shared<KMKHeatMap>();
    data_->mRadius = kRadius;
    std::vector<std::shared_ptr<KMKHeatMapNode>> nodes;
    for (const Point& p : points) nodes.push_back(Node(p));
    data_->mData = std::move(nodes);
    overlay_->heatMapService()->setHeatMapDataInfo(data_);
    overlay_->heatMapService()->initHeatMapData();
    Drain();
    platform::gl::RGBAImage img;
    for (int ask = 0; ask < 2 && img.empty(); ++ask) {
      CVBundle request, answer;
      request.SetInt(CVString("x"), kX);
      request.SetInt(CVString("y"), kY);
      request.SetInt(CVString("zoom"), kZoom);
      if (KMHeatMapTileCallback(&answer, reinterpret_cast<void*>(uintptr_t{0x46}), nullptr, &request)) {
        auto* bytes = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(answer.GetHandle(CVString("image_data"))));
        img.width = answer.GetInt(CVString("image_width"));
        img.height = answer.GetInt(CVString("image_height"));
        img.pixels.assign(bytes, bytes + img.width * img.height * 4);
        _kestu_vi::CVMem::Deallocate(bytes);  // the layer's to free
      }
      Drain();
    }
    return img;
  }
  KMColorMap ColourMap() const { return data_->mGradient->generateColorMap(data_->mOpacity); }
  double Max() const { return overlay_->heatMapService()->maxIntensities()[kZoom - 1]; }
  // The bytes as they were handed over (premultiplied), for people to look at.
  void Write(const platform::gl::RGBAImage& img, const std::string& name) {
    const char* out = std::getenv("FQ_RENDER_OUT");
    platform::gl::writePNG(img, std::string(out ? out : ::testing::TempDir().c_str()) + "/" + name + ".png");
  }
  std::shared_ptr<KMHeatMapOverlay> overlay_;
  std::shared_ptr<KMKHeatMap> data_;
};

uint32_t Bytes(const platform::gl::RGBAImage& img, int x, int y) { return img.pixel(x, y); }

TEST_F(TilePicture, LonePointTakesTheTopColourAndASymmetricBlur) {
  const std::vector<Point> points = {{128, 128, 5}};
  auto img = Tile(points);
  ASSERT_FALSE(img.empty());
  ASSERT_EQ(img.width, 256);
  Write(img, "heatmap-tile-lone");
  const KMColorMap map = ColourMap();
  EXPECT_EQ(Max(), 5);  // the lone point's weight
  // At the point: entry 999 (between green and red at 0.6 opacity).
  const KMColorMapEntry& top = map[999];
  const int a = static_cast<int>(top[3] * 255);
  const uint32_t want = (static_cast<uint32_t>(static_cast<int>(top[0] * 255) * a / 255) << 24) |
                        (static_cast<uint32_t>(static_cast<int>(top[1] * 255) * a / 255) << 16) |
                        (static_cast<uint32_t>(static_cast<int>(top[2] * 255) * a / 255) << 8) | static_cast<uint32_t>(a);
  EXPECT_EQ(Bytes(img, 128, 128), want);
  EXPECT_EQ(a, 153);
  // Beyond the radius and in the corners: entry 0, four zero bytes.
  EXPECT_EQ(Bytes(img, 128 + kRadius + 1, 128), 0u);
  EXPECT_EQ(Bytes(img, 0, 0), 0u);
  EXPECT_EQ(Bytes(img, 255, 255), 0u);
  EXPECT_NE(Bytes(img, 128 + kRadius - 5, 128), 0u);
  // The kernel is symmetric: the same bytes on every side at every distance
  // and along both diagonals.
  for (int d = 1; d <= kRadius; ++d) {
    const uint32_t east = Bytes(img, 128 + d, 128);
    EXPECT_EQ(Bytes(img, 128 - d, 128), east) << d;
    EXPECT_EQ(Bytes(img, 128, 128 + d), east) << d;
    EXPECT_EQ(Bytes(img, 128, 128 - d), east) << d;
    EXPECT_EQ(Bytes(img, 128 + d, 128 + d), Bytes(img, 128 - d, 128 - d)) << d;
    EXPECT_EQ(Bytes(img, 128 + d, 128 - d), Bytes(img, 128 - d, 128 + d)) << d;
  }
  EXPECT_EQ(Differing(img, Expected(points, map, Max())), 0);
  EXPECT_TRUE(fqtest::MatchesReference(img, "tests/map/sdk/overlay/reference/heatmap-tile-lone.png", kTolerance, 0));
}

TEST_F(TilePicture, OverlappingPointsAndOneFromTheNeighbouringTile) {
  // Two points whose blurs meet, a light one in the south-east, and one 8
  // pixels west of the tile whose blur reaches 12 pixels into it.
  const std::vector<Point> points = {{100, 90, 3}, {112, 96, 2}, {200, 210, 1}, {-8, 40, 3}};
  auto img = Tile(points);
  ASSERT_FALSE(img.empty());
  Write(img, "heatmap-tile-points");
  const KMColorMap map = ColourMap();
  EXPECT_EQ(Max(), 3);  // the heaviest bucket at zoom 10: the points fall apart
  const auto expected = Expected(points, map, Max());
  EXPECT_EQ(Differing(img, expected), 0);
  // The neighbour's point shows at the west edge and ends within its radius.
  EXPECT_NE(Bytes(img, 0, 40), 0u);
  EXPECT_NE(Bytes(img, 11, 40), 0u);
  EXPECT_EQ(Bytes(img, 13, 40), 0u);
  // Where the two blurs meet the colour is neither's alone: they add.
  EXPECT_NE(Bytes(img, 106, 93), Expected({points[0]}, map, Max()).pixel(106, 93));
  EXPECT_NE(Bytes(img, 106, 93), Expected({points[1]}, map, Max()).pixel(106, 93));
  EXPECT_TRUE(fqtest::MatchesReference(img, "tests/map/sdk/overlay/reference/heatmap-tile-points.png", kTolerance, 0));
}

}  // namespace
