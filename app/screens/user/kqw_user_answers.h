// How the user's screens read the service's answers: scores by task grouped
// into running and closed tasks, a month's records as day rows, the own rank
// and passed count, and the notice changes. Pure functions, any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/fq_models.h"
#include "platform/foundation/value.h"

struct KQWTaskScoreGroups {
  std::vector<std::string> keys;                          // "进行中" then "已关闭", the non-empty ones
  std::map<std::string, platform::foundation::Value> groups;  // key → entries in the server's order
  long long sum = 0;                                      // "total_score" over all entries
};
KQWTaskScoreGroups KQWGroupTaskScores(const platform::foundation::Value& list);

// A row's picture: a URL to load, else a bundle image name.
struct KQWRowIcon {
  std::optional<std::string> url;
  std::string image;
};
// By "extra" (a JSON text whose "icon" is a URL), else by title.
KQWRowIcon KQWRowIconOf(const platform::foundation::Value& extra, const std::string& title);

struct KQWDayRow {
  std::string title, desc, score, day;
  KQWRowIcon icon;
  bool showDay = false;        // first record of its day
  bool showSeparator = false;  // last record of its day
};
// Row `row` of a month's records (records of one day share "created").
KQWDayRow KQWDayRowOf(const platform::foundation::Value& records, size_t row);

struct KQWOwnRank {
  std::string rank;   // "200+" above 200
  std::string count;  // "通过审核数：%@", "通过审核数：0" without "pass_count"
};
KQWOwnRank KQWOwnRankOf(const platform::foundation::Value& extra);

// One entry of a notice answer: the notice as it is stored, or a removal.
struct KQWNoticeChange {
  FQMessage message;
  bool remove = false;  // "status" 2
};
// The entries of "result" "list", in order; `now` is the stored time.
std::vector<KQWNoticeChange> KQWNoticeChanges(const platform::foundation::Value& reply, double now);
