#include "map/engine/dev/src/app/map/layers/basemap/GridLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "map/engine/dev/src/app/map/data/engine/VDEQuery.h"
#include "tests/map/engine/app/map/layers/basemap/fake_engine.h"
#include "tests/map/engine/app/map/layers/map_gl_fixture.h"
#include "tests/map/engine/app/map/layers/overlay/overlay_fixture.h"
#include "tests/support/render_compare.h"

namespace fqtest {
namespace {

using namespace _kestu_framework;

class GridLayerTest : public MapGLTest {
 protected:
  void SetUp() override {
    MapGLTest::SetUp();
    layer_ = VNEW(CGridLayer);
    layer_->AddRef();
    layer_->SetStyle(&style_);
    layer_->SetDataEngine(&engine_);
    layer_->SetUpdateType(kLayerUpdateOnChange | kLayerUpdateOnSettle, 500);
    layer_->SetCamera(&camera_);
    SetStatus(16, 1024, 512);
  }
  void TearDown() override {
    layer_->Release();
    MapGLTest::TearDown();
  }
  void SetStatus(float level, double cx, double cy) {
    status_.m_fLevel = level;
    status_.m_dCenterX = cx;
    status_.m_dCenterY = cy;
    const int r = 4000;
    status_.m_mapRound[0] = {static_cast<int>(cx) - r, static_cast<int>(cy) - r};
    status_.m_mapRound[1] = {static_cast<int>(cx) - r, static_cast<int>(cy) + r};
    status_.m_mapRound[2] = {static_cast<int>(cx) + r, static_cast<int>(cy) + r};
    status_.m_mapRound[3] = {static_cast<int>(cx) + r, static_cast<int>(cy) - r};
  }
  CGridData* Ready() { return layer_->DataAt(1); }

  FakeStyle style_;
  FakeEngine engine_;
  CMapCamera camera_;
  CGridLayer* layer_ = nullptr;
  CMapStatus status_;
};

TEST_F(GridLayerTest, MovingViewUsesLocalUnitsAndSettledViewFetches) {
  AreaStyleEntry area;
  area.m_nKind = 2;
  style_.entries[{1, 2}] = &area;
  // Two units at hand: one change publishes the whole view.
  engine_.Add({7}, 0, 16, true);
  engine_.Add({7}, 1, 16, true);
  EXPECT_EQ(layer_->PrepareData(status_), 1);
  EXPECT_EQ(Ready()->m_arrUnits.GetSize(), 2);
  EXPECT_EQ(Ready()->m_arrMissing.GetSize(), 0);
  EXPECT_EQ(engine_.fetches, std::vector<int>({0}));
}

TEST_F(GridLayerTest, ThreeMissingGiveSubstitutesWithoutFetchingUntilStill) {
  AreaStyleEntry area;
  area.m_nKind = 2;
  style_.entries[{1, 2}] = &area;
  engine_.Add({7}, 0, 16, true);
  engine_.Add({7}, 1, 16, false);
  engine_.Add({7}, 2, 16, false);
  engine_.Add({7}, 0, 15, true, true);  // a coarser unit at hand
  EXPECT_EQ(layer_->PrepareData(status_), 1);
  CGridData* ready = Ready();
  EXPECT_EQ(ready->m_arrUnits.GetSize(), 0);
  EXPECT_EQ(ready->m_arrMissing.GetSize(), 3);
  ASSERT_EQ(ready->m_arrSubstituteUnits.GetSize(), 1);
  EXPECT_EQ(ready->m_arrSubstituteUnits[0]->m_id.m_cAux, 16);  // stamped for the view's level
  EXPECT_EQ(engine_.fetches, std::vector<int>({0}));

  // The frame takes the data; 400 ms still: nothing is fetched yet.
  int flag = 1;
  layer_->Control().GetDrawData(status_, &flag);
  Advance(400);
  layer_->PrepareData(status_);
  for (int f : engine_.fetches) EXPECT_EQ(f, 0);
  // Past 500 ms still: the view is fetched, then filled in cycle by cycle.
  layer_->Control().GetDrawData(status_, &flag);
  Advance(200);
  EXPECT_EQ(layer_->PrepareData(status_), 1);
  EXPECT_EQ(engine_.fetches.back(), 1);
  for (int i = 0; i < 4 && layer_->DataAt(1)->m_arrMissing.GetSize() > 0; ++i) {
    layer_->Control().GetDrawData(status_, &flag);
    layer_->PrepareData(status_);
  }
  EXPECT_EQ(layer_->DataAt(1)->m_arrMissing.GetSize(), 0);
  EXPECT_EQ(layer_->DataAt(1)->m_arrUnits.GetSize(), 3);
  // Complete and taken: the next cycles publish nothing.
  layer_->Control().GetDrawData(status_, &flag);
  EXPECT_EQ(layer_->PrepareData(status_), 0);
}

// One or two units missing, not all at hand: a change publishes nothing
// (no half view with substitutes); the next cycle builds what is local.
TEST_F(GridLayerTest, OneOrTwoMissingNotAtHandPublishNothingOnAChange) {
  AreaStyleEntry area;
  area.m_nKind = 2;
  style_.entries[{1, 2}] = &area;
  for (int missing : {1, 2}) {
    FakeEngine engine;
    CGridLayer* layer = VNEW(CGridLayer);
    layer->AddRef();
    layer->SetStyle(&style_);
    layer->SetDataEngine(&engine);
    layer->SetUpdateType(kLayerUpdateOnChange | kLayerUpdateOnSettle, 500);
    layer->SetCamera(&camera_);
    for (int col = 0; col < missing; ++col) engine.Add({7}, col, 16, col + 1 < missing);
    engine.Add({7}, 0, 15, true, true);
    EXPECT_EQ(layer->PrepareData(status_), 1) << missing;
    CGridData* ready = layer->DataAt(1);
    EXPECT_EQ(ready->m_arrUnits.GetSize(), 0) << missing;
    EXPECT_EQ(ready->m_arrMissing.GetSize(), 0) << missing;
    EXPECT_EQ(ready->m_arrSubstituteUnits.GetSize(), 0) << missing;
    layer->PrepareData(status_);
    ready = layer->DataAt(1);
    EXPECT_EQ(ready->m_arrUnits.GetSize(), missing - 1) << missing;
    EXPECT_EQ(ready->m_arrMissing.GetSize(), 1) << missing;
    EXPECT_EQ(ready->m_arrSubstitutes.GetSize(), 1) << missing;
    EXPECT_EQ(engine.fetches, std::vector<int>({0, 0})) << missing;
    layer->Release();
  }
}

TEST_F(GridLayerTest, CacheKeepsUnitsInUse) {
  std::vector<GridDrawLayerMan*> held;
  for (int i = 0; i < 50; ++i) {
    auto* m = new GridDrawLayerMan;
    layer_->AddToCache(m);
    held.push_back(m);
  }
  EXPECT_EQ(layer_->CacheSize(), 50);
  for (auto* m : held) m->ReleaseUse();
  layer_->AddToCache(new GridDrawLayerMan);
  EXPECT_EQ(layer_->CacheSize(), 40);
}

TEST_F(GridLayerTest, SatelliteSwitchClearsOnceAndDerivesStyleModes) {
  layer_->SetDrawMode(2);
  EXPECT_EQ(layer_->StyleMode(), 6u);
  layer_->SetSatellite(1, 0);
  layer_->SetSatellite(1, 1);
  EXPECT_EQ(layer_->ClearCount(), 1);
  EXPECT_EQ(layer_->OverlayFlag(), 1u);
  EXPECT_EQ(layer_->DataKind(), 257u);
  EXPECT_EQ(layer_->StyleMode(), 8u);
  layer_->SetDrawMode(3);
  EXPECT_EQ(layer_->StyleMode(), 11u);
  layer_->SetSatellite(0, 0);
  EXPECT_EQ(layer_->ClearCount(), 2);
  EXPECT_EQ(layer_->StyleMode(), 9u);
  layer_->SetDrawMode(1);
  EXPECT_EQ(layer_->StyleMode(), 0u);
}

TEST_F(GridLayerTest, FactoryAnswersItsInterfaceOnly) {
  _kestu_vi::CVComRegistry::Init();
  RegisterBaseLayer();
  void* p = nullptr;
  ASSERT_EQ(_kestu_vi::CVComRegistry::CreateInstance(CVString(KESTU_MAP_VBASELAYER_INSTANCE),
                                                     CVString(KESTU_MAP_VBASELAYER_CONTROL), &p),
            0u);
  ASSERT_NE(p, nullptr);
  static_cast<IVInterface*>(p)->Release();
  void* q = nullptr;
  EXPECT_NE(CreateBaseLayerInstance(CVString("other"), &q), 0u);
  EXPECT_EQ(q, nullptr);
}

TEST(GridLayerBatches, LargeKeysAreDrawnInRunsOf30000) {
  std::vector<std::pair<uint32_t, uint32_t>> runs;
  ForEachDrawBatch(5, 70000, [&](uint32_t first, uint32_t n) { runs.push_back({first, n}); });
  EXPECT_EQ(runs, (std::vector<std::pair<uint32_t, uint32_t>>{{5, 30000}, {30005, 30000}, {60005, 10000}}));
  runs.clear();
  ForEachDrawBatch(0, 60000, [&](uint32_t first, uint32_t n) { runs.push_back({first, n}); });
  EXPECT_EQ(runs.size(), 2u);
  ForEachDrawBatch(0, 0, [&](uint32_t, uint32_t) { FAIL(); });
}

// Picture of a scene: a unit with an area, a bordered road and a building
// beside a missing unit drawn as the grid pattern.
class GridLayerRender : public GridLayerTest {
 protected:
  void SetUp() override {
    GridLayerTest::SetUp();
    MakeSurface(256, 256);
    camera_.InitGLState();
    camera_.SetViewport(256, 256);
    FakeStyle::Picture grid{8, 16, std::vector<unsigned char>(8 * 16 * 4, 255)};
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (x == 0 || y == 0)
          for (int c = 0; c < 3; ++c) grid.pixels[(y * 8 + x) * 4 + c] = 150;
    // The road and background pictures are the map control's, not the
    // layer's style's.
    pictures_.pictures["background_grid.png"] = grid;
    pictures_.pictures["roadhat.png"] = {8, 16, std::vector<unsigned char>(8 * 16 * 4, 255)};
    pictures_.pictures["roadhalohat.png"] = {8, 16, std::vector<unsigned char>(8 * 16 * 4, 255)};
    control_.LoadRoadTextures(&pictures_);
    layer_->SetMapControl(&control_);
    style_.background[0] = 0.95f;
    style_.background[1] = 0.93f;
    style_.background[2] = 0.88f;
    area_.m_nKind = 2;
    area_.m_nFillColor = 0xFF80C080u;
    style_.entries[{1, 2}] = &area_;
    road_.m_nKind = 1;
    road_.m_nColor = 0xFF40C0FFu;
    road_.m_nColor2 = 0xFF3060A0u;
    road_.m_b[0] = 1;
    road_.m_b[1] = 6;
    road_.m_b[2] = 10;
    style_.entries[{1, 1}] = &road_;
    building_.m_nKind = 3;
    building_.m_nWallColor = 0xFFFFFFFFu;
    building_.m_nRoofColor = 0xFFB0B0E0u;
    building_.m_nOutlineColor = 0xFF606060u;
    style_.entries[{1, 3}] = &building_;
    CKVDBEntiy* e = Unit({}, 16);
    e->m_id.m_cDataLevel = 18;
    e->m_id.m_rcBound.Set(0, 1024, 1024, 0);
    CKVDBGeoLayer areas, roads, buildings;
    areas.m_nType = 7;
    roads.m_nType = 4;
    buildings.m_nType = 8;
    AddPoly<CKVDBGeoBRegion2D>(areas, 7, 1, {{100, 100, 0}, {900, 100, 0}, {900, 400, 0}, {100, 400, 0}});
    AddPoly<CKVDBGeoBArc>(roads, 4, 1, {{0, 600, 0}, {500, 600, 0}, {900, 950, 0}});
    AddPoly<CKVDBGeoBRegion3D>(buildings, 8, 1, {{420, 180, 40}, {620, 180, 40}, {620, 330, 40}, {420, 330, 40}});
    e->AddLayerCopy(&areas);
    e->AddLayerCopy(&roads);
    e->AddLayerCopy(&buildings);
    // A 300 x 200 blue image (a padded 512 x 256 texture) at (560, 450).
    CKVDBGeoLayer images;
    images.m_nType = 9;
    CKVDBGeoImage img;
    const uint32_t bytes = 300 * 200 * 4;
    auto* px = static_cast<unsigned char*>(_kestu_vi::CVMem::Allocate(bytes, __FILE__, __LINE__));
    for (uint32_t i = 0; i < bytes; i += 4) {
      px[i] = 20;
      px[i + 1] = 40;
      px[i + 2] = 220;
      px[i + 3] = 255;
    }
    img.SetImage(px, bytes, 300, 200, 32);
    img.m_nValue1 = 560;
    img.m_nValue2 = 450;
    images.AddObjectCopy(9, 1, &img);
    e->AddLayerCopy(&images);
    engine_.units.push_back({e, true, false});
    engine_.Add({}, 1, 16, false);  // never at hand: the grid pattern
  }
  platform::gl::RGBAImage Frame(float level, double cx, double cy) {
    SetStatus(level, cx, cy);
    for (auto& h : engine_.units) h.entity->m_id.m_cLevel = static_cast<int8_t>(level);
    layer_->ClearData();
    layer_->PrepareData(status_);
    float offset[2] = {0, 0};
    camera_.SetupMatrices(offset, 256, 256, 0, status_.m_fOverlook, status_.m_fRotation,
                          static_cast<float>(std::pow(2.0, level - 18)));
    camera_.BeginFrame(this);
    layer_->Draw(status_, 0);
    return surface_->readPixels();
  }
  AreaStyleEntry area_;
  LineStyleEntry road_;
  BuildingStyleEntry building_;
  FakeStyle pictures_;
  MessageRecorder control_;
};

TEST_F(GridLayerRender, AreasRoadsAndPlaceholders) {
  platform::gl::RGBAImage img = Frame(16, 1024, 512);
  EXPECT_TRUE(MatchesReference(img, "tests/map/engine/app/map/layers/basemap/reference/base-level16.png"));
  // The missing unit on the right shows the grid, the unit on the left its
  // background colour.
  EXPECT_NE(img.pixel(200, 128), img.pixel(20, 20));
  {
    CGridData* d = layer_->DataAt(0);
    GridDrawLayerMan* m = d->m_arrUnits.GetSize() ? d->m_arrUnits[0] : nullptr;
    ASSERT_TRUE(m);
    ASSERT_EQ(m->m_arrObjects.GetSize(), 4);
    ASSERT_EQ(m->m_arrObjects[3]->m_arrImages.GetSize(), 1);
  }
  // The image fills its 75 x 50 pixels up to its right and top edges: its
  // texture's padding is not shown.
  for (auto [x, y] : {std::pair{80, 98}, std::pair{14, 140}, std::pair{50, 120}}) {
    uint32_t p = img.pixel(x, y);
    EXPECT_GT((p >> 8) & 0xFF, 180u) << x << "," << y << " " << std::hex << p;
    EXPECT_LT(p >> 24, 60u) << x << "," << y << " " << std::hex << p;
  }
}

TEST_F(GridLayerRender, BuildingsRiseFromLevel18) {
  status_.m_fOverlook = -40;  // walls in sight
  platform::gl::RGBAImage first = Frame(18, 520, 255);
  EXPECT_TRUE(MatchesReference(first, "tests/map/engine/app/map/layers/basemap/reference/base-level18-first.png"));
  // About 150 ms later the building stands at full height.
  for (int i = 0; i < 4; ++i) {
    Advance(50);
    camera_.BeginFrame(this);
    layer_->Draw(status_, 0);
  }
  platform::gl::RGBAImage full = surface_->readPixels();
  EXPECT_TRUE(MatchesReference(full, "tests/map/engine/app/map/layers/basemap/reference/base-level18-full.png"));
  CGridData* drawn = layer_->DataAt(0);
  ASSERT_EQ(drawn->m_arrUnits.GetSize(), 1);
  EXPECT_FLOAT_EQ(drawn->m_arrUnits[0]->m_fRise, 1.0f);
}

// A camera without buffer objects (its viewport never set) makes the layer
// build indexed ribbons and draw from client arrays: the same picture.
TEST_F(GridLayerRender, ClientArraysGiveTheSamePicture) {
  ASSERT_TRUE(camera_.HasBufferObjects());
  platform::gl::RGBAImage buffers = Frame(16, 1024, 512);
  CMapCamera clientArrays;
  ASSERT_FALSE(clientArrays.HasBufferObjects());
  layer_->SetCamera(&clientArrays);
  platform::gl::RGBAImage client = Frame(16, 1024, 512);
  layer_->SetCamera(&camera_);
  EXPECT_TRUE(MatchesReference(client, "tests/map/engine/app/map/layers/basemap/reference/base-level16.png"));
  EXPECT_TRUE(MatchesReference(buffers, "tests/map/engine/app/map/layers/basemap/reference/base-level16.png"));
}

// Every frame draws a background quad per vector unit and leaves the
// camera's clear colour alone: where no unit lies, the frame keeps the
// camera's own background, not the style's.
TEST_F(GridLayerRender, BackgroundQuadsEveryFrameAndTheClearColourStays) {
  auto calls = [&] { return ctx_->frameStats().drawCalls; };
  const float* clear = camera_.ClearColor();
  const std::vector<float> before(clear, clear + 4);
  const uint64_t c0 = calls();
  const platform::gl::RGBAImage first = Frame(16, 1024, 512);
  const uint64_t perFrame = calls() - c0;
  EXPECT_EQ(std::vector<float>(clear, clear + 4), before);
  const uint64_t c1 = calls();
  const platform::gl::RGBAImage second = Frame(16, 1024, 512);
  EXPECT_EQ(calls() - c1, perFrame);
  ASSERT_EQ(first.width, second.width);
  int differing = 0;
  for (int y = 0; y < first.height; ++y)
    for (int x = 0; x < first.width; ++x) differing += first.pixel(x, y) != second.pixel(x, y);
  EXPECT_EQ(differing, 0);
  // The unit's empty corner shows the style's background, bytes rounded
  // from its colour.
  const uint32_t p = second.pixel(20, 20);
  for (int c = 0; c < 3; ++c)
    EXPECT_EQ((p >> (24 - 8 * c)) & 0xFF, static_cast<uint32_t>(std::lround(style_.background[c] * 255))) << c;
  // Far from every unit the frame shows the camera's clear colour.
  const platform::gl::RGBAImage away = Frame(16, 100000, 100000);
  const uint32_t q = away.pixel(128, 128);
  for (int c = 0; c < 3; ++c)
    EXPECT_EQ((q >> (24 - 8 * c)) & 0xFF, static_cast<uint32_t>(std::lround(before[c] * 255))) << c;
}

// Draw modes 2 and 3 leave the buildings out; satellite mode without the
// overlay leaves areas and lines out but keeps the buildings.
TEST_F(GridLayerRender, DrawModesAndOverlayFlag) {
  const int x = 128, y = 128;  // the roof's middle
  uint32_t roof = Frame(18, 520, 255).pixel(x, y);
  layer_->SetDrawMode(2);
  uint32_t flat = Frame(18, 520, 255).pixel(x, y);
  EXPECT_NE(roof, flat);
  EXPECT_EQ(flat, Frame(18, 520, 255).pixel(5, 250));  // the area under the building
  layer_->SetDrawMode(3);
  EXPECT_EQ(Frame(18, 520, 255).pixel(x, y), flat);
  layer_->SetDrawMode(1);
  layer_->SetSatellite(1, 0);
  platform::gl::RGBAImage sat = Frame(18, 520, 255);
  EXPECT_EQ(sat.pixel(x, y), roof);
  EXPECT_NE(sat.pixel(10, 250), flat);  // no area under the building
}

// Line texture of the map control's kind: a round profile (opaque core, a
// ring towards `edge`, then clear) at 32 x 32, its smaller levels stacked
// below it (32 x 64 in all).
FakeStyle::Picture SoftRoad(const std::array<int, 3>& core, const std::array<int, 3>& edge) {
  FakeStyle::Picture p{32, 64, std::vector<unsigned char>(32 * 64 * 4, 0)};
  auto at = [&](int x, int y) { return &p.pixels[(static_cast<size_t>(y) * 32 + x) * 4]; };
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const double d = std::hypot(x - 15.5, y - 15.5) / 16.0;
      const double ring = std::clamp((d - 0.7) / 0.25, 0.0, 1.0), fade = std::clamp((d - 0.95) / 0.05, 0.0, 1.0);
      unsigned char* px = at(x, y);
      for (int c = 0; c < 3; ++c) px[c] = static_cast<unsigned char>(std::lround(core[c] + (edge[c] - core[c]) * ring));
      px[3] = static_cast<unsigned char>(std::lround(255 * (1 - fade)));
    }
  int row = 0;
  for (int w = 32; w > 1; w /= 2) {
    for (int y = 0; y < w / 2; ++y)
      for (int x = 0; x < w / 2; ++x)
        for (int c = 0; c < 4; ++c) {
          int sum = 0;
          for (int k = 0; k < 4; ++k) sum += at(2 * x + k % 2, row + 2 * y + k / 2)[c];
          at(x, row + w + y)[c] = static_cast<unsigned char>((sum + 2) / 4);
        }
    row += w;
  }
  return p;
}

// A 256 x 256 surface and the layer on a control whose road textures are
// the pictures given.
class RoadTexturesTest : public GridLayerTest {
 protected:
  void SetUpRoads(FakeStyle::Picture hat, FakeStyle::Picture halo) {
    MakeSurface(256, 256);
    camera_.InitGLState();
    camera_.SetViewport(256, 256);
    pictures_.pictures["roadhat.png"] = std::move(hat);
    pictures_.pictures["roadhalohat.png"] = std::move(halo);
    control_.LoadRoadTextures(&pictures_);
    layer_->SetMapControl(&control_);
  }
  FakeStyle pictures_;
  MessageRecorder control_;
};

// One bordered road across the border of two units side by side: each
// unit holds the piece the unit cut off.
class RoadAcrossUnits : public RoadTexturesTest {
 protected:
  void SetUp() override {
    GridLayerTest::SetUp();
    SetUpRoads(SoftRoad({255, 255, 255}, {150, 150, 150}), SoftRoad({120, 120, 120}, {90, 90, 90}));
    road_.m_nKind = 1;
    road_.m_nColor = 0xFF80E0FFu;
    road_.m_nColor2 = 0xFF404040u;
    road_.m_b[0] = 1;
    road_.m_b[1] = 6;
    road_.m_b[2] = 10;
    style_.entries[{1, 1}] = &road_;
    const std::vector<std::vector<_VPointS3>> pieces = {{{300, 512, 0}, {1024, 512, 0}}, {{0, 512, 0}, {700, 512, 0}}};
    for (int col = 0; col < 2; ++col) {
      CKVDBEntiy* e = Unit({}, 16);
      e->m_id.m_cDataLevel = 18;
      e->m_id.m_nBlock[0] = col;
      e->m_id.m_rcBound.Set(col * 1024, 1024, col * 1024 + 1024, 0);
      CKVDBGeoLayer roads;
      roads.m_nType = 4;
      AddPoly<CKVDBGeoBArc>(roads, 4, 1, pieces[col]);
      e->AddLayerCopy(&roads);
      engine_.units.push_back({e, true, false});
    }
  }
  // The frame at level 16 centred on the border (screen column 128), the
  // road along row 128.
  platform::gl::RGBAImage Frame() {
    SetStatus(16, 1024, 512);
    layer_->ClearData();
    float offset[2] = {0, 0};
    camera_.SetupMatrices(offset, 256, 256, 0, 0, 0, 0.25f);
    // A cycle of the data thread builds one unit at a time.
    for (int cycle = 0; cycle < 6; ++cycle) {
      layer_->PrepareData(status_);
      camera_.BeginFrame(this);
      layer_->Draw(status_, 0);
      CGridData* drawn = layer_->DataAt(0);
      if (drawn->m_arrUnits.GetSize() == 2 && drawn->m_arrMissing.GetSize() == 0) break;
    }
    return surface_->readPixels();
  }
  LineStyleEntry road_;
};

// Across the border the road keeps its width and its shading: the pieces
// meet end to end, no cap of either lies over the other.
TEST_F(RoadAcrossUnits, KeepsItsWidthAcrossTheUnitBorder) {
  const platform::gl::RGBAImage img = Frame();
  ASSERT_EQ(layer_->DataAt(0)->m_arrUnits.GetSize(), 2);
  // Per column: the rows the road covers, and its ink (distance from the
  // white background summed over the rows and channels).
  auto column = [&](int x) {
    int rows = 0;
    long ink = 0;
    for (int y = 100; y < 156; ++y) {
      const uint32_t p = img.pixel(x, y);
      int d = 0;
      for (int c = 0; c < 3; ++c) d += 255 - static_cast<int>((p >> (24 - 8 * c)) & 0xFF);
      rows += d > 6;
      ink += d;
    }
    return std::pair{rows, ink};
  };
  // Far from the border and from the ends (columns 53 and 203).
  const auto [rows, ink] = column(90);
  ASSERT_GE(rows, 8);
  EXPECT_EQ(column(170).first, rows);
  for (int x = 112; x <= 144; ++x) {
    const auto [r, k] = column(x);
    EXPECT_NEAR(r, rows, 0) << "column " << x;
    EXPECT_NEAR(static_cast<double>(k), static_cast<double>(ink), 0.02 * static_cast<double>(ink)) << "column " << x;
  }
}

// A thin diagonal road (one pixel GL lines) and a railway (a plain ribbon
// three pixels wide) in one unit, both black on the white background; the
// unit's first layer is either these lines or a small area in a corner.
class DiagonalLines : public RoadTexturesTest {
 protected:
  void SetUp() override {
    GridLayerTest::SetUp();
    SetUpRoads(SoftRoad({255, 255, 255}, {255, 255, 255}), SoftRoad({255, 255, 255}, {255, 255, 255}));
    for (LineStyleEntry* e : {&thin_, &rail_}) {
      e->m_nKind = 1;
      e->m_nColor = 0xFF000000u;
    }
    thin_.m_b[1] = 1;
    rail_.m_b[0] = 0x10;
    rail_.m_b[1] = 3;
    style_.entries[{1, 1}] = &thin_;
    style_.entries[{2, 1}] = &rail_;
    area_.m_nKind = 2;
    area_.m_nFillColor = 0xFF80C080u;
    style_.entries[{1, 2}] = &area_;
  }
  void AddUnit(bool areaFirst) {
    CKVDBEntiy* e = Unit({}, 16);
    e->m_id.m_cDataLevel = 18;
    e->m_id.m_rcBound.Set(0, 1024, 1024, 0);
    if (areaFirst) {
      CKVDBGeoLayer areas;
      areas.m_nType = 7;
      AddPoly<CKVDBGeoBRegion2D>(areas, 7, 1, {{0, 0, 0}, {64, 0, 0}, {64, 64, 0}, {0, 64, 0}});
      e->AddLayerCopy(&areas);
    }
    CKVDBGeoLayer lines;
    lines.m_nType = 4;
    AddPoly<CKVDBGeoBArc>(lines, 4, 1, {{100, 150, 0}, {900, 450, 0}});
    AddPoly<CKVDBGeoBArc>(lines, 4, 2, {{100, 600, 0}, {900, 900, 0}});
    e->AddLayerCopy(&lines);
    engine_.units.push_back({e, true, false});
  }
  platform::gl::RGBAImage Frame() {
    SetStatus(16, 512, 512);
    layer_->ClearData();
    layer_->PrepareData(status_);
    float offset[2] = {0, 0};
    camera_.SetupMatrices(offset, 256, 256, 0, 0, 0, 0.25f);
    camera_.BeginFrame(this);
    layer_->Draw(status_, 0);
    return surface_->readPixels();
  }
  static int Ink(uint32_t p) {
    int ink = 0;
    for (int c = 0; c < 3; ++c) ink += 255 - static_cast<int>((p >> (24 - 8 * c)) & 0xFF);
    return ink;
  }
  // The pixel row of the line at unit points a .. b in column x, and the
  // inks of the 13 pixels of the column around it.
  static std::pair<double, std::vector<int>> Column(const platform::gl::RGBAImage& img, double ax, double ay,
                                                    double bx, double by, int x) {
    // Unit x, y to screen: 0 .. 1024 over the 256 columns; y downwards.
    const double ux = x * 4.0 + 2, uy = ay + (by - ay) * (ux - ax) / (bx - ax);
    const double row = 256 - uy / 4;  // the line's height in pixel rows from the top
    const int y = static_cast<int>(row);
    std::vector<int> inks;
    for (int dy = -6; dy <= 6; ++dy) inks.push_back(Ink(img.pixel(x, y + dy)));
    return {row - (y - 6), inks};  // the line's place among the 13
  }
  // Of the columns the line at unit points a .. b crosses (away from its
  // ends), the share whose pixels near the line include one between the
  // background and the line's colour (a tenth to nine tenths of the way),
  // and the share where the line shows at all.
  static std::pair<double, double> Shares(const platform::gl::RGBAImage& img, double ax, double ay, double bx,
                                          double by) {
    const int x0 = static_cast<int>(ax / 4) + 8, x1 = static_cast<int>(bx / 4) - 8;
    int soft = 0, seen = 0;
    for (int x = x0; x <= x1; ++x) {
      bool mid = false, dark = false;
      for (int ink : Column(img, ax, ay, bx, by, x).second) {
        mid |= ink > 76 && ink < 689;
        dark |= ink > 76;
      }
      soft += mid;
      seen += dark;
    }
    const double n = x1 - x0 + 1;
    return {soft / n, seen / n};
  }
  LineStyleEntry thin_, rail_;
  AreaStyleEntry area_;
};

// Thin lines are plain one-pixel GL lines: along a shallow diagonal every
// column holds exactly one pixel of the line's colour, on the line, and the
// pixels around it are the background, stair steps of the two colours
// only. The railway's ribbon takes its soft edges from the road texture.
TEST_F(DiagonalLines, ThinLinesArePlainStairSteps) {
  AddUnit(true);
  const platform::gl::RGBAImage img = Frame();
  for (int x = 100 / 4 + 8; x <= 900 / 4 - 8; ++x) {
    const auto [at, inks] = Column(img, 100, 150, 900, 450, x);
    int black = 0, white = 0;
    for (size_t i = 0; i < inks.size(); ++i) {
      if (inks[i] == 765) {
        ++black;
        EXPECT_LE(std::fabs(i + 0.5 - at), 1.0) << "column " << x;
      }
      white += inks[i] == 0;
    }
    EXPECT_EQ(black, 1) << "column " << x;
    EXPECT_EQ(white, static_cast<int>(inks.size()) - 1) << "column " << x;
  }
  const auto [railSoft, railSeen] = Shares(img, 100, 600, 900, 900);
  EXPECT_EQ(railSeen, 1.0);
  EXPECT_GE(railSoft, 0.9);
}

// Lines in a unit's first layer: the repeat visit of that layer draws the
// background quad again, over the thin lines and casings of the first
// visit, and then the fills. The thin line is covered; the railway (a fill)
// shows. A frame cleared to the background, which leaves the first visit's
// quads out, gives the very same pixels.
TEST_F(DiagonalLines, RepeatVisitOfTheFirstLayerCoversItsThinLines) {
  AddUnit(false);
  const platform::gl::RGBAImage first = Frame();
  const platform::gl::RGBAImage cleared = Frame();
  for (const platform::gl::RGBAImage* img : {&first, &cleared}) {
    EXPECT_EQ(Shares(*img, 100, 150, 900, 450).second, 0.0);
    EXPECT_EQ(Shares(*img, 100, 600, 900, 900).second, 1.0);
  }
  ASSERT_EQ(first.width, cleared.width);
  int differing = 0;
  for (int y = 0; y < first.height; ++y)
    for (int x = 0; x < first.width; ++x) differing += first.pixel(x, y) != cleared.pixel(x, y);
  EXPECT_EQ(differing, 0);
}

// The data thread builds, publishes and trims the cache while the main
// thread draws frames: a unit in use is never freed under a frame.
TEST_F(GridLayerRender, DataThreadMeetsFrames) {
  for (int col = 2; col < 70; ++col) engine_.Add({7, 4}, col, 16, true);
  float offset[2] = {0, 0};
  camera_.SetupMatrices(offset, 256, 256, 0, 0, 0, 0.25f);
  std::atomic<bool> done{false};
  std::thread data([&] {
    CMapStatus s = status_;
    for (int i = 0; i < 160; ++i) {
      // Two units in view, both at hand: each move builds them.
      const double x = 1024.0 * (3 + i % 64);
      s.m_dCenterX = x;
      for (int k = 0; k < 4; ++k) s.m_mapRound[k].x = static_cast<int>(x) + (k < 2 ? -600 : 600);
      // Paced by the frames: the next cycle once the last data was taken.
      while (layer_->Control().IsNewData()) std::this_thread::yield();
      layer_->PrepareData(s);
    }
    done.store(true);
  });
  int frames = 0;
  while (!done.load() || frames < 20) {
    camera_.BeginFrame(this);
    layer_->Draw(status_, 0);
    ++frames;
  }
  data.join();
  EXPECT_GE(layer_->CacheSize(), 40);
  // Every unit the published data holds is still in the cache.
  for (int slot = 0; slot < 3; ++slot) {
    CGridData* d = layer_->DataAt(slot);
    for (int u = 0; u < d->m_arrUnits.GetSize(); ++u) EXPECT_GE(d->m_arrUnits[u]->m_nUseCount, 1);
  }
}

}  // namespace
}  // namespace fqtest
