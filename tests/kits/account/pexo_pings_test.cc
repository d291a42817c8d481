// Statistics pings reaching the peer's "/v.gif". The first test runs before
// the product template is set (it is set once per process).
#include <gtest/gtest.h>

#include <set>

#include "account_peer.h"
#include "account_test_support.h"
#include "kits/account/PEXOLib/Classes/PEXOLogService.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"

namespace {

using Ping = std::vector<std::pair<std::string, std::string>>;

std::map<std::string, std::string> asMap(const Ping& ping) { return {ping.begin(), ping.end()}; }

class Pings : public accounttest::FreshStores {
 protected:
  std::vector<Ping> send(int n, const std::function<void()>& ping) {
    for (int i = 0; i < n; ++i) ping();
    EXPECT_TRUE(PEXOLogService::sharedInstance()->logQueue()->drain());
    EXPECT_TRUE(peer.peer.waitFor("PEXO_STATS_HOST", "/v.gif", static_cast<size_t>(n)));
    return peer.account->pings();
  }
  accounttest::AccountPeer peer;
};

TEST_F(Pings, SilentPingsWithoutTemplateCarryNewCuids) {
  ASSERT_TRUE(PEXOMainManager::sharedManager()->tpl().empty());
  auto pings = send(2, [] { PEXOLogService::sharedInstance()->silentLoginLog(); });
  ASSERT_EQ(pings.size(), 2u);
  auto a = asMap(pings[0]), b = asMap(pings[1]);
  EXPECT_EQ(a.count("tpl"), 0u);
  EXPECT_EQ(a["name"], "silent_login_share");
  EXPECT_EQ(a["login_share_strategy"], "silent");
  EXPECT_EQ(a["pid"], "111");
  EXPECT_EQ(a["sdk_version"], "6.11.0");
  EXPECT_EQ(a["cuid"].size(), 36u);
  EXPECT_NE(a["cuid"], b["cuid"]);
  EXPECT_NE(a["v"].find('.'), std::string::npos);
  for (const auto& request : peer.peer.requests("PEXO_STATS_HOST", "/v.gif")) {
    size_t pairs = std::count(request.query.begin(), request.query.end(), '&') + 1;
    EXPECT_EQ(static_cast<size_t>(std::count(request.query.begin(), request.query.end(), '=')), pairs);
  }
}

TEST_F(Pings, ItemPingsCarryAStableCuidAndTheDeviceInfo) {
  PEXOMainManager::sharedManager()->setEnvironmentType(1);
  PEXOMainManager::sharedManager()->setTpl("w&w=d/emo");
  auto pings = send(3, [] {
    PEXOLogService::sharedInstance()->enhancedLogForItem(6);
    PEXOLogService::sharedInstance()->enhancedLogForItem(8);  // not an item: nothing
  });
  ASSERT_EQ(pings.size(), 3u);
  std::set<std::string> cuids;
  for (const auto& p : pings) {
    auto m = asMap(p);
    EXPECT_EQ(m["name"], "pv_qreg");
    EXPECT_EQ(m["clientfrom"], "mobilesdk_enhanced");
    EXPECT_EQ(m["tpl"], "w&w=d/emo");
    EXPECT_EQ(m["di"][16], '_');
    EXPECT_EQ(m["v"].find('.'), std::string::npos);
    cuids.insert(m["cuid"]);
  }
  EXPECT_EQ(cuids.size(), 1u);
  EXPECT_EQ(*cuids.begin(), *PEXOLoginShareService::sharedInstance()->PEXOUDID());
  for (const auto& request : peer.peer.requests("PEXO_STATS_HOST", "/v.gif")) {
    size_t pairs = std::count(request.query.begin(), request.query.end(), '&') + 1;
    EXPECT_EQ(static_cast<size_t>(std::count(request.query.begin(), request.query.end(), '=')), pairs);
    EXPECT_NE(request.query.find("tpl=w%26w%3Dd%2Femo"), std::string::npos);
  }
  EXPECT_EQ(PEXOLogService::queryFromDictionary(platform::foundation::Value::dict({{"a b", "c=d"}, {"e", "f"}})),
            "a%20b=c%3Dd&e=f");
}

}  // namespace
