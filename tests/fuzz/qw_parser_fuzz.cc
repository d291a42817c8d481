// Service replies: the JSON text through the reply check and every call
// parser (task infos are cached in a store in a temporary sandbox).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "app/core/env.h"
#include "app/core/fq_models.h"
#include "app/core/qw_parser_calls.h"
#include "app/core/web_service.h"
#include "platform/foundation/console.h"
#include "platform/foundation/json.h"
#include "tests/fuzz/fuzz_home.h"

namespace pf = platform::foundation;

// Turns each input into a JSON value and hands that one value to the reply check and then to the
// call parsers in turn. The home and the current user are set up once per process, before the
// first input, and serve all later runs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzHome();
  Env::sharedEnv()->setCurrentUser(std::make_shared<FQUser>());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pf::JsonResult r = pf::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!r.ok()) return 0;
  pf::ConsoleCapture quiet;
  QWParser::errMsg(r.value);
  // The first errMsg above sees the reply with its nulls. replaceNullValues then works on reply
  // itself, so it has to run before the second check and the parsers.
  pf::Value reply = r.value;
  WebService::replaceNullValues(reply);
  QWParser::errMsg(reply);
  // The same reply goes to parsers meant for different calls, so each meets fields of the wrong
  // shape; results are dropped, as only a crash or a sanitizer report counts.
  QWParser::processTaskInfoList(reply);
  QWParser::processGeoTask(reply);
  QWParser::processSceneList(reply);
  QWParser::processHistoryTask(reply);
  QWParser::processApplyTask(reply);
  QWParser::processUploadFile(reply);
  QWParser::processSubmitTask(reply);
  QWParser::processChannelTask(reply);
  QWParser::processChannelDetail(reply);
  QWParser::processVoteList(reply);
  QWParser::processVoteAdd(reply);
  QWParser::processNewInfo(reply);
  QWParser::processUserInfo(reply);
  QWParser::processRank(reply);
  QWParser::processNoticesList(reply);
  QWParser::processRelation(reply);
  QWParser::parseShareInfo(reply);
  QWParser::processScoreByTask(reply);
  QWParser::processScoreDetailByTask(reply);
  QWParser::processScoreByMonth(reply);
  QWParser::processScoreDetailByMonth(reply);
  QWParser::processMarkTaskList(reply);
  QWParser::processMarkTaskRankList(reply);
  QWParser::processMarkTaskPage(reply);
  return 0;
}
