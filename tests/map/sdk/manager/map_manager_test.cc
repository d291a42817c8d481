#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/src/app/map/core/AppMan.h"
#include "map/engine/dev/src/app/map/core/KMSDKUDID.h"
#include "map/engine/dev/src/app/map/core/systemConfigModel.h"
#include "map/engine/dev/src/app/map/data/storage/VCommonMemCache.h"
#include "map/engine/dev/src/vi/com/http/VHttpClient.h"
#include "map/engine/dev/src/vi/vos/vsi/ios/VNetworkDetect.h"
#include "map/sdk/src/KMKMapManager.h"
#include "tests/map/sdk/manager/manager_fixture.h"
#include "tests/support/test_server.h"

namespace {

namespace pf = platform::foundation;
using _kestu_vi::CVString;

std::string U8(const CVString& s) { return _kestu_vi::CVCMMap::UnicodeToUtf8String(s); }

class MapManagerTest : public fqtest::KitSandbox {
 protected:
  void TearDown() override {
    KMKNotifier::initDelegate();
    systemConfigModel::releaseInstance();
    KitSandbox::TearDown();
  }
  float StoredVersion() { return systemConfigModel::getInstance()->getStringValuebyKey("respackversion"); }
  std::string Net() {
    CVString net;
    CAppMan::GetInstance()->memCache()->GetString(CVString("net"), net);
    return U8(net);
  }
};

// What each start finds and what it must leave.
TEST_F(MapManagerTest, ResourcesInstalledWhenMissingOrOutOfDate) {
  struct Case {
    const char* what;
    bool packPresent;            // Documents/cfg/a/ResPack.rs before the start
    bool earlierStart;           // an earlier start installed this bundle
    const char* stored;          // "respackversion" before, nullptr for none
    std::optional<double> native;  // native scale (nullopt: the screen answers none)
    double scale;
    bool copies;
    const char* band;  // configuration folder
  };
  const Case cases[] = {
      {"first start", false, false, nullptr, 2.0, 2, true, "h/"},
      {"stored 1.0", true, true, "1.000000", 2.0, 2, false, "h/"},
      {"stored 1.0, no record of the bundle installed", true, false, "1.000000", 2.0, 2, true, "h/"},
      {"stored 0.5", true, true, "0.5", 2.0, 2, true, "h/"},
      {"stored 1.0, pack gone", false, true, "1.000000", 2.0, 2, true, "h/"},
      {"scale 1.0", false, false, nullptr, std::nullopt, 1, true, "l/"},
      {"native 1.0 is above 1.0", false, false, nullptr, 1.0, 1, true, "h/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Documents() + "cfg");
    std::filesystem::remove_all(Documents() + "kestuplist");
    systemConfigModel::releaseInstance();
    platform::ui::Screen::setScale(c.scale);
    platform::ui::Screen::setNativeScale(c.native);
    const std::string a = Documents() + "cfg/a/";
    if (c.earlierStart) {
      { KMKMapManager earlier; }
      std::filesystem::remove_all(Documents() + "cfg/h/");
      std::filesystem::remove_all(Documents() + "cfg/l/");
      for (const char* style : {"mapstyle.sty", "satellitestyle.sty", "trafficstyle.sty"})
        std::filesystem::remove(a + style);
    }
    std::filesystem::remove(a + "ResPack.rs");
    if (c.packPresent) Write(a + "ResPack.rs", "old pack");
    Write(a + "ResPack.rs_new", "merged");
    Write(a + "ResPack.rs_svc", "pending");
    if (c.stored) systemConfigModel::getInstance()->setStringValue_byKey(c.stored, "respackversion");
    { KMKMapManager manager; }
    EXPECT_TRUE(std::filesystem::is_directory(a));
    EXPECT_TRUE(std::filesystem::is_directory(Documents() + "cfg/" + c.band));
    EXPECT_FALSE(std::filesystem::exists(Documents() + "cfg/" + (std::string(c.band) == "h/" ? "l/" : "h/")));
    if (c.copies) {
      EXPECT_EQ("ResPack.rs", Read(a + "ResPack.rs"));
      for (const char* style : {"mapstyle.sty", "satellitestyle.sty", "trafficstyle.sty"})
        EXPECT_EQ(style, Read(a + style));
      EXPECT_FALSE(std::filesystem::exists(a + "ResPack.rs_new"));
      EXPECT_FALSE(std::filesystem::exists(a + "ResPack.rs_svc"));
      const std::string suffix = std::string(c.band) == "h/" ? "_Retina.cfg" : ".cfg";
      for (const char* config : {"DVDirectory", "DVHotcity", "DVVersion"})
        EXPECT_EQ(std::string(config) + suffix, Read(Documents() + "cfg/" + c.band + config + ".cfg"));
      EXPECT_FLOAT_EQ(1.0f, StoredVersion());
      EXPECT_EQ("<string>1.000000</string>",
                Read(systemConfigModel::getInstance()->path())->substr(
                    Read(systemConfigModel::getInstance()->path())->find("<string>"), 25));
    } else {
      EXPECT_EQ("old pack", Read(a + "ResPack.rs"));
      EXPECT_EQ("merged", Read(a + "ResPack.rs_new"));
      EXPECT_FALSE(std::filesystem::exists(a + "mapstyle.sty"));
    }
  }
}

TEST_F(MapManagerTest, BrokenInstallIsNotRecordedAndRepeats) {
  std::filesystem::remove(files() + "trafficstyle.sty");
  const std::string a = Documents() + "cfg/a/";
  { KMKMapManager manager; }
  EXPECT_EQ("ResPack.rs", Read(a + "ResPack.rs"));
  EXPECT_EQ("", Read(a + "trafficstyle.sty"));  // a missing source leaves an empty copy
  EXPECT_FLOAT_EQ(0.0f, StoredVersion());
  Write(files() + "trafficstyle.sty", "trafficstyle.sty");
  Write(a + "ResPack.rs", "changed");
  { KMKMapManager manager; }
  EXPECT_EQ("ResPack.rs", Read(a + "ResPack.rs"));
  EXPECT_EQ("trafficstyle.sty", Read(a + "trafficstyle.sty"));
  EXPECT_FLOAT_EQ(1.0f, StoredVersion());
}

// A program whose bundle changed installs it again at its next start; an
// unchanged one keeps what is installed (the pack a server merge changed).
TEST_F(MapManagerTest, AChangedBundleIsInstalledAgain) {
  const std::string a = Documents() + "cfg/a/";
  { KMKMapManager manager; }
  Write(a + "ResPack.rs", "merged pack");
  { KMKMapManager manager; }
  EXPECT_EQ("merged pack", Read(a + "ResPack.rs"));
  Write(files() + "mapstyle.sty", "mapstyle.sty of the next version");
  { KMKMapManager manager; }
  EXPECT_EQ("ResPack.rs", Read(a + "ResPack.rs"));
  EXPECT_EQ("mapstyle.sty of the next version", Read(a + "mapstyle.sty"));
  EXPECT_FLOAT_EQ(1.0f, StoredVersion());
  Write(a + "ResPack.rs", "merged pack");
  { KMKMapManager manager; }
  EXPECT_EQ("merged pack", Read(a + "ResPack.rs"));
}

TEST_F(MapManagerTest, CopyAnswersWhetherTheWholeSourceWasWritten) {
  const std::string from = sandbox_.root() + "/from", to = sandbox_.root() + "/to";
  Write(to, "earlier");
  EXPECT_FALSE(CAppMan::CopyFile(CVString(from.c_str()), CVString(to.c_str())));
  EXPECT_EQ("", Read(to));
  Write(from, std::string(70000, 'x'));
  EXPECT_TRUE(CAppMan::CopyFile(CVString(from.c_str()), CVString(to.c_str())));
  EXPECT_EQ(std::string(70000, 'x'), Read(to));
  Write(from, "");
  EXPECT_TRUE(CAppMan::CopyFile(CVString(from.c_str()), CVString(to.c_str())));
  EXPECT_FALSE(CAppMan::CopyFile(CVString(from.c_str()), CVString((sandbox_.root() + "/no/dir/x").c_str())));
  int level = CAppMan::kInstalledLevel;
  EXPECT_TRUE(CAppMan::InstallResources(&level));  // folders only
  EXPECT_TRUE(std::filesystem::is_directory(Documents() + "cfg/h/"));
  EXPECT_FALSE(std::filesystem::exists(Documents() + "cfg/a/ResPack.rs"));
}

TEST_F(MapManagerTest, PhoneInfoForTwoScreens) {
  struct Case {
    double width, height, scale, native;
    int screenX, screenY, dpi;
  };
  const Case cases[] = {
      {320, 568, 2, 2, 640, 1136, 407},  // 2.5 x 163 = 407.5
      {414, 736, 3, 3, 828, 1472, 570},  // doubled, not tripled; 3.5 x 163 = 570.5
      {320, 480, 1, 0, 320, 480, 163},   // no native scale: 1.0
  };
  pf::Settings::override("MAP_UDID_SEED_TEXT", pf::Value("abcdefghijklmnopqrstuvwxyza"));
  platform::device::DeviceProfile::update([](platform::device::DeviceProfile& p) {
    p.machine = "iPhone7,2";
    p.systemVersion = "9.3";
  });
  for (const Case& c : cases) {
    platform::ui::Screen::setBounds(platform::ui::Rect(0, 0, c.width, c.height));
    platform::ui::Screen::setScale(c.scale);
    if (c.native <= 0) platform::ui::Screen::setNativeScale(std::nullopt);
    _kestu_vi::CVBundle b = CAppMan::PhoneInfoBundle(CVString("0"));
    _kestu_vi::CVArray<CVString, CVString&> keys;
    b.GetKeys(keys);
    // The engine's bundle is a hash map: its keys, not their order.
    std::vector<std::string> names;
    for (int i = 0; i < keys.GetSize(); ++i) names.push_back(U8(keys[i]));
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"appid", "channel", "cpu", "cuid", "dpi_x", "dpi_y", "glr", "glv", "mb", "net",
                                        "os", "pcn", "resid", "screen_x", "screen_y", "sv"}),
              names);
    EXPECT_EQ(c.screenX, b.GetInt(CVString("screen_x")));
    EXPECT_EQ(c.screenY, b.GetInt(CVString("screen_y")));
    EXPECT_EQ(c.dpi, b.GetInt(CVString("dpi_x")));
    EXPECT_EQ(c.dpi, b.GetInt(CVString("dpi_y")));
    EXPECT_EQ("2.5.0", U8(*b.GetString(CVString("sv"))));
    EXPECT_EQ("faild", U8(*b.GetString(CVString("channel"))));
    EXPECT_EQ("iPhone7,2", U8(*b.GetString(CVString("mb"))));
    EXPECT_EQ("iphone9.3", U8(*b.GetString(CVString("os"))));
    EXPECT_EQ("com.example.maps", U8(*b.GetString(CVString("pcn"))));
    EXPECT_EQ(KMSDKUDID::KMSDKUDID_(), U8(*b.GetString(CVString("cuid"))));
    EXPECT_EQ(32u, U8(*b.GetString(CVString("cuid"))).size());
    EXPECT_EQ("-1", U8(*b.GetString(CVString("appid"))));
  }
}

// The default device, a phone of 320 x 568 points at scale 2 and native
// scale 2, puts its model, the screen of 640 x 1136 pixels and the density
// 407 (2.5 x 163) into the parameters of every map request.
TEST_F(MapManagerTest, TheDefaultPhonesFactsInTheRequestParameters) {
  platform::device::DeviceProfile::setCurrent(platform::device::DeviceProfile());
  platform::ui::Screen::useDeviceProfile();
  ASSERT_EQ(platform::ui::Rect(0, 0, 320, 568), platform::ui::Screen::bounds());
  KMKMapManager manager;
  ASSERT_TRUE(CAppMan::GetInstance()->memCache());
  CVString encoded, plain;
  CAppMan::GetInstance()->memCache()->GetURLParams(encoded, 1, 0);
  CAppMan::GetInstance()->memCache()->GetURLParams(plain, 0, 0);
  EXPECT_EQ(0u, U8(encoded).find("&mb=iPhone6%2C1&os=iphone9.3&")) << U8(encoded);
  EXPECT_NE(std::string::npos,
            U8(encoded).find("&appid=-1&duid=&screen=%28640%2C1136%29&dpi=%28407%2C407%29&ver=1&ctm="))
      << U8(encoded);
  EXPECT_NE(std::string::npos, U8(plain).find("&duid=&ver=1&screen=(640,1136)&dpi=(407,407)&ctm=")) << U8(plain);
}

TEST_F(MapManagerTest, NetworkKindFollowsReachability) {
  using platform::device::NetworkType;
  // The kind the device is on at start, before any change.
  for (auto [type, net] : {std::pair{NetworkType::cellular, "2"}, {NetworkType::none, "0"}, {NetworkType::wifi, "1"}}) {
    platform::device::DeviceProfile::setNetworkType(type);
    pf::RunLoop::main().runUntilIdle();
    KMKMapManager started;
    EXPECT_EQ(net, Net()) << net;
    CVString params;
    CAppMan::GetInstance()->memCache()->GetURLParams(params, 1, 0);
    EXPECT_NE(std::string::npos, U8(params).find(std::string("&net=") + net + "&")) << U8(params);
  }
  KMKMapManager manager;
  ASSERT_TRUE(CAppMan::GetInstance()->memCache());
  EXPECT_EQ("1", Net());  // the profile is on Wi-Fi
  struct Step {
    NetworkType type;
    const char* net;
  };
  for (const Step& s : {Step{NetworkType::cellular, "2"}, Step{NetworkType::wifi, "1"}, Step{NetworkType::none, "0"},
                        Step{NetworkType::cellular, "2"}}) {
    platform::device::DeviceProfile::setNetworkType(s.type);
    pf::RunLoop::main().runUntilIdle();
    EXPECT_EQ(s.net, Net());
    CVString params;
    CAppMan::GetInstance()->memCache()->GetURLParams(params, 1, 0);
    EXPECT_NE(std::string::npos, U8(params).find(std::string("&net=") + s.net + "&"));
  }
  // Posted on the kit's centre only.
  int onDefault = 0;
  auto o = pf::NotificationCenter::defaultCenter()->addObserverForName(
      KMKNetworkReachabilityChangedNotification, nullptr, [&](const pf::Notification&) { ++onDefault; });
  platform::device::DeviceProfile::setNetworkType(NetworkType::wifi);
  pf::RunLoop::main().runUntilIdle();
  EXPECT_EQ(0, onDefault);
  EXPECT_EQ("1", Net());
  pf::NotificationCenter::defaultCenter()->removeObserver(o);
}

struct Recorder : KMKGeneralDelegate {
  std::vector<int> states;
  void onGetNetworkState(int code) override { states.push_back(code); }
};

TEST_F(MapManagerTest, StartRelaysNetworkFailuresAndStopEndsIt) {
  auto app = std::make_shared<Recorder>();
  auto installed = std::make_shared<Recorder>();
  KMKMapManager manager;
  ASSERT_TRUE(manager.start_generalDelegate("", app));  // the text is not examined
  EXPECT_EQ(app, manager.generalDelegate().lock());
  EXPECT_TRUE(_kestu_vi::CVHttpClient::IsGlobalInit());
  KMKNotifier::setGeneralDelegate(installed);
  for (unsigned l : {0u, 2u, 3u, 5u, 11u, 101u, 404u}) _kestu_vi::CVMsg::PostMessage(2000, 1, l, nullptr);
  pf::RunLoop::main().runUntilIdle();
  EXPECT_EQ((std::vector<int>{2, 2, 2, 2}), installed->states);
  EXPECT_TRUE(app->states.empty());  // the manager's delegate is not the relay's
  EXPECT_TRUE(manager.stop());
  EXPECT_TRUE(manager.stop());
  EXPECT_FALSE(_kestu_vi::CVHttpClient::IsGlobalInit());
  _kestu_vi::CVMsg::PostMessage(2000, 1, 404, nullptr);
  pf::RunLoop::main().runUntilIdle();
  EXPECT_EQ(4u, installed->states.size());
}

// The connectivity check goes through the proxy query with the common
// request parameters after "/rchksdk.dat?".
TEST_F(MapManagerTest, TheNetworkCheckCarriesTheRequestParameters) {
  fqtest::TestServer server;
  pf::Settings::override("MAP_CLIENT_HOST", pf::Value(server.baseURL()));
  std::atomic<int> checks{0};
  const std::string answer = R"({"result":{"err_no":0}})";
  server.on("/", [&](const fqtest::RecordedRequest&) {
    ++checks;
    auto reply = fqtest::Reply::json(answer);
    reply.status = 206;
    reply.header("Content-Range", "bytes 0-" + std::to_string(answer.size() - 1) + "/" + std::to_string(answer.size()));
    return reply;
  });
  KMKMapManager manager;
  ASSERT_TRUE(manager.start_generalDelegate("", std::make_shared<Recorder>()));
  auto* detector = CAppMan::GetInstance()->networkDetector();
  ASSERT_TRUE(detector);
  CVString params;
  CAppMan::GetInstance()->memCache()->GetURLParams(params, 1, 0);
  std::string expected = server.baseURL() + "/rchksdk.dat?" + U8(params);
  expected = expected.substr(0, expected.find("&ctm="));  // the time moves on
  ASSERT_GT(expected.size(), server.baseURL().size() + 20);
  ASSERT_EQ(1, detector->StartDetect());
  for (int waited = 0; checks.load() == 0 && waited < 8000; waited += 10) pf::RunLoop::main().runFor(10);
  ASSERT_GT(checks.load(), 0);
  std::string url = server.lastRequest("/").queryParam("url");
  EXPECT_EQ(0u, url.find(expected)) << url;
  EXPECT_NE(std::string::npos, url.find("&ctm=")) << url;
  EXPECT_TRUE(manager.stop());
  pf::Settings::removeOverride("MAP_CLIENT_HOST");
}

TEST_F(MapManagerTest, EncodedFormKeepsEveryPairWhole) {
  pf::Value d = pf::Value::dict({{"q", "a&b=c+d"}, {"名", "地 图"}, {"safe", "A-z_0.9~"}});
  EXPECT_EQ("q=a%26b%3Dc%2Bd&%E5%90%8D=%E5%9C%B0%20%E5%9B%BE&safe=A-z_0.9~", KMKMapManager::encodeDictionary(d));
  EXPECT_EQ("", KMKMapManager::encodeDictionary(pf::Value::dictionary()));
}

}  // namespace
