// The search control against the peer's search module: the exact URL of
// every builder, the result caches, superseded answers, type substitutes
// and the error code of each kind of failed answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/map/engine/app/map/search/search_fixture.h"

namespace fqtest {
namespace {

// The keyword as the URL builders must write it: the UTF-8 bytes of two characters, three each,
// percent-encoded.
const std::string kCoffee = "%E5%92%96%E5%95%A1";  // 咖啡

// SetUp gives each test a new control and a new log. The log also receives messages of other
// controls, which is why Mine filters by sender. Await counts from the start of the test, not from
// the previous call, so a test numbers its messages 1, 2, 3 as it goes.
class ControlTest : public SearchEnv {
 protected:
  void SetUp() override {
    SearchEnv::SetUp();
    // The log is there before the control, so none of the control's messages can be missed;
    // TearDown goes in the opposite order.
    log_ = std::make_unique<MessageLog>();
    control_ = NewControl();
    ASSERT_NE(nullptr, control_);
  }
  void TearDown() override {
    // A test that releases the control itself sets control_ to null, which prevents a second
    // release here.
    if (control_) control_->Release();
    log_.reset();
    SearchEnv::TearDown();
  }
  // Runs until the control's n-th message and answers it.
  MessageLog::Entry Await(size_t n = 1) {
    // More than n messages also satisfy the wait, so a test that must rule out extra messages has
    // to check Mine itself.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return Mine().size() >= n; }, 8000));
    auto mine = Mine();
    // After a timeout this returns a null entry instead of reading past the end; the caller's
    // check of w then fails on 0.
    return mine.size() >= n ? mine[n - 1] : MessageLog::Entry{nullptr, 0, 0};
  }
  std::vector<MessageLog::Entry> Mine() {
    std::vector<MessageLog::Entry> out;
    for (auto& e : log_->entries)
      if (e.sender == control_) out.push_back(e);
    return out;
  }
  // A complete city request. The id is set as a double yet goes out as c=131, and the fifth number
  // of the bounds is the level, seen in the URL as l=12.
  CVBundle CityRequest(const std::string& keyword) {
    CVBundle b;
    b.SetString(CVString("keyword"), W(keyword));
    b.SetDouble(CVString("cityid"), 131);
    b.SetInt(CVString("pagenum"), 1);
    b.SetInt(CVString("count"), 10);
    b.SetBundle(CVString("mapbound"), Rect(1, 2, 3, 4, 12));
    return b;
  }
  // One end of a route, or a waypoint. The type decides what is sent, as the URLs in RouteUrls
  // show: type 1 sends keyword and xy, type 2 uid and keyword, type 0 nothing but the type. Empty
  // texts are left out, and type 3 is refused.
  static CVBundle NodeBundle(int type, const std::string& keyword, const std::string& uid, double x, double y) {
    CVBundle n;
    n.SetInt(CVString("type"), type);
    n.SetString(CVString("keyword"), W(keyword));
    n.SetString(CVString("uid"), W(uid));
    n.SetDouble(CVString("x"), x);
    n.SetDouble(CVString("y"), y);
    return n;
  }

  std::unique_ptr<MessageLog> log_;
  CSearchInterface* control_ = nullptr;
};

TEST_F(ControlTest, PlaceSearchUrls) {
  CVBundle city = CityRequest("咖啡");
  CVBundle ext;
  // Key and value both need escaping and come out as a%20b=c%26d; a raw & would start another
  // parameter.
  ext.SetString(W("a b"), W("c&d"));
  city.SetBundle(CVString("extparams"), ext);
  ASSERT_EQ(1, control_->City(city));
  // Waiting for each answer before the next request fixes the order in which the server sees them
  // and keeps a later search from superseding an earlier one.
  EXPECT_EQ(11u, Await(1).w);

  CVBundle area;
  area.SetString(CVString("keyword"), W("咖啡"));
  // 100.7 is cut to 100. No mapbound is given here, so the expected URL repeats the mbr as b, with
  // l=12.
  area.SetBundle(CVString("mbr"), Rect(100.7, 200, 300, 400));
  CVBundle loc;
  loc.SetDouble(CVString("loc_x"), 5.5);
  loc.SetDouble(CVString("loc_y"), 6);
  area.SetBundle(CVString("location"), loc);
  ASSERT_EQ(1, control_->Area(area));
  EXPECT_EQ(21u, Await(2).w);

  CVBundle bound = area;
  bound.Remove(CVString("location"));
  // With a mapbound of its own, b and l follow that one, (1,2;3,4) and 15, while ar still comes
  // from the mbr. Without a location the request goes out as qt=bd instead of bd2.
  bound.SetBundle(CVString("mapbound"), Rect(1, 2, 3, 4, 15));
  ASSERT_EQ(1, control_->Bound(bound));
  EXPECT_EQ(21u, Await(3).w);

  CVBundle multi;
  multi.SetString(CVString("keyword"), W("银行$超市"));
  multi.SetInt(CVString("count"), 5);
  // key_num goes out as wdn. Both keywords travel in one wd, with the $ between them escaped as
  // %24.
  multi.SetInt(CVString("key_num"), 2);
  multi.SetBundle(CVString("mbr"), Rect(1, 2, 3, 4));
  ASSERT_EQ(1, control_->MultiKey(multi));
  // This search is bounded by an mbr like the two before it, yet its answer is of type 11, not 21.
  EXPECT_EQ(11u, Await(4).w);

  std::string c = Common();
  EXPECT_EQ((std::vector<std::string>{
                "/?qt=con&c=131&l=12&b=(1,2;3,4)&ie=utf-8&pn=1&rn=10&lc=0&oue=0&wd=" + kCoffee + "&a%20b=c%26d" + c,
                "/?qt=bd2&ie=utf-8&pn=0&rn=0&oue=0&ar=(100,200;300,400)&wd=" + kCoffee +
                    "&b=(100,200;300,400)&l=12&loc=(5,6)" + c,
                "/?qt=bd&ie=utf-8&pn=0&rn=0&oue=0&ar=(100,200;300,400)&wd=" + kCoffee + "&l=15&b=(1,2;3,4)" + c,
                "/?qt=bda&ie=utf-8&pn=0&rn=5&oue=0&ar=(1,2;3,4)&b=(1,2;3,4)&l=12&wdn=2&wd=%E9%93%B6%E8%A1%8C%24%E8%B6%85%E5%B8%82" + c,
            }),
            Targets("MAP_SEARCH_HOST"));
}

TEST_F(ControlTest, CityIdCasesAndRefusals) {
  CVBundle named = CityRequest("咖啡");
  // The city may also be given as text; a name goes out percent-encoded in the same c parameter
  // that carried the number.
  named.SetString(CVString("cityid"), W("北京 市"));
  // Without bounds, ie follows c directly, which the prefix compared below depends on.
  named.Remove(CVString("mapbound"));
  ASSERT_EQ(1, control_->City(named));
  Await(1);
  // A position of 0 means that the URL starts with this text; what follows is not checked here.
  EXPECT_EQ(0u, Targets("MAP_SEARCH_HOST")[0].find("/?qt=con&c=%E5%8C%97%E4%BA%AC%20%E5%B8%82&ie=utf-8"));
  CVBundle negative = CityRequest("x");
  negative.SetInt(CVString("count"), -1);
  // A refusal shows in the return value 0. A negative count, an empty keyword and an area search
  // without an mbr are each refused.
  EXPECT_EQ(0, control_->City(negative));
  CVBundle empty = CityRequest("");
  EXPECT_EQ(0, control_->City(empty));
  CVBundle noMbr;
  noMbr.SetString(CVString("keyword"), W("x"));
  EXPECT_EQ(0, control_->Area(noMbr));
  ASSERT_TRUE(WaitRequests("MAP_SEARCH_HOST", 1));
  // The single request is the first search. Running on for a moment gives a refused one the chance
  // to turn up before the count is checked.
  RunLoop::main().runFor(20);
  EXPECT_EQ(1u, peer_->requests("MAP_SEARCH_HOST").size());
}

TEST_F(ControlTest, RouteUrls) {
  CVBundle bus;
  // Strategies are translated, not passed on: 6 becomes sy=4 for transit, and -1 below becomes
  // sy=3 for driving.
  bus.SetInt(CVString("strategy"), 6);
  bus.SetString(CVString("cityid"), CVString("131"));
  bus.SetBundle(CVString("mapbound"), Rect(1, 2, 3, 4, 12));  // not sent with a city
  bus.SetBundle(CVString("start"), NodeBundle(1, "A B", "", 12.7, 34));
  bus.SetBundle(CVString("end"), NodeBundle(2, "终点", "u 1", 0, 0));
  ASSERT_EQ(1, control_->Bus(bus));
  EXPECT_EQ(14u, Await(1).w);

  CVBundle car;
  car.SetInt(CVString("strategy"), -1);
  car.SetBundle(CVString("mapbound"), Rect(100, 200, 300, 400, 11));
  car.SetString(CVString("st_cityid"), W("北京"));
  car.SetString(CVString("en_cityid"), CVString("131"));
  car.SetBundle(CVString("start"), NodeBundle(0, "", "", 9, 9));
  car.SetBundle(CVString("end"), NodeBundle(1, "", "", 5, 6));
  _kestu_vi::CVArray<CVBundle, CVBundle&> wps;
  CVBundle w1 = NodeBundle(1, "", "", 1, 2), w2 = NodeBundle(2, "站", "", 0, 0);
  // The first waypoint has no city, so wpc holds just 132, while wp lists both waypoints, joined
  // by |.
  w2.SetString(CVString("wp_cityid"), CVString("132"));
  wps.Add(w1);
  wps.Add(w2);
  car.SetBundleArray(CVString("waypoints"), wps);
  CVBundle its;
  // These two are expected after the fixed route parameters, as route_traffic=1 and tick=99.
  its.SetInt(CVString("traffic"), 1);
  its.SetInt(CVString("tick"), 99);
  car.SetBundle(CVString("itsroute"), its);
  CVBundle ext;
  // An empty value drops the whole parameter: the expected driving URL has no trace of this key.
  ext.SetString(CVString("empty"), CVString());
  car.SetBundle(CVString("extparams"), ext);
  ASSERT_EQ(1, control_->Car(car));
  EXPECT_EQ(20u, Await(2).w);

  CVBundle walk;
  walk.SetString(CVString("cityid"), CVString("131"));
  walk.SetBundle(CVString("start"), NodeBundle(1, "", "", 1, 2));
  walk.SetBundle(CVString("end"), NodeBundle(1, "", "", 3, 4));
  ASSERT_EQ(1, control_->Walk(walk));
  EXPECT_EQ(31u, Await(3).w);

  CVBundle bad = walk;
  // The refused node type also sends nothing, as the list of exactly three URLs below shows.
  bad.SetBundle(CVString("start"), NodeBundle(3, "", "", 1, 2));
  EXPECT_EQ(0, control_->Walk(bad));

  const std::string tail = "&ie=utf-8&oue=0&lrn=20&version=3";
  std::string c = Common();
  EXPECT_EQ((std::vector<std::string>{
                "/?qt=bus&sy=4&sn={\"type\":1,\"keyword\":\"A%20B\",\"xy\":\"12,34\"}&en={\"type\":2,\"uid\":\"u%201\","
                "\"keyword\":\"%E7%BB%88%E7%82%B9\"}&c=131&f=[0,2,4,7,5,8,9,10,11]" + tail + c,
                "/?qt=car&sy=3&sn={\"type\":0}&en={\"type\":1,\"xy\":\"5,6\"}&l=11&b=(100,200;300,400)"
                "&sc=%E5%8C%97%E4%BA%AC&ec=131&wp={\"type\":1,\"xy\":\"1,2\"}|{\"type\":2,\"keyword\":\"%E7%AB%99\"}"
                "&wpc=132" + tail + "&route_traffic=1&tick=99" + c,
                "/?qt=walk2&sn={\"type\":1,\"xy\":\"1,2\"}&en={\"type\":1,\"xy\":\"3,4\"}&c=131" + tail + c,
            }),
            Targets("MAP_SEARCH_HOST"));
}

TEST_F(ControlTest, SuggestionGeocodeDetailAndShareUrls) {
  CVBundle su;
  su.SetString(CVString("keyword"), W("咖啡"));
  su.SetString(CVString("cityid"), CVString("131"));
  su.SetBundle(CVString("mapbound"), Rect(1, 2, 3, 4, 12));
  CVBundle ext;
  ext.SetString(CVString("loc"), CVString("(1,2)"));
  su.SetBundle(CVString("extparams"), ext);
  // The next four requests go out without waiting for one another, as they are of different kinds
  // and do not supersede each other. Await(4) then waits for the whole group, whatever the order
  // of the answers.
  ASSERT_EQ(1, control_->Suggestion(su));
  ASSERT_EQ(1, control_->Geocode(W("东直门大街1号"), W("北京")));
  ASSERT_EQ(1, control_->ReverseGeocode(12958160, -4825907, CVBundle()));
  ASSERT_EQ(1, control_->PoiDetail(CVString("a1b2c3")));
  Await(4);
  // This goes to the same host as the geocoding request. Starting it after the first four answers
  // makes search[0] the geocoding and search[1] the bus line.
  ASSERT_EQ(1, control_->BusLineDetail(CVString("131"), CVString("line2"), nullptr));
  Await(5);
  // The coordinates are cut, not rounded: 1295.9 and 4830.2 give geo=1295|4830.
  ASSERT_EQ(1, control_->RgcShareUrl(1295.9, 4830.2, W("星光"), W("东 直")));
  Await(6);
  ASSERT_EQ(1, control_->PoiDetailShareUrl(CVString("a1b2c3")));
  Await(7);
  // An empty uid is refused, so the short-link host still sees one POST.
  EXPECT_EQ(0, control_->PoiDetailShareUrl(CVString()));

  std::string c = Common();
  EXPECT_EQ(std::vector<std::string>{"/su?wd=" + kCoffee + "&cid=131&type=0&l=12&b=(1,2;3,4)&loc=(1,2)" +
                                     CommonSuggestion()},
            Targets("MAP_SUGGESTION_HOST"));
  auto open = Targets("MAP_OPENAPI_HOST");  // two clients: either may come first
  std::sort(open.begin(), open.end());
  EXPECT_EQ((std::vector<std::string>{"/api?x=12958160&y=-4825907&qt=rgc&bt=0&extf=0" + c,
                                      "/sdkws/place/v2/detail?uid=a1b2c3&token=&output=json&scope=2" + c}),
            open);
  auto search = Targets("MAP_SEARCH_HOST");
  ASSERT_EQ(2u, search.size());
  EXPECT_EQ("/?qt=gc&cn=%E5%8C%97%E4%BA%AC&ie=utf-8&oue=0&wd=%E4%B8%9C%E7%9B%B4%E9%97%A8%E5%A4%A7%E8%A1%971%E5%8F%B7" + c,
            search[0]);
  // The value after t= is not compared; the test checks the text before it and, separately, the
  // common parameters.
  EXPECT_EQ(0u, search[1].find("/?qt=bsl&rt_info=1&ie=utf-8&oue=0&c=131&uid=line2&t="));
  EXPECT_NE(std::string::npos, search[1].find(c));
  EXPECT_EQ(std::vector<std::string>{"/ps?qt=cs&geo=1295|4830&t=%E6%98%9F%E5%85%89&cnt=%E4%B8%9C%20%E7%9B%B4" + c},
            Targets("MAP_SHARE_HOST"));
  auto posts = peer_->requests("MAP_SHORTURL_HOST");
  ASSERT_EQ(1u, posts.size());
  EXPECT_EQ("POST", posts[0].method);
  // The POST target holds nothing but the common parameters; the link to be shortened is read from
  // the request's url parameter below.
  EXPECT_EQ("/" + c, fqpeer::SearchModule::masked(posts[0].target));
  fqpeer::Request post("MAP_SHORTURL_HOST", posts[0]);
  // The shared link names the place only: none of this device's parameters.
  EXPECT_EQ(peer_->baseURL("MAP_MOBILE_MAP_HOST") + "/s?tn=Detail&pid=a1b2c3&smsf=3", post.paramOr("url"));
  // The share answer is kept under type 500, and its url is the short link that the server
  // returned.
  CVBundle* share = control_->GetResult(500);
  ASSERT_NE(nullptr, share);
  EXPECT_EQ(peer_->baseURL("MAP_SHORTURL_HOST") + "/s2", U8(*share->GetString(CVString("url"))));
}

TEST_F(ControlTest, RepeatsComeFromTheSharedCaches) {
  ASSERT_EQ(1, control_->City(CityRequest("咖啡")));
  Await(1);
  ASSERT_EQ(1, control_->PoiDetail(CVString("a1b2c3")));
  Await(2);
  CVBundle su;
  su.SetString(CVString("keyword"), W("咖啡"));
  ASSERT_EQ(1, control_->Suggestion(su));
  Await(3);
  // The peer records an exchange once its answer is written.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return peer_->exchanges().size() == 3; }));
  // From here on an unchanged number of exchanges proves a cache hit: the message still arrives,
  // but no server was asked.
  size_t before = peer_->exchanges().size();
  ASSERT_EQ(1, control_->City(CityRequest("咖啡")));
  EXPECT_EQ(11u, Await(4).w);
  ASSERT_EQ(1, control_->PoiDetail(CVString("a1b2c3")));
  EXPECT_EQ(46u, Await(5).w);
  auto raw = peer_->fixtures().bytes("search", "detail/default.json");
  ASSERT_TRUE(raw);
  EXPECT_EQ(*raw, control_->GetResultText(46));  // kept as the raw UTF-8 answer
  ASSERT_EQ(1, control_->Suggestion(su));
  EXPECT_EQ(506u, Await(6).w);
  EXPECT_EQ(before, peer_->exchanges().size());

  // Another control finds them too; bus lines are never kept.
  CSearchInterface* other = NewControl();
  ASSERT_EQ(1, other->City(CityRequest("咖啡")));
  // Mine would leave this message out, since the other control sent it, so the log is read
  // directly.
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return !log_->entries.empty() && log_->entries.back().sender == other; }));
  EXPECT_EQ(before, peer_->exchanges().size());
  control_->BusLineDetail(CVString("131"), CVString("line2"), nullptr);
  Await(7);
  control_->BusLineDetail(CVString("131"), CVString("line2"), nullptr);
  Await(8);
  // The peer may record the exchanges late, hence the wait. The exact check then expects one
  // exchange for each of the two equal bus line requests.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return peer_->exchanges().size() >= before + 2; }));
  EXPECT_EQ(before + 2, peer_->exchanges().size());
  // One control gone: the caches stay for the other.
  control_->Release();
  control_ = nullptr;
  EXPECT_EQ(1, CSearchControl::LiveCount());
  // The shared cache lives as long as some control does: it is still there with one control left
  // and gone after the last release.
  ASSERT_NE(nullptr, CSearchControl::SharedCache(0));
  size_t n = log_->entries.size();
  ASSERT_EQ(1, other->City(CityRequest("咖啡")));
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return log_->entries.size() > n; }));
  EXPECT_EQ(before + 2, peer_->exchanges().size());
  other->Release();
  EXPECT_EQ(nullptr, CSearchControl::SharedCache(0));
}

// An area search is answered again from the cache; the multi-keyword search
// looks its answer up with the time stamp, so it asks the server each time.
TEST_F(ControlTest, AreaRepeatsComeFromTheCacheAndMultiKeyAlwaysAsks) {
  CVBundle area;
  area.SetString(CVString("keyword"), W("咖啡"));
  area.SetBundle(CVString("mbr"), Rect(100, 200, 300, 400));
  CVBundle multi;
  multi.SetString(CVString("keyword"), W("银行$超市"));
  multi.SetInt(CVString("count"), 5);
  multi.SetInt(CVString("key_num"), 2);
  multi.SetBundle(CVString("mbr"), Rect(1, 2, 3, 4));
  size_t n = 0;
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(1, control_->Area(area));
    EXPECT_EQ(21u, Await(++n).w);
    ASSERT_EQ(1, control_->MultiKey(multi));
    EXPECT_EQ(11u, Await(++n).w);
    // Round 0 needs two exchanges, area and multi-keyword. Round 1 adds just the multi-keyword
    // one, which makes three.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return peer_->exchanges().size() == 2u + round; }));
  }
  auto targets = Targets("MAP_SEARCH_HOST");
  ASSERT_EQ(3u, targets.size());
  // The multi-keyword search goes out as qt=bda and does not match this text, so the count of 1
  // belongs to the area search alone.
  EXPECT_EQ(1, std::count_if(targets.begin(), targets.end(), [](const std::string& t) { return t.find("qt=bd2") != std::string::npos; }));
}

TEST_F(ControlTest, SupersededAnswerIsNeverParsed) {
  // once() holds back the first answer and leaves the second alone. The delay of 400 is longer
  // than the 100 run before the second request and shorter than the 600 run after its answer, so
  // the late answer comes due within the test.
  peer_->fault("MAP_SEARCH_HOST", "/", fqpeer::Fault::delay(400).once());
  ASSERT_EQ(1, control_->City(CityRequest("慢")));
  RunLoop::main().runFor(100);  // the first is at the server, its answer held back
  ASSERT_EQ(1, control_->City(CityRequest("咖啡")));
  EXPECT_EQ(11u, Await(1).w);
  RunLoop::main().runFor(600);
  // A second entry here would mean that the superseded request had produced a message too.
  EXPECT_EQ(1u, Mine().size());
  CVBundle* r = control_->GetResult(11);
  ASSERT_NE(nullptr, r);
  // The stored result must belong to the later request, not to the held-back one.
  EXPECT_EQ("咖啡", U8(*r->GetString(CVString("keyword"))));
}

TEST_F(ControlTest, WholeBodyAndChunkedAnswersGiveOneResult) {
  std::vector<std::string> texts;
  // The faults change how the answer is delivered, not what it says, so the three results must be
  // equal as text.
  for (auto fault : {fqpeer::Fault::gzip(), fqpeer::Fault::chunked(5), fqpeer::Fault::status(200)}) {
    peer_->clearFaults();
    peer_->fault("MAP_SEARCH_HOST", "/", fault);
    // A cached answer would skip the delivery that this round is meant to try.
    control_->ClearCache();
    ASSERT_EQ(1, control_->City(CityRequest("咖啡")));
    // Each round adds one text and one message, so size() + 1 is the number of this round's
    // message.
    Await(texts.size() + 1);
    CVString json;
    control_->GetResult(11)->SerializeToString(json);
    texts.push_back(U8(json));
  }
  EXPECT_EQ(texts[0], texts[1]);
  EXPECT_EQ(texts[0], texts[2]);
  // Three equally empty results would compare equal too; finding a name from the answer rules that
  // out.
  EXPECT_NE(std::string::npos, texts[0].find("星光咖啡"));
}

TEST_F(ControlTest, TypeSubstitutesFollowTheLatestRequest) {
  // A detail answer has no type of its own: 46. A later city answer
  // without a type is not taken for one.
  ASSERT_EQ(1, control_->PoiDetail(CVString("a1b2c3")));
  EXPECT_EQ(46u, Await(1).w);
  module_->put("con", "无类型", R"({"content":[]})");
  ASSERT_EQ(1, control_->City(CityRequest("无类型")));
  auto e = Await(2);
  // A failed city search is reported with w 1, and l holds the error code.
  EXPECT_EQ(1u, e.w);
  EXPECT_EQ(11u, e.l);
  // Suggestions, geocoding and reverse geocoding take their own types.
  module_->put("gc", "", R"({"result":{"error":0},"content":{"cn":"c","wd":"w","coord":{"x":"1","y":"2"}}})");
  module_->put("rgc", "", R"({"result":{"error":2}})");
  CVBundle su;
  su.SetString(CVString("keyword"), W("咖啡"));
  control_->Suggestion(su);
  control_->Geocode(W("a"), W("b"));
  control_->ReverseGeocode(1, 2, CVBundle());
  Await(5);
  std::set<std::pair<unsigned, unsigned>> got;
  // The three answers may come in any order, so entries 2 to 4 are compared as a set. The pair (5,
  // 3) is the reverse geocoding answer with error 2; the other two succeeded under their own
  // types, 506 and 35.
  for (size_t i = 2; i < 5; ++i) got.insert({Mine()[i].w, Mine()[i].l});
  EXPECT_EQ((std::set<std::pair<unsigned, unsigned>>{{506, 0}, {35, 0}, {5, 3}}), got);
  // A type the client does not handle: 11 with the request kind.
  module_->put("gc", "", R"({"result":{"type":11}})");
  control_->Geocode(W("a"), W("b"));
  e = Await(6);
  // For failures w tells the kind of request: 13 for geocoding here, 1 for the city search above.
  EXPECT_EQ(13u, e.w);
  EXPECT_EQ(11u, e.l);
  // Clearing type 35 through the control leaves the geocoding result.
  control_->ClearResult(35);
  // The result from the earlier good answer is still stored, so neither the failed geocoding
  // answer nor ClearResult has removed it.
  EXPECT_EQ(35, control_->GetResult(35)->GetInt(CVString("result_type")));
}

TEST_F(ControlTest, EachFailedAnswerHasItsCode) {
  // One failed answer and the code expected in l. Unreadable text gives 3, an empty body 102 and
  // an answer above kMaxAnswerBytes 101. An answer that can be read but yields no usable result
  // gives 11; the type 12 answer with a list as its content gives 3.
  struct Case {
    const char* what;
    fqpeer::Fault fault;
    unsigned int code;
  } cases[] = {
      {"gateway page", fqpeer::SearchModule::gatewayPage(), 3},
      {"not JSON", fqpeer::SearchModule::nonJson(), 3},
      {"empty body", fqpeer::Fault::replace(fqtest::Reply::code(200)), 102},
      {"oversized", fqpeer::SearchModule::oversized(CSearchControl::kMaxAnswerBytes + 10), 101},
      {"empty list", fqpeer::SearchModule::body(R"({"result":{"type":11},"content":[]})"), 11},
      {"unrouted type", fqpeer::SearchModule::body(R"({"result":{"type":513}})"), 11},
      {"bad type 12", fqpeer::SearchModule::body(R"({"result":{"type":12},"content":[]})"), 3},
  };
  size_t n = 0;
  for (auto& c : cases) {
    peer_->clearFaults();
    peer_->fault("MAP_SEARCH_HOST", "/", c.fault);
    control_->ClearCache();
    ASSERT_EQ(1, control_->City(CityRequest("咖啡")));
    // The cases share one log, so n runs on across them and points to the message of the current
    // case.
    auto e = Await(++n);
    EXPECT_EQ(1u, e.w) << c.what;
    EXPECT_EQ(c.code, e.l) << c.what;
  }
  // Nothing failed is cached: the next request asks the server.
  peer_->clearFaults();
  // Brings the peer's record up to the n failed requests first, so that the final wait for one
  // more proves that the last search really asked the server.
  ASSERT_TRUE(WaitRequests("MAP_SEARCH_HOST", n));
  size_t before = n;
  ASSERT_EQ(1, control_->City(CityRequest("咖啡")));
  EXPECT_EQ(11u, Await(++n).w);
  EXPECT_TRUE(WaitRequests("MAP_SEARCH_HOST", before + 1));
}

TEST_F(ControlTest, DroppedConnectionIsAFailure) {
  peer_->fault("MAP_SEARCH_HOST", "/", fqpeer::Fault::refuse());
  ASSERT_EQ(1, control_->City(CityRequest("咖啡")));
  auto e = Await(1);
  EXPECT_EQ(1u, e.w);
  // A refused connection gives code 2, different from the codes for answers that did arrive but
  // could not be used.
  EXPECT_EQ(2u, e.l);
}

TEST_F(ControlTest, RouteServerErrorsKeepThePreviousRoute) {
  CVBundle walk;
  walk.SetString(CVString("cityid"), CVString("131"));
  walk.SetBundle(CVString("start"), NodeBundle(1, "", "", 1, 2));
  walk.SetBundle(CVString("end"), NodeBundle(1, "", "", 3, 4));
  ASSERT_EQ(1, control_->Walk(walk));
  EXPECT_EQ(31u, Await(1).w);
  // The server's route error is translated: 4 becomes code 14, and 7 further down becomes 11.
  module_->put("car", "", R"({"result":{"type":20,"error":4}})");
  CVBundle car = walk;
  ASSERT_EQ(1, control_->Car(car));
  auto e = Await(2);
  // A failed driving request is reported with w 2, where a city search uses 1.
  EXPECT_EQ(2u, e.w);
  EXPECT_EQ(14u, e.l);
  // Asking for type 20 returns the walking route, type 31: route kinds share one place for their
  // result, and a failed answer leaves what is there.
  EXPECT_EQ(31, control_->GetResult(20)->GetInt(CVString("result_type")));
  module_->put("car", "", R"({"result":{"type":20,"error":7}})");
  walk.SetString(CVString("cityid"), CVString("132"));
  ASSERT_EQ(1, control_->Car(walk));
  EXPECT_EQ(11u, Await(3).l);
}

}  // namespace
}  // namespace fqtest

namespace fqtest {
namespace {

TEST_F(ControlTest, UidsAndExtraValuesAreEncoded) {
  ASSERT_EQ(1, control_->PoiDetail(W("a b&c")));
  Await(1);
  // The same bundle serves as the extra values of the bus line request and as the extparams of the
  // walk, so one value shows the escaping in both.
  CVBundle extra;
  extra.SetString(CVString("k"), W("v&w"));
  ASSERT_EQ(1, control_->BusLineDetail(CVString("131"), W("l 2"), &extra));
  Await(2);
  CVBundle walk;
  walk.SetString(CVString("cityid"), CVString("131"));
  walk.SetBundle(CVString("start"), NodeBundle(1, "", "", 1, 2));
  walk.SetBundle(CVString("end"), NodeBundle(1, "", "", 3, 4));
  walk.SetBundle(CVString("extparams"), extra);
  ASSERT_EQ(1, control_->Walk(walk));
  Await(3);
  ASSERT_EQ(1, control_->PoiDetailShareUrl(W("a b")));
  Await(4);
  EXPECT_EQ(0u, Targets("MAP_OPENAPI_HOST")[0].find("/sdkws/place/v2/detail?uid=a%20b%26c&token="));
  auto search = Targets("MAP_SEARCH_HOST");
  ASSERT_EQ(2u, search.size());
  EXPECT_NE(std::string::npos, search[0].find("&uid=l%202&t="));
  // The parameter that follows is part of the text compared, so a value cut short at a raw & would
  // not pass.
  EXPECT_NE(std::string::npos, search[0].find("&k=v%26w&mb="));
  EXPECT_NE(std::string::npos, search[1].find("&c=131&k=v%26w&ie=utf-8"));
  fqpeer::Request post("MAP_SHORTURL_HOST", peer_->requests("MAP_SHORTURL_HOST")[0]);
  // a%20b is still encoded after the url parameter has been read from the POST, so the uid was
  // escaped inside the link itself.
  EXPECT_EQ(peer_->baseURL("MAP_MOBILE_MAP_HOST") + "/s?tn=Detail&pid=a%20b&smsf=3", post.paramOr("url"));
}

TEST_F(ControlTest, ShareRequestsAnswerWhetherTheyWent) {
  // With this override the request cannot go out. The caller learns that from the returned 0,
  // because no message follows, as the empty list at the end shows.
  platform::foundation::Settings::override("MAP_SHARE_HOST", platform::foundation::Value(std::string()));
  EXPECT_EQ(0, control_->RgcShareUrl(1, 2, W("a"), W("b")));
  platform::foundation::Settings::override("MAP_SHORTURL_HOST", platform::foundation::Value(std::string()));
  EXPECT_EQ(0, control_->PoiDetailShareUrl(W("a")));
  RunLoop::main().runFor(20);
  EXPECT_TRUE(Mine().empty());
}

}  // namespace
}  // namespace fqtest

namespace fqtest {
namespace {

TEST_F(ControlTest, RequestsRightAfterARouteOrACacheHitGoOut) {
  CVBundle walk;
  walk.SetString(CVString("cityid"), CVString("131"));
  walk.SetBundle(CVString("start"), NodeBundle(1, "", "", 1, 2));
  walk.SetBundle(CVString("end"), NodeBundle(1, "", "", 3, 4));
  // Puts the answer into the cache for the hits in the loop below.
  ASSERT_EQ(1, control_->City(CityRequest("咖啡")));
  Await(1);
  for (int round = 0; round < 5; ++round) {
    size_t n = Mine().size();
    ASSERT_EQ(1, control_->Walk(walk));  // drops a pending suggestion
    CVBundle su;
    // The round number makes this keyword new, so the suggestion must go to the server and cannot
    // hide behind a cached answer.
    su.SetString(CVString("keyword"), W("咖啡" + std::to_string(round)));
    ASSERT_EQ(1, control_->Suggestion(su));
    // Waits for the walk and the suggestion together, in whichever order they arrive. A suggestion
    // dropped along with the pending ones would leave this waiting until it fails.
    Await(n + 2);
    ASSERT_EQ(1, control_->City(CityRequest("咖啡")));  // from the cache, at once
    EXPECT_EQ(11u, Await(n + 3).w);
    // Sent right after a cache hit and with a new keyword, this must still reach the server and
    // bring its own answer.
    ASSERT_EQ(1, control_->City(CityRequest("咖啡" + std::to_string(round))));
    EXPECT_EQ(11u, Await(n + 4).w);
  }
  std::set<unsigned> kinds;
  for (auto& e : Mine()) kinds.insert(e.w);
  // A failed search would add another kind, such as 1 for a city request. After 1 + 5 * 4 = 21
  // answers just the three successful kinds may be there.
  EXPECT_EQ((std::set<unsigned>{11, 31, 506}), kinds);
}

}  // namespace
}  // namespace fqtest
