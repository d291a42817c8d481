// 1,000 small GETs over loopback: the engine's client (one connection per
// client, sequential, and 30 clients in parallel) against libcurl doing the
// same (easy handles in sequence; a multi handle with 30 transfers in
// flight), each pair in one iteration; counter "engine_per_curl" is the
// engine's time over libcurl's.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/alternate.h"
#include "map/engine/dev/src/vi/com/http/VHttpClient.h"
#include "tests/support/test_server.h"

using namespace _kestu_vi;

namespace {

const int kRequests = 1000;
const int kParallel = 30;

fqtest::TestServer& Server() {
  static fqtest::TestServer* server = [] {
    auto* s = new fqtest::TestServer();
    s->on("/small", fqtest::Reply::text("0123456789abcdef"));
    return s;
  }();
  return *server;
}

// Counts finished requests and starts the next one on the same client.
class Driver : public CVHttpEventObserver {
 public:
  Driver(std::atomic<int>& left, std::mutex& mu, std::condition_variable& cv, CVString url)
      : left_(left), mu_(mu), cv_(cv), url_(std::move(url)) {}
  int Update(CVHttpClient* client, int event, void*, unsigned int, tagHttpRequestInfo*) override {
    if (event != 1003 && !(event >= 1004 && event <= 1016)) return 0;
    if (left_.fetch_sub(1) > inFlight) {
      client->RequestGet(url_, 1, 0, 1);
    }
    std::lock_guard<std::mutex> lock(mu_);
    ++done_;
    cv_.notify_all();
    return 0;
  }
  static int done_;
  int inFlight = 1;

 private:
  std::atomic<int>& left_;
  std::mutex& mu_;
  std::condition_variable& cv_;
  CVString url_;
};
int Driver::done_ = 0;

void RunEngine(int clients) {
  CVHttpClient::GlobalInit();
  CVString url(Server().url("/small").c_str());
  std::vector<std::unique_ptr<CVHttpClient>> pool;
  std::atomic<int> left{kRequests};
  std::mutex mu;
  std::condition_variable cv;
  Driver driver(left, mu, cv, url);
  Driver::done_ = 0;
  driver.inFlight = clients;
  for (int i = 0; i < clients; ++i) {
    pool.push_back(std::make_unique<CVHttpClient>());
    pool.back()->Init(1, 204800);
    pool.back()->AttachHttpEventObserver(&driver);
  }
  left = kRequests;
  for (auto& c : pool) c->RequestGet(url, 1, 0, 1);
  std::unique_lock<std::mutex> lock(mu);
  cv.wait(lock, [&] { return Driver::done_ >= kRequests; });
  lock.unlock();
  for (auto& c : pool) c->DetachHttpEventObserver(nullptr);
}

size_t Sink(char*, size_t size, size_t n, void*) { return size * n; }

// libcurl: easy handles one after another, a new connection each.
void RunCurlSequential(const std::string& url) {
  for (int i = 0; i < kRequests; ++i) {
    CURL* e = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, Sink);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_perform(e);
    curl_easy_cleanup(e);
  }
}

// libcurl: a multi handle keeping kParallel transfers in flight.
void RunCurlParallel(const std::string& url) {
  CURLM* multi = curl_multi_init();
  int started = 0, finished = 0;
  auto add = [&] {
    CURL* e = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, Sink);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_multi_add_handle(multi, e);
    ++started;
  };
  for (int i = 0; i < kParallel; ++i) add();
  while (finished < kRequests) {
    int running = 0;
    curl_multi_perform(multi, &running);
    curl_multi_poll(multi, nullptr, 0, 10, nullptr);
    int queued = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &queued)) {
      if (m->msg != CURLMSG_DONE) continue;
      curl_multi_remove_handle(multi, m->easy_handle);
      curl_easy_cleanup(m->easy_handle);
      ++finished;
      if (started < kRequests) add();
    }
  }
  curl_multi_cleanup(multi);
}

}  // namespace

// Each iteration runs the engine and then libcurl on the same requests, so
// every repetition (--benchmark_repetitions) reports the ratio of its own pair.
static void BM_Sequential(benchmark::State& state) {
  const std::string url = Server().url("/small");
  fqbench::Alternate(state, "engine_per_curl", [] { RunEngine(1); }, [&] { RunCurlSequential(url); });
}
BENCHMARK(BM_Sequential)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

static void BM_Parallel30(benchmark::State& state) {
  const std::string url = Server().url("/small");
  fqbench::Alternate(state, "engine_per_curl", [] { RunEngine(kParallel); }, [&] { RunCurlParallel(url); });
}
BENCHMARK(BM_Parallel30)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
