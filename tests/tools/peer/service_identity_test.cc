// Whose a call to the service is: the account whose session cookie
// ("KSUSS") it carries, never the user it names. A user call without a
// session, or naming another user, is refused in the service's form and
// makes no user; the public calls answer anyone; a second "KSUSS" planted
// beside the real one cannot turn a call into another account's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/settings.h"
#include "tests/tools/peer/peer_http.h"
#include "tools/peer/account_module.h"
#include "tools/peer/mark_module.h"
#include "tools/peer/service_module.h"
#include "tools/peer/session.h"

namespace fqpeer {
namespace {

namespace fs = std::filesystem;
using platform::foundation::Settings;

using testing::fetch;

// A GET, or a form POST when `form` is given, sending `cookie` as the
// "Cookie" header; the answer read as JSON.
nlohmann::json call(const std::string& url, const std::string& cookie, const std::string& form = {}) {
  return fetch(url, {form, {}, cookie}).json();
}

// The refusal of a reply ("" for an answer).
std::string errMsg(const nlohmann::json& reply) {
  if (!reply.is_object()) return "not JSON";
  if (!reply.contains("result") || !reply["result"].is_object()) return "";  // answered at the top level
  return reply["result"].value("errMsg", "");
}

class ServiceIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("service-identity-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    Options options;
    options.stateDir = dir_.string();
    options.passwordRoundsForTesting = 1000;
    peer_ = std::make_unique<Peer>(options);
    ASSERT_TRUE(peer_->start());
    accounts_ = peer_->module<AccountModule>("account");
    auto li = accounts_->registerAccount("xiaoli01", "xiaoli001");
    ASSERT_TRUE(li);
    li_ = li->uid;
    demoSession_ = "KSUSS=" + accounts_->issueSession("10001");
    liSession_ = "KSUSS=" + accounts_->issueSession(li_);
  }
  void TearDown() override {
    peer_.reset();
    fs::remove_all(dir_);
  }
  std::string url(const std::string& path) { return peer_->url("FERNQUILL_HOST", path); }
  int idOf(const std::string& cookie) {
    return call(url("/app/appService/getCurrentScore"), cookie)["result"].value("id", 0);
  }

  fs::path dir_;
  std::unique_ptr<Peer> peer_;
  std::shared_ptr<AccountModule> accounts_;
  std::string li_, demoSession_, liSession_;
};

// The user calls answer only with a session, and only for its own user:
// the name a call carries changes nothing.
TEST_F(ServiceIdentityTest, UserCallsAnswerOnlyTheSessionsUser) {
  const int demo = idOf(demoSession_), li = idOf(liSession_);
  ASSERT_GT(demo, 0);
  ASSERT_GT(li, 0);
  ASSERT_NE(demo, li);
  const std::string d = std::to_string(demo);
  struct Case {
    std::string path;  // with its query
    std::string form;  // a POST's
  } cases[] = {
      {"/app/appService/getCurrentScore?wendrel_uid=10001", ""},
      {"/app/appRank/listV2?wendrel_uid=10001", ""},
      {"/app/appUserScore/project/list?user_id=" + d, ""},
      {"/app/appUserScore/project?detail=101&user_id=" + d, ""},
      {"/app/appUserScore/month/list?user_id=" + d, ""},
      {"/app/appUserScore/month?detail=2026-01&user_id=" + d, ""},
      {"/app/appUserPhone/Binded?user_id=" + d, ""},
      {"/app/appUserLevel/add", "user_id=" + d + "&parent_user_id=null"},
      {"/app/appUserPhone/sendMessage?wendrel_uid=10001", "phone_number=13811110000&wendrel_uid=10001"},
      {"/app/appTaskV2/querylist?action=Task&offset=0&limit=8&wendrel_uid=10001", ""},
      {"/app/appVote/detail?id=103&user_id=" + d, ""},
      {"/app/appVoteUserChoice?wendrel_uid=10001", "user_id=" + d + "&choice_id=1"},
      {"/app/appCrowdSpread/detail?task_info_id=195&wendrel_uid=10001", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The demo's own session: answered.
    EXPECT_EQ(errMsg(call(url(c.path), demoSession_, c.form)), "");
    // No session: refused, whatever it names.
    EXPECT_EQ(errMsg(call(url(c.path), "", c.form)), "请先登录");
    EXPECT_EQ(errMsg(call(url(c.path), "KSUSS=ks-10001", c.form)), "请先登录");
    // Another account's session naming the demo user: refused.
    EXPECT_EQ(errMsg(call(url(c.path), liSession_, c.form)), "用户身份不符");
  }
  // The phone a user bound is told to that user alone.
  EXPECT_EQ(call(url("/app/appUserPhone/Binded?user_id=" + std::to_string(li)), liSession_)["result"]["result"],
            "Success");
  // A user id of nobody yet (0) is the session's own.
  EXPECT_EQ(call(url("/app/appUserScore/project/list?user_id=0"), liSession_)["result"]["result"], "Success");
}

// Names of users no session holds make no user and change no state file;
// the public calls answer without a session.
TEST_F(ServiceIdentityTest, NamesMakeNoUsersAndPublicCallsAnswerAnyone) {
  auto service = peer_->module<ServiceModule>("service");
  ASSERT_EQ(idOf(liSession_), 1001);  // made for the account on its first call, and kept
  const auto written = fs::last_write_time(dir_ / "service.json");
  const std::string before = [&] {
    std::ifstream in(dir_ / "service.json");
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }();
  for (int i = 0; i < 50; ++i) {
    const std::string name = "stranger" + std::to_string(i);
    EXPECT_EQ(errMsg(call(url("/app/appService/getCurrentScore?wendrel_uid=" + name), "")), "请先登录");
    EXPECT_EQ(errMsg(call(url("/app/appService/getCurrentScore?wendrel_uid=" + name), liSession_)), "用户身份不符");
  }
  EXPECT_TRUE(service->user(1001));
  EXPECT_FALSE(service->user(1002));
  std::ifstream in(dir_ / "service.json");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), before);
  EXPECT_EQ(fs::last_write_time(dir_ / "service.json"), written);
  for (const char* path :
       {"/app/appTaskV2/querylist?action=TaskInfo&offset=0&limit=20", "/app/appTaskV2/querylist?action=TaskScene",
        "/app/appService/getAllNotice?update_time=0", "/app/RecentUserQWInfo/detail",
        "/app/appTaskV2/queryDetail?action=TaskInfo&category=IOS_CHANNEL"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(call(url(path), "")["result"]["result"], "Success");
  }
  EXPECT_EQ(call(url("/app/actionLog/add"), "", "action=EnterApp")["result"]["result"], "Success");
}

// The marking calls are the session's account's too; its rank list is everyone's.
TEST_F(ServiceIdentityTest, MarkingCallsAreTheSessionsAccounts) {
  const std::string mark = peer_->baseURL("FERNQUILL_MARK_HOST");
  EXPECT_EQ(errMsg(call(mark + "/mark/app/getList?wendrel_uid=10001", "")), "请先登录");
  EXPECT_EQ(errMsg(call(mark + "/mark/app/getPage?mark_id=21&wendrel_uid=10001", liSession_)), "用户身份不符");
  nlohmann::json own = call(mark + "/mark/app/View?mark_id=21&wendrel_uid=10001", demoSession_);
  EXPECT_EQ(own["result"].value("done_page_count", -1), 2);  // the demo account's, of the fixtures
  nlohmann::json theirs = call(mark + "/mark/app/View?mark_id=21", liSession_);
  EXPECT_EQ(theirs["result"].value("done_page_count", -1), 0);
  EXPECT_EQ(call(mark + "/mark/app/RankList?mark_id=21", "")["result"]["result"], "Success");
}

// A "KSUSS" a page planted beside the real one (sent first, for a longer
// path) never makes a call another account's: a value that names no session
// is passed over, one of another account's session leaves the call without
// any.
TEST_F(ServiceIdentityTest, AShadowSessionCookieActsForNobody) {
  const int demo = idOf(demoSession_);
  const std::string own = demoSession_.substr(6), theirs = liSession_.substr(6);
  struct Case {
    std::string cookie;
    int user;  // 0: refused
  } cases[] = {
      {"KSUSS=forged; KSUSS=" + own, demo},
      {"KSUSS=" + own + "; KSUSS=" + own, demo},
      {"KSUSS=" + theirs + "; KSUSS=" + own, 0},
      {"KSUSS=" + own + "; KSUSS=" + theirs, 0},
      {"a=1; KSUSS=\"" + own + "\"; b=2", demo},
      {"KSUSS=", 0},
      {"XKSUSS=" + own, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cookie);
    nlohmann::json reply = call(url("/app/appService/getCurrentScore"), c.cookie);
    if (c.user) {
      EXPECT_EQ(reply["result"].value("id", 0), c.user);
    } else {
      EXPECT_EQ(errMsg(reply), "请先登录");
    }
  }
  RecordedRequest two;
  two.headers = {{"Cookie", "KSUSS=a; x=y"}, {"cookie", " KSUSS = b "}};
  EXPECT_EQ(sessionTokens(two), (std::vector<std::string>{"a", "b"}));
}

// Sessions outlive the peer: a later peer on the state folder answers the
// same session for its user, and no other.
TEST_F(ServiceIdentityTest, ASessionGoesOnAfterARestart) {
  const int li = idOf(liSession_);
  peer_.reset();
  Options options;
  options.stateDir = dir_.string();
  peer_ = std::make_unique<Peer>(options);
  ASSERT_TRUE(peer_->start());
  EXPECT_EQ(idOf(liSession_), li);
  EXPECT_EQ(errMsg(call(url("/app/appService/getCurrentScore"), "")), "请先登录");
}

}  // namespace
}  // namespace fqpeer
