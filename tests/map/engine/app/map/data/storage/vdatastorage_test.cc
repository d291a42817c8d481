// The key/value store on real SQLite files and block-file pairs: its SQL,
// Open's rules, memory-only stores, duplicate rows, transactions, the key
// pages, typed values, packed keys and the table limits.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/src/app/map/data/storage/VDataStorage.h"
#include "tests/map/engine/app/map/data/storage/storage_fixture.h"

using namespace _kestu_framework;
using _kestu_vi::CVMem;
using fqtest::RawDb;
using fqtest::S;
using fqtest::TempFolder;
using Keys = _kestu_vi::CVArray<CVString, CVString&>;

namespace {

// Sets the engine first, because Open refuses a store without one. AddRef then takes the one
// reference that the destructor gives back.
struct Store {
  explicit Store(const char* engine = "sqlite") {
    s = VNEW(CVDataStorage);
    s->SetEngineType(CVString(engine));
    s->AddRef();
  }
  ~Store() { s->Release(); }
  CVDataStorage* operator->() { return s; }
  CVDataStorage* s;
};

std::string GetText(CVDataStorage* s, const std::string& key) {
  void* data = nullptr;
  int n = 0;
  if (!s->Get(S(key), &data, &n)) return "<none>";
  std::string out(static_cast<char*>(data), static_cast<size_t>(n));
  // Get hands over a buffer that the caller must free, so the bytes are copied out first, by
  // length and not up to a terminator.
  CVMem::Deallocate(data);
  return out;
}

int PutText(CVDataStorage* s, const std::string& key, const std::string& value) {
  return s->Put(S(key), value.data(), static_cast<int>(value.size()));
}

// Fit for ASCII keys only, because U8 turns other units into "?". The packed digest keys are
// therefore compared unit by unit in their own test.
std::vector<std::string> AsStrings(Keys& keys) {
  std::vector<std::string> out;
  for (int i = 0; i < keys.GetSize(); ++i) out.push_back(fqtest::U8(keys[i]));
  return out;
}

}  // namespace

TEST(DataStorage, CreatesTheTableAndIndexWithItsSql) {
  TempFolder dir;
  Store st;
  // The folder "sub/" does not exist yet, so Open has to make it. The last three numbers are the
  // entries kept in memory, the rows and the bytes allowed in the table.
  ASSERT_EQ(1, st->Open(S(dir / "sub/"), S("DMTempdat"), S("fifo"), 0, 100, 1 << 20));
  EXPECT_EQ(1, PutText(st.s, "k", "v"));
  // Closing first lets the second connection read a finished file.
  st->Close();
  RawDb db(dir / "sub/DMTempdat.sdb");
  // sqlite_master keeps the text of the statement, so the uneven spaces inside the brackets are
  // part of the comparison.
  EXPECT_EQ(std::vector<std::string>({"CREATE TABLE DMTempdat ( id INTEGER PRIMARY KEY AUTOINCREMENT,key varchar(64), value blob )"}),
            db.Column("select sql from sqlite_master where type='table' and name='DMTempdat'"));
  EXPECT_EQ(std::vector<std::string>({"CREATE INDEX DMTempdat_idx_key ON DMTempdat( key )"}),
            db.Column("select sql from sqlite_master where type='index'"));
  // 1 is SQLite's full mode, which gives free pages back to the system at each commit. It has to
  // be set before the first table is made.
  EXPECT_EQ(std::vector<std::string>({"1"}), db.Column("PRAGMA auto_vacuum"));
  EXPECT_EQ(std::vector<std::string>({"k"}), db.Column("select key from DMTempdat"));
}

TEST(DataStorage, OpenRules) {
  TempFolder dir;
  // The mode must be exactly "fifo", in lower case. A memory or entry limit of 20481 is refused,
  // while -1 is accepted. An empty name passes only when memory alone is used, and a named table
  // with 0 entries fails. The name must also be fit for use in SQL, which "bad name;" is not.
  struct Case {
    const char* mode;
    const char* name;
    int memory, entries, bytes;
    int ok;
  } cases[] = {
      {"fifo", "T", 0, 10, 1000, 1},      {"FIFO", "T", 0, 10, 1000, 0},   {"lru", "T", 5, 10, 1000, 0},
      {"fifo", "T", 20481, 10, 1000, 0},  {"fifo", "T", 0, 20481, 1000, 0}, {"fifo", "T", -1, 10, 1000, 1},
      {"fifo", "", 0, 10, 1000, 0},       {"fifo", "", 20, 0, 0, 1},       {"fifo", "T", 0, 0, 1000, 0},
      {"fifo", "bad name;", 0, 10, 1000, 0}, {"fifo", "T", 0, -1, -1, 1},
  };
  for (const Case& c : cases) {
    // Each case has its own store, but the folder is shared, so the accepted cases named "T" open
    // the same file again.
    Store st;
    EXPECT_EQ(c.ok, st->Open(dir.cv(), S(c.name), S(c.mode), c.memory, c.entries, c.bytes))
        << c.mode << " " << c.name << " " << c.memory << " " << c.entries;
  }
  CVDataStorage* untyped = VNEW(CVDataStorage);
  // The engine name is case-sensitive too. After the refusal the store has no engine, so Open
  // fails even with good arguments.
  EXPECT_EQ(0, untyped->SetEngineType(S("SQLite")));
  EXPECT_EQ(0, untyped->Open(dir.cv(), S("T"), S("fifo"), 5, 5, 5));
  // No reference was taken on this object, so it is deleted directly and not released.
  _kestu_vi::VDelete(untyped);
}

TEST(DataStorage, MemoryOnlyStoreKeepsValuesOutOfTheTable) {
  Store st;
  // Twenty entries in memory with no rows and no bytes means no table is used, so neither a folder
  // nor a name is needed.
  ASSERT_EQ(1, st->Open(CVString(), CVString(), S("fifo"), 20, 0, 0));
  PutText(st.s, "a", "1");
  PutText(st.s, "b", "2");
  EXPECT_EQ("2", GetText(st.s, "b"));
  // Count and size describe the table alone, so both stay 0 while two values can be read. The key
  // pages come from the table as well; GetKeys also lists the keys held in memory.
  EXPECT_EQ(0, st->GetCount());
  EXPECT_EQ(0, st->GetSize());
  Keys page, all;
  EXPECT_EQ(0, st->GetKeysAsc(page, 0, 5));
  EXPECT_EQ(1, st->GetKeys(all));
  EXPECT_EQ(2, all.GetSize());
  EXPECT_EQ(0, st->CommitTransaction());
}

TEST(DataStorage, DuplicateRowsNewestReadAndAllRemoved) {
  TempFolder dir;
  Store st;
  ASSERT_EQ(1, st->Open(dir.cv(), S("T"), S("fifo"), 0, 100, 1 << 20));
  PutText(st.s, "k", "old");
  // Put adds a row even when the key is there already, so the count goes to 2. Get must pick the
  // newer row, and Remove must delete both or "old" would come back.
  PutText(st.s, "k", "new");
  EXPECT_EQ(2, st->GetCount());
  EXPECT_EQ("new", GetText(st.s, "k"));
  EXPECT_EQ(1, st->Remove(S("k")));
  EXPECT_EQ(0, st->GetCount());
  EXPECT_EQ(0, st->IsExist(S("k")));
  EXPECT_EQ(0, st->Remove(S("k")));
  // An empty key, a null value and a length of 0 are each refused.
  EXPECT_EQ(0, st->Put(S(""), "x", 1));
  EXPECT_EQ(0, st->Put(S("x"), nullptr, 1));
  EXPECT_EQ(0, st->Put(S("x"), "x", 0));
}

TEST(DataStorage, CommitsAtTheFirstGetAfterMoreThanFortyWrites) {
  TempFolder dir;
  Store st;
  ASSERT_EQ(1, st->Open(dir.cv(), S("T"), S("fifo"), 0, 1000, 1 << 20));
  // 41 is the first number of writes above forty. Until a Get follows, they stay in the open
  // transaction.
  for (int i = 0; i < 41; ++i) PutText(st.s, "k" + std::to_string(i), "v");
  RawDb other(dir / "T.sdb");
  // With no waiting time a locked database fails at once, which gives an empty list. The check
  // below accepts that or a count of 0, since both mean that nothing is committed yet.
  sqlite3_busy_timeout(other.get(), 0);
  EXPECT_TRUE(other.Column("select count(*) from T").empty() || other.Column("select count(*) from T")[0] == "0");
  // This Get commits the 41 writes before it returns, so the other connection then counts them
  // all.
  EXPECT_EQ("v", GetText(st.s, "k3"));
  EXPECT_EQ(std::vector<std::string>({"41"}), other.Column("select count(*) from T"));
}

TEST(DataStorage, ClearDropUpdateAndReopen) {
  TempFolder dir;
  Store st;
  ASSERT_EQ(1, st->Open(dir.cv(), S("T"), S("fifo"), 4, 100, 1 << 20));
  PutText(st.s, "a", "1");
  EXPECT_EQ(1, st->Update(S("a"), "22", 2));
  EXPECT_EQ("22", GetText(st.s, "a"));  // not the memory cache's old copy
  EXPECT_EQ(1, st->Clear());
  EXPECT_EQ("<none>", GetText(st.s, "a"));
  // Written after Clear, so finding it later shows that the store works on after clearing and that
  // Close kept the row.
  PutText(st.s, "b", "2");
  EXPECT_EQ(1, st->Close());
  // Reopen takes no arguments and goes by those of the last Open.
  ASSERT_EQ(1, st->Reopen());
  EXPECT_EQ("2", GetText(st.s, "b"));
  EXPECT_GT(st->GetSize(), 0);
  EXPECT_EQ(1, st->Drop());
  RawDb db(dir / "T.sdb");
  // The pattern covers the index "T_idx_key" along with the table.
  EXPECT_TRUE(db.Column("select name from sqlite_master where name like 'T%'").empty());
}

TEST(DataStorage, KeyPagesOfBothEngines) {
  TempFolder dir;
  for (const char* engine : {"sqlite", "file"}) {
    Store st(engine);
    // The engine is part of the name, giving "Psqlite" and "Pfile", so the two stores can share
    // one folder.
    ASSERT_EQ(1, st->Open(dir.cv(), S(std::string("P") + engine), S("fifo"), 10, 100, 1 << 20)) << engine;
    for (const char* k : {"k1", "k2", "k3", "k4", "k5"}) PutText(st.s, k, "v");
    Keys asc, desc;
    st->GetKeysAsc(asc, 0, 3);
    // Descending pages count from the newest key, so offset 0 starts at k5.
    st->GetKeysDesc(desc, 0, 3);
    EXPECT_EQ(std::vector<std::string>({"k1", "k2", "k3"}), AsStrings(asc)) << engine;
    EXPECT_EQ(std::vector<std::string>({"k5", "k4", "k3"}), AsStrings(desc)) << engine;
    Keys beyond;
    // Five keys have the offsets 0 to 4, so offset 5 is the first one past the end.
    EXPECT_EQ(0, st->GetKeysDesc(beyond, 5, 3)) << engine;
  }
}

TEST(DataStorage, TypedValues) {
  TempFolder dir;
  Store st;
  ASSERT_EQ(1, st->Open(dir.cv(), S("T"), S("fifo"), 0, 100, 1 << 20));
  st->PutInt(S("i"), -7);
  // This value is above the largest signed int, so it shows that the top bit survives.
  st->PutUInt(S("u"), 0xFFFFFFF0u);
  st->PutShort(S("s"), -3);
  // 1.5 and 2.25 have exact binary forms, so comparing them with == below is sound.
  st->PutFloat(S("f"), 1.5f);
  st->PutDouble(S("d"), 2.25);
  st->PutString(S("t"), S("地图"));
  int i = 0;
  unsigned int u = 0;
  short sh = 0;
  float f = 0;
  double d = 0;
  CVString t;
  EXPECT_TRUE(st->GetInt(S("i"), i) && i == -7);
  EXPECT_TRUE(st->GetUInt(S("u"), u) && u == 0xFFFFFFF0u);
  EXPECT_TRUE(st->GetShort(S("s"), sh) && sh == -3);
  EXPECT_TRUE(st->GetFloat(S("f"), f) && f == 1.5f);
  EXPECT_TRUE(st->GetDouble(S("d"), d) && d == 2.25);
  EXPECT_TRUE(st->GetString(S("t"), t) && t == S("地图"));
  EXPECT_EQ(0, st->GetDouble(S("i"), d));  // 4 bytes are no double
  // Strings are read back as two-byte units. Of these three bytes, the first two make one unit and
  // the odd "c" becomes a second one with a zero high byte.
  st->Put(S("odd"), "abc", 3);
  ASSERT_EQ(1, st->GetString(S("odd"), t));
  EXPECT_EQ(2, t.GetLength());
  EXPECT_EQ('c', t[1]);
}

TEST(DataStorage, LongKeysBecomeThePackedDigest) {
  TempFolder dir;
  Store st;
  ASSERT_EQ(1, st->Open(dir.cv(), S("T"), S("fifo"), 0, 100, 1 << 20));
  // 31 characters is the longest of these two keys to be stored as it is; at 32 the digest takes
  // its place. Get makes the same change, so callers go on using the long key.
  std::string k31(31, 'a'), k32(32, 'a');
  PutText(st.s, k31, "31");
  PutText(st.s, k32, "32");
  EXPECT_EQ("32", GetText(st.s, k32));
  Keys keys;
  st->GetKeysAsc(keys, 0, 10);
  ASSERT_EQ(2, keys.GetSize());
  EXPECT_EQ(S(k31), keys[0]);
  // MD5 of the key's UTF-16 bytes, hex packed two characters a unit.
  std::string utf16;
  // Each ASCII letter is followed by a zero byte, the low-byte-first form of UTF-16, so the 32
  // letters become 64 bytes.
  for (char c : k32) utf16 += std::string{c, '\0'};
  std::string hex = fqtest::Md5Hex(utf16.data(), utf16.size());
  ASSERT_EQ(16, keys[1].GetLength());
  // The first character of each pair goes into the low byte: "3a" is 0x33 and 0x61 and gives the
  // unit 0x6133. The 32 digits thus fill 16 units.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<unsigned char>(hex[2 * i]) + 256 * static_cast<unsigned char>(hex[2 * i + 1]), keys[1][i]);
}

TEST(DataStorage, TableLimitsDropTheOldestRows) {
  TempFolder dir;
  Store st;
  ASSERT_EQ(1, st->Open(dir.cv(), S("T"), S("fifo"), 0, 3, 1 << 20));
  // The table holds three rows, so k4 pushes out k1 and k5 pushes out k2.
  for (int i = 1; i <= 5; ++i) PutText(st.s, "k" + std::to_string(i), "v");
  Keys keys;
  st->GetKeysAsc(keys, 0, 10);
  EXPECT_EQ(std::vector<std::string>({"k3", "k4", "k5"}), AsStrings(keys));
  st->Close();
  // Bytes: each row is 2 key units (4 bytes) and 96 value bytes = 100.
  ASSERT_EQ(1, st->Open(dir.cv(), S("B"), S("fifo"), 0, 100, 250));
  std::string v(96, 'x');
  // Two rows make 200 bytes and a third would make 300, above the limit of 250. So b3 pushes out
  // b1, and b4 pushes out b2.
  for (int i = 1; i <= 4; ++i) PutText(st.s, "b" + std::to_string(i), v);
  Keys bytes;
  st->GetKeysAsc(bytes, 0, 10);
  EXPECT_EQ(std::vector<std::string>({"b3", "b4"}), AsStrings(bytes));
  st->Close();
  // The totals survive a reopen.
  ASSERT_EQ(1, st->Open(dir.cv(), S("B"), S("fifo"), 0, 100, 250));
  // The file already holds 200 bytes, so b5 has to push out b3. Had the total started again from
  // 0, b3 would still be listed.
  PutText(st.s, "b5", v);
  Keys after;
  st->GetKeysAsc(after, 0, 10);
  EXPECT_EQ(std::vector<std::string>({"b4", "b5"}), AsStrings(after));
  // The value alone is larger than the whole limit of 250 bytes, so Put refuses it.
  EXPECT_EQ(0, PutText(st.s, "huge", std::string(300, 'h')));
}

TEST(DataStorage, RegistryNamesAndReferences) {
  // The registry is set up before the component is registered, and CreateInstance then finds the
  // factory by that name.
  _kestu_vi::CVComRegistry::Init();
  _kestu_vi::CVComRegistry::RegisterComponent(S(KESTU_DATASTORAGE_SQLITE_INSTANCE), CreateSqliteDataStorageInstance);
  void* p = nullptr;
  ASSERT_EQ(0u, _kestu_vi::CVComRegistry::CreateInstance(S(KESTU_DATASTORAGE_SQLITE_INSTANCE), S(KESTU_DATASTORAGE_SQLITE_ENGINE), &p));
  auto* store = static_cast<IVDataStorageInterface*>(p);
  void* again = nullptr;
  // The SQLite store answers to the file engine's name as well, and the call takes a second
  // reference. The refused name below takes none, so the releases return 1 and then 0.
  EXPECT_EQ(0u, store->QueryInterface(S(KESTU_DATASTORAGE_FILE_ENGINE), &again));
  EXPECT_EQ(VI_E_NOINTERFACE, store->QueryInterface(S("other"), &again));
  EXPECT_EQ(1, store->Release());
  EXPECT_EQ(0, store->Release());
  EXPECT_EQ(VI_E_NOINTERFACE, CreateFileDataStorageInstance(S("kestu_base_commonmemcache_interface"), &p));
}

TEST(DataStorage, CallsFromThreadsMeetCloseAndReopen) {
  TempFolder dir;
  Store st;
  ASSERT_EQ(1, st->Open(dir.cv(), S("T"), S("fifo"), 8, 200, 1 << 20));
  std::vector<std::thread> users;
  for (int t = 0; t < 3; ++t)
    users.emplace_back([&st, t] {
      for (int i = 0; i < 120; ++i) {
        // Each thread writes ten keys of its own over and over, so a value it reads can only be
        // one that it wrote.
        std::string key = "t" + std::to_string(t) + "_" + std::to_string(i % 10);
        PutText(st.s, key, std::string(50 + i, 'v'));
        std::string got = GetText(st.s, key);
        // A miss is allowed, because the main thread may have closed the store between the two
        // calls. A value that is found must be whole enough to start with "v".
        EXPECT_TRUE(got == "<none>" || got[0] == 'v');
        if (i % 3 == 0) st->Remove(S(key));
        if (i % 40 == 0) {
          Keys keys;
          st->GetKeys(keys);
        }
      }
    });
  // Reopened stores write in a transaction, so the users' writes do not
  // wait for the disk one by one.
  for (int i = 0; i < 30; ++i) {
    // Nothing holds the users back here, so their calls also arrive while the store is closed and
    // must simply fail.
    st->Close();
    st->Reopen();
  }
  for (auto& u : users) u.join();
  // Returns 1 although the last round of the loop has already reopened the store.
  EXPECT_EQ(1, st->Reopen());
  // The three users make 360 puts between them, more than the 200 rows that Open allowed.
  EXPECT_LE(st->GetCount(), 200);
}
