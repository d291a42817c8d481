// The SQLite key/value store against raw SQLite executing the same
// statements in the same transactions: Put, Get, IsExist and Remove over
// 10,000 unit-sized rows, on tmpfs when there is one. Each run times both
// and reports the ratio store time / raw time (counter "store_per_sqlite").
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/temp_folder.h"
#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/src/app/map/data/storage/VDataStorage.h"

using namespace _kestu_framework;

namespace {

// Writes, reads, probes and deletes the same keys and value twice, first through the store and
// then through bare sqlite3 calls. StoreRun and RawRun each time the whole life of their database,
// from opening it to letting go of it, and return seconds. BM_StoreAgainstRawSqlite gives each
// side a new folder, adds up the seconds and divides; that quotient, not the library's own time,
// is the result.
const int kRows = 10000;
const int kValueBytes = 1500;  // about one vector unit

// i = 3 gives "u3_21". The number before the underscore is the row itself, so no two rows share a
// key.
std::string Key(int i) { return "u" + std::to_string(i) + "_" + std::to_string(i * 7); }

CVString S(const std::string& s) { return _kestu_vi::CVCMMap::Utf8ToUnicode(s.data(), static_cast<int>(s.size())); }

double StoreRun(const std::string& folder, const std::vector<unsigned char>& value) {
  auto start = std::chrono::steady_clock::now();
  CVDataStorage* store = VNEW(CVDataStorage);
  store->SetEngineType(CVString("sqlite"));
  store->Open(S(folder), CVString("DTTempdat"), CVString("fifo"), 0, 20480, -1);
  for (int i = 0; i < kRows; ++i) store->Put(S(Key(i)), value.data(), kValueBytes);
  for (int i = 0; i < kRows; ++i) {
    void* p = nullptr;
    int n = 0;
    // A successful Get leaves a buffer that the caller must give back through CVMem; without this
    // a run would pile up 10,000 of them.
    if (store->Get(S(Key(i)), &p, &n)) _kestu_vi::CVMem::Deallocate(p);
  }
  for (int i = 0; i < kRows; ++i) benchmark::DoNotOptimize(store->IsExist(S(Key(i))));
  for (int i = 0; i < kRows; ++i) store->Remove(S(Key(i)));
  // Destroyed before the clock is read, so the cost of teardown counts, as that of sqlite3_close
  // does in RawRun.
  _kestu_vi::VDelete(store);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Exec(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

// Binds the key as UTF-16 text, as the store does.
void BindKey(sqlite3_stmt* st, int index, const std::string& key) {
  // Widens char by char, which is right only for ASCII, as Key makes. The length is in bytes:
  // "u3_21" has 5 units, so 10. SQLITE_TRANSIENT makes SQLite copy the text, since k is gone when
  // this returns.
  std::u16string k(key.begin(), key.end());
  sqlite3_bind_text16(st, index, k.data(), static_cast<int>(k.size() * 2), SQLITE_TRANSIENT);
}

double RawRun(const std::string& folder, const std::vector<unsigned char>& value) {
  auto start = std::chrono::steady_clock::now();
  sqlite3* db = nullptr;
  sqlite3_open((folder + "Raw.sdb").c_str(), &db);
  sqlite3_stmt* probe = nullptr;
  sqlite3_prepare_v2(db, "select [sql] from sqlite_master where [type] = 'table' and name = 'Raw'", -1, &probe, nullptr);
  bool exists = sqlite3_step(probe) == SQLITE_ROW;
  sqlite3_finalize(probe);
  if (!exists) {
    // auto_vacuum has to be set before the first table exists; later it would need a VACUUM to
    // take effect.
    Exec(db, "PRAGMA auto_vacuum = 1;");
    Exec(db, "CREATE TABLE Raw ( id INTEGER PRIMARY KEY AUTOINCREMENT,key varchar(64), value blob )");
    Exec(db, "CREATE INDEX Raw_idx_key ON Raw( key )");
  }
  Exec(db, "begin transaction");
  auto run = [&](const char* sql, const std::string& key, bool blob) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    BindKey(st, 1, key);
    if (blob) sqlite3_bind_blob(st, 2, value.data(), kValueBytes, SQLITE_TRANSIENT);
    int rc = sqlite3_step(st);
    // The column pointer dies with the statement, so the value is touched before the finalize.
    if (rc == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_blob(st, 0));
    sqlite3_finalize(st);
    return rc;
  };
  int pending = 0;
  for (int i = 0; i < kRows; ++i) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Raw ( key, value )VALUES( ?, ? )", -1, &st, nullptr);
    BindKey(st, 1, Key(i));
    sqlite3_bind_blob(st, 2, value.data(), kValueBytes, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_DONE) ++pending;
    sqlite3_finalize(st);
  }
  for (int i = 0; i < kRows; ++i) {
    // Once the inserts have succeeded pending is 10,000, so the first SELECT that finds its row
    // commits them all and resets it to 0. No later pass commits again, and the connection is then
    // in autocommit mode: each DELETE below is a transaction of its own.
    if (run("SELECT value FROM Raw WHERE key = ? order by id desc LIMIT 1", Key(i), false) == SQLITE_ROW && pending > 40) {
      pending = 0;
      Exec(db, "commit transaction");
    }
  }
  for (int i = 0; i < kRows; ++i) run("SELECT id FROM Raw WHERE key = ? LIMIT 1", Key(i), false);
  for (int i = 0; i < kRows; ++i) {
    run("SELECT id FROM Raw WHERE key = ? LIMIT 1", Key(i), false);
    run("DELETE FROM Raw WHERE key = ?", Key(i), false);
  }
  sqlite3_close(db);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_StoreAgainstRawSqlite(benchmark::State& state) {
  std::vector<unsigned char> value(kValueBytes);
  for (int i = 0; i < kValueBytes; ++i) value[i] = static_cast<unsigned char>(i * 31);
  double store = 0, raw = 0;
  for (auto _ : state) {
    // New folders per pass, so neither side finds a table or rows from an earlier one.
    const fqbench::TempFolder a("fq-store-bench", fqbench::TempFolder::Where::kMemory);
    const fqbench::TempFolder b("fq-store-bench", fqbench::TempFolder::Where::kMemory);
    store += StoreRun(a.slashed(), value);
    raw += RawRun(b.slashed(), value);
  }
  state.counters["store_per_sqlite"] = raw > 0 ? store / raw : 0;
  std::printf("key/value store %.3f s, raw SQLite %.3f s: ratio %.2f\n", store, raw, raw > 0 ? store / raw : 0);
}
BENCHMARK(BM_StoreAgainstRawSqlite)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
