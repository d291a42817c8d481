// The POI mark layer: rebuilds by the update answer and the mark entries,
// the upload budget per frame, the level thresholds of drawing, labels drawn
// against a reference, taps answering a label's identity, the style file by
// mark flag and draw mode, and label rebuilds on the data thread meeting
// frames and hit tests.
#include "map/engine/dev/src/app/map/layers/poi/PoiMarkLayer.h"

#include <atomic>
#include <thread>

#include "map/engine/dev/src/app/map/data/engine/VDEQuery.h"
#include "map/engine/dev/src/app/map/layers/GLUtils.h"
#include "platform/foundation/settings.h"
#include "tests/map/engine/app/map/layers/overlay/overlay_fixture.h"
#include "tests/map/engine/app/map/layers/poi/label_fixture.h"
#include "tests/support/render_compare.h"

namespace fqtest {
namespace {

using platform::foundation::Settings;
using platform::foundation::Value;

// Text textures: one green texel per text unit and point of font size.
uint32_t GreenText(uint32_t* id, const unsigned short* text, uint32_t size, uint32_t, uint32_t* w, uint32_t* h,
                   uint32_t* tw, uint32_t* th, uint32_t, uint32_t, uint32_t, uint32_t) {
  SizeText(text, size, w, h, tw, th);
  std::vector<uint8_t> px(static_cast<size_t>(*w) * *h * 4, 0);
  for (size_t i = 0; i < px.size(); i += 4) px[i + 1] = px[i + 3] = 200;
  return UploadText(id, px, *w, *h);
}

class PoiLayer : public PoiLayerTest {
 protected:
  PoiLayer() : PoiLayerTest(&GreenText, nullptr) {}
  void SetUp() override {
    PoiLayerTest::SetUp();
    Settings::override("MAP_FCRYPT_KEY", Value("test-abcdefghijk"));
    Settings::override("MAP_FCRYPT_TOKEN_CONSTANT", Value(static_cast<int64_t>(12345)));
    Settings::override("MAP_FCRYPT_ADDITIVE_TABLE", Value(Value::Array(150, Value(static_cast<int64_t>(1)))));
    engine_.set = source_.Set();
  }
  void TearDown() override {
    Settings::clearOverrides();
    PoiLayerTest::TearDown();
  }
  CMapStatus At(float level) {
    CMapStatus s = StatusOver(level, 0, 0, 400, 300);
    float offset[2] = {0, 0};
    camera_.SetupMatrices(offset, 400, 300, 0, 0, 0, static_cast<float>(std::pow(2.0, level - 18)));
    return s;
  }
  // A forced rebuild at a level, published and taken by one frame.
  void Rebuild(float level) {
    CMapStatus s = At(level);
    layer_->MarkForUpdate();
    ASSERT_EQ(1, layer_->PrepareData(s));
  }
  int Frame(float level, int pass = 0) {
    CMapStatus s = At(level);
    BeginPixelFrame(400, 300);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(camera_.GetProjection());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(camera_.GetModelView());
    return layer_->Draw(s, pass);
  }
  int Made() {
    int n = 0;
    CPOIData* d = layer_->DrawnData();
    for (auto& e : d->m_points) {
      for (const CVString* k : {&e.second->m_strIconKey, &e.second->m_strTextKey}) {
        GLResourceRecord* r = k->IsEmpty() ? nullptr : layer_->GetTexture(*k);
        n += r && r->m_nGLName ? 1 : 0;
      }
    }
    return n;
  }
  int Tap(CVBundle& out, int sx, int sy, int dis = 12) {
    double wx = 0, wy = 0;
    camera_.ScreenToWorld(sx, sy, &wx, &wy);
    return layer_->HitTest(out, _kestu_vi::VPackPoint(static_cast<int>(std::lround(wx)), static_cast<int>(std::lround(wy))), dis);
  }
  LabelSource source_;
};

TEST_F(PoiLayer, LabelsDrawnAsBillboardsAndTappedForTheirIdentity) {
  source_.Add(0, 0, 1, "AB", 0, 0x1234, 0x5678);   // icon with the text below
  source_.Add(120, 40, 2, "CDE", 255, 0, 0);       // text only, no identifier
  source_.Add(-120, -40, 1, "", 0);                // icon without text
  engine_.set = source_.Set();
  Rebuild(18);
  EXPECT_EQ(1, control_->Count(39, 1000));
  EXPECT_EQ(5u, layer_->GetUploadBudget());
  Frame(18);
  EXPECT_EQ(4, Made());
  platform::gl::RGBAImage img = surface_->readPixels();
  EXPECT_TRUE(MatchesReference(img, "tests/map/engine/app/map/layers/poi/reference/poi-labels.png"));
  EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
  // The icon, its text below and the text-only label answer their identity.
  CVBundle out;
  ASSERT_EQ(1, Tap(out, 200, 150, 17));
  auto* items = out.GetBundleArray(CVString("dataset"));
  ASSERT_TRUE(items);
  ASSERT_EQ(1, items->GetSize());
  CVBundle& item = (*items)[0];
  EXPECT_EQ(17, item.GetInt(CVString("ty")));
  EXPECT_EQ(17, item.GetInt(CVString("dis")));
  EXPECT_EQ("AB", BundleText(item, "tx"));
  std::string ud = BundleText(item, "ud");
  EXPECT_EQ(24u, ud.size());
  EXPECT_EQ(std::string::npos, ud.find_first_not_of("0123456789abcdef"));
  std::string geo = BundleText(item, "geo");
  ASSERT_EQ(15u, geo.size());
  EXPECT_EQ('.', geo.front());
  EXPECT_EQ(';', geo.back());
  CVBundle below;
  ASSERT_EQ(1, Tap(below, 200, 164));
  EXPECT_EQ("AB", BundleText((*below.GetBundleArray(CVString("dataset")))[0], "tx"));
  CVBundle plain;
  ASSERT_EQ(1, Tap(plain, 320, 110));
  EXPECT_EQ("", BundleText((*plain.GetBundleArray(CVString("dataset")))[0], "ud"));
  // No text, nothing there, or not hit-testable: no answer.
  CVBundle none;
  EXPECT_EQ(0, Tap(none, 80, 190));
  EXPECT_EQ(0, Tap(none, 300, 250));
  layer_->SetHitTestable(0);
  EXPECT_EQ(0, Tap(none, 200, 150));
}

TEST_F(PoiLayer, ShieldsStretchTheirIconAroundTheText) {
  // Cuts 4 and 16 across, 4 and 16 down: the 20 x 20 icon becomes a frame of
  // 4-pixel sides around the text (plus its own 4 x 4 corners).
  style_.icon.m_cFlag = 1;
  style_.icon.m_nExtra = 4u | (16u << 8) | (4u << 16) | (16u << 24);
  source_.Add(0, 0, 1, "ABCDEF", 4);  // 60 x 10 text on its icon
  engine_.set = source_.Set();
  Rebuild(18);
  Frame(18);
  platform::gl::RGBAImage img = surface_->readPixels();
  EXPECT_TRUE(MatchesReference(img, "tests/map/engine/app/map/layers/poi/reference/poi-shield.png"));
  // The frame reaches 4 pixels beyond the text's ends: x 166..234.
  EXPECT_NE(0xFFFFFFu, img.pixel(167, 150) >> 8);
  EXPECT_NE(0xFFFFFFu, img.pixel(232, 150) >> 8);
  EXPECT_EQ(0xFFFFFFu, img.pixel(163, 150) >> 8);
  EXPECT_EQ(0xFFFFFFu, img.pixel(237, 150) >> 8);
}

TEST_F(PoiLayer, UploadsPerFrameStayWithinTheBudget) {
  const char* texts[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
  for (int i = 0; i < 12; ++i) source_.Add(-170 + 30 * i, 100 - 20 * (i % 3) * 4, 2, texts[i], 255);
  engine_.set = source_.Set();
  Rebuild(18);
  ASSERT_EQ(12u, layer_->DrawnData() ? 12u : 0u);
  Frame(18);
  // Budget 5: six textures made, a new frame asked for.
  EXPECT_EQ(6, Made());
  EXPECT_GE(control_->Count(39, 102), 1);
  Frame(18);
  EXPECT_EQ(12, Made());
}

TEST_F(PoiLayer, ZoomedOutMoreThanPointEightLevelsDrawsNothing) {
  source_.Add(0, 0, 2, "AB", 255);
  engine_.set = source_.Set();
  Rebuild(15);
  auto drawn = [&](float level, int pass) {
    Frame(level, pass);
    return (surface_->readPixels().pixel(200, 150) >> 8) != 0xFFFFFFu;
  };
  EXPECT_FALSE(drawn(14.2f, 0));
  EXPECT_EQ(0, Made());
  EXPECT_TRUE(drawn(14.21f, 0));
  EXPECT_TRUE(drawn(19, 1));
  EXPECT_FALSE(drawn(19, 2));  // the line pass draws no point label
}

TEST_F(PoiLayer, StyleFileFollowsTheMarkFlagInDrawModeOne) {
  struct Step {
    int mode, mark, file;
  } steps[] = {{1, 1, 2}, {1, 0, 0}, {1, 1, 2}, {3, 0, 2}, {3, 1, 2}, {1, 0, 0}};
  for (const Step& s : steps) {
    layer_->SetDrawMode(s.mode);
    layer_->SetMarkFlag(s.mark);
    EXPECT_EQ(s.file, layer_->GetStyleFileIndex()) << s.mode << " " << s.mark;
  }
}

TEST_F(PoiLayer, MarkEntriesRebuildEveryCycleAndAreRemovedByOwner) {
  source_.Add(0, 0, 2, "AB", 255);
  engine_.set = source_.Set();
  int a = 0, b = 0;
  std::atomic<int> calls{0};
  auto entry = [&](void* owner, uint32_t answer) {
    PoiMarkExtElement e;
    e.m_pOwner = owner;
    e.m_fnCallback = [&calls, answer](const CMapStatus&, tagLabelGrid& grid, int) {
      calls.fetch_add(1);
      EXPECT_TRUE(grid.m_pCells);
      return answer;
    };
    return e;
  };
  CMapStatus s = At(18);
  EXPECT_EQ(0, layer_->PrepareData(s));  // still: nothing to do
  layer_->AddMarkEntry(entry(&a, 1));
  layer_->AddMarkEntry(entry(&b, 0));
  layer_->AddMarkEntry(entry(&a, 0));
  for (int i = 0; i < 3; ++i) {
    layer_->Draw(s, 0);  // takes the published data
    EXPECT_EQ(1, layer_->PrepareData(s));
    EXPECT_EQ(50u, layer_->GetUploadBudget());
  }
  EXPECT_EQ(3, engine_.queries.load());
  EXPECT_EQ(9, calls.load());
  int c = 0;
  layer_->RemoveMarkEntry(&c);
  EXPECT_EQ(3, layer_->MarkEntryCount());
  layer_->RemoveMarkEntry(&a);  // only the first of a's entries
  EXPECT_EQ(2, layer_->MarkEntryCount());
  layer_->Draw(s, 0);
  EXPECT_EQ(0, layer_->PrepareData(s));
}

TEST_F(PoiLayer, RebuildsOnTheDataThreadMeetFramesAndTaps) {
  for (int i = 0; i < 6; ++i) source_.Add(-150 + 60 * i, 0, i % 2 ? 1 : 2, "XY", 0, i + 1, 1);
  engine_.set = source_.Set();
  CMapStatus s = At(18);
  std::atomic<bool> stop{false};
  std::thread data([&] {
    CMapStatus local = s;
    for (int i = 0; i < 200 && !stop.load(); ++i) {
      layer_->MarkForUpdate();
      local = s;
      layer_->PrepareData(local);
    }
  });
  for (int i = 0; i < 100; ++i) {
    CMapStatus frame = s;
    layer_->Draw(frame, 0);
    CVBundle out;
    layer_->HitTest(out, _kestu_vi::VPackPoint(0, 0), 10);
  }
  stop = true;
  data.join();
  EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST(PoiLayerFactory, MakesTheLayerForItsOwnInterfaceOnly) {
  _kestu_vi::CVComRegistry::Init();
  RegisterPoiMarkLayer();
  void* p = nullptr;
  ASSERT_EQ(0u, _kestu_vi::CVComRegistry::CreateInstance(CVString(KESTU_MAP_VBASEPOILAYER_INSTANCE),
                                                         CVString(KESTU_MAP_VBASEPOILAYER_CONTROL), &p));
  ASSERT_TRUE(p);
  EXPECT_EQ(0, static_cast<IVInterface*>(p)->Release());
  void* q = reinterpret_cast<void*>(1);
  EXPECT_EQ(VI_E_NOINTERFACE, CreateBasePoiLayerInstance(CVString("kestu_map_other"), &q));
  EXPECT_EQ(nullptr, q);
}

}  // namespace
}  // namespace fqtest
