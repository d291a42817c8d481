// The bus line search on the peer's search module: its checks, the first
// line of an answer with its stations and shape, and the answers without a
// line.
#include "tests/map/sdk/search/route_test_support.h"

namespace routetest {
namespace {

// Keeps each answer in arrival order with its code, so a test can count answers as well as read
// them; an answer that must not come shows up as an extra entry.
class BusLineDelegate : public KMKBusLineSearchDelegate {
 public:
  std::vector<Got<KMKBusLineResult>> calls;
  void onGetBusDetailResult_result_errorCode(KMKBusLineSearch&, const std::shared_ptr<KMKBusLineResult>& r,
                                             int code) override {
    calls.push_back({"busline", r, code});
  }
};

// Both values stay optional so that a test can tell a field never set (nullopt) from one set to
// the empty text; the checks expect both to be refused.
std::shared_ptr<KMKBusLineSearchOption> Line(std::optional<std::string> city, std::optional<std::string> uid) {
  auto o = std::make_shared<KMKBusLineSearchOption>();
  o->city = std::move(city);
  o->busLineUid = std::move(uid);
  return o;
}

class BusLineSearchTest : public searchtest::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    search_ = std::make_shared<KMKBusLineSearch>();
    delegate_ = std::make_shared<BusLineDelegate>();
    search_->setDelegate(delegate_);
  }
  // The delegate comes off before the base fixture is torn down, so the search reports nothing to
  // it from then on.
  void TearDown() override {
    search_->setDelegate(nullptr);
    ServiceTest::TearDown();
  }
  // The count is taken before the search is sent, so the wait ends on a new answer and not on an
  // earlier one. The reference points into the delegate's vector: read it before another answer is
  // appended, which may move the entries.
  const Got<KMKBusLineResult>& Ask(const std::string& uid) {
    const size_t n = delegate_->calls.size();
    EXPECT_TRUE(search_->busLineSearch(Line("北京", uid)));
    EXPECT_TRUE(WaitFor([&] { return delegate_->calls.size() > n; }));
    return delegate_->calls.back();
  }
  std::shared_ptr<KMKBusLineSearch> search_;
  std::shared_ptr<BusLineDelegate> delegate_;
};

TEST_F(BusLineSearchTest, Checks) {
  KMKBusLineSearch s;  // without a delegate nothing comes back
  // Sixteen characters, 48 bytes in UTF-8: the city limit counts characters, not bytes. One more
  // makes 17 and is refused. The uid limit lies between 99 and 100.
  const std::string c16 = "一二三四五六七八九十一二三四五六";
  struct Case {
    bool want;
    std::shared_ptr<KMKBusLineSearchOption> option;
  } cases[] = {
      {true, Line(c16, "u")},           {false, Line(c16 + "七", "u")},
      {true, Line("北京", std::string(99, 'u'))}, {false, Line("北京", std::string(100, 'u'))},
      {false, Line("", "u")},           {false, Line("北京", "")},
      {false, Line(std::nullopt, "u")}, {false, std::make_shared<KMKBusLineSearchOption>()},
      {false, nullptr},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].want, s.busLineSearch(cases[i].option)) << i;
  // A failure before any request is not reported; after one it is nil and 5.
  search_->onGetExceptionInfo(3);
  EXPECT_TRUE(delegate_->calls.empty());
  // A refused search is not a request: the engine error that follows must still go unreported.
  EXPECT_FALSE(search_->busLineSearch(Line("北京", "")));
  search_->onGetExceptionInfo(3);
  EXPECT_TRUE(delegate_->calls.empty());
  // Only an accepted search arms the error report. The engine's 3 then arrives as code 5 with no
  // result.
  ASSERT_TRUE(search_->busLineSearch(Line("北京", "line120")));
  search_->onGetExceptionInfo(3);
  ASSERT_EQ(1u, delegate_->calls.size());
  EXPECT_EQ(5, delegate_->calls[0].code);
  EXPECT_EQ(nullptr, delegate_->calls[0].result);
}

TEST_F(BusLineSearchTest, TheFirstLineWithItsStationsAndShape) {
  const auto& got = Ask("line120");
  ASSERT_EQ(0, got.code);
  const KMKBusLineResult& r = *got.result;
  EXPECT_EQ("1路(老山公交场站-四惠枢纽站)", r.busLineName.value());
  EXPECT_EQ("line120", r.uid.value());
  EXPECT_EQ(std::optional<std::string>(""), r.busCompany);  // no answer key fills it
  EXPECT_EQ(1, r.isMonTicket);
  EXPECT_EQ("05:00", r.startTime.value());
  EXPECT_EQ("23:00", r.endTime.value());
  ASSERT_EQ(5u, r.busStations.size());
  EXPECT_EQ("站1", r.busStations[0]->title.value());
  EXPECT_FALSE(r.busStations[2]->title);
  EXPECT_EQ("st3", r.busStations[2]->uid.value());
  ASSERT_EQ(1u, r.busSteps.size());
  const KMKBusStep& shape = *r.busSteps[0];
  ASSERT_EQ(120, shape.pointsCount());
  EXPECT_EQ(0, shape.distance);
  // The stations lie on the shape at every 29th point, in order.
  for (size_t k = 0; k < r.busStations.size(); ++k) {
    // Stations carry geographic coordinates and the shape map points, so the station is converted
    // first. With five stations the indices are 0, 29, 58, 87 and 116, all inside the 120 points.
    const KMKMapPoint station = KMKMapPointForCoordinate(r.busStations[k]->location);
    EXPECT_NEAR(station.x, shape.points()[k * 29].x, 1e-6) << k;
    EXPECT_NEAR(station.y, shape.points()[k * 29].y, 1e-6) << k;
  }
  // Strictly rising x would catch a point that was doubled, dropped to zero or put out of order.
  for (int i = 1; i < 120; ++i) EXPECT_GT(shape.points()[i].x, shape.points()[i - 1].x);
}

TEST_F(BusLineSearchTest, AnswersWithoutALine) {
  // Both checks on this reference come before the direct calls below, which append to the same
  // vector.
  const auto& noLine = Ask("noline");  // a total of 1 and no details
  EXPECT_EQ(5, noLine.code);
  EXPECT_EQ(nullptr, noLine.result);
  search_->onGetBusLineDetail(std::string(R"({"total":1})"));
  search_->onGetBusLineDetail(std::string("not json"));
  search_->onGetBusLineDetail(std::nullopt);
  search_->onGetBusLineDetail(std::string(R"({"total":1,"details":[{"name":"无形","uid":"x"}]})"));
  // One answer from the peer and four handed in directly. Entries 1 to 3 are the missing details,
  // the unreadable text and the nil text; entry 4 is a line with a name but no shape or stations,
  // which still counts as a result and gets one step of zero points.
  ASSERT_EQ(5u, delegate_->calls.size());
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(5, delegate_->calls[i].code) << i;
  const auto& shapeless = delegate_->calls[4];
  ASSERT_EQ(0, shapeless.code);
  EXPECT_EQ(0, shapeless.result->busSteps.at(0)->pointsCount());
  EXPECT_TRUE(shapeless.result->busStations.empty());
}

}  // namespace
}  // namespace routetest
