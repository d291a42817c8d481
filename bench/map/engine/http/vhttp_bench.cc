// 1,000 small GETs over loopback: the engine's client (one connection per
// client, sequential, and 30 clients in parallel) against libcurl doing the
// same (easy handles in sequence; a multi handle with 30 transfers in
// flight). The libcurl runs report the ratio engine time / libcurl time of
// their pair (counter "engine_per_curl"; the engine runs are registered first).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

// Seconds of the engine's last sequential and parallel runs.
double g_engineSeconds[2] = {0, 0};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void ReportRatio(benchmark::State& state, int which, double curlSeconds) {
  if (g_engineSeconds[which] > 0 && curlSeconds > 0)
    state.counters["engine_per_curl"] = g_engineSeconds[which] / curlSeconds;
}

}  // namespace

static void BM_EngineSequential(benchmark::State& state) {
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    RunEngine(1);
    g_engineSeconds[0] = Seconds(t);
  }
}
BENCHMARK(BM_EngineSequential)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

static void BM_EngineParallel30(benchmark::State& state) {
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    RunEngine(kParallel);
    g_engineSeconds[1] = Seconds(t);
  }
}
BENCHMARK(BM_EngineParallel30)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

static void BM_CurlSequential(benchmark::State& state) {
  std::string url = Server().url("/small");
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    for (int i = 0; i < kRequests; ++i) {
      CURL* e = curl_easy_init();
      curl_easy_setopt(e, CURLOPT_URL, url.c_str());
      curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, Sink);
      curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
      curl_easy_perform(e);
      curl_easy_cleanup(e);
    }
    ReportRatio(state, 0, Seconds(t));
  }
}
BENCHMARK(BM_CurlSequential)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

static void BM_CurlParallel30(benchmark::State& state) {
  std::string url = Server().url("/small");
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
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
    ReportRatio(state, 1, Seconds(t));
  }
}
BENCHMARK(BM_CurlParallel30)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
