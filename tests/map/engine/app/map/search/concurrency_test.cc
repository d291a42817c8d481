// Where the socket thread meets the main thread: answers parsed while the
// main thread reads the last result, new requests while the old answer
// arrives, and searchers, controls and the cloud front end destroyed with
// requests in flight. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include "map/engine/dev/src/app/map/cloud/CloudSearch/CloudSearcher.h"
#include "map/engine/dev/src/app/map/search/Searcher.h"
#include "tests/map/engine/app/map/search/search_fixture.h"

namespace fqtest {
namespace {

// The fixture gives the tests a plain city request and a reader that stands in for the main
// thread's use of results. Timing varies with the round number, so that requests, reads and
// releases meet an answer at different stages of its arrival.
class ConcurrencyTest : public SearchEnv {
 protected:
  CVBundle City(const std::string& keyword) {
    CVBundle b;
    b.SetString(CVString("keyword"), W(keyword));
    b.SetInt(CVString("count"), 10);
    return b;
  }
  // Serializing walks the whole bundle, so a result changed by another thread meanwhile would show
  // up as a race. Types without a result give null and are skipped; 46 is read as text.
  static void Read(CSearchInterface* c) {
    for (int t : {11, 21, 35, 44, 506}) {
      if (CVBundle* b = c->GetResult(t)) {
        CVString json;
        b->SerializeToString(json);
      }
    }
    c->GetResultText(46);
  }
};

TEST_F(ConcurrencyTest, AnswersParsedWhileTheMainThreadReads) {
  MessageLog log;
  CSearchInterface* c = NewControl();
  peer_->fault("MAP_SEARCH_HOST", "/", fqpeer::Fault::chunked(64));
  for (int round = 0; round < 12; ++round) {
    size_t before = log.entries.size();
    // The city request is the same in each round; without this it would come from the cache and
    // nothing would arrive to race with.
    c->ClearCache();
    ASSERT_EQ(1, c->City(City("咖啡")));
    CVBundle su;
    su.SetString(CVString("keyword"), W("咖啡" + std::to_string(round)));
    c->Suggestion(su);
    c->ReverseGeocode(round, round, CVBundle());
    // Three requests went out, so the round ends after three more messages, with reads going on in
    // between.
    while (log.entries.size() < before + 3) {
      Read(c);
      RunLoop::main().runFor(1);
      ASSERT_LT(log.entries.size() + 1, before + 1000);
    }
  }
  c->Release();
}

TEST_F(ConcurrencyTest, NewRequestsWhileTheOldAnswerArrives) {
  MessageLog log;
  CSearchInterface* c = NewControl();
  peer_->fault("MAP_SEARCH_HOST", "/", fqpeer::Fault::bodyDelay(5));
  for (int round = 0; round < 20; ++round) {
    c->ClearCache();
    c->City(City("慢" + std::to_string(round)));
    // The wait runs through 0, 1, 2 and 3, so the second request overtakes the first at different
    // points of its delayed answer.
    RunLoop::main().runFor(round % 4);
    c->City(City("咖啡"));
    Read(c);
  }
  // Reading continues inside the wait, so the last answers also arrive against a reader.
  ASSERT_TRUE(RunLoop::main().runUntil([&] {
    Read(c);
    return !log.entries.empty() && log.entries.back().w == 11;
  }));
  RunLoop::main().runFor(50);
  c->Release();
}

TEST_F(ConcurrencyTest, DestroyedWithRequestsInFlight) {
  peer_->fault("MAP_SEARCH_HOST", "/", fqpeer::Fault::chunked(16));
  peer_->fault("MAP_OPENAPI_HOST", "/api", fqpeer::Fault::bodyDelay(3));
  for (int round = 0; round < 10; ++round) {
    CSearchInterface* c = NewControl();
    c->City(City("咖啡"));
    c->ReverseGeocode(1, 2, CVBundle());
    // Waits of 0 to 9 move the release from before the answers towards the middle of them or past
    // them.
    RunLoop::main().runFor(round);
    c->Release();  // answers may be arriving on the socket thread now
  }
  for (int round = 0; round < 6; ++round) {
    auto s = Searcher::init();
    s->reverseGEOCodingSearch(KMPoint{1, 2});
    s->areaSearchWithKey("咖啡", 131, 10, 0, KMRect{1, 3, 4, 2}, nullptr);
    RunLoop::main().runFor(round);
  }
  // Each searcher's pointer left scope with its round, so a count above 0 means that something,
  // such as a pending request, still holds one.
  EXPECT_EQ(0, Searcher::LiveCount());
  peer_->fault("MAP_CLOUD_SEARCH_HOST", "/geosearch/v2/local", fqpeer::Fault::chunked(32));
  struct Url : CloudSearchUrlSource {
    std::string url;
    std::optional<std::string> getUrlString() const override { return url; }
  } local;
  // The source is declared outside the loop and so stays alive while requests started with its
  // address are under way.
  local.url = peer_->baseURL("MAP_CLOUD_SEARCH_HOST") + "/geosearch/v2/local?ak=" +
              platform::foundation::Settings::stringForKey("MAP_CLOUD_AK") + "&q=a";
  for (int round = 0; round < 6; ++round) {
    auto cloud = CloudSearcher::getCloudSearchInstance();
    cloud->localSearchWithSearchInfo(&local);
    RunLoop::main().runFor(round);
    // Our own pointer goes first, so it cannot keep the instance alive past the release call.
    cloud.reset();
    CloudSearcher::releaseCloudSearchInstance();
  }
  RunLoop::main().runFor(100);
  EXPECT_EQ(0, CSearchControl::LiveCount());
}

}  // namespace
}  // namespace fqtest
