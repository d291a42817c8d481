// Seeded mutation of every search answer of the peer's fixtures through the
// control's answer path on each of its clients (conversion, JSON, result
// types, every parser, caches, results read back as JSON), and of the cloud
// answers through the cloud control's events and the escape decoding.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "map/engine/dev/src/app/map/cloud/CloudSearch/CloudSearcher.h"
#include "tests/map/engine/app/map/search/search_fixture.h"
#include "tests/support/memory_network.h"
#include "tests/support/seeded_mutation.h"

namespace fqtest {
namespace {

// Files are read whole and in binary, so their bytes reach the parsers unchanged. The directory
// order is unspecified, so a seed picks the same answers only where the listing comes out in the
// same order. A missing directory throws from the iterator.
std::vector<std::string> Corpus() {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::recursive_directory_iterator(fqpeer::Peer::repositoryDataDir() + "/search")) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    out.push_back(s.str());
  }
  // The literal answers cover types 23, 26, 7, 2, 12 and 500, all of which the first test also
  // reads back through kTypes.
  out.push_back(R"({"result":{"type":23,"city_list":[0,1,1,0],"prio_flag":[1],"wp_wd":["a",1]},"content":{"start":[{"uid":"1"}],"end":[{"code":1}],"waypoints":[[{"name":"x"}],[{"code":2}]]}})");
  out.push_back(R"({"result":{"type":26},"content":["1.5,2.5","12"]})");
  out.push_back(R"({"result":{"type":7,"current_null":1},"content":[{"code":1,"num":2,"name":"a"}]})");
  out.push_back(R"({"result":{"type":2},"content":{"city_type":2,"cname":"c"}})");
  out.push_back(R"({"result":{"type":12},"content":[{"name":"a"}],"center":{"poi":[{"name":"b"}]}})");
  out.push_back(R"({"result":{"type":500},"state":"success","url":"http://s/1"})");
  return out;
}

constexpr Mutation kEdits(Mutation::kReplace | Mutation::kInsert | Mutation::kErase | Mutation::kRepeat |
                              Mutation::kCut | Mutation::kText | Mutation::kReplaceAny,
                          6, 24, "{}[]\",:0123456789-.$;\\u", 64, "\"type\":");

// Mutated answers name addresses: a connection off loopback is refused and
// recorded (the peer stays on the wire).
class SearchFuzz : public SearchEnv {
 protected:
  // As a member it is built before SetUp and destroyed after TearDown, so it covers the peer's
  // start and stop as well as the test body.
  MemoryNetwork network_;
};

TEST_F(SearchFuzz, MutatedAnswersThroughEveryClient) {
  auto corpus = Corpus();
  // Six answers are literals, so passing takes at least ten files from the data directory.
  ASSERT_GT(corpus.size(), 15u);
  CSearchInterface* iface = NewControl();
  auto* control = static_cast<CSearchControl*>(iface);
  // Requests that set the substitutes (answered by the peer, drained first).
  CVBundle su;
  su.SetString(CVString("keyword"), CVString("a"));
  iface->Suggestion(su);
  iface->Geocode(CVString("a"), CVString("b"));
  iface->ReverseGeocode(1, 2, CVBundle());
  iface->PoiDetail(CVString("a1b2c3"));
  // One exchange is expected for each of the four requests above. The extra 50 ms lets their
  // answers be delivered, so that they do not mix with the replayed ones.
  RunLoop::main().runUntil([&] { return peer_->exchanges().size() >= 4; }, 5000);
  RunLoop::main().runFor(50);
  // FQ_FUZZ_SEED replaces the default 1234; text that is not a number gives seed 0. The loop draws
  // from this one generator throughout, so a failing iteration is reached again by running from
  // the start with the same seed.
  std::mt19937 rng(static_cast<unsigned>(std::getenv("FQ_FUZZ_SEED") ? std::atoi(std::getenv("FQ_FUZZ_SEED")) : 1234));
  const int kTypes[] = {2, 7, 11, 12, 14, 18, 20, 21, 23, 26, 28, 31, 35, 44, 46, 500, 506};
  for (int i = 0; i < 12000; ++i) {
    std::string answer = Mutate(corpus[rng() % corpus.size()], rng, kEdits);
    auto which = static_cast<CSearchControl::Client>(rng() % CSearchControl::kClients);
    control->ReplayAnswer(which, answer.data(), static_cast<unsigned int>(answer.size()));
    // Reading back on one pass in sixteen, 750 times in all, lets several answers pile up in the
    // control between reads. Types without a result give null and are skipped; the others are
    // serialised to walk the whole bundle.
    if (i % 16 == 0) {
      for (int t : kTypes)
        if (CVBundle* b = iface->GetResult(t)) {
          CVString json;
          b->SerializeToString(json);
        }
      iface->GetResultText(46);
      RunLoop::main().runUntilIdle();
    }
    // Between clearings the caches carry over from one mutant to the next, so answers also meet
    // entries left by earlier ones.
    if (i % 500 == 0) iface->ClearCache();
  }
  RunLoop::main().runUntilIdle();
  iface->Release();
}

TEST_F(SearchFuzz, MutatedCloudAnswersAndEscapes) {
  auto corpus = Corpus();
  void* p = nullptr;
  ASSERT_EQ(0u, CreateCloudControlInstance(CVString(KESTU_CLOUD_CONTROL), &p));
  // The void pointer is taken back as the interface first and only then cast down, since going
  // straight to the class would be wrong if the interface did not sit at its start.
  auto* cloud = static_cast<CCloudControl*>(static_cast<CCloudInterface*>(p));
  _kestu_vi::CVHttpClient client;  // not started: plain (not whole-body) answers
  std::mt19937 rng(99);
  for (int i = 0; i < 8000; ++i) {
    std::string answer = Mutate(corpus[rng() % corpus.size()], rng, kEdits);
    // The cut lies between 0 and size - 1, so the first piece may be empty while the second has at
    // least one byte: 10 bytes give a cut of 0 to 9. The test for an empty answer avoids a modulo
    // by zero.
    size_t cut = answer.empty() ? 0 : rng() % answer.size();
    // The two 1002 events carry the body in two pieces, so a token or an escape can be split
    // between them. An event without data follows, 1004 about once in eight rounds and otherwise
    // 1003.
    cloud->OnHttpEvent(&client, 1002, answer.data(), static_cast<unsigned int>(cut));
    cloud->OnHttpEvent(&client, 1002, answer.data() + cut, static_cast<unsigned int>(answer.size() - cut));
    cloud->OnHttpEvent(&client, rng() % 8 == 0 ? 1004 : 1003, nullptr, 0);
    if (const char* text = cloud->GetResult(rng() % 2 ? kCloudListRequest : kCloudDetailRequest))
      CloudSearcher::replaceUnicode(text);
    // The raw mutant goes through both decoders as well, whatever the control made of it.
    CloudSearcher::replaceUnicode(answer);
    CloudSearcher::decodeAnswer(answer);
    if (i % 32 == 0) RunLoop::main().runUntilIdle();
  }
  RunLoop::main().runUntilIdle();
  cloud->Release();
}

}  // namespace
}  // namespace fqtest
