/*
 * Feeds small hand-written JSON replies to the static QWParser functions and checks the models,
 * plain values and stored records that come out. Texts enter through checked(), which parses them
 * and replaces nulls, or through json() where the null marker itself has to reach the parser. Many
 * replies mix numbers with numbers sent as text, and the expectations pin the conversion. In the
 * task and user tests the order of calls matters, because a second reply with a known server id
 * must find the record stored by the first.
 */
#include <gtest/gtest.h>

#include "app/core/qw_parser_calls.h"
#include "app/core/web_service.h"
#include "data_fixture.h"
#include "platform/foundation/console.h"

using platform::foundation::Value;

namespace {

using ParserTest = DataTest;

// A reply as the reply check hands it over: nulls already empty texts.
Value checked(const char* text) {
  auto r = platform::foundation::parseJson(text);
  // EXPECT does not stop the function, so a typo in a test's JSON is reported here and the parser
  // then still runs on whatever value the failed parse left.
  EXPECT_TRUE(r.ok()) << r.error;
  // The replacement changes the parsed value in place, so the value returned below no longer holds
  // a null.
  WebService::replaceNullValues(r.value);
  return r.value;
}

TEST_F(ParserTest, NullResultFailsOnlyBeforeTheNullReplacement) {
  const char* reply = R"({"result":null})";
  // Here the null reaches errMsg unreplaced and is reported as an error. After the replacement the
  // same reply holds an empty text as its result, which errMsg lets pass.
  EXPECT_EQ(QWParser::errMsg(json(reply)), std::optional<std::string>("null value"));
  EXPECT_EQ(QWParser::errMsg(checked(reply)), std::nullopt);
}

TEST_F(ParserTest, TaskInfoListCachesEachTaskAndKeepsItsLocalId) {
  // The capture has to exist before the first parse, since the expectations at the end look for
  // what that call printed.
  platform::foundation::ConsoleCapture console;
  const char* reply = R"({"result":{"result":"Success","token":"TK-9","list":[{"id":11,"title":"a","category":"IOS_VOTE"},
      {"id":12,"title":"b"}]}})";
  auto first = QWParser::processTaskInfoList(checked(reply));
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0]->serverId, 11);
  // Local ids are handed out in list order. The exact values 1 and 2 hold only if the store has no
  // tasks when the test begins.
  EXPECT_EQ(first[0]->mid, 1);
  EXPECT_EQ(first[1]->mid, 2);
  // Server id 12 comes back through a different parser with a new title. It must land on the
  // record stored above, so it keeps local id 2 instead of getting 3, and the stored name changes
  // from "b" to "b2".
  auto again = QWParser::processGeoTask(checked(R"({"result":{"list":[{"id":12,"title":"b2"}]}})"));
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0]->mid, 2);
  EXPECT_EQ(KQWTaskInfoDAO::sharedDAO()->findTaskInfoWithId(2)->name, "b2");
  // A null list and a result that is only an empty text both give an empty vector, so callers can
  // loop over the return value without a check.
  EXPECT_TRUE(QWParser::processTaskInfoList(checked(R"({"result":{"list":null}})")).empty());
  EXPECT_TRUE(QWParser::processTaskInfoList(checked(R"({"result":""})")).empty());
  EXPECT_TRUE(console.contains("Task info dic is "));
  EXPECT_TRUE(console.contains("IOS_VOTE"));
  // The reply is logged, as the category shows, but the value of its token must stay out of the
  // console.
  EXPECT_FALSE(console.contains("TK-9"));
}

TEST_F(ParserTest, ListsOfModels) {
  // The type arrives once as a number and once as text; neither form may cost the list an entry.
  auto scenes = QWParser::processSceneList(checked(R"({"result":{"list":[{"id":1,"type":2},{"id":2,"type":"1"}]}})"));
  ASSERT_EQ(scenes.size(), 2u);
  EXPECT_EQ(scenes[1]->serverId, 2);
  auto history = QWParser::processHistoryTask(checked(R"({"result":{"list":[{"id":5,"inputs":[{"name":"GPS"}]}]}})"));
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]->userinputList.size(), 1u);
  auto marks = QWParser::processMarkTaskList(checked(R"({"result":{"list":[{"mark_id":3,"unit_page_count":2,
      "page_available_count":4}]}})"));
  ASSERT_EQ(marks.size(), 1u);
  // The two page counts differ on purpose: pageCount must be 2, from unit_page_count, and not 4,
  // from page_available_count.
  EXPECT_EQ(marks[0]->pageCount, 2);
  auto ranks = QWParser::processMarkTaskRankList(checked(R"({"result":{"list":[{"rank":1},{"rank":2}]}})"));
  ASSERT_EQ(ranks.size(), 2u);
  EXPECT_EQ(ranks[1]->rank, 2);
  auto page = QWParser::processMarkTaskPage(checked(R"({"result":{"page_id":"x","steps":[[1]],"questions":{"1":{"id":1}}}})"));
  EXPECT_EQ(page->pageId, "x");
  // The steps are an array of arrays, and the outer array is the one counted: [[1]] gives one
  // entry.
  EXPECT_EQ(page->stepArray.size(), 1u);
}

TEST_F(ParserTest, PlainMembers) {
  // One reply serves all the parsers below, so the test also shows that they pick out their own
  // member and ignore the rest.
  Value reply = checked(R"({"result":{"task_id":"77","data":[{"name":"a","url":"u"}],"score_result":{"score":3},
      "list":[{"a":1},{"b":2}]}})");
  EXPECT_EQ(QWParser::processApplyTask(reply), 77);
  EXPECT_EQ(QWParser::processUploadFile(reply)[0]["url"].string(), "u");
  EXPECT_EQ(QWParser::processSubmitTask(reply)["score"].intValue(), 3);
  EXPECT_EQ(QWParser::processNewInfo(reply)["task_id"].string(), "77");
  EXPECT_EQ(QWParser::parseShareInfo(reply)["task_id"].string(), "77");
  // The result is true even for a null value, so it says nothing about the content of the reply.
  EXPECT_TRUE(QWParser::processVoteAdd(Value()));
  EXPECT_EQ(QWParser::processNoticesList(reply), reply);
  // The four functions share one signature, which lets a loop over their addresses hold them to
  // the same contract: they return the list under "result".
  for (auto* parse : {&QWParser::processScoreByTask, &QWParser::processScoreDetailByTask, &QWParser::processScoreByMonth,
                      &QWParser::processScoreDetailByMonth}) {
    Value list = parse(reply);
    ASSERT_EQ(list.count(), 2u);
    EXPECT_EQ(list[1]["b"].intValue(), 2);
    list.append(3);  // a new array: the reply is unchanged
    EXPECT_EQ(reply["result"]["list"].count(), 2u);
  }
  // With no "result" at all the id falls back to 0 instead of failing.
  EXPECT_EQ(QWParser::processApplyTask(checked("{}")), 0);
}

TEST_F(ParserTest, VoteList) {
  // Choices and quota sit at the top level here, not under "result". The extra member is JSON
  // packed into a text, so the parser has to parse a second time to reach intro, icon and headImg.
  auto votes = QWParser::processVoteList(checked(R"({"choices":[
      {"id":"1","title":"A","description":"d","vote_count":"5","extra":"{\"intro\":\"长\",\"icon\":\"i\",\"headImg\":\"h\"}"},
      {"id":2,"title":"B","extra":""},{"id":3,"extra":null}],
      "user_vote_quota":{"hint":"还剩3票","count":"3"}})"));
  ASSERT_EQ(votes.choices.size(), 3u);
  EXPECT_EQ(votes.choices[0]->serverId, 1);
  EXPECT_EQ(votes.choices[0]->voteNum, 5);
  EXPECT_EQ(votes.choices[0]->largeIntro, "长");
  EXPECT_EQ(votes.choices[0]->urlPortrait, "i");
  EXPECT_EQ(votes.choices[0]->urlBgPic, "h");
  // An empty extra, and a null one already turned into an empty text, hold no JSON to parse; the
  // fields taken from it stay empty and the choice stays in the list.
  EXPECT_EQ(votes.choices[1]->largeIntro, "");
  EXPECT_EQ(votes.choices[2]->urlPortrait, "");
  EXPECT_EQ(votes.hint.string(), "还剩3票");
  EXPECT_EQ(votes.count, 3);
  // The null marker itself (a caller that does not replace nulls).
  auto raw = QWParser::processVoteList(json(R"({"choices":[{"id":1,"extra":null}]})"));
  EXPECT_EQ(raw.choices[0]->largeIntro, "");
}

TEST_F(ParserTest, UserInfoStoresTheUser) {
  auto user = QWParser::processUserInfo(checked(R"({"result":{"id":9,"user_name":"u","score":4}})"));
  // The returned user and the environment's current user must be the same object, so parsing this
  // reply has a lasting effect beyond its return value.
  EXPECT_EQ(user, Env::sharedEnv()->currentUser());
  EXPECT_EQ(user->mid, 1);
  // The same server id with another name updates the stored user, so the local id stays 1.
  EXPECT_EQ(QWParser::processUserInfo(checked(R"({"result":{"id":9,"user_name":"u2"}})"))->mid, 1);
}

TEST_F(ParserTest, Rank) {
  auto rank = QWParser::processRank(checked(R"({"result":{"list":[{"rank":1,"user_id":3}],"count":1,
      "current_page":2,"total_count":30,"pass_count":4,"rank":5,"total_page":3,"other":1}})"));
  ASSERT_EQ(rank.list.size(), 1u);
  // The flat user_id of an entry ends up as the server id of a nested user object.
  EXPECT_EQ(rank.list[0]->user->serverId, 3);
  // Only these six members are carried over, in this order; "list" and "other" must not appear
  // among the keys.
  EXPECT_EQ(rank.extra.keys(),
            (std::vector<std::string>{"count", "current_page", "total_count", "pass_count", "rank", "total_page"}));
  EXPECT_EQ(rank.extra["total_count"].intValue(), 30);
}

TEST_F(ParserTest, Relation) {
  // Both condition and progress are JSON packed into texts, one holding an object and the other an
  // array, while children is a plain array.
  auto rel = QWParser::processRelation(checked(R"({"result":{"level_detail":{"name":"一级",
      "condition":"{\"upgrade_name\":\"二级\"}"},
      "progress":"[{\"level_name\":\"L1\",\"level\":1,\"total\":\"10\",\"current\":3}]",
      "children":[{"gift_score":"5","user_name":"kid","avatar":"http://a","children_count":2}]}})"));
  EXPECT_EQ(rel->title, "一级");
  EXPECT_EQ(rel->nextTitle, "二级");
  ASSERT_EQ(rel->conditions.size(), 1u);
  EXPECT_EQ(rel->conditions[0]->total, 10);
  EXPECT_EQ(rel->conditions[0]->current, 3);
  ASSERT_EQ(rel->follows.size(), 1u);
  EXPECT_EQ(rel->follows[0]->giftScore, 5);
  // The score of a follower is its children_count, 2; the gift_score of 5 goes to giftScore alone.
  EXPECT_EQ(rel->follows[0]->score, 2);
  EXPECT_EQ(rel->follows[0]->urlPortrait, "http://a");
  // Empty texts stand where arrays are expected, as after the null replacement, and must read as
  // empty lists.
  auto empty = QWParser::processRelation(checked(R"({"result":{"progress":"","children":""}})"));
  EXPECT_TRUE(empty->conditions.empty());
  EXPECT_TRUE(empty->follows.empty());
}

TEST_F(ParserTest, ChannelDetail) {
  auto c = QWParser::processChannelDetail(checked(R"({"result":{"invited_sum":"12","score_sum":{"value":30},
      "today_person":4,"today_invited_personal":"1","expected_award":{"value":5},
      "level_and_award":[{"num":10,"award":{"value":"20"}},{"num":"50","award":{"value":100}}],
      "share_link":"http://s","yesterday_info":{"num":3,"award":{"value":"5"}},
      "team_info":{"num":"8","achieved_level":{"award":{"value":60}}}}})"));
  EXPECT_EQ(c->totalUser, 12);
  EXPECT_EQ(c->totalGift, 30);
  EXPECT_EQ(c->Participator, 4);
  EXPECT_EQ(c->todayMyFollow, 1);
  EXPECT_EQ(c->expectAawrd, "5礼券");
  ASSERT_EQ(c->targetArray.count(), 2u);
  // Entries are rebuilt under new keys: num becomes "target" and award.value becomes "value",
  // whether they came as numbers or as texts.
  EXPECT_EQ(c->targetArray[0]["target"].intValue(), 10);
  EXPECT_EQ(c->targetArray[0]["value"].string(), "20");
  EXPECT_EQ(c->link, "http://s");
  // Yesterday's own award is a product: num 3 times award value "5" gives the text "15". The
  // team's target and award below are copied from team_info without arithmetic.
  EXPECT_EQ(c->lastInfo["my"].string(), "15");
  EXPECT_EQ(c->lastInfo["target"].string(), "8");
  EXPECT_EQ(c->lastInfo["award"].string(), "60");
  // Nulls: as the reply check delivers them and as the null marker itself.
  for (Value reply : {checked(R"({"result":{"invited_sum":null,"expected_award":{"value":null}}})"),
                      json(R"({"result":{"invited_sum":null,"score_sum":{"value":null},"expected_award":{"value":null}}})")}) {
    // Neither reply has yesterday_info or team_info, so missing objects are covered along with
    // nulls, and the sums must still come out as 0 and not as an empty text.
    auto n = QWParser::processChannelDetail(reply);
    EXPECT_EQ(n->totalUser, 0);
    EXPECT_EQ(n->totalGift, 0);
    EXPECT_EQ(n->expectAawrd, "0礼券");
    EXPECT_EQ(n->lastInfo["my"].string(), "0");
  }
}

TEST_F(ParserTest, ChannelTask) {
  // The task is the result object itself, with no list around it.
  auto t = QWParser::processChannelTask(checked(R"({"result":{"id":6,"category":"IOS_CHANNEL","title":"c"}})"));
  EXPECT_EQ(t->serverId, 6);
  EXPECT_EQ(t->category, "IOS_CHANNEL");
}

}  // namespace
