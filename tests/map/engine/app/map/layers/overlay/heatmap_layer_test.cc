// The server's heat map: loading from level 11 on, five units per cycle,
// images drawn without their texture padding, and units of another kind
// repeated n x n times when shown deeper than their own level.
#include "map/engine/dev/src/app/map/layers/overlay/HeatmapLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/map/engine/app/map/layers/basemap/fake_engine.h"
#include "tests/map/engine/app/map/layers/map_gl_fixture.h"
#include "tests/map/engine/app/map/layers/overlay/layer_frames.h"
#include "tests/support/render_compare.h"

namespace fqtest {
namespace {

using namespace _kestu_framework;

constexpr uint32_t kRed = 0xE02020FFu;

// A unit of `kind` at data level `dataLevel` over (left, 0)..(left + size,
// size) holding one image layer: a w x h image at (0, 0), red where
// column < redColumns, transparent elsewhere.
CKVDBEntiy* ImageUnit(uint32_t kind, int dataLevel, int left, int size, uint32_t w, uint32_t h,
                      uint32_t redColumns) {
  auto* e = new CKVDBEntiy;
  e->m_id.m_nDataKind = kind;
  e->m_id.m_cLevel = static_cast<int8_t>(dataLevel);
  e->m_id.m_cDataLevel = static_cast<int8_t>(dataLevel);
  e->m_id.m_nBlock[0] = left;
  e->m_id.m_rcBound.Set(left, size, left + size, 0);
  CKVDBGeoLayer images;
  images.m_nType = 9;
  CKVDBGeoImage img;
  const uint32_t bytes = w * h * 4;
  auto* px = static_cast<unsigned char*>(_kestu_vi::CVMem::Allocate(bytes, __FILE__, __LINE__));
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      unsigned char* p = px + (y * w + x) * 4;
      const bool red = x < redColumns;
      p[0] = red ? 0xE0 : 0;
      p[1] = red ? 0x20 : 0;
      p[2] = red ? 0x20 : 0;
      p[3] = red ? 0xFF : 0;
    }
  }
  img.SetImage(px, bytes, w, h, 32);
  images.AddObjectCopy(9, 1, &img);
  CKVDBGeoLayer road;  // not an image: stays an empty object
  road.m_nType = 4;
  e->AddLayerCopy(&road);
  e->AddLayerCopy(&images);
  return e;
}

bool IsRed(uint32_t p) { return (p >> 24) > 0xA0 && ((p >> 8) & 0xFF) < 0x60; }

class HeatmapLayerTest : public MapGLTest {
 protected:
  void SetUp() override {
    MapGLTest::SetUp();
    MakeSurface(256, 256);
    camera_.InitGLState();
    camera_.SetViewport(256, 256);
    layer_ = VNEW(CHeatmapLayer);
    layer_->AddRef();
    layer_->SetDataEngine(&engine_);
    layer_->SetUpdateType(kLayerUpdateOnChange | kLayerUpdateOnSettle, 500);
    layer_->SetCamera(&camera_);
  }
  void TearDown() override {
    layer_->Release();
    MapGLTest::TearDown();
  }
  void SetStatus(float level, double cx, double cy) { SquareStatus(status_, level, cx, cy, 4000); }
  platform::gl::RGBAImage DrawFrame() { return DrawLayerFrame(camera_, *layer_, status_, *surface_, 256, this); }
  // Red runs along the pixel row y.
  static int RedRuns(const platform::gl::RGBAImage& img, int y) {
    int runs = 0;
    bool in = false;
    for (int x = 0; x < img.width; ++x) {
      const bool red = IsRed(img.pixel(x, y));
      if (red && !in) ++runs;
      in = red;
    }
    return runs;
  }

  FakeEngine engine_;
  CMapCamera camera_;
  CHeatmapLayer* layer_ = nullptr;
  CMapStatus status_;
};

TEST_F(HeatmapLayerTest, NothingBelowLevel11AndTheDataStaysForLater) {
  // 256 pixels across at level 11, its image in the bottom left quarter.
  engine_.units.push_back({ImageUnit(kHeatmapDataKind, 11, 0, 32768, 128, 128, 128), true, false});
  SetStatus(10.9f, 16384, 16384);
  EXPECT_EQ(0, layer_->PrepareData(status_));
  EXPECT_TRUE(engine_.fetches.empty());
  SetStatus(11.0f, 16384, 16384);
  EXPECT_EQ(1, layer_->PrepareData(status_));
  EXPECT_EQ(std::vector<int>{1}, engine_.fetches);  // a forced cycle fetches
  EXPECT_EQ(40u, layer_->CacheCapacity());
  EXPECT_EQ(1, RedRuns(DrawFrame(), 192));
  SetStatus(10.9f, 16384, 16384);
  EXPECT_EQ(0, RedRuns(DrawFrame(), 192));
  EXPECT_EQ(1, layer_->DataAt(0)->m_arrUnits.GetSize());
}

TEST_F(HeatmapLayerTest, FiveUnitsPerCycleUntilNothingIsMissing) {
  for (int i = 0; i < 12; ++i)
    engine_.units.push_back({ImageUnit(kHeatmapDataKind, 18, i * 256, 256, 4, 4, 4), false, false});
  SetStatus(12, 1500, 128);
  const int expected[] = {5, 10, 12};
  for (int want : expected) {
    EXPECT_EQ(1, layer_->PrepareData(status_));
    DrawFrame();  // takes the data
    EXPECT_EQ(want, layer_->DataAt(0)->m_arrUnits.GetSize());
    EXPECT_EQ(12 - want, layer_->DataAt(0)->m_arrMissing.GetSize());
  }
  // Cached units are reused, each unit was loaded once; only the first
  // cycle fetched.
  EXPECT_EQ(12, engine_.loads);
  EXPECT_EQ((std::vector<int>{1, 0, 0}), engine_.fetches);
  EXPECT_EQ(0, layer_->PrepareData(status_));
  // ClearData forgets everything and forces the next cycle.
  layer_->ClearData();
  EXPECT_EQ(0, layer_->CacheSize());
  EXPECT_EQ(1, layer_->PrepareData(status_));
  EXPECT_EQ((std::vector<int>{1, 0, 0, 1}), engine_.fetches);
}

// A 100 x 60 image in a 128 x 64 texture fills its own 100 x 60 pixels:
// the padding never shows, the image is not squeezed.
TEST_F(HeatmapLayerTest, PaddedImageFillsItsOwnSize) {
  engine_.units.push_back({ImageUnit(kHeatmapDataKind, 18, 0, 256, 100, 60, 100), true, false});
  SetStatus(18, 128, 128);
  ASSERT_EQ(1, layer_->PrepareData(status_));
  platform::gl::RGBAImage img = DrawFrame();
  EXPECT_TRUE(MatchesReference(img, "tests/map/engine/app/map/layers/overlay/reference/heatmap-padded.png"));
  // Screen rows from the top: the image covers x 0..99 and y 196..255.
  EXPECT_TRUE(IsRed(img.pixel(97, 226))) << std::hex << img.pixel(97, 226);
  EXPECT_TRUE(IsRed(img.pixel(50, 198))) << std::hex << img.pixel(50, 198);
  EXPECT_FALSE(IsRed(img.pixel(103, 226)));
  EXPECT_FALSE(IsRed(img.pixel(50, 193)));
}

// A unit of another kind shown d levels deeper than its own repeats its
// image 2^floor(d) times each way; a heat-map unit is enlarged once.
TEST_F(HeatmapLayerTest, DeeperUnitsOfAnotherKindRepeatTheirImages) {
  struct Case {
    uint32_t kind;
    float level;
    int runs;
    const char* reference;
  } cases[] = {{1, 18.3f, 4, "heatmap-repeat-4.png"},
               {1, 17.5f, 2, "heatmap-repeat-2.png"},
               {kHeatmapDataKind, 18.3f, 1, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    for (auto& h : engine_.units) delete h.entity;
    engine_.units.clear();
    // 128 map units across, a 32 x 32 image with its left half red.
    engine_.units.push_back({ImageUnit(c.kind, 16, 0, 128, 32, 32, 16), true, false});
    layer_->ClearData();
    SetStatus(c.level, 64, 64);
    ASSERT_EQ(1, layer_->PrepareData(status_));
    platform::gl::RGBAImage img = DrawFrame();
    // The row through the bottom copies.
    const int size = static_cast<int>(128 * std::pow(2.0, c.level - 18));
    const int row = 128 + size / 2 - 4;
    EXPECT_EQ(c.runs, RedRuns(img, row));
    if (c.reference) {
      EXPECT_TRUE(MatchesReference(img, std::string("tests/map/engine/app/map/layers/overlay/reference/") + c.reference));
    }
  }
}

// The data thread builds, publishes and trims the cache while the main
// thread draws frames and creates the textures: a unit in use is never
// freed under a frame.
TEST_F(HeatmapLayerTest, DataThreadMeetsFrames) {
  for (int i = 0; i < 80; ++i)
    engine_.units.push_back({ImageUnit(kHeatmapDataKind, 18, i * 256, 256, 8, 8, 4), true, false});
  SetStatus(18, 128, 128);
  // A few units in view at each move.
  CyclesAgainstFrames(*layer_, layer_->Control(), status_, 120, 256, 70, 128, 300, [&] { DrawFrame(); });
  EXPECT_GE(layer_->CacheSize(), 40);
  for (int slot = 0; slot < 3; ++slot) ExpectUnitsInUse(layer_->DataAt(slot)->m_arrUnits);
}

}  // namespace
}  // namespace fqtest
