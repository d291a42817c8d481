// Reply parsing: turns the parsed reply of one service call into what the
// caller's delegate receives. Class operations only, no state. The error
// test is here; the data layer adds one operation per call beside it
// (declared here, defined in its own files).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

// The models (app/core/fq_models.h, app/marking/mark_models.h) and the two
// composite results (app/core/qw_parser_calls.h) that the call parsers give.
class FQTaskInfo;
class FQScene;
class FQTask;
class FQChannel;
class FQUser;
class FQRelation;
class CMarkTask;
class CMarkTaskRank;
class CMarkPage;
struct QWVoteList;
struct QWRankList;

class QWParser {
 public:
  // The reply's error text, or nothing when the reply counts as successful:
  // "null value" for a null "result"; a top-level "errMsg"; nothing when
  // "result"."result" is "Success"; else "result"."errMsg"; when that is
  // absent, "Fail" for the status "Fail" and nothing for any other status.
  static std::optional<std::string> errMsg(const platform::foundation::Value& reply);

  // One parser per call (defined in qw_parser_calls.cc, include
  // qw_parser_calls.h to call them). The argument is the checked reply;
  // absent members give empty lists, 0 or empty models; none fails.
  using Value = platform::foundation::Value;
  // "result"."list" as task infos, each cached in the local store (mid set).
  static std::vector<std::shared_ptr<FQTaskInfo>> processTaskInfoList(const Value& reply);
  static std::vector<std::shared_ptr<FQTaskInfo>> processGeoTask(const Value& reply);
  static std::vector<std::shared_ptr<FQScene>> processSceneList(const Value& reply);
  static std::vector<std::shared_ptr<FQTask>> processHistoryTask(const Value& reply);
  // "result"."task_id".
  static int32_t processApplyTask(const Value& reply);
  // "result"."data" unchanged.
  static Value processUploadFile(const Value& reply);
  // "result"."score_result" unchanged.
  static Value processSubmitTask(const Value& reply);
  static std::shared_ptr<FQTaskInfo> processChannelTask(const Value& reply);
  static std::shared_ptr<FQChannel> processChannelDetail(const Value& reply);
  static QWVoteList processVoteList(const Value& reply);
  static bool processVoteAdd(const Value& reply);
  static Value processNewInfo(const Value& reply);
  // Updates the signed-in user and stores it (KQWUserDAO::updateUser).
  static std::shared_ptr<FQUser> processUserInfo(const Value& reply);
  static QWRankList processRank(const Value& reply);
  static Value processNoticesList(const Value& reply);
  static std::shared_ptr<FQRelation> processRelation(const Value& reply);
  static Value parseShareInfo(const Value& reply);
  // A new array of the entries of "result"."list".
  static Value processScoreByTask(const Value& reply);
  static Value processScoreDetailByTask(const Value& reply);
  static Value processScoreByMonth(const Value& reply);
  static Value processScoreDetailByMonth(const Value& reply);
  static std::vector<std::shared_ptr<CMarkTask>> processMarkTaskList(const Value& reply);
  static std::vector<std::shared_ptr<CMarkTaskRank>> processMarkTaskRankList(const Value& reply);
  static std::shared_ptr<CMarkPage> processMarkTaskPage(const Value& reply);
};
