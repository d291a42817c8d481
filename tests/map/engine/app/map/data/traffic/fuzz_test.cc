// Seeded mutation loops over the image answer readers, the traffic answer
// and record readers, offline traffic packages and event answers, from
// well-formed seeds; bounded in time, run under ASan.
#include <cstdlib>
#include <fstream>
#include <random>

#include "tests/map/engine/app/map/data/traffic/tiles_fuzz_body.h"
#include "tests/map/engine/app/map/data/traffic/traffic_fixture.h"
#include "tests/support/seeded_mutation.h"

namespace fqtest {
namespace {

// Builds one or more well-formed inputs for each reader, runs them as they are, then runs mutated
// copies for a limited time. Each input starts with a tag byte that tilesfuzz::One uses to choose
// the reader, so tags and reader cases must stay in step. Apart from a final check on the number
// of rounds, the test passes simply by not crashing or tripping ASan.
std::string Tagged(char tag, const std::string& body) { return std::string(1, tag) + body; }

TEST(TilesFuzz, MutatedAnswersRecordsPackagesAndEvents) {
  std::string jpeg = JpegTile(4, 4), png = PngTile(4, 4);
  TPackage p;
  p.levels = {{0, 0, 2, 3}, {1, 1, 4, 4}};
  // The two level entries need 2 x 3 + 4 x 4 = 22 slots. Slots 5 and 21 are the last of their
  // levels, so the seed has data at both ends of the table.
  p.slots.resize(22);
  p.slots[1] = SampleRecord().Bytes();
  p.slots[5] = "short";
  p.slots[21] = SampleRecord({3, 3, 3, 3, 3}).Bytes();
  TRecord regions = SampleRecord();
  regions.regions = {{-2, 40}, {9, 7}};
  std::string events = R"({"result":"0","time":12,"city_code":"131","Interval":"3","content":[)"
                       R"({"title":"a","des":"b","geo":"1|10.5,-20.5","type":"2","style":1,"starttime":1,"endtime":2},)"
                       R"({"title":"c","des":"d","geo":"2|1,2","type":"3","style":4,"starttime":5,"endtime":6}]})";
  std::vector<std::string> seeds = {
      Tagged(0, fqpeer::MapTilesModule::ImageAnswer({{jpeg, int(jpeg.size())}, {"", 0}, {"", -1}}, 8)),
      Tagged(1, fqpeer::MapTilesModule::ImageAnswer({{png, int(png.size())}, {"", 0}}, 16, 3, 60)),
      Tagged(2, fqpeer::MapTilesModule::TrafficAnswer({SampleRecord().Bytes(), regions.Bytes()})),
      Tagged(3, regions.Bytes()),
      Tagged(4, p.Bytes()),
      Tagged(5, events),
  };
  for (auto& s : seeds) tilesfuzz::One(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  // FQ_TILES_CORPUS=<folder>: the seeds become the libFuzzer target's corpus.
  if (const char* corpus = std::getenv("FQ_TILES_CORPUS")) {
    // The order must follow the seeds, since both are indexed by k.
    const char* names[] = {"satellite", "heatmap", "traffic", "record", "package", "events"};
    for (size_t k = 0; k < seeds.size(); ++k)
      std::ofstream(std::string(corpus) + "/" + names[k], std::ios::binary) << seeds[k];
  }
  // A fixed seed repeats the same sequence of mutations; only how far it gets depends on the time
  // allowed.
  std::mt19937 rng(20261227);
  const Mutation m(Mutation::kReplaceAny | Mutation::kFlip | Mutation::kErase | Mutation::kRepeat |
                       Mutation::kPatchU32 | Mutation::kCut | Mutation::kInsert,
                   6, 16);
  size_t i = 0;
  ForAWhile(3000, 50, [&] {
    std::string s = seeds[i++ % seeds.size()];
    // Only the body is mutated; the tag is put back unchanged, so every reader keeps getting its
    // turn.
    std::string body = Mutate(s.substr(1), rng, m);
    std::string input = s.substr(0, 1) + body;
    tilesfuzz::One(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  });
  // More rounds than seeds means that each seed was mutated at least once.
  EXPECT_GT(i, seeds.size());
}

}  // namespace
}  // namespace fqtest
