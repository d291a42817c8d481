// The block file cache on real file pairs: block counts, the index and data
// files byte for byte against a builder written from their layout, crash
// safety, free blocks, eviction, damaged files, and threads.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <string>
#include <thread>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/src/app/map/data/storage/GridDataCache.h"
#include "tests/map/engine/app/map/data/storage/storage_fixture.h"

using namespace _kestu_framework;
using fqtest::Bytes;
using fqtest::PutU32;
using fqtest::ReadAll;
using fqtest::S;
using fqtest::TempFolder;
using fqtest::U32;

namespace {

// Checks the block file cache against index and data files that BuildPair writes independently
// from the layout, and through the results of Put, Get and Remove. The data file is a row of
// 2048-byte blocks with block 0 reserved; a value is a chain of blocks, and the index names its
// key, first block and length. Tests often release a cache and open a second one on the same pair,
// because a value still in memory would hide what the files hold. The last argument of Put and
// Remove is 1 to include the files and 0 for memory alone.
struct Value {
  std::string key;
  Bytes bytes;
};

// Writes the pair a cache leaves after putting `values` in order into empty
// files and saving: blocks taken from 1 upwards, index entries most recent
// first.
void BuildPair(const std::string& idx, const std::string& dat, const std::vector<Value>& values, uint32_t state = 1010) {
  // Block 0 holds no value, so the data starts with 2048 zero bytes and the first value gets block
  // 1.
  Bytes data(2048, 0);
  std::vector<std::pair<uint32_t, const Value*>> firsts;
  for (const Value& v : values) {
    // Rounds length + 64 up to whole blocks of 2040 bytes: a block has 8 bytes of header, and the
    // first also gives 64 to the key. 1976 gives 4079 / 2040 = 1, and 1977 gives 4080 / 2040 = 2.
    uint32_t need = (static_cast<uint32_t>(v.bytes.size()) + 2103) / 2040;
    uint32_t first = static_cast<uint32_t>(data.size() / 2048);
    size_t done = 0;
    for (uint32_t i = 0; i < need; ++i) {
      Bytes block(2048, 0);
      PutU32(block, 0, i == 0 ? static_cast<uint32_t>(v.bytes.size()) : 0);
      // The second field is the number of the next block; 0xFFFFFFFF ends the chain. The length
      // stands in the first block and is 0 in those that follow.
      PutU32(block, 4, i + 1 < need ? first + i + 1 : 0xFFFFFFFFu);
      size_t at = 8, room = 2040;
      if (i == 0) {
        // Keys are 16-bit characters in a 64-byte field, low byte first. Copying one byte per
        // character works for ASCII keys of up to 31 characters, which leaves room for the
        // terminator.
        for (size_t k = 0; k < v.key.size(); ++k) block[8 + 2 * k] = static_cast<uint8_t>(v.key[k]);
        at = 72;
        room = 1976;
      }
      size_t n = std::min(room, v.bytes.size() - done);
      std::copy(v.bytes.begin() + static_cast<long>(done), v.bytes.begin() + static_cast<long>(done + n), block.begin() + static_cast<long>(at));
      done += n;
      data.insert(data.end(), block.begin(), block.end());
    }
    firsts.push_back({first, &v});
  }
  Bytes index(64, 0);
  PutU32(index, 4, state);
  PutU32(index, 8, static_cast<uint32_t>(values.size()));
  // Runs backwards because the index lists the most recent value first, while the blocks were
  // handed out in the order of the puts.
  for (auto it = firsts.rbegin(); it != firsts.rend(); ++it) {
    Bytes rec(104, 0);
    for (size_t k = 0; k < it->second->key.size(); ++k) rec[2 * k] = static_cast<uint8_t>(it->second->key[k]);
    PutU32(rec, 64, it->first);
    PutU32(rec, 80, static_cast<uint32_t>(it->second->bytes.size()));
    index.insert(index.end(), rec.begin(), rec.end());
  }
  // The free count follows the last record, at 64 + 104 * n; with three values that is byte 376.
  PutU32(index, index.size(), 0);  // no free blocks
  fqtest::WriteAll(idx, index);
  fqtest::WriteAll(dat, data);
}

// The step of 7 makes the pattern repeat after 256 bytes, not after a block's 2040, so a swapped
// or shifted block changes the bytes and the comparison fails.
Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

struct Pair {
  explicit Pair(const TempFolder& dir, const std::string& name = "c") : idx(dir / (name + ".idx")), dat(dir / (name + ".dat")) {}
  int Init(CGridDataCache& c, int memory, int entries, int bytes) const {
    return c.Init(S(idx), S(dat), memory, entries, bytes);
  }
  std::string idx, dat;
};

// Returns the bytes DE AD for a miss, so no test value may equal them. The cache hands out a block
// that the caller has to free with CVMem, which is done here after copying.
Bytes Get(CGridDataCache& c, const std::string& key) {
  int n = 0;
  void* p = c.Get(S(key), &n);
  if (!p) return Bytes{0xDE, 0xAD};
  Bytes out(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n);
  _kestu_vi::CVMem::Deallocate(p);
  return out;
}

}  // namespace

TEST(GridDataCache, BlockCountsAtTheFirstBlockBoundary) {
  struct Case {
    size_t length;
    uint32_t blocks;
  } cases[] = {{1, 1}, {1976, 1}, {1977, 2}, {4016, 2}, {4017, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.blocks, GridBlocksFor(static_cast<uint32_t>(c.length)));
    TempFolder dir;
    Pair pair(dir);
    CGridDataCache cache;
    ASSERT_EQ(1, pair.Init(cache, 2, 10, 1 << 20));
    Bytes v = Pattern(c.length, 3);
    ASSERT_EQ(1, cache.Put(S("k"), v.data(), static_cast<int>(v.size()), 1));
    // Block 0 is counted too: 1977 bytes take two blocks, so the file is 3 * 2048 = 6144 bytes
    // long.
    EXPECT_EQ((1 + c.blocks) * 2048u, cache.GetDataSize()) << c.length;
    // Closes the files, so that the next cache has to read the value back from disk.
    cache.Release();
    CGridDataCache again;
    ASSERT_EQ(1, pair.Init(again, 2, 10, 1 << 20));
    EXPECT_EQ(v, Get(again, "k")) << c.length;
  }
}

// The data file may not grow past two blocks: the second block of a
// three-block value cannot be written, and its first block must not carry
// the value's length.
TEST(GridDataCache, AValueCutShortByAFailedWriteKeepsLengthZero) {
  TempFolder dir;
  Pair pair(dir);
  CGridDataCache cache;
  ASSERT_EQ(1, pair.Init(cache, 2, 10, 1 << 20));
  ASSERT_EQ(2048u, cache.GetDataSize());
  Bytes v = Pattern(4017, 5);
  struct rlimit old {};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
  struct rlimit small = old;
  // Room for blocks 0 and 1. The 4017-byte value needs blocks 1, 2 and 3, so the write of block 2
  // is the first to fail. Lowering just the soft limit allows raising it again afterwards.
  small.rlim_cur = 2 * 2048;
  // Going past the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write returns an error that Put can report.
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  const int put = cache.Put(S("k"), v.data(), static_cast<int>(v.size()), 1);
  // The limit holds for the whole process, so it is lifted before the checks, which may themselves
  // write to a file.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(0, put);
  Bytes dat = ReadAll(pair.dat);
  ASSERT_GE(dat.size(), 2u * 2048);
  // The length has to be written last, once the other blocks are in place. A zero here marks the
  // value as incomplete although its chain has been started.
  EXPECT_EQ(0u, U32(dat, 2048));          // block 1: no length
  EXPECT_EQ(2u, U32(dat, 2048 + 4));      // chained to block 2
  // Once the file may grow the value goes in whole, in the same blocks.
  ASSERT_EQ(1, cache.Put(S("k"), v.data(), static_cast<int>(v.size()), 1));
  EXPECT_EQ(4017u, U32(ReadAll(pair.dat), 2048));
  cache.Release();
  CGridDataCache again;
  ASSERT_EQ(1, pair.Init(again, 2, 10, 1 << 20));
  EXPECT_EQ(v, Get(again, "k"));
}

TEST(GridDataCache, SavedFilesEqualTheLayoutByteForByte) {
  TempFolder dir, want;
  Pair pair(dir), expected(want);
  std::vector<Value> values = {{"alpha", Pattern(10, 1)}, {"beta", Pattern(3000, 2)}, {"gamma", Pattern(1976, 3)}};
  {
    // The inner scope matters: the destructor saves the index and closes the files before they are
    // compared. alpha and gamma take one block each and beta two, so the data file has five
    // blocks.
    CGridDataCache cache;
    ASSERT_EQ(1, pair.Init(cache, 2, 4, 1 << 20));
    for (const Value& v : values) ASSERT_EQ(1, cache.Put(S(v.key), v.bytes.data(), static_cast<int>(v.bytes.size()), 1));
  }
  BuildPair(expected.idx, expected.dat, values);
  EXPECT_EQ(ReadAll(expected.dat), ReadAll(pair.dat));
  EXPECT_EQ(ReadAll(expected.idx), ReadAll(pair.idx));
  // A built pair opens with every value.
  CGridDataCache cache;
  ASSERT_EQ(1, expected.Init(cache, 2, 4, 1 << 20));
  for (const Value& v : values) EXPECT_EQ(v.bytes, Get(cache, v.key));
  _kestu_vi::CVArray<CVString, CVString&> keys;
  ASSERT_EQ(1, cache.GetKeys(keys));
  ASSERT_EQ(3, keys.GetSize());
  EXPECT_EQ(S("gamma"), keys[0]);  // file keys first, most recent first
}

TEST(GridDataCache, AnUnsavedPairIsDiscardedAtOpen) {
  TempFolder dir;
  Pair pair(dir);
  CGridDataCache cache;
  ASSERT_EQ(1, pair.Init(cache, 2, 4, 1 << 20));
  // The cache stays open from here to the end of the test, so its index is copied before the state
  // that marks a clean save is written.
  cache.Put(S("k"), "abc", 3, 1);
  // A copy taken while the cache runs: state 0, as after a crash.
  TempFolder crashed;
  Pair copy(crashed);
  fqtest::WriteAll(copy.idx, ReadAll(pair.idx));
  fqtest::WriteAll(copy.dat, ReadAll(pair.dat));
  EXPECT_EQ(0u, U32(ReadAll(copy.idx), 4));
  CGridDataCache reopened;
  // Init still succeeds on an unsaved pair: it starts over with an empty cache whose data file is
  // block 0 alone.
  ASSERT_EQ(1, copy.Init(reopened, 2, 4, 1 << 20));
  EXPECT_EQ(0, reopened.IsExist(S("k")));
  EXPECT_EQ(2048u, reopened.GetDataSize());
}

TEST(GridDataCache, FreeBlocksSurviveSaveAndAreReusedFirst) {
  TempFolder dir;
  Pair pair(dir);
  {
    CGridDataCache cache;
    ASSERT_EQ(1, pair.Init(cache, 2, 8, 1 << 20));
    Bytes v = Pattern(3000, 4);  // two blocks
    cache.Put(S("a"), v.data(), 3000, 1);
    cache.Put(S("b"), v.data(), 3000, 1);
    // a had blocks 1 and 2 and b has 3 and 4. Removing a leaves a hole at the front, and the file
    // keeps its five blocks.
    cache.Remove(S("a"), 1);
  }
  Bytes idx = ReadAll(pair.idx);
  EXPECT_EQ(1u, U32(idx, 8));
  // With one record left, the free count stands right behind it at 64 + 104 = 168.
  EXPECT_EQ(2u, U32(idx, 64 + 104));
  CGridDataCache cache;
  ASSERT_EQ(1, pair.Init(cache, 2, 8, 1 << 20));
  Bytes w = Pattern(100, 5);
  cache.Put(S("c"), w.data(), 100, 1);
  EXPECT_EQ(5u * 2048, cache.GetDataSize());  // no growth
  EXPECT_EQ(w, Get(cache, "c"));
}

TEST(GridDataCache, EvictsTheLeastRecentlyUsedValues) {
  TempFolder dir;
  Pair pair(dir);
  CGridDataCache cache;
  // Four blocks at most: block 0 and three values of one block.
  ASSERT_EQ(1, pair.Init(cache, 2, 10, 4 * 2048));
  // a, b and c fill blocks 1 to 3. d finds the cache full, so a, the oldest, has to give up its
  // block.
  for (const char* k : {"a", "b", "c", "d"}) ASSERT_EQ(1, cache.Put(S(k), "x", 1, 1)) << k;
  cache.Release();
  CGridDataCache reopened;
  ASSERT_EQ(1, pair.Init(reopened, 2, 10, 4 * 2048));
  EXPECT_EQ(0, reopened.IsExist(S("a")));
  for (const char* k : {"b", "c", "d"}) EXPECT_EQ(1, reopened.IsExist(S(k))) << k;
  EXPECT_EQ(4u * 2048, reopened.GetDataSize());
  // Larger than the whole cache: refused.
  Bytes big = Pattern(9000, 1);
  // 9000 bytes need five blocks, 10240 bytes, which is more than the 8192 of the whole cache, so
  // evicting everything would not make room.
  EXPECT_EQ(0, reopened.Put(S("big"), big.data(), 9000, 1));
}

TEST(GridDataCache, ClearLeavesOneBlockAndCapacitiesHaveAFloor) {
  TempFolder dir;
  Pair pair(dir);
  CGridDataCache cache;
  // Asks for 0 memory entries and 1 file entry. The cache raises the latter to two, so the third
  // put drops a and keeps the other two.
  ASSERT_EQ(1, pair.Init(cache, 0, 1, 1 << 20));
  cache.Put(S("a"), "1", 1, 1);
  cache.Put(S("b"), "2", 1, 1);
  cache.Put(S("c"), "3", 1, 1);
  EXPECT_EQ(0, cache.IsExist(S("a")));  // two file entries
  EXPECT_EQ(1, cache.Clear());
  EXPECT_EQ(2048u, cache.GetDataSize());
  cache.Put(S("d"), "4", 1, 1);
  // Read while the cache is open, which shows that Put writes its blocks at once. After the clear
  // numbering starts again at block 1, whose first field is the length 1 of d.
  Bytes dat = ReadAll(pair.dat);
  ASSERT_EQ(4096u, dat.size());
  EXPECT_EQ(1u, U32(dat, 2048));
  // Memory without files: two entries.
  CGridDataCache memory;
  // Empty paths give a cache without files. The puts below therefore pass 0, and a capacity of 1
  // is raised to two entries.
  ASSERT_EQ(1, memory.Init(CVString(), CVString(), 1, 0, 0));
  memory.Put(S("a"), "1", 1, 0);
  memory.Put(S("b"), "2", 1, 0);
  memory.Put(S("c"), "3", 1, 0);
  EXPECT_EQ(0, memory.IsExist(S("a")));
  EXPECT_EQ(1, memory.IsExist(S("b")));
  EXPECT_EQ(0, memory.Init(CVString(), CVString(), -1, 0, 0));
}

TEST(GridDataCache, PutNeverReplaces) {
  TempFolder dir;
  Pair pair(dir);
  CGridDataCache cache;
  ASSERT_EQ(1, pair.Init(cache, 2, 4, 1 << 20));
  cache.Put(S("k"), "old", 3, 1);
  // A put on a held key reports success but leaves the old bytes. To change a value, remove it
  // first, from the files as well.
  EXPECT_EQ(1, cache.Put(S("k"), "new", 3, 1));
  EXPECT_EQ(Bytes({'o', 'l', 'd'}), Get(cache, "k"));
  // Only the file holds it: memory takes the new value, the file keeps the old.
  cache.Remove(S("k"), 0);
  cache.Put(S("k"), "new", 3, 1);
  EXPECT_EQ(Bytes({'n', 'e', 'w'}), Get(cache, "k"));
  cache.Release();
  CGridDataCache reopened;
  ASSERT_EQ(1, pair.Init(reopened, 2, 4, 1 << 20));
  EXPECT_EQ(Bytes({'o', 'l', 'd'}), Get(reopened, "k"));
}

TEST(GridDataCache, DamagedFilesAreBoundedAndDropped) {
  struct Case {
    const char* what;
    void (*damage)(Bytes& idx, Bytes& dat);
  } cases[] = {
      {"looped chain", [](Bytes&, Bytes& dat) {
         // Block 2 points back to block 1, so the chain runs 1, 2, 1 without end. The file is
         // stretched to 40 blocks so that its size does not stop a reader early.
         PutU32(dat, 2048 * 2 + 4, 1);
         dat.resize(2048 * 40);
       }},
      {"length past the chain", [](Bytes& idx, Bytes&) { PutU32(idx, 64 + 80, 0x7FFFFFF0u); }},
      {"length within the file, chain too short", [](Bytes& idx, Bytes&) { PutU32(idx, 64 + 80, 5000); }},
      {"key without terminator", [](Bytes& idx, Bytes&) { for (int i = 0; i < 64; ++i) idx[64 + i] = 'z'; }},
      {"first block zero", [](Bytes& idx, Bytes&) { PutU32(idx, 64 + 64, 0); }},
      {"free count huge", [](Bytes& idx, Bytes&) { PutU32(idx, 64 + 104, 0xFFFFFFFFu); }},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    Pair pair(dir);
    Bytes v = Pattern(3000, 9);  // blocks 1 and 2
    BuildPair(pair.idx, pair.dat, {{"k", v}});
    Bytes idx = ReadAll(pair.idx), dat = ReadAll(pair.dat);
    c.damage(idx, dat);
    fqtest::WriteAll(pair.idx, idx);
    fqtest::WriteAll(pair.dat, dat);
    CGridDataCache cache;
    ASSERT_EQ(1, pair.Init(cache, 2, 4, 1 << 20)) << c.what;
    Bytes got = Get(cache, "k");
    // Both outcomes are allowed, the full value or a miss, because some kinds of damage leave the
    // value readable. Partial or foreign bytes are not.
    EXPECT_TRUE(got == v || got == Bytes({0xDE, 0xAD})) << c.what;
    // Whether the damaged entry was kept or dropped, removing it must not upset the put that
    // follows.
    cache.Remove(S("k"), 1);
    // The cache stays usable.
    EXPECT_EQ(1, cache.Put(S("n"), "1", 1, 1)) << c.what;
    EXPECT_EQ(Bytes({'1'}), Get(cache, "n")) << c.what;
  }
}

TEST(GridDataCache, ThreadsShareOneCache) {
  TempFolder dir;
  Pair pair(dir);
  CGridDataCache cache;
  ASSERT_EQ(1, pair.Init(cache, 8, 64, 1 << 20));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&cache, t] {
      for (int i = 0; i < 200; ++i) {
        // Each thread uses 20 keys of its own, 80 in all against 64 file entries, so the threads
        // evict one another's values while they put, get and remove.
        std::string key = "t" + std::to_string(t) + "_" + std::to_string(i % 20);
        // Sizes go round 100, 1100 and 2100 bytes, one block or two, so freed chains of both
        // lengths are reused.
        Bytes v = Pattern(100 + i % 3 * 1000, static_cast<uint8_t>(t));
        cache.Put(S(key), v.data(), static_cast<int>(v.size()), 1);
        int n = 0;
        if (void* p = cache.Get(S(key), &n)) _kestu_vi::CVMem::Deallocate(p);
        if (i % 7 == 0) cache.Remove(S(key), 1);
        _kestu_vi::CVArray<CVString, CVString&> keys;
        if (i % 50 == 0) cache.GetKeys(keys);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_GT(cache.GetDataSize(), 2048u);
}
