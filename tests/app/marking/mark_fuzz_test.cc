// Marking replies mutated from the fuzz corpus, time-bounded under the
// sanitizers: no crash, and the answer text is always JSON.
#include <gtest/gtest.h>

#include <random>

#include "platform/foundation/console.h"
#include "tests/fuzz/mark_replies_fuzz_one.h"
#include "tests/support/memory_network.h"
#include "tests/support/seeded_mutation.h"

namespace {

TEST(MarkRepliesFuzz, MutatedRepliesNeverBreakTheAnswer) {
  const auto corpus = fqtest::CorpusSeeds("mark_replies");
  ASSERT_GE(corpus.size(), 4u);
  platform::foundation::ConsoleCapture quiet;
  // Question pictures load from addresses in the mutated replies: every load
  // is answered from memory.
  fqtest::MemoryNetwork network(/*everything=*/true);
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
