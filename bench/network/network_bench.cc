// 1,000 small GETs over loopback: our asynchronous connections against plain
// libcurl easy handles in a loop.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/network/url_connection.h"
#include "tests/support/test_server.h"

namespace {

using platform::foundation::RunLoop;
using namespace platform::network;

constexpr int kRequests = 1000;

// Starts on first use and is shared by all benchmarks. It is held by pointer and not deleted, so
// it lives until the process ends. The reply body is 28 bytes, so 1,000 complete replies add
// 28,000 to a byte count.
fqtest::TestServer& server() {
  static fqtest::TestServer* s = [] {
    auto* srv = new fqtest::TestServer();
    srv->on("/small", fqtest::Reply::json(R"({"ok":1,"data":"0123456789"})"));
    return srv;
  }();
  return *s;
}

// Writes through pointers to the caller's variables, which must outlive the connection's
// callbacks. Failure raises `done` just as success does, so a failed GET still ends the wait and
// shows only as missing bytes.
struct Counter : URLConnectionDelegate {
  int* done;
  size_t* bytes;
  Counter(int* d, size_t* b) : done(d), bytes(b) {}
  void connection_didReceiveData(URLConnection&, const Bytes& d) override { *bytes += d.size(); }
  void connectionDidFinishLoading(URLConnection&) override { ++*done; }
  void connection_didFailWithError(URLConnection&, const URLError&) override { ++*done; }
};

// One after another: each GET starts when the one before has finished.
void OurSequentialGets(const URLRequest& req, size_t* bytes) {
  int done = 0;
  for (int i = 0; i < kRequests; ++i) {
    URLConnection::connectionWithRequest_delegate(req, std::make_shared<Counter>(&done, bytes));
    // The delegate's calls raise `done` while the loop runs here. For i = 0 the wait ends at done
    // == 1, and only then is the next GET started.
    RunLoop::main().runUntil([&] { return done == i + 1; }, 10000);
  }
}

void BM_OurConnectionsSequential(benchmark::State& state) {
  URLRequest req(server().url("/small"));
  for (auto _ : state) {
    size_t bytes = 0;
    OurSequentialGets(req, &bytes);
    benchmark::DoNotOptimize(bytes);
  }
  // An item is one GET, so the reported rate is GETs per second.
  state.SetItemsProcessed(state.iterations() * kRequests);
}
// Wall-clock time is used because much of a GET is waiting, which the CPU time of this thread
// would not show.
BENCHMARK(BM_OurConnectionsSequential)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same GETs with up to 8 in flight at a time.
void BM_OurConnectionsEightInFlight(benchmark::State& state) {
  URLRequest req(server().url("/small"));
  for (auto _ : state) {
    int done = 0, started = 0;
    size_t bytes = 0;
    while (done < kRequests) {
      // Tops the window up to 8. If 3 of the first 8 finish, 8 - 3 = 5 remain in flight and 3 more
      // are started. Once all 1,000 are started, the outer loop only waits for the rest.
      while (started < kRequests && started - done < 8) {
        URLConnection::connectionWithRequest_delegate(req, std::make_shared<Counter>(&done, &bytes));
        ++started;
      }
      int before = done;
      // Returns after at least one more GET has ended, so the window is refilled early instead of
      // waiting for a whole group of 8.
      RunLoop::main().runUntil([&] { return done > before; }, 10000);
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_OurConnectionsEightInFlight)->Unit(benchmark::kMillisecond)->UseRealTime();

// Counts the body bytes and drops them, matching the little work that Counter does for our
// connections.
size_t sinkWrite(char*, size_t size, size_t n, void* userp) {
  *static_cast<size_t*>(userp) += size * n;
  // libcurl treats any count other than the one it passed in as a write error and aborts the
  // transfer.
  return size * n;
}

// A new easy handle for every GET, performed in a loop.
void BM_CurlEasyHandlesInALoop(benchmark::State& state) {
  std::string url = server().url("/small");
  for (auto _ : state) {
    size_t bytes = 0;
    for (int i = 0; i < kRequests; ++i) {
      // An easy handle owns its connection cache, so a new handle per GET also means a new TCP
      // connection per GET.
      CURL* e = curl_easy_init();
      curl_easy_setopt(e, CURLOPT_URL, url.c_str());
      curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, sinkWrite);
      curl_easy_setopt(e, CURLOPT_WRITEDATA, &bytes);
      // Keeps libcurl from using signals. The option is read as a long through variable arguments,
      // hence 1L and not 1.
      curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
      curl_easy_perform(e);
      curl_easy_cleanup(e);
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_CurlEasyHandlesInALoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// One easy handle reused for every GET (its connection stays open).
void CurlGetsOnOneHandle(const std::string& url, size_t* bytes) {
  CURL* e = curl_easy_init();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, sinkWrite);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, bytes);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // Options stay set on a handle between transfers, so they are given once and only the transfer
  // itself repeats.
  for (int i = 0; i < kRequests; ++i) curl_easy_perform(e);
  curl_easy_cleanup(e);
}

void BM_CurlOneEasyHandleReused(benchmark::State& state) {
  std::string url = server().url("/small");
  for (auto _ : state) {
    size_t bytes = 0;
    CurlGetsOnOneHandle(url, &bytes);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_CurlOneEasyHandleReused)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sequential GETs of our connections against those of one reused easy
// handle, alternately: `ours_over_curl` is the ratio of their times, and
// `ratio_min`, `ratio_median` and `ratio_max` the spread of the ratios of
// the single iterations (one run of each), `samples` their count.
void BM_SequentialOverReusedHandle(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  URLRequest req(server().url("/small"));
  std::string url = server().url("/small");
  size_t bytes = 0;
  // The braces matter: a duration declared without them would start with an indeterminate value.
  Clock::duration ours{}, theirs{};
  std::vector<double> ratios;
  for (auto _ : state) {
    auto t0 = Clock::now();
    OurSequentialGets(req, &bytes);
    // This reading ends our run and starts curl's, so no time falls between the two.
    auto t1 = Clock::now();
    CurlGetsOnOneHandle(url, &bytes);
    auto t2 = Clock::now();
    ours += t1 - t0;
    theirs += t2 - t1;
    // The test avoids dividing by zero when the clock shows no progress.
    if (t2 > t1) ratios.push_back(std::chrono::duration<double>(t1 - t0) / std::chrono::duration<double>(t2 - t1));
  }
  benchmark::DoNotOptimize(bytes);
  // This ratio divides total times, so long iterations weigh more than in the median. With pairs
  // of 10 over 5 ms and 30 over 30 ms it gives 40 / 35, about 1.14, while the median is 1.5.
  if (theirs.count() > 0)
    state.counters["ours_over_curl"] = std::chrono::duration<double>(ours) / std::chrono::duration<double>(theirs);
  if (!ratios.empty()) {
    std::sort(ratios.begin(), ratios.end());
    const size_t n = ratios.size();
    state.counters["ratio_min"] = ratios.front();
    // Needs the sorted order: 5 samples take index 2, and 4 samples take the mean of indexes 1 and
    // 2.
    state.counters["ratio_median"] = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
    state.counters["ratio_max"] = ratios.back();
    state.counters["samples"] = static_cast<double>(n);
  }
}
// The minimum of 2 seconds lets more iterations run, and each adds a sample to the spread.
BENCHMARK(BM_SequentialOverReusedHandle)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

// Written out instead of using BENCHMARK_MAIN because the main run loop must be bound to this
// thread and libcurl initialised before a benchmark uses them.
int main(int argc, char** argv) {
  RunLoop::main().bindToCurrentThread();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows from argv, so anything left over is a mistyped or
  // foreign argument and ends the program with status 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
