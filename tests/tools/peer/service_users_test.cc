// The service as several accounts meet it over visits: accounts and sessions
// kept, each account its own user with records that every list and total
// agrees with, awards as listed, incomplete work refused, votes counted per
// user and day, notices' pages served, nearby tasks by distance.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "app/core/util/math_util.h"
#include "platform/foundation/settings.h"
#include "tests/tools/peer/peer_http.h"
#include "tools/peer/account_module.h"
#include "tools/peer/service_module.h"

namespace fqpeer {
namespace {

namespace fs = std::filesystem;
using platform::foundation::Settings;

using testing::Answer;
using testing::fetch;

std::string sep() { return Settings::stringForKey("FQ_TOKEN_SEPARATOR"); }

// A client signed in to one account on a peer: its calls carry the
// account's session cookie and name it ("wendrel_uid"), as the program's do.
class Client {
 public:
  Client(Peer& peer, std::string account) : peer_(peer), account_(std::move(account)) {
    if (!account_.empty()) cookie_ = testing::sessionCookie(peer_, account_);
  }
  nlohmann::json get(const std::string& path, std::string query = {}) {
    if (!account_.empty()) query += (query.empty() ? "" : "&") + ("wendrel_uid=" + account_);
    return fetch(peer_.url("FERNQUILL_HOST", path + (query.empty() ? "" : "?" + query)), {{}, {}, cookie_}).json();
  }
  nlohmann::json post(const std::string& path, std::string form) {
    if (!account_.empty()) form += "&wendrel_uid=" + account_;
    return fetch(peer_.url("FERNQUILL_HOST", path), {form, {}, cookie_}).json();
  }
  // A call as sent, with the client's session.
  Answer call(const std::string& url, const std::string& post = {}) { return fetch(url, {post, {}, cookie_}); }
  nlohmann::json user() { return get("/app/appService/getCurrentScore")["result"]; }
  int id() { return user()["id"].get<int>(); }
  // The lists that name the user by "user_id" (sent without the defaults).
  nlohmann::json list(const std::string& path, const std::string& detail = {}) {
    std::string q = "user_id=" + std::to_string(id()) + (detail.empty() ? "" : "&detail=" + detail);
    return fetch(peer_.url("FERNQUILL_HOST", path + "?" + q), {{}, {}, cookie_}).json()["result"];
  }
  nlohmann::json apply(int info) {
    const std::string t = "1700000000000";
    return post("/app/appTaskV2/apply",
                "task_info_id=" + std::to_string(info) + "&time=" + t + "&token=" + md5Hex(std::to_string(info) + sep() + t));
  }
  nlohmann::json submit(const std::string& taskId, const nlohmann::json& inputs) {
    nlohmann::json b = {{"task_id", taskId}, {"complete_time", "1700000000000"}, {"time", "1700000001"},
                        {"input_list", inputs}};
    b["token"] = md5Hex(taskId + sep() + "1700000000000" + sep() + "1700000001");
    std::string url = peer_.url("FERNQUILL_HOST", "/app/appTaskV2/submit");
    if (!account_.empty()) url += "?wendrel_uid=" + account_;
    return fetch(url, {b.dump(), "application/json", cookie_}).json();
  }
  // Applies for and hands in a task info with the inputs; the reply's "result".
  nlohmann::json doTask(int info, const nlohmann::json& inputs) {
    nlohmann::json applied = apply(info)["result"];
    if (!applied.contains("task_id")) return applied;
    return submit(std::to_string(applied["task_id"].get<int>()), inputs)["result"];
  }
  // An uploaded file's URL.
  std::string upload() {
    const fs::path file = fs::temp_directory_path() / ("users-test-" + std::to_string(::getpid()) + ".png");
    std::ofstream(file, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8);
    const std::string t = "1700000000123";
    const std::string token = md5Hex(Settings::stringForKey("FQ_UPLOAD_TOKEN_WORD") + sep() + t);
    nlohmann::json reply =
        fetch(peer_.url("RW_HOST", "/app/appFile/upload?time=" + t + "&token=" + token), {{}, {}, cookie_, {{"file", file.string()}}})
            .json();
    fs::remove(file);
    return reply["result"]["data"][0]["url"];
  }

 private:
  Peer& peer_;
  std::string account_, cookie_;
};

// The task's layout, answered whole: a text for every input, `files` files
// for every list (each an uploaded file).
nlohmann::json completeInputs(Peer& peer, int info, Client& c, int files = 3) {
  nlohmann::json infos = peer.fixtures().json("service", "task_infos.json");
  nlohmann::json pages;
  for (const auto& t : infos)
    if (t["id"] == info) {
      const nlohmann::json& extra = t["extra"];
      pages = extra.contains("layout") ? extra["layout"]["pages"] : extra["step"]["layout"]["pages"];
    }
  nlohmann::json inputs = nlohmann::json::array();
  const std::string url = files > 0 ? c.upload() : "";
  for (size_t p = 0; p < pages.size(); ++p) {
    int index = 0;
    for (const auto& v : pages[p]["views"]) {
      if (v["type"] != "input") continue;
      const std::string name = v["category"];
      nlohmann::json input = {{"name", name},
                              {"extra", nlohmann::json({{"page", p}, {"index", index++}, {"name", "t"}}).dump()},
                              {"complete_time", "1"}};
      if (name.find("UrlList") != std::string::npos) {
        nlohmann::json list = nlohmann::json::array(), sent = nlohmann::json::array();
        for (int i = 0; i < files; ++i) {
          list.push_back({{"photo", url}});
          sent.push_back({{"url", url}, {"name", "x.png"}});
        }
        input["content"] = list.dump();
        if (name != "AttachmentUrlList" && name != "AudioUrlList") input["files"] = sent;
      } else {
        input["content"] = "有";
      }
      inputs.push_back(input);
    }
  }
  return inputs;
}

int sum(const nlohmann::json& list, const char* key) {
  int total = 0;
  for (const auto& e : list) total += e[key].get<int>();
  return total;
}

// Every number the user's answers give agrees: the user's gift score is the
// sum of its scores by task, by month, of each task's records and of each
// month's records.
void expectRecordsAgree(Client& c) {
  SCOPED_TRACE("records agree");
  const int gift = c.user()["gift_score"].get<int>();
  nlohmann::json byTask = c.list("/app/appUserScore/project/list")["list"];
  nlohmann::json byMonth = c.list("/app/appUserScore/month/list")["list"];
  EXPECT_EQ(sum(byTask, "total_score"), gift);
  EXPECT_EQ(sum(byMonth, "total_score"), gift);
  for (const auto& t : byTask)
    EXPECT_EQ(sum(c.list("/app/appUserScore/project", std::to_string(t["id"].get<int>()))["list"], "score"),
              t["total_score"].get<int>())
        << t.dump();
  for (const auto& m : byMonth) {
    nlohmann::json rows = c.list("/app/appUserScore/month", m["month"].get<std::string>())["list"];
    EXPECT_FALSE(rows.empty()) << m.dump();
    EXPECT_EQ(sum(rows, "score"), m["total_score"].get<int>()) << m.dump();
  }
}

class ServiceUsersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::freshStateDir("service-users");
    options_.stateDir = dir_.string();
    options_.seedForTesting = 7;
    options_.passwordRoundsForTesting = 1000;
    options_.clock = [this] { return now_; };
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::unique_ptr<Peer> startPeer() { return testing::startPeer(options_); }
  AccountModule& accounts(Peer& p) { return *p.module<AccountModule>("account"); }
  ServiceModule& service(Peer& p) { return *p.module<ServiceModule>("service"); }
  fs::path dir_;
  Options options_;
  long long now_ = 1767225600;  // 2026-01-01 08:00 in the service's zone
};

// Registration, sessions and the phone a user bound outlive the peer; the
// state file holds neither a password nor a session token.
TEST_F(ServiceUsersTest, AccountsSessionsAndPhonesOutliveThePeer) {
  std::string uid, token, second;
  {
    auto peer = startPeer();
    auto a = accounts(*peer).registerAccount("测试员小王", "xiaowang1");
    ASSERT_TRUE(a);
    uid = a->uid;
    token = accounts(*peer).issueSession(uid);
    Client c(*peer, uid);
    ASSERT_EQ(c.post("/app/appUserPhone/sendMessage", "phone_number=13811112222")["result"]["status"], 1);
    const std::string code = service(*peer).sentCode(c.id(), "13811112222");
    ASSERT_EQ(code.size(), 6u);
    ASSERT_EQ(c.post("/app/appUserPhone/verifyCode", "phone_number=13811112222&checknum=" + code)["result"]["veri_result"], 2);
  }
  for (const char* file : {"account.json", "service.json"}) {
    std::ifstream in(dir_ / file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(text.empty()) << file;
    EXPECT_EQ(text.find("xiaowang1"), std::string::npos) << file;
    EXPECT_EQ(text.find(token), std::string::npos) << file;
  }
  auto peer = startPeer();
  AccountModule& kept = accounts(*peer);
  auto signedIn = kept.checkPassword("测试员小王", "xiaowang1");
  ASSERT_TRUE(signedIn);
  EXPECT_EQ(signedIn->uid, uid);
  EXPECT_FALSE(kept.checkPassword("测试员小王", "wrong"));
  EXPECT_FALSE(kept.checkPassword("测试员小王", ""));
  ASSERT_TRUE(kept.sessionAccount(token));
  EXPECT_EQ(kept.sessionAccount(token)->uid, uid);
  EXPECT_FALSE(kept.registerAccount("测试员小王", "another1"));  // the name stays taken
  auto other = kept.registerAccount("xiaoli01", "xiaoli001");
  ASSERT_TRUE(other);
  EXPECT_NE(other->uid, uid);
  // The demo account's password is still its own.
  EXPECT_TRUE(kept.checkPassword("demo", "fern2026"));
  Client wang(*peer, uid);
  nlohmann::json bound =
      wang.call(peer->url("FERNQUILL_HOST", "/app/appUserPhone/Binded?user_id=" + std::to_string(wang.id()))).json();
  EXPECT_EQ(bound["result"]["binded"], true);
  EXPECT_EQ(bound["result"]["phone_number"], "13811112222");
  // Another user may not take that number, and has none bound.
  Client li(*peer, other->uid);
  EXPECT_EQ(li.post("/app/appUserPhone/sendMessage", "phone_number=13811112222")["result"]["status"], 0);
  EXPECT_EQ(li.call(peer->url("FERNQUILL_HOST", "/app/appUserPhone/Binded?user_id=" + std::to_string(li.id())))
                .json()["result"]["binded"],
            false);
}

// A new account is a user of its own: its name, nothing earned, no
// followers nor invitation award; what it earns is its own.
TEST_F(ServiceUsersTest, EachAccountIsItsOwnUser) {
  auto peer = startPeer();
  auto wang = accounts(*peer).registerAccount("测试员小王", "xiaowang1");
  ASSERT_TRUE(wang);
  Client demo(*peer, "10001"), fresh(*peer, wang->uid);
  nlohmann::json d = demo.user(), f = fresh.user();
  EXPECT_EQ(d["user_name"], "林小蕨");
  EXPECT_EQ(f["user_name"], "测试员小王");
  EXPECT_NE(d["id"], f["id"]);
  EXPECT_EQ(f["gift_score"], 0);
  EXPECT_EQ(f["qw_score"], 0);
  EXPECT_EQ(fresh.id(), f["id"]);  // the same user on every visit
  EXPECT_TRUE(fresh.list("/app/appUserScore/project/list")["list"].empty());
  EXPECT_TRUE(fresh.list("/app/appUserScore/month/list")["list"].empty());
  nlohmann::json relation = fresh.post("/app/appUserLevel/add", "user_id=" + std::to_string(fresh.id()));
  EXPECT_TRUE(relation["result"]["children"].empty());
  EXPECT_FALSE(demo.post("/app/appUserLevel/add", "user_id=" + std::to_string(demo.id()))["result"]["children"].empty());
  // The invitation award of yesterday ("my" = num × award) is the demo user's only.
  auto yesterday = [](const nlohmann::json& r) {
    return r["result"]["yesterday_info"]["num"].get<int>() * r["result"]["yesterday_info"]["award"]["value"].get<int>();
  };
  EXPECT_GT(yesterday(demo.get("/app/appCrowdSpread/detail", "task_info_id=195")), 0);
  EXPECT_EQ(yesterday(fresh.get("/app/appCrowdSpread/detail", "task_info_id=195")), 0);
  EXPECT_EQ(fresh.get("/app/appCrowdSpread/detail", "task_info_id=195")["result"]["team_info"]["num"], 0);

  const int demoGift = d["gift_score"];
  nlohmann::json done = fresh.doTask(193, completeInputs(*peer, 193, fresh));
  ASSERT_EQ(done.value("result", ""), "Success") << done.dump();
  EXPECT_EQ(done["score_result"]["total_score"], 5);
  EXPECT_EQ(fresh.user()["gift_score"], 5);
  EXPECT_EQ(fresh.user()["qw_score"], 5);
  EXPECT_EQ(demo.user()["gift_score"], demoGift);
  // Each one's handed-in tasks are its own.
  auto history = [](Client& c) { return c.get("/app/appTaskV2/querylist", "action=Task&order=-complete_time&offset=0&limit=8")["result"]["list"]; };
  nlohmann::json mine = history(fresh), theirs = history(demo);
  ASSERT_EQ(mine.size(), 1u) << mine.dump();
  EXPECT_EQ(mine[0]["info"]["id"], 193);
  EXPECT_EQ(mine[0]["audit_status"], 0);
  EXPECT_TRUE(mine[0]["info"]["extra"].is_string());
  EXPECT_EQ(mine[0]["complete_time"], 1700000000000LL);
  EXPECT_EQ(theirs.size(), 2u);  // the demo account's, of history.json
  for (const auto& entry : theirs) {
    EXPECT_NE(entry["info"]["id"], 193) << entry.dump();
    EXPECT_TRUE(entry["info"]["extra"].is_string()) << entry.dump();
  }
  // An application is its applicant's: another account cannot hand it in.
  nlohmann::json applied = demo.apply(193)["result"];
  EXPECT_EQ(fresh.submit(std::to_string(applied["task_id"].get<int>()), nlohmann::json::array())["result"]["errMsg"],
            "任务未申请");
  // Nor a call without a session.
  Client nobody(*peer, "");
  nlohmann::json own = fresh.apply(193)["result"];
  EXPECT_EQ(nobody.submit(std::to_string(own["task_id"].get<int>()), nlohmann::json::array())["result"]["errMsg"],
            "请先登录");
}

// Each accepted submission is a record (task, date, points) in the lists by
// task and by month; the totals are their sums, before and after a restart.
TEST_F(ServiceUsersTest, RecordsAndTotalsAgreeAcrossVisits) {
  std::string uid;
  {
    auto peer = startPeer();
    Client demo(*peer, "10001");
    expectRecordsAgree(demo);
    uid = accounts(*peer).registerAccount("xiaoli01", "xiaoli001")->uid;
    Client li(*peer, uid);
    now_ = 1767225600 + 86400 * 40;  // 2026-02-10
    ASSERT_EQ(li.doTask(106, completeInputs(*peer, 106, li, 1)).value("result", ""), "Success");
    now_ += 3600;
    ASSERT_EQ(li.doTask(193, completeInputs(*peer, 193, li)).value("result", ""), "Success");
    expectRecordsAgree(li);
    nlohmann::json months = li.list("/app/appUserScore/month/list")["list"];
    ASSERT_EQ(months.size(), 1u);
    EXPECT_EQ(months[0]["month"], "2026-02");
    EXPECT_EQ(months[0]["total_score"], 15);
    nlohmann::json rows = li.list("/app/appUserScore/month", "2026-02")["list"];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["created"], "2026-02-10");
    EXPECT_EQ(rows[0]["score"], 5);  // newest first
    EXPECT_EQ(rows[1]["task_scene"]["title"], "周边景点");
    nlohmann::json detail = li.list("/app/appUserScore/project", "106")["list"];
    ASSERT_EQ(detail.size(), 1u);
    EXPECT_EQ(detail[0]["updated"], "2026-02-10 08:00:00");
    EXPECT_EQ(detail[0]["score"], 10);
  }
  auto peer = startPeer();
  Client li(*peer, uid), demo(*peer, "10001");
  EXPECT_EQ(li.user()["gift_score"], 15);  // nothing handed in, nothing added
  EXPECT_EQ(demo.user()["gift_score"], 35);
  expectRecordsAgree(li);
  expectRecordsAgree(demo);
  // The kept records' scene pictures are served by this peer, on its ports.
  int icons = 0;
  const nlohmann::json projects = li.list("/app/appUserScore/project/list")["list"];
  for (const auto& entry : projects) {
    const nlohmann::json extra = nlohmann::json::parse(entry.value("extra", ""), nullptr, false);
    if (!extra.is_object() || !extra.contains("icon")) continue;
    ++icons;
    const std::string icon = extra["icon"];
    EXPECT_EQ(icon.rfind(peer->baseURL("FERNQUILL_HOST") + "/files/", 0), 0u) << icon;
    EXPECT_EQ(fetch(icon).status, 200) << icon;
  }
  EXPECT_GT(icons, 0);
}

// The addresses of pictures and pages the service answered (the scores'
// task pictures, the rank list's, a notice's page) are served by a later
// peer on the same state folder: it listens where the earlier one did. When
// a port is taken meanwhile, the kept records still name this peer's host.
TEST_F(ServiceUsersTest, AddressesAnsweredOnOneStartAreServedOnTheNext) {
  auto answered = [](Peer& peer) {
    Client demo(peer, "10001");
    std::vector<std::string> out;
    const nlohmann::json scores = demo.list("/app/appUserScore/project/list")["list"];
    for (const auto& entry : scores) {
      const nlohmann::json extra = nlohmann::json::parse(entry.value("extra", ""), nullptr, false);
      if (extra.is_object() && !extra.value("icon", "").empty()) out.push_back(extra["icon"]);
    }
    const nlohmann::json ranks = demo.get("/app/appRank/listV2")["result"]["list"];
    for (const auto& row : ranks)
      if (!row.value("avatar_url", "").empty()) out.push_back(row["avatar_url"]);
    const nlohmann::json notices = demo.get("/app/appService/getAllNotice", "update_time=0")["result"]["list"];
    for (const auto& n : notices)
      if (!n.value("link", "").empty()) out.push_back(n["link"]);
    return out;
  };
  std::vector<std::string> first;
  std::map<std::string, std::string> firstSettings;
  std::string uid, photo;
  {
    auto peer = startPeer();
    first = answered(*peer);
    firstSettings = peer->settings();
    // A photo handed in with a task: its address is in the account's history.
    uid = accounts(*peer).registerAccount("xiaoli01", "xiaoli001")->uid;
    Client li(*peer, uid);
    const nlohmann::json inputs = completeInputs(*peer, 106, li, 1);
    ASSERT_EQ(li.doTask(106, inputs).value("result", ""), "Success");
    photo = inputs[0]["files"][0]["url"];
  }
  ASSERT_GE(first.size(), 3u);
  auto second = startPeer();
  EXPECT_EQ(second->settings(), firstSettings);
  EXPECT_EQ(answered(*second), first);
  for (const std::string& url : first) EXPECT_EQ(fetch(url).status, 200) << url;
  const nlohmann::json history = Client(*second, uid).get("/app/appTaskV2/querylist", "action=Task&offset=0&limit=8");
  ASSERT_EQ(history["result"]["list"].size(), 1u) << history.dump();
  EXPECT_NE(history["result"]["list"][0]["inputs"][0].value("content", "").find(photo), std::string::npos);
  const Answer kept = fetch(photo);
  EXPECT_EQ(kept.status, 200) << photo;
  EXPECT_EQ(kept.body, std::string("\x89PNG\r\n\x1a\n", 8));
  // Another peer on the folder while the second holds its ports: other
  // ports, and the kept records' pictures its own.
  auto third = startPeer();
  ASSERT_NE(third->baseURL("FERNQUILL_HOST"), second->baseURL("FERNQUILL_HOST"));
  const std::string own = third->baseURL("FERNQUILL_HOST") + "/";
  int served = 0;
  for (const std::string& url : answered(*third)) {
    if (url.rfind("http://127.0.0.1:", 0) != 0 || url.find("/fernquill/file/showImage/fileid/7") == std::string::npos) continue;
    ++served;
    EXPECT_EQ(url.rfind(own, 0), 0u) << url;
  }
  EXPECT_GT(served, 0);
}

// An older peer kept the addresses it answered in the records: a later peer
// answers them with its own host.
TEST_F(ServiceUsersTest, RecordsKeptWithAnAnsweredAddressNameThisPeer) {
  fs::create_directories(dir_);
  nlohmann::json record = {{"task_info_id", 101}, {"title", "门店调研"},
                           {"icon", "http://127.0.0.1:9/fernquill/file/showImage/fileid/7"},
                           {"scene", "门店调研"}, {"is_active", 1}, {"description", "门店调研"}, {"score", 20},
                           {"time", "2026-01-01 08:00:00"}};
  nlohmann::json state = {{"user", {{"users", {{{"id", 1}, {"account_uid", "10001"}, {"user_name", "林小蕨"},
                                                 {"records", {record}}}}}}}};
  std::ofstream(dir_ / "service.json") << state.dump();
  auto peer = startPeer();
  nlohmann::json list = Client(*peer, "10001").list("/app/appUserScore/project/list")["list"];
  ASSERT_EQ(list.size(), 1u) << list.dump();
  const std::string icon = nlohmann::json::parse(list[0].value("extra", ""))["icon"];
  EXPECT_EQ(icon, peer->baseURL("FERNQUILL_HOST") + "/fernquill/file/showImage/fileid/7");
  EXPECT_EQ(fetch(icon).status, 200);
}

// A task pays what its list says it is worth.
TEST_F(ServiceUsersTest, ATaskPaysItsListedAward) {
  auto peer = startPeer();
  Client demo(*peer, "10001");
  nlohmann::json listed = fetch(peer->url("FERNQUILL_HOST", "/app/appTaskV2/querylist?action=TaskInfo")).json();
  std::map<int, int> worth;
  for (const auto& t : listed["result"]["list"])
    if (!t["awards"].empty()) worth[t["id"]] = std::stoi(t["awards"][0]["value"].get<std::string>());
  for (int info : {101, 104, 106, 193}) {
    SCOPED_TRACE(info);
    const int before = demo.user()["gift_score"];
    nlohmann::json done = demo.doTask(info, completeInputs(*peer, info, demo));
    ASSERT_EQ(done.value("result", ""), "Success") << done.dump();
    EXPECT_EQ(done["score_result"]["score_num"], worth[info]);
    EXPECT_EQ(demo.user()["gift_score"], before + worth[info]);
  }
  EXPECT_EQ(worth[104], 10);
  EXPECT_EQ(worth[106], 10);
  // The discovery task, worth 5: a photo task without a layout.
  nlohmann::json found = demo.doTask(102, nlohmann::json::array({{{"name", "Remark"}, {"content", "新店"}, {"extra", "{}"}}}));
  ASSERT_EQ(found.value("result", ""), "Success") << found.dump();
  EXPECT_EQ(found["score_result"]["score_num"], 5);
  expectRecordsAgree(demo);
}

// What a task's layout asks for is checked: a necessary input left empty or
// a list with fewer files than its "min" is refused and pays nothing; a task
// done once per user ("user_limit") is not handed out again.
TEST_F(ServiceUsersTest, IncompleteWorkIsRefusedAndOnceIsOnce) {
  auto peer = startPeer();
  Client demo(*peer, "10001");
  const int before = demo.user()["gift_score"];
  struct Case {
    int info;
    std::function<void(nlohmann::json&)> spoil;
    std::string errMsg;
  } cases[] = {
      {106, [](nlohmann::json& in) { in = nlohmann::json::array(); }, "文件数量不足：%NAME%的照片至少1个"},
      {106, [](nlohmann::json& in) { in[0]["files"] = nlohmann::json::array(); in[0]["content"] = "[]"; },
       "文件数量不足：%NAME%的照片至少1个"},
      {101, [](nlohmann::json& in) {
         for (auto& i : in)
           if (i["name"] == "GPSPhotoUrlList") { i["files"] = nlohmann::json::array(); i["content"] = "[]"; }
       }, "文件数量不足：门店正面（带位置）至少1个"},
      {101, [](nlohmann::json& in) { in[0]["content"] = ""; }, "请完成必填项：门店是否营业？"},
      {104, [](nlohmann::json& in) { in[0]["content"] = "  "; }, "请完成必填项：试用感受"},
      {211, [](nlohmann::json& in) {
         for (auto& i : in)
           if (i["name"] == "AudioUrlList") i["content"] = "[]";
       }, "文件数量不足：说说看法至少1个"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errMsg);
    nlohmann::json inputs = completeInputs(*peer, c.info, demo, 2);
    c.spoil(inputs);
    nlohmann::json refused = demo.doTask(c.info, inputs);
    EXPECT_EQ(refused.value("result", ""), "Fail");
    EXPECT_EQ(refused.value("errMsg", ""), c.errMsg);
  }
  EXPECT_EQ(demo.user()["gift_score"], before);
  // The refused application stays open: complete, it is taken.
  nlohmann::json applied = demo.apply(106)["result"];
  EXPECT_EQ(demo.submit(std::to_string(applied["task_id"].get<int>()), nlohmann::json::array())["result"]["result"], "Fail");
  EXPECT_EQ(demo.submit(std::to_string(applied["task_id"].get<int>()), completeInputs(*peer, 106, demo, 1))["result"]["result"],
            "Success");
  // The app trial is done once per user: its status then says enough are
  // done (as the apply does), for this user only.
  auto verify = [](Client& c, int info) {
    return c.get("/app/appTaskV2/verify", "user_id=" + std::to_string(c.id()) + "&task_info_id=" + std::to_string(info))["result"];
  };
  EXPECT_EQ(verify(demo, 104)["verify"], 1);
  ASSERT_EQ(demo.doTask(104, completeInputs(*peer, 104, demo)).value("result", ""), "Success");
  EXPECT_EQ(demo.apply(104)["result"]["task"]["error_code"], 1);
  nlohmann::json done = verify(demo, 104);
  EXPECT_EQ(done["verify"], 0) << done.dump();
  EXPECT_EQ(done["error_code"], 2) << done.dump();
  EXPECT_EQ(verify(demo, 106)["verify"], 1);  // no limit
  EXPECT_EQ(demo.user()["gift_score"], before + 20);
  EXPECT_EQ(service(*peer).submissions().size(), 2u);
}

// A vote counts for its choice; each user has the day's votes of vote.json,
// kept across a restart and renewed the next day.
TEST_F(ServiceUsersTest, VotesCountAndTheDaysVotesArePerUser) {
  auto votes = [](Client& c) { return c.get("/app/appVote/detail", "id=103&user_id=" + std::to_string(c.id())); };
  auto choice = [](const nlohmann::json& detail, int id) {
    for (const auto& c : detail["choices"])
      if (c["id"] == id) return c["vote_count"].get<int>();
    return -1;
  };
  std::string uid;
  {
    auto peer = startPeer();
    uid = accounts(*peer).registerAccount("xiaoli01", "xiaoli001")->uid;
    Client demo(*peer, "10001");
    ASSERT_EQ(choice(votes(demo), 1), 10);
    ASSERT_EQ(votes(demo)["user_vote_quota"]["count"], 3);
    const std::string form = "choice_id=1&user_id=" + std::to_string(demo.id());
    EXPECT_EQ(demo.post("/app/appVoteUserChoice", form)["result"]["result"], "Success");
    EXPECT_EQ(choice(votes(demo), 1), 11);
    EXPECT_EQ(votes(demo)["user_vote_quota"]["count"], 2);
    EXPECT_EQ(demo.post("/app/appVoteUserChoice", "choice_id=9&user_id=1")["result"]["errMsg"], "投票选项不存在");
  }
  auto peer = startPeer();
  Client demo(*peer, "10001"), li(*peer, uid);
  EXPECT_EQ(choice(votes(demo), 1), 11);
  EXPECT_EQ(votes(demo)["user_vote_quota"]["count"], 2);
  EXPECT_EQ(votes(li)["user_vote_quota"]["count"], 3);
  const std::string form = "choice_id=2&user_id=" + std::to_string(demo.id());
  EXPECT_EQ(demo.post("/app/appVoteUserChoice", form)["result"]["result"], "Success");
  EXPECT_EQ(demo.post("/app/appVoteUserChoice", form)["result"]["result"], "Success");
  EXPECT_EQ(demo.post("/app/appVoteUserChoice", form)["result"]["errMsg"], "今天的投票次数已用完");
  EXPECT_EQ(choice(votes(demo), 2), 9);
  EXPECT_EQ(votes(demo)["user_vote_quota"]["count"], 0);
  now_ += 86400;
  EXPECT_EQ(votes(demo)["user_vote_quota"]["count"], 3);
}

// Notices carry their update time; a link notice's page is served.
TEST_F(ServiceUsersTest, NoticesCarryTheirTimesAndTheirLinksAreServed) {
  auto peer = startPeer();
  Client demo(*peer, "10001");
  nlohmann::json list = demo.get("/app/appService/getAllNotice", "app_id=6&update_time=0")["result"]["list"];
  ASSERT_FALSE(list.empty());
  int links = 0;
  for (const auto& n : list) {
    EXPECT_TRUE(n["update_time"].is_number_integer()) << n.dump();
    const std::string link = n.value("link", "");
    if (link.empty()) continue;
    ++links;
    EXPECT_EQ(link.rfind(peer->baseURL("FERNQUILL_HOST") + "/", 0), 0u) << link;
    Answer page = fetch(link);
    EXPECT_EQ(page.status, 200) << link;
    EXPECT_NE(page.body.find("<html"), std::string::npos) << link;
  }
  EXPECT_EQ(links, 1);
  EXPECT_EQ(demo.get("/app/appService/getAllNotice", "app_id=6&update_time=1400000100")["result"]["list"].size(), 1u);
}

// The nearby list holds the tasks that can be done where the person stands:
// the placed tasks whose allowed distance holds the asked position (a task
// that allows any distance, wherever), nearest first, so that the client's
// distance check passes for each; paged by offset and limit. A scene's list
// with a position keeps every task, the placed ones nearest first.
TEST_F(ServiceUsersTest, NearbyTasksAreTheOnesThatCanBeDoneThere) {
  auto peer = startPeer();
  struct Placed {
    int id;
    QWPoint at;
    float allowed;  // 0: no limit
  };
  std::vector<Placed> placed;
  for (const auto& t : peer->fixtures().json("service", "task_infos.json"))
    if (t["extra"].is_object() && t["extra"].contains("location"))
      placed.push_back({t["id"].get<int>(),
                        {t["extra"]["location"]["x"].get<double>(), t["extra"]["location"]["y"].get<double>()},
                        t["extra"].value("allow_distance", 0.0f)});
  ASSERT_GE(placed.size(), 4u);
  auto ids = [&](const std::string& query) {
    nlohmann::json j = fetch(peer->url("FERNQUILL_HOST", "/app/appTaskV2/querylist?" + query)).json();
    std::vector<int> out;
    for (const auto& t : j["result"]["list"]) out.push_back(t["id"]);
    return out;
  };
  auto near = [](double x, double y) {
    char q[96];
    std::snprintf(q, sizeof q, "action=GeoTaskInfo&x=%.6f&y=%.6f&offset=0&limit=20", x, y);
    return std::string(q);
  };
  // 5000 m north of 门店调研 (allows 5000 m), give or take a few metres.
  const double north = 5000.0 / 6370997.0 * 180.0 / 3.14159265358979;
  struct Case {
    const char* where;
    QWPoint at;
    std::vector<int> listed;
  } cases[] = {
      {"at 发现新店, in the town", {116.41, 39.92}, {102, 101}},
      {"at 门店调研", {116.404, 39.915}, {101, 102}},
      {"within 门店调研's 5 km", {116.404, 39.915 + north - 0.00003}, {102, 101}},
      {"beyond 门店调研's 5 km", {116.404, 39.915 + north + 0.00003}, {102}},
      {"in New York, at the two tasks", {-73.9857, 40.7484}, {191, 211, 102}},
      {"in New York, 1.5 km off", {-73.9857, 40.7484 + 1500.0 / 6370997.0 * 180.0 / 3.14159265358979}, {211, 102}},
      {"in Sydney", {151.2093, -33.8688}, {102}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const std::vector<int> got = ids(near(c.at.x, c.at.y));
    EXPECT_EQ(got, c.listed);
    // Exactly the tasks the client's distance check lets be done there (a
    // fix of no radius), nearest first.
    std::vector<std::pair<float, int>> doable;
    for (const Placed& t : placed) {
      const float d = MathUtil::getDisWithGps1_andGps2(c.at, t.at);
      if (t.allowed <= 0 || !(d > t.allowed)) doable.emplace_back(d, t.id);
    }
    std::stable_sort(doable.begin(), doable.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> expected;
    for (const auto& [d, id] : doable) expected.push_back(id);
    EXPECT_EQ(got, expected);
  }
  EXPECT_EQ(ids("action=GeoTaskInfo&x=-73.9857&y=40.7484&offset=1&limit=1"), (std::vector<int>{211}));
  EXPECT_EQ(ids("action=GeoTaskInfo&x=-73.9857&y=40.7484&offset=3&limit=20"), (std::vector<int>{}));
  EXPECT_EQ(fetch(peer->url("FERNQUILL_HOST", "/app/appTaskV2/querylist?action=GeoTaskInfo&offset=0&limit=20"))
                .json()["result"]["result"],
            "Fail");
  // A scene's list keeps every task, the placed ones nearest first.
  EXPECT_EQ(ids("action=TaskInfo&task_scene_id=1&x=116.41&y=39.92&offset=0&limit=20"), (std::vector<int>{102, 101}));
  EXPECT_EQ(ids("action=TaskInfo&task_scene_id=21&x=116.41&y=39.92&offset=0&limit=20"), (std::vector<int>{211}));
}

// Each account's own rank among every user of the service and those the
// rank list names, by passed submissions (most first, equal counts sharing a
// rank), as it moves with what the accounts hand in.
TEST_F(ServiceUsersTest, TheRankListRanksEveryUserByPassedSubmissions) {
  auto peer = startPeer();
  Client demo(*peer, "10001"), a(*peer, accounts(*peer).registerAccount("小甲", "xiaojia01")->uid),
      b(*peer, accounts(*peer).registerAccount("小乙", "xiaoyi001")->uid);
  auto ranks = [](Client& c) { return c.get("/app/appRank/listV2")["result"]; };
  auto expectRanks = [&](const char* step, std::vector<std::pair<Client*, std::pair<int, int>>> expected) {
    SCOPED_TRACE(step);
    for (auto& [c, rankAndPassed] : expected) {
      const nlohmann::json r = ranks(*c);
      EXPECT_EQ(r.value("rank", -1), rankAndPassed.first) << r.dump();
      EXPECT_EQ(r.value("pass_count", -1), rankAndPassed.second) << r.dump();
      // The list: every user once, in rank order, the asking one's row its rank.
      int previous = 0, own = 0;
      for (const auto& row : r["list"]) {
        EXPECT_GE(row.value("rank", 0), previous) << row.dump();
        previous = row.value("rank", 0);
        if (row.value("user_id", 0) != c->id()) continue;
        ++own;
        EXPECT_EQ(row.value("rank", -1), rankAndPassed.first);
      }
      EXPECT_EQ(own, 1) << r.dump();
      EXPECT_EQ(r.value("total_count", 0), r["list"].size());
    }
  };
  // Listed: 120 and 80 passed; the demo user 5 (its unpaid and invitation
  // records are none).
  expectRanks("at first", {{&demo, {3, 5}}, {&a, {4, 0}}, {&b, {4, 0}}});
  for (int i = 0; i < 6; ++i) ASSERT_EQ(a.doTask(193, nlohmann::json::array()).value("result", ""), "Success");
  ASSERT_EQ(b.doTask(193, nlohmann::json::array()).value("result", ""), "Success");
  expectRanks("after handing in", {{&a, {3, 6}}, {&demo, {4, 5}}, {&b, {5, 1}}});
}

// A scene's award is what the tasks it lists pay together; a single-task
// scene's, what its task pays (the scenes the program's home list shows).
TEST_F(ServiceUsersTest, SceneAwardsAgreeWithTheirLists) {
  auto peer = startPeer();
  Client demo(*peer, "10001");
  const nlohmann::json scenes = demo.get("/app/appTaskV2/querylist", "action=TaskScene&offset=0&limit=20")["result"]["list"];
  ASSERT_FALSE(scenes.empty());
  std::map<std::string, int> shown;
  for (const auto& scene : scenes) {
    SCOPED_TRACE(scene.value("title", ""));
    ASSERT_EQ(scene["awards"].size(), 1u) << scene.dump();
    EXPECT_EQ(scene["awards"][0].value("type", ""), "FQScore");
    const int award = std::stoi(scene["awards"][0].value("value", "-1"));
    shown[scene.value("title", "")] = award;
    int listed = 0;
    const nlohmann::json tasks = demo.get("/app/appTaskV2/querylist", "action=TaskInfo&task_scene_id=" +
                                                                          std::to_string(scene.value("id", 0)) +
                                                                          "&offset=0&limit=20")["result"]["list"];
    for (const auto& t : tasks)
      for (const auto& w : t["awards"])
        if (w.value("type", "") == "FQScore") listed += std::stoi(w.value("value", "0"));
    if (tasks.empty() && scene.contains("task_info"))
      for (const auto& w : scene["task_info"]["awards"]) listed += std::stoi(w.value("value", "0"));
    EXPECT_EQ(award, listed);
  }
  EXPECT_EQ(shown["门店任务"], 25);
  EXPECT_EQ(shown["应用试用"], 10);
}

// Several accounts at once (the listeners answer on threads of their own):
// each one's submissions and votes are its own, the state file ends whole.
TEST_F(ServiceUsersTest, AccountsAtTheSameTimeKeepTheirOwnTotals) {
  std::vector<std::string> uids;
  {
    auto peer = startPeer();
    for (int i = 0; i < 4; ++i) uids.push_back(accounts(*peer).registerAccount("并行" + std::to_string(i), "parallel1")->uid);
    std::vector<std::thread> threads;
    std::vector<int> accepted(uids.size(), 0), voted(uids.size(), 0);
    for (size_t i = 0; i < uids.size(); ++i)
      threads.emplace_back([&, i] {
        Client c(*peer, uids[i]);
        const std::string form = "choice_id=1&user_id=" + std::to_string(c.id());
        for (int n = 0; n < 4; ++n) {
          if (c.doTask(193, nlohmann::json::array()).value("result", "") == "Success") ++accepted[i];
          if (c.post("/app/appVoteUserChoice", form)["result"]["result"] == "Success") ++voted[i];
        }
      });
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < uids.size(); ++i) {
      EXPECT_EQ(accepted[i], 4) << i;
      EXPECT_EQ(voted[i], 3) << i;  // the day's quota
    }
  }
  auto peer = startPeer();
  for (const std::string& uid : uids) {
    Client c(*peer, uid);
    EXPECT_EQ(c.user()["gift_score"], 20) << uid;
    expectRecordsAgree(c);
  }
  nlohmann::json detail = Client(*peer, "10001").get("/app/appVote/detail", "id=103&user_id=1");
  EXPECT_EQ(detail["choices"][0]["vote_count"], 10 + 12);
}

}  // namespace
}  // namespace fqpeer
