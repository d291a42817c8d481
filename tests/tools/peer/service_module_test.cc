#include "tools/peer/service_module.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/foundation/settings.h"
#include "tests/tools/peer/peer_http.h"
#include "tools/peer/account_module.h"

namespace fqpeer {
namespace {

namespace fs = std::filesystem;
using platform::foundation::Settings;

// The "Cookie" the calls of a test send: a session of the demo account.
std::string gCookie;

// GET (post empty) or POST with a body and its type; multipart when parts
// are given; with the cookie of the test (gCookie).
nlohmann::json call(const std::string& url, const std::string& post = {},
                    const std::string& type = "application/x-www-form-urlencoded",
                    const std::vector<std::pair<std::string, std::string>>& files = {}) {
  std::vector<testing::Part> parts;
  for (const auto& [field, path] : files) parts.push_back({field, path});
  const std::string body = testing::fetch(url, {post, type, gCookie, parts}).body;
  nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
  return j.is_discarded() ? nlohmann::json(body) : j;
}

std::string status(const nlohmann::json& reply) { return reply["result"].value("result", ""); }

// The demo account signed in on a peer: its session is what the calls send.
void signInDemo(Peer& peer) { gCookie = testing::sessionCookie(peer, "10001"); }

class ServiceModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer_.start());
    signInDemo(peer_);
  }
  void TearDown() override { gCookie.clear(); }
  ServiceModule& service() { return *peer_.module<ServiceModule>("service"); }
  std::string sep() { return Settings::stringForKey("FQ_TOKEN_SEPARATOR"); }
  Peer peer_;
};

TEST_F(ServiceModuleTest, ApplyTokenIsChecked) {
  const std::string url = peer_.url("FERNQUILL_HOST", "/app/appTaskV2/apply");
  struct Case {
    std::string body;
    std::string errMsg;  // "" for success
  } cases[] = {
      {"task_info_id=101&time=1700000000000&token=" + md5Hex("101" + sep() + "1700000000000"), ""},
      {"task_info_id=101&time=1700000000000&token=" + md5Hex("101" + sep() + "1700000000001"), "token校验失败"},
      {"task_info_id=101&time=1700000000000&token=" + md5Hex("101---1700000000000"), "token校验失败"},
      {"task_info_id=999&time=1&token=" + md5Hex("999" + sep() + "1"), "任务不存在"},
      {"time=1&token=x", "参数错误"},
  };
  for (const Case& c : cases) {
    nlohmann::json reply = call(url, c.body);
    if (c.errMsg.empty()) {
      EXPECT_EQ(status(reply), "Success") << c.body;
      EXPECT_EQ(reply["result"]["task_id"], 5001);
    } else {
      EXPECT_EQ(status(reply), "Fail") << c.body;
      EXPECT_EQ(reply["result"]["errMsg"], c.errMsg) << c.body;
    }
  }
  EXPECT_EQ(service().appliedTaskInfos(), std::vector<int>{101});
}

TEST_F(ServiceModuleTest, UploadStoresFilesAndAnswersTheirURLs) {
  fs::path dir = fs::temp_directory_path() / ("service-module-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "2026-12-26-10-00-00-000.png", std::ios::binary) << std::string("\x89PNG\0\1", 6);
  std::ofstream(dir / "clip.wav", std::ios::binary) << "RIFF";
  const std::string time = "1700000000123";
  const std::string token = md5Hex(Settings::stringForKey("FQ_UPLOAD_TOKEN_WORD") + sep() + time);
  const std::string url = peer_.url("RW_HOST", "/app/appFile/upload?time=" + time + "&token=" + token);
  nlohmann::json reply = call(url, {}, {}, {{"file", (dir / "2026-12-26-10-00-00-000.png").string()},
                                             {"file2", (dir / "clip.wav").string()}});
  ASSERT_EQ(status(reply), "Success") << reply.dump();
  ASSERT_EQ(reply["result"]["data"].size(), 2u);
  EXPECT_EQ(reply["result"]["data"][0]["name"], "2026-12-26-10-00-00-000.png");
  std::string fileURL = reply["result"]["data"][0]["url"];
  EXPECT_EQ(fileURL.rfind(peer_.baseURL("RW_HOST") + "/files/", 0), 0u);
  // The URL answers the bytes, which the peer keeps in its store.
  EXPECT_EQ(call(fileURL).get<std::string>(), std::string("\x89PNG\0\1", 6));
  auto stored = service().uploads();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_TRUE(fs::exists(stored[1].path));
  EXPECT_EQ(fs::path(stored[1].path).parent_path(), fs::path(peer_.storeDir()) / "service");

  // A wrong token stores nothing.
  nlohmann::json refused = call(peer_.url("RW_HOST", "/app/appFile/upload?time=" + time + "&token=0"), {}, {},
                                {{"file", (dir / "clip.wav").string()}});
  EXPECT_EQ(refused["result"]["errMsg"], "token校验失败");
  EXPECT_EQ(service().uploads().size(), 2u);
  // Nor does an upload the network refuses before the service sees it.
  peer_.fault("RW_HOST", "/app/appFile/upload", Fault::refuse());
  EXPECT_TRUE(call(url, {}, {}, {{"file", (dir / "clip.wav").string()}}).is_string());
  EXPECT_EQ(service().uploads().size(), 2u);
  fs::remove_all(dir);
}

TEST_F(ServiceModuleTest, SubmitNeedsAnApplicationAndStoredFilesAndIsRecorded) {
  // 单页备注: one remark, not necessary, 5 points.
  call(peer_.url("FERNQUILL_HOST", "/app/appTaskV2/apply"),
       "task_info_id=193&time=5&token=" + md5Hex("193" + sep() + "5"));
  auto body = [&](const std::string& taskId, const nlohmann::json& inputs) {
    nlohmann::json b = {{"task_id", taskId}, {"complete_time", "1700000000000"}, {"time", "1700000001"},
                        {"input_list", inputs}};
    b["token"] = md5Hex(taskId + sep() + "1700000000000" + sep() + "1700000001");
    return b.dump();
  };
  const std::string url = peer_.url("FERNQUILL_HOST", "/app/appTaskV2/submit");
  nlohmann::json remark = {{{"name", "Remark"}, {"content", "好"}, {"extra", "{}"}, {"complete_time", "1"}}};
  nlohmann::json missingFile = {{{"name", "PhotoUrlList"}, {"content", "[]"}, {"extra", "{}"},
                                 {"files", {{{"url", "http://127.0.0.1:1/files/x"}, {"name", "x"}}}}}};
  EXPECT_EQ(call(url, body("5002", remark), "application/json")["result"]["errMsg"], "任务未申请");
  EXPECT_EQ(call(url, body("5001", missingFile), "application/json")["result"]["errMsg"],
            "文件不存在: http://127.0.0.1:1/files/x");
  nlohmann::json ok = call(url, body("5001", remark), "application/json");
  EXPECT_EQ(status(ok), "Success");
  EXPECT_EQ(ok["result"]["score_result"]["score"], 5);
  ASSERT_EQ(service().submissions().size(), 1u);
  EXPECT_EQ(service().submissions()[0]["input_list"][0]["content"], "好");
  EXPECT_EQ(call(url, body("5001", remark), "application/json")["result"]["errMsg"], "任务未申请");
}

TEST_F(ServiceModuleTest, ListsPagesScenesAndCheckIn) {
  nlohmann::json scenes = call(peer_.url("FERNQUILL_HOST", "/app/appTaskV2/querylist?action=TaskScene&offset=1&limit=2"));
  ASSERT_EQ(scenes["result"]["list"].size(), 2u);
  EXPECT_EQ(scenes["result"]["list"][0]["id"], 2);
  EXPECT_TRUE(scenes["result"]["list"][0]["task_info"]["extra"].is_string());
  nlohmann::json tasks = call(peer_.url("FERNQUILL_HOST", "/app/appTaskV2/querylist?action=TaskInfo&task_scene_id=1"));
  ASSERT_EQ(tasks["result"]["list"].size(), 2u);
  // The step task's layout is the text of its "extra", with every component kind.
  nlohmann::json extra = nlohmann::json::parse(tasks["result"]["list"][0]["extra"].get<std::string>());
  std::set<std::string> kinds;
  for (const auto& pg : extra["layout"]["pages"])
    for (const auto& v : pg["views"]) kinds.insert(v.value("category", v.value("type", "")));
  EXPECT_EQ(kinds.size(), 18u);  // subtitles ("sub_title") among them
  EXPECT_EQ(call(peer_.url("FERNQUILL_HOST", "/app/appTaskV2/querylist?action=Nope"))["result"]["result"], "Fail");
  // Every scene has an icon, which the service host serves as a picture.
  nlohmann::json all = call(peer_.url("FERNQUILL_HOST", "/app/appTaskV2/querylist?action=TaskScene&offset=0&limit=20"));
  ASSERT_FALSE(all["result"]["list"].empty());
  for (const auto& scene : all["result"]["list"]) {
    nlohmann::json sceneExtra = scene["extra"].is_string() ? nlohmann::json::parse(scene["extra"].get<std::string>(), nullptr, false)
                                                         : scene["extra"];
    ASSERT_TRUE(sceneExtra.is_object()) << scene["title"];
    const std::string icon = sceneExtra.value("icon", "");
    ASSERT_FALSE(icon.empty()) << scene["title"];
    EXPECT_EQ(call(peer_.url("FERNQUILL_HOST", icon)).get<std::string>().substr(0, 4), "\x89PNG") << icon;
  }
  const std::string checkIn = peer_.url("FERNQUILL_HOST", "/app/appService/CheckIn");
  EXPECT_EQ(status(call(checkIn, "time=42&token=" + md5Hex("42" + Settings::stringForKey("FQ_CHECKIN_TOKEN_WORD")))),
            "Success");
  EXPECT_EQ(call(checkIn, "time=42&token=" + md5Hex("43" + Settings::stringForKey("FQ_CHECKIN_TOKEN_WORD")))["result"]["errMsg"],
            "token校验失败");
}

TEST_F(ServiceModuleTest, StoreLookupAnswersTheApplicationsId) {
  std::string lookup = peer_.settings()["FQ_APP_STORE_LOOKUP_URL"];
  nlohmann::json found = call(lookup + "?id=" + Settings::stringForKey("FQ_APP_STORE_ID"));
  ASSERT_EQ(found["results"].size(), 1u);
  EXPECT_TRUE(found["results"][0]["version"].is_string());
  EXPECT_TRUE(call(lookup + "?id=1")["results"].empty());
}

// The state a client changed, kept in a state folder: a later peer on the
// same folder answers the user's points after the submission, knows the
// submission and the bound phone, and hands out no task id twice. A peer
// without the folder starts from the fixtures.
TEST(ServiceStateTest, APeerOnTheSameStateFolderGoesOnFromIt) {
  const fs::path dir = fs::temp_directory_path() / ("service-state-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const std::string sep = Settings::stringForKey("FQ_TOKEN_SEPARATOR");
  auto user = [](Peer& p) {
    signInDemo(p);
    return call(p.url("FERNQUILL_HOST", "/app/appService/getCurrentScore"))["result"];
  };
  auto apply = [&](Peer& p) {
    signInDemo(p);
    return call(p.url("FERNQUILL_HOST", "/app/appTaskV2/apply"),
                "task_info_id=193&time=5&token=" + md5Hex("193" + sep + "5"))["result"];
  };
  auto submit = [&](Peer& p, const std::string& taskId) {
    nlohmann::json b = {{"task_id", taskId}, {"complete_time", "1"}, {"time", "2"},
                        {"input_list", {{{"name", "Remark"}, {"content", "好"}, {"extra", "{}"}, {"complete_time", "1"}}}}};
    b["token"] = md5Hex(taskId + sep + "1" + sep + "2");
    signInDemo(p);
    return call(p.url("FERNQUILL_HOST", "/app/appTaskV2/submit"), b.dump(), "application/json")["result"];
  };
  Options options;
  options.stateDir = dir.string();
  std::string pending;  // a task applied for and not yet handed in
  {
    Peer first(options);
    ASSERT_TRUE(first.start());
    ASSERT_EQ(user(first)["gift_score"], 35);
    ASSERT_EQ(apply(first)["task_id"], 5001);
    nlohmann::json done = submit(first, "5001");
    ASSERT_EQ(done.value("result", ""), "Success") << done.dump();
    EXPECT_EQ(done["score_result"]["score_num"], 5);
    EXPECT_EQ(done["score_result"]["total_score"], 40);
    nlohmann::json now = user(first);
    EXPECT_EQ(now["gift_score"], 40);
    EXPECT_EQ(now["qw_score"], 32);
    EXPECT_EQ(now["score"], 40);
    pending = std::to_string(apply(first)["task_id"].get<int>());
    const std::string phone = "13800000000";
    call(first.url("FERNQUILL_HOST", "/app/appUserPhone/sendMessage"), "phone_number=" + phone);
    const std::string code = first.module<ServiceModule>("service")->sentCode(user(first)["id"].get<int>(), phone);
    ASSERT_EQ(code.size(), 6u);
    ASSERT_EQ(call(first.url("FERNQUILL_HOST", "/app/appUserPhone/verifyCode"),
                   "phone_number=" + phone + "&checknum=" + code)["result"]["veri_result"],
              2);
  }
  EXPECT_TRUE(fs::exists(dir / "service.json"));
  {
    Peer second(options);
    ASSERT_TRUE(second.start());
    nlohmann::json now = user(second);
    EXPECT_EQ(now["gift_score"], 40);
    EXPECT_EQ(now["qw_score"], 32);
    EXPECT_EQ(now["score"], 40);
    auto& service = *second.module<ServiceModule>("service");
    ASSERT_EQ(service.submissions().size(), 1u);
    EXPECT_EQ(service.submissions()[0]["input_list"][0]["content"], "好");
    EXPECT_EQ(service.boundPhone(), "13800000000");
    EXPECT_EQ(service.appliedTaskInfos(), (std::vector<int>{193, 193}));
    // The application made before goes on; the handed-in one stays handed in.
    EXPECT_EQ(submit(second, "5001")["errMsg"], "任务未申请");
    EXPECT_EQ(submit(second, pending)["score_result"]["total_score"], 45);
    EXPECT_EQ(apply(second)["task_id"], std::stoi(pending) + 1);
    EXPECT_EQ(user(second)["gift_score"], 45);
  }
  {
    Peer fresh;
    ASSERT_TRUE(fresh.start());
    EXPECT_EQ(user(fresh)["gift_score"], 35);
  }
  // A file that is not JSON is kept aside; the service starts afresh and
  // the next change writes a new file.
  std::ofstream(dir / "service.json", std::ios::trunc) << "{\"user\": {\"earned_points\": ";
  {
    Peer damaged(options);
    ASSERT_TRUE(damaged.start());
    EXPECT_TRUE(fs::exists(dir / "service.json.damaged-1"));
    EXPECT_EQ(user(damaged)["gift_score"], 35);
    EXPECT_EQ(apply(damaged)["task_id"], 5001);
  }
  {
    Peer after(options);
    ASSERT_TRUE(after.start());
    EXPECT_EQ(after.module<ServiceModule>("service")->appliedTaskInfos(), std::vector<int>{193});
  }
  gCookie.clear();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace fqpeer
