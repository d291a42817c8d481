// ReadUnit of 1,000 units of a builder-made offline city file (index walk,
// read-ahead window, inflate, decode) against inflating and decoding the
// same records from memory. Each run times both and reports the ratio file
// time / memory time (counter "file_per_memory").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/temp_folder.h"
#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/src/app/map/data/VDUnitEnum.h"
#include "map/engine/dev/src/app/map/data/vector/VMDFrame.h"
#include "map/engine/dev/src/app/map/data/vector/VMDRecord.h"
#include "tests/support/map_data_files.h"

using namespace _kestu_framework;

namespace {

// Makes a city file of 1,000 cells in a temporary folder and keeps the same records in memory,
// then times reading each cell from the file against decoding each record directly. TheCity builds
// both on its first call, and rects and records share one index. FileRun starts with a fresh frame
// each time and aborts on a unit it can't read; MemoryRun skips the file and the lookup but
// decodes the same bytes.
constexpr int kSide = 8192, kCells = 32, kUnits = 1000;
// Both the even and the odd entries multiply to 2 * 2 * 2 * 4 = 32, the kCells cells along a side.
const int8_t kGrid[8] = {2, 2, 2, 2, 2, 2, 4, 4};

struct City {
  // Lives as long as the city, which is static, so the folder serves all the runs.
  fqbench::TempFolder made{"fq-vector-bench"};
  std::string folder;
  std::vector<_kestu_vi::CVRect> rects;
  std::vector<fqtest::Bytes> records;
};

fqtest::Bytes Unit(int seed) {
  fqtest::MapUnitBuilder b;
  int layer = b.AddLayer(4);
  b.AddSet(layer, 11);
  for (int i = 0; i < 20; ++i)
    b.AddRecord(layer, 0, fqtest::LineRecord(0xFF, {{static_cast<uint16_t>(seed + i), 2}, {static_cast<uint16_t>(i * 3), 50},
                                                   {static_cast<uint16_t>(seed), static_cast<uint16_t>(i)}}));
  return b.Build();
}

const City& TheCity() {
  static City city;
  // A set folder name marks the city as built.
  if (!city.folder.empty()) return city;
  city.folder = city.made.slashed();
  fqtest::CityFileBuilder b;
  b.left = kVWorldLeft + kSide * 128;
  b.bottom = kVWorldBottom + kSide * 256;
  b.right = b.left + kSide * kCells;
  b.top = b.bottom + kSide * kCells;
  b.minLevel = 13;
  b.maxLevel = 15;
  fqtest::CityFileBuilder::Layer layer{15, 3, {}, 4};
  for (int i = 0; i < 8; ++i) layer.grid[i] = kGrid[i];
  b.AddLayer(layer);
  _kestu_vi::CVRect world(b.left, b.top, b.right, b.bottom);
  for (int i = 0; i < kUnits; ++i) {
    // Row by row: i = 999 is x = 7, y = 31, in the last of 32 rows. More than 1,024 units would
    // leave the bounds.
    int x = i % kCells, y = i / kCells;
    _kestu_vi::CVRect r(b.left + x * kSide, b.bottom + (y + 1) * kSide, b.left + (x + 1) * kSide, b.bottom + y * kSide);
    _kestu_vi::CVArray<CKVDBID> keys;
    EnumGridUnits(14, &r, 0, 13, 15, 14, &world, kGrid[0], kGrid[1], kGrid[3], kGrid[3], kGrid[5], kGrid[5], kGrid[7],
                  kGrid[7], keys, 0, nullptr);
    // The cell must map to exactly one key; otherwise the record filed under keys[0] might not be
    // the one ReadUnit looks for.
    if (keys.GetSize() != 1) std::abort();
    city.records.push_back(fqtest::UnitRecord(Unit(i), true));
    b.AddUnit(0, keys[0].m_nBlock[0], keys[0].m_nBlock[1], keys[0].m_nBlock[2], keys[0].m_nBlock[3], city.records.back());
    city.rects.push_back(r);
  }
  fqtest::Bytes file = b.Build();
  // The temporary stream closes at the end of the statement, so the data is flushed before the
  // file is first read.
  std::ofstream(city.folder + "bench.dat", std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                                  static_cast<std::streamsize>(file.size()));
  return city;
}

double FileRun(const City& city) {
  // The clock covers setting up the frame as well as the reads.
  auto start = std::chrono::steady_clock::now();
  _kestu_vi::CVMemBuffer buf;
  CKVMDFrame frame;
  frame.m_bEnabled = 1;
  frame.Init(_kestu_vi::CVCMMap::Utf8ToUnicode(city.folder.data(), static_cast<int>(city.folder.size())), 1024, &buf);
  for (const auto& r : city.rects)
    if (!frame.ReadUnit(_kestu_vi::CVString("bench"), 0, 14, r)) std::abort();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double MemoryRun(const City& city) {
  auto start = std::chrono::steady_clock::now();
  std::vector<unsigned char> scratch;
  CKVDBID id;
  for (const auto& rec : city.records) {
    CKVMDRecordHead head;
    // The payload starts after the 16-byte head and is decoded only when the head was accepted.
    if (!VMDReadRecordHead(rec.data(), rec.size(), head) || !VMDDecodeRecord(head, rec.data() + 16, scratch, id))
      std::abort();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ReadUnitFromCityFile(benchmark::State& state) {
  // Built here, before the loop, so making the file is in neither sum.
  const City& city = TheCity();
  double file = 0, memory = 0;
  for (auto _ : state) {
    file += FileRun(city);
    memory += MemoryRun(city);
  }
  state.counters["file_per_memory"] = memory > 0 ? file / memory : 0;
  std::printf("ReadUnit of %d units from a city file / from memory: %.3f\n", kUnits, memory > 0 ? file / memory : 0);
}
BENCHMARK(BM_ReadUnitFromCityFile)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
