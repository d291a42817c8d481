// The layer base: the update rule on the manual clock, the triple buffer
// (two swaps without a take, a refused try that asks for another frame),
// and the GL resource cache (garbage reused, names forgotten after a reset,
// text sizes estimated); a data thread publishing while frames draw.
#include "map/engine/dev/src/app/map/layers/BaseLayer.h"

#include <chrono>
#include <thread>
#include <vector>

#include "map/engine/dev/src/app/map/control/VMapControl.h"
#include "map/engine/dev/src/app/map/layers/GLUtils.h"
#include "tests/map/engine/app/map/layers/map_gl_fixture.h"

namespace fqtest {
namespace {

// A map control that records PostMapMessage(39, w) calls.
class PostRecorder : public CVMapControl {
 public:
  int PostMapMessage(uint32_t id, uint32_t w, uint32_t l) override {
    if (id == 39) {
      std::lock_guard<std::mutex> g(mu);
      posts.push_back(w);
    }
    return 1;
  }
  int Count(uint32_t w) {
    std::lock_guard<std::mutex> g(mu);
    int n = 0;
    for (uint32_t p : posts) n += p == w ? 1 : 0;
    return n;
  }
  std::mutex mu;
  std::vector<uint32_t> posts;
};

class LayerBase : public MapGLTest {
 protected:
  void SetUp() override {
    MapGLTest::SetUp();
    control_ = VNEW(PostRecorder);
    layer_ = new RecordingLayer();
    layer_->SetMapControl(control_);
  }
  void TearDown() override {
    delete layer_;
    VDELETE(control_);
    MapGLTest::TearDown();
  }
  static CMapStatus At(double x, float level = 15) {
    CMapStatus s;
    s.m_dCenterX = x;
    s.m_fLevel = level;
    s.m_winRound.Set(0, 0, 320, 480);
    return s;
  }
  PostRecorder* control_ = nullptr;
  RecordingLayer* layer_ = nullptr;
};

TEST_F(LayerBase, UpdateRuleOfTheBaseMapFlags) {
  layer_->SetUpdateType(2 | 4, 500);
  // Moving: every new status answers 2 (the layer acts and resets).
  for (int i = 1; i <= 3; ++i) {
    Advance(100);
    EXPECT_EQ(2, layer_->Update(At(i * 10))) << i;
    layer_->SetUpdateState(0);
  }
  // Still: 0 until more than 500 ms after the last change, then 4 once.
  std::vector<int> answers;
  for (int t = 0; t < 8; ++t) {
    Advance(100);
    answers.push_back(layer_->Update(At(30)));
    if (answers.back()) layer_->SetUpdateState(0);
  }
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 0, 4, 0, 0}), answers);
  // Hidden: the stored state, the status not remembered.
  layer_->SetUpdateState(2);
  layer_->SetShow(0);
  EXPECT_EQ(2, layer_->Update(At(99)));
  layer_->SetShow(1);
  layer_->SetUpdateState(0);
  EXPECT_EQ(2, layer_->Update(At(99)));  // compared with 30, not 99
  layer_->SetUpdateState(0);
  // Forced by ClearData; new data waiting answers 16.
  layer_->ClearData();
  EXPECT_EQ(1, layer_->Update(At(99)));
  layer_->SetUpdateState(0);
  layer_->Control().SwapReady(control_);
  EXPECT_EQ(16, layer_->Update(At(5)));
}

TEST_F(LayerBase, PeriodicUpdateAtMostOncePerInterval) {
  layer_->SetUpdateType(8, 180000);
  int eights = 0;
  for (int minute = 0; minute <= 6; ++minute) {
    if (layer_->Update(At(1)) == 8) {
      ++eights;
      layer_->SetUpdateState(0);
    }
    Advance(60000);
  }
  EXPECT_EQ(2, eights);  // at the start and after more than 180 s
}

TEST_F(LayerBase, TwoSwapsWithoutATakeDrawTheNewest) {
  CMapStatus s = At(0);
  CDataControl& dc = layer_->Control();
  static_cast<RecordingData*>(dc.GetData(2))->generation = 1;
  dc.SwapReady(control_);
  static_cast<RecordingData*>(dc.GetData(2))->generation = 2;  // the older draw object, recycled
  dc.SwapReady(control_);
  EXPECT_EQ(1u, dc.IsNewData());
  EXPECT_EQ(2, control_->Count(1000));
  int flag = 0;
  auto* d = static_cast<RecordingData*>(dc.GetDrawData(s, &flag));
  ASSERT_TRUE(d);
  EXPECT_EQ(2, d->generation);
  EXPECT_EQ(0, flag);
  EXPECT_EQ(0u, dc.IsNewData());
  EXPECT_EQ(nullptr, dc.GetData(3));
  // A layer with data waiting answers 16 and does not build.
  dc.SwapReady(control_);
  layer_->ClearData();
  EXPECT_EQ(0, layer_->PrepareData(s));
}

TEST_F(LayerBase, RefusedTryKeepsTheOldDataAndAsksForAFrame) {
  CMapStatus s = At(0);
  CDataControl& dc = layer_->Control();
  dc.SwapReady(control_);
  CBaseLayerData* before = dc.GetData(0);
  std::atomic<int> phase{0};
  std::thread holder([&] {
    dc.Mutex().Lock();
    phase.store(1);
    while (phase.load() != 2) std::this_thread::yield();
    dc.Mutex().Unlock();
  });
  while (phase.load() != 1) std::this_thread::yield();
  int flag = 0;
  EXPECT_EQ(before, dc.GetDrawData(s, &flag));
  phase.store(2);
  holder.join();
  EXPECT_EQ(1, flag);
  EXPECT_EQ(1u, dc.IsNewData());
  EXPECT_EQ(1, control_->Count(102));
  flag = 0;
  EXPECT_NE(before, dc.GetDrawData(s, &flag));  // taken at the next frame
  EXPECT_EQ(0u, dc.IsNewData());
}

TEST_F(LayerBase, GarbageRecordsAreReusedAndResetForgetsNames) {
  std::vector<float> data(12, 1.0f);
  CVString key("unit-1");
  uint32_t name = layer_->CreateGLBuffer(key, data.data(), 48);
  ASSERT_NE(0u, name);
  EXPECT_EQ(name, layer_->CreateGLBuffer(key, data.data(), 48));  // shared: use count 2
  layer_->ReleaseGLBuffer(key);
  layer_->ReleaseGLBuffer(key);
  EXPECT_EQ(0u, layer_->GetGLBuffer(key));
  // Garbage, not yet purged: the same buffer comes back.
  EXPECT_EQ(name, layer_->CreateGLBuffer(key, data.data(), 48));
  EXPECT_EQ(0u, layer_->CreateGLBuffer(CVString(), data.data(), 48));
  EXPECT_EQ(0u, layer_->CreateGLBuffer(key, data.data(), 0));
  uint32_t sizes[4] = {10, 12, 16, 16};
  GLResourceRecord* r = layer_->AddTextureRecord(CVString("icon"), sizes);
  ASSERT_TRUE(r);
  layer_->ReleaseTexture(CVString("icon"));
  EXPECT_EQ(nullptr, layer_->GetTexture(CVString("icon")));
  EXPECT_EQ(r, layer_->AddTextureRecord(CVString("icon"), sizes));  // reused, count 1
  EXPECT_EQ(1, r->m_nUseCount);
  layer_->ResetGLBuffers();
  EXPECT_EQ(0u, r->m_nGLName);
  EXPECT_EQ(0u, layer_->GetGLBuffer(key));
  uint32_t again = layer_->CreateGLBuffer(key, data.data(), 48);
  EXPECT_NE(0u, again);
  // The purge deletes only records nobody uses.
  layer_->ReleaseTexture(CVString("icon"));
  layer_->ReleaseGLBuffers();
  int textures = -1, retired = -1, buffers = -1;
  layer_->GetRecordCounts(&textures, &retired, &buffers);
  EXPECT_EQ(0, textures);
  EXPECT_EQ(1, buffers);
}

// Until its texture exists a text's record holds a size worked out from its
// characters and its font size f alone: f a character wide and f high; with
// several lines f/2 + f x the longest line wide and f/2 + f x the lines high,
// a later line counted from its backslash. The screen scale, a halo or what
// the text drawing would measure change nothing.
TEST_F(LayerBase, TextSizesAreEstimatedFromTheText) {
  TextStyleEntry text;
  text.m_nKind = 4;
  text.m_cFontSize = 12;
  struct Case {
    const char* text;
    float screen;
    uint8_t halo;
    bool measured;
    uint32_t w, h;
  } cases[] = {
      {"abcd", 1, 0, false, 12 * 4, 12},
      {"ab\\cdef", 1, 0, false, 6 + 12 * 5, 6 + 12 * 2},  // the last line, its backslash counted
      {"a\\bcd\\e", 1, 0, false, 6 + 12 * 4, 6 + 12 * 3},
      {"abcdef\\g", 1, 0, false, 6 + 12 * 6, 6 + 12 * 2},
      {"abcd", 2, 0, false, 48, 12},
      {"abcd", 2, 1, false, 48, 12},
      {"ab\\cdef", 2, 1, false, 66, 30},
      {"abcd", 160.0f / 275, 0, false, 48, 12},
      {"abcd", 1, 0, true, 48, 12},  // 7 pixels a character measured: not asked
      {"abcd", 2, 0, true, 48, 12},
  };
  for (const Case& c : cases) {
    CMapCamera::SetScreenScale(c.screen);
    SetTextBridge(nullptr, c.measured ? +[](const unsigned short* t, uint32_t, uint16_t* widths) {
      for (int i = 0; t[i]; ++i) widths[i] = static_cast<uint16_t>(7 * (i + 1));
      return 1;
    } : nullptr);
    text.m_cHaloWidth = c.halo;
    text.m_nHaloColor = c.halo ? 0xFFFFFFFFu : 0;
    CVString key(c.text);
    GLResourceRecord* r = layer_->ReserveTexture(key, &text, nullptr);
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(c.w, r->m_nWidth) << c.text << " " << c.screen;
    EXPECT_EQ(c.h, r->m_nHeight) << c.text << " " << c.screen;
    layer_->ReleaseTexture(key);  // unused: the next reservation sizes it again
  }
  SetTextBridge(nullptr, nullptr);
  CMapCamera::SetScreenScale(1);
  layer_->ReserveTexture(CVString("abcd"), &text, nullptr);
  EXPECT_EQ(layer_->ReserveTexture(CVString("abcd"), nullptr, nullptr)->m_nUseCount, 2);
  EXPECT_EQ(nullptr, layer_->ReserveTexture(CVString("unknown"), nullptr, nullptr));
}

// A text texture is drawn with the style's text and halo colours, its
// background colour and its halo width; the two bytes before the halo width
// are not used.
struct TextCall {
  uint32_t text, halo, back, haloWidth, size;
};
TextCall g_textCall;

TEST_F(LayerBase, TextTexturesTakeTheStylesColoursBackgroundAndHaloWidth) {
  TextStyleEntry text;
  text.m_nKind = 4;
  text.m_cFontSize = 12;
  text.m_nTextColor = 0xFF0000FFu;
  text.m_nHaloColor = 0xFFFFFFFFu;
  text.m_nBackColor = 0x80112233u;
  text.m_cBytes[0] = 7;
  text.m_cBytes[1] = 9;
  text.m_cHaloWidth = 2;
  CMapCamera::SetScreenScale(2);
  SetTextBridge(+[](uint32_t* id, const unsigned short*, uint32_t size, uint32_t, uint32_t* w, uint32_t* h,
                    uint32_t* tw, uint32_t* th, uint32_t textColor, uint32_t haloColor, uint32_t back,
                    uint32_t haloWidth) -> uint32_t {
                  g_textCall = {textColor, haloColor, back, haloWidth, size};
                  *w = 40;
                  *h = 24;
                  *tw = 64;
                  *th = 32;
                  *id = 5;
                  return 5u;
                },
                nullptr);
  CVString key("label");
  ASSERT_TRUE(layer_->ReserveTexture(key, &text, nullptr));
  GLResourceRecord* r = layer_->CreateTextureFromStyle(key, &text, nullptr);
  SetTextBridge(nullptr, nullptr);
  CMapCamera::SetScreenScale(1);
  ASSERT_TRUE(r);
  EXPECT_EQ(g_textCall.text, 0xFF0000FFu);
  EXPECT_EQ(g_textCall.halo, 0xFFFFFFFFu);
  EXPECT_EQ(g_textCall.back, 0x80112233u);
  EXPECT_EQ(g_textCall.haloWidth, 2u);
  EXPECT_EQ(g_textCall.size, 24u);
  EXPECT_EQ(r->m_nWidth, 20u);
  EXPECT_EQ(r->m_nTexHeight, 16u);
  r->m_nGLName = 0;  // no texture was made
}

// The data thread publishes new data while the render thread draws.
TEST_F(LayerBase, PublishingWhileFramesDraw) {
  MakeSurface(64, 64);
  std::atomic<bool> stop{false};
  std::thread data([&] {
    CMapStatus s = At(0);
    while (!stop.load()) {
      layer_->MarkForUpdate();
      layer_->PrepareData(s);
      std::vector<float> v(6, 0.5f);
      layer_->ReserveTexture(CVString("shared"), nullptr, nullptr);
      layer_->ReleaseTexture(CVString("shared"));
    }
  });
  CMapStatus s = At(0, 18);
  int last = 0;
  // Frames until the data thread has published 50 times (a loaded machine
  // may give it no time for thousands of frames).
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (layer_->generation.load() < 50 && std::chrono::steady_clock::now() < until) {
    layer_->Draw(s, 0);
    EXPECT_GE(layer_->drawn, last);  // never an older generation
    last = layer_->drawn;
    layer_->ReleaseGLBuffers();
  }
  stop.store(true);
  data.join();
  EXPECT_GE(layer_->generation.load(), 50);
}

}  // namespace
}  // namespace fqtest
