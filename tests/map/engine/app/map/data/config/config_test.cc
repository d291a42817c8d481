// The configuration records on real folders: Init, damaged files, each
// writer byte for byte, Chinese names through code page 0, the directory's
// queries and search, server copies, style and pack checks, heat-map
// coverage, the rebuild from package headers and the traffic tile lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/src/app/map/data/config/VDCConfig.h"
#include "map/engine/dev/src/app/map/data/config/VDCFile.h"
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

// The root must stay the first member, since members are built in declaration order and the four
// strings are made from it. Each string ends in a slash because the tests append file names to it
// directly. Nothing here creates the folders: Init does, and a test that writes files before Init
// has to create them itself.
struct Folders {
  TempFolder root;
  std::string cfg = root / "cfg/", sty = root / "sty/", vmp = root / "vmp/", tmp = root / "tmp/";
  int Init(CKVDCConfig& c) const { return c.Init(S(cfg), S(sty), S(vmp), S(tmp)); }
};

// Format version 1 is the one the loaders accept; tests pass 2 to get a refusal.
json Directory(const json& cities, int fver = 1) { return json{{"fver", fver}, {"dver", 7}, {"cities", cities}}; }

// Province 2 (class 0, two cities of class 2) and Beijing 131 (class 0).
json SampleCities() {
  // The box arguments of City run left, top, right, bottom in the order bl, bt, br, bb, so this
  // province spans 0 to 1000 both ways. Its own its and dom stay 0, which leaves the flags to its
  // cities.
  json province = City(2, "广东省", "guangdong", "gd", 0, 0, 1000, 1000, 0);
  // The two good cities meet only in the corner (500, 500), so a view can be placed over one, both
  // or just the shared edge. Guangzhou has its and dom set and Shenzhen has neither. The third
  // child carries an id and nothing else, to be dropped on load.
  province["c"] = json::array({City(257, "广州市", "guangzhou", "gz", 2, 0, 500, 500, 0, 1, 1),
                               City(340, "深圳市", "shenzhen", "sz", 2, 500, 1000, 1000, 500, 0, 0),
                               json{{"i", 9}}});
  // Beijing lies apart at 2000 to 3000 and has no children, which makes it both a top record and a
  // leaf of class 0.
  return json::array({province, City(131, "北京市", "beijing", "bj", 0, 2000, 3000, 3000, 2000, 1, 0)});
}

// The top comes before the right here and is the larger of the two vertical values, as y grows
// upwards.
CVRect R(int l, int t, int r, int b) { return CVRect(l, t, r, b); }

}  // namespace

TEST(Config, InitOnEmptyFolders) {
  Folders f;
  CKVDCConfig c;
  // One empty folder name is enough to make Init fail; the same object can still be initialised
  // afterwards.
  EXPECT_EQ(0, c.Init(S(f.cfg), CVString(), S(f.vmp), S(f.tmp)));
  ASSERT_EQ(1, f.Init(c));
  for (const std::string* d : {&f.cfg, &f.sty, &f.vmp, &f.tmp}) EXPECT_TRUE(std::filesystem::is_directory(*d));
  Bytes version = ReadAll(f.cfg + "DVVersion.cfg");
  // A fresh version record is saved by Init with all its counters at 0. The literal is made a
  // std::string first so that adding '\0' appends the closing zero byte instead of moving a char
  // pointer.
  EXPECT_EQ(std::string("{\"d\":0,\"note\":0,\"maps\":0,\"itss\":0,\"doms\":0,\"c\":0,\"v_rsc\":0,\"h\":0}") + '\0', Text(version));
  EXPECT_EQ(0, c.m_directory.m_arrRecords.GetSize());
  EXPECT_EQ(0, c.m_userdat.m_arrRecords.GetSize());
  EXPECT_EQ(0, c.Command(112, nullptr, nullptr));
  CKVDCDirectory* dir = nullptr;
  // The directory comes out through the third argument as the address of the config's own member,
  // so the caller must not free it and may use it only while the config lives.
  EXPECT_EQ(1, c.Command(109, nullptr, &dir));
  EXPECT_EQ(&c.m_directory, dir);
}

TEST(Config, DamagedFilesAreDeleted) {
  Folders f;
  std::filesystem::create_directories(f.cfg);
  std::filesystem::create_directories(f.vmp);
  // A lone brace is JSON that cannot be parsed, and the two files in the package folder below
  // cover an empty file and an unclosed array.
  for (const char* name : {"DVDirectory.cfg", "DVHotcity.cfg", "DVVersion.cfg", "DVHotMap.cfg"}) WriteAll(f.cfg + name, {'{'});
  WriteAll(f.vmp + "DVWifilog.cfg", {});
  WriteAll(f.vmp + "DVUserdat.cfg", {'['});
  CKVDCConfig c;
  ASSERT_EQ(1, f.Init(c));
  for (const char* name : {"DVDirectory.cfg", "DVHotcity.cfg", "DVHotMap.cfg"}) EXPECT_FALSE(std::filesystem::exists(f.cfg + name)) << name;
  EXPECT_FALSE(std::filesystem::exists(f.vmp + "DVWifilog.cfg"));
  EXPECT_FALSE(std::filesystem::exists(f.vmp + "DVUserdat.cfg"));  // rebuilt from no packages: nothing saved
  EXPECT_TRUE(c.m_version.m_strFolder.IsEmpty());                  // emptied: not saved again
  EXPECT_EQ(0, c.m_version.Save());
}

TEST(Config, DirectoryQueriesAndChineseNames) {
  Folders f;
  std::filesystem::create_directories(f.cfg);
  WriteCfg(f.cfg + "DVDirectory.cfg", Directory(SampleCities()));
  CKVDCDirectory d;
  ASSERT_EQ(1, d.Load(S(f.cfg)));
  ASSERT_EQ(2, d.m_arrRecords.GetSize());
  // This checks the fixture's own conversion in both directions, so that a wrong name in the next
  // lines points to the loader.
  EXPECT_EQ("广东省", fqtest::Utf8From936(fqtest::Cp936("广东省")));
  EXPECT_EQ(S("广东省"), d.m_arrRecords[0].m_strName);
  EXPECT_EQ(2, d.m_arrRecords[0].m_arrChildren.GetSize());  // the bad child is dropped alone
  EXPECT_EQ(S("深圳市"), d.FindCity(340)->m_strName);
  EXPECT_EQ(nullptr, d.FindCity(999));
  // The level decides which class of record answers, with a different switching point for each
  // kind: kind 1 changes from the province to its cities between 10 and 11, kind 16 between 9 and
  // 10, kind 256 between 13 and 14. Beijing, of class 0, therefore drops out together with the
  // province although the view still covers it. The ids are compared in order, and an unknown kind
  // such as 77 finds nothing.
  struct Case {
    uint32_t kind;
    uint16_t level;
    CVRect rect;
    std::vector<int> ids;
  } cases[] = {
      {1, 10, R(400, 600, 600, 400), {2}},          {1, 11, R(400, 600, 600, 400), {257, 340}},
      {1, 11, R(500, 600, 600, 400), {340}},        // touching br == left serves nothing
      {16, 5, R(0, 5000, 5000, 0), {}},             {16, 9, R(0, 5000, 5000, 0), {2, 131}},
      {16, 10, R(0, 5000, 5000, 0), {257, 340}},    {256, 13, R(0, 5000, 5000, 0), {2, 131}},
      {256, 14, R(0, 5000, 5000, 0), {257, 340}},   {256, 21, R(0, 5000, 5000, 0), {}},
      {77, 12, R(0, 5000, 5000, 0), {}},
  };
  for (const Case& c : cases) {
    CKVDCRecordPtrList out;
    int r = d.QueryCities(c.kind, c.level, &c.rect, out);
    std::vector<int> got;
    for (int i = 0; i < out.GetSize(); ++i) got.push_back(out[i]->m_nId);
    EXPECT_EQ(c.ids, got) << c.kind << "/" << c.level;
    // The return value only tells whether the list received a record.
    EXPECT_EQ(c.ids.empty() ? 0 : 1, r);
  }
  EXPECT_EQ(1, d.HasTraffic(12, R(0, 500, 500, 0)));
  // This view lies on Shenzhen, whose its is 0, and shares just the corner (500, 500) with
  // Guangzhou, whose its is 1. Touching is not enough here either.
  EXPECT_EQ(0, d.HasTraffic(12, R(500, 1000, 1000, 500)));
  EXPECT_EQ(1, d.HasSatellite(14, R(0, 500, 500, 0)));
  CKVDCRecordPtrList leaves;
  // Collecting from the province yields its two cities and not the province itself, which would
  // make three.
  d.m_arrRecords[0].CollectLeaves(&leaves);
  EXPECT_EQ(2, leaves.GetSize());
  CKVDBMission m;
  d.BuildMission(m);
  // The name carries no extension, because the mission derives ".cfg" from its kind when it forms
  // file names.
  EXPECT_EQ(2, m.m_nKind);
  EXPECT_EQ(S("DVDirectory"), m.m_strName);
}

TEST(Config, NameSearchAndItsCache) {
  Folders f;
  std::filesystem::create_directories(f.cfg);
  WriteCfg(f.cfg + "DVDirectory.cfg", Directory(SampleCities()));
  CKVDCDirectory d;
  ASSERT_EQ(1, d.Load(S(f.cfg)));
  // Only Shenzhen matches, by its Latin name "shenzhen"; its short form is "sz".
  CKVDCRecordList* r = d.SearchByName(S("sh"));
  ASSERT_EQ(1, r->GetSize());
  EXPECT_EQ(340, (*r)[0].m_nId);
  // The upper-case text gives the very same list, still with one record, so the hit is not added
  // twice. The list belongs to the directory: don't free it, and read it before the next search.
  EXPECT_EQ(r, d.SearchByName(S("SH")));
  EXPECT_EQ(1, r->GetSize());
  // The character also begins the name of Guangzhou, a child of the matching province.
  r = d.SearchByName(S("广"));
  ASSERT_EQ(1, r->GetSize());
  EXPECT_EQ(2, (*r)[0].m_nId);  // the province, not its cities
  EXPECT_EQ(2, (*r)[0].m_arrChildren.GetSize());
  r = d.SearchByName(S("bj"));
  ASSERT_EQ(1, r->GetSize());
  EXPECT_EQ(131, (*r)[0].m_nId);
  // An empty text returns the top-level records, not an empty list.
  r = d.SearchByName(CVString());
  EXPECT_EQ(2, r->GetSize());
  r = d.SearchByName(S("zz"));
  EXPECT_EQ(0, r->GetSize());
}

TEST(Config, DirectoryServerCopies) {
  Folders f;
  std::filesystem::create_directories(f.cfg);
  WriteCfg(f.cfg + "DVDirectory.cfg", Directory(SampleCities()));
  CKVDCDirectory d;
  ASSERT_EQ(1, d.Load(S(f.cfg)));
  EXPECT_EQ(1, d.UpdateFromServer());  // nothing to install
  // This copy parses but has format version 2 and no cities. It is refused without being deleted,
  // and the records already loaded stay in use.
  WriteCfg(f.cfg + "DVDirectory.cfg_svc", Directory(json::array(), 2));
  EXPECT_EQ(0, d.UpdateFromServer());
  EXPECT_TRUE(std::filesystem::exists(f.cfg + "DVDirectory.cfg_svc"));
  EXPECT_EQ(2, d.m_arrRecords.GetSize());
  // An accepted copy replaces the whole directory in memory as well as on disk: the two old
  // records are gone and only city 5 is left.
  WriteCfg(f.cfg + "DVDirectory.cfg_svc", Directory(json::array({City(5, "新", "xin", "x", 0, 0, 1, 1, 0)})));
  EXPECT_EQ(1, d.UpdateFromServer());
  EXPECT_FALSE(std::filesystem::exists(f.cfg + "DVDirectory.cfg_svc"));
  ASSERT_EQ(1, d.m_arrRecords.GetSize());
  EXPECT_EQ(5, d.m_arrRecords[0].m_nId);
  // Text that cannot be parsed is treated more harshly than a wrong format: the copy is deleted,
  // so it is not tried again.
  WriteAll(f.cfg + "DVDirectory.cfg_svc", {'x'});
  EXPECT_EQ(0, d.UpdateFromServer());
  EXPECT_FALSE(std::filesystem::exists(f.cfg + "DVDirectory.cfg_svc"));
  // A wrong format version fails the load; the file stays.
  WriteCfg(f.cfg + "DVHotcity.cfg", Directory(json::array(), 2));
  CKVDCHotcity h;
  EXPECT_EQ(0, h.Load(S(f.cfg)));
  EXPECT_TRUE(std::filesystem::exists(f.cfg + "DVHotcity.cfg"));
}

TEST(Config, VersionRecordAndServerAnswer) {
  Folders f;
  std::filesystem::create_directories(f.cfg);
  // The string under "note" is of the wrong type, and "itss" and "doms" are missing. All three
  // read as 0 without failing the load.
  WriteCfg(f.cfg + "DVVersion.cfg", json{{"d", 5}, {"c", 2}, {"h", 3}, {"maps", 4}, {"v_rsc", 9}, {"note", "x"}});
  CKVDCVersion v;
  ASSERT_EQ(1, v.Load(S(f.cfg)));
  EXPECT_EQ(5, v.m_local.d);
  EXPECT_EQ(0, v.m_local.note);
  EXPECT_EQ(9, v.m_server.v_rsc);
  // Saving writes all eight keys in a fixed order, whatever the loaded file held, so the bytes can
  // be compared exactly.
  ASSERT_EQ(1, v.Save());
  EXPECT_EQ(std::string("{\"d\":5,\"note\":0,\"maps\":4,\"itss\":0,\"doms\":0,\"c\":2,\"v_rsc\":9,\"h\":3}") + '\0',
            Text(ReadAll(f.cfg + "DVVersion.cfg")));
  // The date has a fraction to show that it is cut off and not rounded: 1419000000.7 is stored as
  // 1419000000. The pack version v_rsc is left out on purpose.
  json content{{"v_dat", 11}, {"v_msty", 12}, {"v_isty", 13}, {"v_ssty", 14}, {"v_date", 1419000000.7}, {"v_cdx", 15}, {"v_hot", 16}};
  // The second entry has only an id and must receive default values; the third has no id and must
  // be dropped, leaving two of three.
  json answer{{"result", {{"error", 0}}},
              {"content", content},
              {"extend", json::array({{{"cityid", 131}, {"ver", 4}, {"size", 100}}, {{"cityid", 2}}, {{"ver", 1}}})}};
  _kestu_vi::CVArray<CKVDCUserdatElement, CKVDCUserdatElement&> extend;
  std::string text = answer.dump();
  ASSERT_EQ(0, v.ParseServerAnswer(text.data(), static_cast<int>(text.size()), extend));
  EXPECT_EQ(16, v.m_server.h);
  // The 9 read from the file does not survive an answer without v_rsc.
  EXPECT_EQ(0, v.m_server.v_rsc);
  EXPECT_EQ(static_cast<int32_t>(1419000000u), v.m_server.date);
  ASSERT_EQ(2, extend.GetSize());
  EXPECT_EQ(4, extend[0].v);
  EXPECT_EQ(0, extend[1].v);  // defaults, not the previous entry's values
  EXPECT_EQ(-1, extend[1].s);
  json noHot = content;
  noHot.erase("v_hot");
  // Each of these answers is refused as a whole. The value 16 in m_server.h must remain from the
  // good answer, so nothing may be stored before the checks have passed.
  struct Bad {
    const char* what;
    json answer;
  } bad[] = {
      {"error 1", json{{"result", {{"error", 1}}}, {"content", content}}},
      {"no v_hot", json{{"result", {{"error", 0}}}, {"content", noHot}}},
      {"content array", json{{"result", {{"error", 0}}}, {"content", json::array()}}},
  };
  for (const Bad& b : bad) {
    std::string t = b.answer.dump();
    EXPECT_EQ(-1, v.ParseServerAnswer(t.data(), static_cast<int>(t.size()), extend)) << b.what;
    EXPECT_EQ(16, v.m_server.h) << b.what;
  }
  // A list of the wrong type does not spoil the answer: the call succeeds and the array keeps the
  // two entries of the earlier call.
  json objectExtend = answer;
  objectExtend["extend"] = json::object();
  std::string t = objectExtend.dump();
  ASSERT_EQ(0, v.ParseServerAnswer(t.data(), static_cast<int>(t.size()), extend));
  EXPECT_EQ(2, extend.GetSize());
  EXPECT_EQ(-1, v.ParseServerAnswer(nullptr, 0, extend));
}

TEST(Config, StyleCopiesInstalledOrRefused) {
  Folders f;
  std::filesystem::create_directories(f.sty);
  // The digest takes the first 32 bytes and covers everything from 64 on, and the type code sits
  // at 68 to 71. The shortest file that holds the whole code is therefore 72 bytes; 68 and 71
  // bytes have a matching digest but an incomplete code.
  struct Case {
    const char* what;
    Bytes copy;
    bool satellite;
    int result;
  } cases[] = {
      {"map style", fqtest::StyleFile(300, 102), false, 1},
      {"satellite 102", fqtest::StyleFile(300, 102), true, 1},
      {"satellite 103", fqtest::StyleFile(300, 103), true, 0},
      {"exactly 64 bytes", fqtest::StyleFile(64, 102), false, 0},
      {"68 bytes", fqtest::StyleFile(68, 102), false, 0},
      {"71 bytes", fqtest::StyleFile(71, 102), false, 0},
      {"72 bytes", fqtest::StyleFile(72, 102), false, 1},
      {"32 bytes", Bytes(32, 'a'), false, 0},
  };
  for (Case& c : cases) {
    CKVDCMapStyle map;
    CKVDCSatelliteStyle sat;
    // The cast gives both branches the base type, since the conditional operator finds no common
    // type for two sibling classes.
    CKVDCStyleFile& style = c.satellite ? static_cast<CKVDCStyleFile&>(sat) : map;
    style.SetFolder(S(f.sty));
    std::string installed = f.sty + (c.satellite ? "satellitestyle.sty" : "mapstyle.sty");
    // The old content shows whether a refused copy has touched the installed file.
    WriteAll(installed, {'o', 'l', 'd'});
    WriteAll(installed + "_svc", c.copy);
    EXPECT_EQ(c.result, style.UpdateFromServer()) << c.what;
    if (c.result) {
      EXPECT_EQ(c.copy, ReadAll(installed)) << c.what;
      EXPECT_FALSE(std::filesystem::exists(installed + "_svc"));
    } else {
      EXPECT_EQ(Bytes({'o', 'l', 'd'}), ReadAll(installed)) << c.what;
      EXPECT_TRUE(std::filesystem::exists(installed + "_svc")) << c.what;
    }
  }
  Bytes wrong = fqtest::StyleFile(300, 102);
  // Byte 100 lies inside the digested span, so the stored digest no longer matches after the flip.
  wrong[100] ^= 1;
  WriteAll(f.sty + "trafficstyle.sty_svc", wrong);
  CKVDCTrafficStyle traffic;
  traffic.SetFolder(S(f.sty));
  EXPECT_EQ(0, traffic.UpdateFromServer());
}

TEST(Config, ResourcePackChecksAndMissionVersions) {
  Folders f;
  std::filesystem::create_directories(f.sty);
  CKVDCResPack pack;
  pack.SetFolder(S(f.sty));
  std::string svc = f.sty + "ResPack.rs_svc";
  // The first two packs sit on either side of the sampling limit: 1048576 data bytes are digested
  // whole, one more byte switches to samples. A wrong format removes the copy, while a file of
  // just 46 bytes, a header without data, is refused and kept.
  struct Case {
    const char* what;
    Bytes copy;
    int result;
    bool kept;
  } cases[] = {
      {"whole", fqtest::PackFile(1048576, 3), 1, true},
      {"sampled", fqtest::PackFile(1048577, 3), 1, true},
      {"format 2", fqtest::PackFile(100, 3, 2), 0, false},
      {"46 bytes", Bytes(46, 1), 0, true},
  };
  for (Case& c : cases) {
    WriteAll(svc, c.copy);
    EXPECT_EQ(c.result, pack.VerifyServerCopy()) << c.what;
    EXPECT_EQ(c.kept, std::filesystem::exists(svc)) << c.what;
  }
  // A sampled digest only sees the samples: a byte outside them passes,
  // one inside fails and the copy goes.
  Bytes big = fqtest::PackFile(1048577, 3);
  // The samples of this 1048623-byte file start at 46, 524311 and 843823 and take 204800 bytes
  // each. Offset 300046 falls in the gap after the first one, which ends before 204846; offset 47
  // below falls inside it.
  big[46 + 300000] ^= 1;
  WriteAll(svc, big);
  EXPECT_EQ(1, pack.VerifyServerCopy());
  big[47] ^= 1;
  WriteAll(svc, big);
  EXPECT_EQ(0, pack.VerifyServerCopy());
  EXPECT_FALSE(std::filesystem::exists(svc));

  CKVDCVersion version;
  version.m_local.v_rsc = 4;
  version.m_server.v_rsc = 6;
  // Building a mission can move files, so the order of the following calls matters. The result is
  // cut from "&v=" up to "&fv=", which leaves the installed version and the wanted one.
  auto serv = [&] {
    CKVDBMission m;
    pack.BuildMission(m, version);
    EXPECT_EQ(14, m.m_nKind);
    std::string url = U8(m.m_strUrl);
    size_t v = url.find("&v=");
    return url.substr(v, url.find("&fv=") - v);
  };
  EXPECT_EQ("&v=0&serv=6", serv());  // no installed pack
  // One byte is enough for the pack to count as installed; the number sent as v is taken from
  // m_local, here 4.
  WriteAll(f.sty + "ResPack.rs", {1});
  WriteAll(f.sty + "ResPack.rs_seg", fqtest::PackFile(100, 5));
  EXPECT_EQ("&v=4&serv=5", serv());  // resumes the partial download's version
  // Nine zero bytes give no usable pack header, so the wanted version falls back to the server's
  // 6.
  WriteAll(f.sty + "ResPack.rs_seg", Bytes(9, 0));
  EXPECT_EQ("&v=4&serv=6", serv());
  WriteAll(f.sty + "ResPack.rs_svc", fqtest::PackFile(10, 8));
  EXPECT_EQ("&v=4&serv=8", serv());  // the copy became the partial download
  EXPECT_FALSE(std::filesystem::exists(svc));
  // Without an installed pack the request starts over with 0 and the server's 6, and the 8 used a
  // moment ago plays no part.
  std::filesystem::remove(f.sty + "ResPack.rs");
  EXPECT_EQ("&v=0&serv=6", serv());
}

TEST(Config, HeatMapListAndCoverage) {
  Folders f;
  std::filesystem::create_directories(f.cfg);
  json list{{"ver", 3}, {"cities", json::array({json{{"i", 0}, {"n", "上海"}, {"bl", 10}, {"bt", 20}, {"br", 20}, {"bb", 10}},
                                                   json{{"i", 5}, {"n", ""}, {"bl", 0}, {"bt", 1}, {"br", 1}, {"bb", 0}}})}};
  std::string utf8 = list.dump();
  CKVDCHotMap h;
  ASSERT_EQ(1, h.Load(S(f.cfg), nullptr, 0));  // no file yet
  // With an empty folder argument, the text handed to Load is saved in the folder held by this
  // member.
  h.m_strFolder = S(f.cfg);
  ASSERT_EQ(1, h.Load(CVString(), utf8.data(), static_cast<int>(utf8.size())));
  EXPECT_EQ(utf8, Text(ReadAll(f.cfg + "DVHotMap.cfg")));  // the bytes as handed over
  EXPECT_EQ(1, h.m_arrRecords.GetSize());                  // an empty name drops its city
  auto covers = [&](std::function<void(_kestu_vi::CVBundle&)> fill) {
    _kestu_vi::CVBundle b;
    fill(b);
    return h.Covers(b);
  };
  EXPECT_EQ(1, covers([](_kestu_vi::CVBundle&) {}));  // code 0 by default
  // The view begins at 20, exactly where the city's box ends, and so does not cover it. Code 9
  // belongs to no city in the list.
  EXPECT_EQ(0, covers([](_kestu_vi::CVBundle& b) {
              b.SetInt(S("code"), 9);
              b.SetInt(S("left"), 20);
              b.SetInt(S("right"), 30);
              b.SetInt(S("top"), 20);
              b.SetInt(S("bottom"), 10);
            }));
  // A matching name is enough even though the code is unknown and no rectangle is given.
  EXPECT_EQ(1, covers([](_kestu_vi::CVBundle& b) {
              b.SetInt(S("code"), 9);
              b.SetString(S("name"), S("上海"));
            }));
  EXPECT_EQ(0, covers([](_kestu_vi::CVBundle& b) {
              b.SetInt(S("code"), 9);
              b.SetString(S("name"), S(""));
            }));
  // The version is taken before the cities are checked, so the failed load leaves version 4 beside
  // the old records. The file is not rewritten, which is why the fresh object below reads version
  // 3.
  std::string objectCities = json{{"ver", 4}, {"cities", json::object()}}.dump();
  EXPECT_EQ(0, h.Load(CVString(), objectCities.data(), static_cast<int>(objectCities.size())));
  EXPECT_EQ(4, h.m_nVersion);
  EXPECT_EQ(1, h.m_arrRecords.GetSize());
  EXPECT_EQ(utf8, Text(ReadAll(f.cfg + "DVHotMap.cfg")));
  EXPECT_EQ(0, h.Load(CVString(), "{", 1));
  CKVDCHotMap fresh;
  ASSERT_EQ(1, fresh.Load(S(f.cfg), nullptr, 0));
  EXPECT_EQ(3, fresh.m_nVersion);
  EXPECT_EQ(S("上海"), fresh.m_arrRecords[0].n);
}

TEST(Config, EmptyTileImagesAreGuarded) {
  Folders f;
  CKVDCConfig c;
  ASSERT_EQ(1, f.Init(c));
  // Each image is filled with a single value, so a copy mixed from two images can be recognised.
  // The buffer comes from CVMem and is not freed by the test once a command has accepted it.
  auto image = [](int32_t n, uint8_t v) {
    auto* b = static_cast<unsigned char*>(_kestu_vi::CVMem::Allocate(static_cast<unsigned int>(n), __FILE__, __LINE__));
    memset(b, v, static_cast<size_t>(n));
    return CKVDCImageArg{b, n};
  };
  CKVDCImageArg none{nullptr, 0};
  EXPECT_EQ(0, c.Command(111, &none, nullptr));
  EXPECT_EQ(0, c.Command(115, nullptr, nullptr));
  CKVDCImageArg first = image(64, 1);
  ASSERT_EQ(1, c.Command(111, &first, nullptr));
  // The pointer is valid here, so the refusal rests on the zero length alone.
  CKVDCImageArg zero{first.bytes, 0};
  EXPECT_EQ(0, c.Command(111, &zero, nullptr));
  // A reader copies while the map control replaces the image.
  std::thread reader([&] {
    for (int i = 0; i < 2000; ++i) {
      unsigned char* b = nullptr;
      int32_t n = 0;
      // Copy hands out a separate buffer that the reader has to free, so it stays valid when the
      // image is replaced meanwhile.
      if (c.m_satelliteStyle.m_image.Copy(&b, &n)) {
        ASSERT_TRUE(n == 64 || n == 128);
        // First and last byte agree only if the length and the bytes come from the same image.
        ASSERT_TRUE(b[n - 1] == b[0]);
        _kestu_vi::CVMem::Deallocate(b);
      }
    }
  });
  // Odd rounds use 64 bytes and even rounds 128, so the size changes at each replacement.
  for (int i = 0; i < 200; ++i) {
    CKVDCImageArg next = image(i % 2 ? 64 : 128, static_cast<uint8_t>(i));
    c.Command(111, &next, nullptr);
  }
  // The thread refers to the config on this stack and must have ended before Clear and the end of
  // the test.
  reader.join();
  CKVDCImageArg heat = image(8, 2);
  EXPECT_EQ(1, c.Command(115, &heat, nullptr));
  EXPECT_EQ(1, c.m_hotMap.m_image.IsPresent());
  c.Clear();
  EXPECT_EQ(0, c.m_hotMap.m_image.IsPresent());
}
