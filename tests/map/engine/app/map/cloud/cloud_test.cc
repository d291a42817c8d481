// The cloud front end, control and search against the peer's cloud host:
// answers kept and delivered decoded, the answer size limit from both
// sides, a failure after a success, superseded requests, the access key
// check and the escape decoding.
#include <gtest/gtest.h>

#include "map/engine/dev/src/app/map/cloud/CloudSearch/CloudSearcher.h"
#include "map/engine/dev/src/app/map/cloud/KMCloudEngine.h"
#include "tests/map/engine/app/map/search/search_fixture.h"

namespace fqtest {
namespace {

// Hands the searcher one fixed answer to its request for a URL. The optional keeps "no URL"
// (nullopt) apart from "an empty URL", and the refusal test needs both.
class Url : public CloudSearchUrlSource {
 public:
  explicit Url(std::optional<std::string> url) : url_(std::move(url)) {}
  std::optional<std::string> getUrlString() const override { return url_; }

 private:
  std::optional<std::string> url_;
};

class CloudObserver : public CloudSearcherDelegate {
 public:
  std::vector<std::string> calls;
  void onGetExceptionInfo(int code) override { calls.push_back("error " + std::to_string(code)); }
  void onCloudSearchResult(const std::optional<std::string>& t) override {
    calls.push_back("list " + t.value_or("<none>"));
  }
  void onCloudSearchDetailResult(const std::optional<std::string>& t) override {
    calls.push_back("detail " + t.value_or("<none>"));
  }
};

class CloudTest : public SearchEnv {
 protected:
  void SetUp() override {
    SearchEnv::SetUp();
    cloud_ = CloudSearcher::getCloudSearchInstance();
    a_ = std::make_shared<CloudObserver>();
    b_ = std::make_shared<CloudObserver>();
    cloud_->addObserver(a_);
    cloud_->addObserver(b_);
  }
  void TearDown() override {
    // The fixture gives up its own reference first, so it no longer holds the instance when that
    // is released.
    cloud_.reset();
    CloudSearcher::releaseCloudSearchInstance();
    SearchEnv::TearDown();
  }
  // `kind` is the last path segment, as in "local" or "bound". The default query is already
  // percent-encoded, because the first test compares the request target with it character by
  // character.
  std::string UrlOf(const std::string& kind, const std::string& query = "q=%E5%92%96%E5%95%A1") {
    return peer_->baseURL("MAP_CLOUD_SEARCH_HOST") + "/geosearch/v2/" + kind + "?ak=" +
           platform::foundation::Settings::stringForKey("MAP_CLOUD_AK") + "&" + query;
  }
  // `n` is the total number of calls since SetUp, not the number of new ones, so a second request
  // in the same test waits for 2. Only `a_` is watched; a test whose answer goes to `b_` alone
  // needs its own condition.
  bool Wait(size_t n) {
    return RunLoop::main().runUntil([&] { return a_->calls.size() >= n; }, 8000);
  }
  CCloudInterface* Control() { return KMCloudEngine::GetInstance()->control(); }

  std::shared_ptr<CloudSearcher> cloud_;
  std::shared_ptr<CloudObserver> a_, b_;
};

TEST_F(CloudTest, ListAndDetailAnswersReachEveryObserverDecoded) {
  Url local(UrlOf("local"));
  ASSERT_TRUE(cloud_->localSearchWithSearchInfo(&local));
  ASSERT_TRUE(Wait(1));
  // The wait looked at `a_` alone, so this also expects `b_` to have been told by the time that
  // wait ends.
  EXPECT_EQ(a_->calls, b_->calls);
  // Position 0 makes this a prefix check: the answer must come through the list callback and begin
  // with its status.
  EXPECT_EQ(0u, a_->calls[0].find("list {\"status\":0"));
  EXPECT_NE(std::string::npos, a_->calls[0].find("\"title\":\"星光咖啡\""));
  const char* list = Control()->GetResult(kCloudListRequest);
  ASSERT_NE(nullptr, list);
  // A copy of the text, so the comparison after the detail request is not made through the same
  // pointer.
  std::string kept = list;
  Url detail(peer_->baseURL("MAP_CLOUD_SEARCH_HOST") + "/geosearch/v2/detail/1001?ak=" +
             platform::foundation::Settings::stringForKey("MAP_CLOUD_AK"));
  ASSERT_TRUE(cloud_->detailSearchWithSearchInfo(&detail));
  ASSERT_TRUE(Wait(2));
  // The answer's "\r\n" escapes stay escapes of the JSON handed on.
  EXPECT_NE(std::string::npos, a_->calls[1].find("\"remark\":\"一行\\r\\n二行\""));
  EXPECT_EQ(kept, Control()->GetResult(kCloudListRequest));  // the list text is unchanged
  auto targets = Targets("MAP_CLOUD_SEARCH_HOST");
  ASSERT_EQ(2u, targets.size());
  EXPECT_EQ("/geosearch/v2/local?ak=" + platform::foundation::Settings::stringForKey("MAP_CLOUD_AK") +
                "&q=%E5%92%96%E5%95%A1" + Common(),
            targets[0]);
}

// Three ways of having no URL: a source without one, a source with an empty one, and no source at
// all. Each goes through a different search method.
TEST_F(CloudTest, RefusalsSendNothing) {
  Url none(std::nullopt), empty{std::string()};
  EXPECT_FALSE(cloud_->localSearchWithSearchInfo(&none));
  EXPECT_FALSE(cloud_->nearbySearchWithSearchInfo(&empty));
  EXPECT_FALSE(cloud_->boundSearchWithSearchInfo(nullptr));
  // Gives anything queued by mistake the chance to run before the checks for silence.
  RunLoop::main().runUntilIdle();
  EXPECT_TRUE(peer_->requests("MAP_CLOUD_SEARCH_HOST").empty());
  EXPECT_TRUE(a_->calls.empty());
}

// The service's error is the body of an ordinary answer, so it arrives through the list callback
// and not as an exception code.
TEST_F(CloudTest, WrongAccessKeyGetsTheServiceError) {
  Url bad(peer_->baseURL("MAP_CLOUD_SEARCH_HOST") + "/geosearch/v2/nearby?ak=wrong&q=a");
  ASSERT_TRUE(cloud_->nearbySearchWithSearchInfo(&bad));
  ASSERT_TRUE(Wait(1));
  EXPECT_EQ("list {\"status\":102,\"message\":\"APP不存在，AK有误请检查再重试\"}", a_->calls[0]);
}

TEST_F(CloudTest, AnswerSizeLimitFromBothSides) {
  const size_t limit = CCloudControl::kBufferSize;
  struct Case {
    const char* what;
    fqpeer::Fault extra;
    size_t size;
    bool kept;
  } cases[] = {
      {"whole, at the limit", fqpeer::Fault::gzip(), limit, true},
      {"whole, one over", fqpeer::Fault::gzip(), limit + 1, false},
      {"pieces, at the limit", fqpeer::Fault::status(200), limit, true},
      {"pieces over it", fqpeer::Fault::status(200), 700000, false},
  };
  // Runs on across the cases, as Wait counts from the start of the test; each case must add
  // exactly one call, be it an answer or an error.
  size_t n = 0;
  for (auto& c : cases) {
    // The JSON around the filler takes 8 bytes, 6 before it and 2 after, so the body is exactly
    // `c.size` bytes long.
    std::string body = "{\"p\":\"" + std::string(c.size - 8, 'x') + "\"}";
    ASSERT_EQ(c.size, body.size());
    module_->put("cloud-bound", "", body);
    // Without this the fault of the previous case would still be set for the same path.
    peer_->clearFaults();
    peer_->fault("MAP_CLOUD_SEARCH_HOST", "/geosearch/v2/bound", c.extra);
    Url bound(UrlOf("bound"));
    ASSERT_TRUE(cloud_->boundSearchWithSearchInfo(&bound));
    ASSERT_TRUE(Wait(++n)) << c.what;
    if (c.kept)
      EXPECT_EQ("list " + body, a_->calls.back()) << c.what;
    else
      EXPECT_EQ("error -1", a_->calls.back()) << c.what;
  }
  // After a failure the earlier kept answer is not delivered again.
  EXPECT_EQ(std::string(Control()->GetResult(kCloudListRequest)).size(), limit);
}

// An answer whose kept text is no UTF-8 is reported as a failure, never
// dropped silently; an escaped quote in a value keeps the answer whole.
TEST_F(CloudTest, UnreadableAnswersAreReportedAndQuotedValuesKept) {
  // The byte E9 opens a three-byte sequence in UTF-8, but a quote follows it, so the text is
  // invalid.
  module_->put("cloud-bound", "", "{\"t\":\"caf\xe9\"}");
  Url bound(UrlOf("bound"));
  ASSERT_TRUE(cloud_->boundSearchWithSearchInfo(&bound));
  ASSERT_TRUE(Wait(1));
  EXPECT_EQ(std::vector<std::string>{"error -1"}, a_->calls);
  module_->put("cloud-bound", "", "{\"t\":\"say \\\"hi\\\"\"}");
  ASSERT_TRUE(cloud_->boundSearchWithSearchInfo(&bound));
  ASSERT_TRUE(Wait(2));
  EXPECT_EQ("list {\"t\":\"say \\\"hi\\\"\"}", a_->calls[1]);
}

// A request made for one observer is answered to it alone.
TEST_F(CloudTest, AnAnswerGoesToTheObserverThatAsked) {
  Url local(UrlOf("local"));
  ASSERT_TRUE(cloud_->localSearchWithSearchInfo(&local, b_));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !b_->calls.empty(); }, 8000));
  EXPECT_TRUE(a_->calls.empty());
  // The answer is already in, yet a later exception still goes to the observer of the last request
  // and not to everyone.
  cloud_->onHandleExceptionMsg(3);
  EXPECT_TRUE(a_->calls.empty());
  EXPECT_EQ("error 3", b_->calls.back());
}

TEST_F(CloudTest, SupersededRequestNeverMixesIn) {
  // The delay applies once, so the first request uses it up and the second is answered promptly.
  peer_->fault("MAP_CLOUD_SEARCH_HOST", "/geosearch/v2/local", fqpeer::Fault::delay(400).once());
  module_->put("cloud-local", "slow", "{\"which\":\"slow\"}");
  module_->put("cloud-local", "fast", "{\"which\":\"fast\"}");
  Url slow(UrlOf("local", "q=slow")), fast(UrlOf("local", "q=fast"));
  ASSERT_TRUE(cloud_->localSearchWithSearchInfo(&slow));
  // Leaves the first request time to get under way and take the delay before it is replaced.
  RunLoop::main().runFor(100);
  ASSERT_TRUE(cloud_->localSearchWithSearchInfo(&fast));
  ASSERT_TRUE(Wait(1));
  // With the 100 ms above, at least 700 ms have passed since the slow request, well beyond its 400
  // ms delay, so a late answer would have shown up by now.
  RunLoop::main().runFor(600);
  EXPECT_EQ(std::vector<std::string>{"list {\"which\":\"fast\"}"}, a_->calls);
}

TEST_F(CloudTest, CloudEngineRepostsOnlyItsMessage) {
  KMCloudEngine* engine = KMCloudEngine::GetInstance();
  ASSERT_NE(nullptr, engine->control());
  EXPECT_EQ(1, engine->Init());  // the control is held already
  EXPECT_EQ(0, engine->Update(nullptr, 2000, kCloudListRequest, 0));
  EXPECT_TRUE(a_->calls.empty());
  // The code travels as an unsigned value: -1 becomes the largest unsigned int and must reach the
  // observers as -1 again.
  EXPECT_EQ(1, engine->Update(nullptr, kCloudMessage, kCloudListRequest, static_cast<unsigned int>(-1)));
  EXPECT_EQ(std::vector<std::string>{"error -1"}, a_->calls);
  // The return value differs from Update's: a foreign message is answered with 1 here and with 0
  // there, so only the unchanged `calls` shows that it was ignored.
  EXPECT_EQ(1, cloud_->onMsgProc(2000, kCloudListRequest, 0));  // not a cloud message: nothing
  EXPECT_EQ(std::vector<std::string>{"error -1"}, a_->calls);
}

TEST(CloudDecodingTest, Escapes) {
  EXPECT_EQ("中文 a", CloudSearcher::replaceUnicode("\\u4e2d\\u6587 a"));
  // In memory the input is x, two backslashes, r, two backslashes, n, y; the whole run becomes one
  // newline.
  EXPECT_EQ("x\ny", CloudSearcher::replaceUnicode("x\\\\r\\\\ny"));
  EXPECT_EQ("t\tq", CloudSearcher::replaceUnicode("t\\tq"));
  EXPECT_EQ("{\"k\":\"v\"}", CloudSearcher::replaceUnicode("{\"k\":\"v\"}"));
  // A surrogate pair must be joined into one character: D83D and DE00 give U+1F600.
  EXPECT_EQ("😀", CloudSearcher::replaceUnicode("\\ud83d\\ude00"));
  // A backslash with nothing after it makes the whole text fail instead of yielding the part
  // before it.
  EXPECT_EQ(std::nullopt, CloudSearcher::replaceUnicode("end\\"));
}

// Answers are read as JSON first: an escaped quote, a backslash, "\u"
// escapes of any plane and the backslash-r-backslash-n runs of a text come
// out decoded in the JSON handed on; text that is no JSON is decoded as
// before.
TEST(CloudDecodingTest, JsonAnswersAreReadBeforeTheirTextsAreDecoded) {
  // `handed` is compared as exact text, so it also fixes how the JSON is written out again: the
  // spaces between tokens in the fourth case are gone. In the third, reading the JSON halves the
  // doubled backslashes, the remaining run becomes a newline, and that is written as an escape
  // again.
  struct Case {
    const char* answer;
    std::optional<std::string> handed;
  } cases[] = {
      {"{\"k\":\"a\\\"b\"}", "{\"k\":\"a\\\"b\"}"},
      {"{\"k\":\"\\u4e2d\\ud83d\\ude00 \\\\ x\"}", "{\"k\":\"中😀 \\\\ x\"}"},
      {"{\"k\":[\"x\\\\r\\\\ny\",1,2.5,true,null]}", "{\"k\":[\"x\\ny\",1,2.5,true,null]}"},
      {"{\"a\":1, \"b\" : {\"c\":\"\\t\"}}", "{\"a\":1,\"b\":{\"c\":\"\\t\"}}"},
      {"\\u4e2d a", "中 a"},
      {"end\\", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.handed, CloudSearcher::decodeAnswer(c.answer)) << c.answer;
}

}  // namespace
}  // namespace fqtest
