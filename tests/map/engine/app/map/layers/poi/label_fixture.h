// Shared pieces of the label tests: a style engine with one icon style and
// text styles (icons carry pixels), a layer that only holds textures, a data
// engine answering prepared label sets, and a POI mark layer on a surface.
#pragma once

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/src/app/map/data/VDBEntiy.h"
#include "map/engine/dev/src/app/map/data/VDBGeoLabel.h"
#include "map/engine/dev/src/app/map/data/engine/VDEQuery.h"
#include "map/engine/dev/src/app/map/layers/GLUtils.h"
#include "map/engine/dev/src/app/map/layers/poi/POIData.h"
#include "map/engine/dev/src/app/map/layers/poi/PoiMarkLayer.h"
#include "tests/map/engine/app/map/layers/map_gl_fixture.h"
#include "tests/map/engine/app/map/layers/overlay/overlay_fixture.h"
#include "tests/map/engine/app/map/layers/stub_style.h"

namespace fqtest {

// Style 1: an icon "poi.png" (20 x 20) and 10-point texts; style 2: texts only.
class LabelStyle : public StubStyle {
 public:
  LabelStyle() {
    icon.m_nKind = 0;
    icon.m_strName = CVString("poi.png");
    text.m_nKind = 4;
    text.m_cFontSize = 10;
    text.m_nTextColor = 0xFF000000u;
  }
  tagStyleEntry* GetStyle(uint32_t id, uint32_t level, int kind, uint32_t file) override {
    lastLevel = level;
    if (kind == 0 && id == 1 && (iconFile < 0 || static_cast<int>(file) == iconFile)) return &icon;
    if (kind == 4 && (id == 1 || id == 2)) return &text;
    return nullptr;
  }
  // A 20 x 20 icon, blue with a dark top row, in a 32 x 32 texture.
  int GetImageRes(tagImageRes* image) override { return BlueIcon(image, 3); }

  tagImageRes icon;
  TextStyleEntry text;
  std::atomic<uint32_t> lastLevel{0};
  int iconFile = -1;  // the one style file with the icon; -1 every file
};

class TextureLayer : public CBaseLayer {
 public:
  int Draw(const CMapStatus&, int) override { return 0; }
  int PrepareData(CMapStatus&) override { return 0; }
  void OnEvent(int, int, int) override {}
  int HitTest(CVBundle&, int64_t, int) override { return 0; }
  void ClearData() override {}
  int Uses(const char* key) {
    auto it = m_textures.find(Key(CVString(key)));
    return it == m_textures.end() ? -1 : it->second->m_nUseCount;
  }
};

// A data engine answering label and event queries with prepared sets.
class LabelEngine : public IVMapDataengineInterface {
 public:
  unsigned int QueryInterface(const CVString&, void**) override { return VI_E_NOINTERFACE; }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
  int Init(const CVString&, const CVString&, const CVString&, const CVString&, const CVString&, const CVString&,
           tagVDEViewSize, int, int, int, int, int) override {
    return 1;
  }
  int Query(int, int, const _kestu_vi::_VPoint*, _kestu_vi::CVArray<CKVDBID>&, int, int, uint32_t,
            _kestu_vi::CVRect*) override {
    return 0;
  }
  int HasUnits(int, _kestu_vi::CVArray<CKVDBID>&) override { return 0; }
  int QueryAndLoad(int, int, const _kestu_vi::_VPoint*, _kestu_vi::CVArray<CKVDBID>&, int) override { return 0; }
  int QueryUnitIDs(int, int, const _kestu_vi::_VPoint*, const _kestu_vi::CVArray<CKVDBID>&,
                   _kestu_vi::CVArray<CKVDBID>&) override {
    return 0;
  }
  CKVDBEntiySet* QueryByIDs(int, const CKVDBID*, int, int) override { return nullptr; }
  CKVDBEntiySet* QueryLabels(int kind, int, const _kestu_vi::_VPoint*, int subKind) override {
    queries.fetch_add(1);
    if (kind == 16 && subKind == 256) return events;
    return kind == 1 && subKind == 0 ? set : nullptr;
  }
  // 402: the event of an id text, looked up by the test.
  int Command(int number, void* in, void* out) override {
    if (number != 402 || !find) return 0;
    void* found = find(static_cast<const char*>(in));
    if (!found) return 0;
    *static_cast<void**>(out) = found;
    return 1;
  }
  int CloseStores() override { return 1; }
  int ReopenStores() override { return 0; }
  void Uninit() override {}
  VectorQueryFront* GetVectorFront() override { return nullptr; }
  CKVDBEntiySet* set = nullptr;
  CKVDBEntiySet* events = nullptr;
  std::function<void*(const char*)> find;
  std::atomic<int> queries{0};
};

// A bundle's text at `key` in UTF-8; empty when it has none.
inline std::string BundleText(CVBundle& b, const char* key) {
  CVString* s = b.GetString(CVString(key));
  return s ? _kestu_vi::CVCMMap::UnicodeToUtf8String(*s) : std::string();
}

// Text bridge helpers: the text's size in units of `size` points square per
// character, and a texture of its RGBA pixels (nearest filtering).
inline int SizeText(const unsigned short* text, uint32_t size, uint32_t* w, uint32_t* h, uint32_t* tw, uint32_t* th) {
  int n = 0;
  while (text[n]) ++n;
  *w = *tw = n * size;
  *h = *th = size;
  return n;
}

inline uint32_t UploadText(uint32_t* id, const std::vector<uint8_t>& px, uint32_t w, uint32_t h) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  *id = name;
  return name;
}

// A 400 x 300 camera at screen scale 1.
inline void InitLabelCamera(CMapCamera& camera) {
  CMapCamera::SetScreenScale(1.0f);
  camera.InitGLState();
  camera.SetViewport(400, 300);
}

// The POI mark layer of the layer tests: settling after 100 ms, tappable.
inline CPoiMarkLayer* MakePoiLayer(IVStyleInterface* style, IVMapDataengineInterface* engine, CMapCamera* camera,
                                   IVMapbaseInterface* control) {
  CPoiMarkLayer* layer = VNEW(CPoiMarkLayer);
  layer->SetStyle(style);
  layer->SetDataEngine(engine);
  layer->SetCamera(camera);
  layer->SetMapControl(control);
  layer->SetUpdateType(kLayerUpdateOnSettle, 100);
  layer->SetHitTestable(1);
  return layer;
}

// A set of one entity holding a copy of the label layer.
inline CKVDBEntiySet* OneEntitySet(const CKVDBGeoLayer& labels, CKVDBEntiy& entity, CKVDBEntiySet& set) {
  entity.Clear();
  entity.AddLayerCopy(&labels);
  set.GetData()->SetSize(0, -1);
  set.GetData()->Add(&entity);
  set.UnionBound(_kestu_vi::CVRect(-1000, 1000, 1000, -1000));
  return &set;
}

// A POI mark layer over the label style and data engine, drawing into a
// 400 x 300 surface with the given text bridge, posting to a recorder.
class PoiLayerTest : public MapGLTest {
 protected:
  PoiLayerTest(VTextTextureFn text, VMeasureTextFn measure) : text_(text), measure_(measure) {}
  void SetUp() override {
    MapGLTest::SetUp();
    SetTextBridge(text_, measure_);
    MakeSurface(400, 300);
    InitLabelCamera(camera_);
    control_ = VNEW(MessageRecorder);
    layer_ = MakePoiLayer(&style_, &engine_, &camera_, control_);
  }
  void TearDown() override {
    VDELETE(layer_);
    VDELETE(control_);
    SetTextBridge(nullptr, nullptr);
    MapGLTest::TearDown();
  }
  CMapCamera camera_;
  LabelStyle style_;
  LabelEngine engine_;
  MessageRecorder* control_ = nullptr;
  CPoiMarkLayer* layer_ = nullptr;

 private:
  VTextTextureFn text_;
  VMeasureTextFn measure_;
};

// Point labels of one entity in one set, as the data engine hands them out.
struct LabelSource {
  LabelSource() { Reset(); }
  void Reset() {
    labels.Clear();
    uint8_t header[3] = {0, 0, 3};
    labels.ReadHeader(header, 3);
  }
  void Add(int x, int y, uint32_t style, const char* text, uint8_t side, uint32_t idLow = 0, uint32_t idHigh = 7) {
    CKVDBGeoMPointLable l;
    l.m_nX = x;
    l.m_nY = y;
    l.m_nStyle = style;
    l.m_nKeyA = idLow;
    l.m_nKeyB = idHigh;
    l.m_cPriority = side;
    for (int i = 0; text[i] && i < kVLableTextUnits; ++i) l.m_wszText[i] = static_cast<unsigned short>(text[i]);
    labels.AddObjectCopy(3, style, &l);
  }
  CKVDBEntiySet* Set() { return OneEntitySet(labels, entity, set); }
  CKVDBGeoLayer labels;
  CKVDBEntiy entity;
  CKVDBEntiySet set;
};

}  // namespace fqtest
