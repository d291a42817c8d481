// One service answer read as the user's screens read it: scores by task and
// month rows, the rank list and own rank, the follower relation's coloured
// text, and the notice changes. Every coloured run lies inside its text.
// Shared by the libFuzzer target and the seeded test.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "app/core/qw_parser_calls.h"
#include "app/core/web_service.h"
#include "app/screens/user/kqw_user_answers.h"
#include "app/screens/user/kqw_user_screens.h"
#include "platform/foundation/text.h"

inline void UserAnswerFuzzOne(std::string_view bytes) {
  namespace pf = platform::foundation;
  auto reply = WebService::checkedReply(std::string(bytes));
  if (!reply) return;
  const pf::Value list = QWParser::processScoreByTask(*reply);
  KQWGroupTaskScores(list);
  for (size_t row = 0; row < list.count() && row < 64; ++row) KQWDayRowOf(list, row);
  for (const pf::Value& entry : list) KQWRowIconOf(entry["extra"], entry["title"].stringValue());
  QWRankList rank = QWParser::processRank(*reply);
  KQWOwnRankOf(rank.extra);
  if (auto relation = QWParser::processRelation(*reply)) {
    auto text = KQWRelationViewController::attributeString(*relation);
    const size_t units = pf::text::utf16Length(text.text);
    for (const auto& run : text.runs)
      if (run.location + run.length > units || run.length == 0) std::abort();
  }
  KQWNoticeChanges(QWParser::processNoticesList(*reply), 0);
}
