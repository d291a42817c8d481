#include "tools/peer/mark_module.h"

#include <optional>

#include "tools/peer/service_common.h"

namespace fqpeer {

using service::integer;
using service::page;

namespace {

// A task as the service sends it: without the peer's own members.
nlohmann::json served(nlohmann::json task) {
  for (auto it = task.begin(); it != task.end();)
    it = (!it.key().empty() && it.key()[0] == '_') ? task.erase(it) : std::next(it);
  return task;
}

std::string idText(const nlohmann::json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  return v.dump();
}

// A file question's entry: "select_text" is "" or a JSON array of
// {"id", "name", "url"} whose URLs begin with prefix.
bool filesAreOurs(const nlohmann::json& entry, const std::string& prefix) {
  if (!entry.is_object()) return false;
  for (const auto& [key, item] : entry.items()) {
    if (!item.is_object() || !item.contains("select_text") || !item["select_text"].is_string()) return false;
    const std::string text = item["select_text"].get<std::string>();
    if (text.empty()) continue;
    nlohmann::json files = nlohmann::json::parse(text, nullptr, false);
    if (!files.is_array()) return false;
    for (const nlohmann::json& f : files) {
      if (!f.is_object() || !f.contains("url") || !f["url"].is_string()) return false;
      if (f["url"].get<std::string>().rfind(prefix, 0) != 0) return false;
    }
  }
  return true;
}

}  // namespace

nlohmann::json MarkModule::pagesOf(long long markId) const {
  const Fixtures& fx = *context_.fixtures;
  nlohmann::json pages = fx.json(name(), "pages/" + std::to_string(markId) + ".json");
  if (!pages.is_array()) {
    nlohmann::json one = fx.json(name(), "page.json");
    pages = one.is_object() ? nlohmann::json::array({one}) : nlohmann::json::array();
  }
  if (context_.baseURL) service::fillHost(pages, context_.baseURL("FERNQUILL_HOST"));
  return pages;
}

nlohmann::json MarkModule::currentPage(long long markId) const {
  nlohmann::json pages = pagesOf(markId);
  auto it = progress_.find(markId);
  size_t index = it == progress_.end() ? 0 : it->second;
  return index < pages.size() ? pages[index] : nlohmann::json();
}

std::string MarkModule::refusal(const Request& r, long long markId, const nlohmann::json& pg,
                                nlohmann::json* answer) const {
  if (!pg.is_object()) return kNoMorePages;
  if (r.paramOr("page_id") != idText(pg.value("page_id", nlohmann::json()))) return "页面已过期，请重新答题";
  std::optional<std::string> text = r.param("answer");
  if (!text) return "答案不能为空";
  *answer = nlohmann::json::parse(*text, nullptr, false);
  if (!answer->is_object()) return "答案格式错误";
  const nlohmann::json questions = pg.value("questions", nlohmann::json::object());
  if (!questions.is_object() || answer->size() != questions.size()) return "答案题目数不符";
  const std::string files = context_.baseURL("RW_HOST") + "/files/";
  for (const auto& [id, q] : questions.items()) {
    if (!answer->contains(id)) return "缺少题目 " + id + " 的答案";
    const nlohmann::json& a = (*answer)[id];
    if (!a.is_object() || !a.contains("answer") || !a["answer"].is_object()) return "答案格式错误";
    const std::string type = a.value("type", std::string());
    if ((type == "app_audio" || type == "app_picture") && !filesAreOurs(a["answer"], files))
      return "文件地址无效";
  }
  (void)markId;
  return {};
}

Reply MarkModule::answer(const Request& r) {
  const std::string& p = r.path();
  const Fixtures& fx = *context_.fixtures;
  std::optional<long long> id = integer(r.param("mark_id"));
  auto markTask = [&]() -> std::optional<nlohmann::json> {
    nlohmann::json tasks = fx.json(name(), "tasks.json");
    if (!id || !tasks.is_array()) return std::nullopt;
    for (const nlohmann::json& t : tasks)
      if (t.value("mark_id", 0LL) == *id) return t;
    return std::nullopt;
  };
  if (p == "/mark/app/getList") {
    nlohmann::json tasks = fx.json(name(), "tasks.json");
    nlohmann::json list = nlohmann::json::array();
    if (tasks.is_array())
      for (const nlohmann::json& t : tasks) list.push_back(served(t));
    return serviceSuccess({{"list", page(list, r)}});
  }
  std::optional<nlohmann::json> task = markTask();
  if (!task) return serviceError("任务不存在");
  if (p == "/mark/app/View") {
    nlohmann::json t = served(*task);
    t["result"] = "Success";
    return Reply::json(nlohmann::json({{"result", t}}).dump());
  }
  if (p == "/mark/app/RankList") {
    nlohmann::json ranks = fx.json(name(), "ranks/" + std::to_string(*id) + ".json");
    if (!ranks.is_array()) ranks = fx.json(name(), "rank.json");
    return serviceSuccess({{"list", page(ranks.is_array() ? ranks : nlohmann::json::array(), r)}});
  }
  if (p == "/mark/app/enter")
    return serviceSuccess(task->value("_enter", nlohmann::json({{"valid", true}, {"log", ""}})));
  std::lock_guard<std::mutex> lock(mu_);
  nlohmann::json pg = currentPage(*id);
  if (p == "/mark/app/getPage") {
    if (!pg.is_object()) return serviceSuccess({{"valid", false}, {"log", kNoMorePages}});
    pg["result"] = "Success";
    return Reply::json(nlohmann::json({{"result", pg}}).dump());
  }
  if (p == "/mark/app/submit") {
    pages_.push_back(r.params());
    nlohmann::json answer;
    std::string why = refusal(r, *id, pg, &answer);
    if (!why.empty()) return serviceSuccess({{"valid", false}, {"log", why}});
    accepted_.push_back({*id, r.paramOr("page_id"), std::move(answer)});
    ++progress_[*id];
    return serviceSuccess({{"valid", true}, {"log", "提交成功"}});
  }
  if (p == "/mark/app/return") {
    nlohmann::json result = task->value("_return", nlohmann::json({{"valid", 1}, {"log", ""}}));
    const bool known = pg.is_object() && r.paramOr("page_id") == idText(pg.value("page_id", nlohmann::json()));
    if (!known) return serviceSuccess({{"valid", 0}, {"log", "页面不存在"}});
    if (result.is_object() && result.contains("valid") && result["valid"].is_number() &&
        result["valid"].get<double>() != 0) {
      returned_.emplace_back(*id, r.paramOr("page_id"));
      ++progress_[*id];
    }
    return serviceSuccess(result);
  }
  return serviceNotFound();
}

std::vector<std::vector<std::pair<std::string, std::string>>> MarkModule::submittedPages() const {
  std::lock_guard<std::mutex> lock(mu_);
  return pages_;
}

std::vector<MarkModule::Submitted> MarkModule::accepted() const {
  std::lock_guard<std::mutex> lock(mu_);
  return accepted_;
}

std::vector<std::pair<long long, std::string>> MarkModule::returned() const {
  std::lock_guard<std::mutex> lock(mu_);
  return returned_;
}

void MarkModule::reset() {
  std::lock_guard<std::mutex> lock(mu_);
  progress_.clear();
  pages_.clear();
  accepted_.clear();
  returned_.clear();
}

}  // namespace fqpeer
