// Joining line labels across unit borders, joined labels, and traffic-event
// labels from JSON.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/src/app/map/data/VDTLableJoiner.h"
#include "tests/support/map_unit_builder.h"

using namespace _kestu_framework;
using fqtest::Bytes;
using fqtest::MapUnitBuilder;
using fqtest::PieceRef;
using fqtest::UPoint;

namespace {

struct WPoint {
  int32_t x, y;
  bool operator==(const WPoint& o) const { return x == o.x && y == o.y; }
};

// The cast brings points south or west of the origin back as negative numbers, so 0xFFFFFFFD reads
// -3.
WPoint WorldPoint(const _VPoint3U32& p) { return {static_cast<int32_t>(p.x), static_cast<int32_t>(p.y)}; }

// One decoded unit of row 0 (first level 16, data level 18, 1024 wide) at
// the given lower left corner, holding line labels of one text over pieces.
struct LabelUnit {
  Bytes bytes;
  CKVDBEntiy entity;
  // Writes each piece as a line record and then one label that refers to all of them in order.
  // AddRecord returns the record's index, which the reference needs, so the lines come before the
  // label.
  LabelUnit(int left, int bottom, int level, uint32_t style, const std::u16string& text,
            const std::vector<std::vector<UPoint>>& pieces, uint8_t mask = 0xFF, uint16_t info = 0) {
    MapUnitBuilder b;
    int lines = b.AddLayer(4);
    b.AddSet(lines, 1);
    std::vector<PieceRef> refs;
    for (size_t i = 0; i < pieces.size(); ++i)
      refs.push_back(PieceRef{lines, 0, b.AddRecord(lines, 0, fqtest::LineRecord(0xFF, pieces[i]))});
    int names = b.AddLayer(5);
    b.AddSet(names, style);
    b.AddLineLabel(names, 0, mask, info, text, refs);
    bytes = b.Build();
    entity.Read(bytes.data(), static_cast<uint32_t>(bytes.size()), 1000);
    // The id is filled after decoding but before the unit reaches the joiner, which takes from it
    // the level for the mask check and the data level and bound for world coordinates.
    CKVDBID& id = *entity.GetID();
    id.m_cFirstLevel = 16;
    id.m_cDataLevel = 18;
    id.m_cLevel = static_cast<int8_t>(level);
    // The order is left, top, right, bottom. At data level 18 a unit coordinate is one world unit,
    // so x 1024 here is x 0 of the unit to the right.
    id.m_rcBound.Set(left, bottom + 1024, left + 1024, bottom);
  }
  CKVDBGeoLayer* Labels() {
    CKVDBGeoLayer* l = nullptr;
    entity.FindLayer(5, &l);
    return l;
  }
};

// The joined labels of a built entity: style and world points of each.
std::vector<std::pair<uint32_t, std::vector<WPoint>>> Joined(CKVDBEntiy& e) {
  std::vector<std::pair<uint32_t, std::vector<WPoint>>> out;
  CKVDBGeoObjSet** sets = nullptr;
  int n = e.GetLabelLayer(6, &sets);
  for (int s = 0; s < n; ++s)
    for (int i = 0; i < sets[s]->m_arrObjects.GetSize(); ++i) {
      auto* l = static_cast<CKVDBGeoMArcLable*>(sets[s]->m_arrObjects[i]);
      std::vector<WPoint> pts;
      for (int k = 0; k < l->m_nPointCount; ++k) pts.push_back(WorldPoint(l->m_pPoints[k]));
      out.push_back({sets[s]->GetStyle(), pts});
    }
  return out;
}

// The data level stays 18, so the level alone decides whether the build thins its points. The
// caller owns the result.
CKVDBEntiy* FreshEntity(int level) {
  auto* e = new CKVDBEntiy;
  e->m_id.m_cLevel = static_cast<int8_t>(level);
  e->m_id.m_cDataLevel = 18;
  return e;
}

// Adds the units' line labels in order and builds into a fresh entity of
// the level; *built gets the build's answer.
std::unique_ptr<CKVDBEntiy> JoinUnits(CKVDTLableJoiner& j, const std::vector<LabelUnit*>& units, int level,
                                      int* built) {
  static _kestu_vi::CVMemBuffer scratch;
  // The joiner's records hold piece pointers, so the units have to outlive the build below.
  for (LabelUnit* u : units) j.AddArcLabels(u->entity.GetID(), u->Labels(), nullptr);
  std::unique_ptr<CKVDBEntiy> e(FreshEntity(level));
  *built = j.BuildMergedLabels(e.get(), &scratch);
  return e;
}

}  // namespace

TEST(LableJoinerTest, JoinsPiecesAcrossUnitsInAnyOrder) {
  // A ends where B starts (x 1024 from the first unit) and B where C starts
  // (x 2048); once near the origin, once south-west of it.
  for (const WPoint at : {WPoint{0, 0}, WPoint{-3000064, -2000896}}) {
    std::vector<std::unique_ptr<LabelUnit>> units;
    units.emplace_back(new LabelUnit(at.x, at.y, 18, 7, u"长安街", {{{100, 500}, {1024, 500}}}));
    units.emplace_back(new LabelUnit(at.x + 1024, at.y, 18, 7, u"长安街", {{{0, 500}, {476, 550}, {1024, 600}}}));
    units.emplace_back(new LabelUnit(at.x + 2048, at.y, 18, 7, u"长安街", {{{0, 600}, {500, 700}}}));
    // Seven points go in and five come out, as the shared ends at x 1024 and 2048 are kept once.
    // Unit offsets are added: 476 in B becomes 1500 and 500 in C becomes 2548.
    std::vector<WPoint> road = {{100, 500}, {1024, 500}, {1500, 550}, {2048, 600}, {2548, 700}};
    for (WPoint& p : road) p = {p.x + at.x, p.y + at.y};
    std::vector<int> order = {0, 1, 2};
    do {
      CKVDTLableJoiner joiner;
      int built = 0;
      auto e = JoinUnits(joiner, {units[order[0]].get(), units[order[1]].get(), units[order[2]].get()}, 18, &built);
      ASSERT_EQ(built, 1);
      auto joined = Joined(*e);
      ASSERT_EQ(joined.size(), 1u) << order[0] << order[1] << order[2];
      EXPECT_EQ(joined[0].first, 7u);
      EXPECT_EQ(joined[0].second, road) << at.x << " " << order[0] << order[1] << order[2];
      EXPECT_EQ((*e->GetLayers())[0]->m_nType, 6);
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

TEST(LableJoinerTest, StylesTextsAndRings) {
  _kestu_vi::CVMemBuffer scratch;
  {  // Equal texts in different styles stay apart.
    LabelUnit a(0, 0, 18, 1, u"路", {{{0, 0}, {1024, 0}}}), b(1024, 0, 18, 2, u"路", {{{0, 0}, {9, 0}}});
    CKVDTLableJoiner j;
    int built = 0;
    auto e = JoinUnits(j, {&a, &b}, 18, &built);
    ASSERT_EQ(built, 1);
    auto joined = Joined(*e);
    ASSERT_EQ(joined.size(), 2u);
    EXPECT_EQ(joined[0].second.size(), 2u);
    EXPECT_EQ(joined[1].second.size(), 2u);
  }
  {  // Texts that fill their 23-unit field compare within the field only
     // (the labels' info words behind the fields differ).
    std::u16string full(25, u'桥');
    // 25 and 26 characters are both cut to 23, which drops the differing x. The texts then match,
    // and the two lines join at (1024, 0) into three points.
    LabelUnit a(0, 0, 18, 1, full, {{{0, 0}, {1024, 0}}}, 0xFF, 1),
        b(1024, 0, 18, 1, full + u"x", {{{0, 0}, {9, 0}}}, 0xFF, 2);
    CKVDTLableJoiner j;
    int built = 0;
    auto e = JoinUnits(j, {&a, &b}, 18, &built);
    ASSERT_EQ(built, 1);
    auto joined = Joined(*e);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].second.size(), 3u);
    CKVDBGeoObjSet** sets = nullptr;
    e->GetLabelLayer(6, &sets);
    auto* l = static_cast<CKVDBGeoMArcLable*>(sets[0]->m_arrObjects[0]);
    EXPECT_EQ(LabelTextLength(l->m_wszText), 23);
  }
  {  // A ring where every piece has a predecessor gives no label.
    // A joined label starts from a piece that follows no other. Here each of the three pieces
    // starts where another ends, so there is no such piece.
    LabelUnit ring(0, 0, 18, 1, u"环", {{{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}, {{10, 10}, {0, 0}}});
    CKVDTLableJoiner j;
    EXPECT_EQ(j.AddArcLabels(ring.entity.GetID(), ring.Labels(), nullptr), 1);
    EXPECT_EQ(j.m_nRecordCount, 3);
    std::unique_ptr<CKVDBEntiy> e(FreshEntity(18));
    EXPECT_EQ(j.BuildMergedLabels(e.get(), &scratch), 0);
    EXPECT_EQ(Joined(*e).size(), 0u);
    // A further piece into the ring stays alone: the ring's sides are taken.
    LabelUnit lead(0, 0, 18, 1, u"环", {{{50, 50}, {0, 0}}});
    // The lead ends at (0, 0), where the ring's first piece starts, but that piece already follows
    // the one from (10, 10). The lead therefore makes a label by itself.
    j.AddArcLabels(lead.entity.GetID(), lead.Labels(), nullptr);
    std::unique_ptr<CKVDBEntiy> e2(FreshEntity(18));
    EXPECT_EQ(j.BuildMergedLabels(e2.get(), &scratch), 1);
    ASSERT_EQ(Joined(*e2).size(), 1u);
  }
  CKVDTLableJoiner empty;
  std::unique_ptr<CKVDBEntiy> e(FreshEntity(18));
  EXPECT_EQ(empty.BuildMergedLabels(nullptr, &scratch), 0);
  EXPECT_EQ(empty.BuildMergedLabels(e.get(), &scratch), 0);
  EXPECT_EQ(empty.AddArcLabels(nullptr, nullptr, nullptr), 0);
}

TEST(LableJoinerTest, LevelsPoolAndThinning) {
  _kestu_vi::CVMemBuffer scratch;
  {  // Only labels with the level's bit; at level 21 the level-19 bit.
    // With first level 16 the bit is 0x80 shifted right by level minus 16: level 18 asks for 0x20
    // and level 19 for 0x10, so a label with mask 0x40 is passed over at 18.
    LabelUnit at18(0, 0, 18, 1, u"a", {{{0, 0}, {9, 0}}}, 0x20), not18(0, 0, 18, 1, u"b", {{{0, 0}, {9, 0}}}, 0x40);
    LabelUnit at21(0, 0, 21, 1, u"c", {{{0, 0}, {9, 0}}}, 0x10);
    CKVDTLableJoiner j;
    EXPECT_EQ(j.AddArcLabels(not18.entity.GetID(), not18.Labels(), nullptr), 0);
    EXPECT_EQ(j.AddArcLabels(at18.entity.GetID(), at18.Labels(), nullptr), 1);
    EXPECT_EQ(j.AddArcLabels(at21.entity.GetID(), at21.Labels(), nullptr), 1);
    EXPECT_EQ(j.m_nRecordCount, 2);
    // The answer 1 does not mean that something was added; the record count tells.
    EXPECT_EQ(j.AddArc3DLabels(at18.entity.GetID(), at18.Labels(), nullptr), 1);  // wrong layer: nothing added
    EXPECT_EQ(j.m_nRecordCount, 2);
  }
  {  // The pool holds 800 pieces; the rest of a join is left out.
    // Each unit brings 100 pieces, so eight fill the pool and the ninth adds none, though its call
    // still answers 1.
    std::vector<std::vector<UPoint>> pieces(100, std::vector<UPoint>{{0, 0}, {5, 5}});
    std::vector<std::unique_ptr<LabelUnit>> units;
    CKVDTLableJoiner j;
    for (int i = 0; i < 9; ++i) {
      units.emplace_back(new LabelUnit(0, 0, 18, 1, u"x", pieces));
      EXPECT_EQ(j.AddArcLabels(units.back()->entity.GetID(), units.back()->Labels(), nullptr), 1);
    }
    EXPECT_EQ(j.m_nRecordCount, 800);
    j.Clear();
    EXPECT_EQ(j.m_nRecordCount, 0);
    EXPECT_EQ(j.m_arrTables.GetSize(), 0);
    // Clear also wipes the slots, up to the last of the 800, so no pointer to a unit's piece stays
    // behind there.
    EXPECT_EQ(j.m_records[799].m_pPiece, nullptr);
  }
  // Joined labels are thinned from one level below the data level on.
  for (int level : {18, 17}) {
    // The middle point lies one unit off the straight line: level 18 keeps it, level 17 drops it
    // and leaves two points.
    LabelUnit u(0, 0, level, 1, u"弯", {{{0, 0}, {10, 1}, {20, 0}}});
    CKVDTLableJoiner j;
    int built = 0;
    auto e = JoinUnits(j, {&u}, level, &built);
    ASSERT_EQ(built, 1);
    EXPECT_EQ(Joined(*e)[0].second.size(), level == 18 ? 3u : 2u) << level;
  }
}

TEST(LableJoinerTest, JoinedLabelBuild) {
  CKVDBID id;
  id.m_cDataLevel = 17;  // two world units per unit coordinate
  // Left 100 and bottom -5 are what enters the expected points: the first one, (1, 1), gives x =
  // 100 + 2 * 1 = 102 and y = -5 + 2 * 1 = -3.
  id.m_rcBound.Set(100, 0, 0, -5);
  CKVDBGeoBArc a, b, none;
  // A leading byte, then x and y as 16-bit numbers, low byte first: (1, 1), (2, 2), (3, 3). The
  // next record starts at (3, 3) again and ends at (5, 9).
  const unsigned char ra[] = {0x80, 1, 0, 1, 0, 2, 0, 2, 0, 3, 0, 3, 0};
  const unsigned char rb[] = {0x80, 3, 0, 3, 0, 4, 0, 4, 0, 5, 0, 9, 0};
  const unsigned char rn[] = {0x80};
  a.Read(ra, sizeof ra, 0);
  b.Read(rb, sizeof rb, 0);
  none.Read(rn, 1, 0);
  CKVDBGeoMArcLable l;
  EXPECT_EQ(l.Build(), 0);
  EXPECT_EQ(l.AddPiece(nullptr, &a), 0);
  l.AddPiece(&id, &none);  // a piece without points neither adds nor overlaps
  l.AddPiece(&id, &a);
  l.AddPiece(&id, &none);
  l.AddPiece(&id, &b);
  // The empty piece between a and b does not hide that b starts at a's last point, so (3, 3) is
  // kept once and six points become five.
  ASSERT_EQ(l.Build(), 1);
  std::vector<WPoint> pts;
  for (int k = 0; k < l.m_nPointCount; ++k) pts.push_back(WorldPoint(l.m_pPoints[k]));
  // y: bottom -5 + 2y, below zero too.
  EXPECT_EQ(pts, (std::vector<WPoint>{{102, -3}, {104, -1}, {106, 1}, {108, 3}, {110, 13}}));
  // Five points of three 32-bit numbers, 12 bytes each.
  EXPECT_EQ(l.m_nByteSize, 60u);
  // Build empties the piece list; the label goes on with its own points.
  EXPECT_EQ(l.m_arrPieces.GetSize(), 0);
  CKVDBGeoMArcLable copy;
  copy = l;
  EXPECT_NE(copy.m_pPoints, l.m_pPoints);
  EXPECT_EQ(copy.m_nPointCount, 5);
}

namespace {

// A zero byte behind each character makes little-endian UTF-16, which holds for ASCII input. The
// digest comes back as 32 lower-case hex digits.
std::string Md5Utf16(const std::string& ascii) {
  std::string bytes;
  for (char c : ascii) {
    bytes += c;
    bytes += '\0';
  }
  unsigned char d[16];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), d, &n, EVP_md5(), nullptr);
  char hex[33];
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
  return hex;
}

struct Event {
  VJsonItem* root;
  explicit Event(const std::string& json) : root(VJsonParse(json.c_str())) {}
  ~Event() { VJsonDelete(root); }
};

std::string EventJson(const std::string& geo, const std::string& rest = "") {
  return R"({"title":"Jam","des":"slow","geo":")" + geo +
         R"(","type":"17","style":3,"starttime":100,"endtime":200)" + rest + "}";
}

}  // namespace

// geo is a kind, a bar and x,y. The kind is read as a number, so 01 equals 1. Halves round away
// from zero (-2.5 gives -3, 4825000.5 gives 4825001), and values beyond 32 bits stop at the
// limits.
TEST(EventLableTest, ReadsEventObjects) {
  struct Case {
    const char* geo;
    int x, y;
  } cases[] = {
      {"1|-2.5,3.5", -3, 4}, {"01|5,3", 5, 3}, {"1|12958000.49,4825000.5", 12958000, 4825001},
      {"2|5,5", 7, 8},       {"1|1e30,-1e30", INT32_MAX, INT32_MIN},
  };
  for (const auto& c : cases) {
    Event ev(EventJson(c.geo));
    ASSERT_NE(ev.root, nullptr) << c.geo;
    CKVDBGeoMEventLable l;
    l.m_nCityCode = 131;
    // Kind 2 sets no position, so these values come back in its case.
    l.m_nX = 7;
    l.m_nY = 8;
    int error = 0;
    ASSERT_EQ(l.ReadJson(ev.root, &error), 0) << c.geo;
    EXPECT_EQ(l.m_nX, c.x) << c.geo;
    EXPECT_EQ(l.m_nY, c.y) << c.geo;
    EXPECT_EQ(l.m_nEventType, 17);
    EXPECT_EQ(l.m_nStyle, 3u);
    EXPECT_EQ(l.m_nStartTime, 100u);
    EXPECT_EQ(l.m_nEndTime, 200u);
    // The digest covers position, a 0, type, style and times with commas between them, then title
    // and description directly behind.
    std::string digest = Md5Utf16(std::to_string(c.x) + "," + std::to_string(c.y) + ",0,17,3,100,200Jamslow");
    // Prefix 131_ and 27 digits make 31 characters, which with the terminator fill 32 bytes, so
    // the last five digits are left out.
    EXPECT_EQ(std::string(l.m_szId), "131_" + digest.substr(0, 27)) << c.geo;
  }
}

TEST(EventLableTest, MissingOrMistypedKeysFailWithError3) {
  std::string full = EventJson("1|5,5");
  const char* bad[] = {
      R"({"des":"d","geo":"1|5,5","type":"1","style":3,"starttime":1,"endtime":2})",
      R"({"title":4,"des":"d","geo":"1|5,5","type":"1","style":3,"starttime":1,"endtime":2})",
      R"({"title":"t","geo":"1|5,5","type":"1","style":3,"starttime":1,"endtime":2})",
      R"({"title":"t","des":"d","geo":15,"type":"1","style":3,"starttime":1,"endtime":2})",
      R"({"title":"t","des":"d","geo":"1,5,5","type":"1","style":3,"starttime":1,"endtime":2})",
      R"({"title":"t","des":"d","geo":"1|55","type":"1","style":3,"starttime":1,"endtime":2})",
      R"({"title":"t","des":"d","geo":"00000000000000000000000000000001|5,5","type":"1","style":3,"starttime":1,"endtime":2})",
      R"({"title":"t","des":"d","geo":"1|5,5","type":1,"style":3,"starttime":1,"endtime":2})",
      R"({"title":"t","des":"d","geo":"1|5,5","type":"1","style":"3","starttime":1,"endtime":2})",
      R"({"title":"t","des":"d","geo":"1|5,5","type":"1","style":3,"starttime":1})",
      R"(["title"])",
  };
  for (const char* json : bad) {
    Event ev(json);
    ASSERT_NE(ev.root, nullptr) << json;
    CKVDBGeoMEventLable l;
    int error = 0;
    EXPECT_EQ(l.ReadJson(ev.root, &error), -1) << json;
    EXPECT_EQ(error, 3) << json;
    EXPECT_EQ(l.m_szId[0], 0) << json;
  }
  // A kind of 31 characters is still read.
  Event ok(R"({"title":"t","des":"d","geo":"0000000000000000000000000000001|5,5","type":"1","style":3,"starttime":1,"endtime":2})");
  CKVDBGeoMEventLable l;
  int error = 0;
  EXPECT_EQ(l.ReadJson(ok.root, &error), 0);
  EXPECT_EQ(l.m_nX, 5);
  // Fields read before a failure keep their values.
  Event late(R"({"title":"t","des":"d","geo":"1|9,9","type":"1","style":3})");
  // The same label goes in again and fails at the missing times, but x has already moved from 5 to
  // 9. Nothing is rolled back, so callers must not take the fields as unchanged after -1.
  EXPECT_EQ(l.ReadJson(late.root, &error), -1);
  EXPECT_EQ(l.m_nX, 9);
  EXPECT_EQ(l.m_nStyle, 3u);
  EXPECT_EQ(l.ReadJson(nullptr, &error), -1);
}
