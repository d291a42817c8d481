// Marking replies mutated from the fuzz corpus, time-bounded under the
// sanitizers: no crash, and the answer text is always JSON.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/foundation/console.h"
#include "tests/fuzz/mark_replies_fuzz_one.h"
#include "tests/support/seeded_mutation.h"

namespace {

std::vector<std::string> seeds() {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(std::string(FQ_SOURCE_ROOT) + "/tests/fuzz/corpus/mark_replies")) {
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    out.push_back(s.str());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(MarkRepliesFuzz, MutatedRepliesNeverBreakTheAnswer) {
  const auto corpus = seeds();
  ASSERT_GE(corpus.size(), 4u);
  platform::foundation::ConsoleCapture quiet;
  for (const auto& s : corpus) MarkReplyFuzzOne(s);
  std::mt19937 rng(20261227);
  constexpr fqtest::Mutation kEdits(fqtest::Mutation::kReplace | fqtest::Mutation::kInsert | fqtest::Mutation::kErase |
                                        fqtest::Mutation::kRepeat | fqtest::Mutation::kCut | fqtest::Mutation::kText,
                                    4, 12, "{}[]\":,0123456789-.eEtrufalsn\\u ", 24, "null");
  size_t runs = 0;
  fqtest::ForAWhile(2500, 8, [&] {
    MarkReplyFuzzOne(fqtest::Mutate(corpus[rng() % corpus.size()], rng, kEdits));
    ++runs;
  });
  EXPECT_GT(runs, 8u);
}

}  // namespace
