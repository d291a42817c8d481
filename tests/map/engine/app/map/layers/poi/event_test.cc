// The traffic-event layer: events built from the traffic data's event set
// with their icons, drawn upright against a reference, the nearest event
// within the radius answered (the later of equals, distances truncated),
// details through the data engine by a full 32-character id, draw modes
// without icon styles, icon uses given back at the clear.
#include "map/engine/dev/src/app/map/layers/overlay/TrafficEventLayer.h"

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "tests/map/engine/app/map/layers/overlay/overlay_fixture.h"
#include "tests/map/engine/app/map/layers/poi/label_fixture.h"
#include "tests/support/render_compare.h"

namespace fqtest {
namespace {

class EventLayer : public MapGLTest {
 protected:
  void SetUp() override {
    MapGLTest::SetUp();
    CMapCamera::SetScreenScale(1.0f);
    MakeSurface(200, 100);
    camera_.InitGLState();
    camera_.SetViewport(200, 100);
    float offset[2] = {0, 0};
    camera_.SetupMatrices(offset, 200, 100, 0, 0, 0, 1.0f);
    layer_ = VNEW(CTrafficEventLayer);
    layer_->SetStyle(&style_);
    layer_->SetDataEngine(&engine_);
    layer_->SetCamera(&camera_);
    layer_->SetHitTestable(1);
    layer_->SetUpdateType(kLayerUpdateOnChange, 0);
    layer_->SetName(CVString("itsevent"));
    events_.m_nType = 10;
    engine_.events = &set_;
    engine_.find = [this](const char* id) -> void* {
      lastId = id;
      for (auto& e : stored_)
        if (std::strncmp(e.m_szId, id, 32) == 0 && std::strlen(id) == strnlen(e.m_szId, 32)) return &e;
      return nullptr;
    };
  }
  void TearDown() override {
    VDELETE(layer_);
    MapGLTest::TearDown();
  }
  // An event with icon style 1 at a world point; id of n characters.
  void Add(int x, int y, const char* title, int idLength, uint32_t style = 1) {
    CKVDBGeoMEventLable e;
    e.m_nX = x;
    e.m_nY = y;
    e.m_nStyle = style;
    e.m_strTitle = CVString(title);
    e.m_strDesc = CVString("closed");
    e.m_nStartTime = 100;
    e.m_nEndTime = 200;
    for (int i = 0; i < idLength && i < 32; ++i) e.m_szId[i] = static_cast<char>('a' + (x + y + i) % 26);
    events_.AddObjectCopy(10, style, &e);
    stored_.push_back(e);
  }
  void Build() {
    entity_.Clear();
    entity_.AddLayerCopy(&events_);
    set_.GetData()->SetSize(0, -1);
    set_.GetData()->Add(&entity_);
    set_.SetLevel(18);
    CMapStatus s = StatusOver(18, 0, 0, 200, 100);
    layer_->MarkForUpdate();
    ASSERT_EQ(1, layer_->PrepareData(s));
  }
  int Tap(CVBundle& out, int x, int y, int radius) { return layer_->HitTest(out, _kestu_vi::VPackPoint(x, y), radius); }
  static CVBundle& Item(CVBundle& out) { return (*out.GetBundleArray(CVString("dataset")))[0]; }
  CMapCamera camera_;
  LabelStyle style_;
  LabelEngine engine_;
  CKVDBGeoLayer events_;
  CKVDBEntiy entity_;
  CKVDBEntiySet set_;
  std::vector<CKVDBGeoMEventLable> stored_;
  std::string lastId;
  CTrafficEventLayer* layer_ = nullptr;
};

TEST_F(EventLayer, IconsDrawnUprightAndTheNearestEventAnswered) {
  Add(-50, 0, "jam", 32);
  Add(30, 0, "works", 31);
  Add(0, 30, "crash", 31);   // as near as "works" and later: it wins
  Add(60, 20, "no icon", 31, 9);  // style without an icon: not built
  Build();
  CMapStatus s = StatusOver(18, 0, 0, 200, 100);
  BeginPixelFrame(200, 100);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(camera_.GetProjection());
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(camera_.GetModelView());
  layer_->Draw(s, 0);
  platform::gl::RGBAImage img = surface_->readPixels();
  EXPECT_TRUE(MatchesReference(img, "tests/map/engine/app/map/layers/poi/reference/traffic-events.png"));
  ASSERT_EQ(3, layer_->DrawnData()->m_arrElements.GetSize());
  int textures = 0;
  layer_->GetRecordCounts(&textures, nullptr, nullptr);
  EXPECT_EQ(1, textures);  // the three share their icon
  EXPECT_EQ(3, layer_->GetTexture(CVString("poi.png"))->m_nUseCount);
  CVBundle out;
  ASSERT_EQ(1, Tap(out, 0, 0, 50));
  CVBundle& item = Item(out);
  EXPECT_EQ(22, item.GetInt(CVString("ty")));
  EXPECT_EQ(30, item.GetInt(CVString("dis")));
  EXPECT_EQ("crash", BundleText(item, "tx"));
  EXPECT_EQ(100, item.GetInt(CVString("iest")));
  EXPECT_EQ(200, item.GetInt(CVString("ieend")));
  EXPECT_EQ("closed", BundleText(item, "iedetail"));
  EXPECT_EQ('.', BundleText(item, "geo").front());
  // A 32-character id reaches the data engine whole and terminated.
  CVBundle jam;
  ASSERT_EQ(1, Tap(jam, -50, 0, 5));
  EXPECT_EQ("jam", BundleText(Item(jam), "tx"));
  EXPECT_EQ(32u, lastId.size());
  EXPECT_EQ("closed", BundleText(Item(jam), "iedetail"));
  // Truncated distances: 36, 36 is 50.9 away and found as 50; 51 is not.
  CVBundle far;
  ASSERT_EQ(1, Tap(far, 30 - 36, -36, 50));
  EXPECT_EQ(50, Item(far).GetInt(CVString("dis")));
  EXPECT_EQ(0, Tap(far, 30 + 51, -60, 50));
  // Details the engine no longer knows: the rest still answers.
  stored_.clear();
  CVBundle bare;
  ASSERT_EQ(1, Tap(bare, 30, 0, 5));
  EXPECT_EQ("works", BundleText(Item(bare), "tx"));
  EXPECT_FALSE(Item(bare).ContainsKey(CVString("iest")));
}

TEST_F(EventLayer, DrawModesWithoutIconStylesBuildNothingAndClearGivesUsesBack) {
  Add(0, 0, "jam", 31);
  layer_->SetDrawMode(2);
  EXPECT_EQ(7, layer_->GetStyleFileIndex());
  style_.iconFile = 1;
  Build();
  CMapStatus s = StatusOver(18, 0, 0, 200, 100);
  layer_->Draw(s, 0);
  EXPECT_EQ(0, layer_->DrawnData()->m_arrElements.GetSize());
  layer_->SetDrawMode(3);
  EXPECT_EQ(10, layer_->GetStyleFileIndex());
  layer_->SetDrawMode(1);
  EXPECT_EQ(1, layer_->GetStyleFileIndex());
  Build();
  layer_->Draw(s, 0);
  ASSERT_EQ(1, layer_->DrawnData()->m_arrElements.GetSize());
  GLResourceRecord* rec = layer_->GetTexture(CVString("poi.png"));
  ASSERT_TRUE(rec);
  EXPECT_EQ(1, rec->m_nUseCount);
  layer_->ClearData();
  EXPECT_EQ(nullptr, layer_->GetTexture(CVString("poi.png")));  // no use left
}

TEST_F(EventLayer, RebuildsOnTheDataThreadMeetFramesAndTaps) {
  for (int i = 0; i < 8; ++i) Add(-80 + 20 * i, 10, "jam", 31);
  entity_.Clear();
  entity_.AddLayerCopy(&events_);
  set_.GetData()->Add(&entity_);
  set_.SetLevel(18);
  engine_.find = nullptr;
  CMapStatus s = StatusOver(18, 0, 0, 200, 100);
  std::atomic<bool> stop{false};
  std::thread data([&] {
    for (int i = 0; i < 200 && !stop.load(); ++i) {
      CMapStatus local = s;
      layer_->MarkForUpdate();
      layer_->PrepareData(local);
    }
  });
  for (int i = 0; i < 100; ++i) {
    layer_->Draw(s, 0);
    CVBundle out;
    layer_->HitTest(out, _kestu_vi::VPackPoint(0, 10), 30);
  }
  stop = true;
  data.join();
  EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

}  // namespace
}  // namespace fqtest
