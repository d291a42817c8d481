// Road traffic: units built into bordered wide lines with the traffic
// style file, the cache limit and its trimming, the idle retry for units
// that were missing, the frame request of a refused draw-data lock, and
// casings below fills on Mesa.
#include "map/engine/dev/src/app/map/layers/overlay/TrafficLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>
#include <vector>

#include "tests/map/engine/app/map/layers/basemap/fake_engine.h"
#include "tests/map/engine/app/map/layers/overlay/overlay_fixture.h"
#include "tests/map/engine/app/map/layers/overlay/layer_frames.h"
#include "tests/support/render_compare.h"

namespace fqtest {
namespace {

using namespace _kestu_framework;

// Styles held for the four style files only.
class FileStyle : public FakeStyle {
 public:
  tagStyleEntry* GetStyle(uint32_t id, uint32_t level, int kind, uint32_t file) override {
    return file > 3 ? nullptr : FakeStyle::GetStyle(id, level, kind, file);
  }
};

// Units reach the layer only when the test lets them arrive.
class TrafficEngine : public FakeEngine {
 public:
  int Query(int kind, int level, const _kestu_vi::_VPoint* quad, _kestu_vi::CVArray<CKVDBID>& out, int fetch, int a,
            uint32_t b, _kestu_vi::CVRect* c) override {
    asked.push_back(fetch);
    return FakeEngine::Query(kind, level, quad, out, 0, a, b, c);
  }
  std::vector<int> asked;
};

// A traffic unit of level 16 at column `col` (1024 map units, data level
// 18) with one arc layer of style 1: a bent road and a crossing one.
CKVDBEntiy* TrafficUnit(int col) {
  CKVDBEntiy* e = Unit({}, 16);
  e->m_id.m_cDataLevel = 18;
  e->m_id.m_nDataKind = kTrafficDataKind;
  e->m_id.m_nBlock[0] = col;
  e->m_id.m_rcBound.Set(col * 1024, 1024, col * 1024 + 1024, 0);
  CKVDBGeoLayer arcs;
  arcs.m_nType = 4;
  AddPoly<CKVDBGeoBArc>(arcs, 4, 1, {{0, 600, 0}, {500, 600, 0}, {900, 950, 0}});
  AddPoly<CKVDBGeoBArc>(arcs, 4, 1, {{100, 100, 0}, {100, 900, 0}});
  e->AddLayerCopy(&arcs);
  return e;
}

class TrafficLayerTest : public MapGLTest {
 protected:
  void SetUp() override {
    MapGLTest::SetUp();
    MakeSurface(256, 256);
    camera_.InitGLState();
    camera_.SetViewport(256, 256);
    // The fill texture is clear at its sides, where the casing shows.
    FakeStyle::Picture fill{8, 16, std::vector<unsigned char>(8 * 16 * 4, 255)};
    for (int y = 0; y < 16; ++y)
      for (int x : {0, 1, 6, 7}) fill.pixels[(y * 8 + x) * 4 + 3] = 0;
    // The road textures are the map control's.
    pictures_.pictures["roadhat.png"] = fill;
    pictures_.pictures["roadhalohat.png"] = {8, 16, std::vector<unsigned char>(8 * 16 * 4, 255)};
    control_.LoadRoadTextures(&pictures_);
    road_.m_nKind = 1;
    road_.m_nColor = 0xFF20C040u;   // fill
    road_.m_nColor2 = 0xFF103060u;  // casing
    road_.m_b[0] = 1;
    road_.m_b[1] = 6;
    road_.m_b[2] = 10;
    style_.entries[{1, 1}] = &road_;
    layer_ = VNEW(CTrafficLayer);
    layer_->AddRef();
    layer_->SetStyle(&style_);
    layer_->SetDataEngine(&engine_);
    layer_->SetUpdateType(kLayerUpdateOnChange | kLayerUpdatePeriodic, 180000);
    layer_->SetCamera(&camera_);
    layer_->SetMapControl(&control_);
    layer_->MarkForUpdate();  // as the map control adds it
    SetStatus(16, 512, 512);
  }
  void TearDown() override {
    layer_->Release();
    MapGLTest::TearDown();
  }
  void SetStatus(float level, double cx, double cy) { SquareStatus(status_, level, cx, cy, 500); }
  void AddUnits(int count, bool local) {
    for (int i = 0; i < count; ++i) engine_.units.push_back({TrafficUnit(i), local, false});
  }
  platform::gl::RGBAImage DrawFrame() { return DrawLayerFrame(camera_, *layer_, status_, *surface_, 256, this); }
  int StripVertices() {
    int n = 0;
    CTrafficData* d = layer_->DataAt(0);
    for (int m = 0; m < d->m_arrManagers.GetSize(); ++m)
      for (int k = 0; k < d->m_arrManagers[m]->m_arrObjects.GetSize(); ++k)
        n += d->m_arrManagers[m]->m_arrObjects[k]->m_arrStripVertices.GetSize();
    return n;
  }

  FileStyle style_;
  FakeStyle pictures_;
  TrafficEngine engine_;
  MessageRecorder control_;
  CMapCamera camera_;
  LineStyleEntry road_;
  // The switch the map control sets the time through.
  IVTrafficHistory* History() { return layer_; }
  CTrafficLayer* layer_ = nullptr;
  CMapStatus status_;
};

TEST_F(TrafficLayerTest, DrawModesTwoAndThreeBuildNoLines) {
  AddUnits(1, true);
  struct Case {
    int mode, file;
    bool lines;
  } cases[] = {{1, 1, true}, {2, 7, false}, {3, 10, false}, {1, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    layer_->SetDrawMode(c.mode);
    EXPECT_EQ(c.file, layer_->StyleFile());
    layer_->ClearData();
    ASSERT_EQ(1, layer_->PrepareData(status_));
    DrawFrame();
    ASSERT_EQ(1, layer_->DataAt(0)->m_arrManagers.GetSize());
    EXPECT_EQ(c.lines, StripVertices() > 0);
  }
}

TEST_F(TrafficLayerTest, CacheLimitFollowsTheUnitsListed) {
  for (auto [units, limit] : {std::pair{30, 60u}, std::pair{12, 40u}}) {
    for (auto& h : engine_.units) delete h.entity;
    engine_.units.clear();
    AddUnits(units, true);
    SetStatus(16, 512.0 * units, 512);  // every unit in view
    for (int k = 0; k < 4; ++k) status_.m_mapRound[k].x = k < 2 ? 0 : 1024 * units;
    layer_->ClearData();
    ASSERT_EQ(1, layer_->PrepareData(status_));
    EXPECT_EQ(limit, layer_->CacheLimit());
    DrawFrame();
    EXPECT_EQ(units, layer_->DataAt(0)->m_arrManagers.GetSize());
  }
}

// A manager still held stops the trimming; once released it goes at the
// next trim, with the unused ones before it.
TEST_F(TrafficLayerTest, TrimmingStopsAtAManagerInUse) {
  auto* held = new GridDrawLayerMan;
  layer_->CacheLayerMan(held);
  for (int i = 0; i < 40; ++i) {
    auto* m = new GridDrawLayerMan;
    layer_->CacheLayerMan(m);
    m->ReleaseUse();
  }
  EXPECT_EQ(41, layer_->CacheSize());
  held->ReleaseUse();
  auto* last = new GridDrawLayerMan;
  layer_->CacheLayerMan(last);
  last->ReleaseUse();
  EXPECT_EQ(40, layer_->CacheSize());
}

// A build that left units missing is retried once in the next idle cycle,
// without fetching, with the units that have arrived meanwhile.
TEST_F(TrafficLayerTest, OneIdleRetryForMissingUnits) {
  engine_.units.push_back({TrafficUnit(0), true, false});
  engine_.units.push_back({TrafficUnit(1), false, false});
  SetStatus(16, 1024, 512);
  for (int k = 0; k < 4; ++k) status_.m_mapRound[k].x = k < 2 ? 0 : 2048;
  ASSERT_EQ(1, layer_->PrepareData(status_));
  DrawFrame();
  EXPECT_EQ(1, layer_->DataAt(0)->m_arrManagers.GetSize());
  EXPECT_EQ(1, layer_->DataAt(0)->m_arrMissing.GetSize());
  engine_.units[1].local = true;  // arrived
  ASSERT_EQ(1, layer_->PrepareData(status_));
  DrawFrame();
  EXPECT_EQ(2, layer_->DataAt(0)->m_arrManagers.GetSize());
  EXPECT_EQ(0, layer_->DataAt(0)->m_arrMissing.GetSize());
  EXPECT_EQ(0, layer_->PrepareData(status_));  // nothing missing: no retry
  EXPECT_EQ((std::vector<int>{1, 0}), engine_.asked);
  // A hidden layer does not retry.
  engine_.units[1].local = false;
  layer_->ClearData();
  ASSERT_EQ(1, layer_->PrepareData(status_));
  DrawFrame();
  layer_->SetShow(0);
  EXPECT_EQ(0, layer_->PrepareData(status_));
}

// With the draw data's lock held by the data thread, a frame asks the map
// control for another frame (39, 102) and draws the old data.
TEST_F(TrafficLayerTest, RefusedLockAsksTheControlForAFrame) {
  AddUnits(1, true);
  ASSERT_EQ(1, layer_->PrepareData(status_));
  std::promise<void> locked, release;
  std::thread data([&] {
    layer_->Control().Mutex().Lock();
    locked.set_value();
    release.get_future().wait();
    layer_->Control().Mutex().Unlock();
  });
  locked.get_future().wait();
  const int before = control_.Count(39, 102);
  EXPECT_EQ(1, layer_->Draw(status_, 0));
  EXPECT_EQ(before + 1, control_.Count(39, 102));
  EXPECT_EQ(nullptr, layer_->DataAt(0)->m_arrManagers.GetSize() ? layer_->DataAt(0) : nullptr);
  release.set_value();
  data.join();
  EXPECT_EQ(0, layer_->Draw(status_, 0));
  EXPECT_EQ(1, layer_->DataAt(0)->m_arrManagers.GetSize());
}

TEST_F(TrafficLayerTest, HistoryTimeNeedsTheDataEnginesTrafficFront) {
  EXPECT_EQ(0, History()->SetHistoryTime(3, 8));
  layer_->SetDataEngine(nullptr);
  EXPECT_EQ(0, History()->SetHistoryTime(3, 8));
  EXPECT_EQ(0, layer_->PrepareData(status_));
}

// Casings under fills, both drawing forms: strips with buffer objects,
// indexed triangles without.
TEST_F(TrafficLayerTest, CasingsBelowFills) {
  AddUnits(1, true);
  SetStatus(16, 512, 512);
  ASSERT_EQ(1, layer_->PrepareData(status_));
  platform::gl::RGBAImage img = DrawFrame();
  EXPECT_TRUE(MatchesReference(img, "tests/map/engine/app/map/layers/overlay/reference/traffic-level16.png"));
  // Every object is back at the casing pass for the next frame.
  GridDrawObj* obj = layer_->DataAt(0)->m_arrManagers[0]->m_arrObjects[0];
  EXPECT_EQ(21, obj->m_nLinePass);
  EXPECT_GT(obj->m_arrCasingKeys.GetSize(), 0);
  EXPECT_GT(obj->m_arrWideLineKeys.GetSize(), 0);
  EXPECT_EQ(0, obj->m_arrStripIndices.GetSize());
  // Indexed triangles from a camera without buffer objects (its viewport
  // never set) draw the same picture.
  ASSERT_TRUE(camera_.HasBufferObjects());
  CMapCamera clientArrays;
  layer_->SetCamera(&clientArrays);
  layer_->ClearData();
  ASSERT_EQ(1, layer_->PrepareData(status_));
  platform::gl::RGBAImage client = DrawFrame();
  layer_->SetCamera(&camera_);
  EXPECT_TRUE(MatchesReference(client, "tests/map/engine/app/map/layers/overlay/reference/traffic-level16.png"));
  EXPECT_GT(layer_->DataAt(0)->m_arrManagers[0]->m_arrObjects[0]->m_arrStripIndices.GetSize(), 0);
}

// Rebuilds on the data thread while the main thread draws frames: a
// manager in use is never freed under a frame.
TEST_F(TrafficLayerTest, RebuildsMeetFrames) {
  AddUnits(70, true);
  CyclesAgainstFrames(*layer_, layer_->Control(), status_, 100, 1024, 64, 512, 1200, [&] { DrawFrame(); });
  EXPECT_GE(layer_->CacheSize(), 40);
  for (int slot = 0; slot < 3; ++slot) ExpectUnitsInUse(layer_->DataAt(slot)->m_arrManagers);
}

}  // namespace
}  // namespace fqtest
