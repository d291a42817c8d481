// Seeded mutation of hit-test results (JSON text of the bundle and the
// geometry texts inside it) through the gesture engine's reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "map/engine/dev/src/vi/com/util/ComplexPt.h"
#include "tests/map/sdk/gesture/hit_result_fuzz_body.h"
#include "tests/support/seeded_mutation.h"

namespace fqtest {
namespace {

// Builds valid bundle texts around geometry that the engine's own ToString writes, checks a few of
// them for exact values, then feeds 20000 mutated copies to ReadHitResultText. A mutated text may
// give a result or null; what must not happen is a crash or the reader's abort on oversized text.
// The random generator picks both the seed text and its edits, so one number fixes the whole run.
std::string Utf8(const _kestu_vi::CVString& s) { return _kestu_vi::CVCMMap::UnicodeToUtf8String(s); }

// The list must hold at least one point, because the bounds are read straight from its first and
// last entries.
std::string GeoText(int type, std::initializer_list<_kestu_vi::_VPoint> points) {
  _kestu_vi::CComplexPt geo;
  _kestu_vi::CVArray<_kestu_vi::_VPoint> part;
  for (const auto& p : points) part.Add(p);
  geo.AddPart(&part);
  geo.m_nType = type;
  geo.m_ptMin = *points.begin();
  geo.m_ptMax = *(points.end() - 1);
  _kestu_vi::CVString text;
  geo.ToString(&text);
  return Utf8(text);
}

std::vector<std::string> Seeds() {
  std::string point = GeoText(1, {{12950000, 4820000}});
  std::string line = GeoText(2, {{100, 200}, {300, 250}, {-40, 9000000}});
  std::string area = GeoText(3, {{0, 0}, {10, 0}, {10, 10}});
  std::vector<std::string> seeds = {
      R"({"dataset":[{"ty":17,"dis":3,"ud":"a1","tx":"A\\B","in":2,"of":1,"dir":4,"geo":")" + point + R"("}]})",
      R"({"dataset":[{"ty":4,"tx":"x","geo":")" + line + R"("},{"ty":4,"geo":")" + area +
          R"("},{"ty":17,"tx":"\\\\"}]})",
      R"({"dataset":[{"ty":22,"iest":1700000000,"ieend":-1,"iedetail":"d","geo":")" + point +
          R"("},{"ty":20,"MoveDir":1e300}]})",
      R"({"dataset":[]})",
      R"({"mcar":{"dis":1}})",
  };
  // Corpus texts go after the built-in ones, since the test reads seeds 0, 1 and 4 by position.
  for (const std::string& s : CorpusSeeds("hit_result")) seeds.push_back(s);
  return seeds;
}

constexpr Mutation kEdits(Mutation::kReplace | Mutation::kInsert | Mutation::kErase | Mutation::kRepeat |
                              Mutation::kCut | Mutation::kText | Mutation::kReplaceAny | Mutation::kFlip,
                          5, 16, "{}[]\",:0123456789-.=;|*\\ABCabz+/", 48, "\"geo\":\".=");

TEST(HitResultFuzz, MutatedResultsReadSafely) {
  auto seeds = Seeds();
  auto first = ReadHitResultText(seeds[0]);
  ASSERT_TRUE(first);
  ASSERT_EQ(1u, first->dataset().size());
  EXPECT_EQ(12950000, first->dataset()[0]->pt().x);
  EXPECT_EQ(4820000, first->dataset()[0]->pt().y);
  // The seed's A\\B is JSON for one escaped backslash, and the text read has none.
  EXPECT_EQ("AB", first->dataset()[0]->text());
  auto chain = ReadHitResultText(seeds[1]);
  ASSERT_TRUE(chain);
  // Items count without "geo" or "tx": the second has no text, the third no geometry.
  EXPECT_EQ(3u, chain->dataset().size());
  EXPECT_EQ(100, chain->dataset()[0]->pt().x);  // the first point of the first part
  EXPECT_EQ(200, chain->dataset()[0]->pt().y);
  // This seed has "mcar" but no "dataset", so the reader gives null.
  EXPECT_FALSE(ReadHitResultText(seeds[4]));
  const char* env = std::getenv("FQ_FUZZ_SEED");
  std::mt19937 rng(static_cast<unsigned>(env ? std::atoi(env) : 4242));
  int read = 0;
  for (int i = 0; i < 20000; ++i) read += ReadHitResultText(Mutate(seeds[rng() % seeds.size()], rng, kEdits)) != nullptr;
  // Without this floor the loop would also pass if the reader refused nearly all texts at the
  // start.
  EXPECT_GT(read, 1000);  // many mutations still reach the click result
}

}  // namespace
}  // namespace fqtest
