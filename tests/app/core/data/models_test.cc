/*
 * Pins down how server JSON becomes model objects: the lenient reading of single values by FQRead,
 * then the builders for tasks, pages, scenes, awards, history records and users that rest on such
 * reading. Several payloads carry a second JSON document as text in "extra", which is parsed in
 * its turn. The tests also fix what the copy functions carry over and what they share. They need
 * the DataTest setup, since building a scene writes to the local store and building a user changes
 * the signed-in one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/core/fq_models.h"
#include "data_fixture.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/settings.h"

using platform::foundation::Settings;
using platform::foundation::Value;

namespace {

using ModelsTest = DataTest;

TEST_F(ModelsTest, ReadingRules) {
  struct Case {
    const char* json;  // {"v": ...}
    int32_t i;
    float f;
    bool b;
    const char* text;
  };
  // Integers take the leading number and drop the rest: "12abc" gives 12, and "1e3" gives 1
  // although its float is 1000. Values beyond 32 bits stop at the nearest limit. The bool does not
  // follow the number: "true" is true with an integer of 0, while "0.5" is false with a float of
  // 0.5. Null, arrays and a missing key all read as zero, false and empty text.
  const Case cases[] = {
      {R"({"v":7})", 7, 7, true, "7"},
      {R"({"v":"7"})", 7, 7, true, "7"},
      {R"({"v":"3.5"})", 3, 3.5f, true, "3.5"},
      {R"({"v":3.9})", 3, 3.9f, true, "3.9"},
      {R"({"v":"12abc"})", 12, 12, true, "12abc"},
      {R"({"v":"  -4"})", -4, -4, true, "  -4"},
      {R"({"v":"abc"})", 0, 0, false, "abc"},
      {R"({"v":""})", 0, 0, false, ""},
      {R"({"v":true})", 1, 1, true, "1"},
      {R"({"v":"true"})", 0, 0, true, "true"},
      {R"({"v":"YES"})", 0, 0, true, "YES"},
      {R"({"v":"007"})", 7, 7, true, "007"},
      {R"({"v":"0.5"})", 0, 0.5f, false, "0.5"},
      {R"({"v":"99999999999"})", 2147483647, 99999999999.f, true, "99999999999"},
      {R"({"v":"-99999999999"})", INT32_MIN, -99999999999.f, true, "-99999999999"},
      {R"({"v":"1e3"})", 1, 1000, true, "1e3"},
      {R"({"v":null})", 0, 0, false, ""},
      {R"({"v":[1]})", 0, 0, false, ""},
      {R"({})", 0, 0, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    Value doc = json(c.json);
    // A reference into doc, which therefore has to be a named local that outlives it.
    const Value& v = doc["v"];
    EXPECT_EQ(FQRead::intOf(v), c.i);
    EXPECT_FLOAT_EQ(FQRead::floatOf(v), c.f);
    EXPECT_EQ(FQRead::boolOf(v), c.b);
    EXPECT_EQ(FQRead::textOf(v), c.text);
  }
}

TEST_F(ModelsTest, DatesReadLocalTimeOrNothing) {
  auto d = FQRead::dateOf(Value("2014-05-01 08:00:00"));
  ASSERT_TRUE(d);
  // 08:00 at UTC+8 is midnight UTC, so the expected number holds just where the local zone is
  // UTC+8.
  EXPECT_DOUBLE_EQ(d->epochSeconds, 1398902400);  // UTC+8
  // A date without a time, a number and a null each give no date instead of a guessed one.
  EXPECT_FALSE(FQRead::dateOf(Value("2014-05-01")));
  EXPECT_FALSE(FQRead::dateOf(Value(1398902400)));
  EXPECT_FALSE(FQRead::dateOf(Value()));
}

TEST_F(ModelsTest, TaskInfoFromTextsEqualsFromNumbers) {
  // Both payloads hold the same task, once with JSON numbers and once with texts, and must build
  // equal objects. The "extra" field is itself JSON kept as an escaped string.
  const char* numbers = R"({"id":5,"category":"IOS_DISCOVERY","title":"t","description":"d","is_active":true,
      "min_version_code":3,"user_num":10,"applied_status":1,"left_num":2,"over_time":30,"status_control":1,
      "awards":[{"type":"FQScore","value":3,"extra":"e"}],"extra":"{\"location\":{\"x\":1,\"y\":2}}"})";
  const char* texts = R"({"id":"5","category":"IOS_DISCOVERY","title":"t","description":"d","is_active":"true",
      "min_version_code":"3","user_num":"10","applied_status":"1","left_num":"2","over_time":"30",
      "status_control":"1","awards":[{"type":"FQScore","value":"3","extra":"e"}],
      "extra":"{\"location\":{\"x\":1,\"y\":2}}"})";
  for (const char* j : {numbers, texts}) {
    SCOPED_TRACE(j);
    auto t = FQTaskInfo::buildWithDic(json(j));
    EXPECT_EQ(t->serverId, 5);
    EXPECT_TRUE(t->active);
    EXPECT_EQ(t->minVersion, 3);
    EXPECT_EQ(t->peopleNum, 10);
    EXPECT_TRUE(t->isApply);
    EXPECT_EQ(t->leftNum, 2);
    EXPECT_EQ(t->overTime, 30);
    EXPECT_EQ(t->status_control, 1);
    ASSERT_EQ(t->defaultAwards.size(), 1u);
    // An award's value is held as text, so the number 3 and the text "3" both end up as "3".
    EXPECT_EQ(t->defaultAwards[0]->value, "3");
    EXPECT_EQ(t->saveHint, "任务已保存至自宅-待提交任务");
    EXPECT_EQ(t->submitHint, "你已成功提交，请等待审核");
    // Only step categories read their extra.
    EXPECT_FALSE(t->gps);
    EXPECT_EQ(t->extraDesc, "{\"location\":{\"x\":1,\"y\":2}}");
  }
  // An empty document still gives an object, with zeros, empty text and no awards, so callers get
  // no null here.
  auto empty = FQTaskInfo::buildWithDic(json("{}"));
  EXPECT_EQ(empty->serverId, 0);
  EXPECT_FALSE(empty->active);
  EXPECT_TRUE(empty->defaultAwards.empty());
  EXPECT_EQ(empty->name, "");
}

TEST_F(ModelsTest, StepTaskExtra) {
  // Fixes the app's own version at 11, against which the "app_version" of each layout is compared.
  Settings::override("Auto Update Version Code", Value("11"));
  struct Case {
    const char* extra;
    size_t pages;
    bool gps;
    float allowDis;
    const char* saveHint;
    const char* extraDesc;  // nullptr: the raw text
  };
  // The second layout asks for version 12, above 11, and loses its pages; the third asks for
  // exactly 11 and keeps them. An empty saveHint falls back to the default text. With a layout,
  // extraDesc is the raw extra; otherwise it is "desc", or empty if that is missing too. The last
  // case shows that allow_distance without a location is ignored: 300 reads as 0.
  const Case cases[] = {
      {R"({"saveHint":"","submitHint":"ok","layout":{"pages":[{"views":[{"type":"input"}]},{}]},
          "task_list_view_type":"grid","location":{"x":"116.5","y":40},"allow_distance":"500"})",
       2, true, 500, "任务已保存至自宅-待提交任务", nullptr},
      {R"({"app_version":12,"layout":{"pages":[{}]}})", 0, false, 0, "任务已保存至自宅-待提交任务", nullptr},
      {R"({"app_version":"11","layout":{"pages":[{}]},"saveHint":"存了"})", 1, false, 0, "存了", nullptr},
      {R"({"desc":"说明","location":{"x":1,"y":2}})", 0, true, 0, "任务已保存至自宅-待提交任务", "说明"},
      {R"({"allow_distance":300})", 0, false, 0, "任务已保存至自宅-待提交任务", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    Value dic = Value::dict({{"category", "IOS_STEP"}, {"extra", Value(c.extra)}});
    auto t = FQTaskInfo::buildWithDic(dic);
    EXPECT_EQ(t->viewArray.size(), c.pages);
    EXPECT_EQ(static_cast<bool>(t->gps), c.gps);
    EXPECT_FLOAT_EQ(t->allowDis, c.allowDis);
    EXPECT_EQ(t->saveHint, c.saveHint);
    EXPECT_EQ(t->extraDesc, c.extraDesc ? c.extraDesc : c.extra);
  }
  // The category "STEP" reads its extra just as "IOS_STEP" does in the loop.
  auto t = FQTaskInfo::buildWithDic(Value::dict({{"category", "STEP"}, {"extra", Value(cases[0].extra)}}));
  EXPECT_EQ(t->submitHint, "ok");
  EXPECT_EQ(t->viewType, "grid");
  ASSERT_TRUE(t->gps);
  EXPECT_FLOAT_EQ(t->gps->x, 116.5f);
  EXPECT_FLOAT_EQ(t->gps->y, 40);
  // The location carries no radius, so it stays 0.
  EXPECT_EQ(t->gps->radius, 0);
  EXPECT_EQ(t->viewArray[0]->componentArray.size(), 1u);
}

TEST_F(ModelsTest, VersionGate) {
  Value layout = json(R"({"app_version":12,"layout":{"pages":[{},{}]}})");
  Settings::override("Auto Update Version Code", Value("11"));
  // No list at all means the app is too old for the layout, which differs from the empty list that
  // a document without a layout gives below. Callers have to tell the two apart before they
  // dereference.
  EXPECT_FALSE(FQView::buildArrayWithDic(layout));
  Settings::override("Auto Update Version Code", Value("12"));
  ASSERT_TRUE(FQView::buildArrayWithDic(layout));
  EXPECT_EQ(FQView::buildArrayWithDic(layout)->size(), 2u);
  Settings::override("Auto Update Version Code", Value("1"));
  // A layout that states no app_version is accepted even by version 1.
  EXPECT_EQ(FQView::buildArrayWithDic(json(R"({"layout":{"pages":[{}]}})"))->size(), 1u);
  EXPECT_TRUE(FQView::buildArrayWithDic(json("{}"))->empty());
}

TEST_F(ModelsTest, PagesAndComponents) {
  auto page = FQView::buildWithDic(json(R"({"attributes":[{"type":"title","value":"第一页","button_type":"2"},
      {"type":"title","value":"second"}],"views":[{"type":"input","category":"Choice","width":"300.5",
      "height":20,"options":[{"title":"a"}],"title":{"name":"n","icon":"i"},"color":"#ff8800","min":"1",
      "max":3,"necessary":"1","gps_flag":2,"fontsize":"12.5","description":"dd"},{"color":"#ff88"},{"color":""}]})"));
  // Two attributes share the type "title"; the first one wins. An unknown type gives empty text.
  EXPECT_EQ(page->getAttributeValueFromType("title"), "第一页");
  EXPECT_EQ(page->getAttributeValueFromType("nope"), "");
  EXPECT_EQ(page->getBottomType(), 2);
  ASSERT_EQ(page->componentArray.size(), 3u);
  const auto& c = *page->componentArray[0];
  EXPECT_FLOAT_EQ(c.width, 300.5f);
  EXPECT_TRUE(c.necessary);
  EXPECT_EQ(c.min, 1);
  EXPECT_EQ(c.max, 3);
  EXPECT_EQ(c.title["name"].string(), "n");
  EXPECT_EQ(c.options.count(), 1u);
  EXPECT_EQ(c.descStr, "dd");
  ASSERT_TRUE(c.color);
  EXPECT_NEAR(c.color->r, 1, 1e-6);
  EXPECT_NEAR(c.color->g, 0x88 / 255.0, 1e-6);
  EXPECT_NEAR(c.color->b, 0, 1e-6);
  // Colours have three outcomes: six hex digits give the colour, a text of the wrong length gives
  // a fully transparent one, and an empty text gives none at all.
  ASSERT_TRUE(page->componentArray[1]->color);
  EXPECT_EQ(page->componentArray[1]->color->a, 0);  // clear
  EXPECT_FALSE(page->componentArray[2]->color);
  EXPECT_FALSE(page->componentArray[2]->necessary);
  auto bare = FQView::buildWithDic(json("{}"));
  // Without a button_type attribute the bottom type falls back to 0.
  EXPECT_EQ(bare->getBottomType(), 0);
  EXPECT_EQ(bare->getAttributeValueFromType("title"), "");
}

TEST_F(ModelsTest, SceneCachesItsSingleTask) {
  auto s = FQScene::buildWithDic(json(R"({"id":3,"type":0,"sort_type":"2","title":"场景","is_active":1,
      "create_time":"2014-05-01 08:00:00","extra":"{\"icon\":\"http://i\",\"help\":{\"a\":1},\"inputs\":[1]}",
      "awards":[{"type":"FQScore","value":2}]})"));
  EXPECT_EQ(s->sortType, 2);
  EXPECT_EQ(s->icon, "http://i");
  EXPECT_EQ(s->helpHint["a"].intValue(), 1);
  ASSERT_TRUE(s->createTime);
  EXPECT_EQ(s->awardArray.size(), 1u);
  // A scene of type 0 owns one task, built even when the payload has none; the scene of type 3
  // below ignores the "task_info" it is given.
  ASSERT_TRUE(s->singleTaskInfo);  // no "task_info": an empty one, still cached
  EXPECT_EQ(s->singleTaskInfo->serverId, 0);
  EXPECT_EQ(s->singleTaskInfo->saveHint, "任务已保存至自宅-待提交任务");
  // The row number from the local store. It is 1 because the fixture deleted the old store, making
  // this the first task saved.
  EXPECT_EQ(s->singleTaskInfo->mid, 1);
  auto list = FQScene::buildWithDic(json(R"({"type":3,"task_info":{"id":9},"extra":""})"));
  EXPECT_FALSE(list->singleTaskInfo);
  EXPECT_EQ(list->icon, "");
  // An empty "extra" is no error: the icon is empty text and the help stays null.
  EXPECT_TRUE(list->helpHint.isNull());
}

TEST_F(ModelsTest, AwardsAndCopies) {
  auto a = FQAward::buildWithDic(json(R"({"type":"gift","value":"","extra":"杯子"})"));
  EXPECT_EQ(a->value, "");
  EXPECT_EQ(a->extraDesc, "杯子");
  a->displayName = "d";
  a->status = 4;
  // The copy keeps name and status but not extraDesc, so it is not a full duplicate.
  auto copy = FQAward::copyAward(*a);
  EXPECT_EQ(copy->displayName, "d");
  EXPECT_EQ(copy->status, 4);
  EXPECT_EQ(copy->extraDesc, "");

  auto info = FQTaskInfo::buildWithDic(json(R"({"id":4,"left_num":3,"over_time":5,"category":"IOS_STEP",
      "extra":"{\"location\":{\"x\":1,\"y\":2}}","awards":[{"type":"FQScore","value":1}]})"));
  info->mid = 77;
  // The copy keeps the local id but resets leftNum and overTime from 3 and 5 to 0. The position
  // and the awards are new objects, so changing them in the copy leaves the source alone.
  auto c = FQTaskInfo::copyTask(*info);
  EXPECT_EQ(c->mid, 77);
  EXPECT_EQ(c->leftNum, 0);
  EXPECT_EQ(c->overTime, 0);
  ASSERT_TRUE(c->gps);
  EXPECT_NE(c->gps, info->gps);
  EXPECT_EQ(c->gps->type, "IOS");
  ASSERT_EQ(c->defaultAwards.size(), 1u);
  EXPECT_NE(c->defaultAwards[0], info->defaultAwards[0]);
}

TEST_F(ModelsTest, InputKindsAndNames) {
  EXPECT_EQ(FQUserInput::getTypeByName("PhotoUrlList"), 10);
  EXPECT_EQ(FQUserInput::getTypeByName("Choice"), 4);
  // Names are matched by exact case, and an unknown or empty name falls back to 4. "choice" thus
  // gets the same number as "Choice" through the fallback, not through a match.
  EXPECT_EQ(FQUserInput::getTypeByName("choice"), 4);
  EXPECT_EQ(FQUserInput::getTypeByName(""), 4);
  EXPECT_EQ(FQUserInput::getTypeByName("ShootUploadUrlList"), 11);
  FQUserInput u;
  u.setUiType(10);
  EXPECT_EQ(u.name(), "PhotoUrlList");
  // A number without a known name is stored, but the previous name stays, so the type and name can
  // disagree afterwards.
  u.setUiType(12);
  EXPECT_EQ(u.uiType(), 12);
  EXPECT_EQ(u.name(), "PhotoUrlList");
}

TEST_F(ModelsTest, HistoryRecord) {
  // The two times come in different forms: the audit time as formatted text, the completion time
  // in milliseconds, as text or as a number. 1400000000000 is divided by 1000 to give seconds.
  auto t = FQTask::buildWithDic(json(R"({"id":"8","audit_status":2,"last_audit_time":"2014-05-01 08:00:00",
      "complete_time":"1400000000000","info":{"id":3,"title":"x"},"awards":[{"type":"FQScore","value":1}],
      "inputs":[{"id":1,"name":"Weird","content":"c","complete_time":1400000000000},
                {"id":2,"name":"GPS","content":"{}"}]})"));
  EXPECT_EQ(t->serverId, 8);
  EXPECT_EQ(t->serverStatus, 2);
  ASSERT_TRUE(t->lastAuditTime);
  ASSERT_TRUE(t->completeDate);
  EXPECT_DOUBLE_EQ(t->completeDate->epochSeconds, 1400000000);  // May 2014
  EXPECT_EQ(t->taskInfo->name, "x");
  EXPECT_EQ(t->awards.size(), 1u);
  ASSERT_EQ(t->userinputList.size(), 2u);
  EXPECT_EQ(t->userinputList[0]->uiType(), 4);
  // The unknown name "Weird" is not kept: the entry takes type 4 and with it the name "Choice".
  EXPECT_EQ(t->userinputList[0]->name(), "Choice");
  EXPECT_DOUBLE_EQ(t->userinputList[0]->completeDate->epochSeconds, 1400000000);
  EXPECT_EQ(t->userinputList[1]->uiType(), 1);
  auto bare = FQTask::buildWithDic(json(R"({"last_audit_time":""})"));
  EXPECT_FALSE(bare->lastAuditTime);
  // A missing completion time becomes second 0, not an absent date, unlike the empty audit time
  // above.
  EXPECT_DOUBLE_EQ(bare->completeDate->epochSeconds, 0);

  t->userinputList[0]->extraDesc = "{\"page\":1}";
  auto copy = FQTask::copyInstance(*t);
  EXPECT_TRUE(copy->awards.empty());
  // The task info is shared between the two records, so a change through one shows in the other.
  // The inputs are copied one by one, and the awards are left out.
  EXPECT_EQ(copy->taskInfo, t->taskInfo);
  ASSERT_EQ(copy->userinputList.size(), 2u);
  EXPECT_NE(copy->userinputList[0], t->userinputList[0]);
  EXPECT_EQ(copy->userinputList[0]->detail, "c");
  EXPECT_EQ(copy->userinputList[0]->extraDesc, "{\"page\":1}");
  EXPECT_EQ(copy->userinputList[0]->name(), "Choice");
}

TEST_F(ModelsTest, PositionAnswer) {
  auto gps = FQGPS::buildQuickWithX_andY_andAccuray(116.25f, 39.5f, 65);
  auto u = FQUserInput::buildGPSUserInputWithPoint(gps);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->uiType(), 1);
  EXPECT_EQ(u->name(), "GPS");
  auto parsed = json(u->detail.c_str());
  // Compares the order as well as the names: the position has to be written with its keys in
  // exactly this sequence.
  EXPECT_EQ(parsed.keys(), (std::vector<std::string>{"radius", "type", "direction", "x", "y"}));
  EXPECT_FLOAT_EQ(parsed["x"].floatValue(), 116.25f);
  EXPECT_EQ(parsed["type"].string(), "IOS");
  EXPECT_FALSE(FQUserInput::buildGPSUserInputWithPoint(nullptr));
}

TEST_F(ModelsTest, UserBuilderUpdatesTheSignedInUser) {
  auto before = FQUser::currentUser();
  auto u = FQUser::buildWithDic(json(R"({"result":{"id":"42","user_name":"名","avatar":"","score":"10",
      "gift_score":2,"qw_score":8}})"));
  // The builder fills in the user signed in by the fixture and returns that same object, so
  // holders of it see the new values.
  EXPECT_EQ(u, before);
  EXPECT_EQ(u->serverId, 42);
  EXPECT_EQ(u->avatar, 0);
  EXPECT_EQ(u->score, 10);
  EXPECT_EQ(u->type, "KSUSS");
  // Without "result" the fields are overwritten with zero and empty text rather than left as they
  // were; type keeps its value.
  FQUser::buildWithDic(json("{}"));
  EXPECT_EQ(u->serverId, 0);
  EXPECT_EQ(u->name, "");
  EXPECT_EQ(u->type, "KSUSS");

  auto r = FQRank::buildWithDic(json(R"({"rank":"3","user_id":5,"user_name":"n","avatar_url":"http://a","pass_count":9})"));
  EXPECT_EQ(r->rank, 3);
  EXPECT_EQ(r->user->serverId, 5);
  EXPECT_EQ(r->user->urlPortrait, "http://a");
  EXPECT_EQ(r->passCount, 9);
  // A ranking entry gets a user of its own, so reading a ranking cannot overwrite the signed-in
  // user.
  EXPECT_NE(r->user, before);
}

}  // namespace
