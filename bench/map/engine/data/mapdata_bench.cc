// Decodes 1,000 vector units of realistic size (lines, 3D lines, areas,
// extruded areas, point labels, line labels with pieces) and filters them
// for a level one below their data level, against a plain copy of the same
// bytes. The decode run reports decode_per_copy, its time over the copy's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "map/engine/dev/src/app/map/data/VDBEntiy.h"
#include "tests/support/map_unit_builder.h"

using namespace _kestu_framework;
using fqtest::Bytes;
using fqtest::MapUnitBuilder;
using fqtest::PieceRef;
using fqtest::UPoint;

namespace {

// Builds the units once from a fixed seed, then walks over them in two benchmarks that share a
// result through g_copySeconds. BM_CopyUnits must run first, as its earlier registration arranges,
// because BM_DecodeAndFilterUnits divides by the time it left there. With the copy filtered out on
// the command line the decode still runs but reports no ratio.
constexpr int kUnits = 1000;

std::vector<UPoint> Walk(std::mt19937& rng, int n) {
  std::vector<UPoint> pts;
  int x = static_cast<int>(rng() % 1024), y = static_cast<int>(rng() % 1024);
  for (int i = 0; i < n; ++i) {
    // Each step moves -20 to +20 per axis and is clamped to 0..1024: from x = 1010 a step of +20
    // ends at 1024. The start itself is not stored, only the n points after it.
    x = std::clamp(x + static_cast<int>(rng() % 41) - 20, 0, 1024);
    y = std::clamp(y + static_cast<int>(rng() % 41) - 20, 0, 1024);
    pts.push_back({static_cast<uint16_t>(x), static_cast<uint16_t>(y)});
  }
  return pts;
}

Bytes Unit(std::mt19937& rng) {
  MapUnitBuilder b;
  int lines = b.AddLayer(4);
  for (int s = 0; s < 3; ++s) {
    b.AddSet(lines, 100 + s);
    for (int i = 0; i < 60; ++i) b.AddRecord(lines, s, fqtest::LineRecord(0xE0, Walk(rng, 12)));
  }
  int lines3 = b.AddLayer(12);
  b.AddSet(lines3, 200);
  for (int i = 0; i < 10; ++i) {
    auto w = Walk(rng, 8);
    std::vector<fqtest::UPoint3> p;
    for (auto q : w) p.push_back({q.x, q.y, 5});
    b.AddRecord(lines3, 0, fqtest::Line3DRecord(0xE0, p));
  }
  int areas = b.AddLayer(7);
  for (int s = 0; s < 2; ++s) {
    b.AddSet(areas, 300 + s);
    for (int i = 0; i < 30; ++i) b.AddRecord(areas, s, fqtest::AreaRecord(0xC0, Walk(rng, 10)));
  }
  int blocks = b.AddLayer(8);
  b.AddSet(blocks, 400);
  for (int i = 0; i < 20; ++i) b.AddRecord(blocks, 0, fqtest::ExtrudedAreaRecord(30, 0x60, Walk(rng, 6)));
  int points = b.AddLayer(3);
  b.AddSet(points, 500);
  for (int i = 0; i < 40; ++i)
    b.AddRecord(points, 0,
                fqtest::PointLabelRecord(0xE0, static_cast<int32_t>(rng() % 1024), static_cast<int32_t>(rng() % 1024),
                                         rng(), rng(), static_cast<uint16_t>(rng()), 0x99, u"海淀区中关村大街"));
  int names = b.AddLayer(5);
  b.AddSet(names, 600);
  // The pieces name records of the lines layer by set and index, so that layer must hold them: i =
  // 19 points to set 1, records 19, 39 and 59, the last of its 60.
  for (int i = 0; i < 20; ++i)
    b.AddLineLabel(names, 0, 0xE0, 1, u"长安街",
                   {PieceRef{lines, i % 3, i}, PieceRef{lines, i % 3, i + 20}, PieceRef{lines, i % 3, i + 40}});
  return b.Build();
}

const std::vector<Bytes>& Units() {
  // Built on the first call, which both benchmarks make before their timing loop.
  static std::vector<Bytes> units = [] {
    std::mt19937 rng(1226);
    std::vector<Bytes> u;
    for (int i = 0; i < kUnits; ++i) u.push_back(Unit(rng));
    return u;
  }();
  return units;
}

// Seconds of the latest copy pass; 0 until one has run.
double g_copySeconds = 0;

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

static void BM_CopyUnits(benchmark::State& state) {
  const auto& units = Units();
  std::vector<unsigned char> out;
  size_t bytes = 0;
  for (const auto& u : units) bytes += u.size();
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    for (const auto& u : units) {
      // assign keeps the capacity of out, so allocation stops once the largest unit has been held;
      // the two calls below keep the compiler from dropping the copy.
      out.assign(u.begin(), u.end());
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
    g_copySeconds = Since(t);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_CopyUnits)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_DecodeAndFilterUnits(benchmark::State& state) {
  const auto& units = Units();
  _kestu_vi::CVMemBuffer scratch;
  double seconds = 0;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    for (const auto& u : units) {
      // A new entity per unit, so building and destroying it is part of the measured time.
      CKVDBEntiy e;
      CKVDBID& id = *e.GetID();
      id.m_cFirstLevel = 16;
      id.m_cDataLevel = 18;
      id.m_cLevel = 17;
      // Read must consume the unit to its last byte; any other count ends the benchmark with an
      // error instead of a ratio.
      if (e.Read(u.data(), static_cast<uint32_t>(u.size()), kVUnitFormatVersion) != u.size()) {
        state.SkipWithError("unit did not decode");
        return;
      }
      e.Filter(&scratch);
      benchmark::DoNotOptimize(e.GetLayerCount());
    }
    // Overwritten, not summed: the ratio sets the last decode pass against the last copy pass.
    seconds = Since(t);
  }
  if (g_copySeconds > 0) state.counters["decode_per_copy"] = seconds / g_copySeconds;
}
BENCHMARK(BM_DecodeAndFilterUnits)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
