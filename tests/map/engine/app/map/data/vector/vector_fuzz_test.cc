// Seeded mutation loops over the unit answer parser, the packed record
// reader and the offline city file reader, from builder-made seeds, and
// over the package manager's handling of version answers, city lists and
// package bytes.
#include <random>

#include "tests/map/engine/app/map/data/vector/vector_fixture.h"
#include "tests/map/engine/app/map/data/vector/packages_fixture.h"
#include "tests/map/engine/app/map/data/vector/packages_fuzz_body.h"
#include "tests/map/engine/app/map/data/vector/vector_fuzz_body.h"
#include "tests/support/seeded_mutation.h"

namespace fqtest {
namespace {

// Nested for the answer seed: the outer 0 picks the reader and the inner 5 gives chunks of 6
// bytes.
Bytes Tagged(uint8_t tag, const Bytes& body) {
  Bytes b{tag};
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// A city of 16 by 16 units of 8192 with one packed unit, one plain unit and one added without
// bytes, so mutations start from each of these.
Bytes SeedCity() {
  CityFileBuilder c;
  c.left = 0;
  c.bottom = 0;
  c.right = c.top = 8192 * 16;
  c.minLevel = 10;
  c.maxLevel = 16;
  c.AddLayer({15, 7, {2, 2, 2, 2, 2, 2, 2, 2}, 4});
  c.AddUnit(0, 0, 0, 0, 0, UnitRecord(DemoUnit(12), true));
  c.AddUnit(0, 0, 0, 0, 1, UnitRecord(DemoUnit(2), false));
  c.AddUnit(0, 3, 1, 2, 3, {});
  return c.Build();
}

// Results of the readers are not compared here; a failure shows as an abort in vmdfuzz or as a
// crash.
TEST(VectorFuzz, MutatedAnswersRecordsAndCityFiles) {
  RegisterKitParts();
  std::vector<Bytes> seeds = {
      Tagged(0, Tagged(5, UnitAnswer({AnswerRecord::Of(UnitRecord(DemoUnit(4), true)), AnswerRecord::Code(-1),
                                      AnswerRecord::Code(-2), AnswerRecord::Of(UnitRecord(DemoUnit(1), false))}))),
      Tagged(1, UnitRecord(DemoUnit(20), true)),
      Tagged(1, UnitRecord(DemoUnit(3), false)),
      Tagged(2, SeedCity()),
  };
  std::mt19937 rng(20261226);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  int runs = 0;
  // The generator is seeded with a constant, so the inputs come in the same order on each run; the
  // clock decides only how many of the 6000 are reached.
  for (; runs < 6000 && std::chrono::steady_clock::now() < deadline; ++runs) {
    Bytes b = seeds[static_cast<size_t>(runs) % seeds.size()];
    int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits && b.size() > 1; ++e) {
      // Position 0 is spared, so an input stays with the reader of its seed. The loop's size check
      // keeps the divisor above 0 after a cut has left the tag alone.
      size_t at = 1 + rng() % (b.size() - 1);
      switch (rng() % 4) {
        case 0: b[at] = static_cast<uint8_t>(rng()); break;
        case 1: b[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
        case 2: b.resize(at); break;
        default: b.insert(b.begin() + static_cast<long>(at), static_cast<uint8_t>(rng() % 2 ? 0xFF : 0)); break;
      }
    }
    vmdfuzz::One(b.data(), b.size());
  }
  // A floor on the runs, so that the time limit cannot end the loop almost at once and still pass.
  EXPECT_GT(runs, 100);
  for (const Bytes& s : seeds) vmdfuzz::One(s.data(), s.size());
}

// Two bytes precede the text: which picks the target, and the second is fixed at 37 here but
// random in the mutated inputs.
Bytes Seed(uint8_t which, const std::string& text) {
  Bytes b{which, 37};
  b.insert(b.end(), text.begin(), text.end());
  return b;
}

TEST(VectorFuzz, MutatedVersionAnswersCityListsAndPackageBytes) {
  RegisterKitParts();
  // No request leaves: the checks and downloads have no host.
  platform::foundation::Settings::override("MAP_DATA_HOST", platform::foundation::Value(std::string()));
  // City 2 stands at the top level, while 131 is nested inside 130, so the list has both depths.
  std::string cities = DirectoryCity(130, "sheng", 0, 1, ",\"c\":[" + DirectoryCity(131, "demo", 9000, 2) + "]") + "," +
                       DirectoryCity(2, "two", 9000, 0);
  // The added NUL is part of the string's length and so reaches the parser as data.
  std::string list = "{\"fver\":1,\"dver\":3,\"cities\":[" + cities + "]}" + std::string(1, '\0');
  std::vector<Bytes> seeds = {
      Seed(0, "{\"result\":{\"error\":0},\"content\":{\"v_dat\":2,\"v_msty\":1,\"v_isty\":1,\"v_ssty\":1,"
              "\"v_date\":20261224.5,\"v_cdx\":4,\"v_hot\":5,\"v_rsc\":6},\"extend\":[{\"cityid\":131,\"ver\":3,"
              "\"size\":900},{\"cityid\":2}]}"),
      Seed(1, list),
      Seed(2, list),
      Seed(3, Text(SimplePackage(131, 1, 6000))),
  };
  std::mt19937 rng(20261227);
  constexpr Mutation kEdits(Mutation::kReplaceAny | Mutation::kReplace | Mutation::kErase | Mutation::kCut |
                                Mutation::kRepeat | Mutation::kPatchU32,
                            6, 6, "{}[]\",:-0123456789");
  int runs = 0;
  ForAWhile(3000, 4, [&] {
    const Bytes& seed = seeds[static_cast<size_t>(runs++) % seeds.size()];
    // The two leading bytes are left out of the mutation and put back afterwards, which keeps the
    // input on its target.
    Bytes b = Mutate(Bytes(seed.begin() + 2, seed.end()), rng, kEdits);
    b.insert(b.begin(), {seed[0], static_cast<uint8_t>(rng())});
    vmpfuzz::One(b.data(), b.size());
  });
  EXPECT_GT(runs, 50);
  // The intact seeds run last because the manager behind vmpfuzz::Get() keeps its state between
  // inputs; the list asked for below then comes from them and not from a damaged one.
  for (const Bytes& s : seeds) vmpfuzz::One(s.data(), s.size());
  CKVDCRecordList found;
  EXPECT_EQ(1, vmpfuzz::Get().vmp.Command(101, nullptr, &found));
  EXPECT_EQ(2, found.GetSize());  // the hot cities of the seed
  // The override would otherwise stay in force for later tests of the same process.
  platform::foundation::Settings::removeOverride("MAP_DATA_HOST");
}

}  // namespace
}  // namespace fqtest
