/*
 * Builds draw data from small geometry layers made in code and compares the resulting vertex,
 * index, texture coordinate and key arrays with values worked out by hand. The fixture wires a
 * style table and a stub layer together: builders look styles up by id and kind, and the layer
 * counts the uses of each texture the built objects hold. Some tests call one builder directly,
 * while later ones drive a CGridData that turns entities into managers, or feed seeded random
 * layers through four builders. Use counts are checked before and after the holders go, so scopes
 * and the order of Clear calls matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/src/app/map/layers/BaseLayer.h"
#include "map/engine/dev/src/app/map/layers/basemap/GridData.h"
#include "map/engine/dev/src/app/map/layers/basemap/GridDrawObj.h"
#include "tests/map/engine/app/map/layers/basemap/basemap_fakes.h"

namespace _kestu_framework {
namespace {

using _kestu_vi::_VPointS3;

// Plays both parts the draw data needs, the layer that holds textures and the owner that caches
// units, so one pointer serves for both. GridStyle returns the layer's own m_pStyle, so SetStyle
// has to come before a build that asks the owner for styles.
class OwnerLayer : public CBaseLayer, public IGridDataOwner {
 public:
  int Draw(const CMapStatus&, int) override { return 0; }
  int PrepareData(CMapStatus&) override { return 0; }
  void OnEvent(int, int, int) override {}
  int HitTest(CVBundle&, int64_t, int) override { return 0; }
  void ClearData() override {}
  IVStyleInterface* GridStyle() override { return m_pStyle; }
  float GridStatusLevel() override { return level; }
  // The use added here is the one CGridData::Clear gives back for a manager the grid data built
  // itself. The pointer is kept as well, so a test can still read the count after Clear.
  void CacheUnit(GridDrawLayerMan* m) override {
    m->AddUse();
    cache.push_back(m);
  }
  // Answers 0 both for a key that was never loaded and for one whose record is gone, so an
  // expected 0 does not tell the two apart.
  int TextureUses(const char* key) {
    GLResourceRecord* r = GetTexture(CVString(key));
    return r ? r->m_nUseCount : 0;  // a released record may be retired
  }
  // The cache owns the managers and deletes them whatever their use count. This body runs before
  // the CBaseLayer part is destroyed, so draw objects inside the managers still have a live layer
  // while they go.
  ~OwnerLayer() override {
    for (auto* m : cache) delete m;
  }
  float level = 16;
  std::vector<GridDrawLayerMan*> cache;
};

// Members are destroyed in reverse order, so the style outlives the owner that points to it. Draw
// objects and grid data made inside a test body are gone before any of these members.
class GridDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner.SetStyle(&style);
    id.m_nDataKind = 1;
    id.m_cAux = 16;
    id.m_cViewLevel = 16;
    id.m_cDataLevel = 15;
    id.m_cLevel = 16;
    // The arguments are left, top, right, bottom: a square of 512 units whose top value is the
    // larger one.
    id.m_rcBound.Set(12800, 3072, 13312, 2560);
  }
  // Stores plain pointers without taking ownership. Tests that only make keys or ribbons skip this
  // step, as those calls are made on a bare object.
  void Own(GridDrawObj& obj) {
    obj.m_pOwner = &owner;
    obj.m_pStyle = &style;
  }
  // Registers a line style. As the tests use it, b0 picks the form (0x10 plain, 0x01 bordered,
  // 0x00 textured), b1 is the width in pixels and b2 the outer width of a bordered line.
  LineStyleEntry* Line(uint32_t sid, uint8_t b0, uint8_t b1, uint8_t b2 = 0) {
    auto* e = &lines[sid];
    e->m_nKind = 1;
    e->m_nColor = 0xFF0000FFu;
    e->m_nColor2 = 0xFF00FF00u;
    e->m_b[0] = b0;
    e->m_b[1] = b1;
    e->m_b[2] = b2;
    e->m_strTexture = "road.png";
    // The second half of the key is the entry's kind: 1 line, 2 area, 3 building, 5 line image. An
    // id can therefore have a line style and still count as unstyled for areas.
    style.entries[{sid, 1}] = e;
    return e;
  }
  FakeStyle style;
  OwnerLayer owner;
  CKVDBID id;
  // The style table points into this map. A std::map keeps its elements in place when others are
  // added, so earlier entries stay valid; a vector could move them.
  std::map<uint32_t, LineStyleEntry> lines;
};

// After the two leading levels the key holds data level 15, the layer index given to MakeKey, data
// kind 1, then left, right, top and bottom, and last a suffix that differs per buffer.
TEST_F(GridDrawTest, KeysNameTheUnitAndLayer) {
  GridDrawObj obj;
  obj.MakeKey(id, 2);
  EXPECT_EQ(obj.m_strStripKey, CVString("16_16_15_2_1_12800_13312_3072_2560_F3"));
  EXPECT_EQ(obj.m_strTexCoordKey, CVString("16_16_15_2_1_12800_13312_3072_2560_Tex"));
  EXPECT_EQ(obj.m_strFlatKey, CVString("16_16_15_2_1_12800_13312_3072_2560_S3"));
  // One extra string by itself leaves the key unchanged. Once m_strAux4 is set too, both are
  // appended to the suffix, giving S3cd.
  id.m_strAux3 = "c";
  obj.MakeKey(id, 2);
  EXPECT_EQ(obj.m_strFlatKey, CVString("16_16_15_2_1_12800_13312_3072_2560_S3"));
  id.m_strAux4 = "d";
  obj.MakeKey(id, 0);
  EXPECT_EQ(obj.m_strFlatKey, CVString("16_16_15_0_1_12800_13312_3072_2560_S3cd"));
}

// Adds a 32-bit image filled with one byte value at position (100, 200). The function returns void
// because ASSERT macros need that, and a failed one leaves only this helper, not the calling test.
void AddImage(CKVDBGeoLayer& layer, uint32_t w, uint32_t h, uint8_t fill) {
  CKVDBGeoImage img;
  uint32_t bytes = w * h * 4;
  auto* px = static_cast<unsigned char*>(_kestu_vi::CVMem::Allocate(bytes, __FILE__, __LINE__));
  std::memset(px, fill, bytes);
  ASSERT_TRUE(img.SetImage(px, bytes, w, h, 32));
  img.m_nValue1 = 100;
  img.m_nValue2 = 200;
  ASSERT_TRUE(layer.AddObjectCopy(9, 1, &img));
}

TEST_F(GridDrawTest, ImagesArePaddedToPowersOfTwoWithZeroes) {
  CKVDBGeoLayer layer;
  AddImage(layer, 300, 200, 0xAB);
  AddImage(layer, 256, 256, 0xCD);
  AddImage(layer, 5000, 4, 0x11);  // beyond the largest texture
  {
    // The inner scope ends the object's life before the last check, which expects its destructor
    // to have given back both texture uses.
    GridDrawObj obj;
    Own(obj);
    obj.BuildImages(id, &layer, 16);
    ASSERT_EQ(obj.m_arrImages.GetSize(), 2);
    const tagGridImage* a = obj.m_arrImages[0];
    EXPECT_EQ(a->m_nTexWidth, 512u);
    EXPECT_EQ(a->m_nTexHeight, 256u);
    EXPECT_EQ(a->m_nX, 100);
    EXPECT_EQ(a->m_nY, 200);
    // Unlike the buffer keys, the image key has no layer index or view level, only data level,
    // kind and bounds.
    EXPECT_EQ(a->m_strKey, CVString("15_1_12800_13312_3072_2560"));
    // Row 1 starts at byte 2048; the padding of every row and below is 0.
    EXPECT_EQ(a->m_pPixels[2048], 0xAB);
    // A source row is 300 * 4 = 1200 bytes and a texture row 512 * 4 = 2048, so bytes 1200 to 2047
    // are padding. Rows 200 to 255 have no source at all and are zero too.
    EXPECT_EQ(a->m_pPixels[300 * 4 - 1], 0xAB);
    EXPECT_EQ(a->m_pPixels[300 * 4], 0);
    EXPECT_EQ(a->m_pPixels[2047], 0);
    EXPECT_EQ(a->m_pPixels[512 * 4 * 200], 0);
    EXPECT_EQ(a->m_pPixels[512 * 256 * 4 - 1], 0);
    const tagGridImage* b = obj.m_arrImages[1];
    EXPECT_EQ(b->m_nTexWidth, 256u);
    EXPECT_EQ(b->m_pPixels[256 * 256 * 4 - 1], 0xCD);
    // One key for the unit's images: the record keeps the first sizes.
    EXPECT_EQ(owner.TextureUses("15_1_12800_13312_3072_2560"), 2);
    GLResourceRecord* rec = owner.GetTexture(CVString("15_1_12800_13312_3072_2560"));
    // The record has the image's own width of 300, not the padded 512.
    EXPECT_EQ(rec->m_nWidth, 300u);
  }
  EXPECT_EQ(owner.TextureUses("15_1_12800_13312_3072_2560"), 0);
}

// Of three polygons only the first gives a key: the second has no area entry for id 8 and the
// third has two points. Four corners make two triangles, hence 6 indices.
TEST_F(GridDrawTest, AreasNeedAStyleAndThreePoints) {
  AreaStyleEntry area;
  area.m_nKind = 2;
  area.m_nFillColor = 0x80FF0000u;
  style.entries[{7, 2}] = &area;
  CKVDBGeoLayer layer;
  AddPoly<CKVDBGeoBRegion2D>(layer, 7, 7, {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}});
  AddPoly<CKVDBGeoBRegion2D>(layer, 7, 8, {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}});  // no style
  AddPoly<CKVDBGeoBRegion2D>(layer, 7, 7, {{5, 5, 0}, {6, 6, 0}});
  GridDrawObj obj;
  Own(obj);
  obj.BuildAreas(id, &layer, 16, 0);
  ASSERT_EQ(obj.m_arrAreaKeys.GetSize(), 1);
  EXPECT_EQ(obj.m_arrAreaKeys[0].m_nFirst, 0u);
  EXPECT_EQ(obj.m_arrAreaKeys[0].m_nCount, 6u);
  // Colours hold alpha in the top byte and red in the lowest, and m_fColor runs from red to alpha.
  // So 0x80FF0000 gives 128 / 255 at [3] and 1.0 at [2].
  EXPECT_FLOAT_EQ(obj.m_arrAreaKeys[0].m_fColor[3], 128 / 255.0f);
  EXPECT_FLOAT_EQ(obj.m_arrAreaKeys[0].m_fColor[2], 1.0f);

  GridDrawObj none;
  none.m_pStyle = &style;
  none.m_pOwner = &owner;
  CKVDBGeoLayer unstyled;
  AddPoly<CKVDBGeoBRegion2D>(unstyled, 7, 99, {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}});
  none.BuildAreas(id, &unstyled, 16, 0);
  none.BuildLines(id, &unstyled, 16, 0);
  none.BuildBuildings(&unstyled, 18, 0);
  // Vertices are counted as well as keys, so a builder that appended points before finding the
  // style missing would fail here.
  EXPECT_EQ(none.m_arrFlatVertices.GetSize() + none.m_arrAreaKeys.GetSize() + none.m_arrBuildingKeys.GetSize(), 0);
}

struct V {
  float x, y;
};

std::vector<V> StripXY(const GridDrawObj& o) {
  std::vector<V> out;
  for (int i = 0; i < o.m_arrStripVertices.GetSize(); ++i)
    out.push_back({o.m_arrStripVertices[i].x, o.m_arrStripVertices[i].y});
  return out;
}

// The first argument is half the width: a line along y = 0 gets vertices at -2 and 2. The strip
// form repeats its first and last vertex, so 3 pairs give 8 vertices, while the indexed form keeps
// the bare 6.
TEST_F(GridDrawTest, StraightLineRibbonInBothForms) {
  const _VPointS3 line[] = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}};
  GridDrawObj strip;
  strip.AddWideLineStrip(2, line, 3, false, true);
  std::vector<V> want = {{0, -2}, {0, -2}, {0, 2}, {10, -2}, {10, 2}, {20, -2}, {20, 2}, {20, 2}};
  auto got = StripXY(strip);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-4) << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-4) << i;
  }
  EXPECT_EQ(strip.m_arrStripTexCoords.GetSize(), 16);
  EXPECT_EQ(strip.m_arrStripTexCoords[0], 0.0f);
  // There are two coordinates per vertex, so float 5 is the second one of vertex 2, the point (0,
  // 2).
  EXPECT_EQ(strip.m_arrStripTexCoords[5], 0.5f);

  GridDrawObj indexed;
  indexed.AddWideLineStrip(2, line, 3, false, false);
  EXPECT_EQ(indexed.m_arrStripVertices.GetSize(), 6);
  ASSERT_EQ(indexed.m_arrStripIndices.GetSize(), 12);
  // Pair k is vertices 2k and 2k + 1, and each segment takes two triangles: 2 segments * 6 = 12
  // indices.
  const unsigned short idx[12] = {1, 0, 2, 1, 2, 3, 3, 2, 4, 3, 4, 5};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(indexed.m_arrStripIndices[i], idx[i]) << i;
}

TEST_F(GridDrawTest, JoinsMitreUpTo90DegreesAndBreakBeyond) {
  // A 45 degree turn: one pair on the bisector at h / cos(pi / 8).
  const _VPointS3 turn45[] = {{0, 0, 0}, {100, 0, 0}, {171, 71, 0}};
  GridDrawObj a;
  a.AddWideLineStrip(10, turn45, 3, false, false);
  ASSERT_EQ(a.m_arrStripVertices.GetSize(), 6);
  auto pa = StripXY(a);
  for (int k = 2; k < 4; ++k) {
    // 10 / cos(22.5 degrees) is about 10.82. At that distance on the bisector the ribbon's edges
    // stay 10 away from both legs.
    EXPECT_NEAR(std::hypot(pa[k].x - 100, pa[k].y), 10 / std::cos(M_PI / 8), 0.05) << k;
  }
  // A 120 degree turn: two pairs at the corner.
  const _VPointS3 turn120[] = {{0, 0, 0}, {100, 0, 0}, {50, 87, 0}};
  GridDrawObj b;
  b.AddWideLineStrip(10, turn120, 3, false, false);
  ASSERT_EQ(b.m_arrStripVertices.GetSize(), 8);
  auto pb = StripXY(b);
  // The first corner pair is square to the first leg, at (100, -10) and (100, 10). The second pair
  // is square to the other leg and also 10 from the corner.
  EXPECT_NEAR(pb[2].x, 100, 1e-3);
  EXPECT_NEAR(pb[2].y, -10, 1e-3);
  EXPECT_NEAR(pb[3].y, 10, 1e-3);
  for (int k = 4; k < 6; ++k) EXPECT_NEAR(std::hypot(pb[k].x - 100, pb[k].y), 10, 1e-3);
  // Four pairs make 3 quads of 6 indices; the middle quad spans the two corner pairs.
  EXPECT_EQ(b.m_arrStripIndices.GetSize(), 18);
  // Two equal points: building goes on with a pair on the point.
  const _VPointS3 repeat[] = {{0, 0, 0}, {50, 0, 0}, {50, 0, 0}, {90, 0, 0}};
  GridDrawObj c;
  c.AddWideLineStrip(5, repeat, 4, true, true);
  // A segment of length 0 has no direction, and dividing by its length would put NaN or infinity
  // into the vertices.
  for (int i = 0; i < c.m_arrStripVertices.GetSize(); ++i) ASSERT_TRUE(std::isfinite(c.m_arrStripVertices[i].x));
}

// The end coordinate is length / repeat, but a remainder under half a repeat is dropped: 100 / 40
// stays 2.5, while 96 / 40 = 2.4 becomes 2.0 and each repeat stretches to 48 units.
TEST_F(GridDrawTest, TexturedRibbonRepeatsAlongTheLine) {
  struct Case {
    int16_t length;
    float repeat;
    float tmax;
  } cases[] = {{104, 40, 2.6f}, {100, 40, 2.5f}, {96, 40, 2.0f}};
  for (const Case& k : cases) {
    const _VPointS3 line[] = {{0, 0, 0}, {k.length, 0, 0}};
    GridDrawObj obj;
    obj.AddTexturedLineStrip(k.repeat, 3, line, 2, true);
    ASSERT_EQ(obj.m_arrStripVertices.GetSize(), 6);
    const int n = obj.m_arrStripTexCoords.GetSize();
    EXPECT_NEAR(obj.m_arrStripTexCoords[n - 1], k.tmax, 1e-5) << k.length;
    EXPECT_EQ(obj.m_arrStripTexCoords[1], 0.0f);
  }
}

// Each builder skips the lines meant for the other: the one-pixel line gives the only thin key,
// and the other three give wide keys in the order of their style ids. The bordered one also gives
// a casing key.
TEST_F(GridDrawTest, WideAndThinBuildersPickTheirWidths) {
  Line(1, 0x10, 1);         // thin
  Line(2, 0x10, 2);         // plain wide
  Line(3, 0x01, 4, 8);      // bordered
  Line(4, 0x00, 3);         // textured
  CKVDBGeoLayer layer;
  for (uint32_t s = 1; s <= 4; ++s) AddPoly<CKVDBGeoBArc>(layer, 4, s, {{0, 0, 0}, {100, 0, 0}});
  GridDrawObj obj;
  Own(obj);
  id.m_cDataLevel = 16;  // one local step a pixel at level 16
  obj.BuildLines(id, &layer, 16, 0);
  obj.BuildWideLines(id, &layer, 16, 0, 0, false);
  ASSERT_EQ(obj.m_arrLineKeys.GetSize(), 1);
  EXPECT_EQ(obj.m_arrLineKeys[0].m_nCount, 2u);
  EXPECT_EQ(obj.m_arrLineKeys[0].m_fWidth, 1.0f);
  ASSERT_EQ(obj.m_arrWideLineKeys.GetSize(), 3);
  ASSERT_EQ(obj.m_arrCasingKeys.GetSize(), 1);
  // The bordered range appended twice, built 8 pixels wide.
  const tagDrawKey& fill = obj.m_arrWideLineKeys[1];
  const tagDrawKey& casing = obj.m_arrCasingKeys[0];
  EXPECT_EQ(fill.m_nFirst, casing.m_nFirst);
  EXPECT_EQ(fill.m_nCount, casing.m_nCount);
  EXPECT_FLOAT_EQ(casing.m_fColor[1], 1.0f);
  // Half of the outer width 8 is 4; had the ribbon been built from the inner width 4, this would
  // be 2.
  const int v = obj.m_arrStripIndices[fill.m_nFirst + 1];
  EXPECT_NEAR(std::fabs(obj.m_arrStripVertices[v].y), 4.0f, 1e-4);
  // The textured run holds its texture.
  EXPECT_EQ(obj.m_arrWideLineKeys[2].m_strTexture, CVString("road.png"));
  // Line gives the same texture name to all four entries, so a count of 1 shows that the plain and
  // bordered runs take no use of it.
  EXPECT_EQ(owner.TextureUses("road.png"), 1);
  // A 3D arc of the same style never gets caps: 2 pairs, no cap pairs.
  CKVDBGeoLayer arcs3d;
  AddPoly<CKVDBGeoBArc3D>(arcs3d, 12, 2, {{0, 0, 5}, {100, 0, 5}});
  GridDrawObj three;
  Own(three);
  three.BuildWide3DLines(id, &arcs3d, 16, 0, 0, false);
  EXPECT_EQ(three.m_arrStripVertices.GetSize(), 4);
}

TEST_F(GridDrawTest, LineImagesAreLeftOutWhenTheirImageIsMissing) {
  Line(2, 0x10, 2);
  tagImageRes image;
  image.m_nKind = 5;
  image.m_strName = "arrow.png";
  image.m_nValue = 0xFFFFFFFFu;
  style.entries[{2, 5}] = &image;
  CKVDBGeoLayer layer;
  AddPoly<CKVDBGeoBArc>(layer, 4, 2, {{0, 0, 0}, {100, 0, 0}});
  {
    GridDrawObj obj;
    Own(obj);
    obj.BuildWideLines(id, &layer, 16, 0, 0, true);
    ASSERT_EQ(obj.m_arrLineImageKeys.GetSize(), 1);
    EXPECT_EQ(obj.m_arrLineImageKeys[0].m_nFirst, 0u);
    EXPECT_EQ(obj.m_arrWideLineKeys.GetSize(), 1);
    EXPECT_EQ(owner.TextureUses("arrow.png"), 1);
  }
  EXPECT_EQ(owner.TextureUses("arrow.png"), 0);
  // The same line and flag, now with no picture to load: the image run is left out, but the line's
  // own run must still be built.
  style.missingImages = true;
  GridDrawObj obj;
  Own(obj);
  obj.BuildWideLines(id, &layer, 16, 0, 0, true);
  EXPECT_EQ(obj.m_arrLineImageKeys.GetSize(), 0);
  EXPECT_EQ(obj.m_arrWideLineKeys.GetSize(), 1);
}

// The keys are laid out as all walls, then all roofs, then all outlines, so with two buildings
// k[i], k[i + 2] and k[i + 4] belong to building i. A building that is left out keeps keys with
// count 0, or this indexing would shift.
TEST_F(GridDrawTest, BuildingsFromLevel18InThreeEqualRuns) {
  BuildingStyleEntry b1, b2;
  for (auto* b : {&b1, &b2}) {
    b->m_nKind = 3;
    b->m_nWallColor = 0x80000000u;
    b->m_nRoofColor = 0xFF0000FFu;
    b->m_nOutlineColor = 0xFF00FF00u;
  }
  b1.m_fHeightScale = 1.5f;
  // The polygon's height is 30, below this minimum of 100, so the second building gets no
  // geometry.
  b2.m_nMinHeight = 100;
  style.entries[{1, 3}] = &b1;
  style.entries[{2, 3}] = &b2;
  CKVDBGeoLayer layer;
  // Along the left border: no wall there and the outline pair (0, 0).
  AddPoly<CKVDBGeoBRegion3D>(layer, 8, 1, {{0, 0, 30}, {0, 100, 30}, {100, 100, 30}, {100, 0, 30}});
  AddPoly<CKVDBGeoBRegion3D>(layer, 8, 2, {{200, 200, 30}, {300, 200, 30}, {300, 300, 30}});
  GridDrawObj low;
  Own(low);
  low.BuildBuildings(&layer, 17, 0);
  EXPECT_EQ(low.m_arrBuildingKeys.GetSize(), 0);

  GridDrawObj obj;
  Own(obj);
  obj.BuildBuildings(&layer, 18, 0);
  ASSERT_EQ(obj.m_arrBuildingKeys.GetSize(), 6);
  const tagDrawKey* k = obj.m_arrBuildingKeys.GetData();
  EXPECT_EQ(k[0].m_nCount, 12u);  // two walls inside, two edges on the border
  EXPECT_EQ(k[1].m_nCount, 0u);   // below its minimum height
  EXPECT_EQ(k[2].m_nCount, 6u);
  EXPECT_EQ(k[3].m_nCount, 0u);
  EXPECT_EQ(k[4].m_nCount, 8u);
  EXPECT_EQ(k[5].m_nCount, 0u);
  EXPECT_FLOAT_EQ(k[2].m_fColor[0], 1.0f);
  EXPECT_FLOAT_EQ(k[4].m_fColor[1], 1.0f);
  // m_nFirst is an offset into the index array. An edge on the border keeps its place as the pair
  // (0, 0), so the outline still has 4 * 2 = 8 indices and the first visible edge starts at
  // idx[2].
  const unsigned short* idx = obj.m_arrFlatIndices.GetData() + k[4].m_nFirst;
  EXPECT_EQ(idx[0], 0);  // (0,0)-(0,100) on the border
  EXPECT_EQ(idx[1], 0);
  EXPECT_EQ(idx[2], 5);
  EXPECT_EQ(idx[3], 6);
  for (int i = 0; i < obj.m_arrFlatVertices.GetSize(); ++i) EXPECT_EQ(obj.m_arrFlatVertices[i].z, 45);
}

TEST_F(GridDrawTest, GridDataBuildsManagersAndStampsSubstitutes) {
  AreaStyleEntry area;
  area.m_nKind = 2;
  style.entries[{1, 2}] = &area;
  // Of the two entities without layers, which differ in the last argument, one becomes a unit with
  // no objects that reports itself empty and the other gives no unit. Three entities thus make two
  // units.
  std::vector<CKVDBEntiy*> units = {Unit({4, 7, 14}, 16), Unit({}, 16, 1), Unit({}, 16, 0)};
  CKVDBEntiySet set;
  for (auto* u : units) set.GetData()->Add(u);
  CGridData data;
  data.m_pLayer = &owner;
  data.m_pOwner = &owner;
  data.AddEntity(&set, 0, 0);
  ASSERT_EQ(data.m_arrUnits.GetSize(), 2);
  EXPECT_EQ(data.m_nLayerCount, 3);
  GridDrawLayerMan* full = data.m_arrUnits[0];
  ASSERT_EQ(full->m_arrObjects.GetSize(), 3);
  EXPECT_EQ(full->m_arrObjects[1]->m_arrAreaKeys.GetSize(), 1);
  EXPECT_EQ(full->m_arrObjects[2]->m_nLayerType, 14);
  EXPECT_EQ(full->IsEmptyUnit(), 0u);
  EXPECT_EQ(data.m_arrUnits[1]->m_arrObjects.GetSize(), 0);
  EXPECT_EQ(data.m_arrUnits[1]->IsEmptyUnit(), 1u);

  // The stamp is the view level rounded to the nearest whole number: 14.5 gives 15 and 14.49 gives
  // 14. The level 12 case is left at 0.
  struct Case {
    float view;
    int level;
    int stamp;
  } cases[] = {{16.4f, 15, 16}, {14.5f, 15, 15}, {14.49f, 15, 14}, {12.0f, 12, 0}};
  for (const Case& c : cases) {
    owner.level = c.view;
    CKVDBEntiySet subs;
    CKVDBEntiy* u = Unit({7}, c.level);
    subs.GetData()->Add(u);
    data.AddEntity(&subs, 0, 1);
    GridDrawLayerMan* m = data.m_arrSubstituteUnits[data.m_arrSubstituteUnits.GetSize() - 1];
    EXPECT_EQ(m->m_id.m_cAux, c.stamp) << c.view;
    EXPECT_EQ(u->m_id.m_cAux, c.stamp) << c.view;  // the answer's entity carries the stamp too
    delete u;
  }
  // A second grid data holding the first unit; Clear takes one use each.
  CGridData other;
  // The id is listed as missing first, to show that AddUnit strikes it off when the unit arrives.
  other.m_arrMissing.Add(full->m_id);
  other.AddUnit(full, 0, 0);
  EXPECT_EQ(other.m_arrMissing.GetSize(), 0);
  EXPECT_EQ(full->m_nUseCount, 2);
  data.Clear();
  EXPECT_EQ(full->m_nUseCount, 1);
  // Two units and four substitutes were cached. After data.Clear only the unit shared with the
  // other grid data is still in use.
  EXPECT_EQ(owner.cache.size(), 6u);
  for (auto* m : owner.cache) EXPECT_EQ(m->m_nUseCount, m == full ? 1 : 0);
  other.Clear();
  for (auto* u : units) delete u;
  set.GetData()->RemoveAll();
}

// Seeded random sets: null objects, missing styles and point counts past
// the 16-bit index range build without reading or writing out of bounds.
TEST_F(GridDrawTest, RandomLayersBuildInBounds) {
  Line(1, 0x10, 1);
  Line(2, 0x10, 3);
  Line(3, 0x01, 2, 6);
  Line(4, 0x00, 5);
  AreaStyleEntry area;
  area.m_nKind = 2;
  style.entries[{1, 2}] = &area;
  BuildingStyleEntry building;
  building.m_nKind = 3;
  style.entries[{1, 3}] = &building;
  std::mt19937 rng(99);
  for (int round = 0; round < 40; ++round) {
    CKVDBGeoLayer arcs, areas, buildings;
    for (int s = 0; s < 6; ++s) {
      // Every tenth round uses 11666 points per arc, 69996 over six arcs and so past 65535. Other
      // rounds draw 0 to 39, and empty lists are skipped below.
      int n = round % 10 == 0 ? 70000 / 6 : static_cast<int>(rng() % 40);
      std::vector<_VPointS3> pts(static_cast<size_t>(n));
      for (auto& p : pts) {
        p = {static_cast<int16_t>(rng() % 1100), static_cast<int16_t>(rng() % 1100), static_cast<int16_t>(rng() % 50)};
      }
      // Ids 0 to 5 are drawn but only 1 to 4 have line styles, and only 1 has an area and a
      // building style, so unstyled objects turn up among styled ones.
      uint32_t sid = static_cast<uint32_t>(rng() % 6);
      if (n > 0) {
        AddPoly<CKVDBGeoBArc>(arcs, 4, sid, pts);
        AddPoly<CKVDBGeoBRegion2D>(areas, 7, sid, std::vector<_VPointS3>(pts.begin(), pts.begin() + std::min(n, 60)));
        AddPoly<CKVDBGeoBRegion3D>(buildings, 8, sid, std::vector<_VPointS3>(pts.begin(), pts.begin() + std::min(n, 12)));
      }
    }
    // A null object goes into the first set, which the line builders have to step over. The check
    // is needed because a round may have produced no arcs.
    if (arcs.GetSets()->GetSize() > 0) (*(*arcs.GetSets())[0]->GetData()).Add(nullptr);
    GridDrawObj obj;
    Own(obj);
    obj.BuildLines(id, &arcs, 16, 0);
    obj.BuildWideLines(id, &arcs, 16, 0, 0, round % 2 == 0);
    obj.BuildAreas(id, &areas, 16, 0);
    obj.BuildBuildings(&buildings, 18, 0);
    // The total stays a multiple of three however many buildings were left out, since the wall,
    // roof and outline runs have equal length.
    EXPECT_EQ(obj.m_arrBuildingKeys.GetSize() % 3, 0);
    EXPECT_EQ(obj.m_arrStripTexCoords.GetSize(), 2 * obj.m_arrStripVertices.GetSize());
  }
}

}  // namespace
}  // namespace _kestu_framework
