// A GL ES 1.1 context current on the test thread with a drawing surface of
// the map's size, the manual clock, and a recording layer whose data goes
// through the triple buffer: it draws one flat square per published
// generation (the generation's colour) and counts its calls.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>

#include "map/engine/dev/src/app/map/data/engine/VDEQuery.h"
#include "map/engine/dev/src/app/map/layers/BaseLayer.h"
#include "map/engine/dev/src/app/map/layers/LayerSwitches.h"
#include "map/engine/dev/src/app/map/layers/MapCamera.h"
#include "platform/foundation/clock.h"
#include "platform/gl/context.h"
#include "platform/gl/gl.h"
#include "platform/gl/surface.h"

namespace fqtest {

using namespace _kestu_framework;

class MapGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<platform::foundation::ManualClock>();
    platform::foundation::setCurrentClock(clock_);
    ctx_ = platform::gl::GLContext::create(platform::gl::kGLRenderingAPIOpenGLES1);
    ASSERT_TRUE(ctx_);
    ASSERT_TRUE(ctx_->makeCurrent());
  }
  void TearDown() override {
    surface_.reset();
    platform::gl::GLContext::clearCurrent();
    platform::foundation::setCurrentClock(nullptr);
  }
  // A surface of w x h pixels, bound.
  void MakeSurface(int w, int h) {
    surface_ = std::make_unique<platform::gl::GLSurface>(w, h, 1);
    surface_->setContext(ctx_);
    ASSERT_TRUE(surface_->setFramebuffer());
  }
  void Advance(int64_t ms) { clock_->advanceMs(ms); }

  std::shared_ptr<platform::foundation::ManualClock> clock_;
  std::shared_ptr<platform::gl::GLContext> ctx_;
  std::unique_ptr<platform::gl::GLSurface> surface_;
};

// Data of the recording layer: a generation number and its colour.
class RecordingData : public CBaseLayerData {
 public:
  void Clear() override {
    generation = 0;
    ++clears;
  }
  int generation = 0;
  int clears = 0;
};

// A layer drawing a square of half the map unit span at the centre in the
// colour of its draw data's generation; PrepareData publishes a new
// generation whenever the update rule asks for it.
class RecordingLayer : public CBaseLayer,
                       public IVSatelliteSwitch,
                       public IVMarkSwitch,
                       public IVTrafficHistory,
                       public IVTileClearing,
                       public IVGroundData {
 public:
  void SetSatellite(int on, int64_t) override { satellite = on; }
  void SetMarkFlag(int on) override { marks = on; }
  int SetHistoryTime(int week, int hour) override {
    history = week * 100 + hour;
    return 1;
  }
  void ClearTiles() override { ++tileClears; }
  int AddGroundData(CVBundle&) override { return ++grounds; }
  int UpdateGroundData(CVBundle&) override { return ++grounds; }
  int RemoveGroundData(CVBundle&) override { return ++grounds; }
  int satellite = -1, marks = -1, history = -1, tileClears = 0, grounds = 0;

  RecordingLayer() {
    for (auto& d : data_) d.m_pLayer = this;
    m_dataControl.SetData(&data_[0], &data_[1], &data_[2]);
  }
  unsigned int QueryInterface(const CVString& name, void** out) override {
    if (!out) return VI_E_NOINTERFACE;
    AddRef();
    *out = static_cast<IVInterface*>(this);
    return 0;
  }
  int AddRef() override { return ref_.Increment(); }
  int Release() override {
    int n = ref_.Decrement();
    if (n == 0) delete this;
    return n;
  }
  int Draw(const CMapStatus& status, int pass) override {
    ++draws;
    lastPass = pass;
    if (!IsShown()) return 0;
    int flag = 0;
    auto* d = static_cast<RecordingData*>(m_dataControl.GetDrawData(status, &flag));
    if (d && d->generation > 0) {
      drawn = d->generation;
      static const float colors[4][3] = {{0.8f, 0.1f, 0.1f}, {0.1f, 0.6f, 0.2f}, {0.1f, 0.2f, 0.8f}, {0.9f, 0.7f, 0.1f}};
      const float* c = colors[(d->generation - 1 + tag) % 4];
      float half = static_cast<float>(std::pow(2.0, status.m_fLevel - 18.0)) * span;
      const GLfloat v[] = {-half, -half, 0, half, -half, 0, -half, half, 0, half, half, 0};
      glRotatef(status.m_fRotation, 0, 0, 1);
      glDisable(GL_TEXTURE_2D);
      glEnableClientState(GL_VERTEX_ARRAY);
      glVertexPointer(3, GL_FLOAT, 0, v);
      glColor4f(c[0], c[1], c[2], 1);
      platform::gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      glDisableClientState(GL_VERTEX_ARRAY);
      glColor4f(1, 1, 1, 1);
    }
    return static_cast<int>(m_dataControl.IsNewData());
  }
  int PrepareData(CMapStatus& status) override {
    prepares.fetch_add(1);
    int u = Update(status);
    if (u == 16 || u == 0) return 0;
    SetUpdateState(0);
    auto* loading = static_cast<RecordingData*>(m_dataControl.GetData(2));
    if (!loading) return 0;
    loading->Clear();
    if (queryData && m_pDataEngine) QueryUnits(status);
    loading->generation = generation.fetch_add(1) + 1;
    m_dataControl.SwapReady(m_pMapControl);
    return 1;
  }
  // The vector units of the view from the data engine (fetching the
  // missing ones) and the entities of those at hand.
  void QueryUnits(const CMapStatus& status) {
    _kestu_vi::_VPoint quad[4];
    for (int i = 0; i < 4; ++i) quad[i] = {status.m_mapRound[i].x, status.m_mapRound[i].y};
    _kestu_vi::CVArray<CKVDBID> out;
    if (!m_pDataEngine->Query(1, static_cast<int>(status.m_fLevel), quad, out, 1, 0, 0, nullptr) ||
        out.GetSize() == 0)
      return;
    ids.store(out.GetSize());
    CKVDBEntiySet* set = m_pDataEngine->QueryByIDs(1, &out[0], out.GetSize(), 0);
    entities.store(set && set->GetData() ? set->GetData()->GetSize() : 0);
  }
  void OnEvent(int a, int, int) override { lastEvent = a; }
  int HitTest(CVBundle& out, int64_t, int) override {
    if (hitDistance < 0) return 0;
    _kestu_vi::CVArray<CVBundle, CVBundle&> set;
    CVBundle item;
    item.SetInt(CVString("dis"), hitDistance);
    item.SetInt(CVString("ty"), tag);
    set.SetAtGrow(0, item);
    out.SetBundleArray(CVString("dataset"), set);
    return 1;
  }
  void ClearData() override {
    for (auto& d : data_) d.Clear();
    SetUpdateState(1);
  }
  CDataControl& Control() { return m_dataControl; }
  RecordingData& Slot(int i) { return data_[i]; }

  float span = 64;  // map units at level 18
  std::atomic<bool> queryData{false};
  std::atomic<int> ids{0};
  std::atomic<int> entities{0};
  std::atomic<int> generation{0};
  std::atomic<int> prepares{0};
  int draws = 0;
  int drawn = 0;
  int lastPass = -1;
  int lastEvent = 0;
  int hitDistance = -1;
  int tag = 0;

 private:
  RecordingData data_[3];
  CVComRefCount ref_;
};

}  // namespace fqtest
