// Scene and task extra texts, the photo task's Base64 help and answer details
// mutated from seeds, time-bounded under the sanitizers: rows, made tasks,
// the app-test screen and the detail grid take any text without a crash.
#include <gtest/gtest.h>

#include <random>

#include "lists_test_support.h"
#include "platform/foundation/console.h"
#include "tests/fuzz/task_lists_fuzz_one.h"
#include "tests/support/memory_network.h"
#include "tests/support/seeded_mutation.h"

namespace {

using namespace liststest;
std::vector<std::string> seeds() {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(std::string(FQ_SOURCE_ROOT) + "/tests/fuzz/corpus/task_lists")) {
    std::ifstream in(e.path(), std::ios::binary);
    out.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(TaskListsFuzz, MutatedExtraTextsAndDetails) {
  platform::foundation::ConsoleCapture quiet;
  // The answer details' pictures load from addresses in the mutated texts:
  // every load is answered from memory.
  fqtest::MemoryNetwork network(/*everything=*/true);
  const auto corpus = seeds();
  ASSERT_GE(corpus.size(), 5u);
  for (const auto& s : corpus) TaskListsFuzzOne(s);
  ASSERT_TRUE(uit::pumpUntil([&] { return network.loader().recordedCount() > 0; }))
      << "the seeds' pictures did not reach the memory loader";
  std::mt19937 rng(20261227);
  constexpr fqtest::Mutation kEdits(fqtest::Mutation::kReplace | fqtest::Mutation::kInsert | fqtest::Mutation::kErase |
                                        fqtest::Mutation::kRepeat | fqtest::Mutation::kCut | fqtest::Mutation::kText,
                                    4, 12, "{}[]\":,0123456789-.eEtrufalsn\\u %|", 24, "%NAME%");
  size_t runs = 0;
  fqtest::ForAWhile(2500, 4, [&] {
    TaskListsFuzzOne(fqtest::Mutate(corpus[rng() % corpus.size()], rng, kEdits));
    ++runs;
  });
  EXPECT_GT(runs, 8u);
  uit::pump();
  for (const std::string& url : network.loader().recorded()) EXPECT_EQ(url.find('\n'), std::string::npos) << url;
}

}  // namespace
