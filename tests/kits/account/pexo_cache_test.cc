// The remote configuration job and the offline page cache against the
// peer's configuration host; the page map under three threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "kits/common/NSString_UrlEncode.h"
#include "kits/account/PEXOLib/Classes/NSString_PEXO.h"
#include "kits/account/PEXOLib/Classes/PEXOCache/PEXOCacheService.h"
#include "kits/account/PEXOLib/Classes/PEXOCache/PEXOMonitorWindow.h"
#include "kits/account/PEXOLib/Classes/PEXOInterfaceFactory.h"
#include "kits/account/PEXOLib/Classes/PEXOUtils.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"
#include "tests/kits/account/web_test_support.h"

namespace fnd = platform::foundation;
using fnd::Value;

namespace {

// Both the peer and the cache service are shared by the tests in the process, so each test has to
// begin by clearing what an earlier one left in them.
class PexoCacheTest : public accounttest::FreshStores {
 protected:
  // The sandbox is new for each test, but the service's pages in memory are not, hence
  // clearCachePage. Share mode starts at 2, not the base fixture's 3, so that a mode written by a
  // job shows up as a change.
  void SetUp() override {
    FreshStores::SetUp();
    peer.prepare();
    auto m = PEXOMainManager::sharedManager();
    m->setTpl("wwdemo");
    m->setLoginShareMode(2);
    service->clearCachePage();
    // Module ids in these tests start with this host name; an id under another host is refused.
    host = PEXOHosts::hostName(peer.peer.settings().at("PEXO_MOBILE_HOST"));
  }
  // Runs one job; answers whether it completed (false: the error block ran).
  bool runJob() {
    int completions = 0, errors = 0;
    service->syncCacheStatusOnCompletion_error([&] { ++completions; }, [&] { ++errors; });
    EXPECT_TRUE(platform::ui::testing::pumpUntil([&] { return completions + errors > 0; }));
    // Waiting for the first block is not enough: the queue and then the main loop are emptied, so
    // that a second, late block would still be counted and break the sum of 1.
    service->cacheQueue()->drain();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(completions + errors, 1);
    return completions == 1;
  }
  // The first argument is the text of a whole JSON array. The second lands after the cache object,
  // so it must begin with a comma if given; setConfig("[]") gives
  // {"cache":{"enabled":true,"modules":[]}}.
  void setConfig(const std::string& modulesJSON, const std::string& extra = "") {
    peer.pages->setConfig(R"({"cache":{"enabled":true,"modules":)" + modulesJSON + "}" + extra + "}");
  }
  std::string module(const std::string& id, const std::string& desc) {
    return R"({"id":")" + id + R"(","ref":")" + peer.config("/desc/" + desc) + R"("})";
  }
  // Reads the status kept in the user defaults, not the service's memory, so it shows what a later
  // job will compare versions with.
  Value storedModules() {
    return fnd::UserDefaults::standard()->objectForKey("pexo_cache_status")["cache"]["modules"];
  }
  accounttest::PagesPeer& peer = accounttest::PagesPeer::shared();
  std::shared_ptr<PEXOCacheService> service = PEXOCacheService::sharedInstance();
  std::string host;
};

}  // namespace

TEST_F(PexoCacheTest, ConfigurationAddressChangesEvery300Seconds) {
  // From base to base + 299 the time divided by 300 rounds down to 5904000, and at base + 300 it
  // becomes 5904001. An unaligned base would put the change somewhere inside the window.
  double base = 5904000.0 * 300;  // aligned to 300 s
  // The device info differs at each call (a new key); the address before it does not.
  auto head = [](const std::string& url) { return url.substr(0, url.find("&di=") + 4); };
  std::string a = PEXOCacheService::configURL(1, base + 1);
  EXPECT_EQ(head(a), head(PEXOCacheService::configURL(1, base + 299)));
  EXPECT_NE(head(a), head(PEXOCacheService::configURL(1, base + 300)));
  EXPECT_EQ(head(a), peer.config("/static/apppexo/conf/config.txt?cdnversion=5904000&di="));
  // The value travels encoded.
  std::string di = a.substr(head(a).size());
  // The value must survive decoding and encoding unchanged, and hold no bare +, / or =, which a
  // query could read differently.
  auto decoded = fnd::text::percentDecode(di);
  ASSERT_TRUE(decoded);
  EXPECT_NE(decoded->find('_'), std::string::npos);
  EXPECT_EQ(NSString_UrlEncode::urlEncode(*decoded), di);
  EXPECT_EQ(di.find_first_of("+/="), std::string::npos);
  EXPECT_NE(PEXOCacheService::configURL(2, base).find("/export/pexo/pexo-config.txt?cdnversion="), std::string::npos);
}

// One manager and one set of defaults run through the whole test, so each job starts from what the
// job before it stored.
TEST_F(PexoCacheTest, ConfigurationStoresDomainsNumberAndShareMode) {
  auto m = PEXOMainManager::sharedManager();
  ASSERT_TRUE(runJob());
  auto fetches = peer.pages->configFetches();
  ASSERT_EQ(fetches.size(), 1u);
  // Both sides use the number of whole 300-second windows since the epoch, so the address changes
  // once per window.
  EXPECT_EQ(fetches[0].cdnversion, std::to_string(static_cast<long long>(std::floor(fnd::nowEpochSeconds() / 300))));
  EXPECT_FALSE(fetches[0].di.empty());
  auto defaults = fnd::UserDefaults::standard();
  EXPECT_EQ(fnd::toJson(defaults->objectForKey("pexo_cookies_authorized_domains")), R"(["127.0.0.1"])");
  EXPECT_EQ(defaults->stringForKey("pexo_fast_reg_sms_num"), "10690000000001");
  EXPECT_EQ(m->fastRegSMSChannel(), "10690000000001");
  EXPECT_EQ(m->loginShareMode(), 3);

  // The mode is set to before, the file is served, and after is the mode expected once the job has
  // completed.
  struct Case {
    std::string file;
    int before, after;
  };
  // Disabled gives 0, silent 2 and choice 3. The entry for the own tpl wins over the global one,
  // so row one gives 3; an entry for another tpl does not count, so row two gives 0. In row three
  // the entry is a number, not a name, and the global silent gives 2. An unknown name, a strategy
  // table that is only text, or a file that is not JSON leaves the mode alone.
  const std::vector<Case> cases = {
      {R"({"global_share_strategy":"disabled","specific_share_strategy":{"wwdemo":"choice"}})", 2, 3},
      {R"({"global_share_strategy":"disabled","specific_share_strategy":{"other":"choice"}})", 2, 0},
      {R"({"global_share_strategy":"silent","specific_share_strategy":{"wwdemo":3}})", 0, 2},
      {R"({"global_share_strategy":"loud"})", 3, 3},
      {R"({"specific_share_strategy":"choice"})", 0, 0},
      {"not json", 3, 3},
  };
  for (const auto& c : cases) {
    m->setLoginShareMode(c.before);
    peer.pages->setConfig(c.file);
    // Even the file that is not JSON ends in completion; the error block is for a fetch that
    // failed.
    ASSERT_TRUE(runJob()) << c.file;
    EXPECT_EQ(m->loginShareMode(), c.after) << c.file;
    // No domains: the stored list goes; no number: the default.
    EXPECT_TRUE(defaults->objectForKey("pexo_cookies_authorized_domains").isNull()) << c.file;
    EXPECT_EQ(defaults->stringForKey("pexo_fast_reg_sms_num"), "10000000000000") << c.file;
  }
  // The text "(NULL)" counts as no number. The raw string needs its own delimiter because the JSON
  // itself contains a closing bracket followed by a quote.
  peer.pages->setConfig(R"j({"fast_reg_sms_num":"(NULL)"})j");
  ASSERT_TRUE(runJob());
  EXPECT_EQ(m->fastRegSMSChannel(), "10000000000000");
  // A JSON number is accepted as well and kept as the text "1069".
  peer.pages->setConfig(R"({"fast_reg_sms_num":1069})");
  ASSERT_TRUE(runJob());
  EXPECT_EQ(m->fastRegSMSChannel(), "1069");

  // The network down: the error block once, nothing changes.
  peer.peer.fault("PEXO_CONFIG_HOST", "/static/apppexo/conf/config.txt", fqpeer::Fault::refuse());
  m->setLoginShareMode(2);
  EXPECT_FALSE(runJob());
  EXPECT_EQ(m->fastRegSMSChannel(), "1069");
  EXPECT_EQ(m->loginShareMode(), 2);
}

// The steps build on one another: each job compares the served version with the record and file
// the steps before it left, so their order matters.
TEST_F(PexoCacheTest, PagesAreDownloadedCheckedKeptAndDropped) {
  const std::string id = host + "/wendrel/login.html";
  const std::string page = "<html><body>cached login</body></html>";
  peer.pages->setPage("login", 1, page);
  setConfig("[" + module(id, "login") + "]");
  ASSERT_TRUE(runJob());
  auto path = PEXOUtils::pathForModuleId(id);
  ASSERT_TRUE(path);
  // The page must be both on disk and in memory after the job; later steps check the two copies
  // separately.
  EXPECT_EQ(fnd::FileManager::contentsAtPath(*path), page);
  EXPECT_EQ(service->cachedPageInfo(id), page);
  EXPECT_TRUE(PEXOMainManager::sharedManager()->cacheEnabled());
  ASSERT_EQ(storedModules().count(), 1u);
  EXPECT_EQ(storedModules()[0]["version"].integerValue(), 1);
  EXPECT_EQ(peer.pages->pageDownloads().size(), 1u);

  // The same version and key count: nothing downloaded, even with a new text.
  peer.pages->setPage("login", 1, "<p>other</p>");
  ASSERT_TRUE(runJob());
  EXPECT_EQ(peer.pages->pageDownloads().size(), 1u);
  EXPECT_EQ(service->cachedPageInfo(id), page);

  // A new version whose page fails its hash (wrong, or in upper case) keeps the old one.
  const std::string next = "<p>v2</p>";
  // The second hash is the page's true MD5 in capitals, so its refusal shows that the comparison
  // is case-sensitive. The record must stay at version 1: were it raised to 2 here, the good page
  // below would count as already present and never be fetched.
  for (const std::string& hash : {std::string(32, '0'), fnd::text::toUpper(NSString_PEXO::md5Encrypt(next))}) {
    peer.pages->setPage("login", 2, next, hash);
    ASSERT_TRUE(runJob()) << hash;
    EXPECT_EQ(service->cachedPageInfo(id), page) << hash;
    EXPECT_EQ(fnd::FileManager::contentsAtPath(*path), page) << hash;
    EXPECT_EQ(storedModules()[0]["version"].integerValue(), 1) << hash;
  }
  // The good page replaces it.
  peer.pages->setPage("login", 2, next);
  ASSERT_TRUE(runJob());
  EXPECT_EQ(service->cachedPageInfo(id), next);
  EXPECT_EQ(storedModules()[0]["version"].integerValue(), 2);
  {
    PEXOMonitorWindow monitor;
    monitor.refreshCacheInfo();
    EXPECT_EQ(monitor.monitorLabel()->text(), "enabled(1), [{" + id + ",2}]");
  }

  // A file changed on disk is not served; its memory copy goes with clearCachePage.
  fnd::FileManager::writeAtomically(*path, "<p>tampered</p>");
  // Order matters: while the memory copy exists, loadCachePage need not look at the changed file.
  // Once it is cleared, the page comes from disk and fails its check.
  service->clearCachePage();
  EXPECT_FALSE(service->loadCachePage(id));
  // Putting the right bytes back is enough for the page to load again, so a failed check does not
  // discard the stored record.
  fnd::FileManager::writeAtomically(*path, next);
  EXPECT_EQ(service->loadCachePage(id), next);

  // A descriptor out of reach keeps the record and page.
  peer.peer.fault("PEXO_CONFIG_HOST", "/desc/login", fqpeer::Fault::status(500).once());
  ASSERT_TRUE(runJob());
  EXPECT_EQ(storedModules()[0]["version"].integerValue(), 2);

  // A module that left the file loses its file and memory copy.
  setConfig("[]");
  ASSERT_TRUE(runJob());
  EXPECT_FALSE(fnd::FileManager::fileExists(*path));
  EXPECT_FALSE(service->cachedPageInfo(id));
  EXPECT_EQ(storedModules().count(), 0u);

  // No status stored without "enabled": the cache counts as off.
  EXPECT_EQ(PEXOMonitorWindow::cacheInfoText(), "enabled(1), []");
  peer.pages->setConfig("{}");
  ASSERT_TRUE(runJob());
  EXPECT_FALSE(PEXOMainManager::sharedManager()->cacheEnabled());
  EXPECT_EQ(PEXOMonitorWindow::cacheInfoText(), "enabled(0), []");
}

TEST_F(PexoCacheTest, ModulesOutsideTheAccountServiceTouchNothing) {
  // The descriptor and page are good, so a refusal below can only come from the id or the
  // descriptor's address.
  peer.pages->setPage("p", 1, "<p>x</p>");
  std::string outside = (std::filesystem::path(root_) / "home" / "evil.html").string();
  // The first id names another host; the other two start with the right host but climb out with
  // "..", the last one after first entering a folder.
  const std::vector<std::string> ids = {
      "127.0.0.9:1/x.html",                       // another host
      host + "/../../evil.html",                  // out of the folder
      host + "/a/../../../evil.html",
  };
  std::string modules = "[";
  // The trailing comma is wanted, since one more module is appended below before the array is
  // closed.
  for (const auto& id : ids) modules += module(id, "p") + ",";
  // A good id whose descriptor lies elsewhere.
  modules += R"({"id":")" + host + R"(/ok.html","ref":"http://127.0.0.9:1/desc/p"}])";
  setConfig(modules);
  // Refused modules do not fail the job: it completes, records none of them and downloads no page.
  ASSERT_TRUE(runJob());
  EXPECT_EQ(storedModules().count(), 0u);
  EXPECT_TRUE(peer.pages->pageDownloads().empty());
  EXPECT_FALSE(fnd::FileManager::fileExists(outside));
  // Looking a page up applies the same rule to the id, independent of any job.
  EXPECT_FALSE(service->loadCachePage(std::string(host + "/../../evil.html")));
}

TEST_F(PexoCacheTest, SourcesAreWholeOriginsOfTheConfiguredHosts) {
  fnd::Settings::override("PEXO_MOBILE_HOST", "http://pages.example");
  fnd::Settings::override("PEXO_CONFIG_HOST", "https://static.example");
  // A host configured as http may also be read over https, but one configured as https not over
  // http. The port is part of the origin: http at 443 is not the http default of 80, so it is
  // refused although the name matches.
  const std::pair<const char*, bool> cases[] = {
      {"http://pages.example/desc/p", true},
      {"https://pages.example/desc/p", true},
      {"http://pages.example:443/desc/p", false},
      {"https://static.example/desc/p", true},
      {"http://static.example/desc/p", false},  // never below the configured https
      {"http://static.example:443/desc/p", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(PEXOCacheService::isAllowedSource(url), allowed) << url;
  // The overrides above replaced the peer's hosts, so the peer is prepared again as in the set-up.
  peer.prepare();
}

TEST_F(PexoCacheTest, SkinIsInlinedFromTheBundle) {
  // This text has to match the page's link element byte for byte, or nothing is replaced.
  const std::string placeholder = "<link href=\"\" type=text/css rel=stylesheet id=product-skin>";
  // Two placeholders in a row check that every occurrence is replaced, not just the first.
  std::string page = "<head>" + placeholder + placeholder + "</head>";
  // The application bundle carries the stylesheet and its two images.
  std::string prepared = PEXOCacheService::preparedPage(page);
  EXPECT_EQ(prepared.find(placeholder), std::string::npos);
  size_t first = prepared.find("<style type=\"text/css\">");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(prepared.find("<style type=\"text/css\">", first + 1), std::string::npos);
  // Base64 of a PNG begins with iVBOR, which comes from the format's fixed signature, so this
  // shows that real image data was put in.
  EXPECT_NE(prepared.find("data:image/png;base64,iVBOR"), std::string::npos);
  EXPECT_EQ(prepared.find("[wendrel_header_logo_img]"), std::string::npos);
  EXPECT_EQ(PEXOCacheService::preparedPage("<p>plain</p>"), "<p>plain</p>");

  // Without the stylesheet the placeholder stays.
  std::string empty = root_ + "/empty.bundle";
  fnd::FileManager::createDirectory(empty);
  std::string mainPath = fnd::Bundle::main()->bundlePath();
  // The main bundle path belongs to the whole process, so it must be put back below. The check in
  // between is an EXPECT, not an ASSERT, so that a failure still reaches that line.
  fnd::Bundle::setMainBundlePath(empty);
  EXPECT_EQ(PEXOCacheService::preparedPage(page), page);
  fnd::Bundle::setMainBundlePath(mainPath);
}

// Three parties use the page map at once: the warm-up on its own queue, a job on the configuration
// queue, and look-ups with clears on the main thread.
TEST_F(PexoCacheTest, PageMapUnderWarmUpJobAndLookUps) {
  std::vector<std::string> ids;
  std::string modules = "[";
  for (int i = 0; i < 6; ++i) {
    std::string name = "p" + std::to_string(i);
    peer.pages->setPage(name, 1, "<p>" + name + "</p>");
    ids.push_back(host + "/pages/" + name + ".html");
    modules += (i ? "," : "") + module(ids.back(), name);
  }
  setConfig(modules + "]");
  ASSERT_TRUE(runJob());
  // The first job only puts the pages on disk. Clearing memory makes the threads below fill the
  // map again from there.
  service->clearCachePage();
  // The warm-up on its queue, a job on the configuration queue and look-ups on main, at once.
  auto warm = fnd::DispatchQueue::createSerial("com.kestu.pexo.page.cache");
  // The block captures the fixture, so the queue has to be drained before the test returns.
  for (int round = 0; round < 3; ++round) warm->async([this] { service->syncCachePage(); });
  int done = 0;
  // Success and failure both end the loop below; this test is about the map, not the job's
  // outcome.
  service->syncCacheStatusOnCompletion_error([&] { ++done; }, [&] { ++done; });
  size_t found = 0;
  while (done == 0) {
    for (const auto& id : ids) found += service->loadCachePage(id).has_value();
    // Emptying the map each round sends the next look-ups back to disk while the warm-up may be
    // filling it.
    service->clearCachePage();
    // Work posted to the main loop runs only when this thread pumps it, so waiting on done without
    // this call could go on for ever.
    fnd::RunLoop::main().runUntilIdle();
  }
  warm->drain();
  EXPECT_GT(found, 0u);
  // For an id ending in "/p3.html" the two characters after the last slash are "p3", so
  // "<p>p3</p>" is expected. This holds for one-digit page numbers only.
  for (const auto& id : ids) EXPECT_EQ(service->loadCachePage(id), "<p>" + id.substr(id.rfind('/') + 1, 2) + "</p>");
}
