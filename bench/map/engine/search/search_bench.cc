// A place-list answer of 10, 50, 100, 1,000 and 10,000 places from converted
// text to the result JSON text (JSON reader, list parser, result bundle
// written as JSON) against the JSON reader alone on the same text,
// alternating; the ratio is "result_per_parse" and "us_per_place" the cost
// of one place, which stays flat while the cost grows linearly. Each side's
// own cost of one place is "result_us_per_place" (JSON reader, list parser
// and result text) and "parse_us_per_place" (the reader alone).
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>

#include "bench/alternate.h"
#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/src/app/map/search/PoiParsers.h"

namespace {

const std::string& ListAnswer(int places) {
  static std::map<int, std::string> answers;
  std::string& cp0 = answers[places];
  if (cp0.empty()) {
    std::string utf8 = R"({"result":{"type":11,"total":)" + std::to_string(places) +
                       R"(,"wd":"咖啡","op_gel":1},"current_city":{"code":131,"name":"北京市","level":12},"content":[)";
    for (int i = 0; i < places; ++i) {
      if (i) utf8 += ",";
      utf8 += R"({"name":"星光咖啡)" + std::to_string(i) + R"(号店","uid":"uid)" + std::to_string(i) +
              R"(","addr":"北京市东城区东直门大街)" + std::to_string(i) +
              R"(号","geo":"1|12958160.97,4825907.73;12958160.97,4825907.73|","dis":)" + std::to_string(i * 10) +
              R"(,"tel":"(010)12345678","poiType":0,"detail":1,"show":{"image":1,"name":1},"ext":{"src_name":"cater","detail_info":{"overall_rating":"4.5","price":"32","comment_num":"12","premium_flag":1,"groupon_info":{"groupon_num":"3"}}}})";
    }
    utf8 += "]}";
    int n = 0;
    char* t = _kestu_vi::CVCMMap::Utf8ToCodePage0(utf8.data(), static_cast<int>(utf8.size()), &n);
    cp0.assign(t, static_cast<size_t>(n - 1));
    _kestu_vi::CVCMMap::FreeCodePage0(t);
  }
  return cp0;
}

void BM_ListAnswerToResultText(benchmark::State& state) {
  const int places = static_cast<int>(state.range(0));
  const std::string& text = ListAnswer(places);
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  Clock::duration result{}, parse{};
  fqbench::Alternate(
      state, "result_per_parse",
      [&] {
        const auto t0 = Clock::now();
        VJsonItem* root = VJsonParse(text.c_str());
        _kestu_vi::CVBundle b;
        b.SetInt(_kestu_vi::CVString("result_type"), 11);
        _kestu_framework::ParsePoiListResult(root, b);
        _kestu_vi::CVString json;
        b.SerializeToString(json);
        benchmark::DoNotOptimize(json.GetLength());
        VJsonDelete(root);
        json.Empty();
        b.Clear();
        result += Clock::now() - t0;
      },
      [&] {
        const auto t0 = Clock::now();
        VJsonItem* root = VJsonParse(text.c_str());
        benchmark::DoNotOptimize(root);
        VJsonDelete(root);
        parse += Clock::now() - t0;
      });
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double perPlace = 1e6 / static_cast<double>(state.iterations()) / places;
  // Both sides together, per place: grows with the result side.
  state.counters["us_per_place"] = seconds * perPlace;
  state.counters["result_us_per_place"] = std::chrono::duration<double>(result).count() * perPlace;
  state.counters["parse_us_per_place"] = std::chrono::duration<double>(parse).count() * perPlace;
}

}  // namespace

// Long enough for ten and more runs of the largest answer, after a warm-up.
BENCHMARK(BM_ListAnswerToResultText)
    ->Arg(10)
    ->Arg(50)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->MinWarmUpTime(0.5)
    ->MinTime(3.0)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
