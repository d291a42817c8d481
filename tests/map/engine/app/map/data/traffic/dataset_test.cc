// The traffic data set and front on loopback: batches of 30 of up to 400
// units with the rest asked for, the front's shortcut and stale units,
// history, the statistics parameters, resends, and traffic events.
#include <chrono>
#include <thread>

#include "tests/map/engine/app/map/data/traffic/traffic_fixture.h"

namespace fqtest {
namespace {

// Drives the traffic data set and its front against a loopback server that records requests, then
// checks both what was sent and what was kept. A test seeds the server with units or events,
// issues a request or query, and polls with Eventually, because answers arrive after the call
// returns. Data expires by the fixture's clock, so a test moves that clock before the query that
// should find the data stale. The last test needs no server: it feeds JSON directly to an event
// store. Keys of a request's idv parameter are separated by '|', and splitting them gives the
// number of units asked for.
std::vector<std::string> IdvKeys(const fqtest::RecordedRequest& r) {
  std::vector<std::string> out;
  std::string idv = r.queryParam("idv");
  size_t at = 0;
  // The bound is inclusive, so the piece after the last '|' is kept even when it is empty. For
  // "a|b" the loop pushes "a" with at moving to 2, then "b" with at moving to 4, past the size of
  // 3. An absent parameter therefore gives one empty key, not zero keys.
  while (at <= idv.size()) {
    size_t e = idv.find('|', at);
    if (e == std::string::npos) e = idv.size();
    out.push_back(idv.substr(at, e - at));
    at = e + 1;
  }
  return out;
}

class TrafficData : public TrafficEnv {
 protected:
  void Serve(const std::vector<CKVDBID>& ids) {
    for (auto& id : ids) tiles_->putTraffic(TrafficServerKey(id), SampleRecord().Bytes());
  }
  // An entity can exist with no layers, so a non-null pointer alone does not show that geometry
  // has arrived.
  bool Loaded(const CKVDBID& id) {
    auto e = Set().LoadUnit(&id);
    return e && e->GetLayerCount() > 0;
  }
};

TEST_F(TrafficData, ABatchOfFortyFiveGoesAsThirtyAndTheRest) {
  std::vector<CKVDBID> ids = TrafficUnits(45);
  ASSERT_EQ(45u, ids.size());
  Serve(ids);
  auto p = Pointers(ids);
  // Constructed before the request so that it is in place when the answers come in.
  DataMessages msgs;
  ASSERT_EQ(1, Set().RequestUnits(p.data(), 45));
  ASSERT_TRUE(Eventually([&] {
    for (auto& id : ids)
      if (!Loaded(id)) return false;
    return true;
  }));
  auto reqs = TrafficRequests("vtra");
  // 45 units make two requests, 30 and then 15.
  ASSERT_EQ(2u, reqs.size());
  EXPECT_EQ(30u, IdvKeys(reqs[0]).size());
  // The batch is taken from the end of the array: the last pointer, ids[44], is the first key
  // sent. The two zeros are the versions of a unit not yet held; compare ",7,9" below, once a unit
  // is loaded.
  EXPECT_EQ(TrafficServerKey(ids[44]) + ",0,0", IdvKeys(reqs[0])[0]);
  EXPECT_EQ(15u, IdvKeys(reqs[1]).size());
  EXPECT_EQ(1, Set().m_bNewData.load());
  EXPECT_TRUE(Eventually([&] { return msgs.Count(21, 0) >= 2; }));
  // A loaded unit names its versions in the next request key.
  auto unit = Set().LoadUnit(&ids[0]);
  CVString key;
  unit->GetID()->GetTrafficKey(key);
  EXPECT_EQ(TrafficServerKey(ids[0]) + ",7,9", U8(key));
}

TEST_F(TrafficData, FrontKeepsHeldUnitsAndAsksForStaleOnes) {
  // A 2 x 2 view of level-16 units.
  _kestu_vi::CVRect view(kVWorldLeft, kVWorldBottom + 16384, kVWorldLeft + 16384, kVWorldBottom);
  Quad q(view);
  _kestu_vi::CVArray<CKVDBID> out, all;
  ASSERT_EQ(1, EnumTrafficUnits(16, &view, all, 0));
  std::vector<CKVDBID> ids;
  for (int i = 0; i < all.GetSize(); ++i) ids.push_back(all[i]);
  Serve(ids);
  ASSERT_EQ(1, Front().Query(16, q.p, out, 1));
  EXPECT_EQ(0, out.GetSize());  // nothing held yet: every unit asked for
  // Four units fit in one batch, so a single request must bring both the first and the last of
  // them.
  ASSERT_TRUE(Eventually([&] { return TrafficRequests("vtra").size() == 1 && Loaded(ids[0]) && Loaded(ids[3]); }));
  // Emptied by the test before each query, so that the size checked next is that query's own.
  out.SetSize(0);
  ASSERT_EQ(1, Front().Query(16, q.p, out, 1));  // new data: enumerated again
  ASSERT_EQ(4, out.GetSize());
  out.SetSize(0);
  ASSERT_EQ(1, Front().Query(16, q.p, out, 1));  // the shortcut
  EXPECT_EQ(4, out.GetSize());
  // Gives a stray request time to reach the server; the count must still be 1, since held units
  // are not asked for again.
  RunLoop::main().runFor(20);
  EXPECT_EQ(1u, TrafficRequests("vtra").size());
  CKVDBEntiySet* set = nullptr;
  ASSERT_EQ(1, Front().QueryByIDs(out.GetData(), 4, &set));
  EXPECT_EQ(4, set->GetData()->GetSize());  // every entity of the answer alive with a unit cache of 1
  for (int i = 0; i < 4; ++i) EXPECT_EQ(1, (*set->GetData())[i]->GetLayerCount());
  // The validity (300 s) runs out: asked again.
  clock_->setEpochSeconds(platform::foundation::nowEpochSeconds() + 300);
  out.SetSize(0);
  ASSERT_EQ(1, Front().Query(16, q.p, out, 1));
  ASSERT_TRUE(Eventually([&] { return TrafficRequests("vtra").size() == 2; }));
  _kestu_vi::CVArray<CKVDBID> wanted, subs;
  // The result depends on the list passed in: for the same view the call returns 1 here and 0
  // after ids[0] has been added.
  EXPECT_EQ(1, Front().QueryUnitIDs(16, q.p, wanted, subs));
  wanted.Add(ids[0]);
  EXPECT_EQ(0, Front().QueryUnitIDs(16, q.p, wanted, subs));
}

TEST_F(TrafficData, HistoryStatisticsAndResends) {
  std::vector<CKVDBID> ids = TrafficUnits(45);
  Serve(ids);
  auto p = Pointers(ids);
  _kestu_vi::CVRect view(kVWorldLeft, kVWorldBottom + 16384, kVWorldLeft + 16384, kVWorldBottom);
  Quad q(view);
  // Must come before RequestUnits: while a history time is set, requests go out as "hisvtra"
  // instead of "vtra", with 2 and 8 as week and hour.
  Front().SetHistoryTime(2, 8);
  _kestu_vi::CVArray<CKVDBID> out;
  // Levels 9 and 21 are turned down with 0, before the units themselves are requested.
  EXPECT_EQ(0, Front().Query(9, q.p, out, 1));
  EXPECT_EQ(0, Front().Query(21, q.p, out, 1));
  ASSERT_EQ(1, Set().RequestUnits(p.data(), 45));
  ASSERT_TRUE(Eventually([&] { return TrafficRequests("hisvtra").size() == 1 && Loaded(ids[0]); }));
  auto his = TrafficRequests("hisvtra");
  // History requests are not cut at 30: all 45 keys travel in one request, where the real-time
  // test above sees two.
  EXPECT_EQ(45u, IdvKeys(his[0]).size());
  EXPECT_EQ("2", his[0].queryParam("week"));
  EXPECT_EQ("8", his[0].queryParam("hour"));
  // Zeros switch back to real-time requests. The "vtra" count below starts from none, because the
  // history request was recorded under its own name.
  Front().SetHistoryTime(0, 0);
  // Statistics ride on one request once a city with traffic covers it.
  CKVIDDataset::RequestStatistics();
  std::vector<CKVDBID> two(ids.begin(), ids.begin() + 2);
  auto p2 = Pointers(two);
  ASSERT_EQ(1, Set().RequestUnits(p2.data(), 2));
  ASSERT_TRUE(Eventually([&] { return TrafficRequests("vtra").size() == 1; }));
  EXPECT_EQ("1", TrafficRequests("vtra")[0].queryParam("stat"));
  EXPECT_EQ("131", TrafficRequests("vtra")[0].queryParam("c"));
  // The pending mark is gone once a request has carried the statistics, which is why the later
  // "vtra" request has an empty stat.
  EXPECT_FALSE(CKVIDDataset::StatisticsPending());
  // A failed answer is sent once more.
  peer_->fault("MAP_TRAFFIC_HOST", "/its.php", fqpeer::Fault::status(500).once());
  std::vector<CKVDBID> three(ids.begin() + 2, ids.begin() + 3);
  auto p3 = Pointers(three);
  // ids[2] was already among the 45 units of the history request. Without this command before the
  // request, Loaded could be true from that earlier answer and prove nothing about the resend.
  Set().Command(401, nullptr, nullptr);
  ASSERT_EQ(1, Set().RequestUnits(p3.data(), 1));
  ASSERT_TRUE(Eventually([&] { return Loaded(three[0]); }));
  EXPECT_TRUE(TrafficRequests("vtra")[1].queryParam("stat").empty());
}

TEST_F(TrafficData, EventsOfTheCitiesInView) {
  // A city around the origin, so that views cross zero on both axes.
  AddCity(config_, 289, _kestu_vi::CVRect(-40000, 40000, 40000, -40000), 2, 0);
  nlohmann::json content = nlohmann::json::array();
  // The first two points lie inside the view of -1000 to 1000 used below. The third, at 30000, is
  // inside the city's bound but outside the view, so it must be filtered out.
  for (auto [x, y] : {std::pair{100, -200}, std::pair{-300, 400}, std::pair{30000, 30000}})
    content.push_back({{"title", "施工"},
                       {"des", "road works"},
                       {"geo", "1|" + std::to_string(x) + "," + std::to_string(y)},
                       {"type", "3"},
                       {"style", 2},
                       {"starttime", 1},
                       {"endtime", 2}});
  tiles_->putEvents(289, 1000, content, "5");
  CKVDBID view;
  view.m_cLevel = view.m_cViewLevel = 14;
  view.m_rcBound = _kestu_vi::CVRect(-1000, 1000, 1000, -1000);
  // While the answer is outstanding the result is an empty set, not null; null is what a null view
  // gives at the end of this test.
  CKVDBEntiySet* set = Front().QueryEvents(&view, 1);
  ASSERT_TRUE(set);
  EXPECT_EQ(0, set->GetData()->GetSize());  // asked for
  // Waits for the stored element as well as the request, since a recorded request does not mean
  // its answer has been read.
  ASSERT_TRUE(Eventually([&] { return TrafficRequests("etra").size() == 1 && Set().m_events.ElementCount() == 1; }));
  auto etra = TrafficRequests("etra");
  EXPECT_EQ("289", etra[0].queryParam("c"));
  EXPECT_EQ("gzip", etra[0].header("Accept-Encoding"));
  EXPECT_EQ(300, Set().Command(404, nullptr, nullptr));  // "Interval" 5 minutes
  set = Front().QueryEvents(&view, 1);
  ASSERT_EQ(1, set->GetData()->GetSize());
  CKVDBGeoLayer* layer = nullptr;
  ASSERT_EQ(1, (*set->GetData())[0]->FindLayer(10, &layer));
  CKVDBGeoObjSet** sets = nullptr;
  ASSERT_EQ(1, layer->GetData(&sets));
  ASSERT_EQ(2, sets[0]->GetData()->GetSize());  // the two events inside the view
  auto* first = static_cast<CKVDBGeoMEventLable*>((*sets[0]->GetData())[0]);
  void* found = nullptr;
  // Command 402 looks an event up by its id and hands back the label through the last argument.
  // The x of 100 shows that it is the first point served.
  ASSERT_EQ(1, Set().Command(402, first->m_szId, &found));
  EXPECT_EQ(100, static_cast<CKVDBGeoMEventLable*>(found)->m_nX);
  // Two ids that match no event, one of 31 characters and one of 30; both must give 0.
  EXPECT_EQ(0, Set().Command(402, const_cast<char*>("289_0123456789abcdef0123456789a"), &found));
  EXPECT_EQ(0, Set().Command(402, const_cast<char*>("289_0123456789abcdef0123456789"), &found));  // 30
  // Due after the interval: asked with its time; "1" renews it.
  clock_->setEpochSeconds(platform::foundation::nowEpochSeconds() + 301);
  // The stored events are still returned while the renewal is on its way, so the view does not go
  // empty at expiry.
  EXPECT_EQ(1, Front().QueryEvents(&view, 1)->GetData()->GetSize());
  ASSERT_TRUE(Eventually([&] { return TrafficRequests("etra").size() == 2; }));
  EXPECT_EQ("1000", TrafficRequests("etra")[1].queryParam("time"));
  // Lets the renewing answer be handled, not just the request recorded; until then the events are
  // still due. The second wait would expose an unwanted third request.
  RunLoop::main().runFor(50);
  Front().QueryEvents(&view, 1);
  RunLoop::main().runFor(50);
  EXPECT_EQ(2u, TrafficRequests("etra").size());  // current again
  EXPECT_EQ(nullptr, Front().QueryEvents(nullptr, 1));
}

// An events request made just as the last answer is stored goes out: the end
// of that answer must not cancel it. A second thread asks the moment the
// answer's time shows.
TEST_F(TrafficData, EventsAskedForAsTheLastAnswerEndsGoOut) {
  AddCity(config_, 289, _kestu_vi::CVRect(-40000, 40000, 40000, -40000), 2, 0);
  CKVDBID view;
  view.m_cLevel = view.m_cViewLevel = 14;
  view.m_rcBound = _kestu_vi::CVRect(-1000, 1000, 1000, -1000);
  // Moves the clock 301 seconds on, one past the 300 that an interval of "5" stands for, so the
  // next query finds the events due.
  auto later = [&] { clock_->setEpochSeconds(platform::foundation::nowEpochSeconds() + 301); };
  tiles_->putEvents(289, 1000, nlohmann::json::array(), "5");
  later();
  Front().QueryEvents(&view, 1);
  for (int round = 0; round < 30; ++round) {
    // One request was made before the loop and each round's thread adds one, so round 0 expects 1
    // and round 29 expects 30.
    ASSERT_TRUE(Eventually([&] { return TrafficRequests("etra").size() == size_t(round) + 1; })) << "round " << round;
    tiles_->putEvents(289, 1001 + round, nlohmann::json::array(), "5");  // the next answer's time
    std::thread asker([&] {
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      CKVIDDataEVTElement e;
      // Polls without sleeping, to ask as close as possible to the moment the answer is stored.
      // Times rise by one a round (1000, 1001, ...), so an older answer cannot end the wait. After
      // 5 seconds the thread gives up without asking, and the request count then fails the test
      // instead of hanging it.
      while (!(Set().m_events.FindElement(289, e) == 1 && e.m_nTime == 1000 + round))
        if (std::chrono::steady_clock::now() > until) return;
      later();
      Front().QueryEvents(&view, 1);
    });
    // The thread captures round and the locals by reference, so it has to finish before the round
    // ends.
    asker.join();
  }
  // The first request plus one from each of 30 rounds.
  ASSERT_TRUE(Eventually([&] { return TrafficRequests("etra").size() == 31; }));
}

TEST(TrafficEvents, AnswersAndTheElementLimit) {
  CKVIDDataEVT events;
  CKVDCConfig config;
  _kestu_vi::CVMemBuffer buf;
  CKVMDCache cache;
  ASSERT_EQ(1, events.Init(S("x"), &config, &buf, 10, &cache));
  // Returns the result and the error code together; the error starts at 0 for each call.
  auto feed = [&](int city, const std::string& json) {
    int error = 0;
    int r = events.OnData(S(std::to_string(city)), json.data(), static_cast<int>(json.size()), &error);
    return std::pair{r, error};
  };
  auto list = [](int city, int time, const std::string& extra = "") {
    return "{\"result\":\"0\",\"time\":" + std::to_string(time) + ",\"city_code\":\"" + std::to_string(city) +
           "\",\"content\":[]" + extra + "}";
  };
  // With a limit of 10, eleven elements can be held, because the oldest is dropped only when more
  // than 10 are present before an answer is added. City 11 finds 10 and makes 11; city 12 finds
  // 11, drops city 1 and makes 11 again.
  for (int c = 1; c <= 11; ++c) EXPECT_EQ(0, feed(c, list(c, 5)).first) << c;
  EXPECT_EQ(11, events.ElementCount());
  EXPECT_EQ(0, feed(12, list(12, 5)).first);
  EXPECT_EQ(11, events.ElementCount());
  CKVIDDataEVTElement e;
  EXPECT_EQ(0, events.FindElement(1, e));  // the oldest dropped
  EXPECT_EQ(1, events.FindElement(12, e));
  EXPECT_EQ(0, feed(12, list(12, 6, ",\"Interval\":\"2\"")).first);
  EXPECT_EQ(10, events.ElementCount());  // the oldest dropped, then city 12's list replaced
  // The interval is sent in minutes and kept in seconds: "2" gives 120. An answer without one
  // leaves the last value in place.
  EXPECT_EQ(120, events.Interval());
  EXPECT_EQ(0, feed(12, list(12, 7)).first);
  EXPECT_EQ(120, events.Interval());  // kept
  // The rows cover a failing result, a time sent as a string, a city code sent as a number, a
  // title that is no string, a top level that is no object, and a numeric result. Each must return
  // -1 with error 3 and leave the stored list alone.
  struct Case {
    std::string json;
    int error;
  } bad[] = {{"{\"result\":\"-1\"}", 3},
             {"{\"result\":\"0\",\"time\":\"7\",\"city_code\":\"12\",\"content\":[]}", 3},
             {"{\"result\":\"0\",\"time\":7,\"city_code\":12,\"content\":[]}", 3},
             {"{\"result\":\"0\",\"time\":7,\"city_code\":\"12\",\"content\":[{\"title\":1}]}", 3},
             {"[1]", 3},
             {"{\"result\":2}", 3}};
  for (const Case& c : bad) {
    auto [r, error] = feed(12, c.json);
    EXPECT_EQ(-1, r) << c.json;
    EXPECT_EQ(c.error, error) << c.json;
  }
  ASSERT_EQ(1, events.FindElement(12, e));
  EXPECT_EQ(7, e.m_nTime);  // unchanged by the failures
  // Result "1" also returns -1, yet the stored list for the city must stay, as it brings no new
  // content.
  EXPECT_EQ(-1, feed(12, "{\"result\":\"1\"}").first);
  EXPECT_EQ(1, events.FindElement(12, e));
  EXPECT_EQ(7, e.m_nTime);
}

}  // namespace
}  // namespace fqtest
