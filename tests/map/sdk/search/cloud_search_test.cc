// The cloud table search: the URLs its options build (limits and
// encoding), the URLs the peer's cloud host receives, results, page counts
// and custom fields, and the cloud error codes, for every service with a
// delegate.
#include "tests/map/sdk/search/route_test_support.h"

#include "platform/foundation/settings.h"

namespace routetest {
namespace {

using platform::foundation::Settings;

// Records list and detail answers apart, each with the kind and code it came with. The two flags
// decide which operation the delegate claims to implement, so a test can switch one off and see
// that its answers stop.
class CloudDelegate : public KMKCloudSearchDelegate {
 public:
  bool takesList = true, takesDetail = true;
  struct ListCall {
    // Absent for a failure, which keeps it distinct from an answer whose vector is empty.
    std::optional<std::vector<std::shared_ptr<KMKCloudPOIList>>> lists;
    int type, code;
  };
  struct DetailCall {
    std::shared_ptr<KMKCloudPOIInfo> info;
    int type, code;
  };
  std::vector<ListCall> lists;
  std::vector<DetailCall> details;
  // Any operation other than the list result is answered with the detail flag.
  bool responds(Operation op) const override {
    return op == Operation::GetCloudPoiResult ? takesList : takesDetail;
  }
  void onGetCloudPoiResult_searchType_errorCode(
      const std::optional<std::vector<std::shared_ptr<KMKCloudPOIList>>>& l, int type, int code) override {
    lists.push_back({l, type, code});
  }
  void onGetCloudPoiDetailResult_searchType_errorCode(const std::shared_ptr<KMKCloudPOIInfo>& info, int type,
                                                      int code) override {
    details.push_back({info, type, code});
  }
  // Counts both kinds together, so a wait need not know whether a list or a detail will come.
  size_t calls() const { return lists.size() + details.size(); }
};

// Builds the smallest option that passes the checks: key, table and, for kinds derived from
// KMKCloudSearchInfo, a keyword. The constexpr branch drops the keyword assignment for the detail
// kind, which is not derived from it.
template <class O>
O Option(const std::string& keyword = "书店") {
  O o;
  o.ak = Settings::stringForKey("MAP_CLOUD_AK");
  o.geoTableId = 1001;
  if constexpr (std::is_base_of_v<KMKCloudSearchInfo, O>) o.keyword = keyword;
  return o;
}

// Two services with a delegate each share one cloud searcher. With both listening, a test can show
// not only that an answer arrives but that the other service does not get it.
class CloudSearchTest : public searchtest::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    a_ = std::make_shared<KMKCloudSearch>();
    b_ = std::make_shared<KMKCloudSearch>();
    da_ = std::make_shared<CloudDelegate>();
    db_ = std::make_shared<CloudDelegate>();
    a_->setDelegate(da_);
    a_->setDelegate(da_);  // the same delegate again registers nothing more
    b_->setDelegate(db_);
  }
  void TearDown() override {
    // A nil delegate takes a service off the searcher's list. Both must leave it, because the
    // searcher is reached through a shared instance and would otherwise go on reporting to them.
    a_->setDelegate(nullptr);
    b_->setDelegate(nullptr);
    ServiceTest::TearDown();
  }
  // The number is the total since the start of the test, over lists, details and errors injected
  // by hand, not the number of answers to the last request. It watches the first service only;
  // tests wait on db_ directly for the second.
  bool Answered(size_t n) {
    return WaitFor([&] { return da_->calls() >= n; });
  }
  std::string Host() { return peer_->baseURL("MAP_CLOUD_SEARCH_HOST"); }

  std::shared_ptr<KMKCloudSearch> a_, b_;
  std::shared_ptr<CloudDelegate> da_, db_;
};

TEST_F(CloudSearchTest, UrlsOfEveryKindAndTheirLimits) {
  const std::string ak = Settings::stringForKey("MAP_CLOUD_AK");
  // Expected URLs are put together from these pieces. Each of the keyword's two characters is
  // three UTF-8 bytes and so three percent escapes, which makes the order of parameters and the
  // encoding both part of the comparison.
  const std::string base = "?ak=" + ak + "&geotable_id=1001";
  const std::string q = base + "&q=%E4%B9%A6%E5%BA%97&page_index=0&page_size=10";
  auto local = Option<KMKCloudLocalSearchInfo>();
  auto nearby = Option<KMKCloudNearbySearchInfo>();
  auto bound = Option<KMKCloudBoundSearchInfo>();
  auto detail = Option<KMKCloudDetailSearchInfo>();
  detail.uid = "42";
  // Takes the option by value: each case changes its own copy, and the defaults stay as they were
  // for the cases after it.
  auto with = [](auto o, auto change) {
    change(o);
    return o.getUrlString();
  };
  using L = KMKCloudLocalSearchInfo;
  using N = KMKCloudNearbySearchInfo;
  // Values out of range fall into two groups. A bad key, table, keyword or uid gives no URL at
  // all: 45 letters of keyword pass, 46 give nullopt. A bad sn, region, page size, page index or
  // radius is only left out: an sn of 51 gives the same URL as none. Zero is a valid radius and -1
  // is not. In the "ak 50" case, substr skips the four characters of "?ak=" and the old key, so
  // the rest starts at "&geotable_id".
  struct Case {
    const char* what;
    std::optional<std::string> got, want;
  } cases[] = {
      {"local defaults", local.getUrlString(), Host() + "/geosearch/v2/local" + q},
      {"nearby defaults", nearby.getUrlString(), Host() + "/geosearch/v2/nearby" + q + "&radius=1000"},
      {"bound defaults", bound.getUrlString(), Host() + "/geosearch/v2/bound" + q},
      {"detail", detail.getUrlString(), Host() + "/geosearch/v2/detail/42" + base},
      {"base query", KMKBaseCloudSearchInfo(Option<KMKCloudDetailSearchInfo>()).getUrlString(), base},
      {"keyword 45", with(local, [](L& o) { o.keyword = std::string(45, 'k'); }),
       Host() + "/geosearch/v2/local" + base + "&q=" + std::string(45, 'k') + "&page_index=0&page_size=10"},
      {"keyword 46", with(local, [](L& o) { o.keyword = std::string(46, 'k'); }), std::nullopt},
      {"no keyword", with(local, [](L& o) { o.keyword = ""; }), std::nullopt},
      {"ak 50", with(local, [](L& o) { o.ak = std::string(50, 'a'); }),
       Host() + "/geosearch/v2/local?ak=" + std::string(50, 'a') + q.substr(4 + ak.size())},
      {"ak 51", with(local, [](L& o) { o.ak = std::string(51, 'a'); }), std::nullopt},
      {"table 0", with(local, [](L& o) { o.geoTableId = 0; }), std::nullopt},
      {"sn 50", with(detail, [](KMKCloudDetailSearchInfo& o) { o.sn = std::string(50, 's'); }),
       Host() + "/geosearch/v2/detail/42" + base + "&sn=" + std::string(50, 's')},
      {"sn 51", with(detail, [](KMKCloudDetailSearchInfo& o) { o.sn = std::string(51, 's'); }),
       Host() + "/geosearch/v2/detail/42" + base},
      {"region 25", with(local, [](L& o) { o.region = std::string(25, 'r'); }),
       Host() + "/geosearch/v2/local" + q + "&region=" + std::string(25, 'r')},
      {"region 26", with(local, [](L& o) { o.region = std::string(26, 'r'); }), Host() + "/geosearch/v2/local" + q},
      {"page size 50", with(local, [](L& o) { o.pageSize = 50, o.pageIndex = 2; }),
       Host() + "/geosearch/v2/local" + base + "&q=%E4%B9%A6%E5%BA%97&page_index=2&page_size=50"},
      {"page size 51", with(local, [](L& o) { o.pageSize = 51, o.pageIndex = -1; }),
       Host() + "/geosearch/v2/local" + base + "&q=%E4%B9%A6%E5%BA%97"},
      {"page size -1", with(local, [](L& o) { o.pageSize = -1; }),
       Host() + "/geosearch/v2/local" + base + "&q=%E4%B9%A6%E5%BA%97&page_index=0"},
      {"radius 0", with(nearby, [](N& o) { o.radius = 0, o.location = "116.40,39.91"; }),
       Host() + "/geosearch/v2/nearby" + q + "&location=116.40,39.91&radius=0"},
      {"radius -1", with(nearby, [](N& o) { o.radius = -1; }), Host() + "/geosearch/v2/nearby" + q},
      {"encoded values", with(local, [](L& o) { o.keyword = "a&b=c 中#?"; o.tags = "书店 咖啡"; o.filter = "price:10,20|x"; }),
       Host() + "/geosearch/v2/local" + base +
           "&q=a%26b%3Dc%20%E4%B8%AD%23%3F&tags=%E4%B9%A6%E5%BA%97%20%E5%92%96%E5%95%A1&filter=price:10,20|x"
           "&page_index=0&page_size=10"},
      {"uid with a slash", with(detail, [](KMKCloudDetailSearchInfo& o) { o.uid = "1/2?x"; }),
       Host() + "/geosearch/v2/detail/1%2F2%3Fx" + base},
      {"no uid", with(detail, [](KMKCloudDetailSearchInfo& o) { o.uid = ""; }), std::nullopt},
  };
  // The URLs were built while the table was filled, so the host overrides further down cannot
  // affect them.
  for (const Case& c : cases) EXPECT_EQ(c.want, c.got) << c.what;
  // The scheme and host are the setting's.
  Settings::override("MAP_CLOUD_SEARCH_HOST", platform::foundation::Value("https://cloud.example/"));
  // The option is the same object as before, so the host is read at each call and not when the
  // option is made. The setting's closing slash must not double the one that starts the path.
  EXPECT_EQ("https://cloud.example/geosearch/v2/detail/42" + base, detail.getUrlString());
  Settings::override("MAP_CLOUD_SEARCH_HOST", platform::foundation::Value(""));
  // Without a host there is no URL, rather than a bare path.
  EXPECT_EQ(std::nullopt, detail.getUrlString());
  // Puts the peer's address back, since the override would otherwise stay in the settings.
  Settings::override("MAP_CLOUD_SEARCH_HOST", platform::foundation::Value(Host()));
}

TEST_F(CloudSearchTest, RequestsThePeerReceivesAndKindsKeptOnARefusal) {
  auto local = Option<KMKCloudLocalSearchInfo>();
  local.pageSize = 51;
  local.ak = "";
  // The empty key causes the refusal, yet the page size and the search kind have been stored by
  // then. The two checks that follow rest on this: the shared size reads 51, and the engine error
  // is reported as a list failure of type 1.
  EXPECT_FALSE(a_->localSearchWithSearchInfo(&local));
  EXPECT_EQ(51, KMKCloudSearch::sharedPageSize());  // kept on a refusal
  CloudSearcher::getCloudSearchInstance()->onHandleExceptionMsg(14);
  ASSERT_EQ(1u, da_->lists.size());
  EXPECT_EQ(1, da_->lists[0].type);
  EXPECT_EQ(4, da_->lists[0].code);
  EXPECT_TRUE(db_->lists.empty() && db_->details.empty());  // b started nothing
  auto detail = Option<KMKCloudDetailSearchInfo>();
  detail.uid = "42";
  ASSERT_TRUE(b_->detailSearchWithSearchInfo(&detail));
  // The page size is one static value for all services, so the second service's detail search
  // replaces the 51 left by the first with 1.
  EXPECT_EQ(1, KMKCloudSearch::sharedPageSize());
  ASSERT_TRUE(WaitFor([&] { return db_->calls() >= 1; }));
  // The one call is the injected error from above.
  EXPECT_EQ(1u, da_->calls());  // b's answer is b's alone
  auto nearby = Option<KMKCloudNearbySearchInfo>("咖 啡&");
  ASSERT_TRUE(a_->nearbySearchWithSearchInfo(&nearby));
  // Two calls: the injected error and this answer.
  ASSERT_TRUE(Answered(2));
  // The refused local search never reached the peer, so two targets remain. Their order is fixed
  // because the detail answer was awaited before the nearby search was sent.
  auto targets = Targets("MAP_CLOUD_SEARCH_HOST");
  ASSERT_EQ(2u, targets.size());
  const std::string ak = Settings::stringForKey("MAP_CLOUD_AK");
  // The received target ends with the parameters from Common(), which the URLs built by
  // getUrlString do not carry.
  EXPECT_EQ("/geosearch/v2/detail/42?ak=" + ak + "&geotable_id=1001" + Common(), targets[0]);
  EXPECT_EQ("/geosearch/v2/nearby?ak=" + ak + "&geotable_id=1001&q=%E5%92%96%20%E5%95%A1%26" +
                "&page_index=0&page_size=10&radius=1000" + Common(),
            targets[1]);
  EXPECT_EQ(10, [] { KMKCloudSearch fresh; return KMKCloudSearch::sharedPageSize(); }());
}

TEST_F(CloudSearchTest, ListResultsPagesAndCustomFields) {
  auto local = Option<KMKCloudLocalSearchInfo>();
  ASSERT_TRUE(a_->localSearchWithSearchInfo(&local));
  ASSERT_TRUE(Answered(1));
  EXPECT_TRUE(db_->lists.empty()) << "the answer belongs to the service that asked";
  const auto& got = da_->lists.at(0);
  ASSERT_EQ(0, got.code);
  EXPECT_EQ(1, got.type);
  // The answer's single list object comes wrapped in a vector, so tests step through index 0
  // before reaching the entries.
  ASSERT_EQ(1u, got.lists->size());
  const KMKCloudPOIList& list = *(*got.lists)[0];
  EXPECT_EQ(23, list.total);
  EXPECT_EQ(3, list.size);
  EXPECT_EQ(3, list.pageNum);  // 23 by 10
  ASSERT_EQ(3u, list.POIs.size());
  const KMKCloudPOIInfo& first = *list.POIs[0];
  EXPECT_EQ(2001, first.uid);
  EXPECT_EQ("万圣书园", first.title);
  EXPECT_EQ("海淀区", first.district);
  EXPECT_FLOAT_EQ(39.993f, first.latitude);
  EXPECT_FLOAT_EQ(116.336f, first.longitude);
  EXPECT_FLOAT_EQ(12.0f, first.distance);
  EXPECT_EQ(1798000100, first.modifytime);
  EXPECT_EQ(2u, first.customDict.count());  // the number and the text; the bool is left out
  // Unknown keys of an entry land in the custom dictionary under their own type, a number as a
  // number and a text as a text. Known fields such as the title must not appear there a second
  // time.
  EXPECT_DOUBLE_EQ(5.0, first.customDict["floors"].doubleValue());
  EXPECT_EQ("刘先生", first.customDict["owner"].string());
  EXPECT_FALSE(first.customDict.contains("title"));
  EXPECT_EQ(0, list.POIs[1]->latitude);  // three numbers: not a location
  EXPECT_EQ("24小时营业", list.POIs[2]->customDict["note"].string());
  EXPECT_EQ("三联韬奋", list.POIs[2]->title);

  // A page size of 0 is accepted and sent, so the page count has to cope with a zero divisor: it
  // gives 1.
  local.pageSize = 0;
  ASSERT_TRUE(a_->localSearchWithSearchInfo(&local));
  ASSERT_TRUE(Answered(2));
  EXPECT_EQ(1, (*da_->lists.at(1).lists)[0]->pageNum);  // page size 0
  // The count rounds up: 23 by 10 gives 3, while 20 by 10 is exact and stays 2. No entries give no
  // pages, and a size of 0 gives one page whatever the total.
  EXPECT_EQ(3, KMKCloudSearch::getPageNum_withCount(23, 10));
  EXPECT_EQ(2, KMKCloudSearch::getPageNum_withCount(20, 10));
  EXPECT_EQ(0, KMKCloudSearch::getPageNum_withCount(0, 10));
  EXPECT_EQ(1, KMKCloudSearch::getPageNum_withCount(7, 0));
}

TEST_F(CloudSearchTest, DetailEmptyStatusAndUnreadableAnswers) {
  auto detail = Option<KMKCloudDetailSearchInfo>();
  detail.uid = "42";
  ASSERT_TRUE(a_->detailSearchWithSearchInfo(&detail));
  ASSERT_TRUE(Answered(1));
  ASSERT_EQ(1u, da_->details.size());
  EXPECT_EQ(0, da_->details[0].code);
  EXPECT_EQ(4, da_->details[0].type);
  EXPECT_EQ(42, da_->details[0].info->uid);  // the first entry only
  EXPECT_DOUBLE_EQ(4.5, da_->details[0].info->customDict["stars"].doubleValue());

  // This keyword makes the peer answer without entries. That is reported as code 100 with no
  // lists, not as a success with an empty one.
  auto empty = Option<KMKCloudNearbySearchInfo>("空");
  ASSERT_TRUE(a_->nearbySearchWithSearchInfo(&empty));
  ASSERT_TRUE(Answered(2));
  EXPECT_EQ(100, da_->lists.at(0).code);
  EXPECT_EQ(2, da_->lists[0].type);
  EXPECT_FALSE(da_->lists[0].lists);

  auto status = Option<KMKCloudBoundSearchInfo>("状态");
  ASSERT_TRUE(a_->boundSearchWithSearchInfo(&status));
  ASSERT_TRUE(Answered(3));
  EXPECT_EQ(0, da_->lists.at(1).code);  // entries are a result whatever the status
  EXPECT_EQ(2, (*da_->lists[1].lists)[0]->status);

  // The fault holds for one answer only. Here the request itself succeeds but its body cannot be
  // read; the gateway page below makes the request fail. Both end as code 100. The waits count the
  // detail answer too, so total 4 is list index 2 and total 5 is index 3.
  peer_->fault("MAP_CLOUD_SEARCH_HOST", "/geosearch/v2/bound", fqpeer::SearchModule::nonJson().once());
  ASSERT_TRUE(a_->boundSearchWithSearchInfo(&status));
  ASSERT_TRUE(Answered(4));
  EXPECT_EQ(100, da_->lists.at(2).code);
  peer_->fault("MAP_CLOUD_SEARCH_HOST", "/geosearch/v2/bound", fqpeer::SearchModule::gatewayPage().once());
  ASSERT_TRUE(a_->boundSearchWithSearchInfo(&status));
  ASSERT_TRUE(Answered(5));
  EXPECT_EQ(100, da_->lists.at(3).code);  // a failed request
}

// Each answer, result or failure, reaches the service that asked for it
// under that service's kind; a text with an escaped quote comes through
// whole.
TEST_F(CloudSearchTest, EachAnswerReachesTheServiceThatAsked) {
  // Two layers of escapes: the compiler removes one and the JSON reader the next. The title then
  // holds real quotes and an accented letter. In the address the backslashes survive JSON as
  // characters, a written-out \r\n, and the expected value has a single line feed in their place.
  module_->put("cloud-bound", "",
               "{\"status\":0,\"total\":1,\"size\":1,\"contents\":[{\"uid\":7,\"title\":\"\\\"Q\\\" Caf\\u00e9\","
               "\"address\":\"a\\\\r\\\\nb\"}]}");
  auto bound = Option<KMKCloudBoundSearchInfo>();
  ASSERT_TRUE(b_->boundSearchWithSearchInfo(&bound));
  ASSERT_TRUE(WaitFor([&] { return db_->calls() >= 1; }));
  EXPECT_EQ(0u, da_->calls());
  ASSERT_EQ(1u, db_->lists.size());
  EXPECT_EQ(3, db_->lists[0].type);
  ASSERT_EQ(0, db_->lists[0].code);
  const KMKCloudPOIInfo& poi = *(*db_->lists[0].lists)[0]->POIs.at(0);
  EXPECT_EQ(7, poi.uid);
  EXPECT_EQ("\"Q\" Café", poi.title);
  EXPECT_EQ("a\nb", poi.address);

  auto detail = Option<KMKCloudDetailSearchInfo>();
  detail.uid = "42";
  ASSERT_TRUE(a_->detailSearchWithSearchInfo(&detail));
  ASSERT_TRUE(Answered(1));
  // The detail answer went to the service that asked, so the second service's count has not moved.
  EXPECT_EQ(1u, db_->calls());
  ASSERT_EQ(1u, da_->details.size());
  EXPECT_EQ(4, da_->details[0].type);

  // The first service made the latest successful request. The failure must still go to the second,
  // as a list error, which shows that failures are matched to their request and not to the last
  // asker.
  peer_->fault("MAP_CLOUD_SEARCH_HOST", "/geosearch/v2/bound", fqpeer::SearchModule::gatewayPage().once());
  ASSERT_TRUE(b_->boundSearchWithSearchInfo(&bound));
  ASSERT_TRUE(WaitFor([&] { return db_->calls() >= 2; }));
  EXPECT_EQ(100, db_->lists.at(1).code);
  EXPECT_EQ(1u, da_->calls());
}

TEST_F(CloudSearchTest, EngineErrorsByKind) {
  auto nearby = Option<KMKCloudNearbySearchInfo>();
  // Both searches are refused, one for its empty key and one for its missing uid, but each leaves
  // its kind behind. That is enough for engine errors to reach both services without any request
  // running.
  nearby.ak = "";
  EXPECT_FALSE(a_->nearbySearchWithSearchInfo(&nearby));
  auto detail = Option<KMKCloudDetailSearchInfo>();
  EXPECT_FALSE(b_->detailSearchWithSearchInfo(&detail));  // no uid
  // Several engine numbers share one code: 2, 5 and 8 all become 2. Numbers with no code of their
  // own, such as 11, 7 and the negative one, fall back to 100.
  struct Case {
    int engine, code;
  } cases[] = {{2, 2}, {5, 2}, {8, 2}, {3, 3}, {14, 4}, {102, 310}, {11, 100}, {-1, 100}, {7, 100}};
  for (const Case& c : cases) {
    // One message goes to both services, each under its own kind: 2 for the nearby search, 4 for
    // the detail search.
    CloudSearcher::getCloudSearchInstance()->onHandleExceptionMsg(c.engine);
    ASSERT_FALSE(da_->lists.empty());
    EXPECT_EQ(c.code, da_->lists.back().code) << c.engine;
    EXPECT_EQ(2, da_->lists.back().type);
    ASSERT_FALSE(db_->details.empty());
    EXPECT_EQ(c.code, db_->details.back().code) << c.engine;
    EXPECT_EQ(4, db_->details.back().type);
  }
  // The kind also picks the callback: no list service got a detail failure, and no detail service
  // a list failure.
  EXPECT_TRUE(da_->details.empty());
  EXPECT_TRUE(db_->lists.empty());
  // A delegate without the operation gets nothing.
  db_->takesDetail = false;
  CloudSearcher::getCloudSearchInstance()->onHandleExceptionMsg(102);
  // Still nine details, one for each case, because the delegate now declines that operation. The
  // first service did receive the message.
  EXPECT_EQ(std::size(cases), db_->details.size());
  // A service off the list hears nothing.
  b_->setDelegate(nullptr);
  CloudSearcher::getCloudSearchInstance()->onHandleExceptionMsg(3);
  // Nine cases, then the 102 and the 3 sent afterwards, make eleven.
  EXPECT_EQ(std::size(cases) + 2, da_->lists.size());
}

}  // namespace
}  // namespace routetest
