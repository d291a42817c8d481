// The downloaded-city list, the Wi-Fi list and the offline traffic list on
// real package folders: writers byte for byte, the rebuild from package
// headers, the view queries, missions and the traffic tile lookup.
#include <gtest/gtest.h>

#include <string>

#include "map/engine/dev/src/app/map/data/config/VDCConfig.h"
#include "tests/map/engine/app/map/data/config/config_fixture.h"

using namespace _kestu_framework;
using fqtest::Bytes;
using fqtest::City;
using fqtest::json;
using fqtest::ReadAll;
using fqtest::S;
using fqtest::TempFolder;
using fqtest::Text;
using fqtest::U8;
using fqtest::WriteAll;
using fqtest::WriteCfg;

namespace {

CKVDCUserdatRecord Record(int id, const std::string& p, int d, CVRect bound) {
  CKVDCUserdatRecord r;
  r.m_local.i = id;
  r.m_local.n = S("城" + std::to_string(id));
  r.m_local.p = S(p);
  r.m_local.h = S("c");
  r.m_local.v = 2;
  r.m_local.s = 1000;
  r.m_local.r = 50;
  r.m_local.d = d;
  r.m_server = r.m_local;
  r.m_rcBound = bound;
  return r;
}

void Add(CKVDCUserdat& list, CKVDCUserdatRecord r) { list.m_arrRecords.Add(r); }

std::vector<std::string> Names(_kestu_vi::CVArray<CVString, CVString&>& a) {
  std::vector<std::string> out;
  for (int i = 0; i < a.GetSize(); ++i) out.push_back(U8(a[i]));
  return out;
}

struct Pkg {
  TempFolder root;
  std::string cfg = root / "cfg/", vmp = root / "vmp/";
  Pkg() {
    std::filesystem::create_directories(cfg);
    std::filesystem::create_directories(vmp);
  }
};

}  // namespace

TEST(Userdat, RecordTextByteForByteAndBack) {
  CKVDCUserdatRecord r = Record(131, "beijing", 4, CVRect(-5, 20, 30, -40));
  r.m_local.x = -1;
  r.m_local.y = 7;
  r.m_local.n = S("北\"京\\");
  r.m_server.v = 3;
  ASSERT_EQ(1, r.RefreshState());
  EXPECT_EQ(1, r.m_local.u);
  EXPECT_EQ(100, r.m_local.r);
  std::string text = U8(r.WriteJson());
  EXPECT_EQ(
      "{\"ln\":\"?\\\"?\\\\\",\"lp\":\"beijing\",\"lh\":\"c\",\"li\":131,\"ll\":0,\"lx\":4294967295,\"ly\":7,\"lv\":2,\"ls\":1000,"
      "\"lr\":100,\"lu\":1,\"ld\":4,\"sn\":\"?131\",\"sp\":\"beijing\",\"sh\":\"c\",\"si\":131,\"sl\":0,\"sx\":0,\"sy\":0,\"sv\":3,"
      "\"ss\":1000,\"sr\":50,\"su\":0,\"sd\":4,\"bl\":4294967291,\"bt\":20,\"br\":30,\"bb\":4294967256 }",
      text);
  Pkg f;
  CKVDCUserdat list;
  list.m_strFolder = S(f.vmp);
  list.m_arrRecords.Add(r);
  ASSERT_EQ(1, list.Save());
  Bytes file = ReadAll(f.vmp + "DVUserdat.cfg");
  EXPECT_EQ(']', file.back());  // no zero byte
  EXPECT_EQ("[\r\n", Text(file).substr(0, 3));
  WriteAll(f.vmp + "beijing.dat", {1});
  CKVDCUserdat back;
  ASSERT_EQ(1, back.Load(S(f.vmp), S(f.cfg)));
  ASSERT_EQ(1, back.m_arrRecords.GetSize());
  const CKVDCUserdatRecord& b = back.m_arrRecords[0];
  EXPECT_EQ(S("北\"京\\"), b.m_local.n);
  EXPECT_EQ(-1, b.m_local.x);
  EXPECT_EQ(-40, b.m_rcBound.bottom);
  EXPECT_EQ(-5, b.m_rcBound.left);
  EXPECT_EQ(1000, b.m_nFormat);
  CKVDCUserdat empty;
  empty.m_strFolder = S(f.vmp);
  empty.Save();
  EXPECT_EQ("[\r\n]", Text(ReadAll(f.vmp + "DVUserdat.cfg")));
}

TEST(Userdat, LoadDropsFinishedCitiesWithoutTheirPackage) {
  Pkg f;
  CKVDCUserdat list;
  list.m_strFolder = S(f.vmp);
  Add(list, Record(1, "quanguo", 4, CVRect(0, 10, 10, 0)));
  Add(list, Record(2, "gone", 4, CVRect(0, 10, 10, 0)));
  Add(list, Record(3, "paused", 3, CVRect(0, 10, 10, 0)));
  Add(list, Record(4, "running", 1, CVRect(0, 10, 10, 0)));
  list.Save();
  WriteAll(f.vmp + "quanguo.dat", {1});
  CKVDCUserdat back;
  ASSERT_EQ(1, back.Load(S(f.vmp), S(f.cfg)));
  CVString ids, versions;
  back.GetIdLists(ids, versions);
  EXPECT_EQ("1,3,4", U8(ids));
  EXPECT_EQ("2,2,2", U8(versions));
  EXPECT_EQ(1, back.PauseActive());
  EXPECT_EQ(3, back.FindById(4)->m_local.d);
  EXPECT_EQ(0, back.PauseActive());
  EXPECT_EQ(0, back.Remove(99, 1));
  ASSERT_EQ(1, back.Remove(1, 1));
  EXPECT_FALSE(std::filesystem::exists(f.vmp + "quanguo.dat"));
}

TEST(Userdat, RebuildFromPackageHeaders) {
  Pkg f;
  WriteCfg(f.cfg + "DVDirectory.cfg",
           json{{"fver", 1}, {"dver", 1}, {"cities", json::array({City(131, "北京市", "beijing", "bj", 0, 0, 1, 1, 0), City(1, "全国", "quanguo", "qg", 0, 0, 1, 1, 0)})}});
  WriteAll(f.vmp + "beijing.dat", fqtest::PackageFile(131, 7, -100, -200, 300, 400));
  WriteAll(f.vmp + "quanguo.dat", fqtest::PackageFile(1, 9, 0, 0, 10, 10, 1048576 + 300));  // sampled
  WriteAll(f.vmp + "old.dat", fqtest::PackageFile(131, 7, 0, 0, 1, 1, 512, 999));
  Bytes bad = fqtest::PackageFile(131, 7, 0, 0, 1, 1);
  bad[300] ^= 1;
  WriteAll(f.vmp + "bad.dat", bad);
  WriteAll(f.vmp + "unknown.dat", fqtest::PackageFile(555, 7, 0, 0, 1, 1));
  WriteAll(f.vmp + "short.dat", Bytes(200, 0));
  CKVDCUserdat list;
  ASSERT_EQ(1, list.Load(S(f.vmp), S(f.cfg)));  // no list file: rebuilt
  ASSERT_EQ(2, list.m_arrRecords.GetSize());
  CKVDCUserdatRecord* bj = list.FindByName(S("beijing"));
  ASSERT_NE(nullptr, bj);
  EXPECT_EQ(7, bj->m_local.v);
  EXPECT_EQ(256 + 512, bj->m_local.s);
  EXPECT_EQ(4, bj->m_local.d);
  EXPECT_EQ(100, bj->m_local.r);
  EXPECT_EQ(S("北京市"), bj->m_local.n);
  EXPECT_EQ(-100, bj->m_rcBound.left);
  EXPECT_EQ(400, bj->m_rcBound.top);
  EXPECT_EQ(-200, bj->m_rcBound.bottom);
  EXPECT_EQ(9, list.FindById(1)->m_server.v);
  EXPECT_TRUE(std::filesystem::exists(f.vmp + "bad.dat"));  // left on disk
  CKVDCUserdat again;
  ASSERT_EQ(1, again.Load(S(f.vmp), S(f.cfg)));  // from the saved list
  EXPECT_EQ(2, again.m_arrRecords.GetSize());
}

TEST(Userdat, QueryPackagesLevelRuleAndSafeNames) {
  CKVDCUserdat list;
  list.m_strFolder = S("/nowhere/");
  Add(list, Record(2, "guangzhou", 2, CVRect(0, 100, 100, 0)));
  Add(list, Record(1, "quanguo", 4, CVRect(0, 100, 100, 0)));
  Add(list, Record(3, "shenzhen", 4, CVRect(100, 100, 200, 0)));
  Add(list, Record(4, "../../etc/x", 4, CVRect(0, 100, 100, 0)));
  CKVDCUserdatRecord other = Record(5, "foshan", 4, CVRect(0, 100, 100, 0));
  other.m_nFormat = 999;
  list.m_arrRecords.Add(other);
  struct Case {
    uint32_t level;
    CVRect rect;
    int flag;
    std::vector<std::string> names;
  } cases[] = {
      {10, CVRect(50, 60, 60, 50), 1, {"quanguo"}},
      {11, CVRect(50, 60, 60, 50), 1, {"guangzhou"}},
      {11, CVRect(50, 60, 150, 50), 1, {"guangzhou", "shenzhen"}},
      {11, CVRect(50, 60, 60, 50), 0, {}},
      {11, CVRect(50, 60, 50, 50), 1, {}},
  };
  for (const Case& c : cases) {
    _kestu_vi::CVArray<CVString, CVString&> out;
    EXPECT_EQ(c.names.empty() ? 0 : 1, list.QueryPackages(c.level, &c.rect, c.flag, out));
    EXPECT_EQ(c.names, Names(out)) << c.level;
  }
  _kestu_vi::CVArray<CVString, CVString&> none;
  EXPECT_EQ(0, list.QueryPackages(11, nullptr, 1, none));
  CKVDBMission m;
  EXPECT_EQ(1, list.m_arrRecords[0].BuildMission(m, 1000, 1));
  EXPECT_EQ(8, m.m_nKind);
  EXPECT_EQ(S("guangzhou"), m.m_strName);
  EXPECT_EQ(0, list.m_arrRecords[0].BuildMission(m, 1000, 0));
  EXPECT_EQ(0, list.m_arrRecords[3].BuildMission(m, 1000, 1));  // unsafe name: no mission
  _kestu_vi::CVArray<CKVDBMission, CKVDBMission&> missions;
  EXPECT_EQ(0, list.m_arrRecords[3].AppendMission(missions));
  EXPECT_EQ(0, list.m_arrRecords[4].AppendMission(missions));
  EXPECT_EQ(1, list.m_arrRecords[2].AppendMission(missions));
  EXPECT_EQ(1, missions.GetSize());
}

TEST(Userdat, TotalBytesIn64BitsCapped) {
  CKVDCUserdat list;
  EXPECT_EQ(0, list.GetTotalBytes());
  list.m_strFolder = S("/x/");
  CKVDCUserdatRecord partial = Record(1, "a", 2, CVRect());
  partial.m_local.r = 33;
  list.m_arrRecords.Add(partial);
  EXPECT_EQ(330, list.GetTotalBytes());
  list.m_arrRecords[0].m_local.d = 4;
  EXPECT_EQ(1000, list.GetTotalBytes());
  for (int i = 0; i < 3; ++i) {
    CKVDCUserdatRecord big = Record(10 + i, "b", 4, CVRect());
    big.m_local.s = 0x40000000;
    list.m_arrRecords.Add(big);
  }
  EXPECT_EQ(0x7fffffff, list.GetTotalBytes());
}

TEST(Wifilog, LoadSaveAndClear) {
  Pkg f;
  WriteCfg(f.vmp + "DVWifilog.cfg", json::array({{{"i", 131}}, {{"i", "2"}}, {{"x", 1}}}));
  CKVDCWifilog w;
  ASSERT_EQ(1, w.Load(S(f.vmp)));
  ASSERT_EQ(2, w.m_arrRecords.GetSize());
  EXPECT_EQ(131, w.m_arrRecords[0].i);
  ASSERT_EQ(1, w.Save());
  EXPECT_EQ(std::string("[\r\n{\"i\":131},\r\n{\"i\":0}\r\n]") + '\0', Text(ReadAll(f.vmp + "DVWifilog.cfg")));
  ASSERT_EQ(1, w.ClearAndSave());
  EXPECT_EQ(std::string("[\r\n]") + '\0', Text(ReadAll(f.vmp + "DVWifilog.cfg")));
}

TEST(OfflineTraffic, ListFileAndTileLookup) {
  Pkg f;
  CKVDCConfig c;
  ASSERT_EQ(1, c.Init(S(f.cfg), S(f.root / "sty/"), S(f.vmp), S(f.root / "tmp/")));
  CKVDCTraffic& t = c.m_traffic;
  CKVDCTrafficRecord national;
  national.id = 0;
  national.bound = CVRect(0, 1 << 20, 1 << 20, 0);
  CKVDCTrafficRecord city;
  city.id = 131;
  city.name = S("北京\"");
  city.bound = CVRect(16384, 32768, 32768, 16384);
  EXPECT_EQ(1, t.Add(city));
  EXPECT_EQ(2, t.Add(national));
  EXPECT_EQ(2, t.Add(city));  // listed already
  EXPECT_EQ(S("北京\""), t.m_arrRecords[1].name);
  std::string path = f.vmp + "traffic/offlinetraffic.cfg";
  Bytes file = ReadAll(path);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(0, file.back());
  std::string utf8 = fqtest::Utf8From936(Bytes(file.begin(), file.end() - 1));
  EXPECT_EQ(
      "[\r\n{\"id\":0,\"name\":\"\",\"left\":0,\"top\":1048576,\"right\":1048576,\"bottom\":0,\"flag\":0,\"fv\":11,\"gv\":0,\"md5\":\"\"},\r\n"
      "{\"id\":131,\"name\":\"北京\\\"\",\"left\":16384,\"top\":32768,\"right\":32768,\"bottom\":16384,\"flag\":0,\"fv\":11,\"gv\":0,\"md5\":\"\"}\r\n]",
      utf8);
  EXPECT_EQ("北京\"", json::parse(utf8)[1]["name"].get<std::string>());
  struct Case {
    int level, x, y;
    int32_t id;
  } cases[] = {{9, 0, 0, 0}, {5, 0, 0, -1}, {21, 0, 0, -1}, {10, 1, 1, 131}, {10, 0, 0, -1}, {16, 2, 2, 131}, {16, 1, 1, -1}, {16, 4, 2, -1}};
  for (const Case& k : cases) EXPECT_EQ(k.id, t.FindByTile(k.level, k.x, k.y)) << k.level << "," << k.x;
  EXPECT_EQ(131, t.m_arrRecords[0].id);  // moved to the front
  EXPECT_EQ(1, t.SetMd5(S("abc"), 131, 1));
  EXPECT_EQ("abc", U8(t.GetMd5(131)));
  EXPECT_EQ(0, t.SetFlag(1, 77, 1));
  EXPECT_EQ(1, t.Remove(77));
  EXPECT_EQ(1, t.RemoveAll());
  EXPECT_EQ(std::string("[\r\n]") + '\0', Text(ReadAll(path)));
}

TEST(Userdat, RemovalTouchesOnlyPackageFiles) {
  Pkg f;
  WriteAll(f.root / "evil.dat", {1});
  WriteAll(f.vmp + "guangzhou.dat", {1});
  WriteAll(f.vmp + "guangzhou.dat_seg", {1});
  CKVDCUserdat list;
  list.m_strFolder = S(f.vmp);
  Add(list, Record(2, "guangzhou", 4, CVRect()));
  Add(list, Record(3, "../evil", 4, CVRect()));
  ASSERT_EQ(1, list.RemoveAll());
  EXPECT_TRUE(std::filesystem::exists(f.root / "evil.dat"));
  EXPECT_FALSE(std::filesystem::exists(f.vmp + "guangzhou.dat"));
  EXPECT_FALSE(std::filesystem::exists(f.vmp + "guangzhou.dat_seg"));
  EXPECT_EQ("[\r\n]", Text(ReadAll(f.vmp + "DVUserdat.cfg")));
}
