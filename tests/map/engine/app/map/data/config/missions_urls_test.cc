// Download missions and their queue on real files, and every map data
// request with and without the common-parameter component.
#include <gtest/gtest.h>

#include <string>

#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/src/app/map/data/ImageQuality.h"
#include "map/engine/dev/src/app/map/data/config/DataUrlBuilder.h"
#include "map/engine/dev/src/app/map/data/config/VDBMission.h"
#include "map/engine/dev/src/app/map/data/storage/VCommonMemCache.h"
#include "platform/foundation/settings.h"
#include "tests/map/engine/app/map/data/config/config_fixture.h"

using namespace _kestu_framework;
using fqtest::ReadAll;
using fqtest::S;
using fqtest::TempFolder;
using fqtest::U8;
using platform::foundation::Settings;
using platform::foundation::Value;

namespace {

// The default address "u" is a prefix of the addresses in the queue test, which helps to show that
// only whole addresses match.
CKVDBMission Mission(int kind, const char* name, const char* url = "u") {
  CKVDBMission m;
  m.m_nKind = kind;
  m.m_strName = name;
  m.m_strUrl = url;
  return m;
}

}  // namespace

TEST(Missions, FileNamesPerKind) {
  TempFolder dir;
  // The kind alone selects the extension. A null entry stands for a kind without a file, for which
  // appending, measuring and removing all return 0.
  struct Case {
    int kind;
    const char* ext;
  } cases[] = {{2, ".cfg"}, {3, ".cfg"}, {18, ".cfg"}, {4, ".sty"}, {6, ".sty"}, {19, ".sty"},
               {8, ".dat"}, {25, ".dat"}, {14, ".rs"},  {7, nullptr}, {1, nullptr}};
  for (const Case& c : cases) {
    CKVDBMission m = Mission(c.kind, "131");
    // The last argument marks the final piece. With 0 the bytes are collected in the "_seg" file.
    int ok = m.AppendSegment(dir.cv(), "ab", 2, 0);
    EXPECT_EQ(c.ext ? 1 : 0, ok) << c.kind;
    EXPECT_EQ(c.ext ? 1 : 0, m.GetSegmentSize(dir.cv())) << c.kind;
    if (!c.ext) {
      EXPECT_EQ(0, m.RemoveSegment(dir.cv()));
      continue;
    }
    EXPECT_EQ(2u, m.m_nDoneBytes);
    // The final piece is appended first, then the segment is renamed to "_svc", so the copy holds
    // both pieces, "abcd", and no segment is left.
    ASSERT_EQ(1, m.AppendSegment(dir.cv(), "cd", 2, 1)) << c.kind;
    std::string svc = dir / (std::string("131") + c.ext + "_svc");
    EXPECT_EQ("abcd", fqtest::Text(ReadAll(svc))) << c.kind;
    EXPECT_FALSE(std::filesystem::exists(dir / (std::string("131") + c.ext + "_seg")));
    // Several kinds share an extension, such as 2 and 3 with ".cfg", so the copy has to go before
    // the next kind uses the same name.
    std::filesystem::remove(svc);
  }
}

TEST(Missions, SegmentsRenameAndStay) {
  TempFolder dir;
  CKVDBMission m = Mission(25, "131");
  // The 77 is a marker: measuring a segment that does not exist returns 0 and must leave the count
  // as it was.
  m.m_nDoneBytes = 77;
  EXPECT_EQ(0, m.GetSegmentSize(dir.cv()));
  EXPECT_EQ(77u, m.m_nDoneBytes);
  // An empty piece that is not the last one succeeds without creating a file.
  EXPECT_EQ(1, m.AppendSegment(dir.cv(), nullptr, 0, 0));
  EXPECT_FALSE(std::filesystem::exists(dir / "131.dat_seg"));
  fqtest::WriteAll(dir / "131.dat_svc", {'o', 'l', 'd'});
  m.AppendSegment(dir.cv(), "new", 3, 0);
  EXPECT_EQ(1, m.AppendSegment(dir.cv(), nullptr, 0, 1));  // renames the segment over the old copy
  EXPECT_EQ("new", fqtest::Text(ReadAll(dir / "131.dat_svc")));
  // After the rename, appending starts a new segment, which can be removed again without touching
  // the finished copy.
  m.AppendSegment(dir.cv(), "x", 1, 0);
  EXPECT_EQ(1, m.RemoveSegment(dir.cv()));
  EXPECT_FALSE(std::filesystem::exists(dir / "131.dat_seg"));
  // Without a name or a folder no path can be formed, and appending fails.
  EXPECT_EQ(0, Mission(25, "").AppendSegment(dir.cv(), "x", 1, 0));
  EXPECT_EQ(0, m.AppendSegment(CVString(), "x", 1, 0));
}

TEST(Missions, QueueOrderHeldKindAndRemovals) {
  CKVDBMissionQueue q;
  q.Add(Mission(8, "a", "ua"));
  q.Add(Mission(8, "b", "ub"));
  q.Add(Mission(14, "ResPack", "ur"));
  // The directory is added last but at the front, so it is the first to come out.
  q.AddFront(Mission(2, "DVDirectory", "ud"));
  // Missions of the held kind stay in the queue and are passed over: the pack, added after both
  // packages, is handed out before them.
  q.SetHeldKind(8);
  CKVDBMission out;
  ASSERT_EQ(1, q.PopNext(out));
  EXPECT_EQ(S("DVDirectory"), out.m_strName);
  ASSERT_EQ(1, q.PopNext(out));
  EXPECT_EQ(14, out.m_nKind);
  // Only held missions are left, so nothing is returned although the count is still 2. A caller
  // must not take a 0 from PopNext for an empty queue.
  EXPECT_EQ(0, q.PopNext(out));
  EXPECT_EQ(2, q.GetCount());
  EXPECT_EQ(1, q.ContainsUrl(S("ub")));
  EXPECT_EQ(0, q.ContainsUrl(S("u")));
  // Name and kind must both match. The second call finds nothing and returns 0.
  EXPECT_EQ(1, q.Remove(S("a"), 8));
  EXPECT_EQ(0, q.Remove(S("a"), 8));
  EXPECT_EQ(1, q.RemoveKind(8));
  EXPECT_EQ(0, q.RemoveKind(8));
  _kestu_vi::CVArray<CKVDBMission, CKVDBMission&> none;
  // Adding an empty list reports 0.
  EXPECT_EQ(0, q.AddAll(none));
  q.Clear();
  q.Add(Mission(8, "c"));
  EXPECT_EQ(1, q.PopNext(out));  // Clear drops the held kind
  EXPECT_FALSE(Mission(-1, "x").IsValid());
  EXPECT_TRUE(Mission(3, "x").IsValid());
}

// The hosts, the image quality and the component registry are global to the process, so they are
// set before each test and put back after it.
class DataUrls : public ::testing::Test {
 protected:
  void SetUp() override {
    // This host ends in a slash and the others do not; the addresses expected below have exactly
    // one slash after the host in both forms.
    Settings::override("MAP_DATA_HOST", Value(std::string("http://data.test:81/")));
    Settings::override("MAP_TRAFFIC_HOST", Value(std::string("http://its.test:8003")));
    Settings::override("MAP_SATELLITE_HOST", Value(std::string("https://sat.test")));
    Settings::override("MAP_HEATMAP_HOST", Value(std::string("http://heat.test")));
    Settings::override("MAP_PROXY_HOST", Value(std::string("http://proxy.test")));
    // Starting the registry anew keeps the common parameters out of the addresses until a test
    // registers the component.
    _kestu_vi::CVComRegistry::Init();
  }
  void TearDown() override {
    for (const char* k : {"MAP_DATA_HOST", "MAP_TRAFFIC_HOST", "MAP_SATELLITE_HOST", "MAP_HEATMAP_HOST", "MAP_PROXY_HOST"})
      Settings::removeOverride(k);
    // The tests change the quality for each case, so the value 1 is restored for whatever runs
    // next.
    SetImageQuality(1);
    _kestu_vi::CVComRegistry::Init();
  }
};

TEST_F(DataUrls, EveryRequest) {
  // Quality 1 selects "low" and 2 selects "high" for versions, city lists and map data, while
  // styles and the pack use "high" even at quality 1. An empty optional value drops its parameter,
  // as in the version request without cities. A missing required one fails the call: the unit's v,
  // the city's c or a traffic city of -1.
  struct Case {
    const char* name;
    int quality;
    // The lambdas capture nothing, so they convert to plain function pointers and fit into the
    // table.
    int (*build)(CDataUrlBuilder&, CVString&);
    const char* url;  // null: fails
    bool common;      // ends with the common parameters
  } cases[] = {
      {"version", 1, [](CDataUrlBuilder& b, CVString& o) { return b.GetVersionUrl(o, S(""), S("")); }, "http://data.test:81/low/?qt=vVer&p=map", true},
      {"version cities", 2, [](CDataUrlBuilder& b, CVString& o) { return b.GetVersionUrl(o, S("1,131"), S("3,4")); }, "http://data.test:81/high/?qt=vVer&c=1,131&v=3,4&p=map", true},
      {"city index", 1, [](CDataUrlBuilder& b, CVString& o) { return b.GetCityIndexUrl(o, S("7")); }, "http://data.test:81/low/?qt=vFile&c=cityidx&v=7&fv=1", true},
      {"hot city", 1, [](CDataUrlBuilder& b, CVString& o) { return b.GetHotCityUrl(o, S("")); }, "http://data.test:81/low/?qt=vFile&c=hotcity&fv=1", true},
      {"map style", 1, [](CDataUrlBuilder& b, CVString& o) { return b.GetMapStyleUrl(o, S("")); }, "http://data.test:81/high/?qt=vFile&c=mstyle&fv=102", true},
      {"res pack", 1, [](CDataUrlBuilder& b, CVString& o) { return b.GetResPackUrl(o, S("0"), S("5")); }, "http://data.test:81/high/?qt=vFile&c=rsc&v=0&serv=5&fv=1", true},
      {"traffic style", 3, [](CDataUrlBuilder& b, CVString& o) { return b.GetTrafficStyleUrl(o, S("")); }, "http://data.test:81/high/?qt=vFile&c=istyle&fv=103", true},
      {"satellite style", 1, [](CDataUrlBuilder& b, CVString& o) { return b.GetSatelliteStyleUrl(o, S("")); }, "http://data.test:81/high/?qt=vFile&c=sstyle&fv=102", true},
      {"unit", 1, [](CDataUrlBuilder& b, CVString& o) { return b.GetUnitUrl(o, S("a,b"), S("9")); }, "http://data.test:81/low/?qt=vUnit&c=a,b&v=9&fv=1000", true},
      {"unit without v", 1, [](CDataUrlBuilder& b, CVString& o) { return b.GetUnitUrl(o, S("a"), S("")); }, nullptr, false},
      {"city", 2, [](CDataUrlBuilder& b, CVString& o) { return b.GetCityUrl(o, S("131"), S("0")); }, "http://data.test:81/high/?qt=vCity&c=131&v=0&fv=1000", true},
      {"city without c", 2, [](CDataUrlBuilder& b, CVString& o) { return b.GetCityUrl(o, S(""), S("0")); }, nullptr, false},
      {"traffic event", 1, [](CDataUrlBuilder& b, CVString& o) { return b.GetTrafficEventUrl(o, 131, S("12")); }, "http://its.test:8003/its.php?qt=etra&c=131&time=12", true},
      {"traffic event -1", 1, [](CDataUrlBuilder& b, CVString& o) { return b.GetTrafficEventUrl(o, -1, S("")); }, nullptr, false},
      {"traffic", 1, [](CDataUrlBuilder& b, CVString& o) { return b.GetTrafficUrl(o, S("1_2"), S("12")); }, "http://its.test:8003/its.php?qt=vtra&idv=1_2&fv=12&stv=4", true},
      {"geo traffic", 1, [](CDataUrlBuilder& b, CVString& o) { return b.GetGeoTrafficUrl(o, 131, 12, 0); }, "http://its.test:8003/its.php?qt=geovtra&city=131&fv=12&gv=0&stv=4", true},
      {"history", 1, [](CDataUrlBuilder& b, CVString& o) { return b.GetHistoryTrafficUrl(3, 17, o, S("x"), S("12")); }, "http://its.test:8003/its.php?qt=hisvtra&fv=12&week=3&hour=17&idv=x&stv=4", false},
  };
  // The pass without the component has to come first, as nothing unregisters it between the
  // passes.
  for (bool withCache : {false, true}) {
    if (withCache)
      _kestu_vi::CVComRegistry::RegisterComponent(S(KESTU_COMMONMEMCACHE_INSTANCE), CreateCommonMemCacheInstance);
    for (const Case& c : cases) {
      SetImageQuality(c.quality);
      CDataUrlBuilder b;
      CVString out;
      int ok = c.build(b, out);
      ASSERT_EQ(c.url ? 1 : 0, ok) << c.name;
      if (!c.url) continue;
      std::string got = U8(out);
      std::string want = c.url;
      // The common parameters carry values that vary, so only their start, "&mb=", and the
      // presence of "&ctm=" are checked.
      if (withCache && c.common) {
        EXPECT_EQ(want + "&mb=", got.substr(0, want.size() + 4)) << c.name;
        EXPECT_NE(std::string::npos, got.find("&ctm=")) << c.name;
      } else {
        // The history request must match exactly in both passes, since it is sent without the
        // common parameters.
        EXPECT_EQ(want, got) << c.name;
      }
    }
  }
}

TEST_F(DataUrls, ImagesGoThroughTheProxyAsOneParameter) {
  // Levels are capped before they enter the address: satellite 20 becomes 19 and heat map 19
  // becomes 17, while 12 stays as it is. Quality 1 asks for "rawsate"; 2 and the out-of-range 7
  // ask for "rawsateH".
  struct Case {
    int quality, level;
    bool satellite;
    const char* inner;
  } cases[] = {
      {1, 20, true, "https://sat.test/?type=rawsate&l=19&c=1_2,3_4"},
      {2, 12, true, "https://sat.test/?type=rawsateH&l=12&c=1_2,3_4"},
      {7, 12, true, "https://sat.test/?type=rawsateH&l=12&c=1_2,3_4"},
      {1, 19, false, "http://heat.test/heatmap/client?qt=heatmap&l=17&type=2&c=1_2,3_4"},
  };
  _kestu_vi::CVComRegistry::RegisterComponent(S(KESTU_COMMONMEMCACHE_INSTANCE), CreateCommonMemCacheInstance);
  for (const Case& c : cases) {
    SetImageQuality(c.quality);
    CDataUrlBuilder b;
    CVString out;
    ASSERT_EQ(1, c.satellite ? b.GetSatelliteUrl(out, c.level, S("1_2,3_4")) : b.GetHeatmapUrl(out, c.level, S("1_2,3_4"), 2));
    std::string got = U8(out);
    const std::string prefix = "http://proxy.test/?qt=rg&mmproxyver=1&url=";
    ASSERT_EQ(prefix, got.substr(0, prefix.size()));
    std::string rest = got.substr(prefix.size());
    // The whole inner address is encoded, including its own separators. A bare '&' would end the
    // url parameter early, and the proxy would take the rest as parameters of its own.
    EXPECT_EQ(std::string::npos, rest.find('&')) << rest;
    // The comparison stops at the length of the expected inner address because the common
    // parameters follow it. They must be encoded too, so "&ctm=" shows up as "%26ctm%3D".
    EXPECT_EQ(U8(_kestu_vi::CVCMMap::UrlEncode(S(c.inner))), rest.substr(0, U8(_kestu_vi::CVCMMap::UrlEncode(S(c.inner))).size()));
    EXPECT_NE(std::string::npos, rest.find("%26ctm%3D"));
  }
}

TEST_F(DataUrls, MissingHostsFail) {
  Settings::override("MAP_DATA_HOST", Value(std::string("")));
  Settings::override("MAP_PROXY_HOST", Value(std::string("")));
  CDataUrlBuilder b;
  CVString out;
  EXPECT_EQ(0, b.GetVersionUrl(out, S(""), S("")));
  EXPECT_EQ(0, b.GetMapStyleUrl(out, S("")));
  // The satellite host is still set here; the request fails because images can only be fetched
  // through the proxy.
  EXPECT_EQ(0, b.GetSatelliteUrl(out, 10, S("1_1")));
  // The traffic host is untouched, so this request succeeds even with both values empty.
  EXPECT_EQ(1, b.GetTrafficUrl(out, S(""), S("")));
}
