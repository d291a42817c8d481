// A driving answer of 20,000 path points in 20 steps, from its text to the
// public result (KMKRouteSearch::onGetCarRouteResult: the reader, the point
// texts decoded, every point converted to a public map point), against
// decoding the same 20 path texts with the geometry codec alone,
// alternating; the ratio is "result_per_decode".
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/alternate.h"
#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/engine/dev/src/vi/com/util/ComplexPt.h"
#include "map/sdk/src/KMKRouteSearch.h"

namespace {

constexpr int kSteps = 20, kPointsPerStep = 1000;

// Encodes one step's points as path text. k runs on across steps: step 0 ends at k = 999 and step
// 1 starts at k = 1000, 700 units further in x, while y cycles through 17 offsets from 0 to 4800.
std::string PathText(int step) {
  const KMPoint o = GeoToMercator(KMPoint{116.3975, 39.9087});
  _kestu_vi::CComplexPt c;
  c.m_nType = 2;
  _kestu_vi::CVArray<_kestu_vi::_VPoint> part;
  for (int i = 0; i < kPointsPerStep; ++i) {
    const int k = step * kPointsPerStep + i;
    part.Add(_kestu_vi::_VPoint{int(o.x * 100) + k * 700, int(o.y * 100) + (k % 17) * 300});
  }
  c.m_ptMin = part[0];
  c.m_ptMax = part[part.GetSize() - 1];
  c.AddPart(&part);
  _kestu_vi::CVString s;
  c.ToString(&s);
  std::string out;
  // Each 16-bit unit is narrowed to one char, which loses nothing only while the encoded text
  // stays within single-byte characters.
  for (int i = 0; i < s.GetLength(); ++i) out += char(s.GetBuffer()[i]);
  return out;
}

// Keeps the 20 path texts beside the full answer that embeds them, so both timed sides work on the
// same paths. The step values add up to the totals in the header: 20 x 7000 = 140000 and 20 x 300
// = 6000.
struct Answer {
  std::vector<std::string> paths;
  std::string text;
  Answer() {
    text = R"({"result_type":20,"total":1,"avoid_jam":1,"taxi":{"total_price":80},"routes":{"legs":{"distance":140000,"duration":6000,"steps":[)";
    for (int s = 0; s < kSteps; ++s) {
      paths.push_back(PathText(s));
      // The path goes between the quotes unescaped, so it must hold no quote or backslash.
      text += (s ? "," : "") + std::string(R"({"distance":7000,"duration":300,"direction":2,"turn":1,"path":")") +
              paths.back() + R"(","description":"沿高速公路行驶7公里","start_desc":"出发","end_desc":"到达"})";
    }
    text += "]}}}";
  }
};

void BM_CarRouteResult(benchmark::State& state) {
  _kestu_vi::CVComRegistry::Init();
  _kestu_vi::CVMsg::InitMsg();
  static const Answer answer;
  auto search = std::make_shared<KMKRouteSearch>();
  size_t decoded = 0;
  fqbench::Alternate(
      state, "result_per_decode", [&] { search->onGetCarRouteResult(answer.text); },
      [&] {
        for (const std::string& p : answer.paths) {
          _kestu_vi::CComplexPt c;
          // The reference includes widening the text to UTF-16, since the codec reads a CVString.
          c.FromString(_kestu_vi::CVCMMap::Utf8ToUnicode(p.data(), static_cast<int>(p.size())));
          // PathText adds a single part, so part 0 holds all of a step's points. The sum also
          // gives the decoding a result that is used after the run.
          decoded += c.GetPartPtCount(0);
        }
      });
  benchmark::DoNotOptimize(decoded);
}
BENCHMARK(BM_CarRouteResult)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
