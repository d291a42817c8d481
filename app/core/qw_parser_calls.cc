/*
 * Turns a service reply into the models, lists and plain values that the callers receive. Most
 * parsers step into "result" through resultOf, then read members with intOf and textOf or hand
 * entries to a model's buildWithDic. The vote list, user info and notices parsers work on the
 * reply itself instead. Nothing here looks at the status, so the error test has to come first. No
 * state is kept between calls, but task infos and the user are also written to the local store
 * through a DAO.
 */
#include "app/core/qw_parser_calls.h"

#include "app/core/kqw_dao.h"
#include "app/core/log_mask.h"
#include "app/core/util/log_helper.h"
#include "platform/foundation/json.h"

using platform::foundation::Value;
using namespace FQRead;

namespace {

// Gives a reference, not a copy, so it must not be kept beyond the life of the reply.
const Value& resultOf(const Value& reply) { return reply["result"]; }

// A new array of the entries of "result"."list" (none unless it is an array).
Value listCopy(const Value& reply) {
  // Starts as an array rather than null, so a reply without a list still gives an empty array.
  Value out = Value::array();
  for (const Value& item : resultOf(reply)["list"]) out.append(item);
  return out;
}

// A member that may come as a JSON text or already parsed.
Value parsedMember(const Value& v) { return v.isString() ? jsonOf(v) : v; }

std::string decimal(int64_t v) { return std::to_string(v); }

}  // namespace

std::vector<std::shared_ptr<FQTaskInfo>> QWParser::processTaskInfoList(const Value& reply) {
  // Only the masked form goes to the log; printing the reply directly would bypass FQLogMask.
  LogHelper::log_as_fromTag("Task info dic is " + platform::foundation::toPrettyJson(FQLogMask::masked(reply)), LogHelper::kInfo, "NULL");
  std::vector<std::shared_ptr<FQTaskInfo>> out;
  // One DAO serves the whole list. When none can be created, the infos are still returned, just
  // without being stored.
  auto dao = KQWDAOFactory::createDAOWithType<KQWTaskInfoDAO>();
  for (const Value& item : resultOf(reply)["list"]) {
    auto info = FQTaskInfo::buildWithDic(item);
    // The id from the store goes into the model before the next line moves the pointer away and
    // leaves info empty.
    if (dao) info->mid = dao->updateTaskInfo(*info);
    out.push_back(std::move(info));
  }
  return out;
}

// Shares the whole path of the ordinary list, so geo tasks are logged and stored as well.
std::vector<std::shared_ptr<FQTaskInfo>> QWParser::processGeoTask(const Value& reply) {
  return processTaskInfoList(reply);
}

std::vector<std::shared_ptr<FQScene>> QWParser::processSceneList(const Value& reply) {
  std::vector<std::shared_ptr<FQScene>> out;
  for (const Value& item : resultOf(reply)["list"]) out.push_back(FQScene::buildWithDic(item));
  return out;
}

std::vector<std::shared_ptr<FQTask>> QWParser::processHistoryTask(const Value& reply) {
  std::vector<std::shared_ptr<FQTask>> out;
  for (const Value& item : resultOf(reply)["list"]) out.push_back(FQTask::buildWithDic(item));
  return out;
}

int32_t QWParser::processApplyTask(const Value& reply) { return intOf(resultOf(reply)["task_id"]); }

Value QWParser::processUploadFile(const Value& reply) { return resultOf(reply)["data"]; }

Value QWParser::processSubmitTask(const Value& reply) { return resultOf(reply)["score_result"]; }

// Here "result" itself is the task info, not a holder of a list. It is not stored, so this parser
// assigns no mid.
std::shared_ptr<FQTaskInfo> QWParser::processChannelTask(const Value& reply) {
  return FQTaskInfo::buildWithDic(resultOf(reply));
}

std::shared_ptr<FQChannel> QWParser::processChannelDetail(const Value& reply) {
  const Value& r = resultOf(reply);
  auto c = std::make_shared<FQChannel>();
  c->totalUser = intOf(r["invited_sum"]);
  c->totalGift = intOf(r["score_sum"]["value"]);
  c->Participator = intOf(r["today_person"]);
  c->todayMyFollow = intOf(r["today_invited_personal"]);
  const Value& expected = r["expected_award"]["value"];
  // Kept as text because a unit is appended: "25" becomes "25礼券", and a missing amount "0礼券".
  std::string amount = textOf(expected);
  // A missing or null amount (null arrives as "") reads as 0.
  c->expectAawrd = (amount.empty() ? std::string("0") : amount) + "礼券";
  // Each level is flattened: {"num": 10, "award": {"value": 5}} becomes {"target": 10, "value":
  // 5}.
  c->targetArray = Value::array();
  for (const Value& level : r["level_and_award"])
    c->targetArray.append(Value::dict({{"target", level["num"]}, {"value", level["award"]["value"]}}));
  c->link = textOf(r["share_link"]);
  const Value& yesterday = r["yesterday_info"];
  // The product is formed in 64 bits because signed 32-bit overflow is undefined; the casts below
  // then keep its low 32 bits. 3 times 20 gives "60", while 100000 times 100000 gives
  // "1410065408".
  int64_t product = static_cast<int64_t>(intOf(yesterday["num"])) * intOf(yesterday["award"]["value"]);
  c->lastInfo = Value::dict({{"my", Value(decimal(static_cast<int32_t>(static_cast<uint32_t>(product))))},
                             {"target", Value(decimal(intOf(r["team_info"]["num"])))},
                             {"award", Value(decimal(intOf(r["team_info"]["achieved_level"]["award"]["value"])))}});
  return c;
}

// Reads "choices" and "user_vote_quota" from the top level of the reply, not from "result".
QWVoteList QWParser::processVoteList(const Value& reply) {
  QWVoteList out;
  for (const Value& item : reply["choices"]) {
    auto v = std::make_shared<FQVoteChoice>();
    v->serverId = intOf(item["id"]);
    v->name = textOf(item["title"]);
    v->intro = textOf(item["description"]);
    v->voteNum = intOf(item["vote_count"]);
    // May be absent, null, an empty text, a JSON text or a parsed object. The first three skip the
    // block, so the portrait, background and long intro keep the model's defaults.
    const Value& extra = item["extra"];
    if (!extra.isNullOrNullObject() && !(extra.isString() && extra.string().empty())) {
      // Held by value, since a freshly parsed text has no other owner.
      Value e = parsedMember(extra);
      v->largeIntro = textOf(e["intro"]);
      v->urlPortrait = textOf(e["icon"]);
      v->urlBgPic = textOf(e["headImg"]);
    }
    out.choices.push_back(std::move(v));
  }
  out.hint = reply["user_vote_quota"]["hint"];
  out.count = intOf(reply["user_vote_quota"]["count"]);
  return out;
}

// The reply is not read; a refused vote has to be caught by the error test beforehand.
bool QWParser::processVoteAdd(const Value& reply) { return true; }

Value QWParser::processNewInfo(const Value& reply) { return resultOf(reply); }

// Passes the whole reply, not "result", to the model. Without a DAO the user is returned but not
// stored.
std::shared_ptr<FQUser> QWParser::processUserInfo(const Value& reply) {
  auto user = FQUser::buildWithDic(reply);
  if (auto dao = KQWDAOFactory::createDAOWithType<KQWUserDAO>()) dao->updateUser(*user);
  return user;
}

QWRankList QWParser::processRank(const Value& reply) {
  const Value& r = resultOf(reply);
  QWRankList out;
  for (const Value& item : r["list"]) out.list.push_back(FQRank::buildWithDic(item));
  // Copies just the keys that are present, so a reader of extra can tell a missing number from 0.
  // A result with only count and rank gives two entries.
  for (const char* key : {"count", "current_page", "total_count", "pass_count", "rank", "total_page"})
    if (r.contains(key)) out.extra.set(key, r[key]);
  return out;
}

Value QWParser::processNoticesList(const Value& reply) { return reply; }

// "condition" and "progress" may each be a JSON text or already parsed, hence parsedMember for
// both.
std::shared_ptr<FQRelation> QWParser::processRelation(const Value& reply) {
  const Value& r = resultOf(reply);
  auto rel = std::make_shared<FQRelation>();
  rel->title = textOf(r["level_detail"]["name"]);
  rel->nextTitle = textOf(parsedMember(r["level_detail"]["condition"])["upgrade_name"]);
  // The loop keeps parsedMember's temporary alive while it runs. Indexing into that temporary in
  // the loop header could leave the items dangling.
  for (const Value& item : parsedMember(r["progress"])) {
    auto c = std::make_shared<FQCondition>();
    c->title = textOf(item["level_name"]);
    c->level = intOf(item["level"]);
    c->total = intOf(item["total"]);
    c->current = intOf(item["current"]);
    rel->conditions.push_back(std::move(c));
  }
  // Children reuse FQUser with four fields filled; score carries the number of their own children.
  for (const Value& item : r["children"]) {
    auto u = std::make_shared<FQUser>();
    u->giftScore = intOf(item["gift_score"]);
    u->name = textOf(item["user_name"]);
    u->urlPortrait = textOf(item["avatar"]);
    u->score = intOf(item["children_count"]);
    rel->follows.push_back(std::move(u));
  }
  return rel;
}

Value QWParser::parseShareInfo(const Value& reply) { return resultOf(reply); }

Value QWParser::processScoreByTask(const Value& reply) { return listCopy(reply); }
Value QWParser::processScoreDetailByTask(const Value& reply) { return listCopy(reply); }
Value QWParser::processScoreByMonth(const Value& reply) { return listCopy(reply); }
Value QWParser::processScoreDetailByMonth(const Value& reply) { return listCopy(reply); }

std::vector<std::shared_ptr<CMarkTask>> QWParser::processMarkTaskList(const Value& reply) {
  std::vector<std::shared_ptr<CMarkTask>> out;
  for (const Value& item : resultOf(reply)["list"]) out.push_back(CMarkTask::buildWithDic(item));
  return out;
}

std::vector<std::shared_ptr<CMarkTaskRank>> QWParser::processMarkTaskRankList(const Value& reply) {
  std::vector<std::shared_ptr<CMarkTaskRank>> out;
  for (const Value& item : resultOf(reply)["list"]) out.push_back(CMarkTaskRank::buildWithDic(item));
  return out;
}

std::shared_ptr<CMarkPage> QWParser::processMarkTaskPage(const Value& reply) {
  return CMarkPage::buildWithDic(resultOf(reply));
}
