// Seeded mutation loops (a bounded time each) over unit decoding with label
// resolution, filtering and joining, and over traffic-event objects;
// AddressSanitizer catches what they break.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/src/app/map/data/VDTLableJoiner.h"
#include "tests/support/map_unit_builder.h"
#include "tests/support/map_unit_exercise.h"
#include "tests/support/seeded_mutation.h"

using namespace _kestu_framework;
using fqtest::Bytes;
using fqtest::MapUnitBuilder;
using fqtest::PieceRef;

namespace {

// Damaged units: bytes changed and inserted, lengths rewritten.
using M = fqtest::Mutation;
// Both tests mutate with this one set of edits, so a change here alters the damage to units and to
// JSON text alike.
const M kEdits(M::kReplaceAny | M::kInsert | M::kErase | M::kPatchU32 | M::kFlip | M::kCut, 6, 4);

// Builds three starting units: one with lines, 3D lines, areas, blocks, points and line labels,
// one with an image layer alone, and one that is a single zero.
std::vector<Bytes> UnitSeeds() {
  std::vector<Bytes> seeds;
  {
    MapUnitBuilder b;
    int lines = b.AddLayer(4);
    b.AddSet(lines, 1);
    b.AddRecord(lines, 0, fqtest::LineRecord(0xFF, {{0, 0}, {10, 1}, {20, 0}, {30, 5}}));
    b.AddRecord(lines, 0, fqtest::LineRecord(0x80, {{30, 5}, {60, 9}}));
    int lines3 = b.AddLayer(12);
    b.AddSet(lines3, 2);
    b.AddRecord(lines3, 0, fqtest::Line3DRecord(0xFF, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}));
    int areas = b.AddLayer(7);
    b.AddSet(areas, 3);
    b.AddRecord(areas, 0, fqtest::AreaRecord(0xFF, {{0, 0}, {9, 0}, {9, 9}}));
    int blocks = b.AddLayer(8);
    b.AddSet(blocks, 4);
    b.AddRecord(blocks, 0, fqtest::ExtrudedAreaRecord(12, 0xFF, {{0, 0}, {9, 0}, {9, 9}, {0, 0}}));
    int points = b.AddLayer(3);
    b.AddSet(points, 5);
    b.AddRecord(points, 0, fqtest::PointLabelRecord(0xFF, 5, 6, 1, 2, 3, 0x88, u"北京西站"));
    b.AddRecord(points, 0, fqtest::PointLabelRecord(0xFF, 7, 8, 1, 2, 9, 0x00, std::u16string(30, u'长')));
    int names = b.AddLayer(5);
    b.AddSet(names, 6);
    // Labels name their lines by layer, set and record index, so the line records must be added
    // first. The two pieces meet at (30, 5), which lets them join.
    b.AddLineLabel(names, 0, 0xFF, 1, u"长安街", {PieceRef{lines, 0, 0}, PieceRef{lines, 0, 1}});
    b.AddLineLabel(names, 0, 0xFF, 2, std::u16string(25, u'路'), {PieceRef{lines, 0, 1}});
    int names3 = b.AddLayer(13);
    b.AddSet(names3, 7);
    b.AddLineLabel(names3, 0, 0xFF, 3, u"桥", {PieceRef{lines3, 0, 0}});
    seeds.push_back(b.Build());
  }
  {
    MapUnitBuilder b;
    int images = b.AddLayer(9);
    b.AddSet(images, 1);
    b.AddRecord(images, 0, fqtest::ImageRecord(0xFF, 1, 2, fqtest::PngBytes(2, 2, 0x11223344u)));
    seeds.push_back(b.Build());
  }
  seeds.push_back({0});
  return seeds;
}

}  // namespace

TEST(MapDataFuzz, UnitDecodingSurvivesMutatedUnits) {
  const std::vector<Bytes> seeds = UnitSeeds();
  // The fixed seed repeats the same sequence of draws on each run; the number of rounds varies
  // with the time.
  std::mt19937 rng(20261226);
  int decoded = 0;
  _kestu_vi::CVMemBuffer scratch;
  fqtest::ForAWhile(2500, 32, [&] {
    Bytes m = fqtest::Mutate(seeds[rng() % seeds.size()], rng, kEdits);
    std::vector<unsigned char> heap(m.begin(), m.end());  // exact size: reads past it are caught
    CKVDBEntiy e;
    CKVDBID& id = *e.GetID();
    id.m_cFirstLevel = 16;
    id.m_cDataLevel = static_cast<int8_t>(16 + rng() % 4);
    // The data level runs from 16 to 19 and the level from 14 to 23, so rounds fall below, at and
    // above the data level.
    id.m_cLevel = static_cast<int8_t>(14 + rng() % 10);
    id.m_rcBound.Set(0, 1024, 1024, 0);
    uint32_t r = e.Read(heap.empty() ? nullptr : heap.data(), static_cast<uint32_t>(heap.size()), 1000);
    // Read must answer with the whole length or with 0, not with a part. An empty unit goes in as
    // null with length 0 and has to give 0.
    ASSERT_TRUE(r == 0 || r == heap.size());
    if (!r) {
      // A refused unit must leave no half-built layers behind.
      ASSERT_EQ(e.GetLayerCount(), 0);
      return;
    }
    ++decoded;
    heap.assign(heap.size(), 0xEE);  // pieces must not point into the unit any more
    fqtest::ExerciseDecodedUnit(e, scratch);
  });
  EXPECT_GT(decoded, 100);
}

TEST(MapDataFuzz, EventObjectsSurviveMutatedJson) {
  const std::vector<std::string> seeds = {
      R"({"title":"Jam","des":"slow","geo":"1|12958000.5,4825000.5","type":"17","style":3,"starttime":100,"endtime":200})",
      R"({"title":"","des":"","geo":"2|x","type":"","style":0,"starttime":0,"endtime":0})",
      R"({"title":"t","des":"d","geo":"1|-1e308,1e308","type":"99999999999","style":-1,"starttime":1e20,"endtime":-5})",
  };
  std::mt19937 rng(4711);
  int read = 0;
  fqtest::ForAWhile(1500, 32, [&] {
    const std::string& seed = seeds[rng() % seeds.size()];
    Bytes m = fqtest::Mutate(Bytes(seed.begin(), seed.end()), rng, kEdits);
    std::string text(m.begin(), m.end());
    // Parsing ends at the first zero byte, as c_str carries no length, so text behind an inserted
    // zero is not seen.
    VJsonItem* root = VJsonParse(text.c_str());
    if (!root) return;
    CKVDBGeoMEventLable l;
    l.m_nCityCode = rng();
    int error = 0;
    int r = l.ReadJson(root, &error);
    // The tree goes before the checks, so a failing ASSERT, which returns from the lambda, cannot
    // leak it, and the id is read with the JSON already freed.
    VJsonDelete(root);
    ASSERT_TRUE(r == 0 || (r == -1 && (error == 3 || error == 102)));
    if (r == 0) {
      ++read;
      // The city code can take ten digits; with the underscore and a full 32-digit digest that
      // would make 43 characters, so the id has to be cut to 31 and a terminator.
      ASSERT_LT(std::strlen(l.m_szId), 32u);
    }
  });
  EXPECT_GT(read, 10);
}
