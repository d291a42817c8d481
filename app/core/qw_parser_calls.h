// The call parsers of QWParser with the models they give.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/core/fq_models.h"
#include "app/core/qw_parser.h"
#include "app/marking/mark_models.h"

// The vote list: "choices", "hint" (the quota's hint unchanged), "count".
struct QWVoteList {
  std::vector<std::shared_ptr<FQVoteChoice>> choices;
  platform::foundation::Value hint;
  int32_t count = 0;
};

// The rank list: "list" and "extra" (count, current_page, total_count,
// pass_count, rank, total_page copied from "result").
struct QWRankList {
  std::vector<std::shared_ptr<FQRank>> list;
  platform::foundation::Value extra = platform::foundation::Value::dictionary();
};
