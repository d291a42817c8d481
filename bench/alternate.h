// Runs the code under test and its reference alternately, one each per
// iteration, and reports the ratio of their times as the counter `name`
// (below 1: faster than the reference). Alternating keeps a change of the
// machine's load from favouring either side.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace fqbench {

template <typename Mine, typename Reference>
void Alternate(benchmark::State& state, const char* name, Mine mine, Reference reference) {
  using Clock = std::chrono::steady_clock;
  Clock::duration ours{}, theirs{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    mine();
    auto t1 = Clock::now();
    reference();
    ours += t1 - t0;
    theirs += Clock::now() - t1;
  }
  if (theirs.count() > 0)
    state.counters[name] = std::chrono::duration<double>(ours) / std::chrono::duration<double>(theirs);
}

}  // namespace fqbench
