// Bodies and parameters a client could send that the service cannot read:
// nestings deeper than any of its answers, members of another type, page
// bounds at the ends of the numbers. Each is refused as a malformed request
// (400, the service's refusal) or read safely, and the peer goes on serving.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/foundation/settings.h"
#include "tests/tools/peer/peer_http.h"
#include "tools/peer/account_module.h"
#include "tools/peer/service_module.h"

namespace fqpeer {
namespace {

using platform::foundation::Settings;
using testing::fetch;
using testing::Send;

class ServiceBodiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer_.start());
    session_ = "KSUSS=" + peer_.module<AccountModule>("account")->issueSession("10001");
  }
  std::string url(const std::string& path) { return peer_.url("FERNQUILL_HOST", path); }
  // A task applied for; its id.
  std::string applied() {
    const std::string sep = Settings::stringForKey("FQ_TOKEN_SEPARATOR");
    nlohmann::json r = fetch(url("/app/appTaskV2/apply"),
                             {"task_info_id=193&time=5&token=" + md5Hex("193" + sep + "5"), {}, session_})
                           .json();
    return std::to_string(r["result"].value("task_id", 0));
  }
  // A submission body of the task with these inputs (as JSON text).
  std::string submission(const std::string& task, const std::string& inputs) {
    const std::string sep = Settings::stringForKey("FQ_TOKEN_SEPARATOR");
    return R"({"task_id":")" + task + R"(","complete_time":"1","time":"2","token":")" +
           md5Hex(task + sep + "1" + sep + "2") + R"(","input_list":)" + inputs + "}";
  }
  testing::Answer submit(const std::string& body) {
    return fetch(url("/app/appTaskV2/submit"), {body, "application/json", session_});
  }
  Peer peer_;
  std::string session_;
};

std::string nested(size_t depth, const std::string& inside = "") {
  return std::string(depth, '[') + inside + std::string(depth, ']');
}

// 200 KB of brackets, and nestings of a thousand and ten thousand: refused
// before anything is kept; the service answers the next call.
TEST_F(ServiceBodiesTest, NestingsDeeperThanTheServiceReadsAreRefused) {
  const std::string task = applied();
  for (size_t depth : {100000u, 10000u, 1000u, 65u}) {
    SCOPED_TRACE(depth);
    testing::Answer whole = submit(nested(depth));
    EXPECT_EQ(whole.status, 400);
    EXPECT_EQ(whole.errMsg(), "参数错误");
    testing::Answer inside = submit(submission(task, "[{\"name\":\"Remark\",\"content\":" + nested(depth - 3, "1") + "}]"));
    EXPECT_EQ(inside.status, 400);
  }
  EXPECT_TRUE(peer_.module<ServiceModule>("service")->submissions().empty());
  // Within the bound it is read (and judged as any other submission).
  testing::Answer within =
      submit(submission(task, "[{\"name\":\"Remark\",\"content\":\"好\",\"extra\":" + nested(60, "0") + "}]"));
  EXPECT_EQ(within.status, 200);
  EXPECT_EQ(within.json()["result"]["result"], "Success") << within.body;
  // A JSON text inside the body nested too deep reads as no JSON.
  const std::string other = applied();
  testing::Answer text = submit(submission(
      other, "[{\"name\":\"Remark\",\"content\":\"好\",\"extra\":" + nlohmann::json(nested(100000)).dump() + "}]"));
  EXPECT_EQ(text.status, 200);
  EXPECT_EQ(text.json()["result"]["result"], "Success") << text.body.substr(0, 200);
  EXPECT_EQ(fetch(url("/app/appService/getCurrentScore"), {{}, {}, session_}).json()["result"]["gift_score"], 45);
}

// Inputs whose members are of another type than the service reads.
TEST_F(ServiceBodiesTest, InputsOfAnotherShapeAreMalformed) {
  const std::string task = applied();
  for (const char* inputs : {R"([{"name":5}])", R"([{"name":null}])", R"([{"name":["Remark"]}])",
                             R"([{"name":"PhotoUrlList","files":[{"url":5}]}])",
                             R"([{"name":"PhotoUrlList","files":[{"url":null}]}])",
                             R"([{"name":"PhotoUrlList","files":[{"url":"u","name":7}]}])",
                             R"([{"name":"PhotoUrlList","files":[5]}])", R"([{"name":"PhotoUrlList","files":"u"}])",
                             R"([5])"}) {
    SCOPED_TRACE(inputs);
    testing::Answer a = submit(submission(task, inputs));
    EXPECT_EQ(a.status, 400) << a.body;
    EXPECT_EQ(a.errMsg(), "参数错误");
  }
  // The application is still open for a submission that reads.
  testing::Answer ok = submit(submission(task, R"([{"name":"Remark","content":"好","extra":"{}"}])"));
  EXPECT_EQ(ok.json()["result"]["result"], "Success") << ok.body;
}

// Page bounds at the ends of the numbers read as the ends of the list.
TEST_F(ServiceBodiesTest, PageBoundsAtTheEndsOfTheNumbers) {
  auto count = [&](const std::string& bounds) {
    nlohmann::json j = fetch(url("/app/appTaskV2/querylist?action=TaskInfo" + bounds)).json();
    return j["result"]["list"].size();
  };
  const size_t all = count("");
  ASSERT_GT(all, 2u);
  const std::string max = std::to_string(LLONG_MAX), min = std::to_string(LLONG_MIN);
  EXPECT_EQ(count("&offset=0&limit=" + max), all);
  EXPECT_EQ(count("&offset=1&limit=" + max), all - 1);
  EXPECT_EQ(count("&offset=" + max + "&limit=" + max), 0u);
  EXPECT_EQ(count("&offset=" + min + "&limit=2"), 2u);
  EXPECT_EQ(count("&offset=0&limit=" + min), 0u);
  EXPECT_EQ(count("&offset=0&limit=-1"), 0u);
  EXPECT_EQ(count("&offset=0&limit=99999999999999999999"), all);  // no number: the whole list
}

}  // namespace
}  // namespace fqpeer
