/*
 * Pins down how the engine's hash maps store, find and walk their entries, including the exact
 * walk order. A walk goes through the buckets in rising order, and within a bucket the newest
 * entry comes first, so the expected lists follow from the hash and the table size. Keys are
 * therefore chosen to share buckets or leave gaps. The tests also fix when the table and the entry
 * blocks are allocated and released.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VMapTempl.h"
#include "tests/map/engine/vi/vtest_util.h"

using namespace _kestu_vi;
using vtest::Str;
using vtest::U;

namespace {

// Walks the map with GetNextAssoc, which hands out one pair and moves pos on; pos becomes null
// after the last pair. An empty map starts with null and gives an empty list.
std::vector<std::u16string> KeysInOrder(const CVMapStringToPtr& m) {
  std::vector<std::u16string> keys;
  VPOSITION pos = m.GetStartPosition();
  while (pos) {
    CVString k;
    void* v = nullptr;
    m.GetNextAssoc(pos, k, v);
    keys.push_back(Str(k));
  }
  return keys;
}

// Makes a recognisable pointer value from a number. The tests compare these and never dereference
// them.
void* P(uintptr_t v) { return reinterpret_cast<void*>(v); }

}  // namespace

// 'a' hashes to 97 (bucket 12 of 17), 'ab' to 3299 (bucket 1); 'b' = 98 is
// bucket 13; 'r' = 114 is bucket 12 too.
TEST(CVMapStringToPtr, IterationOrder) {
  CVMapStringToPtr m(10);
  for (const char* k : {"a", "b", "ab", "r"}) m.SetAt(CVString(k), P(1));
  // The hash is h * 33 + unit, so "ab" gives 97 * 33 + 98 = 3299. Bucket 1 comes first, then
  // bucket 12 with "r" ahead of the older "a", then bucket 13.
  EXPECT_EQ(KeysInOrder(m), (std::vector<std::u16string>{u"ab", u"r", u"a", u"b"}));
}

TEST(CVMapStringToPtr, SameBucketNewestFirst) {
  CVMapStringToPtr m(10);
  // Units 1, 18, 35, 52 all land in bucket 1.
  for (unsigned short u : {1, 18, 35, 52}) {
    CVString k;
    k += u;
    // Indexing with an unknown key inserts it, and the assignment then fills in the value.
    m[k] = P(u);
  }
  auto keys = KeysInOrder(m);
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0], std::u16string(1, char16_t(52)));
  EXPECT_EQ(keys[3], std::u16string(1, char16_t(1)));
}

TEST(CVMapStringToPtr, LookupSetRemove) {
  CVMapStringToPtr m(10);
  void* v = nullptr;
  EXPECT_EQ(m.GetStartPosition(), nullptr);
  EXPECT_EQ(m.Lookup(CVString("x"), v), 0);
  EXPECT_EQ(m.Lookup(nullptr, v), 0);
  // A null key is ignored and must not create an entry.
  m.SetAt(nullptr, P(3));
  EXPECT_EQ(m.GetCount(), 0);
  m.SetAt(CVString("Key"), P(5));
  // Setting a known key replaces its value; the count stays at 1.
  m.SetAt(CVString("Key"), P(6));
  EXPECT_EQ(m.GetCount(), 1);
  EXPECT_EQ(m.Lookup(CVString("Key"), v), 1);
  EXPECT_EQ(v, P(6));
  EXPECT_EQ(m.Lookup(CVString("key"), v), 0);  // case matters
  // Even this mere read through operator[] adds the key, with a null value, which is why the count
  // becomes 2. Lookup is the way to ask without inserting.
  EXPECT_EQ(m[CVString("new")], nullptr);
  EXPECT_EQ(m.GetCount(), 2);
  EXPECT_EQ(m.RemoveKey(CVString("nope")), 0);
  EXPECT_EQ(m.RemoveKey(CVString("new")), 1);
  EXPECT_EQ(m.RemoveKey(CVString("Key")), 1);
  // The last removal released the table and the blocks.
  EXPECT_FALSE(m.HasHashTable());
  EXPECT_EQ(m.GetBlockCount(), 0);
  // The map stays usable after releasing its storage: the next insertion builds a table of 17
  // buckets again.
  m.SetAt(CVString("again"), P(1));
  EXPECT_TRUE(m.HasHashTable());
  EXPECT_EQ(m.GetHashTableSize(), 17u);
}

TEST(CVMapStringToPtr, BlocksAndRemovalDuringIteration) {
  CVMapStringToPtr m(10);
  for (int i = 0; i < 10; ++i) {
    CVString k;
    k.Format("k%d", i);
    m.SetAt(k, P(i));
  }
  // The constructor argument is the number of entries per block: ten fit in one, and the eleventh
  // needs a second.
  EXPECT_EQ(m.GetBlockCount(), 1);
  m.SetAt(CVString("k10"), P(10));
  EXPECT_EQ(m.GetBlockCount(), 2);
  // Removing the key just returned is allowed.
  VPOSITION pos = m.GetStartPosition();
  int seen = 0;
  while (pos) {
    CVString k;
    void* v = nullptr;
    // By the time this returns, pos already points at the following entry, so removing k does not
    // break the walk. On the last entry pos is null before the removal releases the table.
    m.GetNextAssoc(pos, k, v);
    m.RemoveKey(k);
    ++seen;
  }
  EXPECT_EQ(seen, 11);
  EXPECT_EQ(m.GetCount(), 0);
}

TEST(CVMapStringToPtr, InitHashTable) {
  CVMapStringToPtr m(10);
  // With 1 as the second argument the table exists at once, before any insertion.
  m.InitHashTable(3, 1);
  EXPECT_TRUE(m.HasHashTable());
  // 'a' = 97 → bucket 1 of 3, 'b' = 98 → 2, 'c' = 99 → 0.
  for (const char* k : {"a", "b", "c"}) m.SetAt(CVString(k), P(1));
  EXPECT_EQ(KeysInOrder(m), (std::vector<std::u16string>{u"c", u"a", u"b"}));
  // The entries go, but the chosen size of 3 is kept for later use.
  m.RemoveAll();
  EXPECT_EQ(m.GetHashTableSize(), 3u);
}

TEST(CVMapStringToString, OwnsKeysAndValues) {
  CVMapStringToString m(10);
  m.SetAt(CVString("Host"), CVString("example"));
  m[CVString("Range")] = CVString("bytes=0-");
  CVString v;
  EXPECT_EQ(m.Lookup(CVString("Host"), v), 1);
  EXPECT_EQ(Str(v), u"example");
  EXPECT_EQ(m.RemoveKey(CVString("Host")), 1);
  EXPECT_EQ(m.Lookup(CVString("Host"), v), 0);
  VPOSITION pos = m.GetStartPosition();
  CVString k;
  m.GetNextAssoc(pos, k, v);
  EXPECT_EQ(Str(k), u"Range");
  // One entry is left, so a single step ends the walk.
  EXPECT_EQ(pos, nullptr);
}

TEST(CVMapPtrToPtr, BucketsAndIteration) {
  CVMapPtrToPtr m(10);
  // 0x1000 → (0x1000 >> 4) mod 17 = 1; 0x10 → 1 mod 17 = 1; 0x20 → 2.
  m.SetAt(P(0x20), P(3));
  m.SetAt(P(0x10), P(1));
  m.SetAt(P(0x1000), P(2));
  std::vector<void*> order;
  VPOSITION pos = m.GetStartPosition();
  while (pos) {
    void* k = nullptr;
    void* v = nullptr;
    m.GetNextAssoc(pos, k, v);
    order.push_back(k);
  }
  // 0x20 was inserted first but sits in bucket 2, so it comes last. In bucket 1 the newer 0x1000
  // precedes 0x10.
  EXPECT_EQ(order, (std::vector<void*>{P(0x1000), P(0x10), P(0x20)}));
  void* v = nullptr;
  EXPECT_EQ(m.Lookup(P(0x1000), v), 1);
  EXPECT_EQ(v, P(2));
  EXPECT_EQ(m.RemoveKey(P(0x10)), 1);
  EXPECT_EQ(m.Lookup(P(0x10), v), 0);
}

TEST(CVMapWordAndULong, Basics) {
  CVMapWordToPtr w(10);
  w[7] = P(7);
  w.SetAt(0x100, P(9));
  void* v = nullptr;
  EXPECT_EQ(w.Lookup(7, v), 1);
  EXPECT_EQ(w.GetCount(), 2);
  CVMapULongToULong u(10);
  // The largest 32-bit key is an ordinary key, not a marker for an empty slot.
  u[0xFFFFFFFFu] = 5;
  unsigned int x = 0;
  EXPECT_EQ(u.Lookup(0xFFFFFFFFu, x), 1);
  EXPECT_EQ(x, 5u);
  EXPECT_EQ(u.Lookup(1, x), 0);
  u.RemoveAll();
  EXPECT_EQ(u.GetStartPosition(), nullptr);
}

// The word map finds the next bucket of a walk from the record's key.
TEST(CVMapWordToPtr, IterationAcrossBuckets) {
  CVMapWordToPtr w(2);
  w.InitHashTable(5, 0);
  // (key >> 4) mod 5: 0x10 → 1, 0x60 → 1, 0x20 → 2, 0x40 → 4, 0x50 → 0.
  for (unsigned short k : {0x10, 0x20, 0x40, 0x60, 0x50}) w[k] = P(k);
  std::vector<unsigned short> order;
  VPOSITION pos = w.GetStartPosition();
  while (pos) {
    unsigned short k = 0;
    void* v = nullptr;
    w.GetNextAssoc(pos, k, v);
    EXPECT_EQ(v, P(k));
    order.push_back(k);
  }
  // Bucket 0 gives 0x50, bucket 1 gives 0x60 before the older 0x10, and the walk must step over
  // the empty bucket 3 to reach 0x40.
  EXPECT_EQ(order, (std::vector<unsigned short>{0x50, 0x60, 0x10, 0x20, 0x40}));
}
