// The user's screens' readers of score, rank, relation and notice answers,
// mutated from the fuzz corpus, time-bounded under the sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/foundation/console.h"
#include "tests/fuzz/user_answers_fuzz_one.h"
#include "tests/support/seeded_mutation.h"

namespace {

std::vector<std::string> seeds() {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(std::string(FQ_SOURCE_ROOT) + "/tests/fuzz/corpus/user_answers")) {
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    out.push_back(s.str());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(UserAnswersFuzz, MutatedAnswersNeverBreakTheReaders) {
  const auto corpus = seeds();
  ASSERT_GE(corpus.size(), 5u);
  platform::foundation::ConsoleCapture quiet;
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
