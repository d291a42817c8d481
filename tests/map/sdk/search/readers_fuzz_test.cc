// Every reader of the search answers under a seeded mutation loop over the
// peer's search fixtures and the result bundles the engine makes of them:
// nothing may crash or leak, whatever the bytes (FQ_FUZZ_SEED picks another
// seed; bounded in iterations).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "map/sdk/src/KMKGeoCodeSearch.h"
#include "map/sdk/src/KMKPoiSearch.h"
#include "map/sdk/src/KMKShareURLSearch.h"
#include "map/sdk/src/KMKSuggestionSearch.h"
#include "map/sdk/src/search/KMSerail.h"
#include "tools/peer/peer.h"

namespace {

// Eight fixture names and five texts written out here, 13 in all when every fixture is found. A
// missing fixture is passed over without complaint; the size check in the test catches the loss.
std::vector<std::string> Seeds() {
  fqpeer::Fixtures f({fqpeer::Peer::repositoryDataDir()});
  std::vector<std::string> out;
  for (const char* name : {"con/default.json", "bd2/default.json", "rgc/default.json", "gc/default.json",
                           "detail/default.json", "detail/sub101.json", "detail/tam001.json", "su/default.json"})
    if (auto b = f.bytes("search", name)) out.push_back(*b);
  // Result bundles as the searcher hands them over.
  out.push_back(R"({"result_type":11,"total":25,"count":2,"current_city":{"name":"北京市","geo":".=1B4ONB8KmwcA;"},
    "op_addr":true,"addrinfo":{"name":"n","geo":".=1B4ONB8KmwcA;"},"py_correct":{"num":1,"result":["a"]},
    "pois":[{"name":"a","geo":".=1B4ONB8KmwcA;","tel":"1,,2","place":{"flag":["ktv","oril"],"k":"v"}}]})");
  out.push_back(R"({"result_type":7,"citys":[{"code":131,"num":1,"name":"北京市"}],"current_city":{}})");
  out.push_back(R"({"address":"a","point":{"x":1,"y":2},"addr_detail":{"city":"c"},
    "surround_poi":[{"name":"n","tel":"1,2","distance":3.5,"point":{"x":1,"y":2}}]})");
  out.push_back(R"({"keyword":"k","poiname":["a","b"],"cityname":["c","d"],"ispinyin":true,"type":1})");
  out.push_back(R"({"error":0,"addr":"a","x":"1.5","y":"2"})");
  return out;
}

// Makes one to six random edits on its own copy: replace a byte, insert one, erase up to eight, or
// cut the text off. An empty text is legal at any point; the position is then 0, which avoids a
// modulo by zero, and only the insert changes anything.
std::string Mutate(std::string s, std::mt19937& rng) {
  // Mostly JSON punctuation, digits and the letters of true, false and null, so that many results
  // stay close to JSON and get past the first check. The high bytes break the encoding as well.
  // The `sizeof pieces - 1` below leaves out the closing NUL.
  static const char pieces[] = "{}[]\",:0123456789.-e\\u00 trufalsnl\xe4\xb8\xad\xff";
  const int edits = 1 + int(rng() % 6);
  for (int i = 0; i < edits; ++i) {
    const size_t at = s.empty() ? 0 : rng() % s.size();
    switch (rng() % 4) {
      case 0: if (!s.empty()) s[at] = pieces[rng() % (sizeof pieces - 1)]; break;
      case 1: s.insert(at, 1, pieces[rng() % (sizeof pieces - 1)]); break;
      // Erasing past the end is allowed: the length is clamped to what is left.
      case 2: if (!s.empty()) s.erase(at, 1 + rng() % 8); break;
      default: s = s.substr(0, at); break;
    }
  }
  return s;
}

TEST(SearchReadersFuzzTest, MutatedAnswersNeverCrash) {
  const char* env = std::getenv("FQ_FUZZ_SEED");
  // The generator's sequence is fixed by the C++ standard, so a seed gives the same run again. A
  // value that is not a number reads as 0.
  std::mt19937 rng(env ? unsigned(std::strtoul(env, nullptr, 10)) : 48u);
  const auto seeds = Seeds();
  // The five texts written in the code cannot reach ten alone, so this fails when the fixtures
  // were not found and the loop would test little.
  ASSERT_GE(seeds.size(), 10u);
  auto poi = std::make_shared<KMKPoiSearch>();
  auto geo = std::make_shared<KMKGeoCodeSearch>();
  auto suggestion = std::make_shared<KMKSuggestionSearch>();
  auto share = std::make_shared<KMKShareURLSearch>();
  poi->setDelegate(std::make_shared<KMKPoiSearchDelegate>());
  geo->setDelegate(std::make_shared<KMKGeoCodeSearchDelegate>());
  for (int i = 0; i < 3000; ++i) {
    // Each round starts from an untouched seed, so damage does not pile up. With 13 seeds each one
    // gets about 230 rounds.
    const std::string text = Mutate(seeds[size_t(i) % seeds.size()], rng);
    // Every reader gets every text, whatever kind of answer it came from, so they also meet
    // well-formed answers with foreign keys. Return values are ignored, as refusing and accepting
    // are both fine here.
    KMPOIList list;
    KMSerail::parsePOIListSearchResult_outPutResult(text, &list);
    KMCityList cities;
    KMSerail::parseCityListSearchResult_outPutResult(text, &cities);
    KMGEOResult g;
    KMSerail::parseGeoCodeResult_outPutResult(text, &g);
    KMReverseGEOResult r;
    KMSerail::parseReverseGEOSearchResult_outPutResult(text, &r);
    SuggestionResult s;
    KMSerail::parseSuggestionResult_outPutResult(text, &s);
    KMSerail::parsePlaceDetail(text);
    KMPOIInfo one;
    KMSerail::parsingPOIInfoWithJsonString_Result(text, &one);
    // The same text again through the services' own handlers. These objects live through all
    // rounds, so state left by one damaged answer is present when the next arrives.
    poi->onPOIListSearchResult(text);
    poi->onCityListSearchResult(text);
    poi->onPoiDetailPlaceSearchResult(text);
    geo->onGeocodeSearchResult(text);
    geo->onReverseGEOSearchResult(text);
    suggestion->onGetSuggestionSearchResult(text);
    share->onGetShortUrlResult(text);
  }
  poi->setDelegate(nullptr);
  geo->setDelegate(nullptr);
}

}  // namespace
