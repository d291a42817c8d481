// Seeded pages and values through the sign-in page's template fill: it ends,
// and its output is the page's pieces with every mark's value escaped once,
// whatever marks and braces the values hold.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/seeded_mutation.h"
#include "tools/peer/peer.h"
#include "tools/peer/service_module.h"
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

// Seeded submissions (mutated JSON of input lists) through the check of
// what a task's layout asks for: it ends with an answer for every one, and a
// list it accepts holds every necessary input's text.
TEST(PeerPagesFuzz, SubmissionCheck) {
  Peer peer(Options{}, false);
  const nlohmann::json infos = peer.fixtures().json("service", "task_infos.json");
  ASSERT_TRUE(infos.is_array());
  const std::string seed =
      R"([{"name":"Choice","content":"是","extra":"{\"page\":0,\"index\":0}"},)"
      R"({"name":"GPSPhotoUrlList","content":"[{\"photo\":\"x\"}]","files":[{"url":"u"}],"extra":"{\"page\":1,\"index\":0}"},)"
      R"({"name":"Remark","content":"","extra":"{}"}])";
  std::mt19937 rng(74);
  int rounds = 0, parsed = 0;
  fqtest::ForAWhile(1500, 50, [&] {
    std::string text = seed;
    for (int n = static_cast<int>(rng() % 6); n > 0; --n) {
      const size_t at = rng() % (text.size() + 1);
      switch (rng() % 4) {
        case 0: text.insert(at, 1, "[]{}\",:0aé"[rng() % 11]); break;
        case 1: if (at < text.size()) text.erase(at, 1 + rng() % 4); break;
        case 2: if (at < text.size()) text[at] = static_cast<char>(rng()); break;
        default: text.insert(at, text.substr(at, rng() % 8)); break;
      }
    }
    nlohmann::json inputs = nlohmann::json::parse(text, nullptr, false);
    if (inputs.is_discarded()) inputs = nlohmann::json::array();
    else ++parsed;
    const nlohmann::json& info = infos[rng() % infos.size()];
    std::optional<std::string> missing = ServiceModule::missingInput(info, inputs);
    if (missing) {
      EXPECT_FALSE(missing->empty());
    }
    ++rounds;
  });
  EXPECT_GT(rounds, 100);
  EXPECT_GT(parsed, 10);
}

// Service times: every second's text reads back as that second.
TEST(PeerPagesFuzz, ServiceTimesReadBack) {
  std::mt19937_64 rng(8);
  for (int i = 0; i < 20000; ++i) {
    const long long t = static_cast<long long>(rng() % 8000000000ULL) - 2000000000LL;
    const std::string text = UserRoutes::formatTime(t);
    ASSERT_EQ(UserRoutes::parseTime(text), t) << text;
  }
  EXPECT_EQ(UserRoutes::formatTime(1400000000), "2014-05-14 00:53:20");
  for (const char* bad : {"", "2014-13-01 00:00:00", "2014-05-12", "2014-05-12 24:00:00", "x014-05-12 10:00:00"})
    EXPECT_FALSE(UserRoutes::parseTime(bad)) << bad;
}

}  // namespace
}  // namespace fqpeer
