#include "tools/peer/mark_module.h"

#include <optional>

#include "tools/peer/service_common.h"

namespace fqpeer {

using service::integer;
using service::page;

Reply MarkModule::answer(const Request& r) {
  const std::string& p = r.path();
  const Fixtures& fx = *context_.fixtures;
  auto markTask = [&]() -> std::optional<nlohmann::json> {
    std::optional<long long> id = integer(r.param("mark_id"));
    nlohmann::json tasks = fx.json(name(), "tasks.json");
    if (!id || !tasks.is_array()) return std::nullopt;
    for (const nlohmann::json& t : tasks)
      if (t.value("mark_id", 0LL) == *id) return t;
    return std::nullopt;
  };
  if (p == "/mark/app/getList") return serviceSuccess({{"list", page(fx.json(name(), "tasks.json"), r)}});
  if (p == "/mark/app/View") {
    std::optional<nlohmann::json> t = markTask();
    if (!t) return serviceError("任务不存在");
    (*t)["result"] = "Success";
    return Reply::json(nlohmann::json({{"result", *t}}).dump());
  }
  if (p == "/mark/app/RankList") {
    if (!markTask()) return serviceError("任务不存在");
    return serviceSuccess({{"list", page(fx.json(name(), "rank.json"), r)}});
  }
  if (p == "/mark/app/enter") {
    if (!markTask()) return serviceError("任务不存在");
    return serviceSuccess({{"valid", true}, {"log", ""}});
  }
  if (p == "/mark/app/getPage") {
    nlohmann::json pg = fx.json(name(), "page.json");
    if (!markTask() || !pg.is_object()) return serviceError("任务不存在");
    pg["result"] = "Success";
    return Reply::json(nlohmann::json({{"result", pg}}).dump());
  }
  if (p == "/mark/app/submit" || p == "/mark/app/return") {
    if (!markTask()) return serviceError("任务不存在");
    if (p == "/mark/app/submit") {
      std::lock_guard<std::mutex> lock(mu_);
      pages_.push_back(r.params());
    }
    return serviceSuccess();
  }
  return serviceNotFound();
}

std::vector<std::vector<std::pair<std::string, std::string>>> MarkModule::submittedPages() const {
  std::lock_guard<std::mutex> lock(mu_);
  return pages_;
}

}  // namespace fqpeer
