// The reply check (replies -> states), the error test of the parser, the
// URL table and the facade's singletons.
#include <gtest/gtest.h>

#include "app/core/biz_facade.h"
#include "app/core/env.h"
#include "app/core/qw_parser.h"
#include "app/core/server_api.h"
#include "app/core/web_service.h"
#include "platform/foundation/console.h"
#include "platform/foundation/json.h"
#include "platform/foundation/settings.h"

using platform::foundation::Settings;
using platform::foundation::Value;

namespace {

struct StateRecorder : TaskManageDelegate {
  // A list and not just the last state, so that a delegate called twice for one reply is noticed.
  std::vector<int32_t> states;
  bool dataEmpty = true;
  void completeWithState_andData(int32_t state, const std::any& data) override {
    states.push_back(state);
    dataEmpty = !data.has_value();
  }
};

// The process step reports 0 with data, the check itself reports 1 without, so the state tells
// which of them ran. Not every result other than "Success" fails: "Pending" goes on to the process
// step.
TEST(ReplyCheckTest, RepliesToStates) {
  struct Case {
    // Empty stands for no reply at all, which is treated like an empty text.
    std::optional<std::string> reply;
    int32_t state;  // 1 failure, 0 the process step ran
  } cases[] = {
      {std::nullopt, 1},
      {"", 1},
      {"<html>502</html>", 1},
      {R"("just text")", 1},
      {R"({"result":{"result":"Success","list":null}})", 0},
      {R"({"result":{"result":"Success","title":"annulled null"}})", 0},
      {R"({"errMsg":"x","result":{"result":"Success"}})", 1},
      {R"({"errMsg":null})", 1},
      {R"({"result":{"result":"Fail","errMsg":"bad"}})", 1},
      {R"({"result":{"result":"Fail"}})", 1},
      {R"({"result":{"result":"Pending"}})", 0},
      {R"({"result":null})", 0},
      {R"([1,2])", 0},
      {R"({"result":{"result":"Success"})", 1},
  };
  for (const auto& c : cases) {
    auto delegate = std::make_shared<StateRecorder>();
    // The results are read straight after the call, so the check has to run to its end, callbacks
    // included, before it returns.
    WebService::sharedWebService()->processError_andDelegate_andProcess(
        c.reply, delegate,
        [&](Value&) { delegate->completeWithState_andData(0, std::any(1)); });
    // Exactly one report for each reply: a failure must stop before the process step, and a
    // success must not be reported by the check as well.
    ASSERT_EQ(delegate->states.size(), 1u) << c.reply.value_or("(nil)");
    EXPECT_EQ(delegate->states[0], c.state) << c.reply.value_or("(nil)");
    if (c.state == 1) {
      EXPECT_TRUE(delegate->dataEmpty);
    }
  }
}

TEST(ReplyCheckTest, OnlyNonEmptyRepliesAreLogged) {
  platform::foundation::ConsoleCapture console;
  auto delegate = std::make_shared<StateRecorder>();
  // The process step may be null here because a failing reply does not get that far.
  WebService::sharedWebService()->processError_andDelegate_andProcess("", delegate, nullptr);
  WebService::sharedWebService()->processError_andDelegate_andProcess(std::nullopt, delegate, nullptr);
  EXPECT_TRUE(console.messages().empty());
  EXPECT_EQ(delegate->states, (std::vector<int32_t>{1, 1}));
  // Replies that fail later are in the log; one that is not JSON by its length only.
  WebService::sharedWebService()->processError_andDelegate_andProcess("<html>502</html>", delegate,
                                                                      nullptr);
  // "<html>502</html>" is 6 + 3 + 7 = 16 characters long. The length goes to the log in place of
  // the text, so an error page's content stays out.
  EXPECT_TRUE(console.contains("*****************Response Begin************\r\n<16 bytes>"));
  EXPECT_FALSE(console.contains("html"));
  EXPECT_TRUE(console.contains("*****************Response End************"));
}

// Nulls are replaced in the parsed values at every depth tested, not in the text of the reply.
// That is why "annulled" and the string "null" come through unchanged.
TEST(ReplyCheckTest, NullValuesBecomeEmptyTextsAndTextsStay) {
  Value seen;
  auto delegate = std::make_shared<StateRecorder>();
  WebService::sharedWebService()->processError_andDelegate_andProcess(
      R"({"result":{"result":"Success","list":null,"items":[null,{"a":null}],"word":"annulled","n":"null"}})",
      delegate, [&](Value& reply) { seen = reply; });
  // On success the check says nothing to the delegate. Reporting is left to the process step,
  // which here only keeps the reply.
  EXPECT_TRUE(delegate->states.empty());
  const Value& r = seen["result"];
  EXPECT_TRUE(r["list"].isString());
  EXPECT_EQ(r["list"].string(), "");
  EXPECT_EQ(r["items"][0].string(), "");
  EXPECT_EQ(r["items"][1]["a"].string(), "");
  EXPECT_EQ(r["word"].string(), "annulled");
  EXPECT_EQ(r["n"].string(), "null");
}

TEST(ReplyCheckTest, NilDelegateHearsNothingAndCallbacksMayCallAgain) {
  // A failing reply with neither delegate nor process step: there is no one to tell, and the call
  // must simply return.
  WebService::sharedWebService()->processError_andDelegate_andProcess(std::nullopt, nullptr, nullptr);
  // A delegate that starts another check from its callback: the lock is recursive.
  struct Again : TaskManageDelegate {
    int calls = 0;
    void completeWithState_andData(int32_t, const std::any&) override {
      // Only the first callback starts another check, or the two would call each other without
      // end. The shared_ptr made from this has a deleter that does nothing, as the object already
      // belongs to the test.
      if (++calls == 1)
        WebService::sharedWebService()->processError_andDelegate_andProcess(
            "", std::shared_ptr<TaskManageDelegate>(this, [](auto*) {}), nullptr);
    }
  };
  auto again = std::make_shared<Again>();
  WebService::sharedWebService()->processError_andDelegate_andProcess("", again, nullptr);
  // One call for the outer check and one for the check started inside it. With a lock that is not
  // recursive the inner one would hang.
  EXPECT_EQ(again->calls, 2);
}

// Values under certain keys, among them the session, the token and the name, are kept out of the
// log, while an ordinary number stays readable.
TEST(ReplyCheckTest, LoggedReplyHidesSecrets) {
  platform::foundation::ConsoleCapture console;
  auto delegate = std::make_shared<StateRecorder>();
  WebService::sharedWebService()->processError_andDelegate_andProcess(
      R"({"result":{"result":"Success","ksuss":"SESSION-1","access_token":"AT-1","name":"张三","total":12}})",
      delegate, [](Value&) {});
  EXPECT_FALSE(console.contains("SESSION-1"));
  EXPECT_FALSE(console.contains("AT-1"));
  EXPECT_FALSE(console.contains("张三"));
  // Shows that the reply was logged at all, without which the checks for absent texts would pass
  // on an empty log. The form is compact, with no spaces around the colon.
  EXPECT_TRUE(console.contains(R"("total":12)"));
  EXPECT_TRUE(console.contains("Response Begin"));
}

// A top-level errMsg comes first, even beside a "Success". Next comes the inner errMsg, unless the
// result is "Success", and a bare "Fail" serves as its own message. A number such as 7 is turned
// into text.
TEST(QWParserTest, ErrMsgTable) {
  struct Case {
    const char* json;
    // Empty means no error. A null result counts as one here, though the reply check above lets
    // the same reply through, which fits its turning nulls into empty texts first.
    std::optional<std::string> message;
  } cases[] = {
      {R"({"result":null})", "null value"},
      {R"({"errMsg":"top","result":{"result":"Success"}})", "top"},
      {R"({"errMsg":7})", "7"},
      {R"({"result":{"result":"Success","errMsg":"ignored"}})", std::nullopt},
      {R"({"result":{"result":"Fail","errMsg":"bad"}})", "bad"},
      {R"({"result":{"result":1,"errMsg":"bad"}})", "bad"},
      {R"({"result":{"result":"Fail"}})", "Fail"},
      {R"({"errMsg":"top","result":{"result":"Fail"}})", "top"},
      {R"({"result":{"result":"Pending"}})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = platform::foundation::parseJson(c.json);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(QWParser::errMsg(parsed.value), c.message) << c.json;
  }
}

TEST(ServerAPITest, HostsOfEachSet) {
  // The key is the host's name followed by the set, .prod or .test. The overrides are in place
  // before the two tables are built, and each table must read its own set.
  Settings::override("FERNQUILL_HOST.prod", Value("https://main.prod"));
  Settings::override("FERNQUILL_HOST.test", Value("http://main.test:8080/api"));
  Settings::override("RW_HOST.prod", Value("https://upload.prod"));
  Settings::override("RW_HOST.test", Value("http://main.test:8080/api"));
  Settings::override("FERNQUILL_MARK_HOST.prod", Value("https://main.prod"));
  Settings::override("FERNQUILL_MARK_HOST.test", Value("http://mark.test"));
  ServerAPI prod(true), test(false);
  EXPECT_EQ(prod.getMarkTaskList(), "https://main.prod/mark/app/getList");
  EXPECT_EQ(prod.getUrlWithRankList(), "https://main.prod/app/appRank/listV2");
  EXPECT_EQ(prod.getUrlWithUploadFile(), "https://upload.prod/app/appFile/upload");
  // A base address may carry a path: "/api" is kept and the call's path is added after it.
  EXPECT_EQ(test.getUrlWithUploadFile(), "http://main.test:8080/api/app/appFile/upload");
  EXPECT_EQ(test.getUrlWithRankList(), "http://main.test:8080/api/app/appRank/listV2");
  EXPECT_EQ(test.returnMarkPage(), "http://mark.test/mark/app/return");
  // The user score follows the chosen set: a test session never reaches production.
  EXPECT_EQ(test.getUrlWithUserScore(), "http://main.test:8080/api/app/appService/getCurrentScore");
  EXPECT_EQ(prod.getUrlWithUserScore(), "https://main.prod/app/appService/getCurrentScore");
  // Two accessors share one address, so changing it for the task list changes the scene list too.
  EXPECT_EQ(test.getUrlWithTaskInfoList(), test.getUrlWithSceneList());
  EXPECT_EQ(test.getUrlWithUploadLogZip(), "http://main.test:8080/api/fernquill/app/uploadLog");
  // Overrides outlive the tables and would change the hosts seen by the tests that follow, such as
  // the one on the bundle defaults.
  Settings::clearOverrides();
}

TEST(ServerAPITest, SharedTableFollowsTheEnvironmentsChoice) {
  auto api = ServerAPI::sharedAPI();
  EXPECT_EQ(api, ServerAPI::sharedAPI());
  // Built from the same flag as the shared table, so the test holds whichever set the environment
  // has chosen.
  ServerAPI chosen(Env::sharedEnv()->isProd());
  EXPECT_EQ(api->FERNQUILL_HOST(), chosen.FERNQUILL_HOST());
  EXPECT_EQ(api->getUrlWithUserScore(), chosen.FERNQUILL_HOST() + "/app/appService/getCurrentScore");
}

// Without overrides the two main hosts must differ, so a mix-up of the sets is noticed. The test
// set uploads to its main host, while production uploads to a separate one.
TEST(ServerAPITest, BundleDefaultsAreDistinctLoopbackHosts) {
  ServerAPI prod(true), test(false);
  EXPECT_NE(prod.FERNQUILL_HOST(), test.FERNQUILL_HOST());
  EXPECT_EQ(test.RW_HOST(), test.FERNQUILL_HOST());
  EXPECT_EQ(prod.FERNQUILL_MARK_HOST(), prod.FERNQUILL_HOST());
  EXPECT_NE(prod.RW_HOST(), prod.FERNQUILL_HOST());
  // The colon at the end of the prefix requires an explicit port, which has to tell apart hosts on
  // the same loopback address.
  EXPECT_TRUE(prod.FERNQUILL_HOST().starts_with("http://127.0.0.1:"));
}

TEST(BizFacadeTest, AccessorsAnswerTheSingletons) {
  auto facade = BizFacade::sharedBizFacade();
  EXPECT_EQ(facade, BizFacade::sharedBizFacade());
  // Hands in a manager that is not the singleton. Even after that the accessor and
  // TaskManager::sharedTaskManager() must answer the same object.
  facade->setTaskManager(std::make_shared<TaskManager>());
  EXPECT_EQ(facade->taskManager(), TaskManager::sharedTaskManager());
  EXPECT_EQ(facade->userManager(), UserManager::sharedUserManager());
  EXPECT_EQ(facade->messageManager(), MessageManager::sharedMessageManager());
  EXPECT_EQ(facade->sysManager(), SysManager::sharedSysManager());
  EXPECT_EQ(facade->markTaskManager(), MarkTaskManager::sharedMarkTaskManager());
}

}  // namespace
