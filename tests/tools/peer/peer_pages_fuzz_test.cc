// Seeded pages and values through the sign-in page's template fill: it ends,
// and its output is the page's pieces with every mark's value escaped once,
// whatever marks and braces the values hold.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/seeded_mutation.h"
#include "tools/peer/peer.h"
#include "tools/peer/social_module.h"

namespace fqpeer {
namespace {

TEST(PeerPagesFuzz, TemplateFill) {
  const std::vector<std::string> marks = {"{{user}}", "{{state}}", "{{error}}", "{{media_type}}"};
  // Values are made of these, marks and broken marks included.
  const std::vector<std::string> pieces = {"{{user}}", "{{state}}", "{{", "}}", "{", "}", "<script>", "&", "\"",
                                           "'", "a", "用户", "{{error}}{{user}}", "\xff"};
  // Page text between marks: no "{" so that a mark is only where one is put.
  const std::string literal = "ab <>&\"'}\n";
  std::mt19937 rng(60);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  int rounds = 0;
  fqtest::ForAWhile(1500, 50, [&] {
    std::map<std::string, std::string> fields;
    for (const auto& m : marks) {
      std::string v;
      for (size_t i = pick(6); i > 0; --i) v += pieces[pick(pieces.size())];
      fields[m] = v;
    }
    std::string page, expected;
    for (size_t i = pick(12); i > 0; --i) {
      if (pick(2)) {
        const std::string& m = marks[pick(marks.size())];
        page += m;
        expected += htmlEscape(fields[m]);
      } else {
        std::string text;
        for (size_t j = pick(5); j > 0; --j) text += literal[pick(literal.size())];
        page += text;
        expected += text;
      }
    }
    // A stray "{" before a mark stays text.
    if (pick(4) == 0) {
      page = "{" + page;
      expected = "{" + expected;
    }
    ASSERT_EQ(expected, fillTemplate(page, fields)) << page;
    ++rounds;
  });
  EXPECT_GT(rounds, 100);
}

}  // namespace
}  // namespace fqpeer
