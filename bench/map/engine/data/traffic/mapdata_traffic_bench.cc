// LoadUnit of 400 stored traffic records (store read, geometry and status
// parse, entity build) against reading the same rows from a store alone.
// Reports the ratio load time / read time (counter "load_per_read").
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/alternate.h"
#include "bench/temp_folder.h"
#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/src/app/map/data/VDUnitEnum.h"
#include "map/engine/dev/src/app/map/data/config/VDCConfig.h"
#include "map/engine/dev/src/app/map/data/storage/VDataStorage.h"
#include "map/engine/dev/src/app/map/data/traffic/VIDDataTMP.h"
#include "map/engine/dev/src/app/map/data/vector/VMDCache.h"

using namespace _kestu_framework;

namespace {

// Builds traffic records byte by byte, wraps them in one answer and has StoreAnswer save it, then
// puts the same records into a plain store under keys made from the same IDs. Alternate times
// LoadUnit over the IDs against Get over the keys. The order of setup matters: the component is
// registered before an instance is created, and the batch is filled in before the answer is
// stored.
constexpr int kUnits = 400;

// Low byte first whatever the host's order: 30000 (0x7530) is written as 30 75.
void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// A record of one block: 12 road pieces of 6 points in two groups, 2-bit status.
std::string Record(int seed) {
  std::string groups;
  std::vector<uint32_t> offsets;
  for (int g = 0; g < 2; ++g) {
    // Offsets count from the start of the block: 4 bytes of group count and 8 of offsets come
    // first. A group takes 4 + 2 + 12 + 144 = 162 bytes, so the two are 12 and 174.
    offsets.push_back(static_cast<uint32_t>(4 + 8 + groups.size()));
    Put32(groups, 10u * static_cast<uint32_t>(g + 1));
    Put16(groups, 6);
    // Six points of two 16-bit numbers are 24 bytes per piece.
    for (int k = 0; k < 6; ++k) Put16(groups, 24);
    for (int k = 0; k < 6 * 6; ++k) {
      Put16(groups, static_cast<uint16_t>(seed + k));
      Put16(groups, static_cast<uint16_t>(k * 7));
    }
  }
  std::string block;
  Put32(block, 2);
  for (uint32_t o : offsets) Put32(block, o);
  block += groups;
  std::string geometry;
  Put16(geometry, 1);
  // The single block starts right after this count and offset, 2 + 4 bytes in.
  Put32(geometry, 6);
  geometry += block;
  std::string status;
  Put16(status, 1);
  Put32(status, 6);
  Put16(status, 12);
  // 12 pieces at 2 bits need 3 bytes; 0x1B is 00 01 10 11, so each of the four values occurs.
  status += std::string(3, static_cast<char>(0x1B));
  std::string r;
  Put32(r, 7);
  Put16(r, 2);
  Put32(r, 9);
  Put32(r, 0);
  for (int i = 0; i < 4; ++i) Put32(r, 0);
  Put16(r, 2);
  // Status length, then geometry length, in the order the two parts follow the header: here 11 and
  // 342.
  Put32(r, static_cast<uint32_t>(status.size()));
  Put32(r, static_cast<uint32_t>(geometry.size()));
  Put16(r, 30000);
  Put16(r, 0);
  return r + status + geometry;
}

std::string Answer(const std::vector<std::string>& records) {
  std::string body("KESTU", 5);
  body.resize(32, '\0');
  Put16(body, 12);
  Put16(body, 0);
  Put16(body, static_cast<uint16_t>(records.size()));
  // Records begin after 38 fixed bytes (32 + 3 * 2) and the offset table: with 400 records the
  // first is at 1638 and, each being 44 + 11 + 342 = 397 bytes long, the second at 2035.
  uint32_t at = static_cast<uint32_t>(38 + 4 * records.size());
  for (auto& r : records) {
    Put32(body, at);
    at += static_cast<uint32_t>(r.size());
  }
  for (auto& r : records) body += r;
  return body;
}

CVString Cv(const std::string& t) {
  CVString s;
  // Through unsigned char, so a byte above 0x7F is not sign-extended.
  for (char c : t) s += static_cast<unsigned short>(static_cast<unsigned char>(c));
  return s;
}

void BM_LoadUnitAgainstStoreRead(benchmark::State& state) {
  _kestu_vi::CVComRegistry::Init();
  _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_DATASTORAGE_SQLITE_INSTANCE),
                                              CreateSqliteDataStorageInstance);
  CKVDCConfig config;
  _kestu_vi::CVMemBuffer buf;
  CKVMDCache cache;
  CKVIDDataTMP tmp;
  const fqbench::TempFolder store("fq-traffic-bench"), rows("fq-traffic-bench-rows");
  if (!tmp.Init(Cv(store.slashed()), CVString(), &config, &buf, &cache, 2, 2000, -1)) std::abort();
  _kestu_vi::CVArray<CKVDBID> ids;
  // 20 by 20 cells of 8192 make 400, the number of IDs copied into the batch below.
  _kestu_vi::CVRect r(kVWorldLeft, kVWorldBottom + 8192 * 20, kVWorldLeft + 8192 * 20, kVWorldBottom);
  EnumTrafficUnits(16, &r, ids, 0);
  std::vector<std::string> records;
  for (int i = 0; i < kUnits; ++i) records.push_back(Record(i));
  tmp.m_batch.m_arrIDs.assign(ids.GetData(), ids.GetData() + kUnits);
  tmp.m_batch.m_nExpected = kUnits;
  std::string body = Answer(records);
  if (tmp.StoreAnswer(reinterpret_cast<const unsigned char*>(body.data()), static_cast<int64_t>(body.size())) != 1)
    std::abort();
  void* p = nullptr;
  _kestu_vi::CVComRegistry::CreateInstance(CVString(KESTU_DATASTORAGE_SQLITE_INSTANCE),
                                           CVString(KESTU_DATASTORAGE_SQLITE_ENGINE), &p);
  auto* plain = static_cast<IVDataStorageInterface*>(p);
  plain->Open(Cv(rows.slashed()), CVString("ITTempdat"), CVString("fifo"), 2, 2000, -1);
  std::vector<CVString> keys;
  for (int i = 0; i < kUnits; ++i) {
    // Keys are made ahead of time, so the plain side's timing holds no key building.
    keys.push_back(CKVIDDataTMP::StoreKey(ids[i]));
    plain->Put(keys.back(), records[static_cast<size_t>(i)].data(), static_cast<int>(records[static_cast<size_t>(i)].size()));
  }
  // Summed over the loads and consumed after the runs, so the results count as used.
  int layers = 0;
  fqbench::Alternate(
      state, "load_per_read",
      [&] {
        for (int i = 0; i < kUnits; ++i)
          if (auto e = tmp.LoadUnit(&ids[i])) layers += e->GetLayerCount();
      },
      [&] {
        for (const CVString& k : keys) {
          void* bytes = nullptr;
          int length = 0;
          if (plain->Get(k, &bytes, &length) && bytes) _kestu_vi::CVMem::Deallocate(bytes);
        }
      });
  benchmark::DoNotOptimize(layers);
  plain->Release();
}

BENCHMARK(BM_LoadUnitAgainstStoreRead)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
