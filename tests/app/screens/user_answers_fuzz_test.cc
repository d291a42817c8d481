// The user's screens' readers of score, rank, relation and notice answers,
// mutated from the fuzz corpus, time-bounded under the sanitizers.
#include <gtest/gtest.h>

#include <random>

#include "platform/foundation/console.h"
#include "tests/fuzz/user_answers_fuzz_one.h"
#include "tests/support/memory_network.h"
#include "tests/support/seeded_mutation.h"

namespace {

TEST(UserAnswersFuzz, MutatedAnswersNeverBreakTheReaders) {
  const auto corpus = fqtest::CorpusSeeds("user_answers");
  ASSERT_GE(corpus.size(), 5u);
  platform::foundation::ConsoleCapture quiet;
  // Row icons and notices name addresses in the mutated answers: every load
  // is answered from memory.
  fqtest::MemoryNetwork network(/*everything=*/true);
  for (const auto& s : corpus) UserAnswerFuzzOne(s);
  std::mt19937 rng(20261227);
  constexpr fqtest::Mutation kEdits(fqtest::Mutation::kReplace | fqtest::Mutation::kInsert | fqtest::Mutation::kErase |
                                        fqtest::Mutation::kRepeat | fqtest::Mutation::kCut | fqtest::Mutation::kText,
                                    4, 12, "{}[]\":,0123456789-.eEtrufalsn\\u +(", 24, "null");
  size_t runs = 0;
  fqtest::ForAWhile(2500, 8, [&] {
    UserAnswerFuzzOne(fqtest::Mutate(corpus[rng() % corpus.size()], rng, kEdits));
    ++runs;
  });
  EXPECT_GT(runs, 8u);
}

}  // namespace
