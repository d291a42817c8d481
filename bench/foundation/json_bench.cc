// JSON parse and write of a task list of about 1 MB: through Value (the
// platform's dynamic value) against nlohmann-json used directly. The ratio of
// the two is the cost of the wrapper, reported by runs that alternate the
// two ("value_per_nlohmann").
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "bench/alternate.h"
#include "platform/foundation/json.h"

namespace {

using platform::foundation::Value;

// A reply of the task centre: code, message and a page of tasks.
std::string makeTaskList(size_t targetBytes) {
  // The fixed seed and the plain remainder in pick give the same numbers with any standard
  // library, which the library's distributions would not promise. Each pick takes the next number,
  // so adding or moving one changes the rest of the document.
  std::mt19937 rng(42);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* titles[] = {"拍摄门店招牌", "核对营业时间", "Street sign check", "问卷：出行方式", "补充商户电话"};
  // ordered_json keeps keys in the order of insertion, so the text follows the assignments below.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  std::string text;
  for (int id = 1;; ++id) {
    nlohmann::ordered_json task;
    task["task_info_id"] = 100000 + id;
    task["title"] = std::string(titles[pick(5)]) + " #" + std::to_string(id);
    task["type"] = pick(8);
    task["reward"] = pick(500) / 10.0;
    task["minVersion"] = "1." + std::to_string(pick(20));
    task["lat"] = 39.9 + pick(100000) / 1e6;
    task["lng"] = 116.3 + pick(100000) / 1e6;
    task["address"] = "北京市海淀区某某路" + std::to_string(pick(999)) + "号";
    // Days run from 10 to 27, so they have two digits without padding.
    task["deadline"] = "2026-12-" + std::to_string(10 + pick(18)) + " 23:59:59";
    task["finished"] = pick(2) == 1;
    task["tags"] = nlohmann::ordered_json::array({"photo", "poi", pick(2) ? "urgent" : "normal"});
    task["steps"] = nlohmann::ordered_json::array();
    for (int s = 0; s < 3; ++s) {
      task["steps"].push_back({{"step_id", s}, {"desc", "请按要求拍摄照片 / take a photo"}, {"required", s == 0}});
    }
    // With this null a task contains every kind of JSON value: string, integer, fraction, boolean,
    // array, object and null.
    task["extra"] = nullptr;
    list.push_back(std::move(task));
    // Writing out the whole list is costly, so the size is checked only after each 50 tasks. The
    // result reaches the target and may exceed it by up to one such group.
    if (id % 50 == 0) {
      text = nlohmann::ordered_json({{"code", 0}, {"msg", "ok"}, {"data", {{"total", id}, {"list", list}}}}).dump();
      if (text.size() >= targetBytes) return text;
    }
  }
}

// 1 << 20 asks for at least 1048576 bytes. The text is built on the first call and then shared;
// the benchmarks fetch it before their timed loops.
const std::string& document() {
  static const std::string doc = makeTaskList(1 << 20);
  return doc;
}

// The parsed tree is destroyed at the end of each pass, so freeing it is part of the time, here
// and in the nlohmann run.
void BM_ParseValue(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    auto r = platform::foundation::parseJson(doc);
    benchmark::DoNotOptimize(r.value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void BM_ParseNlohmann(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    auto j = nlohmann::ordered_json::parse(doc);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void BM_WriteValue(benchmark::State& state) {
  const std::string& doc = document();
  // Parsed once ahead of the loop, which leaves only the writing to be timed.
  Value v = platform::foundation::parseJson(doc).value;
  for (auto _ : state) {
    std::string out = platform::foundation::toJson(v);
    benchmark::DoNotOptimize(out);
  }
  // Counts the source text, not the output, so both writers' rates rest on the same number of
  // bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void BM_WriteNlohmann(benchmark::State& state) {
  const std::string& doc = document();
  auto j = nlohmann::ordered_json::parse(doc);
  for (auto _ : state) {
    std::string out = j.dump();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

// Both bodies parse the same text and free their result before the clock is read again. A counter
// of 1.2 means that Value takes 20 % longer.
void BM_ParseValuePerNlohmann(benchmark::State& state) {
  const std::string& doc = document();
  fqbench::Alternate(
      state, "value_per_nlohmann",
      [&] {
        auto r = platform::foundation::parseJson(doc);
        benchmark::DoNotOptimize(r.value);
      },
      [&] {
        auto j = nlohmann::ordered_json::parse(doc);
        benchmark::DoNotOptimize(j);
      });
}

void BM_WriteValuePerNlohmann(benchmark::State& state) {
  const std::string& doc = document();
  Value v = platform::foundation::parseJson(doc).value;
  // Both trees come from the same text, so the two writers have equal content to put out.
  auto j = nlohmann::ordered_json::parse(doc);
  fqbench::Alternate(
      state, "value_per_nlohmann",
      [&] {
        std::string out = platform::foundation::toJson(v);
        benchmark::DoNotOptimize(out);
      },
      [&] {
        std::string out = j.dump();
        benchmark::DoNotOptimize(out);
      });
}

}  // namespace

BENCHMARK(BM_ParseValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseValuePerNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteValuePerNlohmann)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
