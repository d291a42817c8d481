// One plain event put into a pending log of 200 KB (read the log, merge the
// event into its hour slot, measure, store and write the defaults through)
// against the reference: one atomic user-defaults write of that log. The
// ratio put/write is printed at the end of the run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/temp_folder.h"
#include "kits/stats/KestuMobStatLogManager.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"

namespace {

namespace pf = platform::foundation;
using pf::Value;

double g_seconds[2] = {0, 0};  // put, write

Value event(int i) {
  return Value::dict({{"i", "e" + std::to_string(i % 400)}, {"l", "label"}, {"c", 1}, {"t", 1705312800000.0},
                      {"d", 0}, {"s", "0|"}});
}

// A pending log of about 200 KB: sessions with page views and 400 events.
Value bigLog() {
  Value log = KestuMobStatLogManager::createBlankLog();
  for (int i = 0; i < 400; ++i) log["ev"].sharedArray()->push_back(event(i));
  for (int s = 0; KestuMobStatLogManager::getOBJSizeForJSON(log) < 200 * 1024; ++s) {
    Value pages = Value::array();
    for (int p = 0; p < 20; ++p) pages.append(Value::dict({{"n", "KQWTaskDetailViewController"}, {"d", 1234}, {"ps", p}}));
    log["pr"].sharedArray()->push_back(Value::dict(
        {{"s", 1705312800000.0 + s}, {"e", 1705312900000.0 + s}, {"i", std::to_string(s)}, {"p", pages}, {"c", 0}}));
  }
  return log;
}

template <typename Body>
void Timed(benchmark::State& state, double* seconds, Body body) {
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (state.iterations() > 0) *seconds = total / static_cast<double>(state.iterations());
}

void BM_PutPlainEvent(benchmark::State& state) {
  const Value log = bigLog();
  pf::UserDefaults::standard()->setObject_forKey(log, "KestuMobStatLogKey");
  auto manager = KestuMobStatLogManager::sharedManager();
  int i = 0;
  Timed(state, &g_seconds[0], [&] { manager->syncPutEvent(event(i++)); });
  state.counters["log_bytes"] = static_cast<double>(manager->logSize());
}
BENCHMARK(BM_PutPlainEvent)->Unit(benchmark::kMillisecond);

void BM_DefaultsWriteOfTheLog(benchmark::State& state) {
  const Value log = bigLog();
  auto defaults = pf::UserDefaults::standard();
  int i = 0;
  Timed(state, &g_seconds[1], [&] {
    log["ev"].sharedArray()->at(0).set("c", ++i);  // a change to write each time
    defaults->setObject_forKey(log, "KestuMobStatLogKey");
    defaults->synchronize();
  });
}
BENCHMARK(BM_DefaultsWriteOfTheLog)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  pf::RunLoop::main().bindToCurrentThread();
  const fqbench::TempFolder folder("fq-stats-bench");
  const std::string home = folder.path();
  pf::Sandbox::setHome(home);
  pf::Sandbox::createFolders();
  setenv("FQ_KEYCHAIN_HOME", (home + "/keychain").c_str(), 1);
  setenv("FQ_DEVICE_HOME", (home + "/device").c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_seconds[0] > 0 && g_seconds[1] > 0)
    std::printf("ratio put/write (200 KB log): %.2f\n", g_seconds[0] / g_seconds[1]);
  return 0;
}
