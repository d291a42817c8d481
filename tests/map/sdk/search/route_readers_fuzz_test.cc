// The route, end-point choice, bus line and cloud readers and the services'
// result paths under a seeded mutation loop over the peer's fixtures and
// the result bundles the engine makes of them: nothing may crash or leak,
// whatever the bytes (FQ_FUZZ_SEED picks another seed; bounded in
// time).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "map/sdk/src/KMKBusLineSearch.h"
#include "map/sdk/src/KMKCloudSearch.h"
#include "map/sdk/src/KMKRouteSearch.h"
#include "map/sdk/src/search/KMRouteModels.h"
#include "map/sdk/src/search/KMSerail.h"
#include "tests/support/seeded_mutation.h"
#include "tools/peer/peer.h"

namespace {

// Gathers the starting texts: up to five fixture files and then four bundles written out here. A
// fixture that cannot be read is skipped without a word, so the count check in the test is what
// notices it.
std::vector<std::string> Seeds() {
  fqpeer::Fixtures f({fqpeer::Peer::repositoryDataDir()});
  std::vector<std::string> out;
  for (const char* name : {"cloud-local/书店.json", "cloud-detail/42.json", "cloud-bound/状态.json",
                           "bsl/line120.json", "car/大悦城.json"})
    if (auto b = f.bytes("search", name)) out.push_back(*b);
  // Result bundles as the searcher hands them over.
  const std::string pt = ".=1B4ONB8KmwcA;";
  // Three records, each ended by "|", the first being the same as the single record in pt. Edits
  // to separators and letters therefore strike both point and path texts.
  const std::string path = ".=1B4ONB8KmwcA;|.=EAaPNBNWpwcA;|-=1B4ONB8KmwcAqFDA7JBAqFDA6JBA;";
  // A transit bundle with walks around a ride. The last walk's instructions stop inside a font
  // tag, so the tag remover meets a cut tag even before any mutation.
  out.push_back(R"({"total":2,"strategy":2,"plankind":4,"have_subway":true,"current_city":{"name":"北京","geo":")" + pt +
                R"("},"taxi":{"total_price":22,"detail":[{"km_price":"2.3"}]},"start_point":{"geo":")" + pt +
                R"("},"routes":[{"legs":{"distance":1,"time":2,"steps":[{"busline":[{"type":5,"instructions":"步行<font color=\"#3385ff\">3</font>米","path_geo":")" +
                path + R"("}]},{"busline":[{"type":3,"path_geo":")" + path +
                R"(","vehicle":{"start_name":"A","name":"L","end_name":"B","stop_num":3}}]},{"busline":[{"type":5,"instructions":"<font color=\"0x11"}]}]}}]})");
  // A car bundle. Its distance of 300001 is one past the last distance that keeps a taxi price,
  // its two cities differ, and its traffic step has two "end" values but one "status".
  out.push_back(R"({"total":1,"avoid_jam":1,"start_city":{"name":"北京","code":1},"end_city":{"name":"天津","code":2},
    "waypoints":[{"name":"w","geo":")" + pt + R"("}],"taxi":{"total_price":5},"routes":{"legs":{"distance":300001,
    "steps":[{"path":")" + path + R"(","start_loc":")" + pt + R"("}]}},"traffic":{"digest":"d","haveits":true,
    "legs":{"steps":[{"end":[1,2],"status":[0]}]}}})");
  // A choices bundle whose three way points carry an address list, nothing, and a city list in
  // turn.
  out.push_back(R"({"address_info":{"st_keyword":"k","st_count":1},"startcitys":[{"name":"c","num":2,"code":3}],
    "endpoints":[{"name":"n","geo":")" + pt + R"("}],"waypoints_result":[{"waypoints":[{"name":"w"}]},{},
    {"waypointcitys":[{"name":"c"}]}]})");
  out.push_back(R"({"total":1,"details":[{"geo":")" + path + R"(","name":"1路","stations":[{"name":"s","geo":")" + pt +
                R"("}]}]})");
  return out;
}

// JSON-ish edits: bytes of the answers' syntax, erasures, a cut.
constexpr fqtest::Mutation kEdits(fqtest::Mutation::kReplace | fqtest::Mutation::kInsert | fqtest::Mutation::kErase |
                                      fqtest::Mutation::kCut,
                                  6, 8, "{}[]\",:0123456789.-e\\u00 trufalsnl<>#|;=\xe4\xb8\xad\xff");

TEST(RouteReadersFuzzTest, MutatedAnswersNeverCrash) {
  const char* env = std::getenv("FQ_FUZZ_SEED");
  // Without the variable the generator starts at 49, so the sequence of edits repeats from run to
  // run. A value that is not a number reads as seed 0.
  std::mt19937 rng(env ? unsigned(std::strtoul(env, nullptr, 10)) : 49u);
  const auto seeds = Seeds();
  // Five fixtures and four bundles make nine. An empty list would also make the remainder below
  // divide by zero.
  ASSERT_GE(seeds.size(), 9u);
  // The three services live through the whole loop, so each text meets objects that have already
  // handled others. The cloud service gets no delegate here, and its result path runs without one.
  auto route = std::make_shared<KMKRouteSearch>();
  auto bus = std::make_shared<KMKBusLineSearch>();
  auto cloud = std::make_shared<KMKCloudSearch>();
  route->setDelegate(std::make_shared<KMKRouteSearchDelegate>());
  bus->setDelegate(std::make_shared<KMKBusLineSearchDelegate>());
  size_t i = 0;
  fqtest::ForAWhile(1500, 50, [&] {
    // Seeds are taken in turn, and every reader gets the mutated text whatever its kind: a car
    // bundle also goes through the transit, bus line and cloud readers.
    const std::string text = fqtest::Mutate(seeds[i++ % seeds.size()], rng, kEdits);
    KMBusRoute transit;
    KMSerail::parseBusRouteResult_outPutResult(text, &transit);
    KMCarRoute car;
    KMSerail::parseCarOrFootRouteResult_outPutResult(text, &car);
    KMAddressList choices;
    // The conversion runs only on a model the reader accepted, once for each of the three route
    // kinds.
    if (KMSerail::parseRouteAddrResult_outPutResult(text, &choices))
      for (int kind : {2, 3, 4}) KMKRouteSearch::choicesResult(choices, kind);
    KMBusLine line;
    KMSerail::parseBusLineDetailResult_outPutResult(text, &line);
    KMKCloudPOIList list;
    KMCloudSerail::parseCloudPOIListSearchResult_outPutResult(text, &list);
    KMKCloudPOIInfo one;
    KMCloudSerail::parsingCloudPOIInfoWithJsonString_Result(text, &one);
    route->onGetBusRouteResult(text);
    route->onGetCarRouteResult(text);
    route->onGetFootRouteResult(text);
    route->onGetAddrList(text);
    bus->onGetBusLineDetail(text);
    cloud->onCloudSearchResult(text);
    cloud->onCloudSearchDetailResult(text);
    // The decoders may give nothing; only a decoded text goes on to the service.
    if (auto decoded = CloudSearcher::replaceUnicode(text)) cloud->onCloudSearchResult(decoded);
    if (auto decoded = CloudSearcher::decodeAnswer(text)) cloud->onCloudSearchDetailResult(decoded);
  });
  route->setDelegate(nullptr);
  bus->setDelegate(nullptr);
}

}  // namespace
