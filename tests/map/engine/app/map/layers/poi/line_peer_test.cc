// Road names and shields of vector units served by the peer's map data
// module, fetched by the real data engine, joined into line labels and
// drawn by the POI mark layer on Mesa with the platform's text drawing (a
// Chinese name along a curved road, a stretched shield on a straight one),
// compared with a reference picture.
#include <cmath>

#include "map/engine/dev/src/app/map/data/engine/VDEQuery.h"
#include "map/engine/dev/src/app/map/layers/GLUtils.h"
#include "map/engine/dev/src/app/map/layers/MapCamera.h"
#include "map/engine/dev/src/app/map/layers/poi/PoiMarkLayer.h"
#include "map/sdk/src/text/KMTextBitmap.h"
#include "platform/gl/context.h"
#include "platform/gl/surface.h"
#include "tests/map/engine/app/map/data/vector/vector_fixture.h"
#include "tests/map/engine/app/map/layers/overlay/overlay_fixture.h"
#include "tests/map/engine/app/map/layers/poi/label_fixture.h"
#include "tests/map/engine/app/map/layers/poi/line_fixture.h"
#include "tests/support/render_compare.h"

namespace fqtest {
namespace {

constexpr float kLevel = 15;

// A unit of level 15 (data level 15: one local step is 8 world units, 1024
// pixels across at level 15) with a curved and a straight road, their name
// and shield.
Bytes RoadUnit() {
  MapUnitBuilder b;
  int roads = b.AddLayer(4);
  b.AddSet(roads, 11);
  // A bend of 7 degrees at each point, around the unit's middle.
  std::vector<UPoint> arc;
  for (int a = 235; a <= 305; a += 7) {
    double r = a * M_PI / 180;
    arc.push_back({static_cast<uint16_t>(std::lround(512 + 300 * std::cos(r))),
                   static_cast<uint16_t>(std::lround(780 + 300 * std::sin(r)))});
  }
  b.AddRecord(roads, 0, LineRecord(0xFF, arc));
  b.AddRecord(roads, 0, LineRecord(0xFF, {{360, 420}, {660, 420}}));
  int names = b.AddLayer(5);
  b.AddSet(names, 2);  // texts along their road
  b.AddLineLabel(names, 0, 0xFF, 1, u"长安街", {PieceRef{roads, 0, 0}});
  b.AddSet(names, 1);  // shields
  b.AddLineLabel(names, 1, 0xFF, 2, u"G4", {PieceRef{roads, 0, 1}});
  return b.Build();
}

class LinePeer : public VectorEnv {
 protected:
  void SetUp() override {
    VectorEnv::SetUp();
    _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_MAPDATA_INSTANCE), CreateMapDataEngineInstance);
    void* p = nullptr;
    ASSERT_EQ(0u, _kestu_vi::CVComRegistry::CreateInstance(CVString(KESTU_MAPDATA_INSTANCE),
                                                           CVString(KESTU_MAPDATA_ENGINE), &p));
    engine_ = static_cast<IVMapDataengineInterface*>(p);
    ASSERT_EQ(1, engine_->Init(cfg_.cv(), sty_.cv(), vmp_.cv(), tmp_.cv(), past_.cv(), imp_.cv(), {400, 300}, 1, -1,
                               -1, -1, -1));
    ctx_ = platform::gl::GLContext::create(platform::gl::kGLRenderingAPIOpenGLES1);
    ASSERT_TRUE(ctx_);
    ASSERT_TRUE(ctx_->makeCurrent());
    surface_ = std::make_unique<platform::gl::GLSurface>(400, 300, 1);
    surface_->setContext(ctx_);
    ASSERT_TRUE(surface_->setFramebuffer());
    kmk::InstallTextBridge();
    InitLabelCamera(camera_);
  }
  void TearDown() override {
    SetTextBridge(nullptr, nullptr);
    surface_.reset();
    platform::gl::GLContext::clearCurrent();
    while (engine_ && engine_->Release() > 0) {
    }
    VectorEnv::TearDown();
  }
  TempFolder sty_, imp_;
  IVMapDataengineInterface* engine_ = nullptr;
  std::shared_ptr<platform::gl::GLContext> ctx_;
  std::unique_ptr<platform::gl::GLSurface> surface_;
  CMapCamera camera_;
};

TEST_F(LinePeer, RoadNamesAndShieldsOfServedUnitsAreDrawnAlongTheirRoads) {
  // The view: the middle of the unit holding a point of the city (joined
  // labels keep unsigned world points).
  _kestu_vi::CVArray<CKVDBID> here;
  _kestu_vi::CVRect spot(12960000, 4830001, 12960001, 4830000);
  ASSERT_TRUE(EnumVectorUnits(15, &spot, here, 0, 0, 0, nullptr));
  const CKVDBID home = here[0];
  double cx = (static_cast<double>(home.m_rcBound.left) + home.m_rcBound.right) / 2;
  double cy = (static_cast<double>(home.m_rcBound.top) + home.m_rcBound.bottom) / 2;
  CMapStatus s = StatusOver(kLevel, cx, cy, 400, 300);
  _kestu_vi::_VPoint quad[4];
  for (int i = 0; i < 4; ++i) quad[i] = {s.m_mapRound[i].x, s.m_mapRound[i].y};
  // Every unit of the view is served; the home unit holds the roads.
  _kestu_vi::CVArray<CKVDBID> ids;
  ASSERT_EQ(1, engine_->Query(1, static_cast<int>(kLevel), quad, ids, 1, 0, 0, nullptr));
  bool served = false;
  for (int i = 0; i < ids.GetSize(); ++i) {
    bool isHome = ids[i].m_rcBound.left == home.m_rcBound.left && ids[i].m_rcBound.bottom == home.m_rcBound.bottom;
    served |= isHome;
    Serve(ids[i], isHome ? RoadUnit() : DemoUnit());
  }
  ASSERT_TRUE(served);
  ASSERT_TRUE(Eventually([&] { return engine_->HasUnits(1, ids) == 1; }));
  ASSERT_TRUE(engine_->QueryByIDs(1, &ids[0], ids.GetSize(), 0));  // in memory

  LabelStyle style;
  style.text.m_cFontSize = 16;
  style.text.m_nTextColor = 0xFF202020u;
  style.text.m_nHaloColor = 0xFFFFFFFFu;
  style.text.m_cHaloWidth = 2;
  style.icon.m_cFlag = 1;  // shields stretch around their text
  style.icon.m_nExtra = 4u | (16u << 8) | (4u << 16) | (16u << 24);
  CPoiMarkLayer* layer = MakePoiLayer(&style, engine_, &camera_, nullptr);
  struct Drop {
    CPoiMarkLayer* l;
    ~Drop() { VDELETE(l); }
  } drop{layer};
  float offset[2] = {0, 0};
  camera_.SetupMatrices(offset, 400, 300, 0, 0, 0, static_cast<float>(std::pow(2.0, kLevel - 18)));
  CMapStatus build = s;
  layer->SetUpdateState(4);  // the view has settled
  ASSERT_EQ(1, layer->PrepareData(build));

  BeginMapFrame(camera_);
  layer->Draw(s, 2);
  CPOIData* drawn = layer->DrawnData();
  ASSERT_EQ(2u, drawn->m_lines.size());
  for (auto& e : drawn->m_lines) {
    const tagLineMark& m = *e.second;
    if (m.m_strIconKey.IsEmpty()) {
      // Three glyphs turned with the curve.
      ASSERT_EQ(3u, m.m_arrGlyphAngle.size());
      EXPECT_GT(m.m_arrGlyphAngle[2] - m.m_arrGlyphAngle[0], 5.0f);
    }
  }
  platform::gl::RGBAImage img = surface_->readPixels();
  EXPECT_TRUE(MatchesReference(img, "tests/map/engine/app/map/layers/poi/reference/line-labels.png", 8, 0.01));
  EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

}  // namespace
}  // namespace fqtest
