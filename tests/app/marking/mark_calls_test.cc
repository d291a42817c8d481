// The marking calls on the wire against the peer: method, query or form
// body, default parameters, and every state and failure the delegate hears.
#include <gtest/gtest.h>

#include <thread>

#include "app/core/biz_facade.h"
#include "app/core/qw_parser.h"
#include "app/marking/mark_models.h"
#include "app/marking/web_service_mark_task.h"
#include "mark_test_support.h"
#include "tests/app/core/services/services_fixture.h"

namespace marktest {
namespace {

using pf::Value;

std::shared_ptr<MarkTaskManager> manager() { return BizFacade::sharedBizFacade()->markTaskManager(); }

class MarkCallsTest : public PeerTest {
 protected:
  // The one request of a path that came to the marking host.
  fqtest::RecordedRequest only(const std::string& path) {
    // Records pile up during a test, so this has to be called before the same path is requested
    // again. With no request it returns an empty record, and the caller's checks fail without
    // reading past the list.
    auto requests = peer().requests("FERNQUILL_MARK_HOST", path);
    EXPECT_EQ(requests.size(), 1u) << path;
    return requests.empty() ? fqtest::RecordedRequest() : requests.back();
  }
  // Looks at the URL's query only, for POSTs as well. The app id and version are compared with the
  // current settings, not with fixed texts.
  void expectDefaults(const fqtest::RecordedRequest& r) {
    EXPECT_EQ(r.queryParam("app_id"), pf::Settings::stringForKey("Auto Update App ID"));
    EXPECT_EQ(r.queryParam("version_code"), pf::Settings::stringForKey("Auto Update Version Code"));
    EXPECT_EQ(r.queryParam("wendrel_uid"), "4242");
  }
  // Takes the operation as a member pointer so that tables can hold calls. Each call gets a new
  // recorder, and this returns once the delegate has reported. After a wait that ran out the
  // recorder may be empty, so callers check the count or use at(0), which throws.
  std::shared_ptr<MarkRecorder> call(void (MarkTaskManager::*op)(MarkManageDelegatePtr, const Value&),
                                     const Value& data) {
    auto r = std::make_shared<MarkRecorder>();
    ((*manager()).*op)(r, data);
    EXPECT_TRUE(r->waitFor());
    return r;
  }
};

TEST_F(MarkCallsTest, ListDetailAndRankListAreGetsWithTheirModels) {
  auto list = call(&MarkTaskManager::getTaskListWithDelegate_andData, Value::dict({{"offset", 0}, {"limit", 20}}));
  auto get = only("/mark/app/getList");
  EXPECT_EQ(get.method, "GET");
  EXPECT_EQ(get.queryParam("offset"), "0");
  EXPECT_EQ(get.queryParam("limit"), "20");
  expectDefaults(get);
  ASSERT_EQ(list->calls.size(), 1u);
  EXPECT_EQ(list->calls[0].state, MarkManageStateSuccess);
  // This cast throws if the data holds another type, so it also checks which models the call
  // delivers.
  auto tasks = std::any_cast<std::vector<std::shared_ptr<CMarkTask>>>(list->calls[0].data);
  ASSERT_GE(tasks.size(), 5u);
  // The peer's own members stay at the peer.
  EXPECT_EQ(peer().exchanges().back().body.find("_enter"), std::string::npos);

  auto detail = call(&MarkTaskManager::getTaskDetailWithDelegate_andData, Value::dict({{"mark_id", 23}}));
  EXPECT_EQ(only("/mark/app/View").queryParam("mark_id"), "23");
  auto task = std::any_cast<std::shared_ptr<CMarkTask>>(detail->calls.at(0).data);
  EXPECT_EQ(task->markId, 23);
  EXPECT_EQ(task->pageCount, 3);
  // The reward stays a text, with its two decimals as sent; a number would lose them.
  EXPECT_EQ(task->pageReward, "1.00");

  auto ranks = call(&MarkTaskManager::getTaskRankListWithDelegate_andData, Value::dict({{"mark_id", 31}}));
  ASSERT_EQ(ranks->calls.size(), 1u);
  // The task list and the rank list both report MarkManageStateSuccess, so this flag is what tells
  // the two reports apart.
  EXPECT_TRUE(ranks->calls[0].rankList);
  EXPECT_EQ(ranks->calls[0].state, MarkManageStateSuccess);
  auto rows = std::any_cast<std::vector<std::shared_ptr<CMarkTaskRank>>>(ranks->calls[0].data);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].get()->userName, "小周");
  // Texts holding the letters null are never altered.
  EXPECT_EQ(rows[2]->userName, "null先生");
}

TEST_F(MarkCallsTest, PageSubmitEnterAndReturnOnTheWire) {
  auto page = call(&MarkTaskManager::getTaskPageWithDelegate_andData,
                   Value::dict({{"debug", 1}, {"mark_id", 31}}));
  // Taken now because the same path is requested again at the end of the test, and only() accepts
  // a single request.
  auto get = only("/mark/app/getPage");
  EXPECT_EQ(get.method, "GET");
  EXPECT_EQ(get.queryParam("debug"), "1");
  EXPECT_EQ(get.queryParam("mark_id"), "31");
  // Asserted before the cast: with any other state the data is no page, and the cast would throw.
  ASSERT_EQ(page->calls.at(0).state, MarkManageStatePage);
  auto p = std::any_cast<std::shared_ptr<CMarkPage>>(page->calls[0].data);
  EXPECT_EQ(p->pageId, "31-5");
  EXPECT_EQ(p->donePageCount, 5);

  // A form POST with the defaults in the body and in the URL; refused by
  // the peer (the answer lacks the page's questions): 1 with its log.
  auto submit = call(&MarkTaskManager::submitTaskPageWithDelegate_andData,
                     Value::dict({{"mark_id", 31}, {"page_id", "31-5"}, {"answer", "{}"}}));
  auto post = only("/mark/app/submit");
  EXPECT_EQ(post.method, "POST");
  // Compares just the start of the header, so a charset after the type is allowed.
  EXPECT_EQ(post.header("Content-Type").rfind("application/x-www-form-urlencoded", 0), 0u);
  EXPECT_EQ(fqtest::formValue(post.body, "mark_id"), "31");
  EXPECT_EQ(fqtest::formValue(post.body, "page_id"), "31-5");
  EXPECT_EQ(fqtest::formValue(post.body, "answer"), "{}");
  EXPECT_EQ(fqtest::formValue(post.body, "wendrel_uid"), "4242");
  expectDefaults(post);
  // This refusal comes from a reply that passed the check, so its data is still delivered and the
  // log can be read. A reply that fails the check brings no data at all.
  EXPECT_EQ(submit->calls.at(0).state, MarkManageStateFailure);
  EXPECT_EQ(submit->value()["log"].stringValue(), "答案题目数不符");

  auto enter = call(&MarkTaskManager::enterTaskPageWithDelegate_andData,
                    Value::dict({{"debug", 1}, {"mark_id", 31}, {"wendrel_uid", "4242"}}));
  auto e = only("/mark/app/enter");
  EXPECT_EQ(e.method, "POST");
  EXPECT_EQ(fqtest::formValue(e.body, "debug"), "1");
  expectDefaults(e);
  EXPECT_EQ(enter->calls.at(0).state, MarkManageStateEntered);
  // Read from the data because the state does not tell: MarkManageStateEntered is also reported
  // when the peer turns the user away.
  EXPECT_TRUE(enter->value()["valid"].boolValue());

  auto ret = call(&MarkTaskManager::returnTaskPageWithDelegate_andData,
                  Value::dict({{"mark_id", 31}, {"page_id", "31-5"}}));
  EXPECT_EQ(only("/mark/app/return").method, "POST");
  EXPECT_EQ(ret->calls.at(0).state, MarkManageStateReturned);
  ASSERT_EQ(markModule()->returned().size(), 1u);
  // The next page comes after a return.
  auto next = call(&MarkTaskManager::getTaskPageWithDelegate_andData, Value::dict({{"debug", 1}, {"mark_id", 31}}));
  // The first fetch gave 31-5; once that page is returned, the same request gives 31-6.
  EXPECT_EQ(std::any_cast<std::shared_ptr<CMarkPage>>(next->calls.at(0).data)->pageId, "31-6");
}

// Results that depend on "valid": enter always 6, return 7 or 8, a page
// after the last one 1 with the server's log.
TEST_F(MarkCallsTest, ValidDecidesTheState) {
  // The rows run in order against one peer, so their order is part of the table: task 11's page is
  // fetched before 11-1 is returned. The row for 33-1 shows that a refusal without a reason still
  // counts as refused.
  struct Row {
    void (MarkTaskManager::*op)(MarkManageDelegatePtr, const Value&);
    Value data;
    int32_t state;
    std::string log;
  } rows[] = {
      {&MarkTaskManager::enterTaskPageWithDelegate_andData, Value::dict({{"mark_id", 32}}), MarkManageStateEntered,
       "您不是该任务的测试人员"},
      {&MarkTaskManager::returnTaskPageWithDelegate_andData, Value::dict({{"mark_id", 32}, {"page_id", "32-1"}}),
       MarkManageStateReturnRefused, "本页不能退回"},
      {&MarkTaskManager::returnTaskPageWithDelegate_andData, Value::dict({{"mark_id", 33}, {"page_id", "33-1"}}),
       MarkManageStateReturnRefused, ""},
      {&MarkTaskManager::getTaskPageWithDelegate_andData, Value::dict({{"mark_id", 11}}), MarkManageStatePage, ""},
      {&MarkTaskManager::returnTaskPageWithDelegate_andData, Value::dict({{"mark_id", 11}, {"page_id", "11-1"}}),
       MarkManageStateReturned, ""},
      // A task in units of 0 has no page to hand out: enter and page say so.
      {&MarkTaskManager::enterTaskPageWithDelegate_andData, Value::dict({{"mark_id", 22}}), MarkManageStateEntered,
       fqpeer::MarkModule::kNoMorePages},
      {&MarkTaskManager::getTaskPageWithDelegate_andData, Value::dict({{"mark_id", 22}}), MarkManageStateFailure,
       fqpeer::MarkModule::kNoMorePages},
  };
  for (const Row& row : rows) {
    auto r = call(row.op, row.data);
    ASSERT_EQ(r->calls.size(), 1u);
    EXPECT_EQ(r->calls[0].state, row.state) << row.data["mark_id"].intValue();
    // A page report carries a CMarkPage and not a dictionary, so there is no log to read from it.
    if (row.state != MarkManageStatePage) {
      EXPECT_EQ(r->value()["log"].stringValue(), row.log) << row.data["mark_id"].intValue();
    }
  }
}

// Every failure of the reply check is 1 with no data, whatever the call,
// the rank list included.
TEST_F(MarkCallsTest, FailedRepliesGiveOneWithoutData) {
  // Paired by index with the operations below: the fault is set on paths[i] and the call made
  // through ops[i]. Change both lists together, or a call would run without its fault.
  const char* paths[] = {"/mark/app/getList", "/mark/app/RankList", "/mark/app/getPage", "/mark/app/submit"};
  // In order: an empty body, a body that is not JSON, JSON without a result, a result that says
  // Fail, and a refused connection. With four calls each that makes 20 runs.
  fqpeer::Fault faults[] = {
      fqpeer::Fault::replace(fqpeer::Reply::json("")),
      fqpeer::Fault::replace(fqpeer::Reply::json("<html>busy</html>")),
      fqpeer::Fault::replace(fqpeer::Reply::json(R"({"errMsg":"系统繁忙"})")),
      fqpeer::Fault::replace(fqpeer::Reply::json(R"({"result":{"result":"Fail","errMsg":"请先登录"}})")),
      fqpeer::Fault::refuse(),
  };
  void (MarkTaskManager::*ops[])(MarkManageDelegatePtr, const Value&) = {
      &MarkTaskManager::getTaskListWithDelegate_andData, &MarkTaskManager::getTaskRankListWithDelegate_andData,
      &MarkTaskManager::getTaskPageWithDelegate_andData, &MarkTaskManager::submitTaskPageWithDelegate_andData};
  for (size_t f = 0; f < std::size(faults); ++f) {
    for (size_t i = 0; i < std::size(paths); ++i) {
      // Removes the fault of the round before, so that one fault at a time is in force.
      peer().clearFaults();
      peer().fault("FERNQUILL_MARK_HOST", paths[i], faults[f]);
      auto r = call(ops[i], Value::dict({{"mark_id", 31}}));
      ASSERT_EQ(r->calls.size(), 1u) << paths[i] << " fault " << f;
      EXPECT_EQ(r->calls[0].state, MarkManageStateFailure) << paths[i] << " fault " << f;
      // A failed rank list is reported the same way as the other calls' failures, not as a rank
      // list.
      EXPECT_FALSE(r->calls[0].rankList) << paths[i];
      // The server's errMsg is not passed on either, even where the reply has one.
      EXPECT_FALSE(r->calls[0].data.has_value()) << paths[i] << " fault " << f;
    }
  }
}

// JSON null values read as empty texts; texts keep the letters null.
TEST_F(MarkCallsTest, NullValuesBecomeEmptyTextsOnly) {
  // The result is Success, so the reply passes the check and its data is delivered; "valid" being
  // false then makes the state a failure.
  peer().fault("FERNQUILL_MARK_HOST", "/mark/app/getPage",
               fqpeer::Fault::replace(fqpeer::Reply::json(
                   R"({"result":{"result":"Success","valid":false,"log":null,"note":"nullable null"}})")));
  auto r = call(&MarkTaskManager::getTaskPageWithDelegate_andData, Value::dict({{"mark_id", 31}}));
  ASSERT_EQ(r->calls.at(0).state, MarkManageStateFailure);
  // The type is checked as well, because a null left in place might also read as an empty text.
  EXPECT_TRUE(r->value()["log"].isString());
  EXPECT_EQ(r->value()["log"].stringValue(), "");
  // Here null is part of a longer text and stays, so the rule works on parsed values and not on
  // the letters of the reply.
  EXPECT_EQ(r->value()["note"].stringValue(), "nullable null");

  // The check itself, without a request: the same rule.
  auto checked = WebService_MarkTask::checkedMarkReply(std::string(R"({"result":{"result":"Success","a":[null,"null"]}})"));
  ASSERT_TRUE(checked);
  // The rule reaches into lists: the bare null becomes empty, while the quoted one beside it keeps
  // its four letters.
  EXPECT_EQ((*checked)["result"]["a"][0].stringValue(), "");
  EXPECT_EQ((*checked)["result"]["a"][1].stringValue(), "null");
  // A reply that is null as a whole is refused, not turned into an empty text. Having no reply at
  // all is refused too.
  EXPECT_FALSE(WebService_MarkTask::checkedMarkReply(std::string("null")));
  EXPECT_FALSE(WebService_MarkTask::checkedMarkReply(std::nullopt));
}

// The marking check shares the web service's lock with the general check:
// one held elsewhere keeps it waiting.
TEST_F(MarkCallsTest, CheckRunsUnderTheServiceLock) {
  auto& lock = WebService::sharedWebService()->serviceLock();
  // Starts as false, so the test also fails if the delegate is never called.
  bool inside = false;
  // Asks about the lock from inside the delegate's callback, the moment at which the check should
  // be holding it.
  struct Probe : MarkManageDelegate {
    std::recursive_mutex* lock;
    bool* inside;
    void completeMarkWithState_andData(int32_t, const std::any&) override {
      // Held by this thread: a second locker on another thread must fail.
      std::thread t([&] {
        // The mutex is recursive, so the thread that holds it could lock it again and would learn
        // nothing. If this thread does get it, it has to release it itself, since a mutex must be
        // unlocked by its owner.
        bool got = lock->try_lock();
        if (got) lock->unlock();
        *inside = !got;
      });
      // Joined before returning, because the thread uses this object through its captures and the
      // test reads the result next.
      t.join();
    }
  };
  auto probe = std::make_shared<Probe>();
  // The probe keeps plain pointers to the lock and to a local of this test, so it must not be
  // called after the test ends.
  probe->lock = &lock;
  probe->inside = &inside;
  // With no reply the check fails and the delegate is told at once, on this thread, so the flag
  // can be read on the next line without waiting. The process argument can be null because this
  // path does not get as far as using it.
  WebService_MarkTask::processMarkError_andDelegate_andProcess(std::nullopt, probe, nullptr);
  EXPECT_TRUE(inside);
}

}  // namespace
}  // namespace marktest
