// The gesture engine on a real map control (real data and style engines,
// scripted layers): every layer made by the control records the map point
// and distance of its hit tests and answers the hit bundle set for it.
#pragma once

#include <memory>
#include <vector>

#include "map/engine/dev/src/vi/com/util/ComplexPt.h"
#include "map/sdk/src/view/gesture/MapGesture.h"
#include "platform/ui/window.h"
#include "tests/map/engine/app/map/control/control_fixture.h"

namespace fqtest {

class HitLayer : public RecordingLayer {
 public:
  int HitTest(CVBundle& out, int64_t point, int distance) override {
    ++hitTests;
    lastPoint = point;
    lastDistance = distance;
    if (!answers) return 0;
    out = answer;
    return 1;
  }
  CVBundle answer;
  bool answers = false;
  int hitTests = 0;
  int64_t lastPoint = 0;
  int lastDistance = -1;
};

inline unsigned int CreateHitLayer(const CVString& name, void** out) {
  for (const auto& k : CVMapControl::kLayerKinds)
    if (name == CVString(k.m_szInterface)) return (new HitLayer())->QueryInterface(name, out);
  return VI_E_NOINTERFACE;
}

// One hit item as a layer answers it.
struct HitItem {
  int type = 17;
  const char* uid = nullptr;
  const char16_t* text = nullptr;
  int index = 0;
  int dis = 1;
  bool hasGeo = false;
  int x = 0, y = 0;
  int start = 0, end = 0;
  const char* detail = nullptr;
  double moveDir = 0;
};

inline CVString Utf16(const char16_t* s) { return CVString(reinterpret_cast<const unsigned short*>(s)); }

inline CVBundle HitAnswer(const std::vector<HitItem>& items) {
  _kestu_vi::CVArray<CVBundle, CVBundle&> set;
  for (const HitItem& h : items) {
    CVBundle b;
    b.SetInt(CVString("ty"), h.type);
    b.SetInt(CVString("dis"), h.dis);
    b.SetInt(CVString("in"), h.index);
    if (h.uid) b.SetString(CVString("ud"), CVString(h.uid));
    if (h.text) b.SetString(CVString("tx"), Utf16(h.text));
    if (h.hasGeo) {
      _kestu_vi::CComplexPt geo(_kestu_vi::_VPoint{h.x, h.y});
      CVString text;
      geo.ToString(&text);
      b.SetString(CVString("geo"), text);
    }
    if (h.type == 22) {
      b.SetInt(CVString("iest"), h.start);
      b.SetInt(CVString("ieend"), h.end);
      if (h.detail) b.SetString(CVString("iedetail"), CVString(h.detail));
    }
    if (h.type == 20) b.SetDouble(CVString("MoveDir"), h.moveDir);
    set.Add(b);
  }
  CVBundle out;
  out.SetBundleArray(CVString("dataset"), set);
  return out;
}

// Touch message value of a point: x | y << 16.
inline int Packed16(int x, int y) { return static_cast<int>((static_cast<uint32_t>(y) << 16) | (x & 0xFFFF)); }

class GestureTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    // The same parts, with layers that answer hit tests as scripted.
    RegisterControlParts([] {
      for (const auto& k : CVMapControl::kLayerKinds)
        _kestu_vi::CVComRegistry::RegisterComponent(CVString(k.m_szInstance), CreateHitLayer);
    });
    platform::ui::Screen::setScale(2.0);
  }
  void TearDown() override {
    platform::ui::Screen::useDeviceProfile();
    ControlTest::TearDown();
  }
  // A ready control at the status, with a gesture engine on it.
  CVMapControl* Start(const CMapStatus& status) {
    CVMapControl* c = Ready();
    CMapStatus s = status;
    c->SetMapStatus(s, 0, 0);
    c->Draw();
    gesture_.m_mapControl = c;
    return c;
  }
  HitLayer* AddHitLayer(CVMapControl* c, const char* name) {
    return static_cast<HitLayer*>(Layer(c->AddLayer(nullptr, 0, 0, CVString(name))));
  }

  CMapGesture gesture_;
};

}  // namespace fqtest
