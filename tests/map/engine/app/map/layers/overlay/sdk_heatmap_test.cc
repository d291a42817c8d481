// The user heat-map layer: tile keys and order, clipping at the world edge,
// levels without tiles, tile images asked of the callback once and drawn
// against a reference, failed answers asked again, the texture budget
// message and ClearTiles; tiles rebuilt on the data thread while frames draw.
#include "map/engine/dev/src/app/map/layers/overlay/SDKHeatMapLayer.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "map/engine/dev/src/app/map/layers/overlay/LayerImage.h"
#include "tests/map/engine/app/map/layers/overlay/overlay_fixture.h"
#include "tests/support/render_compare.h"

namespace fqtest {
namespace {

// The tile callback: a w x h image per tile, premultiplied, its colour from
// the tile's column and row; `refuse` answers nothing.
struct TileSource {
  std::atomic<int> asked{0};
  std::atomic<bool> refuse{false};
  int size = 256;
};
TileSource* g_source = nullptr;

int TileCallback(CVBundle* answer, void*, int* code, CVBundle* request) {
  g_source->asked.fetch_add(1);
  if (g_source->refuse.load() || !code || *code != kHeatMapTileRequest) return 0;
  int x = request->GetInt(CVString("x")), y = request->GetInt(CVString("y"));
  int n = g_source->size;
  auto* px = static_cast<unsigned char*>(_kestu_vi::CVMem::Allocate(n * n * 4, __FILE__, __LINE__));
  const unsigned char colors[4][4] = {{200, 0, 0, 200}, {0, 128, 0, 128}, {0, 0, 255, 255}, {100, 100, 0, 128}};
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      // A darker band along the image's first rows marks its top.
      int k = ((x + y) & 3);
      unsigned char* p = px + (r * n + c) * 4;
      std::memcpy(p, colors[k], 4);
      if (r < n / 8) p[0] = p[1] = p[2] = 0;
    }
  answer->SetHandle(CVString("image_data"), reinterpret_cast<uintptr_t>(px));
  answer->SetInt(CVString("image_width"), n);
  answer->SetInt(CVString("image_height"), n);
  return 1;
}

class UserHeatMap : public MapGLTest {
 protected:
  void SetUp() override {
    MapGLTest::SetUp();
    g_source = &source_;
    control_ = VNEW(MessageRecorder);
    layer_ = VNEW(CSDKHeatMapLayer);
    layer_->SetMapControl(control_);
    layer_->SetContext(reinterpret_cast<void*>(&TileCallback));
    layer_->SetUpdateType(kLayerUpdateOnChange, 0);
  }
  void TearDown() override {
    VDELETE(layer_);
    VDELETE(control_);
    g_source = nullptr;
    MapGLTest::TearDown();
  }
  std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    for (int i = 0; i < layer_->TileCount(); ++i) {
      CVString k = layer_->TileKey(i);
      std::string s;
      for (int j = 0; j < k.GetLength(); ++j) s += static_cast<char>(k.GetBuffer()[j]);
      keys.push_back(s);
    }
    return keys;
  }
  int Textures() {
    int t = 0;
    layer_->GetRecordCounts(&t, nullptr, nullptr);
    return t;
  }
  TileSource source_;
  MessageRecorder* control_ = nullptr;
  CSDKHeatMapLayer* layer_ = nullptr;
};

TEST_F(UserHeatMap, TilesOfTheViewInRowOrderClippedAtTheWorldEdge) {
  layer_->BuildTiles(18, _kestu_vi::CVRect(0, 300, 600, 0));
  EXPECT_EQ((std::vector<std::string>{"0_0_18", "1_0_18", "2_0_18", "0_1_18", "1_1_18", "2_1_18"}), Keys());
  // Partly left of the world: the first column is the world's first.
  layer_->BuildTiles(3, _kestu_vi::CVRect(-40000000, 100, -30000000, 0));
  EXPECT_EQ((std::vector<std::string>{"-4_0_3"}), Keys());
  // Wholly outside, or empty: the previous tiles stay.
  layer_->BuildTiles(18, _kestu_vi::CVRect(-40000000, 100, -35000000, 0));
  layer_->BuildTiles(18, _kestu_vi::CVRect(5, 100, 5, 0));
  EXPECT_EQ(1, layer_->TileCount());
  // Level 20 has no tiles; the list is emptied.
  layer_->BuildTiles(20, _kestu_vi::CVRect(0, 300, 600, 0));
  EXPECT_EQ(0, layer_->TileCount());
  EXPECT_EQ(128, CSDKHeatMapLayer::TileSize(19));
  EXPECT_EQ(8388608, CSDKHeatMapLayer::TileSize(3));
  EXPECT_EQ(0, CSDKHeatMapLayer::TileSize(2));
  // A view of more than 5000 tiles keeps the first 5000.
  layer_->BuildTiles(19, _kestu_vi::CVRect(0, 128 * 100, 128 * 100, 0));
  EXPECT_EQ(kHeatMapMaxTiles, layer_->TileCount());
}

// A tile's quad at fractional levels: the map units of a pixel taken as a
// float, the side T / unit in float, the offsets from the centre divided in
// double and then given to GL as floats.
TEST(UserHeatMapQuad, UnitsOfAPixelAreAFloat) {
  struct Case {
    float level;
    int tileLevel;
    int left, bottom;
    double cx, cy;
  } cases[] = {
      {16.3f, 16, 1024 * 37, -1024 * 5, 37000.25, -4999.5},
      {12.7f, 13, 8192 * 301, 8192 * -77, 2466000.0, -630000.0},
      {4.1f, 4, 4194304 * 3, 4194304 * -2, 12000000.5, -8400000.25},
      {18.9f, 19, 128 * 1001, 128 * 4001, 128130.0, 512200.0},
      {15.0f, 15, 2048 * 3, 2048 * 4, 6000.0, 8000.0},
  };
  int differs = 0;
  for (const Case& c : cases) {
    CSDKHeatMapLayerDataModel tile;
    tile.m_nLevel = static_cast<uint32_t>(c.tileLevel);
    tile.m_nTileWidth = tile.m_nTileHeight = 1u << (26 - c.tileLevel);
    tile.m_nLeft = c.left;
    tile.m_nBottom = c.bottom;
    CMapStatus s;
    s.m_fLevel = c.level;
    s.m_dCenterX = c.cx;
    s.m_dCenterY = c.cy;
    float side = 0, dx = 0, dy = 0;
    CSDKHeatMapLayer::TileQuad(tile, s, &side, &dx, &dy);
    const float unit = static_cast<float>(std::pow(2.0, 18.0 - c.level));
    const float wantSide = static_cast<float>(tile.m_nTileWidth) / unit;
    const float wantX = static_cast<float>((c.left - c.cx) / unit);
    const float wantY = static_cast<float>((c.bottom - c.cy) / unit);
    EXPECT_EQ(side, wantSide) << c.level;
    EXPECT_EQ(dx, wantX) << c.level;
    EXPECT_EQ(dy, wantY) << c.level;
    const double exact = std::pow(2.0, 18.0 - c.level);
    differs += static_cast<float>(tile.m_nTileWidth / exact) != wantSide ||
               static_cast<float>((c.left - c.cx) / exact) != wantX || static_cast<float>((c.bottom - c.cy) / exact) != wantY;
  }
  // The table tells a float unit from a double one.
  EXPECT_GT(differs, 0);
}

TEST(LayerImagePixels, StraightAlphaIsClampedAndEmptyImagesGiveNothing) {
  struct Case {
    unsigned char in[4];
    unsigned char out[4];
  } cases[] = {
      {{100, 50, 25, 128}, {199, 99, 49, 128}},
      {{128, 64, 0, 128}, {255, 127, 0, 128}},
      {{7, 8, 9, 0}, {7, 8, 9, 0}},          // alpha 0 stays as it is
      {{200, 10, 90, 100}, {255, 25, 229, 100}},  // a byte above its alpha
  };
  for (auto& c : cases) {
    unsigned char px[4];
    std::memcpy(px, c.in, 4);
    UnpremultiplyRGBA(px, 1, 1);
    EXPECT_EQ(0, std::memcmp(px, c.out, 4)) << int(px[0]) << " " << int(px[1]) << " " << int(px[2]);
  }
  uint32_t tw = 0, th = 0;
  EXPECT_EQ(1, TextureSizeFor(nullptr, 100, 60, &tw, &th));
  EXPECT_EQ(128u, tw);
  EXPECT_EQ(64u, th);
  EXPECT_EQ(0, TextureSizeFor(nullptr, 0, 60, &tw, &th));
  EXPECT_EQ(0, TextureSizeFor(nullptr, 10, -1, &tw, &th));
  unsigned char one[4] = {1, 2, 3, 4};
  EXPECT_EQ(nullptr, PadRGBA(one, 0, 1, 1, 1));
  EXPECT_EQ(nullptr, PadRGBA(one, 2, 1, 1, 1));
}

TEST_F(UserHeatMap, TileImagesAreAskedOnceAndDrawnTopRowAtTheTop) {
  MakeSurface(512, 256);
  CMapStatus s = StatusOver(18, 256, 128, 512, 256);
  ASSERT_EQ(1, layer_->PrepareData(s));
  BeginPixelFrame(512, 256);
  layer_->Draw(s, 0);
  EXPECT_EQ(2, source_.asked.load());  // two tiles of 256 across, one row
  EXPECT_EQ(2, Textures());
  platform::gl::RGBAImage img = surface_->readPixels();
  EXPECT_TRUE(MatchesReference(img, "tests/map/engine/app/map/layers/overlay/reference/user-heatmap.png"));
  // Row 0 of the picture is its top: the image's dark band is there.
  EXPECT_LT(img.pixel(128, 4) >> 24, 0x80u);
  EXPECT_GT(img.pixel(128, 200) >> 24, 0xF0u);
  // The next frame finds the textures.
  BeginPixelFrame(512, 256);
  layer_->Draw(s, 0);
  EXPECT_EQ(2, source_.asked.load());
  EXPECT_EQ(0, control_->Count(999, 0));
}

TEST_F(UserHeatMap, RefusedTilesAreAskedAgainAtTheNextFrame) {
  MakeSurface(64, 64);
  source_.refuse = true;
  CMapStatus s = StatusOver(18, 128, 128, 64, 64);
  layer_->PrepareData(s);
  layer_->Draw(s, 0);
  layer_->Draw(s, 0);
  EXPECT_EQ(2, source_.asked.load());
  EXPECT_EQ(0, Textures());
  source_.refuse = false;
  layer_->Draw(s, 0);
  layer_->Draw(s, 0);
  EXPECT_EQ(3, source_.asked.load());
  EXPECT_EQ(1, Textures());
  // Hidden: nothing is drawn or asked.
  layer_->SetShow(0);
  EXPECT_EQ(0, layer_->Draw(s, 0));
}

TEST_F(UserHeatMap, MoreTexturesThanTheScreenNeedsAskForCleaningAndClearTilesEmpties) {
  MakeSurface(64, 64);
  source_.size = 4;
  // 1024 x 768 pixels allow 24 x 5 = 120 textures: 10 x 12 tiles are within.
  CMapStatus s = StatusOver(18, 0, 0, 1024, 768);
  SetMapRect(s, 0, 0, 10 * 256, 12 * 256);
  layer_->PrepareData(s);
  layer_->Draw(s, 0);
  EXPECT_EQ(120, Textures());
  EXPECT_EQ(0, control_->Count(999, 0));
  SetMapRect(s, 0, 0, 11 * 256, 11 * 256);
  layer_->PrepareData(s);
  layer_->Draw(s, 0);
  EXPECT_EQ(131, Textures());  // the new column's 11 tiles join the 120
  EXPECT_EQ(1, control_->Count(999, 0));
  layer_->ClearTiles();
  EXPECT_EQ(0, Textures());
  EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(UserHeatMap, TilesRebuiltOnTheDataThreadWhileFramesDraw) {
  MakeSurface(64, 64);
  source_.size = 4;
  std::atomic<bool> stop{false};
  std::thread data([&] {
    for (int i = 0; !stop.load() && i < 300; ++i) {
      CMapStatus s = StatusOver(16 + (i % 3), 1000.0 * (i % 7), 500, 64, 64);
      layer_->PrepareData(s);
    }
  });
  CMapStatus s = StatusOver(17, 0, 0, 64, 64);
  for (int i = 0; i < 200; ++i) layer_->Draw(s, 0);
  stop = true;
  data.join();
  layer_->ClearData();
  EXPECT_EQ(0, layer_->TileCount());
}

}  // namespace
}  // namespace fqtest
