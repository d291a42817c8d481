// Seeded mutation loops, a bounded time each, over the block-file reader,
// the version answer, every ".cfg" loader and the digest checks;
// AddressSanitizer catches what they break.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/src/app/map/data/config/VDCConfig.h"
#include "map/engine/dev/src/app/map/data/storage/GridDataCache.h"
#include "tests/map/engine/app/map/data/config/config_fixture.h"
#include "tests/support/seeded_mutation.h"

using namespace _kestu_framework;
using fqtest::Bytes;
using fqtest::json;
using fqtest::S;
using fqtest::TempFolder;
using fqtest::WriteAll;

namespace {

// Damaged files: bytes changed, syntax bytes inserted, lengths rewritten.
using M = fqtest::Mutation;
// One set of edits serves text and binary seeds alike: the listed characters are JSON punctuation
// for the ".cfg" texts, and the 32-bit patches reach number fields of the block files, packs and
// packages.
const M kEdits(M::kReplaceAny | M::kInsert | M::kErase | M::kPatchU32 | M::kFlip | M::kCut, 6, 8, "{}[]\",:0\\");

// These are the same bytes that WriteCfg puts into a file, kept in memory so that each round can
// damage a new copy.
Bytes Dump936(const json& j) {
  Bytes b = fqtest::Cp936(j.dump());
  b.push_back(0);
  return b;
}

}  // namespace

TEST(MapDataFuzz, BlockFileReader) {
  TempFolder dir;
  std::string idx = dir / "c.idx", dat = dir / "c.dat";
  {
    // The inner block destroys this cache before its two files are read back as seeds.
    CGridDataCache seed;
    ASSERT_EQ(1, seed.Init(S(idx), S(dat), 2, 8, 64 * 2048));
    Bytes v(5000, 7);
    // The lengths are 600, 1201, 1802, 2403 and 3004, all within the 5000-byte buffer. Removing k1
    // afterwards makes the seed files reflect a removal as well.
    for (int i = 0; i < 5; ++i) seed.Put(S("k" + std::to_string(i)), v.data(), 600 * (i + 1) + i, 1);
    seed.Remove(S("k1"), 1);
  }
  Bytes seedIdx = fqtest::ReadAll(idx), seedDat = fqtest::ReadAll(dat);
  std::mt19937 rng(20);
  fqtest::ForAWhile(1500, 8, [&] {
    // Each file is left whole in about one round out of three, independently of the other. That
    // gives a damaged index with good data and the reverse, and about one round in nine with both
    // intact.
    WriteAll(idx, rng() % 3 ? fqtest::Mutate(seedIdx, rng, kEdits) : seedIdx);
    WriteAll(dat, rng() % 3 ? fqtest::Mutate(seedDat, rng, kEdits) : seedDat);
    CGridDataCache cache;
    // Refusing damaged files is a proper result, and no values are checked; the loop looks only
    // for memory errors.
    if (!cache.Init(S(idx), S(dat), 2, 8, 64 * 2048)) return;
    // The keys include k1, which was removed, and k5, which was never stored. A returned value
    // belongs to the caller and is freed here.
    for (int i = 0; i < 6; ++i) {
      int n = 0;
      if (void* p = cache.Get(S("k" + std::to_string(i)), &n)) _kestu_vi::CVMem::Deallocate(p);
    }
    _kestu_vi::CVArray<CVString, CVString&> keys;
    cache.GetKeys(keys);
    Bytes v(3000, 1);
    // The length runs from 1 to 3000, so it is never zero and never exceeds the buffer. Writing
    // and removing after the load exercises the free-space handling on damaged state.
    cache.Put(S("new"), v.data(), static_cast<int>(rng() % 3000) + 1, 1);
    cache.Remove(S("k3"), 1);
  });
}

TEST(MapDataFuzz, VersionAnswer) {
  std::string seed = json{{"result", {{"error", 0}}},
                          {"content", {{"v_dat", 1}, {"v_msty", 2}, {"v_isty", 3}, {"v_ssty", 4}, {"v_date", 5.5}, {"v_cdx", 6}, {"v_hot", 7}, {"v_rsc", 8}}},
                          {"extend", json::array({{{"cityid", 131}, {"ver", 2}, {"size", 9}}, {{"cityid", 1}}})}}
                         .dump();
  Bytes base(seed.begin(), seed.end());
  std::mt19937 rng(21);
  // One record is used for all rounds, so each answer meets whatever the previous one left behind.
  CKVDCVersion v;
  fqtest::ForAWhile(800, 8, [&] {
    Bytes m = fqtest::Mutate(base, rng, kEdits);
    _kestu_vi::CVArray<CKVDCUserdatElement, CKVDCUserdatElement&> extend;
    // The bytes have no closing zero, so the parser must stop at the given length; a read past it
    // leaves the buffer. An empty input is passed as null with length 0.
    v.ParseServerAnswer(m.empty() ? nullptr : reinterpret_cast<const char*>(m.data()), static_cast<int>(m.size()), extend);
  });
}

TEST(MapDataFuzz, EveryCfgLoader) {
  TempFolder root;
  std::string cfg = root / "cfg/", vmp = root / "vmp/";
  std::filesystem::create_directories(cfg);
  std::filesystem::create_directories(vmp);
  json province = fqtest::City(2, "广东省", "guangdong", "gd", 0, 0, 10, 10, 0);
  province["c"] = json::array({fqtest::City(257, "广州", "guangzhou", "gz", 2, 0, 5, 5, 0)});
  Bytes dir = Dump936(json{{"fver", 1}, {"dver", 3}, {"cities", json::array({province})}});
  Bytes version = Dump936(json{{"d", 1}, {"c", 2}, {"h", 3}});
  // The heat-map list stays in UTF-8 without a closing zero byte, the form in which its loader
  // stores it.
  std::string heat = json{{"ver", 2}, {"cities", json::array({{{"i", 1}, {"n", "上海"}, {"bl", 0}, {"bt", 1}, {"br", 1}, {"bb", 0}}})}}.dump();
  Bytes wifi = Dump936(json::array({{{"i", 1}}, {{"i", 2}}}));
  // The package list is written by its own Save and read back, so the seed follows the real
  // format.
  CKVDCUserdat seedList;
  seedList.m_strFolder = S(vmp);
  CKVDCUserdatRecord r;
  r.m_local.i = 257;
  r.m_local.p = S("guangzhou");
  r.m_local.n = S("广州");
  r.m_local.d = 2;
  seedList.m_arrRecords.Add(r);
  seedList.Save();
  Bytes userdat = fqtest::ReadAll(vmp + "DVUserdat.cfg");
  // The package matches the record above in file name and city id, and it is not damaged in the
  // loop.
  WriteAll(vmp + "guangzhou.dat", fqtest::PackageFile(257, 4, 0, 0, 5, 5));
  std::mt19937 rng(22);
  fqtest::ForAWhile(2000, 8, [&] {
    WriteAll(cfg + "DVDirectory.cfg", fqtest::Mutate(dir, rng, kEdits));
    WriteAll(cfg + "DVHotcity.cfg", fqtest::Mutate(dir, rng, kEdits));
    WriteAll(cfg + "DVVersion.cfg", fqtest::Mutate(version, rng, kEdits));
    WriteAll(cfg + "DVHotMap.cfg", fqtest::Mutate(Bytes(heat.begin(), heat.end()), rng, kEdits));
    WriteAll(vmp + "DVWifilog.cfg", fqtest::Mutate(wifi, rng, kEdits));
    WriteAll(vmp + "DVUserdat.cfg", fqtest::Mutate(userdat, rng, kEdits));
    // A new config in each round starts with empty records, so the queries below run on what the
    // damaged files alone have produced.
    CKVDCConfig c;
    c.Init(S(cfg), S(root / "sty/"), S(vmp), S(root / "tmp/"));
    c.m_directory.SearchByName(S("g"));
    CVRect view(0, 10, 10, 0);
    CKVDCRecordPtrList out;
    c.m_directory.QueryCities(1, 12, &view, out);
    _kestu_vi::CVArray<CVString, CVString&> names;
    c.m_userdat.QueryPackages(12, &view, 1, names);
  });
}

TEST(MapDataFuzz, DigestChecks) {
  TempFolder root;
  std::string sty = root / "sty/", cfg = root / "cfg/", vmp = root / "vmp/";
  for (const std::string* d : {&sty, &cfg, &vmp}) std::filesystem::create_directories(*d);
  // The directory stays intact, since Rebuild gets its folder and the damage should be in the
  // package.
  fqtest::WriteCfg(cfg + "DVDirectory.cfg", json{{"fver", 1}, {"dver", 1}, {"cities", json::array({fqtest::City(131, "北京", "beijing", "bj", 0, 0, 1, 1, 0)})}});
  // All three files are far below 1 MiB, so their digests cover the whole span and an edit inside
  // it is noticed.
  Bytes style = fqtest::StyleFile(200, 102), pack = fqtest::PackFile(300, 2), package = fqtest::PackageFile(131, 3, 0, 0, 1, 1);
  std::mt19937 rng(23);
  CKVDCMapStyle mapStyle;
  mapStyle.SetFolder(S(sty));
  CKVDCResPack resPack;
  resPack.SetFolder(S(sty));
  fqtest::ForAWhile(1200, 8, [&] {
    // The files are written again in each round because a check may rename or delete the copy.
    WriteAll(sty + "mapstyle.sty_svc", fqtest::Mutate(style, rng, kEdits));
    mapStyle.UpdateFromServer();
    WriteAll(sty + "ResPack.rs_svc", fqtest::Mutate(pack, rng, kEdits));
    resPack.VerifyServerCopy();
    WriteAll(vmp + "beijing.dat", fqtest::Mutate(package, rng, kEdits));
    CKVDCUserdat list;
    list.m_strFolder = S(vmp);
    list.Rebuild(S(cfg));
  });
}
