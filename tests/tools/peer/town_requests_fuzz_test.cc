// The peer's readers of request texts about the demo town under a seeded
// mutation loop (FQ_FUZZ_SEED overrides the seed; bounded in time): the
// place, reverse geocoding, detail and suggestion queries, traffic unit keys
// and image tile keys, and the geocoding, route, transit, bus line and cloud
// table queries never crash, and what they answer is JSON.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "tests/support/seeded_mutation.h"
#include "tools/peer/town_search.h"
#include "tools/peer/town_tiles.h"
#include "tools/peer/town_traffic.h"

namespace fqpeer {
namespace {

// The alphabet holds the queries' own separators, digits and exponent letters, so edits tend to
// hit the structure. The last bytes are one UTF-8 character, which edits can split, and 0xff,
// which is never valid UTF-8.
constexpr fqtest::Mutation kEdits(fqtest::Mutation::kReplace | fqtest::Mutation::kInsert | fqtest::Mutation::kErase |
                                      fqtest::Mutation::kRepeat | fqtest::Mutation::kCut,
                                  6, 8, "()_,;|$&=%-+.0123456789eEx\xe5\x92\x96\xff");

// A fixed seed repeats the same sequence of edits, but how many rounds run depends on the time
// allowed. The kind is passed unmutated, so even a badly damaged query still reaches the reader it
// was written for.
TEST(TownRequestsFuzzTest, MutatedQueriesAndKeysNeverCrash) {
  const char* env = std::getenv("FQ_FUZZ_SEED");
  std::mt19937 rng(env ? unsigned(std::strtoul(env, nullptr, 10)) : 53u);
  auto town = Town::load(Fixtures({std::string(FQ_SOURCE_ROOT) + "/tests/tools/peer/town_data"}));
  ASSERT_TRUE(town);
  const std::vector<std::pair<std::string, std::string>> queries = {
      {"bd2", "qt=bd2&pn=0&rn=10&ar=(12953451,4821013;12961451,4829013)&wd=%E5%92%96%E5%95%A1&distance=4000"},
      {"bd", "qt=bd&pn=1&rn=2&ar=(12955451,4823013;12959451,4827013)&wd=%E4%B9%A6%E5%BA%97"},
      {"bda", "qt=bda&ar=(12955451,4823013;12959451,4827013)&wd=%E5%92%96%E5%95%A1$%E4%B9%A6%E5%BA%97"},
      {"con", "qt=con&c=131&b=(12955451,4823013;12959451,4827013)&loc=(12957451,4825013)&wd=x&pn=0&rn=5"},
      {"rgc", "x=12957451&y=4825013&qt=rgc"},
      {"detail", "uid=town-0001"},
      {"su", "wd=%E9%95%BF%E5%AE%89&cid=131"}};
  // Every key goes to all three parsers below, whichever of them it suits, so each also sees keys
  // of the wrong form.
  const std::vector<std::string> keys = {"25304_9420_16", "12652_4710_13", "-1_-2_9", "0_0_6", "197_73"};
  size_t i = 0;
  fqtest::ForAWhile(1500, 20, [&] {
    // Seven queries and five keys share no factor, so 35 rounds pair each query with each key.
    const auto& [kind, query] = queries[i % queries.size()];
    RecordedRequest http;
    http.method = "GET";
    http.path = "/";
    http.query = fqtest::Mutate(query, rng, kEdits);
    http.target = "/?" + http.query;
    // No answer is an acceptable outcome; an answer has to parse. The parser also rejects broken
    // UTF-8, so bytes echoed unescaped from the query would show up here.
    if (auto answer = TownSearchAnswer(*town, kind, Request("MAP_SEARCH_HOST", http))) {
      EXPECT_FALSE(nlohmann::json::parse(*answer, nullptr, false).is_discarded()) << http.query;
    }
    const std::string key = fqtest::Mutate(keys[i % keys.size()], rng, kEdits);
    if (auto unit = ParseTrafficUnit(key)) {
      EXPECT_LT(unit->left, unit->right);
      // Called for its side of the crash check alone; the arguments stay within 0 to 7 and 0 to
      // 23.
      TownTrafficRecord(*town, *unit, int(i % 8), int(i % 24));
    }
    if (auto at = ParseTileKey(key)) {
      // An accepted key must keep its first number: "25304_9420_16" has to give 25304. std::stoll
      // throws when there is no number or it overflows, so accepting such a key fails the test as
      // well.
      EXPECT_EQ(std::stoll(key.substr(0, key.find('_'))), at->first);
    }
    if (auto r = ParseMapRect(key)) {
      // Equal edges are allowed here, unlike the traffic unit above, which must have some width.
      EXPECT_LE(r->left, r->right);
    }
    ++i;
  });
}

TEST(TownRequestsFuzzTest, MutatedRouteGeocodeAndCloudQueriesNeverCrash) {
  const char* env = std::getenv("FQ_FUZZ_SEED");
  std::mt19937 rng(env ? unsigned(std::strtoul(env, nullptr, 10)) : 64u);
  // This test loads the peer's own data folder, not the test town of the one above, and needs bus
  // lines in it for the bus and bsl queries.
  auto town = Town::load(Fixtures({std::string(FQ_SOURCE_ROOT) + "/tools/peer/data"}));
  ASSERT_TRUE(town);
  ASSERT_FALSE(town->busLines.empty());
  // Braces, brackets, quotes and colons join the alphabet because the route queries carry JSON
  // nodes in sn, en and wp, which the edits should break inside as well as around.
  constexpr fqtest::Mutation kNodeEdits(fqtest::Mutation::kReplace | fqtest::Mutation::kInsert |
                                            fqtest::Mutation::kErase | fqtest::Mutation::kRepeat |
                                            fqtest::Mutation::kCut,
                                        6, 8, "{}[]\":,|$&=%-+.0123456789eExyt\xe5\x92\x96\xff");
  struct Query {
    const char* kind;
    const char* host;
    const char* path;
    std::string query;
  };
  // Valid starting points. Between them the route nodes name a place by xy, by uid and by keyword,
  // and the car query's wp holds two nodes split by |.
  const std::vector<Query> queries = {
      {"gc", "MAP_SEARCH_HOST", "/", "qt=gc&cn=%E7%87%95%E7%A4%BA%E5%9F%8E&wd=%E9%95%BF%E5%AE%89%E8%A1%97125%E5%8F%B7"},
      {"car", "MAP_SEARCH_HOST", "/",
       R"(qt=car&sy=1&sn={"type":1,"xy":"12956451,4822013"}&en={"type":2,"keyword":"燕示大学"}&wp={"type":1,"xy":"12958451,4825013"}|{"type":2,"keyword":"银行"})"},
      {"walk2", "MAP_SEARCH_HOST", "/", R"(qt=walk2&sn={"type":2,"uid":"town-0003"}&en={"type":2,"keyword":"长安街7号"})"},
      {"bus", "MAP_SEARCH_HOST", "/",
       R"(qt=bus&sy=2&sn={"type":2,"keyword":"燕示站"}&en={"type":1,"xy":"12960451,4827013"})"},
      {"bsl", "MAP_SEARCH_HOST", "/", "qt=bsl&uid=town-line-5&c=131"},
      {"cloud-nearby", "MAP_CLOUD_SEARCH_HOST", "/geosearch/v2/nearby",
       "geotable_id=131001&q=%E9%93%B6%E8%A1%8C&location=116.4037,39.9101&radius=3000&tags=%E9%93%B6%E8%A1%8C"},
      {"cloud-bound", "MAP_CLOUD_SEARCH_HOST", "/geosearch/v2/bound",
       "geotable_id=131001&q=x&bounds=116.39,39.90;116.42,39.93&page_index=1&page_size=3&sortby=weight:-1"},
      {"cloud-local", "MAP_CLOUD_SEARCH_HOST", "/geosearch/v2/local", "geotable_id=131001&q=a&region=x"},
      {"cloud-detail", "MAP_CLOUD_SEARCH_HOST", "/geosearch/v2/detail/12", "geotable_id=131001"}};
  size_t i = 0;
  fqtest::ForAWhile(2000, 4, [&] {
    // i is advanced here, so the test on i % 5 below sees the next value: the path is first
    // mutated at i = 5, for queries[4]. Five and nine share no factor, so within 45 rounds every
    // query has its path mutated once.
    const Query& q = queries[i++ % queries.size()];
    RecordedRequest http;
    http.method = "GET";
    http.path = q.path;
    http.query = fqtest::Mutate(q.query, rng, kNodeEdits);
    if (i % 5 == 0) http.path = fqtest::Mutate(q.path, rng, kNodeEdits);
    // Put together last, so that the target agrees with the mutated path and query.
    http.target = http.path + "?" + http.query;
    if (auto answer = TownSearchAnswer(*town, q.kind, Request(q.host, http))) {
      EXPECT_FALSE(nlohmann::json::parse(*answer, nullptr, false).is_discarded()) << http.query;
    }
  });
}

}  // namespace
}  // namespace fqpeer
