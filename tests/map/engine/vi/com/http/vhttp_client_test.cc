// The HTTP client, its connections, the socket thread, the pool and the
// network check, on the wire against the loopback test server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/src/vi/com/http/VHttpClient.h"
#include "map/engine/dev/src/vi/com/http/VHttpClientPool.h"
#include "map/engine/dev/src/vi/vos/vsi/ios/VNetworkDetect.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/console.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/settings.h"
#include "tests/support/memory_network.h"
#include "tests/support/test_server.h"

using namespace _kestu_vi;
using platform::foundation::RunLoop;
using platform::foundation::Settings;
using platform::foundation::Value;

namespace {

// One callback, copied whole: the data pointer and the info belong to the caller of Update, while
// a test reads this record later and from another thread.
struct Seen {
  int event;
  std::string data;
  tagHttpRequestInfo info;
};

// Records every event; thread-safe.
class Recorder : public CVHttpEventObserver {
 public:
  // The answer is what Update returns for each event. An observer that answers 1 keeps the event
  // from those attached after it, as RedirectsAndHiddenEvents shows; the default 0 lets it pass
  // on.
  explicit Recorder(int answer = 0) : answer_(answer) {}
  // Runs with mu_ held from start to end, the onEvent hook included. A hook may therefore call the
  // client but none of this recorder's own readers, since std::mutex is not recursive and the
  // thread would block on itself. info is dereferenced without a check, so a direct caller has to
  // pass one.
  int Update(CVHttpClient* client, int event, void* data, unsigned int length, tagHttpRequestInfo* info) override {
    std::lock_guard<std::mutex> lock(mu_);
    Seen s{event, data ? std::string(static_cast<char*>(data), length) : std::string(), *info};
    if (event == 1003 && client) status_ = client->GetStatusCode();
    seen_.push_back(std::move(s));
    if (onEvent) onEvent(client, event);
    RunLoop::main().post([] {});  // wakes a test waiting in runUntil
    return answer_;
  }
  // Hands out a copy, so the loops in the readers below walk a fixed snapshot while the socket
  // thread may go on adding events.
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(mu_);
    return seen_;
  }
  // Leaves out 1100 unless told otherwise, so tests can compare positions and whole sequences:
  // 1000, 1100, 1001 reads as 1000, 1001. count() builds on this, so count(1100) gives 0, whereas
  // saw() looks at the full record.
  std::vector<int> events(bool skip1100 = true) {
    std::vector<int> out;
    for (auto& s : seen())
      if (!(skip1100 && s.event == 1100)) out.push_back(s.event);
    return out;
  }
  // Counts 1003, 1004 to 1016 and 1120 as an end. 1120 is a redirect offered to the observer, so a
  // test that follows it from a hook has to wait for 1003 or 1006 itself; this would already be
  // true at the first hop.
  bool finished() {
    for (int e : events())
      if (e == 1003 || (e >= 1004 && e <= 1016) || e == 1120) return true;
    return false;
  }
  // Bytes of every 1002 (and the data of 1003).
  std::string body() {
    // Suits answers delivered in portions. For a whole-body answer the 1002 events hold the
    // compressed bytes and 1003 the decoded ones, so the sum would mix both;
    // EachAnswerKindEndsItsRequest reads the last event instead.
    std::string b;
    for (auto& s : seen())
      if (s.event == 1002 || s.event == 1003) b += s.data;
    return b;
  }
  int count(int event) {
    int n = 0;
    for (int e : events()) n += e == event;
    return n;
  }
  // Whether the request of that caller id saw the event.
  bool saw(unsigned int id, int event) {
    for (auto& s : seen())
      if (s.info.callerId == id && s.event == event) return true;
    return false;
  }
  std::string bodyOf(unsigned int id) {
    std::string b;
    for (auto& s : seen())
      if (s.info.callerId == id && (s.event == 1002 || s.event == 1003)) b += s.data;
    return b;
  }
  int statusAt1003() {
    std::lock_guard<std::mutex> lock(mu_);
    return status_;
  }
  // Forgets the events but not status_, so statusAt1003() still gives the earlier value until the
  // next 1003 arrives. Call it before reusing a recorder, or finished() answers for the request
  // before.
  void clear() {
    std::lock_guard<std::mutex> lock(mu_);
    seen_.clear();
  }
  // Read under mu_ but assigned without it, so set it before the first request goes out.
  std::function<void(CVHttpClient*, int)> onEvent;

 private:
  std::mutex mu_;
  std::vector<Seen> seen_;
  int answer_;
  int status_ = 0;
};

bool WaitFor(Recorder& r, int timeoutMs = 8000) {
  return RunLoop::main().runUntil([&] { return r.finished(); }, timeoutMs);
}

// Drives the run loop in short turns until pred holds (state kept off the loop).
bool Poll(const std::function<bool()>& pred, int timeoutMs = 8000) {
  // Time is counted in turns and no clock is read here: 8000 allows 800 turns of 10 ms. The last
  // look after the loop catches a condition that came true during the final turn.
  for (int waited = 0; waited < timeoutMs; waited += 10) {
    if (pred()) return true;
    RunLoop::main().runFor(10);
  }
  return pred();
}

class VHttpClientTest : public ::testing::Test {
 protected:
  // Requests are refused after GlobalUnInit, as GetWireFormEventsAndPortions checks, so each test
  // starts with GlobalInit. TearDown drops the setting overrides, so a CA file or host of one test
  // does not reach the next; a replaced clock is not restored here, and the tests that set one put
  // it back themselves.
  void SetUp() override { ASSERT_EQ(CVHttpClient::GlobalInit(), 1); }
  void TearDown() override { Settings::clearOverrides(); }

  // Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function
  // that returns one. With more than one connection a GET asks for ranges of blockSize bytes,
  // unless parallel download is switched off.
  std::unique_ptr<CVHttpClient> Client(int connections, int blockSize = 204800) {
    auto c = std::make_unique<CVHttpClient>();
    EXPECT_EQ(c->Init(connections, blockSize), 1);
    return c;
  }
  // A one-connection client reporting to rec, with a GET of url queued.
  std::unique_ptr<CVHttpClient> Get(Recorder& rec, const std::string& url, unsigned int id = 1) {
    // The observer is attached by pointer, so rec has to outlive the client: declare it first, and
    // the client is destroyed before it.
    auto c = Client(1);
    c->AttachHttpEventObserver(&rec);
    EXPECT_EQ(c->RequestGet(CVString(url.c_str()), id, 0, 1), 1);
    return c;
  }
};

std::string Body(size_t n) {
  // Letters in steps of 7, shifted by one after every 26: index 0 is 'a', 1 is 'h' and 26 is 'b'.
  // The text repeats after 676 bytes, which does not divide the 1000-byte blocks used below, so a
  // block put in another's place fails the comparison: index 1000 holds 's', not 'a'.
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return s;
}

}  // namespace

TEST_F(VHttpClientTest, GetWireFormEventsAndPortions) {
  fqtest::TestServer server;
  std::string big = Body(300000);
  server.on("/data", fqtest::Reply::bytes(big));
  Recorder rec;
  auto client = Client(1);
  client->AttachHttpEventObserver(&rec);
  client->SetRequestType(14);
  client->AddHeader(CVString("X-Extra"), CVString("1"));
  client->SetKeepAlive(1);  // never sends "Connection"
  EXPECT_EQ(client->RequestGet(CVString(""), 1, 0, 1), 0);
  ASSERT_EQ(client->RequestGet(CVString(server.url("/data?q=1").c_str()), 77, 0, 1), 1);
  ASSERT_TRUE(WaitFor(rec));
  auto req = server.lastRequest("/data");
  // Comparing the raw text fixes the header order, puts the added header last and rules out lines
  // the client might add by itself, such as Range or Accept-Encoding, which belong to clients with
  // parallel blocks or gzip switched on.
  EXPECT_EQ(req.raw, "GET /data?q=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                         "\r\nUser-Agent: RiveziZuv\r\nX-Extra: 1\r\n\r\n");
  auto events = rec.events();
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[0], 1000);
  EXPECT_EQ(events[1], 1001);
  EXPECT_EQ(events.back(), 1003);
  EXPECT_EQ(rec.body(), big);
  for (auto& s : rec.seen()) {
    if (s.event == 1100) continue;
    EXPECT_LE(s.data.size(), 102400u);
    EXPECT_EQ(s.info.callerId, 77u);
    EXPECT_EQ(s.info.requestType, 14);
    EXPECT_EQ(s.info.method, 0);
  }
  EXPECT_EQ(client->GetStatusCode(), 200);
  EXPECT_EQ(client->GetContentLength(), 300000);
  CVBundle stats = client->GetStatistics();
  EXPECT_EQ(stats.GetInt(CVString("httpcode")), 200);
  EXPECT_EQ(stats.GetInt(CVString("neterrorcode")), 7);
  ASSERT_NE(stats.GetBundle(CVString("progress")), nullptr);
  EXPECT_TRUE(stats.GetBundle(CVString("progress"))->ContainsKey(CVString("resdatactm")));
  CVHttpClient::GlobalUnInit();
  EXPECT_EQ(client->RequestGet(CVString(server.url("/data").c_str()), 1, 0, 1), 0);
  CVHttpClient::GlobalInit();
}

TEST_F(VHttpClientTest, EachAnswerKindEndsItsRequest) {
  fqtest::TestServer server;
  server.on("/missing", fqtest::Reply::text("not here", 404));
  server.on("/fail", fqtest::Reply::text("oops", 500));
  server.on("/gz", fqtest::Reply::text(Body(70000)).withGzip());
  server.on("/chunked", fqtest::Reply::text(Body(1000)).withChunked(100));
  server.on("/noreason", fqtest::Reply::raw("HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok"));
  // No length and no chunks: the body ends where the connection does, so the close completes the
  // answer. /early closes too, but before its answer is complete, and counts as broken off.
  server.on("/toclose", fqtest::Reply::raw("HTTP/1.1 200 OK\r\nX: y\r\n\r\nall of it until close"));
  server.on("/early", fqtest::Reply::text(Body(5000)).closeAfter(100));
  // The chunk size is 2^48 - 1, more than 32 bits can hold, and the request ends as 1006 instead
  // of waiting for such a chunk.
  server.on("/badchunk", fqtest::Reply::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFF\r\n"));
  // The length 12 is passed explicitly because the fourth byte is zero and would end a C string; 4
  // header bytes and the 8 of "garbage!" match the Content-Length.
  server.on("/badgzip", fqtest::Reply::raw(std::string("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 12\r\n\r\n") +
                                           std::string("\x1f\x8b\x08\x00garbage!", 12)));
  // Only the last events are compared, since the number of 1002 portions before them depends on
  // how the bytes arrive. A plain 404 shows no 1002 and an empty body, whereas the text of a 500
  // is delivered. whole marks the gzip answers, which are checked by the data of their last event
  // instead of the joined portions.
  struct Case {
    const char* path;
    std::vector<int> tail;  // last events
    std::string body;
    int status;
    int whole;
  } cases[] = {
      {"/missing", {1001, 1003}, "", 404, 0},
      {"/fail", {1002, 1003}, "oops", 500, 0},
      {"/gz", {1003}, Body(70000), 200, 1},
      {"/chunked", {1002, 1003}, Body(1000), 200, 0},
      {"/noreason", {1002, 1003}, "ok", 200, 0},
      {"/toclose", {1002, 1003}, "all of it until close", 200, 0},
      {"/badchunk", {1006}, "", 200, 0},
      {"/badgzip", {1006}, "", 200, 1},
  };
  for (auto& c : cases) {
    Recorder rec;
    auto client = Client(1);
    client->AttachHttpEventObserver(&rec);
    client->SetUseGzip(1);
    ASSERT_EQ(client->RequestGet(CVString(server.url(c.path).c_str()), 5, 0, 1), 1);
    ASSERT_TRUE(WaitFor(rec)) << c.path;
    auto events = rec.events();
    ASSERT_GE(events.size(), c.tail.size()) << c.path;
    std::vector<int> tail(events.end() - static_cast<long>(c.tail.size()), events.end());
    EXPECT_EQ(tail, c.tail) << c.path;
    if (c.whole) {
      EXPECT_EQ(client->IsWholeBodyMode(), 1) << c.path;
      std::string last = rec.seen().back().data;
      EXPECT_EQ(last, c.body) << c.path;
      // The 1002 events carry the compressed bytes as they arrive.
      std::string raw;
      for (auto& s : rec.seen())
        if (s.event == 1002) raw += s.data;
      if (events.back() == 1003) {
        ASSERT_GE(raw.size(), 2u) << c.path;
        EXPECT_EQ(raw.substr(0, 2), "\x1f\x8b") << c.path;
        EXPECT_NE(raw, c.body) << c.path;
      }
    } else {
      EXPECT_EQ(rec.body(), c.body) << c.path;
    }
    if (events.back() == 1003) {
      EXPECT_EQ(rec.statusAt1003(), c.status) << c.path;
    }
    EXPECT_EQ(server.lastRequest(c.path).header("Accept-Encoding"), "gzip") << c.path;
  }
  // A peer that closes before the answer is complete: retried, then 1004.
  Recorder rec;
  auto client = Client(1);
  client->AttachHttpEventObserver(&rec);
  client->RequestGet(CVString(server.url("/early").c_str()), 1, 0, 1);
  ASSERT_TRUE(WaitFor(rec, 12000));
  EXPECT_EQ(rec.events().back(), 1004);
  EXPECT_EQ(rec.count(1004), 1);
}

TEST_F(VHttpClientTest, RedirectsAndHiddenEvents) {
  fqtest::TestServer server;
  server.on("/to-error", fqtest::Reply::redirect(302, "http://h/error.html"));
  server.on("/moved", fqtest::Reply::redirect(302, server.url("/target")));
  server.on("/target", fqtest::Reply::text("arrived"));
  {
    Recorder rec;
    auto client = Client(1);
    client->AttachHttpEventObserver(&rec);
    client->RequestGet(CVString(server.url("/to-error").c_str()), 1, 0, 1);
    ASSERT_TRUE(WaitFor(rec));
    EXPECT_EQ(rec.events().back(), 1006);
  }
  // first answers 1 to each event, so later, attached after it, gets none of them. A second attach
  // of the same observer is refused with 0; otherwise an event could reach it twice.
  Recorder first(1), later;
  auto client = Client(1);
  client->AttachHttpEventObserver(&first);
  client->AttachHttpEventObserver(&later);
  EXPECT_EQ(client->AttachHttpEventObserver(&first), 0);
  client->RequestGet(CVString(server.url("/moved").c_str()), 9, 0, 1);
  ASSERT_TRUE(WaitFor(first));
  // The redirect is only offered: the request stops at 1120 with nothing of the 302 body reported,
  // and RepeatRequest sends it on to the new address under the old caller id 9. The record is
  // cleared before that, because WaitFor would be satisfied by the 1120 already in it.
  EXPECT_EQ(first.events().back(), 1120);
  EXPECT_EQ(first.count(1002) + first.count(1003), 0);
  EXPECT_TRUE(later.events().empty());
  first.clear();
  ASSERT_EQ(client->RepeatRequest(1, 0), 1);
  ASSERT_TRUE(WaitFor(first));
  EXPECT_EQ(first.body(), "arrived");
  EXPECT_EQ(first.seen().back().info.callerId, 9u);
}

TEST_F(VHttpClientTest, RedirectsStayOnHttpAndEndAfterSixteenHops) {
  fqtest::TestServer server;
  // A relative Location is resolved against the address that sent it: /rel leads to /target with
  // the query x=1, which is checked after the loop.
  server.on("/rel", fqtest::Reply::redirect(302, "target?x=1"));
  server.on("/target", fqtest::Reply::text("arrived"));
  server.on("/ftp", fqtest::Reply::redirect(302, "ftp://127.0.0.1/x"));
  server.on("/script", fqtest::Reply::redirect(302, "javascript:alert(1)"));
  // /loop points at itself. Each answer brings another 1120 and the hook follows it; after 16 of
  // them the next redirect ends the request with 1006.
  server.on("/loop", fqtest::Reply::redirect(302, "/loop"));
  struct Case {
    const char* path;
    int last;
    int redirects;
    const char* body;
  } cases[] = {{"/rel", 1003, 1, "arrived"}, {"/ftp", 1006, 0, ""}, {"/script", 1006, 0, ""}, {"/loop", 1006, 16, ""}};
  for (auto& c : cases) {
    Recorder rec;
    // Following from inside the callback relies on RepeatRequest returning before any new event is
    // delivered on this thread: such an event would lock the recorder's mutex a second time.
    rec.onEvent = [](CVHttpClient* client, int event) {
      if (event == 1120) client->RepeatRequest(1, 0);
    };
    auto client = Get(rec, server.url(c.path));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return rec.count(1003) + rec.count(1006) > 0; }, 8000)) << c.path;
    EXPECT_EQ(rec.events().back(), c.last) << c.path;
    EXPECT_EQ(rec.count(1120), c.redirects) << c.path;
    EXPECT_EQ(rec.body(), c.body) << c.path;
  }
  EXPECT_EQ(server.lastRequest("/target").query, "x=1");
  // User info is no host: this goes to 127.0.0.1.
  Recorder rec;
  auto client = Get(rec, "http://evil.example@127.0.0.1:" + std::to_string(server.port()) + "/target");
  ASSERT_TRUE(WaitFor(rec));
  EXPECT_EQ(rec.body(), "arrived");
}

TEST_F(VHttpClientTest, RequestsThatMayNotGoOutFailBeforeConnecting) {
  fqtest::TestServer server;
  server.on("/form", fqtest::Reply::text("got"));
  platform::foundation::ConsoleCapture console;
  struct Case {
    const char* url;
    const char* logged;
  } cases[] = {{"http://maps.example/x", "maps.example"}, {"ftp://127.0.0.1/x", "not an http or https URL"}};
  for (auto& c : cases) {
    Recorder rec;
    auto client = Get(rec, c.url);
    ASSERT_TRUE(WaitFor(rec, 2000)) << c.url;
    // 1004 stands alone, without the 1000 seen on answered requests, and the repeat count stays 0:
    // the refusal comes before the first try and does not use up the retry window, hence the short
    // wait of 2 s.
    EXPECT_EQ(rec.events(), std::vector<int>{1004}) << c.url;
    EXPECT_EQ(client->GetStatistics().GetInt(CVString("repeatcnt")), 0) << c.url;
    EXPECT_TRUE(console.contains(c.logged)) << c.url;
  }
  // A listed host may be spoken to in clear: the client tries to connect
  // (to an address of the documentation range; the memory loader takes the
  // connection, so nothing leaves the machine).
  Settings::override("MAP_CLEARTEXT_HOSTS", Value(std::string("example.org, 192.0.2.1")));
  console.clear();
  {
    // The client is declared after the network and so destroyed first, while the memory loader is
    // still there to take its connections.
    fqtest::MemoryNetwork network;
    auto client = Client(1);
    client->SetTimeOut(200);
    ASSERT_EQ(client->RequestGet(CVString("http://192.0.2.1/x"), 1, 0, 1), 1);
    ASSERT_TRUE(Poll([&] { return client->GetStatistics().GetInt(CVString("neterrorcode")) != 0; }, 3000));
    EXPECT_FALSE(console.contains("cleartext request to 192.0.2.1 refused"));
    const auto tried = network.loader().recorded();
    EXPECT_NE(std::find(tried.begin(), tried.end(), "192.0.2.1:80"), tried.end());
    client->CancelRequest();
  }
  // A multipart name that would break its header line: the POST fails, nothing is sent.
  Recorder rec;
  auto client = Client(1);
  client->AttachHttpEventObserver(&rec);
  client->AddPostParam(CVString("a\"\r\nX-Evil: 1"), CVString("1"));
  // The added bytes make the POST multipart, where a parameter name is written between quotes in a
  // header line. With parameters alone the form is URL-encoded and has no such line;
  // PooledClientDeliversAtCompletionAndPostsForms shows both forms.
  const unsigned char blob[] = {1};
  client->AddPostData(CVString("blob"), blob, 1);
  client->RequestPost(CVString(server.url("/form").c_str()), 3, 1);
  ASSERT_TRUE(WaitFor(rec, 2000));
  EXPECT_EQ(rec.events(), std::vector<int>{1004});
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(VHttpClientTest, PooledClientDeliversAtCompletionAndPostsForms) {
  fqtest::TestServer server;
  server.on("/body", fqtest::Reply::bytes(Body(150000)));
  server.on("/form", [](const fqtest::RecordedRequest& r) { return fqtest::Reply::text("got " + r.body); });
  Recorder rec;
  auto client = Client(3);
  // Switches the ranged blocks off although there are three connections. The body is then held
  // back until complete and comes as a single 1002 right before the 1003, here with all 150000
  // bytes; a one-connection client reports portions as they arrive.
  client->SetMultiSocketDownload(0, 204800);
  client->AttachHttpEventObserver(&rec);
  client->RequestGet(CVString(server.url("/body").c_str()), 1, 0, 1);
  ASSERT_TRUE(WaitFor(rec));
  auto events = rec.events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(rec.count(1002), 1);
  EXPECT_EQ(events[events.size() - 2], 1002);
  EXPECT_EQ(rec.body(), Body(150000));
  rec.clear();
  client->AddPostParam(CVString("a"), CVString("1"));
  client->AddPostParam(CVString("b"), CVString("2"));
  client->RequestPost(CVString(server.url("/form").c_str()), 3, 1);
  ASSERT_TRUE(WaitFor(rec));
  EXPECT_EQ(rec.body(), "got a=1&b=2");
  auto req = server.lastRequest("/form");
  EXPECT_EQ(req.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(req.header("Content-Length"), "7");
  EXPECT_EQ(rec.seen().back().info.method, 1);

  rec.clear();
  // Drops a and b first, so the multipart body holds just the blob part compared below.
  client->ClearPostParams();
  const unsigned char blob[] = {1, 2, 3};
  client->AddPostData(CVString("blob"), blob, 3);
  client->RequestPost(CVString(server.url("/form").c_str()), 4, 1);
  ASSERT_TRUE(WaitFor(rec));
  auto multi = server.lastRequest("/form");
  const std::string B = "-----------------------------98684676334";
  EXPECT_EQ(multi.header("Content-Type"), "multipart/form-data; boundary=" + B);
  EXPECT_EQ(multi.body, "--" + B + "\r\nContent-Disposition: form-data; name=\"blob\"\r\n\r\n\x01\x02\x03\r\n--" + B + "--");
}

TEST_F(VHttpClientTest, ProxyPageWithoutRangesIsRepeatedPlain) {
  fqtest::TestServer server;
  // Sends the proxy query to this server, where / answers with a page without ranges. The client
  // then asks /real directly, turns parallel mode off and reports nothing of the gateway page, so
  // the body is "direct" alone.
  Settings::override("MAP_CLIENT_HOST", Value(server.baseURL()));
  server.on("/", fqtest::Reply::text("gateway page"));
  server.on("/real", fqtest::Reply::text("direct"));
  Recorder rec;
  auto client = Client(3);
  client->SetMMProxyMode(1);
  client->AttachHttpEventObserver(&rec);
  client->RequestGet(CVString(server.url("/real").c_str()), 1, 0, 1);
  ASSERT_TRUE(WaitFor(rec));
  EXPECT_EQ(rec.events().back(), 1003);
  EXPECT_EQ(rec.body(), "direct");
  EXPECT_EQ(client->IsMultiSocketDownload(), 0);
  EXPECT_EQ(server.lastRequest("/").queryParam("url"), server.url("/real"));
}

TEST_F(VHttpClientTest, RefusalAndTimeOuts) {
  int port = fqtest::TestServer::unusedPort();
  fqtest::TestServer server;
  server.on("/slow", fqtest::Reply::text("late").withDelay(3000));
  Recorder refusedRec;
  auto refused = Client(1);
  refused->AttachHttpEventObserver(&refusedRec);
  refused->RequestGet(CVString(("http://127.0.0.1:" + std::to_string(port) + "/x").c_str()), 1, 0, 1);

  Recorder slowRec;
  auto slow = Client(1);
  slow->AttachHttpEventObserver(&slowRec);
  // 300 ms against an answer delayed by 3 s: each try times out, and after the third the request
  // ends, with 1014 when detailed errors are on and 1011 when they are off. The server counts 3
  // requests and then 6, so the second request gets three tries of its own.
  slow->SetTimeOut(300);
  slow->SetDetailedError(1);
  slow->RequestGet(CVString(server.url("/slow").c_str()), 1, 0, 1);
  ASSERT_TRUE(WaitFor(slowRec, 8000));
  EXPECT_EQ(slowRec.events().back(), 1014);
  EXPECT_EQ(server.requestCount(), 3u);
  EXPECT_EQ(slow->GetStatistics().GetInt(CVString("repeatcnt")), 3);
  // The time-out count starts again for the next request.
  slowRec.clear();
  slow->SetDetailedError(0);
  slow->RequestGet(CVString(server.url("/slow").c_str()), 2, 0, 1);
  ASSERT_TRUE(WaitFor(slowRec, 8000));
  EXPECT_EQ(slowRec.events().back(), 1011);
  EXPECT_EQ(server.requestCount(), 6u);

  ASSERT_TRUE(WaitFor(refusedRec, 12000));
  // No 1000 appears, since no connection was made. With one try per 100 ms the window has room for
  // 50, and the bound of 52 leaves two for its edges.
  EXPECT_EQ(refusedRec.events(), std::vector<int>{1004});
  // Refused tries are spaced over the 5 s window, not repeated at once.
  EXPECT_LE(refused->GetStatistics().GetInt(CVString("repeatcnt")), 5000 / 100 + 2);
}

TEST_F(VHttpClientTest, ParallelRangedDownloadAgreesOnCheckCode) {
  fqtest::TestServer server;
  std::string entity = Body(2500);
  // Ranged answers with a check code; "/changed" answers later blocks with another one.
  auto ranged = [entity](const fqtest::RecordedRequest& r, bool change) {
    std::string range = r.header("Range");
    int a = 0, b = 0;
    sscanf(range.c_str(), "bytes=%d-%d", &a, &b);
    // Both ends of a range count, and the last offset is 2499, so an end beyond it is cut back:
    // 2000-2999 would become 2000-2499, 500 bytes, hence the + 1 in the length.
    if (b >= static_cast<int>(entity.size())) b = static_cast<int>(entity.size()) - 1;
    auto reply = fqtest::Reply::bytes(entity.substr(static_cast<size_t>(a), static_cast<size_t>(b - a + 1)));
    reply.status = 206;
    reply.header("Content-Range", "bytes " + std::to_string(a) + "-" + std::to_string(b) + "/" +
                                      std::to_string(entity.size()));
    reply.header("CheckCode", change && a > 0 ? "other" : "abc123");
    return reply;
  };
  server.on("/file", [ranged](const fqtest::RecordedRequest& r) { return ranged(r, false); });
  server.on("/changed", [ranged](const fqtest::RecordedRequest& r) { return ranged(r, true); });
  server.on("/plain", fqtest::Reply::bytes(entity));

  Recorder rec;
  // Blocks of 1000 bytes divide the 2500 into 0-999, 1000-1999 and 2000-2499. The first answer
  // brings the total, so the last range is already cut to it. The three connections ask in no
  // fixed order, which is why the ranges are sorted before they are compared.
  auto client = Client(3, 1000);
  client->AttachHttpEventObserver(&rec);
  client->RequestGet(CVString(server.url("/file").c_str()), 1, 0, 1);
  ASSERT_TRUE(WaitFor(rec));
  EXPECT_EQ(rec.events().back(), 1003);
  EXPECT_EQ(rec.body(), entity);
  EXPECT_EQ(client->GetContentLength(), 2500);
  CVString code;
  client->GetCheckCode(code);
  EXPECT_EQ(code.Compare("abc123"), 0);
  std::vector<std::string> ranges;
  for (auto& r : server.requests()) ranges.push_back(r.header("Range"));
  std::sort(ranges.begin(), ranges.end());
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-999", "bytes=1000-1999", "bytes=2000-2499"}));
  // Later blocks send back the check code of the first answer; the first request goes out before a
  // code is known, so it is left out of this check.
  for (auto& r : server.requests())
    if (r.header("Range") != "bytes=0-999") {
      EXPECT_EQ(r.header("CheckCode"), "abc123");
    }

  // A caller range of bytes 1000-2999 with 1000-byte blocks.
  server.clearRequests();
  rec.clear();
  client->AddHeader(CVString("Range"), CVString("bytes=1000-2499"));
  client->RequestGet(CVString(server.url("/file").c_str()), 2, 0, 1);
  ASSERT_TRUE(WaitFor(rec));
  EXPECT_EQ(rec.body(), entity.substr(1000));
  // A caller range shorter than a block: the first block is asked for whole,
  // the body holds the caller's range only.
  server.clearRequests();
  rec.clear();
  client->AddHeader(CVString("Range"), CVString("bytes=1000-1499"));
  client->RequestGet(CVString(server.url("/file").c_str()), 2, 0, 1);
  ASSERT_TRUE(WaitFor(rec));
  EXPECT_EQ(rec.events().back(), 1003);
  EXPECT_EQ(rec.body(), entity.substr(1000, 500));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("Range"), "bytes=1000-1999");
  client->ClearHeaders();

  rec.clear();
  client->RequestGet(CVString(server.url("/changed").c_str()), 3, 0, 1);
  ASSERT_TRUE(WaitFor(rec));
  // 1009 follows 1006 on the socket thread.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return rec.count(1009) > 0; }, 2000));
  auto events = rec.events();
  // The check code "other" does not match the "abc123" of the first block, which gives 1006 first
  // and 1009 directly after it. WaitFor stops at the 1006, hence the second wait above.
  auto at = std::find(events.begin(), events.end(), 1006);
  ASSERT_NE(at, events.end());
  ASSERT_NE(at + 1, events.end());
  EXPECT_EQ(*(at + 1), 1009);

  rec.clear();
  client->RequestGet(CVString(server.url("/plain").c_str()), 4, 0, 1);
  ASSERT_TRUE(WaitFor(rec));
  EXPECT_EQ(rec.events().back(), 1008);
}

TEST_F(VHttpClientTest, ParallelBlocksSurviveAFailedBlockAndSmallEntities) {
  fqtest::TestServer server;
  std::string entity = Body(2500);
  // Counts the answers to the block starting at 1000, so only the first of them breaks off. A
  // repeat that starts at a later byte does not match a == 1000 and is answered in full as well.
  std::atomic<int> cut{0};
  server.on("/file", [&entity, &cut](const fqtest::RecordedRequest& r) {
    int a = 0, b = 0;
    sscanf(r.header("Range").c_str(), "bytes=%d-%d", &a, &b);
    if (b >= static_cast<int>(entity.size())) b = static_cast<int>(entity.size()) - 1;
    auto reply = fqtest::Reply::bytes(entity.substr(static_cast<size_t>(a), static_cast<size_t>(b - a + 1)));
    reply.status = 206;
    reply.header("Content-Range", "bytes " + std::to_string(a) + "-" + std::to_string(b) + "/" +
                                      std::to_string(entity.size()));
    // The first answer of the middle block breaks off after a few body bytes.
    if (a == 1000 && cut.fetch_add(1) == 0) reply.closeAfter(200);
    return reply;
  });
  server.on("/huge", [](const fqtest::RecordedRequest&) {
    auto reply = fqtest::Reply::bytes("bytes");
    reply.status = 206;
    // Taken at its word, 0-2147483647 is 2147483648 bytes long, one more than a 32-bit int can
    // hold, so a length worked out as end - start + 1 in int would overflow.
    reply.header("Content-Range", "bytes 0-2147483647/2500");
    return reply;
  });
  server.on("/small", [](const fqtest::RecordedRequest& r) {
    auto reply = fqtest::Reply::bytes("tiny entity");
    reply.status = 206;
    // The first answer already covers the whole entity, bytes 0-10 of 11, so the other two
    // connections have nothing to ask for and the server sees a single request.
    reply.header("Content-Range", "bytes 0-10/11");
    return reply;
  });
  Recorder rec;
  auto client = Client(3, 1000);
  client->AttachHttpEventObserver(&rec);
  client->RequestGet(CVString(server.url("/file").c_str()), 1, 0, 1);
  ASSERT_TRUE(WaitFor(rec));
  EXPECT_EQ(rec.events().back(), 1003);
  EXPECT_EQ(rec.body(), entity);
  // Three blocks and one repeat for the block that broke off; the blocks already complete are not
  // fetched again.
  EXPECT_EQ(server.requestCount(), 4u);

  server.clearRequests();
  rec.clear();
  client->RequestGet(CVString(server.url("/small").c_str()), 2, 0, 1);
  ASSERT_TRUE(WaitFor(rec));
  EXPECT_EQ(rec.body(), "tiny entity");
  EXPECT_EQ(server.requestCount(), 1u);

  // A range as long as an int can count disagrees with its 5 bytes.
  rec.clear();
  client->RequestGet(CVString(server.url("/huge").c_str()), 3, 0, 1);
  ASSERT_TRUE(WaitFor(rec));
  EXPECT_EQ(rec.events().back(), 1006);
}

// A request queued after the last one ended finds the body, the check code
// and the parallel totals of the old answer gone before it goes out.
TEST_F(VHttpClientTest, ARequestQueuedAfterAnAnswerEndsStartsEmpty) {
  fqtest::TestServer server;
  server.on("/moved", [&server](const fqtest::RecordedRequest&) {
    auto reply = fqtest::Reply::text("moved over there");
    reply.status = 302;
    reply.header("Location", server.url("/target"));
    return reply;
  });
  server.on("/target", fqtest::Reply::text("arrived").withRanges());
  std::string entity = Body(2500);
  server.on("/changed", [entity](const fqtest::RecordedRequest& r) {
    int a = 0, b = 0;
    sscanf(r.header("Range").c_str(), "bytes=%d-%d", &a, &b);
    if (b >= static_cast<int>(entity.size())) b = static_cast<int>(entity.size()) - 1;
    auto reply = fqtest::Reply::bytes(entity.substr(static_cast<size_t>(a), static_cast<size_t>(b - a + 1)));
    reply.status = 206;
    reply.header("Content-Range", "bytes " + std::to_string(a) + "-" + std::to_string(b) + "/2500");
    reply.header("CheckCode", a > 0 ? "other" : "abc123");
    return reply;
  });
  struct Case {
    const char* path;
    int parallel;
    int ending;  // the event whose receiver queues the next request
  } cases[] = {{"/moved", 0, 1120}, {"/changed", 1, 1006}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.path);
    Recorder rec;
    auto client = Client(3, 1000);
    client->SetMultiSocketDownload(c.parallel, 1000);
    const std::string next = server.url("/target");
    // -1 means the hook has not run yet. Once the number read is stored, the guard in the hook
    // keeps a further event of the same kind from queuing another request.
    std::atomic<int> readAfter{-1};
    std::string codeBefore, codeAfter;
    rec.onEvent = [&](CVHttpClient* cl, int event) {
      if (event != c.ending || readAfter >= 0) return;
      char buf[64];
      CVString code;
      // Order matters here: the check code is read once before the new request is queued and once
      // after, and ReadData comes last. A code of "abc123" that turns empty, and 0 bytes read,
      // show that queuing the request is what drops the old answer.
      cl->GetCheckCode(code);
      codeBefore = VHttpBytes(code);
      cl->RequestGet(CVString(next.c_str()), 2, 0, 1);
      cl->GetCheckCode(code);
      codeAfter = VHttpBytes(code);
      readAfter = cl->ReadData(buf, sizeof buf);
    };
    client->AttachHttpEventObserver(&rec);
    ASSERT_EQ(client->RequestGet(CVString(server.url(c.path).c_str()), 1, 0, 1), 1);
    // The strings written in the hook need no lock of their own: request 2 reaches 1003 after the
    // hook has returned, and saw() takes the mutex under which the hook ran.
    ASSERT_TRUE(Poll([&] { return rec.saw(2, 1003); })) << ::testing::PrintToString(rec.events());
    EXPECT_EQ(codeBefore, c.parallel ? "abc123" : "");
    EXPECT_EQ(codeAfter, "");
    EXPECT_EQ(readAfter, 0);
    EXPECT_EQ(rec.bodyOf(2), "arrived");
  }
}

// A parallel 404 ends with an empty body and neither a total nor a check
// code; its status stays readable.
TEST_F(VHttpClientTest, AParallelNotFoundLeavesNoTotalOrCheckCode) {
  fqtest::TestServer server;
  server.on("/gone", [](const fqtest::RecordedRequest&) {
    auto reply = fqtest::Reply::text("not found", 404);
    // "not found" is 9 bytes, so 0-8/9 makes the answer a well-formed block with a total and a
    // check code. Only its 404 status sets it apart from a block that would be kept.
    reply.header("Content-Range", "bytes 0-8/9");
    reply.header("CheckCode", "abc123");
    return reply;
  });
  Recorder rec;
  auto client = Client(3, 1000);
  client->AttachHttpEventObserver(&rec);
  ASSERT_EQ(client->RequestGet(CVString(server.url("/gone").c_str()), 1, 0, 1), 1);
  ASSERT_TRUE(WaitFor(rec));
  EXPECT_EQ(rec.events().back(), 1003);
  EXPECT_EQ(rec.body(), "");
  EXPECT_EQ(rec.statusAt1003(), 404);
  EXPECT_EQ(client->GetStatusCode(), 404);
  EXPECT_EQ(client->GetContentLength(), 0);
  CVString code;
  client->GetCheckCode(code);
  EXPECT_EQ(VHttpBytes(code), "");
  EXPECT_EQ(client->GetStatistics().GetInt(CVString("dosize")), 0);
}

// A parallel GET whose first answer has no "Content-Range": an answer with a
// length is no block of the entity and ends as 1006; one without a length
// is the whole answer; a redirect still reaches the redirect check.
TEST_F(VHttpClientTest, AFirstAnswerWithoutARangeEndsOrIsTheWholeAnswer) {
  fqtest::TestServer server;
  server.on("/oops", fqtest::Reply::text("oops", 500));
  // Unlike the 404 of the test above, this one has no Content-Range and therefore ends with 1006
  // rather than 1003.
  server.on("/missing", fqtest::Reply::text("not here", 404));
  // Chunks carry no Content-Length, which is what makes this 500 the whole answer and lets "oops"
  // through, while the same text with a length in /oops is rejected.
  server.on("/chunked", fqtest::Reply::text("oops", 500).withChunked(2));
  server.on("/moved", fqtest::Reply::redirect(302, server.url("/target")));
  server.on("/target", fqtest::Reply::text("arrived").withRanges());
  struct Case {
    const char* path;
    int last;
    std::string body;
    int status;
  } cases[] = {
      {"/oops", 1006, "", 500},
      {"/missing", 1006, "", 404},
      {"/chunked", 1003, "oops", 500},
      {"/moved", 1120, "", 302},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.path);
    Recorder rec;
    auto client = Client(3, 1000);
    client->AttachHttpEventObserver(&rec);
    ASSERT_EQ(client->RequestGet(CVString(server.url(c.path).c_str()), 1, 0, 1), 1);
    ASSERT_TRUE(WaitFor(rec));
    EXPECT_EQ(rec.events().back(), c.last) << ::testing::PrintToString(rec.events());
    EXPECT_EQ(rec.body(), c.body);
    EXPECT_EQ(client->GetStatusCode(), c.status);
    EXPECT_EQ(server.lastRequest(c.path).header("Range"), "bytes=0-999");
  }
}

namespace {

// Records where each 1002 event ends in the body and runs a hook with the
// bytes reported so far; thread-safe.
class PrefixRecorder : public CVHttpEventObserver {
 public:
  // ends_ holds running totals, so portions of 1000, 1000 and 500 bytes read as 1000, 2000, 2500.
  // The hook runs with mu_ held and must not call the readers below. A 1120 is not taken as an end
  // here, so last() stays 0 on a redirect.
  int Update(CVHttpClient*, int event, void* data, unsigned int length, tagHttpRequestInfo*) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (event == 1002) {
      body_.append(static_cast<char*>(data), length);
      ends_.push_back(body_.size());
      if (onBytes) onBytes(body_.size());
    }
    if (event == 1003 || (event >= 1004 && event <= 1016)) last_ = event;
    RunLoop::main().post([] {});
    return 0;
  }
  int last() {
    std::lock_guard<std::mutex> lock(mu_);
    return last_;
  }
  std::string body() {
    std::lock_guard<std::mutex> lock(mu_);
    return body_;
  }
  std::vector<size_t> ends() {
    std::lock_guard<std::mutex> lock(mu_);
    return ends_;
  }
  std::function<void(size_t)> onBytes;

 private:
  std::mutex mu_;
  std::string body_;
  std::vector<size_t> ends_;
  int last_ = 0;
};

// A flag a server handler waits for (at most 5 s, so a broken client cannot
// hold the test).
class Gate {
 public:
  // The flag stays set, so a handler that arrives after the opening passes straight through and no
  // wake-up is lost. Opening twice changes nothing.
  void open() {
    std::lock_guard<std::mutex> lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, std::chrono::seconds(5), [&] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Answers the asked part of the entity with 206, cutting an end past the last byte. first receives
// the start offset, by which the handlers below tell the blocks apart. If no range can be read,
// both offsets stay 0 and the answer is the single byte 0-0.
fqtest::Reply RangedPart(const std::string& entity, const fqtest::RecordedRequest& r, int* first = nullptr) {
  int a = 0, b = 0;
  sscanf(r.header("Range").c_str(), "bytes=%d-%d", &a, &b);
  if (b >= static_cast<int>(entity.size())) b = static_cast<int>(entity.size()) - 1;
  if (first) *first = a;
  auto reply = fqtest::Reply::bytes(entity.substr(static_cast<size_t>(a), static_cast<size_t>(b - a + 1)));
  reply.status = 206;
  reply.header("Content-Range", "bytes " + std::to_string(a) + "-" + std::to_string(b) + "/" +
                                    std::to_string(entity.size()));
  return reply;
}

// A GET of "/file" over `connections` connections of 1000-byte blocks, run
// to its last event with the gate opened once 2000 bytes are reported; it
// ends with the whole entity.
void DownloadOpeningAt2000(fqtest::TestServer& server, int connections, Gate& gate, const std::string& entity,
                           PrefixRecorder& rec) {
  // Set before the client exists, so the callback does not see it change. The count is the
  // reported prefix, not the bytes received: blocks held back behind a gap do not open the gate.
  rec.onBytes = [&gate](size_t n) {
    if (n >= 2000) gate.open();
  };
  // Lives on the stack, so the client is gone when this returns, before the recorder and gates of
  // the caller go out of scope. The function returns nothing, which the ASSERT macros need.
  CVHttpClient client;
  ASSERT_EQ(client.Init(connections, 1000), 1);
  client.AttachHttpEventObserver(&rec);
  ASSERT_EQ(client.RequestGet(CVString(server.url("/file").c_str()), 1, 0, 1), 1);
  ASSERT_TRUE(Poll([&] { return rec.last() != 0; }));
  EXPECT_EQ(rec.last(), 1003);
  EXPECT_TRUE(rec.body() == entity) << rec.body().size();
}

}  // namespace

// The prefix reported while a connection places its block ends at the start
// of every block another connection owns, whatever that one has received.
TEST_F(VHttpClientTest, TheAssembledPrefixStopsAtBlocksOthersOwn) {
  fqtest::TestServer server;
  std::string entity = Body(4000);
  // The two gates force one order. The connection with 2000-2999 finishes and asks for 3000, which
  // lets block 1000 be answered; once that is reported, the prefix reaches 2000 and release3000
  // opens. The handler of block 1000 is still waiting when 3000 is asked for, so the server has to
  // run handlers side by side.
  Gate asked3000, release3000;
  // Two connections, blocks 0, 1000, 2000, 3000: block 1000 is answered once
  // 3000 is asked for (its connection has placed 2000-2999 by then), and
  // 3000 once 1000-1999 has been reported.
  server.on("/file", [&](const fqtest::RecordedRequest& r) {
    int a = 0;
    auto reply = RangedPart(entity, r, &a);
    if (a == 1000) asked3000.wait();
    if (a == 3000) {
      asked3000.open();
      release3000.wait();
    }
    return reply;
  });
  PrefixRecorder rec;
  DownloadOpeningAt2000(server, 2, release3000, entity, rec);
  // Bytes 2000-2999 are already there when the prefix reaches 2000, but belong to the other
  // connection. It reports them together with the start of its next block, so an end at 2000 has
  // to appear and one at exactly 3000 must not.
  auto ends = rec.ends();
  // Block 2000-2999 goes out with the first bytes of block 3000, not while
  // the connection of block 1000 completes.
  EXPECT_NE(std::find(ends.begin(), ends.end(), 2000u), ends.end()) << ::testing::PrintToString(ends);
  EXPECT_EQ(std::find(ends.begin(), ends.end(), 3000u), ends.end()) << ::testing::PrintToString(ends);
}

// A block that breaks off one byte before the end of the range, after its
// bytes were reported, is asked again from where it stopped.
TEST_F(VHttpClientTest, ABlockFailingOneByteShortResumesAtTheLastByte) {
  fqtest::TestServer server;
  std::string entity = Body(2500);
  Gate reported;
  std::atomic<int> lastTries{0};
  std::mutex rangesMu;
  std::vector<std::string> lastRanges;
  server.on("/file", [&](const fqtest::RecordedRequest& r) {
    int a = 0;
    auto reply = RangedPart(entity, r, &a);
    if (a < 2000) return reply;
    {
      std::lock_guard<std::mutex> lock(rangesMu);
      lastRanges.push_back(r.header("Range"));
    }
    if (lastTries.fetch_add(1) > 0) return reply;
    // The first answer of the last block: 499 of its 500 bytes, then the
    // connection closes.
    reported.wait();
    // Sent only after the first 2000 bytes are reported, so the 499 bytes join the prefix as they
    // come and are reported up to 2499 before the close. Only the byte at offset 2499 is then
    // missing, and the repeat asks for 2499-2499.
    return fqtest::Reply::raw("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 2000-2499/2500\r\n"
                              "Content-Length: 500\r\n\r\n" + entity.substr(2000, 499));
  });
  PrefixRecorder rec;
  DownloadOpeningAt2000(server, 3, reported, entity, rec);
  std::lock_guard<std::mutex> lock(rangesMu);
  EXPECT_EQ(lastRanges, (std::vector<std::string>{"bytes=2000-2499", "bytes=2499-2499"}));
  auto ends = rec.ends();
  EXPECT_NE(std::find(ends.begin(), ends.end(), 2499u), ends.end()) << ::testing::PrintToString(ends);
}

TEST_F(VHttpClientTest, CancelledRequestReportsNothing) {
  fqtest::TestServer server;
  server.on("/slow", fqtest::Reply::text("late").withDelay(300));
  server.on("/next", fqtest::Reply::text("next"));
  Recorder rec;
  auto client = Client(1);
  client->AttachHttpEventObserver(&rec);
  client->RequestGet(CVString(server.url("/slow").c_str()), 1, 0, 1);
  ASSERT_TRUE(server.waitForRequests(1));
  client->CancelRequest();
  // 500 ms outlast the 300 ms delay, so a late answer would have come in by now. Events below 1002
  // may stem from before the cancel; a portion of the body or an ending may not.
  RunLoop::main().runFor(500);
  for (int e : rec.events()) EXPECT_LT(e, 1002);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !client->IsBusy(); }, 2000));
  client->RequestGet(CVString(server.url("/next").c_str()), 2, 0, 1);
  ASSERT_TRUE(WaitFor(rec));
  EXPECT_EQ(rec.body(), "next");
  EXPECT_EQ(rec.seen().back().info.callerId, 2u);
}

namespace {
struct NetObserver : CVObserver {
  int calls = 0;
  void Update() override { ++calls; }
};
}  // namespace

TEST_F(VHttpClientTest, StatusMonitorForwardsToNetworkStateObservers) {
  NetObserver observer;
  // The observable is reached through GetInstance() and outlives this test, so the observer, a
  // local variable, has to be removed again before the test returns. The count is read right after
  // reachabilityChanged(), so that call has to notify before it returns.
  CVNetStateObservable::GetInstance()->AddObserver(&observer);
  CVNetworkStatusMonitor* monitor = CVNetworkStatusMonitor::sharedInstance();
  EXPECT_EQ(monitor, CVNetworkStatusMonitor::sharedInstance());
  monitor->reachabilityChanged();
  EXPECT_EQ(observer.calls, 1);
  CVNetStateObservable::GetInstance()->RemoveObserver(&observer);
}

TEST_F(VHttpClientTest, ProxyQueryAndNetworkCheck) {
  fqtest::TestServer server;
  Settings::override("MAP_CLIENT_HOST", Value(server.baseURL()));
  const std::string answer = R"({"result":{"err_no":5}})";
  const std::string check = server.baseURL() + "/rchksdk.dat?";
  std::atomic<int> redirects{0}, moved{0};
  std::atomic<bool> plain{false};
  // One handler plays the proxy for the queries and tells them apart by the url parameter.
  // redirects is the number of checks still to be answered with a 302; each one uses it up by one,
  // so the follow-up to /moved, counted in moved, gets the normal answer.
  server.on("/", [&](const fqtest::RecordedRequest& r) -> fqtest::Reply {
    if (r.queryParam("url") == check && redirects.load() > 0) {
      --redirects;
      return fqtest::Reply::redirect(302, server.baseURL() + "/moved");
    }
    if (r.queryParam("url") == server.baseURL() + "/moved") ++moved;
    std::string text = plain ? std::string(R"({"result":[]})") : answer;
    auto reply = fqtest::Reply::json(text);
    reply.status = 206;
    reply.header("Content-Range", "bytes 0-" + std::to_string(text.size() - 1) + "/" + std::to_string(text.size()));
    return reply;
  });
  CVHttpClient probe;
  CVString proxy = probe.BuildMMProxyUrl(CVString("http://a/b?c=1"));
  EXPECT_EQ(proxy.Compare((server.baseURL() + "/?qt=rg&mmproxyver=1&url=http%3A%2F%2Fa%2Fb%3Fc%3D1&rc=0").c_str()), 0);

  CVComRegistry::Init();
  CVComRegistry::RegisterComponent(CVString("kestu_base_httpclientpool_0"), _kestu_framework::CreateHttpClientPoolInstance);
  void* out = nullptr;
  EXPECT_EQ(_kestu_framework::CreateNetworkDetectInstance(CVString("nope"), &out), VI_E_NOINTERFACE);
  ASSERT_EQ(_kestu_framework::CreateNetworkDetectInstance(CVString("kestu_base_networkdetect_interface"), &out), 0u);
  // The void pointer goes back through the interface type first and only then down to the class; a
  // direct cast to the class would skip the offset the interface may have inside the object.
  auto* detector = static_cast<_kestu_framework::CNetworkDetectEngine*>(
      static_cast<_kestu_framework::IVNetworkDetectInterface*>(out));
  CVHttpClient* checker = detector->GetClient();
  ASSERT_NE(checker, nullptr);
  Recorder peek;  // attached ahead of the detector: sees every event of the check
  checker->AttachHttpEventObserver(&peek);
  Recorder rec;
  auto other = Client(3);
  other->EnableMMProxy(1);
  // Null is refused with 0. Adding the same client twice returns 1 both times but registers it
  // once, which shows below where the first removal succeeds and the second gives 0.
  EXPECT_EQ(detector->AddHttpClient(nullptr), 0);
  EXPECT_EQ(detector->AddHttpClient(other.get()), 1);
  EXPECT_EQ(detector->AddHttpClient(other.get()), 1);
  ASSERT_EQ(detector->StartDetect(), 1);
  ASSERT_TRUE(Poll([&] { return detector->GetState() == 1; }));
  auto req = server.lastRequest("/");
  EXPECT_EQ(req.queryParam("qt"), "rg");
  EXPECT_EQ(req.queryParam("url"), check);
  EXPECT_EQ(req.header("Range"), "bytes=0-49");
  EXPECT_EQ(req.header("Accept-Encoding"), "gzip");
  // The registered client switches to the proxy query at its next request.
  other->AttachHttpEventObserver(&rec);
  other->RequestGet(CVString((server.baseURL() + "/x").c_str()), 1, 0, 1);
  ASSERT_TRUE(WaitFor(rec));
  EXPECT_EQ(other->GetMMProxyMode(), 1);
  EXPECT_EQ(server.lastRequest("/").queryParam("url"), server.baseURL() + "/x");
  EXPECT_EQ(detector->RemoveHttpClient(other.get()), 1);
  EXPECT_EQ(detector->RemoveHttpClient(other.get()), 0);
  // A client registered after the successful check gets parallel mode.
  auto late = Client(3);
  // Sets parallel mode off and a block size of 10 so that the change is visible: after
  // registration and a request the client reads 1 and 204800 instead.
  late->SetMultiSocketDownload(0, 10);
  EXPECT_EQ(detector->AddHttpClient(late.get()), 1);
  late->RequestGet(CVString(server.url("/late").c_str()), 1, 0, 1);
  EXPECT_EQ(late->IsMultiSocketDownload(), 1);
  EXPECT_EQ(late->GetBlockSize(), 204800);
  late->CancelRequest();
  detector->RemoveHttpClient(late.get());

  // A 302 answer to the check is followed once.
  peek.clear();
  redirects = 1;
  ASSERT_EQ(detector->StartDetect(), 1);
  EXPECT_EQ(detector->GetState(), 0);
  ASSERT_TRUE(Poll([&] { return detector->GetState() == 1; }));
  EXPECT_EQ(moved.load(), 1);
  EXPECT_EQ(peek.count(1120), 1);
  // Lets the final 1003 arrive before the record is cleared for the next check; otherwise it could
  // be counted as that check's answer.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return peek.count(1003) == 1; }, 2000));

  // A check answered with {"result":[]} leaves state 0; then the answer
  // table, driven directly with that check's id (each call is atomic with
  // respect to the real answer, which changes nothing).
  peek.clear();
  plain = true;
  ASSERT_EQ(detector->StartDetect(), 1);
  ASSERT_TRUE(Poll([&] { return peek.count(1003) >= 1; }));
  EXPECT_EQ(detector->GetState(), 0);
  unsigned int id = peek.seen().back().info.callerId;
  CVHttpClient stranger;
  // result is what Update returns, and after each row the state has to remain 0. The first three
  // rows lack an err_no inside a result object and return 0; err_no as the string "5" and an empty
  // body return 1 but change nothing either.
  struct Case {
    CVHttpClient* client;
    int type;
    unsigned int id;
    std::string body;
    int result;
  } cases[] = {
      {checker, 26, id, R"({"result":[]})", 0},
      {checker, 26, id, R"({"err_no":0})", 0},
      {checker, 26, id, "not json", 0},
      {checker, 26, id, R"({"result":{"err_no":"5"}})", 1},
      {checker, 27, id, answer, 1},      // another request type: swallowed
      {checker, 26, id + 1, answer, 1},  // another request: swallowed
      {&stranger, 26, id, answer, 0},    // another client: not handled
      {checker, 26, id, "", 1},
  };
  for (auto& c : cases) {
    tagHttpRequestInfo info{0, c.type, c.id};
    std::string body = c.body;
    EXPECT_EQ(detector->Update(c.client, 1003, body.empty() ? nullptr : body.data(),
                               static_cast<unsigned int>(body.size()), &info), c.result) << c.body;
    EXPECT_EQ(detector->GetState(), 0) << c.body;
  }
  // The same client, type and id with a numeric err_no inside result: the one combination here
  // that brings the state to 1, so the rows above left it at 0 because of what they change.
  tagHttpRequestInfo info{0, 26, id};
  std::string good = answer;
  EXPECT_EQ(detector->Update(checker, 1003, good.data(), static_cast<unsigned int>(good.size()), &info), 1);
  EXPECT_EQ(detector->GetState(), 1);
  checker->DetachHttpEventObserver(&peek);
  detector->Release();
}

TEST_F(VHttpClientTest, PoolLendsGrowsAndResets) {
  fqtest::TestServer server;
  server.on("/h", [](const fqtest::RecordedRequest& r) { return fqtest::Reply::text(r.header("X-Who")); });
  void* out = nullptr;
  ASSERT_EQ(_kestu_framework::CreateHttpClientPoolInstance(CVString("nope"), &out), VI_E_NOINTERFACE);
  ASSERT_EQ(_kestu_framework::CreateHttpClientPoolInstance(CVString("kestu_base_httpclientpool_control"), &out), 0u);
  auto* pool = static_cast<_kestu_framework::CVHttpClientPool*>(static_cast<_kestu_framework::IVHttpClientPoolInterface*>(out));
  std::vector<CVHttpClient*> lent;
  // 31 loans leave 40 clients in the pool, so it grows by more than the one asked for. The
  // pointers already lent stay valid through the growth, as each is released below.
  for (int i = 0; i < 31; ++i) lent.push_back(pool->GetClient());
  EXPECT_EQ(pool->GetItemCount(), 40);
  CVHttpClient* c = lent.back();
  Recorder rec;
  c->AttachHttpEventObserver(&rec);
  c->AddHeader(CVString("X-Who"), CVString("first"));
  c->SetUseGzip(1);
  c->SetTimeOut(500);
  c->SetRequestType(17);
  c->SetMultiSocketDownload(0, 10);
  CVHttpClient stranger;
  EXPECT_EQ(pool->ReleaseClient(&stranger), 0);
  for (auto* l : lent) EXPECT_EQ(pool->ReleaseClient(l), 1);
  // c was given back but still exists in the pool, so its state can be read. The settings made
  // above must be back at their defaults, and the failed detach shows that the observer was
  // dropped as well; the next borrower would otherwise inherit them.
  EXPECT_EQ(c->GetUseGzip(), 0);
  EXPECT_EQ(c->GetTimeOut(), 10000u);
  EXPECT_EQ(c->IsMultiSocketDownload(), 1);
  EXPECT_EQ(c->GetBlockSize(), 204800);
  EXPECT_EQ(c->GetHeaderCount(), 0);
  EXPECT_EQ(c->GetRequestType(), -1);
  EXPECT_EQ(c->DetachHttpEventObserver(&rec), 0);

  // Many clients at once on the one socket thread.
  std::vector<CVHttpClient*> many;
  // Recorder holds a mutex and cannot be moved, and the clients are given its address, so each one
  // lives on the heap while the vector grows.
  std::vector<std::unique_ptr<Recorder>> recs;
  for (int i = 0; i < 20; ++i) {
    many.push_back(pool->GetClient());
    recs.push_back(std::make_unique<Recorder>());
    many.back()->SetMultiSocketDownload(0, 204800);
    many.back()->AttachHttpEventObserver(recs.back().get());
    many.back()->AddHeader(CVString("X-Who"), CVString(std::to_string(i).c_str()));
  }
  for (int i = 0; i < 20; ++i) many[static_cast<size_t>(i)]->RequestGet(CVString(server.url("/h").c_str()), i, 0, 1);
  ASSERT_TRUE(RunLoop::main().runUntil([&] {
    for (auto& r : recs)
      if (!r->finished()) return false;
    return true;
  }, 10000));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(recs[static_cast<size_t>(i)]->body(), std::to_string(i));
  for (auto* m : many) pool->ReleaseClient(m);
  pool->Release();
}

// The engine's clients trust only this server's certificate.
void TrustOnly(const fqtest::TestServer& server) {
  std::filesystem::create_directories(platform::foundation::Sandbox::tmpPath());
  std::string ca = platform::foundation::Sandbox::tmpDir() + "ca-" + std::to_string(server.port()) + ".pem";
  // The temporary stream is destroyed at the end of this statement, which writes out and closes
  // the file before the setting names it. The port in the name keeps servers running side by side
  // apart. The override holds until TearDown, so call this before the first HTTPS request.
  std::ofstream(ca) << server.certificatePEM();
  Settings::override("MAP_HTTP_CA_FILE", Value(ca));
}

TEST_F(VHttpClientTest, HttpsVerifiesThePeer) {
  fqtest::TestServer server(fqtest::TestServer::Scheme::HTTPS), stranger(fqtest::TestServer::Scheme::HTTPS);
  server.on("/s", fqtest::Reply::text("secret"));
  stranger.on("/s", fqtest::Reply::text("secret"));
  TrustOnly(server);
  // Never from https down to http.
  fqtest::TestServer plain;
  plain.on("/s", fqtest::Reply::text("in clear"));
  server.on("/down", fqtest::Reply::redirect(302, plain.url("/s")));
  {
    Recorder downRec;
    auto down = Get(downRec, server.url("/down"));
    ASSERT_TRUE(WaitFor(downRec));
    EXPECT_EQ(downRec.events().back(), 1006);
    EXPECT_EQ(downRec.count(1120), 0);
    server.clearRequests();
  }
  // An unknown certificate, and a trusted one for another name (it names
  // only 127.0.0.1), both fail; the trusted one on its own address works.
  Recorder untrustedRec, wrongNameRec, rec;
  auto untrusted = Client(1);
  auto wrongName = Client(1);
  auto client = Client(1);
  untrusted->AttachHttpEventObserver(&untrustedRec);
  wrongName->AttachHttpEventObserver(&wrongNameRec);
  client->AttachHttpEventObserver(&rec);
  untrusted->RequestGet(CVString(stranger.url("/s").c_str()), 1, 0, 1);
  wrongName->RequestGet(CVString(("https://localhost:" + std::to_string(server.port()) + "/s").c_str()), 1, 0, 1);
  client->RequestGet(CVString(server.url("/s").c_str()), 1, 0, 1);
  ASSERT_TRUE(WaitFor(rec));
  EXPECT_EQ(rec.body(), "secret");
  EXPECT_EQ(server.lastRequest("/s").header("Host"), "127.0.0.1:" + std::to_string(server.port()));
  ASSERT_TRUE(WaitFor(untrustedRec, 12000));
  ASSERT_TRUE(WaitFor(wrongNameRec, 12000));
  EXPECT_EQ(untrustedRec.events().back(), 1004);
  EXPECT_EQ(wrongNameRec.events().back(), 1004);
  EXPECT_EQ(untrustedRec.count(1002) + wrongNameRec.count(1002), 0);
  // 0 requests means the handshake failed before the request was written, so the stranger did not
  // see its path or headers.
  EXPECT_EQ(stranger.requestCount(), 0u);
  EXPECT_EQ(server.requestCount(), 1u);
}

// A certificate that is not accepted ends the request with its error after
// one handshake, on a clock standing still (a retry window never closes).
TEST_F(VHttpClientTest, ARefusedCertificateEndsTheRequestAtOnce) {
  auto clock = std::make_shared<platform::foundation::ManualClock>();
  platform::foundation::setCurrentClock(clock);
  fqtest::TestServer trusted(fqtest::TestServer::Scheme::HTTPS), stranger(fqtest::TestServer::Scheme::HTTPS);
  stranger.on("/s", fqtest::Reply::text("secret"));
  TrustOnly(trusted);
  Recorder rec;
  auto client = Get(rec, stranger.url("/s"));
  ASSERT_TRUE(WaitFor(rec, 3000));
  EXPECT_EQ(rec.events(), std::vector<int>{1004});
  // One try only: had the client treated the certificate like a refused connection, the still
  // clock would hold it in the retry window and WaitFor would run out.
  EXPECT_EQ(client->GetStatistics().GetInt(CVString("repeatcnt")), 1);
  EXPECT_EQ(stranger.requestCount(), 0u);
  client.reset();
  platform::foundation::setCurrentClock(nullptr);
}

// A server that closes in the middle of its TLS answer, again on every
// try: the request ends with an error once the retry window is past, the
// process (SIGPIPE at its default action) goes on, and the next request
// is answered.
TEST_F(VHttpClientTest, AnHttpsAnswerCutShortEndsTheRequest) {
  std::signal(SIGPIPE, SIG_DFL);
  auto clock = std::make_shared<platform::foundation::ManualClock>();
  platform::foundation::setCurrentClock(clock);
  fqtest::TestServer server(fqtest::TestServer::Scheme::HTTPS);
  server.on("/early", fqtest::Reply::text(Body(200000)).closeAfter(30000));
  server.on("/s", fqtest::Reply::text("whole"));
  TrustOnly(server);
  Recorder rec;
  auto client = Get(rec, server.url("/early"));
  // The second request shows that the first broken answer was followed by a retry. Then the clock
  // moves by 6 s, past the 5 s window, and a later failure ends the request; without that move it
  // would go on retrying.
  ASSERT_TRUE(server.waitForRequests(2));
  clock->advanceMs(6000);
  ASSERT_TRUE(WaitFor(rec, 5000));
  EXPECT_NE(rec.events().back(), 1003);
  Recorder next;
  auto again = Get(next, server.url("/s"));
  ASSERT_TRUE(WaitFor(next));
  EXPECT_EQ(next.body(), "whole");
  client.reset();
  again.reset();
  platform::foundation::setCurrentClock(nullptr);
}

namespace {

// A signal handler is a plain function without captures, so the count has to be a global.
std::atomic<int> g_sigpipes{0};

// A TLS listener on 127.0.0.1 that takes each connection's handshake and
// the first bytes of its request, then closes it with the rest unread.
class ClosingTlsServer {
 public:
  // The port is left at 0, so the system chooses one and getsockname reads it back. The socket
  // listens before the thread starts, so a client may connect as soon as the constructor returns,
  // and Serve finds ctx_ and fd_ set.
  ClosingTlsServer() {
    const std::string certs = std::string(FQ_SOURCE_ROOT) + "/tools/peer/certs/";
    ctx_ = SSL_CTX_new(TLS_server_method());
    EXPECT_EQ(1, SSL_CTX_use_certificate_chain_file(ctx_, (certs + "server.pem").c_str()));
    EXPECT_EQ(1, SSL_CTX_use_PrivateKey_file(ctx_, (certs + "server-key.pem").c_str(), SSL_FILETYPE_PEM));
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(0, ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a));
    EXPECT_EQ(0, ::listen(fd_, 8));
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // The order counts: stop_ is set, then the shutdown wakes a thread blocked in accept4, which
  // fails and ends Serve. Only after the join are the descriptor and the context released, since
  // the thread uses both until then.
  ~ClosingTlsServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
    SSL_CTX_free(ctx_);
  }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  int closed() const { return closed_.load(); }

 private:
  void Serve() {
    while (!stop_) {
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, c);
      if (SSL_accept(ssl) == 1) {
        char buf[512];
        // Reads at most 512 bytes of a request of several megabytes. On Linux, closing a TCP
        // socket with unread data resets the connection, so the client's following writes fail.
        // SSL_free sends no closing message of its own, as SSL_shutdown is not called.
        SSL_read(ssl, buf, sizeof buf);
      }
      SSL_free(ssl);
      ::close(c);
      ++closed_;
    }
  }
  SSL_CTX* ctx_ = nullptr;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> closed_{0};
  std::thread thread_;
};

}  // namespace

// A TLS server that closes while a large POST body is still being written:
// the engine's writes into the closed connection fail without SIGPIPE (a
// handler counts any), and the request ends with an error.
TEST_F(VHttpClientTest, TlsWritesToAClosedConnectionRaiseNoSignal) {
  struct sigaction count {}, old {};
  count.sa_handler = [](int) { ++g_sigpipes; };
  sigemptyset(&count.sa_mask);
  ASSERT_EQ(0, sigaction(SIGPIPE, &count, &old));
  g_sigpipes = 0;
  {
    ClosingTlsServer server;
    Settings::override("MAP_HTTP_CA_FILE", Value(fqtest::TestServer::testCAFile()));
    Recorder rec;
    auto client = Client(1);
    client->AttachHttpEventObserver(&rec);
    const std::string body(8 << 20, 'b');
    client->AddPostData(CVString("blob"), reinterpret_cast<const unsigned char*>(body.data()),
                        static_cast<int>(body.size()));
    ASSERT_EQ(client->RequestPost(CVString(server.url("/upload").c_str()), 5, 1), 1);
    ASSERT_TRUE(Poll([&] { return server.closed() >= 1; }, 10000)) << "the server never closed a connection";
    ASSERT_TRUE(WaitFor(rec, 15000));
    EXPECT_NE(rec.events().back(), 1003);
    // Ends the client before the server goes and before the count is read, so that its writes are
    // over when the check is made.
    client.reset();
  }
  EXPECT_EQ(g_sigpipes.load(), 0);
  sigaction(SIGPIPE, &old, nullptr);
}

namespace {
// Serves entity at path, honouring ranges; shape changes the n-th answer.
void ServeEntity(fqtest::TestServer& server, const std::string& path, const std::string& entity,
                 std::function<void(unsigned, fqtest::Reply&)> shape) {
  // The counter is shared because std::function may copy the handler; with a counter by value each
  // copy would number its answers from 0. It counts per path, and fetch_add gives each answer its
  // own number even when handlers run at once.
  auto answers = std::make_shared<std::atomic<unsigned>>(0);
  server.on(path, [=](const fqtest::RecordedRequest&) {
    auto reply = fqtest::Reply::bytes(entity).withRanges();
    shape(answers->fetch_add(1), reply);
    return reply;
  });
}
}  // namespace

// Overlaps: a new request every few steps while the server breaks off the
// answer before it; clients and pools destroyed in the middle of ranged
// downloads. Seeded, so a failing order comes back; run under ASan and TSan.
TEST_F(VHttpClientTest, NewRequestsOverlapBrokenAnswers) {
  fqtest::TestServer server;
  const std::string entity = Body(30000);
  // The answers break off at scattered places: closeAfter gets 100 for the first, 8019 for the
  // second and 15938 for the third. The limit stays below 20100, so the full 30000 bytes do not
  // get through in one answer, while a 4000-byte block sometimes does.
  ServeEntity(server, "/cut", entity,
              [](unsigned n, fqtest::Reply& reply) { reply.closeAfter(100 + static_cast<long>((n * 7919u) % 20000u)); });
  server.on("/last", fqtest::Reply::bytes(entity).withRanges());
  for (int connections : {1, 3}) {
    std::mt19937 rng(20261226u + static_cast<unsigned>(connections));
    Recorder rec;
    auto client = Client(connections, 4000);
    client->AttachHttpEventObserver(&rec);
    const int phases[] = {0, 1000, 1001, 1002};
    for (unsigned id = 1; id <= 30; ++id) {
      ASSERT_EQ(client->RequestGet(CVString(server.url("/cut").c_str()), id, 0, 1), 1);
      // Phase 0 queues the next request at once; the others wait for the connection, the status
      // line or the first bytes of this one, so the overlaps fall into different stages. The wait
      // also stops at 1004 and is not asserted, as a broken answer may not reach the phase.
      int phase = phases[rng() % 4];
      if (phase) RunLoop::main().runUntil([&] { return rec.saw(id, phase) || rec.saw(id, 1004); }, 3000);
    }
    ASSERT_EQ(client->RequestGet(CVString(server.url("/last").c_str()), 100, 0, 1), 1);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return rec.saw(100, 1003) || rec.saw(100, 1004); }, 10000));
    EXPECT_TRUE(rec.saw(100, 1003)) << connections;
    EXPECT_EQ(rec.bodyOf(100), entity) << connections;
  }
}

TEST_F(VHttpClientTest, ClientsAndPoolsReleasedMidDownload) {
  fqtest::TestServer server;
  ServeEntity(server, "/big", Body(40000), [](unsigned n, fqtest::Reply& reply) {
    reply.withBodyDelay(static_cast<int>(n % 3));
    if (n % 4 == 1) reply.closeAfter(400);  // some blocks break off and are fetched again
  });
  std::mt19937 rng(4711);
  for (int round = 0; round < 16; ++round) {
    Recorder rec;
    auto client = Client(3, 1000);
    client->AttachHttpEventObserver(&rec);
    client->RequestGet(CVString(server.url("/big").c_str()), 1, 0, 1);
    // Between 0 and 7 portions: with 0 the condition holds from the start and the client is
    // destroyed right after queuing, with more it goes in the middle of its blocks.
    int data = static_cast<int>(rng() % 8);
    RunLoop::main().runUntil([&] { return rec.count(1002) >= data || rec.finished(); }, 3000);
    // The recorder is still alive here and goes at the end of the round, so the destructor has to
    // finish any delivery before it returns.
    client.reset();
  }
  for (int round = 0; round < 3; ++round) {
    void* out = nullptr;
    ASSERT_EQ(_kestu_framework::CreateHttpClientPoolInstance(CVString("kestu_base_httpclientpool_control"), &out), 0u);
    auto* pool = static_cast<_kestu_framework::IVHttpClientPoolInterface*>(out);
    Recorder kept, given;
    CVHttpClient* a = pool->GetClient();
    CVHttpClient* b = pool->GetClient();
    a->SetMultiSocketDownload(1, 1000);
    b->SetMultiSocketDownload(1, 1000);
    a->AttachHttpEventObserver(&kept);
    b->AttachHttpEventObserver(&given);
    a->RequestGet(CVString(server.url("/big").c_str()), 1, 0, 1);
    b->RequestGet(CVString(server.url("/big").c_str()), 2, 0, 1);
    int data = static_cast<int>(rng() % 6);
    RunLoop::main().runUntil([&] { return kept.count(1002) >= data || kept.finished(); }, 3000);
    pool->ReleaseClient(b);  // mid-download: nothing more reaches its observers
    // Taken after ReleaseClient(b) has returned: from then on no event may reach given, even while
    // the pool with the running download of a is torn down.
    size_t seen = given.seen().size();
    pool->Release();  // destroys a in the middle of its download
    EXPECT_EQ(given.seen().size(), seen);
  }
}

// A port on loopback that refuses every connection (bound, not listening).
class RefusingPort {
 public:
  // Binding to port 0 takes a free port and holds it as long as the object lives, so nothing else
  // can start listening there and connections stay refused. port_ stays 0 if a step fails, which
  // the tests check before use.
  RefusingPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), len) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
      port_ = ntohs(sa.sin_port);
  }
  ~RefusingPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A refused connection is tried again once the pause has passed on the
// engine's tick: on a clock standing still it waits, and past the retry
// window the next refusal ends the request.
TEST_F(VHttpClientTest, RefusedConnectionsAreTriedAgainSpacedOnTheEngineTick) {
  auto clock = std::make_shared<platform::foundation::ManualClock>();
  platform::foundation::setCurrentClock(clock);
  RefusingPort refusing;
  ASSERT_GT(refusing.port(), 0);
  Recorder rec;
  auto client = Get(rec, refusing.url("/x"));
  auto tries = [&] { return client->GetStatistics().GetInt(CVString("repeatcnt")); };
  // Real-time waits: the manual clock stands still meanwhile.
  auto triesAfter = [&](int ms, int atLeast) {
    // Leaves early once the count passes atLeast, so it serves both ways: (3000, 0) waits for a
    // first try, while (300, 1) runs its full 300 ms to show that no second one comes.
    for (int waited = 0; waited < ms && tries() <= atLeast; waited += 10)
      RunLoop::main().runUntil([] { return false; }, 10);
    return tries();
  };
  // The first try is immediate and the second waits for the clock: 300 real ms change nothing, 100
  // ms on the manual clock release it. The later 5000 ms bring the total to 5100, beyond the
  // window, so the third refusal is final.
  ASSERT_EQ(triesAfter(3000, 0), 1);
  EXPECT_EQ(triesAfter(300, 1), 1);
  clock->advanceMs(100);
  ASSERT_EQ(triesAfter(3000, 1), 2);
  EXPECT_EQ(triesAfter(200, 2), 2);
  EXPECT_FALSE(rec.finished());
  clock->advanceMs(5000);
  ASSERT_TRUE(WaitFor(rec, 3000));
  EXPECT_EQ(rec.events(), std::vector<int>{1004});
  EXPECT_EQ(tries(), 3);
  client.reset();
  platform::foundation::setCurrentClock(nullptr);
}

// A fresh pool client answers its first GET at once, and a plain 200 to its
// ranged request (1008) leaves it ready: the next GET goes out at once too;
// also beside clients whose host refuses them, and on a clock standing still.
TEST_F(VHttpClientTest, PooledClientStartsAtOnceAndAgainAfterAPlainAnswer) {
  fqtest::TestServer server;
  server.on("/plain", fqtest::Reply::text("whole"));  // 200 without Content-Range
  RefusingPort refusing;
  ASSERT_GT(refusing.port(), 0);
  for (bool manualClock : {false, true}) {
    SCOPED_TRACE(manualClock ? "manual clock" : "system clock");
    if (manualClock) platform::foundation::setCurrentClock(std::make_shared<platform::foundation::ManualClock>());
    // Other clients of the socket thread whose host refuses them.
    std::vector<std::unique_ptr<CVHttpClient>> refused;
    std::vector<std::unique_ptr<Recorder>> refusedRecs;
    for (int i = 0; i < 2; ++i) {
      refused.push_back(Client(3));
      refusedRecs.push_back(std::make_unique<Recorder>());
      refused.back()->AttachHttpEventObserver(refusedRecs.back().get());
      ASSERT_EQ(refused.back()->RequestGet(CVString(refusing.url("/x").c_str()), 9, 0, 1), 1);
    }
    void* out = nullptr;
    ASSERT_EQ(_kestu_framework::CreateHttpClientPoolInstance(CVString("kestu_base_httpclientpool_control"), &out), 0u);
    auto* pool = static_cast<_kestu_framework::IVHttpClientPoolInterface*>(out);
    CVHttpClient* client = pool->GetClient();
    ASSERT_NE(client, nullptr);
    client->SetTimeOut(10000);
    Recorder rec;
    using Clock = std::chrono::steady_clock;
    std::mutex mu;
    std::vector<std::pair<int, Clock::time_point>> at;  // event and when it came
    // Called with the recorder's lock held and then takes mu, while elapsedTo takes mu alone, so
    // the two locks are not waited for in opposite order.
    rec.onEvent = [&](CVHttpClient*, int event) {
      std::lock_guard<std::mutex> lock(mu);
      at.emplace_back(event, Clock::now());
    };
    auto elapsedTo = [&](int event, Clock::time_point from) {
      std::lock_guard<std::mutex> lock(mu);
      for (auto& e : at)
        if (e.first == event) return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(e.second - from).count());
      return -1L;
    };
    client->AttachHttpEventObserver(&rec);
    size_t before = server.requestCount();
    for (unsigned id = 1; id <= 3; ++id) {
      SCOPED_TRACE(id);
      rec.clear();
      {
        std::lock_guard<std::mutex> lock(mu);
        at.clear();
      }
      Clock::time_point start = Clock::now();
      ASSERT_EQ(client->RequestGet(CVString(server.url("/plain").c_str()), id, 1, 1), 1);
      ASSERT_TRUE(RunLoop::main().runUntil([&] { return rec.saw(id, 1008); }, 3000)) << ::testing::PrintToString(rec.events());
      long connected = elapsedTo(1000, start);
      long answered = elapsedTo(1008, start);
      EXPECT_GE(connected, 0);
      EXPECT_LT(connected, 1000);
      EXPECT_LT(answered, 1500);
      // One request per GET: a hidden retry after the 200 would make the count larger than before
      // + id.
      ASSERT_EQ(server.requestCount(), before + id);
      EXPECT_EQ(server.requests().back().header("Range"), "bytes=0-204799");
      EXPECT_EQ(client->IsBusy(), 0);
    }
    pool->ReleaseClient(client);
    pool->Release();
    // refusedRecs is declared after refused and would be destroyed first, so the clients are ended
    // here while their recorders still exist.
    refused.clear();
    platform::foundation::setCurrentClock(nullptr);
  }
}

// A request queued while an answer is read (here by an observer at its
// status line) is newer than the one that ends, with 1003 or with 1008 (a
// plain 200 to a ranged request): it goes out and gets its own answer.
TEST_F(VHttpClientTest, RequestQueuedDuringAnAnswerGoesOut) {
  fqtest::TestServer server;
  server.on("/plain", fqtest::Reply::text("whole"));
  struct Case {
    int connections;
    bool ranged;  // asks for a range the answer does not honour
    int last;     // the event ending each request
  };
  for (Case k : {Case{1, false, 1003}, Case{1, true, 1008}, Case{3, true, 1008}}) {
    SCOPED_TRACE(::testing::Message() << k.connections << " " << k.last);
    Recorder rec;
    auto client = Client(k.connections);
    if (k.connections > 1) {
      client->SetMultiSocketDownload(1, 204800);
    } else if (k.ranged) {
      // A caller's own Range has the same effect on one connection as the block request on three:
      // the plain 200 does not honour it and ends as 1008.
      client->AddHeader(CVString("Range"), CVString("bytes=0-99"));
    }
    const std::string url = server.url("/plain");
    std::atomic<bool> queued{false};
    rec.onEvent = [&](CVHttpClient* c, int event) {
      // exchange lets the first 1001 through only; request 2 brings a 1001 as well and would
      // otherwise queue itself again without end.
      if (event == 1001 && !queued.exchange(true)) c->RequestGet(CVString(url.c_str()), 2, 1, 1);
    };
    client->AttachHttpEventObserver(&rec);
    size_t before = server.requestCount();
    ASSERT_EQ(client->RequestGet(CVString(url.c_str()), 1, 1, 1), 1);
    // Request 1 ends with its answer or, when request 2 starts first, is
    // superseded by it; request 2 always goes out and gets its answer.
    ASSERT_TRUE(Poll([&] { return rec.saw(2, k.last); }, 3000)) << ::testing::PrintToString(rec.events());
    EXPECT_EQ(server.requestCount(), before + 2);
    EXPECT_EQ(client->IsBusy(), 0);
  }
}

// A request made right after a cancel goes out, whichever connection's pass
// hands it over while the cancel is still queued on the others.
TEST_F(VHttpClientTest, ARequestRightAfterACancelGoesOut) {
  fqtest::TestServer server;
  server.on("/held", fqtest::Reply::text("late").withDelay(200).withRanges());
  server.on("/next", fqtest::Reply::text("next").withRanges());
  for (int connections : {1, 3}) {
    std::mt19937 rng(20261227u + static_cast<unsigned>(connections));
    Recorder rec;
    auto client = Client(connections);
    client->AttachHttpEventObserver(&rec);
    // 80 rounds with two ids each, odd for the held request and even for the one after the cancel.
    // By the seeded rng some rounds cancel without a loop turn in between, the others after 0 to 2
    // ms, so the cancel meets the connections at different stages.
    for (unsigned id = 1; id <= 160; id += 2) {
      ASSERT_EQ(client->RequestGet(CVString(server.url("/held").c_str()), id, 0, 1), 1);
      if (rng() % 2) RunLoop::main().runFor(static_cast<int>(rng() % 3));
      client->CancelRequest();
      ASSERT_EQ(client->RequestGet(CVString(server.url("/next").c_str()), id + 1, 0, 1), 1);
      ASSERT_TRUE(Poll([&] { return rec.saw(id + 1, 1003); }, 3000)) << connections << " " << id;
      EXPECT_EQ(rec.bodyOf(id + 1), "next");
    }
  }
}
