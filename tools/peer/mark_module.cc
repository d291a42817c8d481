/*
 * Hands out the pages of marking tasks to signed-in accounts and counts, per account and task, the
 * pages accepted and handed back. answer() finds the account and the task, then works on the page
 * currentPage derives from those counts, so no position is stored. submit and return raise the
 * counts under mu_; once it is released, save() writes them to the state file and whole points
 * earned go to the service module as a record. attach() reads the file back. The methods ending in
 * Locked, and servedTo and currentPage, which call them, expect mu_ to be held.
 */
#include "tools/peer/mark_module.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

#include "tools/peer/service_common.h"
#include "tools/peer/service_module.h"
#include "tools/peer/session.h"

namespace fqpeer {

namespace fs = std::filesystem;
using service::integer;
using service::page;

namespace {

// A task as the service sends it: without the peer's own members.
nlohmann::json served(nlohmann::json task) {
  // Members such as "_done" and "_enter" steer the peer and are dropped from the copy. erase()
  // returns the next element, so the iterator is advanced only past members that stay.
  for (auto it = task.begin(); it != task.end();)
    it = (!it.key().empty() && it.key()[0] == '_') ? task.erase(it) : std::next(it);
  return task;
}

// Brings ids to one text form, so that 7 in a fixture equals "7" in a request. Other types give
// their JSON text; a missing id passed as null reads "null".
std::string idText(const nlohmann::json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  return v.dump();
}

// The fallback is for an absent key alone. A value that is present but is no whole number gives 0,
// so a "unit_page_count" of "x" makes the unit 0, not 1.
long long count(const nlohmann::json& task, const char* key, long long fallback) {
  if (!task.contains(key)) return fallback;
  const nlohmann::json& v = task[key];
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_string()) return integer(v.get<std::string>()).value_or(0);
  return 0;
}

long long markIdOf(const nlohmann::json& task) { return count(task, "mark_id", 0); }

// The task's unit (1 when absent, as clients read it) and the pages it hands
// out: whole units only.
long long unitOf(const nlohmann::json& task) { return count(task, "unit_page_count", 1); }
// With 23 pages available in units of 5, 23 / 5 * 5 = 20 are handed out. A unit of 0 or less gives
// no pages and is kept away from the division.
long long pagesOf(const nlohmann::json& task) {
  const long long unit = unitOf(task), available = count(task, "page_available_count", 0);
  return unit > 0 && available > 0 ? available / unit * unit : 0;
}

// A file question's entry: "select_text" is "" or a JSON array of
// {"id", "name", "url"} whose URLs begin with prefix.
bool filesAreOurs(const nlohmann::json& entry, const std::string& prefix) {
  // Entries with empty text hold no files and pass. A single file whose URL is missing or doesn't
  // start with the prefix fails the whole question.
  if (!entry.is_object()) return false;
  for (const auto& [key, item] : entry.items()) {
    if (!item.is_object() || !item.contains("select_text") || !item["select_text"].is_string()) return false;
    const std::string text = item["select_text"].get<std::string>();
    if (text.empty()) continue;
    nlohmann::json files = parseJSON(text);
    if (!files.is_array()) return false;
    for (const nlohmann::json& f : files) {
      if (!f.is_object() || !f.contains("url") || !f["url"].is_string()) return false;
      // rfind with position 0 matches at the very start only, so a prefix further inside the URL
      // doesn't count.
      if (f["url"].get<std::string>().rfind(prefix, 0) != 0) return false;
    }
  }
  return true;
}

// Accepts true, a number other than 0, "1" and "true"; other texts, null, arrays and objects count
// as false.
bool truthy(const nlohmann::json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  if (v.is_string()) return v.get<std::string>() == "1" || v.get<std::string>() == "true";
  return false;
}

// A question asks for an answer: its "required" (or "validates" "required").
bool required(const nlohmann::json& q) {
  if (q.contains("required") && truthy(q["required"])) return true;
  return q.contains("validates") && q["validates"].is_object() && q["validates"].contains("required") &&
         truthy(q["validates"]["required"]);
}

// A question's title as the person reads it: its HTML without tags, blanks
// collapsed.
std::string titleOf(const nlohmann::json& q) {
  // "<p>How  <b>good</b></p>" becomes "How good". Tags leave no blank behind, so "a<br>b" becomes
  // "ab". A title with no text left falls back to the question's id.
  const std::string html = q.value("content", "");
  std::string text;
  bool tag = false, blank = false;
  for (char c : html) {
    if (c == '<') tag = true;
    if (!tag) {
      const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
      if (space) {
        // A blank is only noted here and written before the next visible character. That drops
        // leading and trailing blanks and joins runs into one.
        blank = !text.empty();
      } else {
        if (blank) text += ' ';
        blank = false;
        text += c;
      }
    }
    // Tested after the copying above, so that the ">" closing a tag isn't copied itself.
    if (c == '>') tag = false;
  }
  return text.empty() ? "第" + idText(q.value("id", nlohmann::json())) + "题" : text;
}

// A text with something besides blanks (ASCII white space and the
// ideographic space).
bool hasWords(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') continue;
    // The ideographic space takes three bytes in UTF-8; two are skipped here and the third by the
    // loop's own step.
    if (text.compare(i, 3, "\xE3\x80\x80") == 0) {
      i += 2;
      continue;
    }
    return true;
  }
  return false;
}

// Why a question's answer ("answer" of its entry) does not do: a required
// choice none of whose entries is chosen, a required text that is blank, a
// file question with fewer files than its "min" (at least one when
// required); "" when it does.
std::string unanswered(const nlohmann::json& q, const nlohmann::json& entries) {
  const std::string type = q.value("type", std::string());
  const bool needed = required(q);
  if (type == "single") {
    bool chosen = false;
    for (const auto& [key, e] : entries.items())
      if (e.is_object() && e.contains("select_value") && truthy(e["select_value"])) chosen = true;
    // One chosen entry is enough, and an optional choice may stay open.
    return needed && !chosen ? "请完成必答题：" + titleOf(q) : "";
  }
  if (type == "app_audio" || type == "app_picture") {
    size_t files = 0;
    for (const auto& [key, e] : entries.items()) {
      if (!e.is_object() || !e.contains("select_text") || !e["select_text"].is_string()) continue;
      // Parsed without exceptions: broken text gives a value that is no array and so adds no
      // files.
      nlohmann::json list = nlohmann::json::parse(e["select_text"].get<std::string>(), nullptr, false);
      if (list.is_array()) files += list.size();
    }
    const nlohmann::json extra = q.value("extra", nlohmann::json::object());
    const long long min = extra.is_object() ? std::max(0LL, count(extra, "min", 0)) : 0;
    // "min" also binds an optional question: with min 3 and no file, least is 3 and the answer is
    // refused as missing. Two files get the message about too few instead. A required question
    // without "min" needs one file.
    const long long least = std::max(min, needed ? 1LL : 0LL);
    if (files == 0 && least > 0) return "请完成必答题：" + titleOf(q);
    if (files > 0 && static_cast<long long>(files) < min)
      return "文件数量不足：" + titleOf(q) + "至少" + std::to_string(min) + "个";
    return "";
  }
  // Any other type is treated as a text question; one entry with words is enough.
  bool words = false;
  for (const auto& [key, e] : entries.items())
    if (e.is_object() && e.contains("select_text") && e["select_text"].is_string() &&
        hasWords(e["select_text"].get<std::string>()))
      words = true;
  return needed && !words ? "请完成必答题：" + titleOf(q) : "";
}

}  // namespace

void MarkModule::attach(const ModuleContext& context) {
  Module::attach(context);
  const nlohmann::json state = context_.readState();
  // Null means there is no saved state, so nothing is set aside or written.
  if (state.is_null()) return;
  bool whole = state.is_object() && state.contains("accounts") && state["accounts"].is_object();
  if (whole) {
    std::lock_guard<std::mutex> lock(mu_);
    // Reads whatever is usable: an account or task of the wrong shape is skipped and clears
    // "whole", while the others still load. Negative counts become 0 without being taken for
    // damage.
    for (const auto& [account, tasks] : state["accounts"].items()) {
      if (!tasks.is_object()) {
        whole = false;
        continue;
      }
      for (const auto& [task, p] : tasks.items()) {
        std::optional<long long> id = integer(task);
        if (!id || !p.is_object()) {
          whole = false;
          continue;
        }
        Progress& progress = progress_[account][*id];
        progress.accepted = std::max(0LL, count(p, "accepted", 0));
        progress.returned = std::max(0LL, count(p, "returned", 0));
      }
    }
  }
  // What a damaged file held is kept aside; the module goes on from the
  // rest and writes it at once.
  if (!whole) {
    // The old file has to be set aside before save() writes the new one. save() takes mu_ itself,
    // so the guard of the block above must be gone by now.
    context_.setStateAside("a member of another type");
    save();
  }
}

void MarkModule::save() {
  if (context_.stateFile.empty()) return;
  // saveMu_ is held from the copy to the end of the write, so an older copy can't overwrite a
  // newer one. mu_ is held for the copy alone, which keeps requests from waiting on the file.
  // Callers must not hold mu_, as it isn't recursive.
  std::lock_guard<std::mutex> saving(saveMu_);
  nlohmann::json accounts = nlohmann::json::object();
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& [account, tasks] : progress_)
      for (const auto& [id, p] : tasks)
        accounts[account][std::to_string(id)] = {{"accepted", p.accepted}, {"returned", p.returned}};
  }
  context_.writeState({{"accounts", accounts}});
}

// Adds the pages accepted here to those the fixture's "_done" gives the account from before; an
// account without progress has just the latter.
long long MarkModule::doneLocked(const nlohmann::json& task, const std::string& account) const {
  const long long before = beforeOf(task, account);
  auto a = progress_.find(account);
  if (a == progress_.end()) return before;
  auto p = a->second.find(markIdOf(task));
  return before + (p == a->second.end() ? 0 : p->second.accepted);
}

// A page handed back moves the account on without counting as done: 5 pages from before, 3
// accepted and 1 returned give 8 done and position 9.
long long MarkModule::positionLocked(const nlohmann::json& task, const std::string& account) const {
  long long returned = 0;
  auto a = progress_.find(account);
  if (a != progress_.end()) {
    auto p = a->second.find(markIdOf(task));
    if (p != a->second.end()) returned = p->second.returned;
  }
  return doneLocked(task, account) + returned;
}

nlohmann::json MarkModule::servedTo(const nlohmann::json& task, const std::string& account) const {
  nlohmann::json t = served(task);
  // Replaces whatever count the fixture's task carries with the account's own.
  const long long done = doneLocked(task, account);
  t["done_page_count"] = done;
  // Joined: the account has answered pages of the task (1), else not (0).
  t["tester_status"] = done > 0 ? 1 : 0;
  return t;
}

// A page's reward ("page_reward", a decimal text or number) in hundredths.
long long pageRewardCents(const nlohmann::json& task) {
  const nlohmann::json v = task.value("page_reward", nlohmann::json());
  const double reward = v.is_number() ? v.get<double>() : v.is_string() ? std::strtod(v.get<std::string>().c_str(), nullptr) : 0;
  // Rounds rather than truncates, because 0.29 * 100 falls just below 29 in binary floating point.
  // Text that is no number, a negative or non-finite value and anything from a million up give 0,
  // which also keeps llround in range.
  return std::isfinite(reward) && reward > 0 && reward < 1e6 ? std::llround(reward * 100) : 0;
}

long long MarkModule::earnedLocked(const nlohmann::json& task, const std::string& account, long long accepted) const {
  const long long unit = unitOf(task), before = beforeOf(task, account);
  if (unit <= 0) return 0;
  // Pays whole units completed since the fixture's count. With a unit of 5, 3 pages from before
  // and 8 accepted, 11 / 5 - 3 / 5 = 2 units count, so 10 pages are paid: the unit begun earlier
  // is paid in full once finished here.
  const long long units = (before + accepted) / unit - before / unit;
  return units * unit * pageRewardCents(task);
}

long long MarkModule::earnedCents(const std::string& account, long long markId) const {
  nlohmann::json tasks = context_.fixtures->json(name(), "tasks.json");
  if (!tasks.is_array()) return 0;
  std::lock_guard<std::mutex> lock(mu_);
  for (const nlohmann::json& t : tasks) {
    // The first task with the id decides, as in answer().
    if (markIdOf(t) != markId) continue;
    auto a = progress_.find(account);
    if (a == progress_.end()) return 0;
    auto p = a->second.find(markId);
    return p == a->second.end() ? 0 : earnedLocked(t, account, p->second.accepted);
  }
  return 0;
}

// Unlike earnedCents, this includes the pages from "_done", so an account with no progress here
// can still have a count above 0.
long long MarkModule::donePages(const std::string& account, long long markId) const {
  nlohmann::json tasks = context_.fixtures->json(name(), "tasks.json");
  if (!tasks.is_array()) return 0;
  std::lock_guard<std::mutex> lock(mu_);
  for (const nlohmann::json& t : tasks)
    if (markIdOf(t) == markId) return doneLocked(t, account);
  return 0;
}

// "_done" maps accounts to page counts; an absent or negative count is taken as 0.
long long MarkModule::beforeOf(const nlohmann::json& task, const std::string& account) {
  if (!task.contains("_done") || !task["_done"].is_object()) return 0;
  return std::max(0LL, count(task["_done"], account.c_str(), 0));
}

nlohmann::json MarkModule::pageAt(const nlohmann::json& task, long long position, long long before,
                                  long long done) const {
  // Null tells callers that no page is left. pagesOf counts whole units, so the pages of an
  // incomplete last unit are never reached.
  if (position < 0 || position >= pagesOf(task)) return nullptr;
  const Fixtures& fx = *context_.fixtures;
  // A task without a page file of its own repeats the common page.
  nlohmann::json pages = fx.json(name(), "pages/" + std::to_string(markIdOf(task)) + ".json");
  if (!pages.is_array()) {
    nlohmann::json one = fx.json(name(), "page.json");
    pages = one.is_object() ? nlohmann::json::array({one}) : nlohmann::json::array();
  }
  if (pages.empty()) return nullptr;
  // The file's pages from the account's first one in this record on,
  // repeated with ids of their own. A file of one unit's pages gives each
  // at its place in the unit, where the client's title counts it (an
  // account that stopped inside a unit, or handed a page back, goes on at
  // that place).
  const long long k = std::max(0LL, position - before), n = static_cast<long long>(pages.size());
  const long long unit = unitOf(task);
  // With unit and n both 5, and 3 pages from before, the first page has k = 0 but at = 3, the
  // fourth page of the unit. If it is handed back, k becomes 1 while done stays 3, so the same
  // questions come again.
  const long long at = unit == n ? done % n : k % n;
  nlohmann::json pg = pages[static_cast<size_t>(at)];
  if (!pg.is_object()) return nullptr;
  // The plain id is kept only while the file's pages come in their first round and at their own
  // place. In the case above the ids end in ".1" and then ".2". With 3 pages and another unit, k =
  // 4 gives the second page with ".2", for the second round.
  if (unit == n && (k >= n || at != k))
    pg["page_id"] = idText(pg.value("page_id", nlohmann::json())) + "." + std::to_string(k + 1);
  else if (k >= n)
    pg["page_id"] = idText(pg.value("page_id", nlohmann::json())) + "." + std::to_string(k / n + 1);
  if (context_.baseURL) service::fillHost(pg, context_.baseURL("FERNQUILL_HOST"));
  return pg;
}

nlohmann::json MarkModule::currentPage(const nlohmann::json& task, const std::string& account) const {
  // A returned page changes the position but not the done count; pageAt needs both, the first for
  // the limit and the id, the second for the place in the unit.
  nlohmann::json pg = pageAt(task, positionLocked(task, account), beforeOf(task, account), doneLocked(task, account));
  if (!pg.is_object()) return pg;
  // The account's own counts, in the task's unit.
  pg["done_page_count"] = doneLocked(task, account);
  pg["unit_page_count"] = unitOf(task);
  return pg;
}

// Returns the reason shown to the person, or "" when the page may be accepted. *answer is filled
// as soon as the text is parsed, so callers should use it only after "".
std::string MarkModule::refusal(const Request& r, long long markId, const nlohmann::json& pg,
                                nlohmann::json* answer) const {
  if (!pg.is_object()) return kNoMorePages;
  // The expected page follows from the counts, so a page sent again after it was accepted no
  // longer matches and is refused here.
  if (r.paramOr("page_id") != idText(pg.value("page_id", nlohmann::json()))) return "页面已过期，请重新答题";
  std::optional<std::string> text = r.param("answer");
  if (!text) return "答案不能为空";
  *answer = parseJSON(*text);  // a deeper nesting than any answer has is no answer
  if (!answer->is_object()) return "答案格式错误";
  const nlohmann::json questions = pg.value("questions", nlohmann::json::object());
  // Equal sizes, together with the check below that each question has an entry, mean that the
  // answer holds exactly the page's questions and no others.
  if (!questions.is_object() || answer->size() != questions.size()) return "答案题目数不符";
  const std::string files = context_.baseURL("RW_HOST") + "/files/";
  for (const auto& [id, q] : questions.items()) {
    if (!answer->contains(id)) return "缺少题目 " + id + " 的答案";
    const nlohmann::json& a = (*answer)[id];
    if (!a.is_object() || !a.contains("answer") || !a["answer"].is_object()) return "答案格式错误";
    if (a.contains("type") && !a["type"].is_string()) return "答案格式错误";
    const std::string type = a.value("type", std::string());
    if ((type == "app_audio" || type == "app_picture") && !filesAreOurs(a["answer"], files))
      return "文件地址无效";
  }
  // Every question in the page's order, each answered as it asks.
  for (const auto& [id, q] : questions.items())
    if (std::string why = unanswered(q.is_object() ? q : nlohmann::json::object(), (*answer)[id]["answer"]); !why.empty())
      return why;
  (void)markId;
  return {};
}

Reply MarkModule::answer(const Request& r) {
  const std::string& p = r.path();
  const Fixtures& fx = *context_.fixtures;
  // Whose call it is: the account of the session it carries; the rank list
  // alone is everyone's. A call naming another account is refused.
  std::string account;
  if (p != "/mark/app/RankList") {
    // accounts_ is a weak reference; the temporary from lock() keeps its object alive until
    // sessionOf has returned.
    const Session session = sessionOf(r, accounts_.lock().get());
    if (session.kind != Session::Kind::kAccount) return serviceError(service::kNotSignedIn);
    account = session.account;
    // Goes through all parameters, since a name may occur more than once and each value has to be
    // the session's account.
    for (const auto& [key, value] : r.params())
      if (key == "wendrel_uid" && value != account) return serviceError(service::kNotTheSessionsUser);
  }
  std::optional<long long> id = integer(r.param("mark_id"));
  const nlohmann::json tasks = fx.json(name(), "tasks.json");
  // Handled before the task is looked up, as the list needs no "mark_id". The paths below answer
  // with an error when the id is missing, malformed or unknown.
  if (p == "/mark/app/getList") {
    nlohmann::json list = nlohmann::json::array();
    std::lock_guard<std::mutex> lock(mu_);
    if (tasks.is_array())
      for (const nlohmann::json& t : tasks) list.push_back(servedTo(t, account));
    return serviceSuccess({{"list", page(list, r)}});
  }
  std::optional<nlohmann::json> task;
  if (id && tasks.is_array())
    for (const nlohmann::json& t : tasks)
      if (markIdOf(t) == *id) {
        task = t;
        break;
      }
  if (!task) return serviceError("任务不存在");
  if (p == "/mark/app/View") {
    std::lock_guard<std::mutex> lock(mu_);
    nlohmann::json t = servedTo(*task, account);
    t["result"] = "Success";
    return Reply::json(nlohmann::json({{"result", t}}).dump());
  }
  if (p == "/mark/app/RankList") {
    // Ranks of the task's own come first, then the common list; with neither, the answer is an
    // empty list.
    nlohmann::json ranks = fx.json(name(), "ranks/" + std::to_string(*id) + ".json");
    if (!ranks.is_array()) ranks = fx.json(name(), "rank.json");
    return serviceSuccess({{"list", page(ranks.is_array() ? ranks : nlohmann::json::array(), r)}});
  }
  bool changed = false;
  int points = 0;        // whole points an accepted page brought together
  long long units = 0;   // the units the account has completed then
  // The lambda limits the life of the lock: save() takes mu_ again, and the service module is
  // called without it. What they need leaves through changed, points and units.
  Reply reply = [&] {
    std::lock_guard<std::mutex> lock(mu_);
    nlohmann::json pg = currentPage(*task, account);
    if (p == "/mark/app/enter") {
      // A fixed "_enter" answer takes precedence, even when the account has no pages left.
      if (task->contains("_enter")) return serviceSuccess((*task)["_enter"]);
      if (!pg.is_object()) return serviceSuccess({{"valid", false}, {"log", kNoMorePages}});
      return serviceSuccess({{"valid", true}, {"log", ""}});
    }
    if (p == "/mark/app/getPage") {
      if (!pg.is_object()) return serviceSuccess({{"valid", false}, {"log", kNoMorePages}});
      pg["result"] = "Success";
      return Reply::json(nlohmann::json({{"result", pg}}).dump());
    }
    if (p == "/mark/app/submit") {
      // Recorded before the checks, so submittedPages() also shows refused attempts, while
      // accepted() holds only those that passed.
      pages_.push_back(r.params());
      nlohmann::json answer;
      std::string why = refusal(r, *id, pg, &answer);
      if (!why.empty()) return serviceSuccess({{"valid", false}, {"log", why}});
      accepted_.push_back({*id, r.paramOr("page_id"), account, std::move(answer)});
      const long long now = ++progress_[account][*id].accepted;
      // Subtracts running totals, each cut to whole points, so hundredths carry over. At 0.35 a
      // page and a unit of 1, the totals are 35, 70 and 105: the third page brings 105 / 100 - 70
      // / 100 = 1 point, the first two none.
      points = static_cast<int>(earnedLocked(*task, account, now) / 100 - earnedLocked(*task, account, now - 1) / 100);
      const long long unit = unitOf(*task);
      units = unit > 0 ? (beforeOf(*task, account) + now) / unit : 0;
      changed = true;
      return serviceSuccess({{"valid", true}, {"log", "提交成功"}});
    }
    if (p == "/mark/app/return") {
      nlohmann::json result = task->value("_return", nlohmann::json({{"valid", 1}, {"log", ""}}));
      // Only the account's current page can be handed back.
      const bool known = pg.is_object() && r.paramOr("page_id") == idText(pg.value("page_id", nlohmann::json()));
      if (!known) return serviceSuccess({{"valid", 0}, {"log", "页面不存在"}});
      // A fixture's "_return" with valid 0 refuses the return: its answer is sent as it stands and
      // the account stays on the page.
      if (result.is_object() && result.contains("valid") && result["valid"].is_number() &&
          result["valid"].get<double>() != 0) {
        returned_.emplace_back(*id, r.paramOr("page_id"));
        ++progress_[account][*id].returned;
        changed = true;
      }
      return serviceSuccess(result);
    }
    return serviceNotFound();
  }();
  // Runs before the reply is returned, so a client that sees the answer finds the counts already
  // handed to the state file.
  if (changed) save();
  // Without a service module, or when the page completed no whole point, no record is made and the
  // reply stays the same.
  if (std::shared_ptr<ServiceModule> service = service_.lock(); service && points > 0) {
    UserRoutes::Record record;
    record.taskInfo = *id;
    record.questionnaire = true;
    record.title = task->value("name", "");
    record.scene = record.title;
    record.description = record.title + "-答完第" + std::to_string(units) + "题";
    record.active = count(*task, "status", 0) == 1;
    record.score = points;
    record.time = context_.clock ? context_.clock() : 0;
    service->addAccountRecord(account, std::move(record));
  }
  return reply;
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

// Empties the progress and the logs, then writes the empty state so that a restart doesn't bring
// the counts back. Pages from the fixture's "_done" still count afterwards. The inner block ends
// before save(), which locks mu_ again.
void MarkModule::reset() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    progress_.clear();
    pages_.clear();
    accepted_.clear();
    returned_.clear();
  }
  save();
}

}  // namespace fqpeer
