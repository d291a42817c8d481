// Sockets, the socket manager, the DNS cache and resolver, and connection
// actions; with real sockets on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "map/engine/dev/src/vi/com/http/VHttpClient.h"
#include "map/engine/dev/src/vi/com/http/VHttpSocket.h"
#include "map/engine/dev/src/vi/vos/vsi/ios/VDNSCache.h"
#include "map/engine/dev/src/vi/vos/vsi/ios/VSocket.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "tests/support/test_server.h"

using namespace _kestu_vi;
using platform::foundation::RunLoop;

namespace {

// Shared by all Events objects and never reset, so it also counts what earlier tests in the same
// process saw.
std::atomic<int> g_seen1100{0};

class Events : public CVHttpEventObserver {
 public:
  // Collects the events and joins the body pieces in order of arrival. Event 1100 is counted but
  // not listed, so Done and Last see only events of the request itself. The lock covers calls that
  // come from another thread than the waiting test.
  int Update(CVHttpClient*, int event, void* data, unsigned int length, tagHttpRequestInfo* info) override {
    if (event == 1100) {
      ++g_seen1100;
      EXPECT_EQ(info->callerId, 0u);
    }
    std::lock_guard<std::mutex> lock(mu_);
    if (event != 1100) events_.push_back(event);
    if (data) body_.append(static_cast<char*>(data), length);
    // An empty task for the main loop, on which the tests wait with runUntil until Done holds.
    RunLoop::main().post([] {});
    return 0;
  }
  bool Done() {
    std::lock_guard<std::mutex> lock(mu_);
    // A request is over when its latest event is 1003, which the tests expect with a complete
    // body, or lies in 1004 to 1016, such as the DNS time-out 1016.
    return !events_.empty() && (events_.back() == 1003 || (events_.back() >= 1004 && events_.back() <= 1016));
  }
  int Last() {
    std::lock_guard<std::mutex> lock(mu_);
    return events_.empty() ? 0 : events_.back();
  }
  std::string Body() {
    std::lock_guard<std::mutex> lock(mu_);
    return body_;
  }
  // Needed before an observer is used for another request: the old final event would make Done
  // true at once.
  void Clear() {
    std::lock_guard<std::mutex> lock(mu_);
    events_.clear();
    body_.clear();
  }

 private:
  std::mutex mu_;
  std::vector<int> events_;
  std::string body_;
};

}  // namespace

TEST(VDNSCache, AddressesStayWhileTheCacheLives) {
  auto clock = std::make_shared<platform::foundation::ManualClock>();
  // The clock is global, so the old one is kept and put back at the end for the tests that follow.
  auto old = platform::foundation::currentClock();
  platform::foundation::setCurrentClock(clock);
  CVDNSCache* cache = CVDNSCache::GetInstance();
  unsigned int a = 0;
  EXPECT_EQ(cache->SetAt("", 1), 0);
  ASSERT_EQ(cache->SetAt("cached.example", 0x0100007F), 1);
  ASSERT_EQ(cache->Lookup("cached.example", a), 1);
  EXPECT_EQ(a, 0x0100007Fu);
  // Five minutes, a day, and past the wrap of the 32-bit tick count.
  for (int64_t step : {int64_t(300001), int64_t(86400000), int64_t(0x100000000LL)}) {
    // The steps add up, and the last one alone is 2^32 ms, a full turn of a 32-bit tick count.
    clock->advanceMs(step);
    a = 0;
    EXPECT_EQ(cache->Lookup("cached.example", a), 1) << step;
    EXPECT_EQ(a, 0x0100007Fu) << step;
  }
  // Storing a known name again replaces its address.
  ASSERT_EQ(cache->SetAt("cached.example", 0x0200007F), 1);
  EXPECT_EQ(cache->Lookup("cached.example", a), 1);
  EXPECT_EQ(a, 0x0200007Fu);
  platform::foundation::setCurrentClock(old);
}

TEST(VSocketMan, SocketsAreReused) {
  CVSocketMan* man = CVSocketMan::GetInstance();
  man->Init(256);
  CVSocket* first = nullptr;
  CVSocket* second = nullptr;
  ASSERT_EQ(man->GetSocket(first), 1);
  ASSERT_EQ(man->GetSocket(second), 1);
  EXPECT_NE(first, second);
  // Read while both sockets are out. Releasing one and asking again must reuse it, so the count
  // stays the same.
  int count = man->GetSocketCount();
  EXPECT_EQ(man->ReleaseSocket(first), 1);
  CVSocket* again = nullptr;
  ASSERT_EQ(man->GetSocket(again), 1);
  EXPECT_EQ(again, first);
  EXPECT_EQ(man->GetSocketCount(), count);
  // Not obtained from the manager, so the manager refuses to take it back.
  CVSocket stranger;
  EXPECT_EQ(man->ReleaseSocket(&stranger), 0);
  man->ReleaseSocket(again);
  man->ReleaseSocket(second);
}

TEST(VHttpSocket, ActionsQueue) {
  CVHttpSocket connection;  // not registered: nothing runs the actions
  connection.PostRequest(CVString("http://a/"));
  connection.PostRequest(CVString("http://b/"));
  // Two requests leave one action and the cancel does not add another, but the request after the
  // cancel counts separately, which gives 2.
  EXPECT_EQ(connection.GetActionCount(), 1);
  connection.PostCancel(CVString("default_cancel_key"));
  EXPECT_EQ(connection.GetActionCount(), 1);
  EXPECT_EQ(connection.IsBusy(), 0);
  connection.PostRequest(CVString("http://c/"));
  EXPECT_EQ(connection.GetActionCount(), 2);
}

TEST(VHttpDns, HostNamesResolveOffThreadAndKeepEachPort) {
  ASSERT_EQ(CVHttpClient::GlobalInit(), 1);
  // Both servers answer the same path on different ports, so the body shows which port was
  // reached. The cache is keyed by host name alone and must not carry a port over.
  fqtest::TestServer one, two;
  one.on("/who", fqtest::Reply::text("one"));
  two.on("/who", fqtest::Reply::text("two"));
  // Two connections to one uncached host: one lookup.
  CVDNSCache::GetInstance()->RemoveAll();
  // The parser is shared by the whole process, so the test compares the difference and not the
  // total.
  int lookups = CVDNSParser::GetInstance()->GetLookupCount();
  // Declared before the clients, so the clients are destroyed first.
  Events a, b;
  CVHttpClient ca, cb;
  ASSERT_EQ(ca.Init(1, 204800), 1);
  ASSERT_EQ(cb.Init(1, 204800), 1);
  ca.AttachHttpEventObserver(&a);
  cb.AttachHttpEventObserver(&b);
  std::string both = "http://localhost:" + std::to_string(one.port()) + "/who";
  ASSERT_EQ(ca.RequestGet(CVString(both.c_str()), 1, 0, 1), 1);
  // Issued before the main loop is run to wait for either answer; the two requests must share one
  // lookup.
  ASSERT_EQ(cb.RequestGet(CVString(both.c_str()), 1, 0, 1), 1);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return a.Done() && b.Done(); }, 8000));
  EXPECT_EQ(a.Body(), "one");
  EXPECT_EQ(b.Body(), "one");
  EXPECT_EQ(CVDNSParser::GetInstance()->GetLookupCount() - lookups, 1);
  ca.DetachHttpEventObserver(nullptr);
  cb.DetachHttpEventObserver(nullptr);

  Events events;
  CVHttpClient client;
  ASSERT_EQ(client.Init(1, 204800), 1);
  client.AttachHttpEventObserver(&events);
  for (auto* server : {&one, &two}) {
    events.Clear();
    std::string url = "http://localhost:" + std::to_string(server->port()) + "/who";
    ASSERT_EQ(client.RequestGet(CVString(url.c_str()), 1, 0, 1), 1);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return events.Done(); }, 8000));
    EXPECT_EQ(events.Last(), 1003);
    EXPECT_EQ(events.Body(), server == &one ? "one" : "two");
  }
  unsigned int address = 0;
  EXPECT_EQ(CVDNSCache::GetInstance()->Lookup("localhost", address), 1);
  EXPECT_EQ(address, 0x0100007Fu);

  // A name that never resolves ends with the DNS time-out (after three tries;
  // https, as plain http goes only to loopback).
  events.Clear();
  client.SetTimeOut(400);
  client.SetDetailedError(1);
  // The .invalid domain is reserved and never resolves.
  client.RequestGet(CVString("https://no-such-host.invalid/x"), 2, 0, 1);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return events.Done(); }, 8000));
  EXPECT_EQ(events.Last(), 1016);
  client.DetachHttpEventObserver(nullptr);
}

TEST(VHttpClientEvents, Event1100OncePerProcess) {
  ASSERT_EQ(CVHttpClient::GlobalInit(), 1);
  fqtest::TestServer server;
  server.on("/x", fqtest::Reply::text("x"));
  // Held by pointer because the clients keep the observers' addresses, which must not change as
  // the vector grows; the mutex also makes Events immovable.
  std::vector<std::unique_ptr<Events>> events;
  std::vector<std::unique_ptr<CVHttpClient>> clients;
  for (int i = 0; i < 3; ++i) {
    events.push_back(std::make_unique<Events>());
    clients.push_back(std::make_unique<CVHttpClient>());
    ASSERT_EQ(clients.back()->Init(1, 204800), 1);
    clients.back()->AttachHttpEventObserver(events.back().get());
    clients.back()->RequestGet(CVString(server.url("/x").c_str()), static_cast<unsigned>(i), 0, 1);
  }
  ASSERT_TRUE(RunLoop::main().runUntil([&] {
    for (auto& e : events)
      if (!e->Done()) return false;
    return true;
  }, 8000));
  // Three clients ran here, and the total is still 1 whether this test runs alone or after the DNS
  // test.
  EXPECT_EQ(g_seen1100.load(), 1);
  for (auto& c : clients) c->DetachHttpEventObserver(nullptr);
}
