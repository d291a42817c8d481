/*
 * Builds the marking records from small JSON texts through their `buildWithDic` functions and
 * compares the resulting fields, with no server or screen involved. The inputs mix numbers with
 * numeric strings and leave keys out, so the tests pin both the conversion and the defaults. The
 * last test pins the integer division at its edges, where plain C++ division would be undefined.
 */
#include "app/marking/mark_models.h"

#include <gtest/gtest.h>

#include "platform/foundation/json.h"

using platform::foundation::parseJson;
using platform::foundation::Value;

namespace {

// A parse error is recorded without stopping the test, so later expectations may also fail; the
// first failure carries the parser's message.
Value json(const char* text) {
  auto r = parseJson(text);
  EXPECT_TRUE(r.ok()) << r.error;
  return r.value;
}

TEST(CMarkTaskTest, UnitCountsAndReward) {
  struct Case {
    const char* json;
    int unit, pages, done;
    const char* reward;
  };
  // Counts are in units and the reward is per unit, as text with two decimals. With units of 2, 7
  // pages give 3, 5 done give 2, and 0.5 a page gives "1.00". A missing unit size counts as 1, but
  // an explicit 0 stays 0 and makes every figure zero.
  const Case cases[] = {
      {R"({"page_available_count":7,"done_page_count":5,"page_reward":0.5})", 1, 7, 5, "0.50"},
      {R"({"unit_page_count":2,"page_available_count":7,"done_page_count":"5","page_reward":"0.5"})", 2, 3, 2, "1.00"},
      {R"({"unit_page_count":0,"page_available_count":7,"done_page_count":5,"page_reward":3})", 0, 0, 0, "0.00"},
      {R"({"unit_page_count":"-2","page_available_count":7,"page_reward":1.25})", -2, -3, 0, "-2.50"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto t = CMarkTask::buildWithDic(json(c.json));
    EXPECT_EQ(t->unitPageCount, c.unit);
    EXPECT_EQ(t->pageCount, c.pages);
    EXPECT_EQ(t->donePageCount, c.done);
    EXPECT_EQ(t->pageReward, c.reward);
  }
}

TEST(CMarkTaskTest, FieldsSettingAndDates) {
  auto t = CMarkTask::buildWithDic(json(R"({"mark_id":"12","status":1,"name":"标注","pro_type":2,
      "description":"<b>x</b>","setting":"{\"a\":1}","publish_time":"2014-05-01 08:00:00",
      "expiration_time":"2014-05-01","page_template":"tpl","tester_status":3})"));
  EXPECT_EQ(t->markId, 12);
  EXPECT_EQ(t->proName, "标注");
  // The setting arrives as JSON text inside a string and is parsed a second time.
  EXPECT_EQ(t->setting["a"].intValue(), 1);
  ASSERT_TRUE(t->publishTime);
  EXPECT_DOUBLE_EQ(t->publishTime->epochSeconds, 1398902400);  // 08:00 in UTC+8
  // A date without a time of day gives no date at all, not midnight.
  EXPECT_FALSE(t->expirationTime);
  EXPECT_EQ(t->testerStatus, 3);
  auto empty = CMarkTask::buildWithDic(json(R"({"setting":""})"));
  EXPECT_TRUE(empty->setting.isNull());
  EXPECT_EQ(empty->testerStatus, 0);
  EXPECT_EQ(empty->proName, "");
}

TEST(CMarkPageTest, StepsBuildQuestionsInOrder) {
  // Steps list question ids as numbers or strings; both find their entry under the text key, so 3
  // finds "3".
  auto p = CMarkPage::buildWithDic(json(R"({"page_id":"p-9","valid":1,"brief":"b","done_page_count":4,
      "unit_page_count":2,"steps":[[3,"5"],[7],[9]],
      "questions":{"3":{"id":3,"type":"single","required":"1","choices":{"1":{"id":1}}},
                   "5":{"id":"5","type":"app_picture","extra":{"min":1}},
                   "7":{"id":7,"type":"video","content":"c"}}})"));
  EXPECT_EQ(p->pageId, "p-9");
  EXPECT_EQ(p->donePageCount, 4);
  EXPECT_EQ(p->unitPageCount, 2);
  EXPECT_EQ(p->markId, 0);
  EXPECT_FALSE(p->receiveTime);
  ASSERT_EQ(p->stepArray.size(), 3u);
  ASSERT_EQ(p->stepArray[0].size(), 2u);
  EXPECT_EQ(p->stepArray[0][0]->queId, 3);
  EXPECT_EQ(p->stepArray[0][0]->questionType, CMarkQuestionTypeSingle);
  EXPECT_TRUE(p->stepArray[0][0]->required);
  EXPECT_EQ(p->stepArray[0][1]->questionType, CMarkQuestionTypePicture);
  EXPECT_EQ(p->stepArray[0][1]->extra["min"].intValue(), 1);
  // Unknown type: a text question whose answer keeps the type text.
  const auto& q7 = p->stepArray[1][0];
  EXPECT_EQ(q7->questionType, CMarkQuestionTypeText);
  EXPECT_EQ(q7->answer["type"].string(), "video");
  // The question's own content "c" must not turn up as the user's answer.
  EXPECT_EQ(q7->answer["content"].string(), "");
  // An id without a question: built from nothing.
  const auto& q9 = p->stepArray[2][0];
  EXPECT_EQ(q9->queId, 0);
  EXPECT_EQ(q9->questionType, CMarkQuestionTypeText);
  EXPECT_EQ(q9->answer.count(), 0u);
}

TEST(CMarkPageTest, AnswerRecordIsSharedAndMutable) {
  auto q = CMarkQuestion::buildWithDic(json(R"({"id":1,"type":"text"})"));
  // Copying a `Value` copies a handle to the same record, so a write through the copy shows in the
  // question.
  Value shared = q->answer;
  shared.set("content", "{\"content\":\"hi\"}");
  EXPECT_EQ(q->answer["content"].string(), "{\"content\":\"hi\"}");
}

TEST(CMarkTaskRankTest, Fields) {
  auto r = CMarkTaskRank::buildWithDic(json(R"({"user_name":"u","done_page_count":"8","rank":2})"));
  EXPECT_EQ(r->userName, "u");
  EXPECT_EQ(r->donePageCount, 8);
  EXPECT_EQ(r->rank, 2);
  EXPECT_EQ(r->userId, 0);
}

TEST(MarkUtilTest, Division) {
  EXPECT_EQ(MarkUtil::divValueA_withValueB(7, 2), 3);
  // Rounds toward zero: -3.5 becomes -3, not -4.
  EXPECT_EQ(MarkUtil::divValueA_withValueB(-7, 2), -3);
  EXPECT_EQ(MarkUtil::divValueA_withValueB(7, 0), 0);
  // The true quotient, 2147483648, is one above the int32 range, so the result is clamped.
  EXPECT_EQ(MarkUtil::divValueA_withValueB(INT32_MIN, -1), INT32_MAX);
}

}  // namespace
