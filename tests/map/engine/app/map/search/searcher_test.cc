// The search front end: request bundles and checks (through a recording
// control registered in place of the engine's), result dispatch from
// message 2000, observers, tile keys, and two searchers end to end on the
// peer.
#include <gtest/gtest.h>

#include <map>

#include "map/engine/dev/src/app/map/search/KMSearchEngine.h"
#include "map/engine/dev/src/app/map/search/Searcher.h"
#include "tests/map/engine/app/map/search/search_fixture.h"

namespace fqtest {
namespace {

CVString K(const char* k) { return CVString(k); }

// Records the bundles it is handed; answers results set by the test.
class RecordingControl : public CSearchInterface {
 public:
  // Create sets this to the newest control without taking a reference, so it has to be read right
  // after Searcher::init and is valid only while a searcher keeps that control.
  static RecordingControl* last;
  // Keyed by operation, so a second request of the same kind replaces the first.
  std::map<std::string, CVBundle> requests;
  std::map<int, CVBundle> results;
  std::string text46;

  unsigned int QueryInterface(const CVString& name, void** out) override {
    if (name != CVString(KESTU_SEARCH_CONTROL)) return VI_E_NOINTERFACE;
    // The reference is counted before the pointer goes out, so the receiver owns one and must
    // release it. For any other name, out is left untouched.
    AddRef();
    *out = static_cast<CSearchInterface*>(this);
    return 0;
  }
  int AddRef() override { return VComAddRef(ref_); }
  int Release() override { return VComRelease(this, ref_); }
  // The pointer leads into the map, which keeps its nodes in place, so it stays valid while other
  // results are added.
  CVBundle* GetResult(int type) override {
    auto it = results.find(type);
    return it == results.end() ? nullptr : &it->second;
  }
  // Text exists for type 46 alone, and an empty text46 counts as no result.
  const char* GetResultText(int type) override { return type == 46 && !text46.empty() ? text46.c_str() : nullptr; }
  int ClearResult(int) override { return 1; }
  int Cancel() override { return 1; }
  int ClearCache() override { return 1; }
  // Returns 1 as the control's success value, so a searcher call that comes back false in these
  // tests was refused before it got here.
  int Keep(const char* op, const CVBundle& b) {
    requests[op] = b;
    return 1;
  }
  int City(const CVBundle& b) override { return Keep("city", b); }
  int Area(const CVBundle& b) override { return Keep("area", b); }
  int MultiKey(const CVBundle& b) override { return Keep("multi", b); }
  int Bound(const CVBundle& b) override { return Keep("bound", b); }
  int Bus(const CVBundle& b) override { return Keep("bus", b); }
  int Car(const CVBundle& b) override { return Keep("car", b); }
  int Walk(const CVBundle& b) override { return Keep("walk", b); }
  int PoiDetail(const CVString&) override { return 1; }
  int BusLineDetail(const CVString&, const CVString&, const CVBundle*) override { return 1; }
  int Suggestion(const CVBundle& b) override { return Keep("suggestion", b); }
  // The coordinates arrive as int, so this records what the searcher made of its double values.
  // The third argument is not recorded.
  int ReverseGeocode(int x, int y, const CVBundle&) override {
    CVBundle b;
    b.SetInt(K("x"), x);
    b.SetInt(K("y"), y);
    return Keep("rgc", b);
  }
  int Geocode(const CVString&, const CVString&) override { return 1; }
  int RgcShareUrl(double, double, const CVString&, const CVString&) override { return 1; }
  int PoiDetailShareUrl(const CVString&) override { return 1; }

  // Has the shape of a registry factory. last changes only on success, and the pointer goes back
  // through CSearchInterface because that is the type stored in out.
  static unsigned int Create(const CVString& name, void** out) {
    unsigned int r = VComCreate<RecordingControl>(name, KESTU_SEARCH_CONTROL, out);
    if (r == 0) last = static_cast<RecordingControl*>(static_cast<CSearchInterface*>(*out));
    return r;
  }

 private:
  CVComRefCount ref_;
};
RecordingControl* RecordingControl::last = nullptr;

// Keeps what it is told, in order.
class Observer : public SearcherDelegate {
 public:
  std::vector<std::string> calls;
  // Runs after the call has been noted and while the delivery is still going on, so a test can
  // change the observer list in the middle of it.
  std::function<void()> onCall;
  void Note(const std::string& s) {
    calls.push_back(s);
    if (onCall) onCall();
  }
  void onGetExceptionInfo(int64_t code) override { Note("error " + std::to_string(code)); }
  void onPOIListSearchResult(const std::string& t) override { Note("list " + t); }
  void onReverseGEOSearchResult(const std::string& t) override { Note("rgc " + t); }
  void onGetFootRouteResult(const std::string& t) override { Note("foot " + t); }
  void onGetCarRouteResult(const std::string& t) override { Note("car " + t); }
  void onPoiDetailPlaceSearchResult(const std::string& t) override { Note("place " + t); }
  // A missing value is written as "none", which lets the expected lists tell it from an empty
  // string.
  void onGetShortUrlResult(const std::optional<std::string>& t) override { Note("short " + t.value_or("none")); }
  void onGetAddrList(const std::optional<std::string>& t) override { Note("addr " + t.value_or("none")); }
  void onGetUpdateCurrentCityResult(const std::string& t) override { Note("city " + t); }
};

std::string Json(const CVBundle& b) {
  CVString s;
  b.SerializeToString(s);
  return U8(s);
}

// Puts one searcher with one observer on a recording control. Tests set results on control_, call
// Post to deliver a message, and compare the observer's calls or the bundles from Sent.
class SearcherTest : public SearchEnv {
 protected:
  void SetUp() override {
    SearchEnv::SetUp();
    // Must come after the base SetUp, which initialises the registry, and before Searcher::init,
    // which creates its control through this entry.
    _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_SEARCH_INSTANCE), RecordingControl::Create);
    searcher_ = Searcher::init();
    control_ = RecordingControl::last;
    // Makes sure the searcher really holds the recording control; otherwise the bundles read later
    // would say nothing about it.
    ASSERT_EQ(static_cast<CSearchInterface*>(control_), searcher_->search());
    observer_ = std::make_shared<Observer>();
    searcher_->addObserver(observer_);
  }
  void TearDown() override {
    // Drops the searcher, and with it the control, while the peer and the host settings are still
    // in place.
    searcher_.reset();
    SearchEnv::TearDown();
  }
  // Indexing creates an empty bundle for an operation that was never sent, so a missing request
  // shows up as missing keys.
  CVBundle& Sent(const char* op) { return control_->requests[op]; }
  // w is the result type and l the error code, 0 for none. The default sender is the interface
  // pointer, because the searcher compares senders to find its own messages. Delivery is finished
  // when this returns.
  void Post(unsigned int w, unsigned int l, void* sender = nullptr) {
    _kestu_vi::CVMsg::PostMessage(2000, w, l, sender ? sender : static_cast<CSearchInterface*>(control_));
    RunLoop::main().runUntilIdle();
  }

  std::shared_ptr<Searcher> searcher_;
  // Not owned: it is valid only as long as searcher_ keeps the control.
  RecordingControl* control_ = nullptr;
  std::shared_ptr<Observer> observer_;
};

TEST_F(SearcherTest, PlaceSearchBundles) {
  // The members run left, right, top, bottom: 10 and 30 become ll_x and ru_x, while 40 and 20
  // become ru_y and ll_y.
  KMRect r{10, 30, 40, 20};
  ASSERT_TRUE(searcher_->areaSearchWithKey("咖啡", 131, 10, 2, r, nullptr));
  EXPECT_EQ("{\"center_rank\":\"2\"}", Json(*Sent("area").GetBundle(K("extparams"))));
  CVBundle* mbr = Sent("area").GetBundle(K("mbr"));
  EXPECT_EQ(10, mbr->GetInt(K("ll_x")));
  EXPECT_EQ(20, mbr->GetInt(K("ll_y")));
  EXPECT_EQ(30, mbr->GetInt(K("ru_x")));
  EXPECT_EQ(40, mbr->GetInt(K("ru_y")));
  // The area search was given no level of its own, and the bundle carries 12.
  EXPECT_EQ(12, Sent("area").GetBundle(K("mapbound"))->GetInt(K("level")));
  std::vector<std::pair<std::string, std::string>> params{{"center_rank", "3"}, {"distance", "500"}};
  // The caller's center_rank of 3 is the one sent, and the level 15.9 is cut down to 15.
  ASSERT_TRUE(searcher_->mapBoundSearchWithKey("咖啡", 131, 10, 15.9, 0, r, &params));
  CVBundle* ext = Sent("bound").GetBundle(K("extparams"));
  EXPECT_EQ("3", U8(*ext->GetString(K("center_rank"))));
  EXPECT_EQ("500", U8(*ext->GetString(K("distance"))));
  EXPECT_EQ(15, Sent("bound").GetBundle(K("mapbound"))->GetInt(K("level")));

  // With the id at -1 the city name goes out as cityid. Without a rectangle the map bound holds
  // the level alone, 12.7 cut to 12, and without parameters there is no extparams key.
  ASSERT_TRUE(searcher_->forceSearchWithKey("咖啡", -1, "北京", 0, 10, nullptr, 12.7, nullptr));
  EXPECT_EQ("北京", U8(*Sent("city").GetString(K("cityid"))));
  EXPECT_EQ("{\"level\":12}", Json(*Sent("city").GetBundle(K("mapbound"))));
  EXPECT_FALSE(Sent("city").ContainsKey(K("extparams")));
  // With neither id nor name the key is left out instead of being sent empty.
  ASSERT_TRUE(searcher_->forceSearchWithKey("咖啡", -1, std::nullopt, 0, 10, nullptr, 12, nullptr));
  EXPECT_FALSE(Sent("city").ContainsKey(K("cityid")));
  // When both are given the id wins, and it is stored as a number, unlike the name above.
  ASSERT_TRUE(searcher_->forceSearchWithKey("咖啡", 131, "北京", 0, 10, &r, 12, nullptr));
  EXPECT_EQ(_kestu_vi::CVBundleValue::kNumber, Sent("city").GetType(K("cityid")));
  EXPECT_FALSE(searcher_->forceSearchWithKey("", 131, std::nullopt, 0, 10, nullptr, 12, nullptr));
  EXPECT_FALSE(searcher_->areaSearchWithKey(std::nullopt, 131, 10, 2, r, nullptr));
}

TEST_F(SearcherTest, RouteBundlesAndLimits) {
  KMRect r{10, 30, 40, 20};
  // The first node has a point, a name and a city name; the second has just a city id. Between
  // them they show which fields reach the bundles.
  CRPNode a, b;
  a.cNodeKind = 1;
  a.pt = {1.9, 2};
  a.name = "甲";
  a.cityName = "北京";
  b.cNodeKind = 2;
  b.cityId = 131;
  // The city name is preferred to the number 0 beside it. The next call has no name and sends the
  // number 5 as text, and -1 without a name is refused.
  ASSERT_TRUE(searcher_->routePlanByBus(0, "北京", &a, &b, 5, 12, r, nullptr));
  EXPECT_EQ("北京", U8(*Sent("bus").GetString(K("cityid"))));
  EXPECT_EQ(10, Sent("bus").GetBundle(K("mapbound"))->GetInt(K("ll_x")));
  ASSERT_TRUE(searcher_->routePlanByBus(5, std::nullopt, &a, &b, 5, 12, r, nullptr));
  EXPECT_EQ("5", U8(*Sent("bus").GetString(K("cityid"))));
  EXPECT_FALSE(searcher_->routePlanByBus(-1, std::nullopt, &a, &b, 5, 12, r, nullptr));
  // Refused for the 20 in place of 12; the car route below accepts 20 and first refuses 21.
  EXPECT_FALSE(searcher_->routePlanByBus(1, std::nullopt, &a, &b, 5, 20, r, nullptr));
  EXPECT_FALSE(searcher_->routePlanByBus(1, std::nullopt, &a, nullptr, 5, 12, r, nullptr));

  CRPNode w1 = a, w3;
  w3.cNodeKind = 3;
  std::vector<CRPNode> wps{w1, b};
  KMItsRouteInfo its{1, 0};
  ASSERT_TRUE(searcher_->routePlanByCar(131, &a, &b, &wps, -1, 0, r, &its, nullptr));
  CVBundle& car = Sent("car");
  // Car and walk bounds are multiplied by 100, so 10 becomes 1000 here and 40 becomes 4000 in the
  // walk check, whereas the bus bound above keeps 10 as it is.
  EXPECT_EQ(1000, car.GetBundle(K("mapbound"))->GetInt(K("ll_x")));
  EXPECT_EQ("北京", U8(*car.GetString(K("st_cityid"))));
  // The end node has no city name, so its id 131 is sent, as text.
  EXPECT_EQ("131", U8(*car.GetString(K("en_cityid"))));
  EXPECT_EQ(1, car.GetBundle(K("itsroute"))->GetInt(K("traffic")));
  CVBundle* ext = car.GetBundle(K("extparams"));
  // Waypoints are joined with a bar. The name is percent-encoded as UTF-8 and the point 1.9,2 is
  // cut to 1,2; the second waypoint has neither, so only its type remains.
  EXPECT_EQ("{\"type\":1,\"keyword\":\"%E7%94%B2\",\"xy\":\"1,2\"}|{\"type\":2}", U8(*ext->GetString(K("wp"))));
  // City names alone are listed here: the second waypoint has id 131 but no name, and its place
  // after the bar stays empty.
  EXPECT_EQ("北京|", U8(*ext->GetString(K("wpc"))));
  std::vector<CRPNode> odd{w3, b};
  ASSERT_TRUE(searcher_->routePlanByCar(131, &a, &b, &odd, 0, 20, r, nullptr, nullptr));
  // A node of kind 3 writes nothing but keeps its separator, so the waypoints after it hold their
  // positions.
  EXPECT_EQ("|{\"type\":2}", U8(*Sent("car").GetBundle(K("extparams"))->GetString(K("wp"))));
  // -1 was accepted in this place above, so -2 is the first value refused.
  EXPECT_FALSE(searcher_->routePlanByCar(131, &a, &b, nullptr, -2, 12, r, nullptr, nullptr));
  EXPECT_FALSE(searcher_->routePlanByCar(131, &a, &b, nullptr, 0, 21, r, nullptr, nullptr));
  // With neither a city name nor a valid id, the end node makes the whole request fail.
  CRPNode lost = b;
  lost.cityId = -1;
  EXPECT_FALSE(searcher_->routePlanByCar(131, &a, &lost, nullptr, 0, 12, r, nullptr, nullptr));
  ASSERT_TRUE(searcher_->routePlanByFoot(131, &a, &b, 3, r, nullptr));
  EXPECT_EQ(4000, Sent("walk").GetBundle(K("mapbound"))->GetInt(K("ru_y")));
  EXPECT_FALSE(Sent("walk").ContainsKey(K("strategy")));
  // The same call with 3 passes above; 2 falls below the lower limit.
  EXPECT_FALSE(searcher_->routePlanByFoot(131, &a, &b, 2, r, nullptr));
}

TEST_F(SearcherTest, SuggestionChecks) {
  // A keyword of blanks alone is refused, yet the accepted one below keeps its outer spaces, so
  // trimming serves the check and not the text sent.
  EXPECT_FALSE(searcher_->suggestionSearch("   ", 0, std::nullopt, nullptr, 12, nullptr));
  EXPECT_FALSE(searcher_->suggestionSearch("a", -1, std::nullopt, nullptr, 12, nullptr));
  EXPECT_FALSE(searcher_->suggestionSearch("a", 0, std::nullopt, nullptr, 21, nullptr));
  // The level is refused at 2 and at 21, while 20 passes below.
  EXPECT_FALSE(searcher_->suggestionSearch("a", 0, std::nullopt, nullptr, 2, nullptr));
  KMPoint loc{12.9, -3.5};
  ASSERT_TRUE(searcher_->suggestionSearch(" 咖啡 ", 1, std::nullopt, nullptr, 20, &loc));
  CVBundle& s = Sent("suggestion");
  EXPECT_EQ(" 咖啡 ", U8(*s.GetString(K("keyword"))));
  // A missing city is sent as an empty string here, unlike the city search, which omits the key.
  EXPECT_EQ("", U8(*s.GetString(K("cityid"))));
  EXPECT_FALSE(s.ContainsKey(K("mapbound")));
  // Both coordinates are cut towards zero: 12.9 gives 12 and -3.5 gives -3, not -4.
  EXPECT_EQ("(12,-3)", U8(*s.GetBundle(K("extparams"))->GetString(K("loc"))));
  ASSERT_TRUE(searcher_->reverseGEOCodingSearch(KMPoint{-1.9, 3e10}));
  EXPECT_EQ(-1, Sent("rgc").GetInt(K("x")));
  // 3e10 does not fit in an int and is held at the largest one, 2147483647, instead of being
  // converted out of range.
  EXPECT_EQ(2147483647, Sent("rgc").GetInt(K("y")));
}

TEST_F(SearcherTest, DispatchOfResultsAndErrors) {
  CVBundle list;
  list.SetInt(K("result_type"), 11);
  control_->results[11] = list;
  CVBundle route;
  route.SetInt(K("result_type"), 20);
  control_->results[20] = route;
  control_->text46 = "{\"名\":1}";
  CVBundle share;
  share.SetString(K("url"), CVString("http://s/1"));
  control_->results[500] = share;
  // Nine posts lead to seven calls. Type 31 has no result and gives error 1024, type 23 without
  // one still gives its own call with none, and a nonzero l is reported as the error. Type 99 and
  // the foreign sender add nothing.
  Post(11, 0);
  Post(31, 0);  // the stored route is a driving one
  Post(20, 0);
  Post(46, 0);
  Post(500, 0);
  Post(23, 0);  // no result: the operation with none
  Post(99, 0);
  Post(11, 11);
  int other = 0;
  Post(11, 0, &other);  // another control's message
  // Called directly, the searcher returns 1 for a foreign message id and for an unknown type
  // alike; the comparison below shows that neither reached the observer.
  EXPECT_EQ(1, searcher_->onMsgProc(41, 11, 0));  // not a search message: nothing
  EXPECT_EQ(1, searcher_->onMsgProc(2000, 99, 0));
  EXPECT_EQ((std::vector<std::string>{"list {\"result_type\":11}", "error 1024", "car {\"result_type\":20}",
                                      "place {\"名\":1}", "short http://s/1", "addr none", "error 11"}),
            observer_->calls);
}

// A current-city answer reaches the asking searcher's observers for its
// result type 4 and again for the "KMKCurrectCityChanged" that follows it,
// on which every other searcher hands over its own city; an error posts no
// city change.
TEST_F(SearcherTest, ACurrentCityAnswerIsFollowedByTheCityChange) {
  auto second = Searcher::init();
  // The second init has moved last to a new control, while control_ still points to the first; the
  // check guards the rest of the test against mixing them up.
  RecordingControl* secondControl = RecordingControl::last;
  ASSERT_NE(secondControl, control_);
  auto secondObserver = std::make_shared<Observer>();
  second->addObserver(secondObserver);
  CVBundle a, b;
  a.SetString(K("name"), CVString("A"));
  b.SetString(K("name"), CVString("B"));
  control_->results[4] = a;
  secondControl->results[4] = b;
  std::vector<std::string> seen;
  auto center = KMKNotificationCenter::sharedInstance().defaultCenter();
  // The handlers write to the local list by reference, so both are removed before the test ends.
  auto o1 = center->addObserverForName(kKMKNotificationSearchEngine, nullptr,
                                       [&](const platform::foundation::Notification&) { seen.push_back("engine"); });
  auto o2 = center->addObserverForName(kKMKCurrectCityChanged, nullptr, [&](const platform::foundation::Notification& n) {
    seen.push_back(n.sender ? "city changed with an object" : "city changed");
  });
  Post(4, 0);
  EXPECT_EQ((std::vector<std::string>{"engine", "city changed"}), seen);
  EXPECT_EQ((std::vector<std::string>{"city {\"name\":\"A\"}", "city {\"name\":\"A\"}"}), observer_->calls);
  EXPECT_EQ((std::vector<std::string>{"city {\"name\":\"B\"}"}), secondObserver->calls);
  seen.clear();
  Post(4, 8);
  EXPECT_EQ((std::vector<std::string>{"engine"}), seen);
  EXPECT_EQ("error 8", observer_->calls.back());
  Post(11, 0);
  // The list was not cleared after the error, so one entry belongs to that post and one to type
  // 11, which posts no city change.
  EXPECT_EQ((std::vector<std::string>{"engine", "engine"}), seen);
  center->removeObserver(o1);
  center->removeObserver(o2);
  second->removeObserver(secondObserver);
}

TEST_F(SearcherTest, ObserversAddedTwiceAndChangedDuringDelivery) {
  // SetUp has already added this observer, so it is now listed twice.
  searcher_->addObserver(observer_);
  auto late = std::make_shared<Observer>();
  observer_->onCall = [&] {
    searcher_->addObserver(late);
    searcher_->removeObserver(observer_);
  };
  // The delivery works on the list as it was when it began. The observer gets both of its calls,
  // and each call adds the late one, which hears nothing yet. At the next post the late one is
  // listed twice and the first observer no longer at all.
  Post(11, 8);
  EXPECT_EQ(2u, observer_->calls.size());  // listed twice: both calls of this delivery
  EXPECT_TRUE(late->calls.empty());
  Post(11, 8);
  EXPECT_EQ(2u, observer_->calls.size());
  EXPECT_EQ(2u, late->calls.size());  // added twice meanwhile
}

// The shared observer takes 2000 (later observers never see it) and lets
// every other message pass; it lives exactly while some searcher lives.
TEST_F(SearcherTest, SharedObserverTakesOnly2000AndGoesWithTheLastSearcher) {
  ASSERT_TRUE(KMSearchEngine::Exists());
  int posted = 0;
  auto seen = KMKNotificationCenter::sharedInstance().defaultCenter()->addObserverForName(
      kKMKNotificationSearchEngine, nullptr, [&](const platform::foundation::Notification&) { ++posted; });
  // Calling Update directly shows the return value of 0 for a message that is not 2000.
  EXPECT_EQ(0, KMSearchEngine::GetInstance()->Update(control_, 2001, 11, 0));
  EXPECT_EQ(0, posted);
  // SetUp's searcher has already attached the shared observer, so both logs come after it. The one
  // for 2000 stays empty because that message was taken before its turn; the one for 2001 gets its
  // entry.
  MessageLog later(2000), other(2001);  // attached after the shared observer
  Post(11, 0);
  _kestu_vi::CVMsg::PostMessage(2001, 11, 0, control_);
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(1, posted);
  EXPECT_TRUE(later.entries.empty());
  EXPECT_EQ(1u, other.entries.size());
  KMKNotificationCenter::sharedInstance().defaultCenter()->removeObserver(seen);
  // The second searcher is made before the first goes, so the count of live ones does not touch
  // zero until the last reset.
  auto second = Searcher::init();
  searcher_.reset();
  EXPECT_TRUE(KMSearchEngine::Exists());
  second.reset();
  EXPECT_FALSE(KMSearchEngine::Exists());
}

TEST(SearcherTileKeysTest, Keys) {
  // At level 18 a tile is 256 units wide and the far edge counts: 512 / 256 = 2, so both axes run
  // from 0 to 2 and give nine keys, x before y.
  EXPECT_EQ((std::vector<std::string>{"0_0", "0_1", "0_2", "1_0", "1_1", "1_2", "2_0", "2_1", "2_2"}),
            Searcher::calculatePOIBkgURLArray(KMRect{0, 512, 512, 0}, 18));
  // Negative coordinates are rounded down, not towards zero: x from -300 to -100 gives tiles -2
  // and -1, and y from -100 to 100 gives -1 and 0.
  EXPECT_EQ((std::vector<std::string>{"-2_-1", "-2_0", "-1_-1", "-1_0"}),
            Searcher::calculatePOIBkgURLArray(KMRect{-300, -100, 100, -100}, 18));
  EXPECT_TRUE(Searcher::calculatePOIBkgURLArray(KMRect{0, 512, 512, 0}, 60).empty());
  // -1 stands for no text at all, 0 for text that yields no type, and otherwise the result_type
  // itself is returned.
  EXPECT_EQ(-1, Searcher::checkJson(std::nullopt));
  EXPECT_EQ(-1, Searcher::checkJson(std::string()));
  EXPECT_EQ(0, Searcher::checkJson(std::string("not json")));
  EXPECT_EQ(14, Searcher::checkJson(std::string("{\"result_type\":14}")));
}

// Real controls on the peer.
class SearcherPeerTest : public SearchEnv {};

TEST_F(SearcherPeerTest, TwoSearchersEachGetTheirOwnResults) {
  auto first = Searcher::init();
  auto second = Searcher::init();
  auto a = std::make_shared<Observer>(), b = std::make_shared<Observer>();
  first->addObserver(a);
  second->addObserver(b);
  ASSERT_TRUE(first->reverseGEOCodingSearch(KMPoint{12958160.7, 4825907.2}));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !a->calls.empty(); }));
  // Position 0 means that the first call starts with the reverse geocoding prefix and a JSON
  // object, so an error would fail here.
  EXPECT_EQ(0u, a->calls[0].find("rgc {"));
  EXPECT_NE(std::string::npos, a->calls[0].find("北京市东城区东长安街1号"));
  // Both searchers listen to the same message; the second stays silent because the sender is not
  // its own control.
  EXPECT_TRUE(b->calls.empty());
  // Dropping the first searcher must leave the second able to send its request and the live count
  // at one.
  first.reset();
  EXPECT_EQ(1, Searcher::LiveCount());
  ASSERT_TRUE(second->areaSearchWithKey("咖啡", 131, 10, 0, KMRect{1, 3, 4, 2}, nullptr));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return peer_->requests("MAP_SEARCH_HOST").size() == 1; }));
  // The default rank from the bundle's extparams has become a parameter of the URL that the peer
  // received.
  EXPECT_NE(std::string::npos, peer_->requests("MAP_SEARCH_HOST")[0].target.find("&center_rank=2"));
  second.reset();
  EXPECT_EQ(0, Searcher::LiveCount());
}

}  // namespace
}  // namespace fqtest
