// The map control on the real data and style engines: the components the
// kit core registers, recording layers under the layer table's instance
// names, a style folder written by the fixture builder (pack with overlay
// styles and road images, a style file), temporary data folders, a log of
// engine messages 39, 41 and 4000 and the init bundle.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/src/app/map/control/VMapControl.h"
#include "map/engine/dev/src/app/map/control/VSysConfig.h"
#include "map/engine/dev/src/app/map/data/storage/VDataStorage.h"
#include "map/engine/dev/src/vi/com/http/VHttpClient.h"
#include "map/engine/dev/src/vi/com/http/VHttpClientPool.h"
#include "platform/foundation/run_loop.h"
#include "tests/map/engine/app/map/data/storage/storage_fixture.h"
#include "tests/map/engine/app/map/layers/map_gl_fixture.h"
#include "tests/support/map_style_files.h"

namespace fqtest {

using platform::foundation::RunLoop;

inline unsigned int CreateRecordingLayer(const CVString& name, void** out) {
  for (const auto& k : CVMapControl::kLayerKinds)
    if (name == CVString(k.m_szInterface)) {
      auto* l = new RecordingLayer();
      return l->QueryInterface(name, out);
    }
  return VI_E_NOINTERFACE;
}

// The registry anew. `real` registers real layers first; their names then
// keep them in place of the recording layer.
inline void RegisterControlComponents(void (*real)() = nullptr) {
  _kestu_vi::CVComRegistry::Init();
  if (real) real();
  for (const auto& k : CVMapControl::kLayerKinds)
    _kestu_vi::CVComRegistry::RegisterComponent(CVString(k.m_szInstance), CreateRecordingLayer);
  _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_MAP_VMAP_INSTANCE), CreateVMapControl);
  _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_DATASTORAGE_SQLITE_INSTANCE),
                                              CreateSqliteDataStorageInstance);
  _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_MAP_SYSCONFIG_INSTANCE), CreateSysConfigInstance);
  _kestu_vi::CVComRegistry::RegisterComponent(CVString("kestu_base_httpclientpool_0"), CreateHttpClientPoolInstance);
}

inline void RegisterControlParts(void (*real)() = nullptr) {
  _kestu_vi::CVMsg::InitMsg();
  _kestu_vi::CVHttpClient::GlobalInit();
  RegisterControlComponents(real);
}

// Engine messages of the map control, in arrival order.
class MessageLog : public _kestu_vi::CVMsgObserver {
 public:
  MessageLog() {
    for (unsigned id : {39u, 41u, 999u, 4000u}) _kestu_vi::CVMsg::AttachMsgObserver(id, this);
  }
  ~MessageLog() override { _kestu_vi::CVMsg::DetachMsgObserver(this); }
  int Update(void* sender, unsigned id, unsigned w, unsigned l) override {
    entries.emplace_back(id, w, l, sender);
    return 0;
  }
  int Count(unsigned id, unsigned w) const {
    int n = 0;
    for (const auto& e : entries) n += std::get<0>(e) == id && std::get<1>(e) == w ? 1 : 0;
    return n;
  }
  int Count(unsigned id, unsigned w, unsigned l) const {
    int n = 0;
    for (const auto& e : entries)
      n += std::get<0>(e) == id && std::get<1>(e) == w && std::get<2>(e) == l ? 1 : 0;
    return n;
  }
  void Deliver() { RunLoop::main().runUntilIdle(); }
  std::vector<std::tuple<unsigned, unsigned, unsigned, void*>> entries;
};

// A 2 x 2 image of one colour, as a PNG.
inline Bytes Png(uint32_t rgba, int w = 2, int h = 2) { return PngBytes(w, h, rgba); }

// The style folder: "ResPack.rs" and "mapstyle.sty".
inline void WriteStyleFolder(const std::string& folder, uint32_t packVersion = 1) {
  ResPackBuilder pack;
  pack.version = packVersion;
  pack.Add("point.sty", Bytes{'[', '{', '"', 'i', 'd', '"', ':', '1', ',', '"', 's', 'r', 'c', 'I', 'D', '"', ':', '7',
                              ',', '"', 'w', 'i', 'd', 't', 'h', '"', ':', '8', '}', ']'});
  std::string lines = R"([{"id":60,"r":255,"g":0,"b":0,"weight":3,"opacity":0.5},{"id":61,"g":9}])";
  pack.Add("line.sty", Bytes(lines.begin(), lines.end()));
  std::string images = R"([{"id":7,"src":"/icon.png"},{"id":8,"src":"/missing.png"}])";
  pack.Add("imgres.cfg", Bytes(images.begin(), images.end()));
  pack.Add("icon.png", Png(0x2040A0FF, 3, 5));
  pack.Add("background_grid.png", PngBytes(8, 8, [](int x, int y) -> uint32_t {
             return ((x + y) & 1) ? 0xD0D0D0FFu : 0xE8E8E8FFu;
           }));
  for (const char* road : {"road.png", "roadhalo.png", "roadhat.png", "roadhalohat.png"})
    pack.Add(road, Png(0x808080FF, 4, 8));
  pack.Add("EmptyHeatMap.png", Png(0x00000000));
  pack.Add("SatEmptyMap.jpeg", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'});
  WriteFile(folder + "ResPack.rs", pack.Build());
  StyleFileBuilder sty;
  StyleFileBuilder::Variant v;
  v.rgba[0] = 240;
  v.levels.resize(20);
  v.levels[14][11] = {1, 2};
  sty.variants.push_back(v);
  uint8_t b[5] = {0, 4, 6, 0, 0};
  sty.records.push_back(StyleFileBuilder::Line(1, 0xFF0000FF, 0xFF000000, b, "road"));
  sty.records.push_back(StyleFileBuilder::Area(2, 0xFF00FF00));
  WriteFile(folder + "mapstyle.sty", sty.Build());
}

class ControlTest : public MapGLTest {
 protected:
  void SetUp() override {
    MapGLTest::SetUp();
    RegisterControlParts();
    log_ = std::make_unique<MessageLog>();
    WriteStyleFolder(style_.path());
    CMapCamera::SetScreenScale(1.0f);
  }
  void TearDown() override {
    // One reference per entry; the further controls first, the first last.
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) (*it)->Release();
    owned_.clear();
    log_->Deliver();
    log_.reset();
    MapGLTest::TearDown();
  }
  CVBundle InitBundle(int w = 320, int h = 480) {
    CVBundle b;
    b.SetString(CVString("cfgdataroot"), cfg_.cv());
    b.SetString(CVString("vmpdataroot"), vmp_.cv());
    b.SetString(CVString("tmpdataroot"), tmp_.cv());
    b.SetString(CVString("tmpdatapast"), past_.cv());
    b.SetString(CVString("importroot"), imp_.cv());
    b.SetString(CVString("stylerespath"), style_.cv());
    CVBundle size;
    size.SetInt(CVString("cx"), w);
    size.SetInt(CVString("cy"), h);
    b.SetBundle(CVString("viewsize"), size);
    b.SetInt(CVString("ndpi"), 163);
    b.SetDouble(CVString("fdpi"), 330.0);  // screen scale 1
    b.SetInt(CVString("maptmpmax"), -1);
    b.SetInt(CVString("domtmpmax"), -1);
    b.SetInt(CVString("itstmpmax"), -1);
    b.SetInt(CVString("ssgtmpmax"), -1);
    return b;
  }
  // The first control, made by name and kept for the test.
  CVMapControl* First() {
    void* p = nullptr;
    EXPECT_EQ(0u, _kestu_vi::CVComRegistry::CreateInstance(CVString(KESTU_MAP_VMAP_INSTANCE),
                                                           CVString(KESTU_MAP_VMAP_CONTROL), &p));
    auto* c = static_cast<CVMapControl*>(static_cast<IVMapbaseInterface*>(p));
    owned_.push_back(c);
    return c;
  }
  CVMapControl* Further(CVMapControl* first) {
    auto* c = static_cast<CVMapControl*>(first->CreateMapControl());
    owned_.push_back(c);
    return c;
  }
  static CMapStatus StatusAt(double x, double y, float level, int w = 320, int h = 480) {
    CMapStatus s;
    s.m_dCenterX = x;
    s.m_dCenterY = y;
    s.m_fLevel = level;
    s.m_winRound.Set(0, 0, w, h);
    return s;
  }
  // A ready first control on a w x h surface with its camera set up.
  CVMapControl* Ready(int w = 320, int h = 480) {
    MakeSurface(w, h);
    CVMapControl* c = First();
    EXPECT_EQ(1, c->Init(InitBundle(w, h)));
    c->GetCamera()->InitGLState();
    c->GetCamera()->SetViewport(w, h);
    return c;
  }
  // Waits in real time, the manual clock standing still.
  static void Wait(int ms) {
    RunLoop::main().runUntil([] { return false; }, ms);
  }
  // Draws until the data thread has nothing new and no frame is wanted.
  static void Settle(CVMapControl* c) {
    for (int round = 0; round < 50; ++round) {
      while (c->Draw()) {
      }
      Wait(150);
      if (c->GetDataPending() == 0 && c->GetDrawRequestState() != 1 && !c->Draw()) return;
    }
    ADD_FAILURE() << "the control does not settle";
  }
  static RecordingLayer* Layer(int64_t handle) {
    return static_cast<RecordingLayer*>(reinterpret_cast<CBaseLayer*>(static_cast<uintptr_t>(handle)));
  }

  TempFolder cfg_, vmp_, tmp_, past_, imp_, style_;
  std::unique_ptr<MessageLog> log_;
  std::vector<IVMapbaseInterface*> owned_;
};

}  // namespace fqtest
