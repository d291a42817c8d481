/*
 * Drives URLConnection against a loopback server and checks both what the caller is told and what
 * the server received. A test registers answers on the server, builds a URLRequest and starts it;
 * events then reach a delegate or completion handler, typically while the main run loop is turned
 * until a done flag is set. Recorder and the fixture's load() cover the plain case, while tests
 * about cancelling, parallel loads or other threads start their connections directly. Cookies and
 * the network type are process-wide, so the fixture resets them between tests.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/network/cookie_storage.h"
#include "platform/network/network_type.h"
#include "platform/network/url_connection.h"
#include "tests/support/test_server.h"

namespace platform::network {
namespace {

using foundation::RunLoop;
using fqtest::Reply;
using fqtest::TestServer;

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Records every event; checks that each one arrives on the main thread.
class Recorder : public URLConnectionDelegate {
 public:
  void connection_didReceiveResponse(URLConnection&, const URLResponse& r) override {
    note("response");
    response = r;
  }
  void connection_didReceiveData(URLConnection&, const Bytes& d) override {
    note("data");
    body.insert(body.end(), d.begin(), d.end());
    // Counted apart from the event names, which fold repeats: three data callbacks leave one
    // "data" in events but 3 here.
    ++pieces;
  }
  void connectionDidFinishLoading(URLConnection&) override {
    note("finish");
    done = true;
  }
  void connection_didFailWithError(URLConnection&, const URLError& e) override {
    note("fail");
    error = e;
    // Failure ends a load just as finishing does, so a wait on done covers both and the caller
    // looks at error to tell them apart.
    done = true;
  }
  // Folds only neighbouring repeats, because how many data callbacks an answer takes is not fixed:
  // response, data, data, finish is kept as response, data, finish. offMain is never cleared, so
  // one event on a wrong thread marks the whole run.
  void note(const char* what) {
    if (!RunLoop::isMainThread()) offMain = true;
    if (events.empty() || events.back() != what) events.push_back(what);
  }
  std::vector<std::string> events;  // consecutive repeats folded
  URLResponse response;
  Bytes body;
  int pieces = 0;
  std::optional<URLError> error;
  bool done = false;
  bool offMain = false;
};

class URLConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { CookieStorage::shared().deleteAllCookies(); }
  void TearDown() override {
    setNetworkTypeProvider(nullptr);
    CookieStorage::shared().deleteAllCookies();
    // Callbacks still queued run now, while server_ exists; it is destroyed after TearDown with
    // the fixture.
    RunLoop::main().runUntilIdle();
  }
  // Starts the request and turns the main run loop until finish or fail, for 10 seconds at most. A
  // failed load is no test failure here: the recorder is returned and the caller checks error.
  std::shared_ptr<Recorder> load(const URLRequest& request) {
    auto rec = std::make_shared<Recorder>();
    auto c = URLConnection::connectionWithRequest_delegate(request, rec);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return rec->done; }, 10000));
    EXPECT_FALSE(rec->offMain);
    return rec;
  }
  // A new fixture object is built for each test, so request and connection counts start from zero.
  TestServer server_;
};

TEST_F(URLConnectionTest, EventsArriveInOrderOnMainWithHeadersAndBody) {
  // The body {"ok":1} is 8 bytes long, the expectedContentLength checked below. The field is set
  // as X-Answer and read as x-answer, since names compare without case.
  server_.on("/hello", Reply::json(R"({"ok":1})").header("X-Answer", "42"));
  URLRequest req(server_.url("/hello?x=1"));
  auto rec = load(req);
  EXPECT_EQ(rec->events, (std::vector<std::string>{"response", "data", "finish"}));
  EXPECT_EQ(rec->response.statusCode, 200);
  EXPECT_EQ(rec->response.allHeaderFields.get("x-answer"), "42");
  EXPECT_EQ(rec->response.MIMEType(), "application/json");
  EXPECT_EQ(rec->response.expectedContentLength, 8);
  EXPECT_EQ(rec->response.URL, server_.url("/hello?x=1"));
  EXPECT_EQ(text(rec->body), R"({"ok":1})");
  ASSERT_EQ(server_.requestCount(), 1u);
  auto got = server_.requests()[0];
  EXPECT_EQ(got.method, "GET");
  EXPECT_EQ(got.target, "/hello?x=1");
  EXPECT_EQ(got.version, "HTTP/1.1");
  EXPECT_FALSE(got.hasHeader("Expect"));
  EXPECT_NE(got.header("Accept-Encoding").find("gzip"), std::string::npos);
}

TEST_F(URLConnectionTest, HeadersSetAndAddedAndBodyByteForByte) {
  server_.on("/post", Reply::text("ok"));
  URLRequest req(server_.url("/post"));
  req.setHTTPMethod("POST");
  req.setValue_forHTTPHeaderField("XMLHttpRequest", "X-Requested-With");
  req.addValue_forHTTPHeaderField("1", "X-FERNQUILL-APP-ID");
  // Adding joins values under a name compared without case, so 2 and 3 arrive as one field "2,3";
  // setting replaces, so X-Set arrives once, as final.
  req.addValue_forHTTPHeaderField("2", "X-Multi");
  req.addValue_forHTTPHeaderField("3", "x-multi");
  req.setValue_forHTTPHeaderField("replaced", "X-Set");
  req.setValue_forHTTPHeaderField("final", "x-set");
  req.setValue_forHTTPHeaderField("application/octet-stream", "Content-Type");
  req.setValue_forHTTPHeaderField("999", "Content-Length");  // the true length is sent
  // Line breaks inside a value would start a header line of their own, so the whole field is
  // dropped and neither name arrives.
  req.setValue_forHTTPHeaderField("a\r\nX-Injected: yes", "X-Bad");
  Bytes body;
  // The cast keeps the low 8 bits, for example 37 * 7 = 259 becomes 3, so the body runs through
  // every byte value, zero included, and text handling on the way would damage it.
  for (int i = 0; i < 3000; ++i) body.push_back(static_cast<uint8_t>(i * 7));
  body[10] = 0;
  req.setHTTPBody(body);
  auto rec = load(req);
  ASSERT_FALSE(rec->error) << rec->error->localizedDescription;
  auto got = server_.lastRequest("/post");
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.header("X-Requested-With"), "XMLHttpRequest");
  EXPECT_EQ(got.header("X-FERNQUILL-APP-ID"), "1");
  EXPECT_EQ(got.header("X-Multi"), "2,3");
  EXPECT_EQ(got.headerValues("X-Set"), std::vector<std::string>{"final"});
  EXPECT_EQ(got.header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(got.header("Content-Length"), "3000");
  EXPECT_FALSE(got.hasHeader("X-Bad"));
  EXPECT_FALSE(got.hasHeader("X-Injected"));
  EXPECT_FALSE(got.hasHeader("Expect"));
  EXPECT_EQ(got.body, std::string(body.begin(), body.end()));
}

TEST_F(URLConnectionTest, FormPostGetsDefaultContentType) {
  server_.on("/form", Reply::text("ok"));
  URLRequest req(server_.url("/form"));
  req.setHTTPMethod("POST");
  req.setHTTPBody(std::string_view("a=1&b=%E4%BD%A0"));
  load(req);
  auto got = server_.lastRequest("/form");
  EXPECT_EQ(got.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(got.body, "a=1&b=%E4%BD%A0");
}

TEST_F(URLConnectionTest, HTTPErrorStatusIsAnAnswer) {
  server_.on("/err", Reply::json(R"({"error":"x"})", 500));
  auto rec = load(URLRequest(server_.url("/err")));
  // Status 500 is no transport failure: response, body and finish are delivered as for 200, and
  // judging the status is left to the caller.
  EXPECT_FALSE(rec->error);
  EXPECT_EQ(rec->response.statusCode, 500);
  EXPECT_EQ(text(rec->body), R"({"error":"x"})");
}

TEST_F(URLConnectionTest, GzipAndChunkedAnswersAreDecoded) {
  std::string big;
  // 48890 bytes in all, large enough to span many chunks and to show a piece lost, repeated or out
  // of order by its line number.
  for (int i = 0; i < 5000; ++i) big += "line " + std::to_string(i) + "\n";
  server_.on("/gz", Reply::text(big).withGzip());
  server_.on("/chunked", Reply::text(big).withChunked(1000));
  // Here the gzip stream is cut at chunk borders that mean nothing to it, so decoding has to carry
  // its state from one chunk to the next.
  server_.on("/both", Reply::text(big).withGzip().withChunked(333));
  for (const char* path : {"/gz", "/chunked", "/both"}) {
    SCOPED_TRACE(path);
    auto rec = load(URLRequest(server_.url(path)));
    ASSERT_FALSE(rec->error);
    EXPECT_EQ(text(rec->body), big);
  }
  // More than one piece shows that the body is not handed over as a single block at the end.
  EXPECT_GT(load(URLRequest(server_.url("/chunked")))->pieces, 1);
  // A caller's own Accept-Encoding is sent as given and the answer still decoded.
  URLRequest own(server_.url("/gz"));
  own.setValue_forHTTPHeaderField("gzip", "Accept-Encoding");
  EXPECT_EQ(text(load(own)->body), big);
  EXPECT_EQ(server_.lastRequest("/gz").header("Accept-Encoding"), "gzip");
}

TEST_F(URLConnectionTest, HeadGetsTheHeadOnly) {
  server_.on("/h", Reply::text("0123456789"));
  URLRequest req(server_.url("/h"));
  req.setHTTPMethod("HEAD");
  auto rec = load(req);
  EXPECT_EQ(rec->events, (std::vector<std::string>{"response", "finish"}));
  EXPECT_EQ(rec->response.expectedContentLength, 10);
  EXPECT_EQ(server_.lastRequest("/h").method, "HEAD");
}

TEST_F(URLConnectionTest, RedirectsFollowedWithMethodRules) {
  server_.on("/r301", Reply::redirect(301, "/target"));
  server_.on("/r302", Reply::redirect(302, "/target"));
  server_.on("/r303", Reply::redirect(303, "/target"));
  server_.on("/r307", Reply::redirect(307, "/target"));
  server_.on("/r308", Reply::redirect(308, "/target"));
  server_.on("/target", [](const fqtest::RecordedRequest& r) {
    return Reply::text(r.method + ":" + r.body);
  });
  struct Case {
    const char* path;
    const char* method;
    const char* expected;
  };
  // 301 and 302 turn a POST into a GET without body, and 303 does so for PUT as well; 307 and 308
  // repeat method and body. The target echoes both, so POST through /r302 reads "GET:" and through
  // /r307 "POST:body".
  const Case cases[] = {
      {"/r301", "GET", "GET:"},       {"/r302", "GET", "GET:"},
      {"/r301", "POST", "GET:"},      {"/r302", "POST", "GET:"},
      {"/r303", "POST", "GET:"},      {"/r303", "PUT", "GET:"},
      {"/r307", "POST", "POST:body"}, {"/r308", "PUT", "PUT:body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    URLRequest req(server_.url(c.path));
    req.setHTTPMethod(c.method);
    if (std::string(c.method) != "GET") req.setHTTPBody(std::string_view("body"));
    auto rec = load(req);
    ASSERT_FALSE(rec->error);
    EXPECT_EQ(rec->response.statusCode, 200);
    EXPECT_EQ(rec->response.URL, server_.url("/target"));
    EXPECT_EQ(text(rec->body), c.expected);
    EXPECT_EQ(rec->events, (std::vector<std::string>{"response", "data", "finish"}));
  }
}

TEST_F(URLConnectionTest, CredentialsAreNotCarriedToAnotherOrigin) {
  TestServer other;
  other.on("/landing", Reply::text("other"));
  server_.on("/away", Reply::redirect(302, other.url("/landing")));
  server_.on("/here", Reply::redirect(302, "/landing"));
  server_.on("/landing", Reply::text("same"));
  for (const char* path : {"/away", "/here"}) {
    URLRequest req(server_.url(path));
    req.setValue_forHTTPHeaderField("Basic dTpw", "Authorization");
    req.setValue_forHTTPHeaderField("sid=1", "Cookie");
    req.setValue_forHTTPHeaderField("kept", "X-Custom");
    EXPECT_FALSE(load(req)->error);
  }
  // The Authorization and Cookie fields set by the caller stop at the origin border, while the
  // /here redirect, which stays on server_, still carries them.
  auto away = other.lastRequest("/landing");
  EXPECT_FALSE(away.hasHeader("Authorization"));
  EXPECT_FALSE(away.hasHeader("Cookie"));
  EXPECT_EQ(away.header("X-Custom"), "kept");
  auto here = server_.lastRequest("/landing");
  EXPECT_EQ(here.header("Authorization"), "Basic dTpw");
  EXPECT_EQ(here.header("Cookie"), "sid=1");
}

TEST_F(URLConnectionTest, RedirectLoopFailsWithTooManyRedirects) {
  // Points at itself, so only a limit on the number of hops ends the load.
  server_.on("/loop", Reply::redirect(302, "/loop"));
  auto rec = load(URLRequest(server_.url("/loop")));
  ASSERT_TRUE(rec->error);
  EXPECT_EQ(rec->error->code, URLErrorHTTPTooManyRedirects);
}

TEST_F(URLConnectionTest, FailureCodes) {
  // The server delays are in milliseconds and the request timeouts in seconds: 3000 against 0.3.
  // /slow holds back the whole answer, /slowbody only its body, so the timeout also has to cover
  // waiting after the head has arrived.
  server_.on("/slow", Reply::text("late").withDelay(3000));
  server_.on("/slowbody", Reply::text("late").withBodyDelay(3000));
  server_.on("/refuse", Reply::refuse());
  server_.on("/cut", Reply::text(std::string(1000, 'x')).closeAfter(300));
  server_.on("/garbage", Reply::raw("SSH-2.0-OpenSSH\r\n\r\n"));
  server_.on("/badgzip", Reply::text("not gzip at all").header("Content-Encoding", "gzip"));
  struct Case {
    std::string url;
    double timeout;
    int code;
  };
  // The codes tell where a load broke down: a port nobody listens on is a failed connect, a
  // connection closed before or within the answer is a lost one, and bytes that are no HTTP answer
  // are a bad response. A bad or unsupported URL fails through the same delegate callback, not at
  // the start call.
  const Case cases[] = {
      {server_.url("/slow"), 0.3, URLErrorTimedOut},
      {server_.url("/slowbody"), 0.3, URLErrorTimedOut},
      {"http://127.0.0.1:" + std::to_string(TestServer::unusedPort()) + "/", 5, URLErrorCannotConnectToHost},
      {server_.url("/refuse"), 5, URLErrorNetworkConnectionLost},
      {server_.url("/cut"), 5, URLErrorNetworkConnectionLost},
      {server_.url("/garbage"), 5, URLErrorBadServerResponse},
      {server_.url("/badgzip"), 5, URLErrorCannotDecodeContentData},
      {"https://no-such-host.invalid/", 20, URLErrorCannotFindHost},
      {"not a url", 5, URLErrorBadURL},
      {"", 5, URLErrorBadURL},
      {"ftp://127.0.0.1/file", 5, URLErrorUnsupportedURL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    URLRequest req(c.url);
    req.setTimeoutInterval(c.timeout);
    auto rec = load(req);
    ASSERT_TRUE(rec->error);
    EXPECT_EQ(rec->error->code, c.code) << rec->error->detail;
    EXPECT_EQ(rec->error->domain, "NSURLErrorDomain");
    EXPECT_FALSE(rec->error->localizedDescription.empty());
    // Only the last event is compared, since a load that breaks in its body may have reported a
    // response first.
    EXPECT_EQ(rec->events.back(), "fail");
  }
}

TEST_F(URLConnectionTest, HTTPSRefusesAnUntrustedCertificate) {
  TestServer tls(TestServer::Scheme::HTTPS);
  tls.on("/secret", Reply::text("should not be read"));
  auto rec = load(URLRequest(tls.url("/secret")));
  ASSERT_TRUE(rec->error);
  EXPECT_EQ(rec->error->code, URLErrorServerCertificateUntrusted) << rec->error->detail;
  // fail is the sole event and the server recorded no request: the certificate is judged before
  // anything of the request is sent.
  EXPECT_EQ(rec->events, std::vector<std::string>{"fail"});
  EXPECT_EQ(tls.requestCount(), 0u);
}

TEST_F(URLConnectionTest, OfflineDeviceFailsWithNotConnected) {
  server_.on("/x", Reply::text("x"));
  // With type None the load fails without reaching the server, although loopback would work;
  // Cellular below counts as connected.
  setNetworkTypeProvider([] { return NetworkType::None; });
  auto rec = load(URLRequest(server_.url("/x")));
  ASSERT_TRUE(rec->error);
  EXPECT_EQ(rec->error->code, URLErrorNotConnectedToInternet);
  EXPECT_EQ(server_.requestCount(), 0u);
  setNetworkTypeProvider([] { return NetworkType::Cellular; });
  EXPECT_FALSE(load(URLRequest(server_.url("/x")))->error);
}

TEST_F(URLConnectionTest, CancelStopsEveryCallbackAndDropsTheDelegate) {
  server_.on("/slow", Reply::text("late body").withBodyDelay(300));
  auto rec = std::make_shared<Recorder>();
  std::weak_ptr<Recorder> weak = rec;
  auto c = URLConnection::connectionWithRequest_delegate(URLRequest(server_.url("/slow")), rec);
  // A plain pointer for looking at the recorder without owning it. It is valid only while the
  // connection holds its delegate, being the last owner after the reset.
  Recorder* events = rec.get();
  rec.reset();
  ASSERT_FALSE(weak.expired());  // the connection keeps its delegate
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !events->events.empty(); }));
  // Taken before the cancel, which makes the connection let go of the delegate; without it the
  // recorder would be gone before its events are compared.
  auto keep = weak.lock();
  c->cancel();
  EXPECT_TRUE(c->isEnded());
  EXPECT_EQ(c->delegate(), nullptr);
  RunLoop::main().runFor(600);  // the body has come and gone meanwhile
  EXPECT_EQ(keep->events, std::vector<std::string>{"response"});
  // With the test's own reference gone the recorder must die, which proves that neither the
  // connection nor a queued callback still holds it.
  keep.reset();
  EXPECT_TRUE(weak.expired());
}

// Started on the main thread the load runs on the main run loop, from
// another thread on the network thread: either way, a cancel made while its
// answer is under way, before the run loop ran, means no event.
TEST_F(URLConnectionTest, CancelBeforeAnyEventMeansNoEvents) {
  server_.on("/x", Reply::text("x"));
  for (bool fromMain : {true, false}) {
    SCOPED_TRACE(fromMain ? "started on main" : "started on another thread");
    server_.clearRequests();
    auto rec = std::make_shared<Recorder>();
    std::shared_ptr<URLConnection> c;
    auto start = [&] { c = URLConnection::connectionWithRequest_delegate(URLRequest(server_.url("/x")), rec); };
    if (fromMain) {
      start();
    } else {
      std::thread starter(start);
      starter.join();
    }
    // Waits off the run loop until the answer is on its way to main (the
    // main thread's own load moves on meanwhile; its events stay queued).
    ASSERT_TRUE(server_.waitForRequests(1));
    // The condition is never true, so this runs the full 50 ms and gives the answer time to come
    // in.
    RunLoop::main().runSourceUntil([] { return false; }, 50);
    c->cancel();
    // Events queued before the cancel would be delivered in these 300 ms if cancelling did not
    // discard them.
    RunLoop::main().runFor(300);
    EXPECT_TRUE(rec->events.empty());
  }
}

TEST_F(URLConnectionTest, DelegateReleasedAfterFinishAndNotStartedUntilStart) {
  server_.on("/x", Reply::text("x"));
  auto rec = std::make_shared<Recorder>();
  // The last argument, false, creates the connection without starting it, so 100 ms later the
  // server still has no request.
  auto c = URLConnection::create(URLRequest(server_.url("/x")), rec, false);
  RunLoop::main().runFor(100);
  EXPECT_EQ(server_.requestCount(), 0u);
  c->start();
  // A second start has to be ignored; the request count of 1 at the end shows it.
  c->start();
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return rec->done; }));
  EXPECT_EQ(c->delegate(), nullptr);
  // Only the test's reference is left although c still exists, so the connection drops its
  // delegate when the load ends and not when it is destroyed.
  EXPECT_EQ(rec.use_count(), 1);
  EXPECT_EQ(server_.requestCount(), 1u);
}

TEST_F(URLConnectionTest, ConnectionOutlivesItsCallerWhileRunning) {
  server_.on("/x", Reply::text("hello"));
  auto rec = std::make_shared<Recorder>();
  // The returned pointer is dropped at once, so the running load has to keep the connection alive
  // by itself until it has reported its end.
  URLConnection::connectionWithRequest_delegate(URLRequest(server_.url("/x")), rec);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return rec->done; }));
  EXPECT_EQ(text(rec->body), "hello");
}

TEST_F(URLConnectionTest, FiftyInFlightAtOnce) {
  server_.on("/n/*", [](const fqtest::RecordedRequest& r) {
    // The 50 ms hold each answer open, so that the loads overlap instead of finishing one by one.
    return Reply::text("answer " + r.path).withBodyDelay(50);
  });
  std::vector<std::shared_ptr<Recorder>> recs;
  for (int i = 0; i < 50; ++i) {
    recs.push_back(std::make_shared<Recorder>());
    URLConnection::connectionWithRequest_delegate(URLRequest(server_.url("/n/" + std::to_string(i))),
                                                  recs.back());
  }
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] {
        for (auto& r : recs)
          if (!r->done) return false;
        return true;
      },
      20000));
  for (int i = 0; i < 50; ++i) {
    EXPECT_FALSE(recs[i]->error);
    EXPECT_FALSE(recs[i]->offMain);
    EXPECT_EQ(text(recs[i]->body), "answer /n/" + std::to_string(i));
  }
  // They were in flight together: far more than one connection was used.
  EXPECT_GT(server_.connectionCount(), 10);
}

// One load after another keeps using the connection of its origin, across
// loads to another origin and after an error status; a connection that the
// server dropped is replaced by a new one.
TEST_F(URLConnectionTest, SequentialLoadsReuseTheConnectionOfTheirOrigin) {
  TestServer other;
  server_.on("/a", Reply::text("a"));
  server_.on("/error", Reply::text("broken", 500));
  server_.on("/cut", Reply::refuse());
  other.on("/b", Reply::text("b"));
  struct Load {
    TestServer* server;
    const char* path;
    int status;      // 0: the load fails
    int connection;  // the server's connection number it must come on (0: any)
  };
  // Connection numbers count per server, so /b also comes on 1. Loads 3 to 5 return to the first
  // connection of server_, past the visit to other and the 500. /cut ends it, and the exact number
  // afterwards is left open (0) and compared between the last two loads instead.
  const Load loads[] = {
      {&server_, "/a", 200, 1},   {&server_, "/a", 200, 1},     {&other, "/b", 200, 1},
      {&server_, "/a", 200, 1},   {&server_, "/error", 500, 1}, {&server_, "/a", 200, 1},
      {&server_, "/cut", 0, 0},   {&server_, "/a", 200, 0},     {&server_, "/a", 200, 0},
  };
  for (size_t i = 0; i < std::size(loads); ++i) {
    const Load& l = loads[i];
    SCOPED_TRACE(std::to_string(i) + " " + l.path);
    auto rec = load(URLRequest(l.server->url(l.path)));
    if (l.status) {
      ASSERT_FALSE(rec->error) << rec->error->localizedDescription;
      EXPECT_EQ(rec->response.statusCode, l.status);
    } else {
      ASSERT_TRUE(rec->error);
      EXPECT_EQ(rec->error->code, URLErrorNetworkConnectionLost);
    }
    auto seen = l.server->requests();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().path, l.path);
    if (l.connection) {
      EXPECT_EQ(seen.back().connection, l.connection);
    }
  }
  // After the cut: the two last loads share one new connection.
  auto seen = server_.requests();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_GT(seen[seen.size() - 1].connection, 1);
  EXPECT_EQ(seen[seen.size() - 1].connection, seen[seen.size() - 2].connection);
  EXPECT_EQ(other.connectionCount(), 1);
}

// One origin, loads of every shape one after another: each goes out as
// asked, whatever the load before it on the same kept handle and connection
// was (a method, body or header field of one never reaches the next), on the
// main thread's engine and on the network thread's alike.
TEST_F(URLConnectionTest, EachLoadOnAKeptHandleGoesOutAsAsked) {
  server_.on("/echo", [](const fqtest::RecordedRequest& r) { return Reply::text(r.method + ":" + r.body); });
  struct Case {
    const char* method;
    const char* body;   // nullptr: none
    const char* field;  // the value of X-A, nullptr: none
  };
  // The order makes leftovers visible: a GET follows the POST with body p, a load without X-A
  // follows ones with it, the HEAD is followed by a GET that needs its body, and DELETE comes
  // right after a PUT with body q.
  const Case cases[] = {
      {"GET", nullptr, "1"},     {"GET", nullptr, "1"},    {"POST", "p", nullptr},
      {"GET", nullptr, nullptr}, {"HEAD", nullptr, "1"},   {"GET", nullptr, "1"},
      {"PUT", "q", "2"},         {"DELETE", nullptr, "2"}, {"GET", nullptr, "2"},
      {"OPTIONS", nullptr, nullptr}, {"GET", nullptr, nullptr}, {"GET", nullptr, "1"},
  };
  // The main thread's loads, then the same from a worker (the network thread's).
  for (bool fromWorker : {false, true}) {
    // The main thread and the network thread keep separate connections, so each run is expected to
    // open exactly one more.
    const int connectionsBefore = server_.connectionCount();
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(std::string(fromWorker ? "worker " : "main ") + std::to_string(i) + " " + c.method);
      URLRequest req(server_.url("/echo"));
      req.setHTTPMethod(c.method);
      if (c.body) req.setHTTPBody(std::string_view(c.body));
      if (c.field) req.setValue_forHTTPHeaderField(c.field, "X-A");
      std::string answer;
      int status = 0;
      if (fromWorker) {
        std::optional<Bytes> data;
        URLResponse r;
        // The synchronous call is made off the main thread, which puts the load on the network
        // thread. Each case uses a new worker, yet the connection stays, since it belongs to the
        // network thread and not to the caller.
        std::thread worker([&] {
          data = URLConnection::sendSynchronousRequest_returningResponse_error(req, &r, nullptr);
        });
        worker.join();
        ASSERT_TRUE(data);
        answer = text(*data);
        status = r.statusCode;
      } else {
        auto rec = load(req);
        ASSERT_FALSE(rec->error) << rec->error->localizedDescription;
        answer = text(rec->body);
        status = rec->response.statusCode;
      }
      EXPECT_EQ(status, 200);
      const std::string sentBody = c.body ? c.body : "";
      // A HEAD answer comes without its body, so the echo is empty and the method is checked in
      // the server's record below.
      EXPECT_EQ(answer, std::string(c.method) == "HEAD" ? "" : std::string(c.method) + ":" + sentBody);
      auto got = server_.lastRequest("/echo");
      EXPECT_EQ(got.method, c.method);
      EXPECT_EQ(got.body, sentBody);
      EXPECT_EQ(got.hasHeader("X-A"), c.field != nullptr);
      if (c.field) {
        EXPECT_EQ(got.headerValues("X-A"), std::vector<std::string>{c.field});
      }
      EXPECT_EQ(got.header("User-Agent"), "fernquill/1.0");
      EXPECT_EQ(got.header("Accept-Encoding"), "gzip, deflate");
      EXPECT_FALSE(got.hasHeader("Expect"));
      if (!c.body) {
        EXPECT_FALSE(got.hasHeader("Content-Type"));
      }
    }
    // Every load of the run came on one connection.
    EXPECT_EQ(server_.connectionCount(), connectionsBefore + 1);
  }
}

// A connection its server closes while no load uses it: loads that wait on
// other sockets meanwhile do not keep waking the run loop for it, and a load
// to a server on its old port, whose socket may take its old number, still
// goes out and is answered.
TEST_F(URLConnectionTest, IdleConnectionClosedByItsServer) {
  // RUSAGE_THREAD covers the calling thread alone, so the work of other threads does not count.
  // User and system time are summed in ms: 0 s and 120000 us give 120.
  auto threadCPUms = [] {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
  };
  int port = 0;
  {
    // Lives only for this block: its end closes the server's side while the client still keeps the
    // connection for later use.
    TestServer first;
    first.on("/a", Reply::text("first"));
    port = first.port();
    auto rec = load(URLRequest(first.url("/a")));
    ASSERT_FALSE(rec->error);
  }  // its end of the idle connection is shut here
  TestServer a, b;
  // Both answers hold back for 300 ms, so a thread that kept waking would burn about 300 ms of CPU
  // and one that sleeps close to nothing; the limit of 150 lies between.
  a.on("/slow", Reply::text("a").withBodyDelay(300));
  b.on("/slow", Reply::text("b").withBodyDelay(300));
  auto ra = std::make_shared<Recorder>();
  auto rb = std::make_shared<Recorder>();
  const auto cpuBefore = threadCPUms();
  URLConnection::connectionWithRequest_delegate(URLRequest(a.url("/slow")), ra);
  URLConnection::connectionWithRequest_delegate(URLRequest(b.url("/slow")), rb);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return ra->done && rb->done; }, 10000));
  // Woken again and again for the closed socket, the thread would have used
  // about the whole wait.
  EXPECT_LT(threadCPUms() - cpuBefore, 150);
  EXPECT_EQ(text(ra->body), "a");
  EXPECT_EQ(text(rb->body), "b");

  TestServer::Listen listen;
  // The old port makes this the same origin as the server that is gone, so the loads below must
  // not be sent on a connection left from it.
  listen.port = port;
  TestServer again(listen);
  ASSERT_TRUE(again.listening()) << again.error();
  again.on("/a", Reply::text("again"));
  b.on("/wait", Reply::text("b").withBodyDelay(50));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Another load waits meanwhile: the run loop sleeps on the epoll set.
    auto other = std::make_shared<Recorder>();
    URLConnection::connectionWithRequest_delegate(URLRequest(b.url("/wait")), other);
    auto rec = load(URLRequest(again.url("/a")));
    ASSERT_FALSE(rec->error) << rec->error->localizedDescription;
    EXPECT_EQ(text(rec->body), "again");
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return other->done; }, 10000));
    EXPECT_EQ(text(other->body), "b");
  }
  // All three loads share one connection, so the dead one was replaced once and its successor
  // kept.
  EXPECT_EQ(again.connectionCount(), 1);
}

// A load waiting for its answer while another thread keeps waking the main
// run loop: every turn in between looks for bytes that are not there yet,
// and the answer still arrives whole and in order.
TEST_F(URLConnectionTest, LoadWaitingWhileAnotherThreadWakesTheRunLoop) {
  server_.on("/late", Reply::text(std::string(5000, 'z')).withBodyDelay(100));
  std::atomic<bool> stop{false};
  // Lets at most one ping wait in the queue: exchange returns false only when none is pending, and
  // the ping clears the flag when it runs. In between the thread calls wakeUp alone, which turns
  // the run loop without giving it work.
  std::atomic<bool> pending{false};
  std::atomic<int> pings{0};
  std::thread waker([&] {
    while (!stop.load()) {
      if (!pending.exchange(true)) {
        RunLoop::main().post([&] {
          ++pings;
          pending.store(false);
        });
      } else {
        RunLoop::main().wakeUp();
        std::this_thread::yield();
      }
    }
  });
  auto rec = load(URLRequest(server_.url("/late")));
  // The waker is stopped and joined before the queue is emptied, because a ping still queued
  // refers to locals of this test and must run before they go.
  stop.store(true);
  waker.join();
  RunLoop::main().runUntilIdle();
  ASSERT_FALSE(rec->error) << rec->error->localizedDescription;
  EXPECT_EQ(text(rec->body), std::string(5000, 'z'));
  EXPECT_EQ(rec->events, (std::vector<std::string>{"response", "data", "finish"}));
  EXPECT_GT(pings.load(), 10);
}

// A load started while its engine has nothing to do does not wait for the
// end of an idle wait (a second): the network thread is woken for a load of
// another thread, the main thread's own load leaves at once.
TEST_F(URLConnectionTest, LoadStartedWhileTheNetworkThreadIdlesWakesIt) {
  using std::chrono::steady_clock;
  server_.on("/w", Reply::text("w"));
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    RunLoop::main().runFor(5);  // long enough for the network thread to fall asleep
    auto rec = std::make_shared<Recorder>();
    const auto t0 = steady_clock::now();
    if (i % 2) {
      std::thread starter([&] { URLConnection::connectionWithRequest_delegate(URLRequest(server_.url("/w")), rec); });
      starter.join();
    } else {
      URLConnection::connectionWithRequest_delegate(URLRequest(server_.url("/w")), rec);
    }
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return rec->done; }, 10000));
    EXPECT_FALSE(rec->error);
    // Half the second that an idle wait lasts, so a load that had to sit one out would not pass.
    EXPECT_LT(steady_clock::now() - t0, std::chrono::milliseconds(500));
  }
}

// Each load of the chain starts from the finish of the one before, while
// other threads load synchronously, start and cancel connections of their
// own, and cancel loads the main thread runs.
TEST_F(URLConnectionTest, ChainedLoadsWhileOtherThreadsLoadAndCancel) {
  server_.on("/c/*", [](const fqtest::RecordedRequest& r) { return Reply::text("chain " + r.path); });
  server_.on("/slow", Reply::text("late").withBodyDelay(20));
  server_.on("/slower", Reply::text("later").withBodyDelay(5000));
  // One delegate for 60 loads in a row: connectionDidFinishLoading stores the body and starts the
  // next load from inside the callback, so a new connection begins while the old one is still
  // reporting its end.
  struct Chain : URLConnectionDelegate {
    TestServer* server = nullptr;
    int next = 0, total = 0;
    std::string body;
    std::vector<std::string> bodies, events;
    bool offMain = false;
    void load() {
      URLConnection::connectionWithRequest_delegate(URLRequest(server->url("/c/" + std::to_string(next))),
                                                    shared());
    }
    // A strong pointer to itself in the object would keep it alive for good, so self is weak and
    // is locked only to hand the delegate to a connection.
    std::shared_ptr<Chain> shared() { return self.lock(); }
    void connection_didReceiveResponse(URLConnection&, const URLResponse&) override { note("response"); }
    void connection_didReceiveData(URLConnection&, const Bytes& d) override {
      note("data");
      body.append(d.begin(), d.end());
    }
    void connectionDidFinishLoading(URLConnection&) override {
      note("finish");
      bodies.push_back(std::move(body));
      body.clear();
      if (++next < total) load();
    }
    void connection_didFailWithError(URLConnection&, const URLError&) override {
      note("fail");
      // Ends the wait in the test at once; the recorded fail then breaks the comparison of events,
      // which says more than a 60 second timeout.
      next = total;
    }
    void note(const char* what) {
      if (!RunLoop::isMainThread()) offMain = true;
      if (events.empty() || events.back() != what) events.push_back(what);
    }
    std::weak_ptr<Chain> self;
  };
  constexpr int kChain = 60, kSide = 20;
  auto chain = std::make_shared<Chain>();
  chain->self = chain;
  chain->server = &server_;
  chain->total = kChain;

  std::atomic<int> syncOK{0};
  // Paths /c/s0 to /c/s19 differ from the chain's /c/0 to /c/59, so an answer handed to the wrong
  // load shows in its text.
  std::thread loader([&] {
    for (int i = 0; i < kSide; ++i) {
      URLResponse r;
      auto data = URLConnection::sendSynchronousRequest_returningResponse_error(
          URLRequest(server_.url("/c/s" + std::to_string(i))), &r, nullptr);
      if (data && text(*data) == "chain /c/s" + std::to_string(i)) ++syncOK;
    }
  });
  // Sized before the thread starts, so the canceller only fills existing slots; the main thread
  // reads them after the join.
  std::vector<std::shared_ptr<Recorder>> cancelled(kSide);
  // Loads of the main thread's own, cancelled from the other thread while
  // the main thread runs them.
  std::vector<std::shared_ptr<Recorder>> cancelledOfMain(kSide);
  std::vector<std::shared_ptr<URLConnection>> ofMain;
  for (auto& rec : cancelledOfMain) {
    rec = std::make_shared<Recorder>();
    ofMain.push_back(URLConnection::connectionWithRequest_delegate(URLRequest(server_.url("/slower")), rec));
  }
  std::thread canceller([&] {
    for (auto& rec : cancelled) {
      rec = std::make_shared<Recorder>();
      URLConnection::connectionWithRequest_delegate(URLRequest(server_.url("/slow")), rec)->cancel();
    }
    for (auto& c : ofMain) c->cancel();
  });
  chain->load();
  // The outcome is kept and asserted only after both joins: an ASSERT here would return while the
  // threads are joinable, and destroying a joinable std::thread ends the process.
  bool done = RunLoop::main().runUntil([&] { return chain->next >= kChain; }, 60000);
  loader.join();
  canceller.join();
  ASSERT_TRUE(done);
  EXPECT_FALSE(chain->offMain);
  // Each load's own events in order (repeats of data folded).
  std::vector<std::string> expected;
  // 60 loads give 180 entries. Folding cannot hide a missing load, since finish and response stand
  // between the data of two loads.
  for (int i = 0; i < kChain; ++i) expected.insert(expected.end(), {"response", "data", "finish"});
  EXPECT_EQ(chain->events, expected);
  ASSERT_EQ(chain->bodies.size(), static_cast<size_t>(kChain));
  for (int i = 0; i < kChain; ++i) EXPECT_EQ(chain->bodies[i], "chain /c/" + std::to_string(i));
  EXPECT_EQ(syncOK.load(), kSide);
  // The cancelled connections report nothing once cancelled; whatever came
  // before the cancel came on the main thread.
  RunLoop::main().runFor(100);
  for (auto& rec : cancelled) {
    EXPECT_FALSE(rec->offMain);
    // A response may have come before the cancel, so events is not required to be empty; what must
    // not come is a finish or fail.
    EXPECT_FALSE(rec->done);
  }
  for (size_t i = 0; i < ofMain.size(); ++i) {
    EXPECT_TRUE(ofMain[i]->isEnded());
    EXPECT_FALSE(cancelledOfMain[i]->offMain);
    EXPECT_FALSE(cancelledOfMain[i]->done);
  }
  chain->self.reset();
}

TEST_F(URLConnectionTest, CookiesStoredFromAnswersAndSentOnlyWhereTheyMatch) {
  server_.on("/login", Reply::text("ok")
                           .setCookie("KSUSS=s1; Path=/")
                           .setCookie("api=a1; Path=/api")
                           .setCookie("other=o; Domain=example.com")
                           .setCookie("sec=1; Secure"));
  server_.on("/api/list", Reply::text("ok"));
  server_.on("/page", Reply::text("ok"));
  load(URLRequest(server_.url("/login")));
  auto stored = CookieStorage::shared().cookies();
  EXPECT_EQ(stored.size(), 2u);  // the foreign Domain and a Secure cookie over http are refused
  load(URLRequest(server_.url("/api/list")));
  load(URLRequest(server_.url("/page")));
  // The longer path goes first, so api (/api) precedes KSUSS (/); for /page only the latter
  // matches.
  EXPECT_EQ(server_.lastRequest("/api/list").header("Cookie"), "api=a1; KSUSS=s1");
  EXPECT_EQ(server_.lastRequest("/page").header("Cookie"), "KSUSS=s1");

  URLRequest own(server_.url("/page"));
  // A Cookie field of the caller's own replaces the stored cookies; it is not merged with them.
  own.setValue_forHTTPHeaderField("mine=1", "Cookie");
  load(own);
  EXPECT_EQ(server_.lastRequest("/page").header("Cookie"), "mine=1");

  URLRequest none(server_.url("/page"));
  none.setHTTPShouldHandleCookies(false);
  load(none);
  EXPECT_FALSE(server_.lastRequest("/page").hasHeader("Cookie"));
}

TEST_F(URLConnectionTest, CookiesOfARedirectHopAreStoredAndSentOnTheNextHop) {
  // The cookie names no path, so it takes that of /signin up to its last slash, which is / and
  // covers /home. It has to be stored before the next hop is sent, not once the load is over.
  server_.on("/signin", Reply::redirect(302, "/home").setCookie("sid=42"));
  server_.on("/home", Reply::text("home"));
  auto rec = load(URLRequest(server_.url("/signin")));
  EXPECT_EQ(text(rec->body), "home");
  EXPECT_EQ(server_.lastRequest("/home").header("Cookie"), "sid=42");
}

TEST_F(URLConnectionTest, CompletionHandlerOnMainAndOnAnotherQueue) {
  server_.on("/x", Reply::text("body"));
  bool called = false;
  URLConnection::sendAsynchronousRequest_queue_completionHandler(
      URLRequest(server_.url("/x")), nullptr,
      [&](std::optional<URLResponse> r, std::optional<Bytes> d, std::optional<URLError> e) {
        EXPECT_TRUE(RunLoop::isMainThread());
        ASSERT_TRUE(r && d);
        EXPECT_FALSE(e);
        EXPECT_EQ(r->statusCode, 200);
        EXPECT_EQ(text(*d), "body");
        called = true;
      });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return called; }));

  // A queue of our own: one worker thread that runs what it is given.
  std::atomic<int> ranOnQueue{0};
  std::mutex mu;
  std::vector<std::function<void()>> tasks;
  std::condition_variable cv;
  // The load may hand its completion over from a thread other than the worker, so the list is
  // guarded by the mutex.
  Executor queue = [&](std::function<void()> t) {
    std::lock_guard<std::mutex> lock(mu);
    tasks.push_back(std::move(t));
    cv.notify_all();
  };
  std::atomic<bool> gotError{false};
  std::thread worker([&] {
    std::unique_lock<std::mutex> lock(mu);
    // The condition also covers a task pushed before the worker began to wait, whose notification
    // it would have missed.
    cv.wait(lock, [&] { return !tasks.empty(); });
    auto t = std::move(tasks.front());
    lock.unlock();
    t();
  });
  URLConnection::sendAsynchronousRequest_queue_completionHandler(
      URLRequest("http://127.0.0.1:" + std::to_string(TestServer::unusedPort()) + "/"), queue,
      [&](std::optional<URLResponse> r, std::optional<Bytes> d, std::optional<URLError> e) {
        if (!RunLoop::isMainThread()) ranOnQueue++;
        gotError = e && e->code == URLErrorCannotConnectToHost && !r && !d;
      });
  // This blocks the main thread without turning its run loop, so the completion must reach the
  // queue without it.
  worker.join();
  EXPECT_EQ(ranOnQueue.load(), 1);
  EXPECT_TRUE(gotError.load());
}

TEST_F(URLConnectionTest, CompletionOnOperationAndDispatchQueues) {
  server_.on("/x", Reply::text("body"));
  auto ops = std::make_shared<foundation::OperationQueue>();
  ops->setSuspended(true);
  std::atomic<int> calls{0};
  auto handler = [&](std::optional<URLResponse>, std::optional<Bytes> d, std::optional<URLError>) {
    EXPECT_FALSE(RunLoop::isMainThread());
    if (d && text(*d) == "body") calls++;
  };
  URLConnection::sendAsynchronousRequest_queue_completionHandler(URLRequest(server_.url("/x")), ops,
                                                                 handler);
  URLConnection::sendAsynchronousRequest_queue_completionHandler(URLRequest(server_.url("/x")), ops,
                                                                 handler);
  // Both answers wait as operations of the suspended queue; cancelling
  // unstarted operations drops them.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return ops->operationCount() == 2; }));
  ops->cancelAllOperations();
  ops->setSuspended(false);
  // Draining after the queue runs again proves the two were dropped: had they survived, calls
  // would be 2 by now.
  ASSERT_TRUE(ops->drain());
  EXPECT_EQ(calls.load(), 0);
  URLConnection::sendAsynchronousRequest_queue_completionHandler(URLRequest(server_.url("/x")), ops,
                                                                 handler);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return calls.load() == 1; }));

  auto serial = foundation::DispatchQueue::createSerial("net-test");
  URLConnection::sendAsynchronousRequest_queue_completionHandler(
      URLRequest(server_.url("/x")), executorFor(serial),
      [&](std::optional<URLResponse>, std::optional<Bytes> d, std::optional<URLError>) {
        EXPECT_TRUE(serial->isCurrent());
        if (d) calls++;
      });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return calls.load() == 2; }));
  // calls reaches 2 before the handler has returned, so the drain waits for it to be done with the
  // locals it refers to.
  serial->drain();
}

TEST_F(URLConnectionTest, CancelledCompletionHandlerIsNotCalled) {
  server_.on("/slow", Reply::text("x").withDelay(200));
  bool called = false;
  auto handle = URLConnection::sendAsynchronousRequest_queue_completionHandler(
      URLRequest(server_.url("/slow")), nullptr,
      [&](std::optional<URLResponse>, std::optional<Bytes>, std::optional<URLError>) { called = true; });
  // Waiting for the request makes sure that a load in flight is cancelled, not one that never
  // left; its answer is due 200 ms later, well inside the 500 ms that follow.
  ASSERT_TRUE(server_.waitForRequests(1));
  handle->cancel();
  RunLoop::main().runFor(500);
  EXPECT_FALSE(called);
}

TEST_F(URLConnectionTest, SynchronousFromWorkerAndFromMain) {
  server_.on("/sync", Reply::text("sync body"));
  server_.on("/slow", Reply::text("x").withDelay(2000));
  std::optional<Bytes> fromWorker;
  URLResponse workerResponse;
  std::thread worker([&] {
    fromWorker = URLConnection::sendSynchronousRequest_returningResponse_error(
        URLRequest(server_.url("/sync")), &workerResponse, nullptr);
  });
  // Joined without turning the main run loop, so a synchronous load from a worker must not depend
  // on it.
  worker.join();
  ASSERT_TRUE(fromWorker);
  EXPECT_EQ(text(*fromWorker), "sync body");
  EXPECT_EQ(workerResponse.statusCode, 200);

  // On main: works without the run loop turning.
  URLResponse r;
  URLError e;
  auto data = URLConnection::sendSynchronousRequest_returningResponse_error(
      URLRequest(server_.url("/sync")), &r, &e);
  ASSERT_TRUE(data);
  EXPECT_EQ(text(*data), "sync body");

  URLRequest slow(server_.url("/slow"));
  // 0.2 seconds against a delay of 2000 ms: the call has to return on its own timeout, with no
  // data and the error filled in.
  slow.setTimeoutInterval(0.2);
  EXPECT_FALSE(URLConnection::sendSynchronousRequest_returningResponse_error(slow, &r, &e));
  EXPECT_EQ(e.code, URLErrorTimedOut);
}

}  // namespace
}  // namespace platform::network
