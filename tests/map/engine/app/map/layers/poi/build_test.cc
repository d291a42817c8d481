// Label data of a view built from label entities through a real camera: new
// labels refused where they would overlap, kept labels claiming their places
// before new ones, keys kept across a level change while the styles agree,
// texture uses given back at the clear, stretched icons placed as the
// shields they are drawn as.
#include <gtest/gtest.h>

#include <cmath>

#include "map/engine/dev/src/app/map/data/VDBEntiy.h"
#include "map/engine/dev/src/app/map/data/VDBGeoLabel.h"
#include "map/engine/dev/src/app/map/layers/poi/POIData.h"
#include "tests/map/engine/app/map/layers/poi/label_fixture.h"

namespace fqtest {
namespace {

class LabelBuild : public MapGLTest {
 protected:
  void SetUp() override {
    MapGLTest::SetUp();
    InitLabelCamera(camera_);
    float offset[2] = {0, 0};
    camera_.SetupMatrices(offset, 400, 300, 0, 0, 0, 1.0f);
    layer_.SetStyle(&style_);
    for (CPOIData* d : {&a_, &b_}) {
      d->m_pLayer = &layer_;
      d->m_pStyle = &style_;
      d->SetCamera(&camera_);
    }
    uint8_t header[3] = {0, 0, 3};
    labels_.ReadHeader(header, 3);
  }
  void TearDown() override {
    a_.Clear();
    b_.Clear();
    MapGLTest::TearDown();
  }
  // A label at a world point (the view's centre is 0, 0; one unit a pixel).
  void Add(int x, int y, uint32_t style, const char* text, uint8_t side) {
    CKVDBGeoMPointLable l;
    l.m_nX = x;
    l.m_nY = y;
    l.m_nStyle = style;
    l.m_nKeyA = 100 + x;
    l.m_nKeyB = 7;
    l.m_cPriority = side;
    for (int i = 0; text[i] && i < kVLableTextUnits; ++i) l.m_wszText[i] = static_cast<unsigned short>(text[i]);
    labels_.AddObjectCopy(3, style, &l);
  }
  void Build(CPOIData& data, CPOIData* previous, float level = 18) {
    entity_.Clear();
    entity_.AddLayerCopy(&labels_);
    set_.GetData()->SetSize(0, -1);
    set_.GetData()->Add(&entity_);
    CMapStatus s;
    s.m_fLevel = level;
    s.m_winRound.Set(0, 0, 400, 300);
    ASSERT_EQ(1, PrepareLabelGrid(s.m_winRound));
    data.Clear();
    data.m_nLevel = static_cast<int>(std::lround(level));
    data.BuildLabels(previous, &set_, s, 0, true);
  }
  bool Has(CPOIData& d, int x, int y, const char* text) {
    CVString k = CPOIData::PointLabelKey(x, y, 0, CVString(text));
    return d.m_points.count(std::u16string(reinterpret_cast<const char16_t*>(k.GetBuffer()), k.GetLength())) != 0;
  }
  CMapCamera camera_;
  LabelStyle style_;
  TextureLayer layer_;
  CPOIData a_, b_;
  CKVDBGeoLayer labels_;
  CKVDBEntiy entity_;
  CKVDBEntiySet set_;
};

TEST_F(LabelBuild, OverlapsAreRefusedAndKeptLabelsClaimTheirPlacesFirst) {
  Add(0, 0, 1, "AB", 0);     // icon with text below
  Add(0, -12, 1, "CD", 0);   // its text would lie on the first one's
  Add(120, 0, 2, "EF", 255); // text only: the side plays no part
  Add(-120, 0, 1, "GH", 255);  // icon and text without a side: never placed
  Add(0, 200, 1, "IJ", 0);   // outside the screen
  Build(a_, nullptr);
  EXPECT_TRUE(Has(a_, 0, 0, "AB"));
  EXPECT_FALSE(Has(a_, 0, -12, "CD"));
  EXPECT_TRUE(Has(a_, 120, 0, "EF"));
  EXPECT_FALSE(Has(a_, -120, 0, "GH"));
  EXPECT_FALSE(Has(a_, 0, 200, "IJ"));
  EXPECT_EQ(2u, a_.m_points.size());
  EXPECT_EQ(1, layer_.Uses("poi.png"));
  for (auto& e : a_.m_points) {
    EXPECT_EQ(0.0f, e.second->Opacity());
    EXPECT_EQ(7u, e.second->m_nIdHigh);
  }
  for (auto& e : a_.m_points) e.second->SetOpacity(1.0f);
  // A new label before the kept one in data order loses to it.
  labels_.Clear();
  uint8_t header[3] = {0, 0, 3};
  labels_.ReadHeader(header, 3);
  Add(0, -12, 1, "CD", 0);
  Add(0, 0, 1, "AB", 0);
  Build(b_, &a_, 17.8f);  // level 18 once rounded
  EXPECT_TRUE(Has(b_, 0, 0, "AB"));
  EXPECT_FALSE(Has(b_, 0, -12, "CD"));
  ASSERT_EQ(1u, b_.m_points.size());
  EXPECT_EQ(1.0f, b_.m_points.begin()->second->Opacity());  // kept on its side
  EXPECT_EQ(2, layer_.Uses("poi.png"));
  a_.Clear();
  b_.Clear();
  EXPECT_EQ(0, layer_.Uses("poi.png"));
}

TEST_F(LabelBuild, AKeptLabelKeepsItsLevelAndMovesItsTextWhenItsSideIsTaken) {
  Add(0, 0, 1, "AB", 0);
  Build(a_, nullptr);
  ASSERT_EQ(1u, a_.m_points.size());
  a_.m_points.begin()->second->SetOpacity(1.0f);
  // At level 17 the style entries are the same: the label keeps level 18
  // and its keys. A new label under it now takes the side below first.
  labels_.Clear();
  uint8_t header[3] = {0, 0, 3};
  labels_.ReadHeader(header, 3);
  Add(0, 0, 1, "AB", 0);
  Build(b_, &a_, 17);
  ASSERT_EQ(1u, b_.m_points.size());
  tagPointMark* kept = b_.m_points.begin()->second;
  EXPECT_EQ(18, kept->m_nLevel);
  EXPECT_EQ(kTextBelow, kept->m_nTextSide);
  EXPECT_EQ(1.0f, kept->Opacity());
  // The side below taken before the keeping pass: the text moves above and
  // fades in again.
  ASSERT_EQ(1, PrepareLabelGrid(CVRect(0, 0, 400, 300)));
  CMapStatus s;
  s.m_fLevel = 18;
  s.m_winRound.Set(0, 0, 400, 300);
  const int below[4] = {195, 168, 205, 170};
  ASSERT_TRUE(OccupyLabelBox(below, 2, s));
  CPOIData c;
  c.m_pLayer = &layer_;
  c.m_pStyle = &style_;
  c.SetCamera(&camera_);
  c.AddPointLabels(&b_, &entity_, s, 0, 0);
  ASSERT_EQ(1u, c.m_points.size());
  EXPECT_EQ(kTextAbove, c.m_points.begin()->second->m_nTextSide);
  EXPECT_EQ(0.0f, c.m_points.begin()->second->Opacity());
  c.Clear();
}

TEST_F(LabelBuild, StretchedIconsTakeTheShieldTheyAreDrawnAs) {
  // Cuts 4 from each edge of the 20 x 20 icon: around the text (20 x 10
  // estimated: ten points a character, one font size high) the shield is
  // 28 x 18, centred on the label's point (200, 150), whatever the side
  // asked for; new and kept alike.
  style_.icon.m_cFlag = 1;
  style_.icon.m_nExtra = 4u | (16u << 8) | (4u << 16) | (16u << 24);
  Add(0, 0, 1, "AB", kTextBelow);
  auto taken = [](int x, int y) { return LabelGrid().m_pCells[y * LabelGrid().m_nWidth + x] != 0; };
  for (int build = 0; build < 2; ++build) {
    if (build == 0) {
      Build(a_, nullptr);
    } else {
      Build(b_, &a_);
    }
    ASSERT_TRUE(Has(build ? b_ : a_, 0, 0, "AB")) << build;
    // Marked with the 4-pixel margin: x 182..217, y 137..162.
    EXPECT_TRUE(taken(182, 150)) << build;
    EXPECT_TRUE(taken(217, 150)) << build;
    EXPECT_FALSE(taken(181, 150)) << build;
    EXPECT_FALSE(taken(218, 150)) << build;
    EXPECT_TRUE(taken(200, 137)) << build;
    EXPECT_FALSE(taken(200, 136)) << build;
    EXPECT_TRUE(taken(200, 162)) << build;
    EXPECT_FALSE(taken(200, 163)) << build;  // no text below the shield
  }
}

}  // namespace
}  // namespace fqtest
