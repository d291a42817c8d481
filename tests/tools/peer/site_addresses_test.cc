// The embedded default reaches nothing but the peer: the site's pictures
// come from the peer's own siteHost listener (drawn pictures, not flat
// fills), and every address that the peer's fixtures and the resources name
// is loopback or one that the program never loads (each listed with why).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/settings.h"
#include "platform/network/memory_loader.h"
#include "platform/ui/image.h"
#include "tests/support/http_get.h"
#include "tools/peer/account_module.h"
#include "tools/peer/peer.h"
#include "tools/peer/peer_settings.h"

namespace {

namespace fs = std::filesystem;
namespace pf = platform::foundation;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SitePictures, ServedByThePeersOwnListenerAndDrawn) {
  fqpeer::Peer peer;
  std::string error;
  ASSERT_TRUE(peer.start(&error)) << error;
  const auto settings = peer.settings();
  ASSERT_EQ(settings.count("siteHost"), 1u);
  fqpeer::pointSettingsAtPeer(peer);
  EXPECT_EQ(pf::Settings::stringForKey("siteHost"), settings.at("siteHost"));
  EXPECT_TRUE(platform::network::isLoopbackHostName(
      pf::Settings::stringForKey("siteHost").substr(7, pf::Settings::stringForKey("siteHost").rfind(':') - 7)));
  struct Case {
    std::string path;
    bool picture;
  } cases[] = {{"/fernquill/file/showImage/fileid/3", true},   {"/fernquill/file/showImage/fileid/7", true},
               {"/fernquill/file/showImage/fileid/11", true},  {"/fernquill/file/showImage/fileid/987654", true},
               {"/fernquill/file/showImage/fileid/0", false},  {"/fernquill/file/showImage/fileid/x", false},
               {"/fernquill/file/showImage/fileid/", false},   {"/", false}};
  std::set<std::string> bodies;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CURLcode rc;
    const std::string body = fqtest::HttpGet(peer.url("siteHost", c.path), &rc);
    ASSERT_EQ(rc, CURLE_OK);
    auto image = platform::ui::Image::fromData(body);
    if (!c.picture) {
      EXPECT_FALSE(image);
      continue;
    }
    ASSERT_TRUE(image);
    EXPECT_GE(image->pixelWidth(), 48);
    // Drawn: many colours, none of them covering most of the picture.
    std::map<uint32_t, int> colours;
    for (int y = 0; y < image->pixelHeight(); ++y)
      for (int x = 0; x < image->pixelWidth(); ++x) ++colours[image->pixelAt(x, y)];
    int most = 0;
    for (const auto& [colour, n] : colours) most = std::max(most, n);
    EXPECT_GT(colours.size(), 100u);
    EXPECT_LT(most, image->pixelWidth() * image->pixelHeight() / 3);
    bodies.insert(body);
  }
  EXPECT_EQ(bodies.size(), 4u);  // the user, the store icon, the first of the ranks, anyone else
}

// The questionnaires' pictures (in briefs, questions and choices) are named
// at the peer's service host and come from it, each a picture of the shape
// its page gives it (a 1-pixel fill stretched to a page's width leaves a
// blank as tall as it is wide), and no two questionnaires show the same one.
TEST(MarkPagePictures, NamedAtThePeersServiceHostServedAndOfTheirShape) {
  fqpeer::Peer peer;
  std::string error;
  ASSERT_TRUE(peer.start(&error)) << error;
  static const std::regex img(R"(<img src='([^']+)' width='(\d+)' height='(\d+)')");
  static const std::regex anyImg(R"(<img\b)");
  std::map<std::string, long> pictureOf;  // address -> questionnaire
  CURLcode rc;
  const std::string session = "KSUSS=" + peer.module<fqpeer::AccountModule>("account")->sessionForTesting("1");
  const nlohmann::json list = nlohmann::json::parse(
      fqtest::HttpGet(peer.url("FERNQUILL_MARK_HOST", "/mark/app/getList?wendrel_uid=1"), &rc, 5000, session));
  for (const nlohmann::json& task : list["result"]["list"]) {
    const long mark = task.value("mark_id", 0L);
    const std::string page = fqtest::HttpGet(
        peer.url("FERNQUILL_MARK_HOST", "/mark/app/getPage?wendrel_uid=1&mark_id=" + std::to_string(mark)), &rc, 5000,
        session);
    ASSERT_EQ(rc, CURLE_OK);
    const std::string text = nlohmann::json::parse(page).dump();  // every HTML text of the page
    EXPECT_EQ(text.find("{{"), std::string::npos) << text;
    const std::string html = nlohmann::json::parse(page)["result"].dump();
    size_t images = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), anyImg); it != std::sregex_iterator(); ++it) ++images;
    size_t checked = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), img); it != std::sregex_iterator(); ++it, ++checked) {
      const std::string url = (*it)[1].str();
      SCOPED_TRACE(url);
      EXPECT_EQ(url.rfind(peer.url("FERNQUILL_HOST", "/files/"), 0), 0u);
      auto [at, fresh] = pictureOf.emplace(url, mark);
      EXPECT_TRUE(fresh || at->second == mark) << "also in " << at->second;
      auto image = platform::ui::Image::fromData(fqtest::HttpGet(url, &rc));
      ASSERT_EQ(rc, CURLE_OK);
      ASSERT_TRUE(image);
      const long w = std::stol((*it)[2].str()), h = std::stol((*it)[3].str());
      EXPECT_EQ(image->pixelWidth() * h, image->pixelHeight() * w) << image->pixelWidth() << "x" << image->pixelHeight();
      EXPECT_GE(image->pixelWidth(), 100);
    }
    EXPECT_EQ(checked, images) << "every picture with its address, width and height: " << html;
  }
  EXPECT_GE(pictureOf.size(), 4u);
}

// Addresses in the text files under a folder: scheme://host, and the hosts
// of protocol-relative src/href attributes.
std::map<std::string, std::string> addressesUnder(const fs::path& root) {
  static const std::regex absolute(R"(\b(https?|wss?|ftp)://(\[[0-9a-fA-F:]+\]|[^/:"'\s<>\\)?#]*))");
  static const std::regex relative(R"((src|href)\s*=\s*["']//([^/"'\s]+))");
  std::map<std::string, std::string> out;  // host -> first file naming it
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const std::string ext = e.path().extension().string();
    if (ext != ".json" && ext != ".html" && ext != ".htm" && ext != ".js" && ext != ".css" && ext != ".plist" &&
        ext != ".xml" && ext != ".txt" && ext != ".strings")
      continue;
    const std::string text = readFile(e.path());
    for (const std::regex* re : {&absolute, &relative})
      for (std::sregex_iterator it(text.begin(), text.end(), *re), end; it != end; ++it)
        out.emplace((*it)[2].str(), fs::relative(e.path(), root).string());
  }
  return out;
}

TEST(EmbeddedDefault, EveryAddressIsLoopbackOrNeverLoaded) {
  // Hosts that are named but never loaded by the program.
  const std::map<std::string, std::string> neverLoaded = {
      {"www.apple.com", "the property lists' document type; the reader does not fetch it"},
      {"example.com", "a link in a marking page's text: opened outside the program (Application::openURL)"},
      {"map.example.com", "a place's detail_url in search answers: kept in the result, not loaded"},
      {"{{FERNQUILL_HOST}}", "replaced by the peer's own address when served"},
  };
  for (const char* folder : {"tools/peer/data", "resources"}) {
    for (const auto& [host, file] : addressesUnder(fs::path(FQ_SOURCE_ROOT) / folder)) {
      SCOPED_TRACE(std::string(folder) + "/" + file + ": " + host);
      std::string bare = host;
      if (bare.size() > 2 && bare.front() == '[') bare = bare.substr(1, bare.size() - 2);
      if (platform::network::isLoopbackHostName(bare)) continue;
      if (bare.rfind("${", 0) == 0 || bare.rfind("{{", 0) == 0) continue;  // a setting filled in at run time
      EXPECT_EQ(neverLoaded.count(host), 1u) << "an address off loopback that the embedded default may load";
    }
  }
}

TEST(EmbeddedDefault, EveryHostSettingIsThePeersOrNeverConnected) {
  // Host settings of the resources that the peer does not serve, and why no
  // connection is made to them.
  const std::map<std::string, std::string> notServed = {
      {"FQ_NET_PROBE_HOST", "only its name goes to the reachability watcher (network kind, no connection)"},
      {"MAP_REACHABILITY_HOST", "only its name goes to the reachability watcher (network kind, no connection)"},
      {"MOBSTAT_KEY_SITE_URL", "named in a console line"},
      {"PEXO_MOBILE_HOME_HOST", "the return address inside the change-password address"},
      {"shareLinkUrl", "a text of the share content"},
      {"storePageUrl", "opened outside the program (Application::openURL)"},
  };
  fqpeer::Peer peer;
  std::string error;
  ASSERT_TRUE(peer.start(&error)) << error;
  const auto served = peer.settings();
  const std::string plist = readFile(fs::path(FQ_SOURCE_ROOT) / "resources/Info.plist");
  static const std::regex entry(R"(<key>([^<]+)</key>\s*<string>((https?|wss?)://[^<]*)</string>)");
  std::set<std::string> unserved;
  for (std::sregex_iterator it(plist.begin(), plist.end(), entry), end; it != end; ++it) {
    std::string key = (*it)[1].str();
    key = key.substr(0, key.find('.'));  // KEY.prod, KEY.test, KEY.envN
    if (!served.count(key)) unserved.insert(key);
  }
  for (const std::string& key : unserved) EXPECT_EQ(notServed.count(key), 1u) << key << " is neither served nor listed";
  for (const auto& [key, why] : notServed) EXPECT_EQ(unserved.count(key), 1u) << key << " is served now: drop it";
  for (const auto& [key, url] : served) EXPECT_EQ(url.rfind("http", 0), 0u) << key;
}

// What the task fixtures point at, the peer serves: every link, download and
// icon of the task lists (tasks, scenes, submitted records; their layouts in
// "extra" included) is the peer's own address, absolute where the program
// opens it (links and downloads go to the platform's openURL as they stand;
// pictures may be host-relative), and answers a page or a picture.
TEST(TaskFixtureLinks, PointAtWhatThePeerServes) {
  fqpeer::Peer peer;
  std::string error;
  ASSERT_TRUE(peer.start(&error)) << error;
  const std::string service = peer.baseURL("FERNQUILL_HOST");
  std::vector<std::pair<std::string, bool>> found;  // address, opened as it stands
  std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
    if (j.is_string()) {
      // "extra" travels as JSON text.
      nlohmann::json inner = nlohmann::json::parse(j.get<std::string>(), nullptr, false);
      if (inner.is_structured()) walk(inner);
      return;
    }
    if (!j.is_structured()) return;
    if (j.is_object()) {
      auto text = [&](const char* key) {
        return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
      };
      const std::string type = text("type");
      if (type == "link" && j.contains("url")) found.emplace_back(text("url"), true);
      if (j.contains("download_url")) found.emplace_back(text("download_url"), true);
      if (type == "app_download") found.emplace_back(text("url"), false);
      if (j.contains("icon_url")) found.emplace_back(text("icon_url"), false);
    }
    for (const auto& member : j) walk(member);
  };
  CURLcode rc;
  for (const char* action : {"TaskInfo", "TaskScene", "Task"}) {
    const std::string list =
        fqtest::HttpGet(peer.url("FERNQUILL_HOST", std::string("/app/appTaskV2/querylist?action=") + action), &rc);
    ASSERT_EQ(rc, CURLE_OK);
    EXPECT_EQ(list.find("{{"), std::string::npos) << action;
    walk(nlohmann::json::parse(list));
  }
  size_t opened = 0;
  for (const auto& [address, asItStands] : found) {
    SCOPED_TRACE(address);
    ASSERT_FALSE(address.empty()) << "an app to download without its icon";
    if (asItStands) {
      ++opened;
      EXPECT_EQ(address.rfind(service + "/", 0), 0u) << "opened as it stands: the peer's absolute address";
    }
    const std::string url = address[0] == '/' ? service + address : address;
    ASSERT_EQ(url.rfind(service + "/", 0), 0u);
    const std::string body = fqtest::HttpGet(url, &rc);
    ASSERT_EQ(rc, CURLE_OK);
    const bool page = body.find("<html") != std::string::npos && body.find("<title>") != std::string::npos;
    EXPECT_TRUE(page || platform::ui::Image::fromData(body)) << body.substr(0, 80);
  }
  EXPECT_GE(opened, 4u);  // 查看示例, 下载测试应用, the app trial's 下载 (task and scene)
}

}  // namespace
