// Decoding of builder units into entities, the records of every object
// kind, sets and layers, per-level filtering and label sorting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "map/engine/dev/src/app/map/data/ImageQuality.h"
#include "map/engine/dev/src/app/map/data/VDBEntiy.h"
#include "map/engine/dev/src/app/map/data/VDBGeoLabel.h"
#include "tests/support/map_unit_builder.h"

using namespace _kestu_framework;
using fqtest::Bytes;
using fqtest::MapUnitBuilder;
using fqtest::PieceRef;
using fqtest::UPoint;
using fqtest::UPoint3;

namespace fqtest {
// Has to be in the namespace of UPoint: comparing two vectors calls it from inside the standard
// library, which finds it only by the argument's own namespace.
bool operator==(const UPoint& a, const UPoint& b) { return a.x == b.x && a.y == b.y; }
}  // namespace fqtest

namespace {

// Copies x and y and, if asked, appends each z to the given vector. It does not clear that vector,
// so a caller that reuses one must clear it first.
std::vector<UPoint> Points(const _VPoint3U16* p, int n, std::vector<uint16_t>* z = nullptr) {
  std::vector<UPoint> out;
  for (int i = 0; i < n; ++i) {
    out.push_back({p[i].x, p[i].y});
    if (z) z->push_back(p[i].z);
  }
  return out;
}

// A long text can fill the field to its last unit with no zero after it, so the length comes from
// LabelTextLength and not from a search for a terminator.
std::u16string Text(const unsigned short* field) {
  return std::u16string(reinterpret_cast<const char16_t*>(field), static_cast<size_t>(LabelTextLength(field)));
}

// A different colour for each pixel, packed as RGBA with red in the top byte and alpha 0xFF.
// Pixel(1, 0) is 0x203040FF: 16 is added to each of the three colour bytes 10, 20 and 30.
uint32_t Pixel(int x, int y) { return 0x10203000u + static_cast<uint32_t>(x * 16 + y) * 0x01010100u + 0xFF; }

// The cast is unchecked, so T must be the class for the layer's type. The index i counts listed
// objects, which can be fewer than the records in the unit.
template <class T>
T* Obj(CKVDBGeoLayer* layer, int set, int i) {
  return static_cast<T*>(layer->m_arrSets[set]->m_arrObjects[i]);
}

const std::vector<UPoint> kRoad = {{10, 10}, {20, 10}, {30, 15}};
// The heights 7 and 8 are not zero so that the test can tell a reader that drops z from one that
// keeps it.
const std::vector<UPoint3> kBridge = {{1, 2, 7}, {3, 4, 8}};

// A unit with one layer of every kind units hold.
Bytes EveryKindUnit(MapUnitBuilder& b) {
  int lines = b.AddLayer(4);
  b.AddSet(lines, 11);
  b.AddRecord(lines, 0, fqtest::LineRecord(0x80, kRoad));
  // A record with a mask byte and no points: it must still become a listed object.
  b.AddRecord(lines, 0, fqtest::LineRecord(0x40, {}));
  // A second set, so that the line label further down can join pieces from two different sets.
  b.AddSet(lines, 21);
  b.AddRecord(lines, 1, fqtest::LineRecord(0xC0, {{30, 15}, {40, 40}}));
  int lines3 = b.AddLayer(12);
  b.AddSet(lines3, 12);
  b.AddRecord(lines3, 0, fqtest::Line3DRecord(0x80, kBridge));
  int areas = b.AddLayer(7);
  b.AddSet(areas, 13);
  // This ring is left open and the next one repeats its first point. Together they show that the
  // reader closes a ring only where needed.
  b.AddRecord(areas, 0, fqtest::AreaRecord(0x80, {{0, 0}, {100, 0}, {100, 100}}));
  b.AddRecord(areas, 0, fqtest::AreaRecord(0x80, {{0, 0}, {5, 0}, {5, 5}, {0, 0}}));
  int blocks = b.AddLayer(8);
  b.AddSet(blocks, 14);
  b.AddRecord(blocks, 0, fqtest::ExtrudedAreaRecord(30, 0x80, {{1, 1}, {9, 1}, {9, 9}}));
  int images = b.AddLayer(9);
  b.AddSet(images, 15);
  b.AddRecord(images, 0, fqtest::ImageRecord(0x80, 500, 600, fqtest::PngBytes(3, 2, Pixel), 0x5));
  int points = b.AddLayer(3);
  b.AddSet(points, 16);
  // The low half of the last number ranks a label here: 0x00 leaves it unranked, 0x0A gives
  // priority 2 and 0x0D priority 5. Only ranked labels are listed.
  b.AddRecord(points, 0, fqtest::PointLabelRecord(0x80, 100, 200, 1, 2, 3, 0x00, u"未列"));
  b.AddRecord(points, 0, fqtest::PointLabelRecord(0x80, -5, 7, 0xA, 0xB, 9, 0x0A, u"北京站"));
  b.AddRecord(points, 0, fqtest::PointLabelRecord(0x80, 300, 400, 5, 6, 1, 0x0D, u"天安门"));
  int names = b.AddLayer(5);
  b.AddSet(names, 17);
  // A piece names layer, set and record of a line stored elsewhere in the same unit, so the line
  // layers have to be added before the labels.
  b.AddLineLabel(names, 0, 0x80, 0x1234, u"长安街", {PieceRef{lines, 0, 0}, PieceRef{lines, 1, 0}});
  int names3 = b.AddLayer(13);
  b.AddSet(names3, 18);
  b.AddLineLabel(names3, 0, 0x80, 7, u"立交桥", {PieceRef{lines3, 0, 0}});
  return b.Build();
}

}  // namespace

TEST(VDBEntiyTest, DecodesEveryLayerKindOfABuilderUnit) {
  MapUnitBuilder b;
  Bytes unit = EveryKindUnit(b);
  CKVDBEntiy e;
  // Set before Read to show that decoding leaves the entity's id alone.
  e.m_id.m_nVersion = 42;
  // Read returns the number of bytes used, which must be the whole unit; 0 means failure.
  ASSERT_EQ(e.Read(unit.data(), static_cast<uint32_t>(unit.size()), kVUnitFormatVersion), unit.size());
  EXPECT_EQ(e.m_id.m_nVersion, 42u);
  ASSERT_EQ(e.GetLayerCount(), 8);
  // Layers keep the order in which the unit holds them and are not sorted by type.
  const int types[] = {4, 12, 7, 8, 9, 3, 5, 13};
  for (int i = 0; i < 8; ++i) EXPECT_EQ((*e.GetLayers())[i]->m_nType, types[i]) << i;

  CKVDBGeoLayer* lines = (*e.GetLayers())[0];
  ASSERT_EQ(lines->m_nSetCount, 2);
  EXPECT_EQ(lines->m_arrSets[0]->GetStyle(), 11u);
  EXPECT_EQ(lines->m_arrSets[1]->GetStyle(), 21u);
  ASSERT_EQ(lines->m_arrSets[0]->m_arrObjects.GetSize(), 2);
  auto* road = Obj<CKVDBGeoBArc>(lines, 0, 0);
  EXPECT_EQ(road->m_cLevelMask, 0x80);
  EXPECT_EQ(Points(road->GetPoints(), road->GetPointCount()), kRoad);
  // Decoded points take 6 bytes, as x, y and z have 16 bits each: 3 points make 18 bytes, even
  // though the 2D record stores only 4 bytes a point.
  EXPECT_EQ(road->m_nByteSize, 18u);
  EXPECT_EQ(Obj<CKVDBGeoBArc>(lines, 0, 1)->GetPointCount(), 0);

  auto* bridge = Obj<CKVDBGeoBArc3D>((*e.GetLayers())[1], 0, 0);
  std::vector<uint16_t> z;
  EXPECT_EQ(Points(bridge->GetPoints(), bridge->GetPointCount(), &z), (std::vector<UPoint>{{1, 2}, {3, 4}}));
  // The record holds 7 and 8, but a 3D line read as an object gets z = 0. The label's pieces
  // below, taken from the same record, keep the real heights.
  EXPECT_EQ(z, (std::vector<uint16_t>{0, 0}));

  CKVDBGeoLayer* areas = (*e.GetLayers())[2];
  auto* open = Obj<CKVDBGeoBRegion2D>(areas, 0, 0);
  EXPECT_EQ(Points(open->GetPoints(), open->GetPointCount()),
            (std::vector<UPoint>{{0, 0}, {100, 0}, {100, 100}, {0, 0}}));
  // Four points of 6 bytes: the three from the record and the closing one.
  EXPECT_EQ(open->m_nByteSize, 24u);
  // This ring came closed with four points, so no fifth is added.
  EXPECT_EQ(Obj<CKVDBGeoBRegion2D>(areas, 0, 1)->GetPointCount(), 4);

  auto* block = Obj<CKVDBGeoBRegion3D>((*e.GetLayers())[3], 0, 0);
  z.clear();
  EXPECT_EQ(Points(block->GetPoints(), block->GetPointCount(), &z),
            (std::vector<UPoint>{{1, 1}, {9, 1}, {9, 9}, {1, 1}}));
  // The record has a single height, 30, which becomes the z of every point, the closing one
  // included.
  EXPECT_EQ(z, (std::vector<uint16_t>(4, 30)));
  EXPECT_EQ(block->m_nHeight, 30);

  auto* image = Obj<CKVDBGeoImage>((*e.GetLayers())[4], 0, 0);
  uint32_t w = 0, h = 0, bpp = 0;
  const unsigned char* px = image->GetImageData(&w, &h, &bpp);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 3u);
  EXPECT_EQ(h, 2u);
  EXPECT_EQ(bpp, 32u);
  // 3 x 2 pixels of 4 bytes, with no padding between rows.
  EXPECT_EQ(image->m_nPixelBytes, 24u);
  EXPECT_EQ(image->m_nValue1, 500);
  EXPECT_EQ(image->m_nValue2, 600);
  EXPECT_EQ(image->m_nImageInfo & 0xF, 5u);
  // Rows run from the top without gaps, and each pixel is stored red first: channel c is compared
  // with the byte of Pixel at shift 24 - 8c, so c = 0 takes the top byte.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int c = 0; c < 4; ++c)
        EXPECT_EQ(px[(y * 3 + x) * 4 + c], static_cast<uint8_t>(Pixel(x, y) >> (24 - 8 * c))) << x << "," << y;
  // All three outputs are required: with the height pointer missing the call gives no pixels,
  // though the image is there.
  EXPECT_EQ(image->GetImageData(&w, nullptr, &bpp), nullptr);

  CKVDBGeoLayer* points = (*e.GetLayers())[5];
  CKVDBGeoObjSet* ps = points->m_arrSets[0];
  ASSERT_EQ(ps->m_arrObjects.GetSize(), 2);  // the unranked label is read, not listed
  auto* station = Obj<CKVDBGeoMPointLable>(points, 0, 0);
  // Label positions are signed, so a label may lie outside its unit's lower left corner.
  EXPECT_EQ(station->m_nX, -5);
  EXPECT_EQ(station->m_nY, 7);
  EXPECT_EQ(station->m_nKeyA, 0xAu);
  EXPECT_EQ(station->m_nKeyB, 0xBu);
  EXPECT_EQ(station->m_nRank, 9);
  EXPECT_EQ(station->m_cPriority, 2);
  EXPECT_EQ(Text(station->m_wszText), u"北京站");
  EXPECT_EQ(Obj<CKVDBGeoMPointLable>(points, 0, 1)->m_cPriority, 5);
  // The object block holds all three labels in record order, while m_arrObjects points only at the
  // ranked two. The set's style reaches the unlisted one as well, and 0xFF is its priority for
  // unranked.
  auto* block3 = static_cast<CKVDBGeoMPointLable*>(ps->m_pObjectBlock);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(block3[i].m_nStyle, 16u) << i;
  EXPECT_EQ(block3[0].m_cPriority, 0xFF);

  auto* name = Obj<CKVDBGeoBArcLable>((*e.GetLayers())[6], 0, 0);
  EXPECT_EQ(Text(name->m_wszText), u"长安街");
  EXPECT_EQ(name->m_nInfo, 0x1234);
  ASSERT_EQ(name->m_arrPieces.GetSize(), 2);
  // Once the piece table has been resolved into m_arrPieces, the label no longer holds a table.
  EXPECT_EQ(name->m_pTable, nullptr);
  EXPECT_EQ(name->m_nTableSize, 0u);
  EXPECT_EQ(Points(name->m_arrPieces[0]->GetPoints(), name->m_arrPieces[0]->GetPointCount()), kRoad);
  EXPECT_EQ(Points(name->m_arrPieces[1]->GetPoints(), 2), (std::vector<UPoint>{{30, 15}, {40, 40}}));

  auto* name3 = Obj<CKVDBGeoBArc3DLable>((*e.GetLayers())[7], 0, 0);
  ASSERT_EQ(name3->m_arrPieces.GetSize(), 1);
  // Points() appends, so the four heights of the block must be cleared out first.
  z.clear();
  Points(name3->m_arrPieces[0]->GetPoints(), 2, &z);
  EXPECT_EQ(z, (std::vector<uint16_t>{7, 8}));  // pieces keep their z

  CKVDBGeoObjSet** sets = nullptr;
  EXPECT_EQ(e.GetLabelLayer(3, &sets), 1);
  EXPECT_EQ(sets[0], ps);
  // The unit does have a layer of type 4, but it is a line layer, so the label lookup does not
  // return it.
  EXPECT_EQ(e.GetLabelLayer(4, &sets), 0);
  _kestu_vi::CVArray<CKVDBGeoLayer*> geo, line;
  // Five of the eight layers remain without the label types 3, 5 and 13. Two of those five, types
  // 4 and 12, are lines.
  EXPECT_EQ(e.GetGeoLayers(geo), 5);
  EXPECT_EQ(e.GetLineLayers(line), 2);
  CKVDBGeoLayer* found = nullptr;
  EXPECT_EQ(e.FindLayer(13, &found), 1);
  EXPECT_EQ(found, (*e.GetLayers())[7]);
  EXPECT_EQ(e.FindLayer(6, &found), 0);
}

TEST(VDBEntiyTest, UnitsWithoutLayersOrSets) {
  CKVDBEntiy e;
  const unsigned char zero[] = {0};
  EXPECT_EQ(e.Read(zero, 1, kVUnitFormatVersion), 1u);
  EXPECT_EQ(e.GetLayerCount(), 0);
  // With a layer count of 0 the rest is not looked at and all 3 bytes count as used. A unit that
  // has layers fails on trailing bytes instead.
  const unsigned char zeroAndMore[] = {0, 9, 9};
  EXPECT_EQ(e.Read(zeroAndMore, 3, kVUnitFormatVersion), 3u);
  EXPECT_EQ(e.Read(nullptr, 3, kVUnitFormatVersion), 0u);
  EXPECT_EQ(e.Read(zero, 0, kVUnitFormatVersion), 0u);

  MapUnitBuilder b;
  b.AddLayer(4);
  Bytes unit = b.Build();
  // One byte for the layer count, then a 3-byte header: a 16-bit set count and the type.
  ASSERT_EQ(unit.size(), 4u);
  ASSERT_EQ(e.Read(unit.data(), 4, kVUnitFormatVersion), 4u);
  ASSERT_EQ(e.GetLayerCount(), 1);
  EXPECT_EQ((*e.GetLayers())[0]->m_arrSets.GetSize(), 0);
  // The set count is signed, so FF FF reads as -1. That is not an error: the layer is kept and has
  // no sets.
  const unsigned char negative[] = {1, 0xFF, 0xFF, 4};
  ASSERT_EQ(e.Read(negative, 4, kVUnitFormatVersion), 4u);
  EXPECT_EQ((*e.GetLayers())[0]->m_nSetCount, -1);
  EXPECT_EQ((*e.GetLayers())[0]->m_arrSets.GetSize(), 0);

  // Equal offsets: the first set's block is empty; a 2-byte block of count
  // 0 is an empty set.
  MapUnitBuilder two;
  int l = two.AddLayer(7);
  two.AddSet(l, 1);
  two.AddSet(l, 2);
  two.AddRecord(l, 1, fqtest::AreaRecord(0x80, {{1, 1}, {2, 2}, {3, 1}}));
  Bytes u2 = two.Build();
  // Each set entry has its block offset 4 bytes in. Pointing the first set at the second one's
  // block gives the first a length of zero, as a block ends where the next begins.
  fqtest::PatchU32(u2, two.SetEntryAt(0) + 4, two.SetBlockAt(l, 1));
  ASSERT_EQ(e.Read(u2.data(), static_cast<uint32_t>(u2.size()), kVUnitFormatVersion), u2.size());
  EXPECT_EQ((*e.GetLayers())[0]->m_arrSets[0]->m_arrObjects.GetSize(), 0);
  EXPECT_EQ((*e.GetLayers())[0]->m_arrSets[1]->m_arrObjects.GetSize(), 1);
}

TEST(VDBEntiyTest, DamagedUnitsFailEmpty) {
  MapUnitBuilder good;
  int l = good.AddLayer(4);
  good.AddSet(l, 5);
  good.AddRecord(l, 0, fqtest::LineRecord(0x80, {{1, 1}, {2, 2}}));
  good.AddSet(l, 6);
  good.AddRecord(l, 1, fqtest::LineRecord(0x80, {{3, 3}}));
  const Bytes unit = good.Build();
  const uint32_t n = static_cast<uint32_t>(unit.size());
  // Positions of the two block offsets in the set table; most of the cases below patch one of
  // them.
  const uint32_t first = good.SetEntryAt(0) + 4, second = good.SetEntryAt(1) + 4;

  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  // Every case starts from a fresh copy of the good unit, so that its one edit is the only damage.
  auto with = [&](const char* what, auto edit) {
    Bytes b = unit;
    edit(b);
    cases.push_back({what, b});
  };
  // Byte 3 is the type of the first layer, after the layer count and the 16-bit set count. The
  // value -1 is stored as 0xFF.
  for (int type : {6, 10, 11, 0, -1, 14}) with("refused layer type", [&](Bytes& b) { b[3] = static_cast<uint8_t>(type); });
  with("headers cut short", [](Bytes& b) { b.resize(3); });
  // Cuts the unit just before the second set's offset, so the table is incomplete although the
  // layer header is whole.
  with("set table past the end", [&](Bytes& b) { b.resize(second); });
  with("block past the end", [&](Bytes& b) { fqtest::PatchU32(b, second, n + 1); });
  // The last offset is still good here, so checking only where the table ends up would miss the
  // bad one. Every offset has to be checked.
  with("offset past the end before a good one", [&](Bytes& b) { fqtest::PatchU32(b, first, n + 4096); });
  with("offsets out of order", [&](Bytes& b) {
    fqtest::PatchU32(b, first, good.SetBlockAt(l, 1));
    fqtest::PatchU32(b, second, good.SetBlockAt(l, 0));
  });
  // Adding even a small size to this offset wraps around in 32 bits and would look like a place
  // inside the unit.
  with("offset at the top of 32 bits", [&](Bytes& b) { fqtest::PatchU32(b, first, 0xFFFFFFF0u); });
  with("trailing bytes", [](Bytes& b) { b.push_back(0); });
  // All sizes and offsets are adjusted to the extra byte, so the tables agree with each other.
  // Only the record is wrong: a line takes 4 bytes a point and leaves the spare byte unused, and
  // the unit must be refused for that.
  with("record one byte too long", [&](Bytes& b) {
    b.insert(b.begin() + good.RecordAt(l, 0, 0) + good.RecordSize(l, 0, 0), 0);
    fqtest::PatchU16(b, good.SetBlockAt(l, 0) + 2, static_cast<uint16_t>(good.RecordSize(l, 0, 0) + 1));
    fqtest::PatchU32(b, second, good.SetBlockAt(l, 1) + 1);
  });
  with("sizes beyond the block", [&](Bytes& b) { fqtest::PatchU16(b, good.SetBlockAt(l, 0) + 2, 200); });
  with("count beyond the block", [&](Bytes& b) { fqtest::PatchU16(b, good.SetBlockAt(l, 0), 300); });

  CKVDBEntiy e;
  // The entity first holds a good unit, so the checks below prove that a failed read drops the old
  // layers and does not just leave an empty entity empty.
  ASSERT_EQ(e.Read(unit.data(), n, kVUnitFormatVersion), n);
  for (const auto& c : cases) {
    // Exact-size heap copies, so that a read past the end is caught.
    std::vector<unsigned char> heap(c.bytes.begin(), c.bytes.end());
    // The id belongs to the caller and must survive a failed read as it does a good one.
    e.m_id.m_nCol = 77;
    EXPECT_EQ(e.Read(heap.data(), static_cast<uint32_t>(heap.size()), kVUnitFormatVersion), 0u) << c.what;
    EXPECT_EQ(e.GetLayerCount(), 0) << c.what;
    EXPECT_EQ(e.m_pLayerBlock, nullptr) << c.what;
    EXPECT_EQ(e.m_id.m_nCol, 77) << c.what;
  }
}

TEST(VDBEntiyTest, PiecesOutsideTheUnitLeaveTheLabelWithout) {
  struct Case {
    const char* what;
    PieceRef piece;
    // Expected number of resolved pieces. A PieceRef with layer -1 gives a raw offset and length
    // in place of a record: 0xFFFFFFF0 plus 0x20 wraps to 0x10, 6 bytes are no mask plus whole
    // points, and length 0 is a valid piece without points.
    int pieces;
  } cases[] = {
      {"inside", PieceRef{0, 0, 0}, 1},
      {"past the end", PieceRef{-1, 0, 0, 0xFFFF, 5}, 0},
      {"wrapping offset", PieceRef{-1, 0, 0, 0xFFFFFFF0u, 0x20}, 0},
      {"not a whole record", PieceRef{-1, 0, 0, 1, 6}, 0},
      {"empty piece", PieceRef{-1, 0, 0, 1, 0}, 1},
  };
  for (const auto& c : cases) {
    MapUnitBuilder b;
    int lines = b.AddLayer(4);
    b.AddSet(lines, 1);
    b.AddRecord(lines, 0, fqtest::LineRecord(0x80, {{1, 1}, {2, 2}}));
    int names = b.AddLayer(5);
    b.AddSet(names, 2);
    b.AddLineLabel(names, 0, 0x80, 0, u"路", {c.piece});
    // A good label after the tested one: a bad piece must not spoil its neighbours.
    b.AddLineLabel(names, 0, 0x80, 0, u"街", {PieceRef{lines, 0, 0}});
    Bytes unit = b.Build();
    CKVDBEntiy e;
    // A piece that cannot be resolved is no error of the unit, so the full size is still returned.
    ASSERT_EQ(e.Read(unit.data(), static_cast<uint32_t>(unit.size()), kVUnitFormatVersion), unit.size()) << c.what;
    auto* label = Obj<CKVDBGeoBArcLable>((*e.GetLayers())[1], 0, 0);
    EXPECT_EQ(label->m_arrPieces.GetSize(), c.pieces) << c.what;
    // The label stays in the list but loses its text along with its pieces, so nothing is left of
    // it to draw.
    if (c.pieces == 0) {
      EXPECT_EQ(Text(label->m_wszText), u"") << c.what;
    }
    EXPECT_EQ(Obj<CKVDBGeoBArcLable>((*e.GetLayers())[1], 0, 1)->m_arrPieces.GetSize(), 1) << c.what;
  }
}

TEST(VDBGeoObjTest, RecordEdgeLengths) {
  const Bytes six = {0x80, 1, 0, 2, 0, 9};
  struct Case {
    const char* what;
    CKVDBGeoObj* obj;
    Bytes record;
    uint32_t consumed;
    int points;
  };
  CKVDBGeoBArc line;
  CKVDBGeoBArc3D line3;
  CKVDBGeoBRegion2D area;
  CKVDBGeoBRegion3D block;
  std::vector<Case> cases = {
      {"line of 1 byte", &line, {0x80}, 1, 0},
      {"line of 5 bytes", &line, {0x80, 1, 0, 2, 0}, 5, 1},
      {"line of 6 bytes", &line, six, 5, 1},
      {"3D line of 7 bytes", &line3, {0x80, 1, 0, 2, 0, 3, 0}, 7, 1},
      {"3D line of 9 bytes", &line3, {0x80, 1, 0, 2, 0, 3, 0, 4, 4}, 9, 1},
      {"area of 1 byte", &area, {0x80}, 1, 0},
      {"area of 4 bytes", &area, {0x80, 1, 0, 2}, 1, 0},
      {"area of one point", &area, {0x80, 1, 0, 2, 0}, 5, 1},
      {"extruded area of 2 bytes", &block, {5, 0}, 2, 0},
      {"extruded area of 1 byte", &block, {5}, 0, 0},
      {"extruded area of 3 bytes", &block, {5, 0, 0x80}, 3, 0},
      {"extruded area of 4 bytes", &block, {5, 0, 0x80, 1}, 0, 0},
  };
  // The four objects are shared by the cases, so a count of 0 after an earlier case with a point
  // also shows that each read starts afresh.
  for (auto& c : cases) {
    // An exact-size heap copy lets a memory checker catch a read past the record.
    std::vector<unsigned char> heap(c.record.begin(), c.record.end());
    EXPECT_EQ(c.obj->Read(heap.data(), static_cast<uint32_t>(heap.size()), 0), c.consumed) << c.what;
    int count = c.obj == &line ? line.GetPointCount()
                : c.obj == &line3 ? line3.GetPointCount()
                : c.obj == &area ? area.GetPointCount()
                                 : block.GetPointCount();
    EXPECT_EQ(count, c.points) << c.what;
  }
  // The 3D line reader forces z to 0; the piece reader keeps it.
  const unsigned char rec[] = {0x80, 1, 0, 2, 0, 3, 0};
  line3.Read(rec, 7, 0);
  EXPECT_EQ(line3.GetPoints()[0].z, 0);
  line3.ReadPiece(rec, 7);
  EXPECT_EQ(line3.GetPoints()[0].z, 3);
  // Records without a mask byte.
  const unsigned char plain[] = {1, 0, 2, 0, 3, 0, 4, 0, 9};
  // Without a mask byte two points take 8 of the 9 bytes and the last is left over. Three bytes do
  // not hold one point, so the second call returns 0.
  EXPECT_EQ(line.ReadPlain(plain, 9), 8u);
  EXPECT_EQ(line.GetPointCount(), 2);
  EXPECT_EQ(line.ReadPlain(plain, 3), 0u);
}

TEST(VDBGeoObjTest, ImagesFailWithoutReadingPastTheirRecord) {
  Bytes png = fqtest::PngBytes(4, 4, 0x336699FFu);
  Bytes good = fqtest::ImageRecord(0x80, 1, 2, png);
  Bytes tooLong = good;
  // The 32-bit field at byte 5 has the image length in its upper 28 bits and the info in the low
  // 4, hence the shift. The length claims one byte more than the record has.
  fqtest::PatchU32(tooLong, 5, static_cast<uint32_t>(png.size() + 1) << 4);
  Bytes notPng = good;
  // The PNG starts at byte 9, after the mask, two 16-bit values and the length field. Flipping its
  // second byte breaks the PNG signature.
  notPng[9 + 1] ^= 0xFF;
  Bytes trailing = good;
  trailing.push_back(0);
  struct Case {
    const char* what;
    Bytes record;
    uint32_t consumed;
  } cases[] = {
      {"good", good, static_cast<uint32_t>(good.size())},
      {"length beyond the record", tooLong, 0},
      {"not a PNG", notPng, 0},
      {"8 bytes", Bytes(good.begin(), good.begin() + 8), 0},
      {"no image bytes", fqtest::ImageRecord(0x80, 1, 2, {}), 0},
      {"trailing byte", trailing, static_cast<uint32_t>(good.size())},
  };
  for (const auto& c : cases) {
    CKVDBGeoImage image;
    std::vector<unsigned char> heap(c.record.begin(), c.record.end());
    EXPECT_EQ(image.Read(heap.data(), static_cast<uint32_t>(heap.size()), 0), c.consumed) << c.what;
    // A failed read must leave no pixel buffer behind.
    EXPECT_EQ(image.m_pPixels != nullptr, c.consumed != 0) << c.what;
  }
  CKVDBGeoImage a, b;
  a.Read(good.data(), static_cast<uint32_t>(good.size()), 0);
  a.m_strName = "tile";
  // Assignment copies the pixels into a buffer of their own, so neither image depends on the
  // other's lifetime.
  b = a;
  ASSERT_NE(b.m_pPixels, nullptr);
  EXPECT_NE(b.m_pPixels, a.m_pPixels);
  EXPECT_EQ(0, memcmp(a.m_pPixels, b.m_pPixels, a.m_nPixelBytes));
  EXPECT_TRUE(b.m_strName == a.m_strName);
  EXPECT_EQ(b.SetImage(nullptr, 4, 1, 1, 32), 0);
  // SetImage keeps this very pointer and makes no copy, so the buffer comes from the engine's
  // allocator and the test does not free it.
  auto* px = static_cast<unsigned char*>(_kestu_vi::CVMem::Allocate(4, __FILE__, __LINE__));
  EXPECT_EQ(b.SetImage(px, 4, 1, 1, 32), 1);
  EXPECT_EQ(b.m_pPixels, px);
  EXPECT_EQ(b.m_nWidth, 1u);
}

TEST(VDBGeoLabelTest, PointLabelRecords) {
  struct Case {
    const char* what;
    Bytes record;
    int version;
    int quality;
    uint32_t consumed;
    uint8_t priority;
  };
  // 0xA3 has a ranking half and a non-ranking one: A gives priority 2, 3 gives none. Which half
  // counts depends on the image quality.
  Bytes a3 = fqtest::PointLabelRecord(0x80, 5, 6, 0, 0, 1, 0xA3, u"A");
  // The fixed part of a record is 20 bytes, so 19 fail and 20 make a label without text. The same
  // good bytes are refused under format version 999.
  std::vector<Case> cases = {
      {"high nibble ranked at quality 2", a3, 1000, 2, static_cast<uint32_t>(a3.size()), 2},
      {"low nibble unranked at quality 1", a3, 1000, 1, static_cast<uint32_t>(a3.size()), 0xFF},
      {"19 bytes", Bytes(a3.begin(), a3.begin() + 19), 1000, 2, 0, 0xFF},
      {"other version", a3, 999, 2, 0, 0xFF},
      {"20 bytes, no text", Bytes(a3.begin(), a3.begin() + 20), 1000, 2, 20, 2},
  };
  for (const auto& c : cases) {
    // The quality is global and is read while decoding, so it must be set before Read.
    SetImageQuality(c.quality);
    CKVDBGeoMPointLable p;
    EXPECT_EQ(p.Read(c.record.data(), static_cast<uint32_t>(c.record.size()), c.version), c.consumed) << c.what;
    EXPECT_EQ(p.m_cPriority, c.priority) << c.what;
    // The record says 5 and 6, so zeros show that a refused record leaves no half-read position.
    if (!c.consumed) {
      EXPECT_EQ(p.m_nX, 0) << c.what;
      EXPECT_EQ(p.m_nY, 0) << c.what;
    }
  }
  // Back to 1, the setting at which the low half ranks labels, as the other tests in this file
  // expect.
  SetImageQuality(1);
  std::u16string thirty(30, u'字');
  // 22 units fit, while 23 and 30 are cut to 22 and keep a zero after them.
  for (size_t units : {22u, 23u, 30u}) {
    CKVDBGeoMPointLable p;
    Bytes r = fqtest::PointLabelRecord(0x80, 1, 1, 0, 0, 0, 0, thirty.substr(0, units));
    ASSERT_EQ(p.Read(r.data(), static_cast<uint32_t>(r.size()), 1000), r.size());
    EXPECT_EQ(Text(p.m_wszText), thirty.substr(0, 22)) << units;
    EXPECT_EQ(p.m_wszText[22], 0) << units;
  }
  // 45 bytes of text are kept whole: the odd byte is the low half of unit 22.
  CKVDBGeoMPointLable odd;
  Bytes r = fqtest::PointLabelRecord(0x80, 1, 1, 0, 0, 0, 0, thirty.substr(0, 22));
  // 22 units are 44 bytes, so this makes 45. The 46 bytes of 23 units were cut to 44 above, but 45
  // are still kept.
  r.push_back(0x41);
  ASSERT_EQ(odd.Read(r.data(), static_cast<uint32_t>(r.size()), 1000), r.size());
  EXPECT_EQ(Text(odd.m_wszText).substr(0, 22), thirty.substr(0, 22));
  EXPECT_EQ(odd.m_wszText[22], 0x41);
}

TEST(VDBGeoLabelTest, LineLabelRecords) {
  // Mask, 16-bit info with the low byte first, piece count, text, then 6 bytes for each table
  // entry. The text has no length of its own: it is what lies between the fourth byte and the
  // table, so count and entries can be made to disagree.
  auto record = [](uint8_t count, const std::u16string& text, int entries) {
    Bytes b = {0x80, 0x34, 0x12, count};
    Bytes t = fqtest::Utf16(text);
    b.insert(b.end(), t.begin(), t.end());
    b.insert(b.end(), static_cast<size_t>(6 * entries), 0);
    return b;
  };
  // Two pieces use 4 + 4 + 12 = 20 bytes. A count of 3 needs 18 bytes of table where only 12
  // follow, so that record is refused. A text of 25 units is read in full, 54 bytes, but only 23
  // units are kept.
  struct Case {
    const char* what;
    Bytes record;
    uint32_t consumed;
    std::u16string text;
  } cases[] = {
      {"no pieces, 10 bytes of text", record(0, u"abcde", 0), 14, u"abcde"},
      {"two pieces", record(2, u"ab", 2), 20, u"ab"},
      {"count 0x80", record(0x80, u"ab", 0), 0, u""},
      {"table past the end", record(3, u"", 2), 0, u""},
      {"3 bytes", {0x80, 0, 0}, 0, u""},
      {"25 units of text fill the field", record(0, std::u16string(25, u'x'), 0), 54, std::u16string(23, u'x')},
  };
  for (const auto& c : cases) {
    CKVDBGeoBArcLable l;
    EXPECT_EQ(l.Read(c.record.data(), static_cast<uint32_t>(c.record.size()), 0), c.consumed) << c.what;
    EXPECT_EQ(Text(l.m_wszText), c.text) << c.what;
    // The record itself stands in for the unit. Its table entries are all zero, meaning empty
    // pieces at offset 0, which resolve. The value 20 picks out the one case that has pieces to
    // resolve.
    EXPECT_EQ(l.ResolvePieces(c.record.data(), static_cast<uint32_t>(c.record.size())) != 0,
              c.consumed == 20) << c.what;
  }
}

TEST(VDBGeoSetTest, SetBlocksAndLayerHeaders) {
  CKVDBGeoObjSet s;
  const unsigned char empty[] = {0, 0};
  EXPECT_EQ(s.Read(empty, 2, 0), 0u);  // no type yet
  s.SetType(6);
  EXPECT_EQ(s.Read(empty, 2, 0), 2u);
  // A count of 1, one 16-bit record size of 1, then the record: a lone mask byte.
  const unsigned char one[] = {1, 0, 1, 0, 0x80};
  EXPECT_EQ(s.Read(one, 5, 0), 0u);  // type 6 never comes from units
  s.SetType(4);
  EXPECT_EQ(s.Read(one, 5, 0), 5u);
  const unsigned char shortSizes[] = {1, 0, 1, 0, 0x80, 7, 7};
  // The set reports only the 5 bytes it used and does not fail on the other 2. It is the entity
  // that compares this with the block's length.
  EXPECT_EQ(s.Read(shortSizes, 7, 0), 5u);  // less than the block

  CKVDBGeoLayer layer;
  const unsigned char none[] = {0xFF, 0xFF, 4};
  EXPECT_EQ(layer.ReadHeader(none, 3), 3u);
  EXPECT_EQ(layer.m_nSetCount, -1);
  // An impossible pointer as a marker: it must be unchanged when a layer has no sets to give.
  CKVDBGeoObjSet** sets = reinterpret_cast<CKVDBGeoObjSet**>(1);
  EXPECT_EQ(layer.GetData(&sets), 0);
  EXPECT_EQ(sets, reinterpret_cast<CKVDBGeoObjSet**>(1));
  // A count of 3 creates three sets at once, each with the layer's type 13 before any block is
  // read.
  const unsigned char three[] = {3, 0, 13};
  EXPECT_EQ(layer.ReadHeader(three, 3), 3u);
  EXPECT_EQ(layer.GetData(&sets), 3);
  EXPECT_EQ(sets[2]->m_nType, 13);
  EXPECT_EQ(layer.ReadHeader(three, 2), 0u);
  // A failed header also resets the type, so the 13 from the read before does not linger.
  EXPECT_EQ(layer.m_nType, -1);
}

TEST(VDBGeoSetTest, CopiesAndAdditions) {
  MapUnitBuilder b;
  int l = b.AddLayer(4);
  b.AddSet(l, 9);
  b.AddRecord(l, 0, fqtest::LineRecord(0x80, kRoad));
  b.AddRecord(l, 0, fqtest::LineRecord(0x40, kRoad));
  Bytes unit = b.Build();
  CKVDBEntiy e;
  ASSERT_NE(e.Read(unit.data(), static_cast<uint32_t>(unit.size()), 1000), 0u);
  CKVDBGeoLayer* layer = (*e.GetLayers())[0];

  CKVDBGeoLayer copy;
  copy = *layer;
  ASSERT_EQ(copy.m_arrSets.GetSize(), 1);
  auto* original = Obj<CKVDBGeoBArc>(layer, 0, 0);
  auto* copied = Obj<CKVDBGeoBArc>(&copy, 0, 0);
  EXPECT_NE(copied->m_pPoints, original->m_pPoints);
  EXPECT_EQ(Points(copied->GetPoints(), copied->GetPointCount()), kRoad);
  EXPECT_EQ(copy.m_arrSets[0]->GetStyle(), 9u);

  // A filtered set (null entries) copies as an empty set.
  CKVDBGeoObjSet filtered;
  filtered = *layer->m_arrSets[0];
  // filtered has its own object list, so nulling an entry here leaves the layer's set untouched.
  filtered.m_arrObjects[1] = nullptr;
  CKVDBGeoObjSet c2;
  c2 = filtered;
  // One null entry is enough to drop all objects from the copy, while type and style are still
  // taken over.
  EXPECT_EQ(c2.m_arrObjects.GetSize(), 0);
  EXPECT_EQ(c2.m_nType, 4);
  EXPECT_EQ(c2.m_nStyle, 9u);

  // Additions find the set of their type and style or make one.
  CKVDBGeoMArcLable joined;
  // No set of type 6 and style 3 exists, so the first call makes one and the second adds to it.
  // The null label adds nothing.
  EXPECT_EQ(copy.AddLabel(6, 3, &joined), 1);
  EXPECT_EQ(copy.AddLabel(6, 3, &joined), 1);
  EXPECT_EQ(copy.AddLabel(6, 3, nullptr), 0);
  EXPECT_EQ(copy.m_arrSets.GetSize(), 2);
  EXPECT_EQ(copy.m_arrSets[1]->m_arrObjects.GetSize(), 2);
  // AddLabel creates a set without raising m_nSetCount, while AddSetCopy below does raise it. So
  // m_nSetCount and the size of m_arrSets can differ, and loops over sets should use the array.
  EXPECT_EQ(copy.m_nSetCount, 1);
  // Type 4 and style 9 match the first set, so the copy becomes its third object after the two
  // records.
  EXPECT_EQ(copy.AddObjectCopy(4, 9, original), 1);
  EXPECT_EQ(copy.m_arrSets[0]->m_arrObjects.GetSize(), 3);
  EXPECT_NE(copy.m_arrSets[0]->m_arrObjects[2], original);
  EXPECT_EQ(copy.AddSetCopy(layer->m_arrSets[0]), 1);
  EXPECT_EQ(copy.m_nSetCount, 2);
  EXPECT_EQ(copy.MergePointLabels(layer->m_arrSets[0]), 0);  // not a point-label layer

  CKVDBGeoLayer labels;
  labels.m_nType = 3;
  CKVDBGeoObjSet from;
  from.SetType(3);
  CKVDBGeoMPointLable p1, p2;
  from.AddObject(&p1);
  from.AddObject(&p2);
  // The first call makes a set and the second finds it by style, so it ends with four entries in
  // one set. They are the pointers to p1 and p2 themselves, not copies.
  EXPECT_EQ(labels.MergePointLabels(&from), 1);
  EXPECT_EQ(labels.MergePointLabels(&from), 1);
  ASSERT_EQ(labels.m_arrSets.GetSize(), 1);
  EXPECT_EQ(labels.m_nSetCount, 1);
  EXPECT_EQ(labels.m_arrSets[0]->m_arrObjects.GetSize(), 4);
  EXPECT_EQ(labels.m_arrSets[0]->m_arrObjects[3], &p2);
  // The set does not check the kind: a label of type 6 goes into a set of type 3 and keeps its own
  // type.
  EXPECT_EQ(from.AddObjectCopy(&joined), 1);
  EXPECT_EQ(from.m_arrObjects[2]->m_nType, 6);
}

TEST(VDBGeoSetTest, SortLabelsByRankDropsNullsAndUnranked) {
  MapUnitBuilder b;
  int l = b.AddLayer(3);
  b.AddSet(l, 1);
  const int ranks[] = {3, 9, 5, 9, 1};
  // The low half ranks these: 8, 9, A and B give priorities 0 to 3, and 0 leaves the label with
  // rank 5 unlisted from the start.
  const uint8_t prio[] = {0x08, 0x09, 0x00, 0x0A, 0x0B};  // rank 5 unranked
  for (int i = 0; i < 5; ++i)
    b.AddRecord(l, 0, fqtest::PointLabelRecord(0x80, i, 0, 0, 0, static_cast<uint16_t>(ranks[i]), prio[i], u"p"));
  Bytes unit = b.Build();
  CKVDBEntiy e;
  ASSERT_NE(e.Read(unit.data(), static_cast<uint32_t>(unit.size()), 1000), 0u);
  e.SortLabels();
  auto& objs = (*e.GetLayers())[0]->m_arrSets[0]->m_arrObjects;
  std::vector<int> got;
  for (int i = 0; i < objs.GetSize(); ++i) got.push_back(static_cast<CKVDBGeoMPointLable*>(objs[i])->m_nRank);
  // The highest rank comes first, and equal ranks both stay.
  EXPECT_EQ(got, (std::vector<int>{9, 9, 3, 1}));

  CKVDBGeoObjSet* set = (*e.GetLayers())[0]->m_arrSets[0];
  _kestu_vi::CVMemBuffer scratch;
  // Every record has mask 0x80, so bit 0x01 selects none. Filter sets the entries to null but
  // keeps the length of the list; SortLabels is what removes them.
  set->Filter(0x01, 0, &scratch);
  for (int i = 0; i < objs.GetSize(); ++i) EXPECT_EQ(objs[i], nullptr);
  set->SortLabels();
  EXPECT_EQ(objs.GetSize(), 0);
}

namespace {

// An entity of one line layer (row first level 16, data level 18) with the
// objects' masks; every line runs (0,0) (10,1) (20,0), its middle point one
// unit off the chord.
struct FilterUnit {
  CKVDBEntiy e;
  explicit FilterUnit(const std::vector<uint8_t>& masks, int level) {
    MapUnitBuilder b;
    int l = b.AddLayer(4);
    b.AddSet(l, 1);
    for (uint8_t m : masks) b.AddRecord(l, 0, fqtest::LineRecord(m, {{0, 0}, {10, 1}, {20, 0}}));
    Bytes unit = b.Build();
    e.Read(unit.data(), static_cast<uint32_t>(unit.size()), 1000);
    // Set after Read, since the unit's bytes carry no levels. The mask bit for a level is 7 -
    // (level - 16): 0x80 for 16, 0x40 for 17, 0x20 for 18, 0x10 for 19.
    e.m_id.m_cFirstLevel = 16;
    e.m_id.m_cDataLevel = 18;
    e.m_id.m_cLevel = static_cast<int8_t>(level);
  }
  // Point count of every entry, with 0 for one that was filtered out, so position and thinning are
  // checked together.
  std::vector<int> Kept() {
    std::vector<int> out;
    auto& objs = (*e.GetLayers())[0]->m_arrSets[0]->m_arrObjects;
    for (int i = 0; i < objs.GetSize(); ++i)
      out.push_back(objs[i] ? static_cast<CKVDBGeoBArc*>(objs[i])->GetPointCount() : 0);
    return out;
  }
};

}  // namespace

// A level's own bit is used if some object has it: with 0x04 present, level 21 drops the 0x10
// object. If none has it, the levels above fall back to 0x10. Level 15, below the first level, has
// no fallback.
TEST(VDBEntiyTest, FilterKeepsTheLevelsObjectsAndThinsForTheLevel) {
  struct Case {
    const char* what;
    std::vector<uint8_t> masks;
    int level;
    std::vector<int> kept;  // points per listed entry, 0 for a nulled entry
  } cases[] = {
      {"first level (tolerance 16 drops the middle point)", {0x80, 0x40}, 16, {2, 0}},
      {"data level keeps a point 1 off", {0x20, 0x40}, 18, {3, 0}},
      {"above the data level nothing is thinned", {0x10}, 19, {3}},
      {"level 21 has its own bit", {0x04, 0x10}, 21, {3, 0}},
      {"level 21 falls back to the level-19 bit", {0x10, 0x08}, 21, {3, 0}},
      {"level 24 (bit -1) falls back", {0x10, 0x01}, 24, {3, 0}},
      {"level 15 (bit 8) selects nothing", {0xFF}, 15, {0}},
  };
  for (auto& c : cases) {
    FilterUnit u(c.masks, c.level);
    _kestu_vi::CVMemBuffer scratch;
    // Without a scratch buffer the call is refused with 0; the same entity is then filtered
    // properly.
    EXPECT_EQ(u.e.Filter(nullptr), 0) << c.what;
    EXPECT_EQ(u.e.Filter(&scratch), 1) << c.what;
    EXPECT_EQ(u.Kept(), c.kept) << c.what;
  }
  // The tolerance grows fourfold for each level below the data level 18: 4 at level 17, 16 at
  // level 16. The middle point, 1 off, is dropped at both.
  FilterUnit below({0x40}, 17);  // one level below: tolerance 4
  _kestu_vi::CVMemBuffer scratch;
  below.e.Filter(&scratch);
  EXPECT_EQ(below.Kept(), (std::vector<int>{2}));
}

TEST(VDBEntiyTest, EntitySetsUnionTheirBounds) {
  CKVDBEntiySet set;
  CKVDBEntiy a, b, flat;
  a.m_id.m_rcBound.Set(0, 10, 10, 0);
  b.m_id.m_rcBound.Set(-5, 30, 5, 20);
  // Left and right are both 3, so the bound has no width and the entity is refused.
  flat.m_id.m_rcBound.Set(3, 10, 3, 0);
  EXPECT_FALSE(set.HasBound());
  EXPECT_EQ(set.AddEntity(&flat), 0);
  EXPECT_EQ(set.AddEntity(nullptr), 0);
  EXPECT_EQ(set.AddEntity(&a), 1);
  EXPECT_EQ(set.AddEntity(&b), 1);
  EXPECT_EQ(set.GetData()->GetSize(), 2);
  // The smallest left and bottom and the largest top and right of both, so the gap between 10 and
  // 20 is covered too. The refused entities have no part in it.
  EXPECT_EQ(set.m_rcBound, _kestu_vi::CVRect(-5, 30, 10, 0));
  // Only the low part of the value is kept: the 0x10000 bit is gone when the level is read back.
  set.SetLevel(0x10012);
  EXPECT_EQ(set.GetLevel(), 0x12);
  set.Clear();
  EXPECT_FALSE(set.HasBound());
  EXPECT_EQ(set.GetData()->GetSize(), 0);
}
