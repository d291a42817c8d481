#include "tools/peer/service_module.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <optional>
#include <set>

#include "platform/foundation/settings.h"
#include "tools/peer/account_module.h"

namespace fqpeer {

namespace fs = std::filesystem;
using platform::foundation::Settings;
using service::extraAsText;
using service::integer;
using service::jsonText;
using service::kBadParameters;
using service::kBadToken;
using service::page;

namespace {

std::string setting(const char* key) { return Settings::stringForKey(key); }

// A stored file's name: the last path component, without anything that could
// leave the store folder.
std::string safeFileName(const std::string& name) {
  std::string base = name.substr(name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
  std::string out;
  for (char c : base)
    out += (c == '\0' || c == '/' || c == '\\') ? '-' : c;
  if (out.empty() || out == "." || out == "..") out = "file";
  return out;
}

}  // namespace

// ---- ServiceModule ----

void ServiceModule::attach(const ModuleContext& context) {
  Module::attach(context);
  user_.changed = [this] { save(); };
  user_.accountName = [this](const std::string& uid) {
    std::shared_ptr<AccountModule> accounts = accounts_.lock();
    if (!accounts) return std::string();
    std::optional<AccountModule::Account> a = accounts->accountByUid(uid);
    return a ? (a->displayname.empty() ? a->username : a->displayname) : std::string();
  };
  user_.load(context_);
  // Uploaded files are kept beside the state file when there is one (as a
  // server keeps them), else in the instance's store folder.
  filesDir_ = context_.stateFile.empty() ? context_.storeDir
                                         : (fs::path(context_.stateFile).parent_path() / "service-files").string();
  std::error_code ec;
  fs::create_directories(filesDir_, ec);
  // An unreadable file starts afresh (and is replaced on the next change).
  restore(context_.readState());
}

void ServiceModule::restore(const nlohmann::json& state) {
  if (!state.is_object()) return;
  auto ints = [&](const char* key) {
    std::vector<int> out;
    if (state.contains(key) && state[key].is_array())
      for (const nlohmann::json& v : state[key])
        if (v.is_number_integer()) out.push_back(v.get<int>());
    return out;
  };
  user_.restore(state.value("user", nlohmann::json()));
  std::lock_guard<std::mutex> lock(mu_);
  if (state.contains("submissions") && state["submissions"].is_array()) {
    const std::vector<int> by = ints("submitters"), infos = ints("submitted_infos");
    for (const nlohmann::json& s : state["submissions"]) {
      if (!s.is_object()) continue;
      const size_t n = submissions_.size();
      submissions_.push_back(s);
      // An older peer's submissions: the first user's, their task unknown.
      submitters_.push_back(n < by.size() ? by[n] : user_.userOf(Request()));
      submittedInfos_.push_back(n < infos.size() ? infos[n] : 0);
    }
  }
  applied_ = ints("applied");
  votes_ = ints("votes");
  // The files uploaded before: those still in the files folder.
  if (state.contains("uploads") && state["uploads"].is_array())
    for (const nlohmann::json& u : state["uploads"]) {
      if (!u.is_object() || !u.value("stored", nlohmann::json()).is_string()) continue;
      StoredFile f;
      f.stored = u["stored"].get<std::string>();
      if (f.stored != safeFileName(f.stored)) continue;
      f.name = u.value("name", nlohmann::json()).is_string() ? u["name"].get<std::string>() : f.stored;
      f.path = (fs::path(filesDir_) / f.stored).string();
      std::error_code ec;
      if (!fs::is_regular_file(f.path, ec)) continue;
      f.size = static_cast<size_t>(fs::file_size(f.path, ec));
      f.url = context_.baseURL("RW_HOST") + "/files/" + f.stored;
      uploads_.push_back(std::move(f));
    }
  if (state.contains("next_file") && state["next_file"].is_number_integer())
    nextFile_ = std::max(nextFile_, state["next_file"].get<int>());
  if (state.contains("applications") && state["applications"].is_object())
    for (const auto& [task, entry] : state["applications"].items()) {
      std::optional<long long> id = integer(std::optional<std::string>(task));
      if (!id) continue;
      Application a;
      if (entry.is_number_integer()) {  // an older peer's: the task info, by the first user
        a.info = entry.get<int>();
        a.user = user_.userOf(Request());
      } else if (entry.is_object() && entry.value("info", nlohmann::json()).is_number_integer() &&
                 entry.value("user", nlohmann::json()).is_number_integer()) {
        a.info = entry["info"].get<int>();
        a.user = entry["user"].get<int>();
      } else {
        continue;
      }
      taskOfId_[static_cast<int>(*id)] = a;
    }
  if (state.contains("next_task_id") && state["next_task_id"].is_number_integer())
    nextTaskId_ = std::max(nextTaskId_, state["next_task_id"].get<int>());
  for (const auto& [task, info] : taskOfId_) nextTaskId_ = std::max(nextTaskId_, task + 1);
}

void ServiceModule::save() {
  if (context_.stateFile.empty()) return;
  std::lock_guard<std::mutex> saving(saveMu_);
  nlohmann::json state;
  {
    std::lock_guard<std::mutex> lock(mu_);
    nlohmann::json applications = nlohmann::json::object();
    for (const auto& [task, a] : taskOfId_) applications[std::to_string(task)] = {{"info", a.info}, {"user", a.user}};
    nlohmann::json uploads = nlohmann::json::array();
    for (const StoredFile& f : uploads_) uploads.push_back({{"name", f.name}, {"stored", f.stored}});
    state = {{"submissions", submissions_},         {"submitters", submitters_},
             {"submitted_infos", submittedInfos_}, {"applied", applied_},
             {"applications", applications},       {"votes", votes_},
             {"next_task_id", nextTaskId_},        {"uploads", uploads},
             {"next_file", nextFile_}};
  }
  state["user"] = user_.state();
  context_.writeState(state);
}

long long ServiceModule::now() const { return context_.clock ? context_.clock() : 0; }

int ServiceModule::awardPoints(const nlohmann::json& info) {
  int points = 0;
  if (!info.is_object() || !info.contains("awards") || !info["awards"].is_array()) return 0;
  for (const nlohmann::json& award : info["awards"]) {
    if (!award.is_object() || !award.contains("value")) continue;
    const nlohmann::json& v = award["value"];
    std::optional<long long> n = v.is_number_integer() ? std::optional<long long>(v.get<long long>())
                                 : v.is_string()        ? integer(v.get<std::string>())
                                                        : std::nullopt;
    if (n && *n > 0 && *n < 1000000) points += static_cast<int>(*n);
  }
  return points;
}

namespace {

bool isListKind(const std::string& name) {
  static const std::set<std::string> lists = {"GPSPhotoUrlList", "AttachmentUrlList",  "VideoUrlList",
                                              "AudioUrlList",    "PhotoUrlList",       "ShootUploadUrlList"};
  return lists.count(name) > 0;
}

bool truthy(const nlohmann::json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  if (v.is_string()) return v.get<std::string>() == "1" || v.get<std::string>() == "true";
  return false;
}

// How many files a list answer holds: its "files", else the entries of its content.
size_t fileCount(const nlohmann::json& input) {
  if (input.contains("files") && input["files"].is_array()) return input["files"].size();
  const std::string content = jsonText(input, "content").value_or("");
  nlohmann::json list = nlohmann::json::parse(content, nullptr, false);
  return list.is_array() ? list.size() : 0;
}

bool hasText(const nlohmann::json& input) {
  const nlohmann::json& c = input.contains("content") ? input["content"] : nlohmann::json();
  std::string text = c.is_string() ? c.get<std::string>() : c.is_null() ? std::string() : c.dump();
  text.erase(0, text.find_first_not_of(" \t\r\n"));
  return !text.empty() && text != "[]" && text != "{}";
}

// The pages of a task's layout ("layout", or the app trial's "step" "layout").
nlohmann::json layoutPages(const nlohmann::json& info) {
  nlohmann::json extra = info.is_object() && info.contains("extra") ? info["extra"] : nlohmann::json();
  if (extra.is_string()) extra = nlohmann::json::parse(extra.get<std::string>(), nullptr, false);
  if (!extra.is_object()) return nlohmann::json::array();
  nlohmann::json layout = extra.contains("layout") ? extra["layout"]
                          : extra.contains("step") && extra["step"].is_object() ? extra["step"].value("layout", nlohmann::json())
                                                                                : nlohmann::json();
  if (!layout.is_object() || !layout.contains("pages") || !layout["pages"].is_array()) return nlohmann::json::array();
  return layout["pages"];
}

// Metres between two positions as the clients measure a task's distance
// limit: degrees narrowed to single precision (the precision of a device's
// fix), the spherical law of cosines on a sphere of 6370997 m, the result in
// single precision. The nearby list measures the same way, so that a task it
// lists is never too far for the client's check.
float measuredMetres(double lon1, double lat1, double lon2, double lat2) {
  const float pi = std::bit_cast<float>(uint32_t{0x40490FDA});
  auto radians = [&](double degrees) { return static_cast<double>(static_cast<float>(degrees) * pi) / 180.0; };
  const double p1 = radians(lat1), l1 = radians(lon1), p2 = radians(lat2), l2 = radians(lon2);
  const double c = std::cos(p1) * std::cos(p2) * std::cos(l1 - l2) + std::sin(p1) * std::sin(p2);
  if (c >= 1.0) return 0.0f;
  return static_cast<float>(std::acos(c) * 6370997.0);
}

// The distance a task allows from its position ("extra" "allow_distance",
// in metres); 0 when it sets none, and then it can be done anywhere.
float allowedMetres(const nlohmann::json& task) {
  if (!task.contains("extra") || !task["extra"].is_object()) return 0;
  const nlohmann::json& allow = task["extra"].value("allow_distance", nlohmann::json());
  const double metres = allow.is_number()  ? allow.get<double>()
                        : allow.is_string() ? std::strtod(allow.get<std::string>().c_str(), nullptr)
                                            : 0;
  return std::isfinite(metres) && metres > 0 ? static_cast<float>(metres) : 0;
}

std::optional<double> number(const std::optional<std::string>& text) {
  if (!text || text->empty() || text->size() > 40) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text->c_str(), &end);
  if (end != text->c_str() + text->size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

// Each input of the layout is answered by the submitted input of its name
// that comes as many places later on its page (by the "page" and "index" of
// the input's "extra"; without them, in the order sent). A necessary input
// wants a text; a list wants at least its "min" files (one when necessary).
std::optional<std::string> ServiceModule::missingInput(const nlohmann::json& info, const nlohmann::json& inputList) {
  const nlohmann::json pages = layoutPages(info);
  struct Sent {
    long long page = -1, index = 0;
    const nlohmann::json* input = nullptr;
  };
  std::vector<Sent> sent;
  bool paged = true;
  for (const nlohmann::json& input : inputList) {
    if (!input.is_object()) continue;
    Sent s;
    s.input = &input;
    nlohmann::json extra = nlohmann::json::parse(jsonText(input, "extra").value_or(""), nullptr, false);
    if (extra.is_object() && extra.contains("page") && extra["page"].is_number_integer()) {
      s.page = extra["page"].get<long long>();
      s.index = extra["index"].is_number_integer() ? extra["index"].get<long long>() : 0;
    } else {
      paged = false;
    }
    sent.push_back(s);
  }
  std::stable_sort(sent.begin(), sent.end(), [&](const Sent& a, const Sent& b) {
    return paged && (a.page != b.page ? a.page < b.page : a.index < b.index);
  });
  std::map<std::pair<long long, std::string>, size_t> seen;  // (page, name) → inputs of it laid out so far
  for (size_t p = 0; p < pages.size(); ++p) {
    if (!pages[p].is_object() || !pages[p].contains("views") || !pages[p]["views"].is_array()) continue;
    for (const nlohmann::json& view : pages[p]["views"]) {
      if (!view.is_object() || view.value("type", "") != "input") continue;
      const std::string name = view.value("category", "");
      if (name.empty()) continue;
      const long long page = paged ? static_cast<long long>(p) : -1;
      const size_t nth = seen[{page, name}]++;
      const nlohmann::json* answer = nullptr;
      size_t k = 0;
      for (const Sent& s : sent)
        if ((!paged || s.page == page) && s.input->value("name", "") == name && k++ == nth) {
          answer = s.input;
          break;
        }
      const bool necessary = view.contains("necessary") && truthy(view["necessary"]);
      std::string label = view.value("hint", "");
      if (label.empty() && view.contains("title") && view["title"].is_object()) label = view["title"].value("name", "");
      if (label.empty()) label = name;
      if (isListKind(name)) {
        long long min = view.contains("min") && view["min"].is_number_integer() ? view["min"].get<long long>() : 0;
        if (necessary) min = std::max(min, 1LL);
        const size_t have = answer ? fileCount(*answer) : 0;
        if (min > 0 && static_cast<long long>(have) < min)
          return "文件数量不足：" + label + "至少" + std::to_string(min) + "个";
      } else if (necessary && !(answer && hasText(*answer))) {
        return "请完成必填项：" + label;
      }
    }
  }
  return std::nullopt;
}

Reply ServiceModule::answer(const Request& r) {
  if (r.host == "RW_HOST") return answerUpload(r);
  Reply reply = answerMain(r);
  // Fixtures name the service's own pages as "{{FERNQUILL_HOST}}/...".
  const std::string mark = "{{FERNQUILL_HOST}}", host = context_.baseURL ? context_.baseURL("FERNQUILL_HOST") : "";
  for (size_t at = reply.body.find(mark); !host.empty() && at != std::string::npos; at = reply.body.find(mark, at))
    reply.body.replace(at, mark.size(), host);
  return reply;
}

// The pictures the fixtures name by host-relative addresses ("/files/x.png"),
// from the fixture folder "files"; plain file names only.
Reply ServiceModule::picture(const std::string& file) const {
  const bool plain = !file.empty() && file.find("..") == std::string::npos &&
                     file.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") ==
                         std::string::npos;
  std::optional<std::string> bytes = plain ? context_.fixtures->bytes(name(), "files/" + file) : std::nullopt;
  if (!bytes) return Reply::text("not found", 404);
  return Reply::bytes(std::move(*bytes), file.ends_with(".png")    ? "image/png"
                                         : file.ends_with(".html") ? "text/html; charset=utf-8"
                                                                   : "application/octet-stream");
}

Reply ServiceModule::fixture(const std::string& file) const {
  nlohmann::json j = context_.fixtures->json(name(), file);
  if (j.is_null()) return serviceError("服务暂不可用");
  return Reply::json(j.dump());
}

nlohmann::json ServiceModule::taskInfos() const {
  nlohmann::json list = context_.fixtures->json(name(), "task_infos.json");
  return list.is_array() ? list : nlohmann::json::array();
}

Reply ServiceModule::answerMain(const Request& r) {
  if (std::optional<Reply> reply = user_.answer(r, context_)) return std::move(*reply);
  const std::string& p = r.path();
  if (p.rfind("/files/", 0) == 0 && (r.method() == "GET" || r.method() == "HEAD")) return picture(p.substr(7));
  if (p == "/app/appTaskV2/querylist") return taskList(r);
  if (p == "/app/appTaskV2/apply") return apply(r);
  if (p == "/app/appTaskV2/submit") return submit(r);
  if (p == "/app/appService/CheckIn") return checkIn(r);
  if (p == "/app/appTaskV2/queryDetail") {
    if (r.paramOr("category") != "IOS_CHANNEL") return serviceError(kBadParameters);
    for (nlohmann::json t : taskInfos())
      if (t.value("category", "") == "IOS_CHANNEL") {
        extraAsText(t);
        t["result"] = "Success";
        return Reply::json(nlohmann::json({{"result", t}}).dump());
      }
    return serviceError("没有渠道任务");
  }
  if (p == "/app/appCrowdSpread/detail") return channelDetail(r);
  if (p == "/app/appVote/detail") return voteDetail(r);
  if (p == "/app/appVoteUserChoice") return vote(r);
  if (p == "/app/RecentUserQWInfo/detail") return fixture("new_info.json");
  if (p == "/app/appTaskV2/verify") {
    // A task the user has done its "user_limit" times is not done again:
    // enough are done (error_code 2), as the apply answers it.
    const std::optional<long long> id = integer(r.param("task_info_id"));
    for (const nlohmann::json& t : taskInfos())
      if (id && t.value("id", 0LL) == *id && t.value("user_limit", 0LL) > 0 &&
          user_.doneCount(user_.userOf(r), *id) >= t.value("user_limit", 0LL))
        return serviceSuccess({{"verify", 0}, {"error_code", 2}});
    return perTaskInfo(r, "task_verify.json", "task_status.json");
  }
  if (p == "/app/appCrowdSpread/getShareLink") return fixture("share.json");
  if (p == "/app/actionLog/add") {
    if (r.paramOr("action").empty()) return serviceError(kBadParameters);
    return serviceSuccess();
  }
  return serviceNotFound();
}

// The answer kept for the request's "task_info_id" in `file` (an object by
// id: the reply's "result" members, or {"errMsg": text} for a refusal);
// another id gets the fixture `fallback`.
Reply ServiceModule::perTaskInfo(const Request& r, const std::string& file, const std::string& fallback) const {
  nlohmann::json byId = context_.fixtures->json(name(), file);
  const std::string id = r.paramOr("task_info_id");
  if (!byId.is_object() || id.empty() || !byId.contains(id) || !byId[id].is_object()) return fixture(fallback);
  const nlohmann::json& entry = byId[id];
  if (entry.contains("errMsg")) return serviceError(entry.value("errMsg", ""));
  return serviceSuccess(entry);
}

// The channel task's statistics: the kept ones of the task info for a user
// with followers; another user has invited no one yet.
Reply ServiceModule::channelDetail(const Request& r) {
  const int id = user_.userOf(r);
  std::optional<UserRoutes::User> u = user_.user(id);
  if (!u) return serviceError("用户不存在");
  if (u->followers) return perTaskInfo(r, "channel_details.json", "channel_detail.json");
  nlohmann::json byId = context_.fixtures->json(name(), "channel_details.json");
  const std::string info = r.paramOr("task_info_id");
  nlohmann::json detail;
  if (byId.is_object() && byId.contains(info) && byId[info].is_object()) {
    detail = byId[info];
    if (detail.contains("errMsg")) return serviceError(detail.value("errMsg", ""));
  } else {
    nlohmann::json fallback = context_.fixtures->json(name(), "channel_detail.json");
    if (!fallback.is_object() || !fallback.contains("result")) return serviceError("服务暂不可用");
    detail = fallback["result"];
    detail.erase("result");
  }
  const nlohmann::json none = {{"value", 0}};
  detail["invited_sum"] = 0;
  detail["score_sum"] = none;
  detail["today_invited_personal"] = 0;
  detail["expected_award"] = none;
  detail["yesterday_info"] = {{"num", 0}, {"award", none}};
  detail["team_info"] = {{"num", 0}, {"achieved_level", {{"award", none}}}};
  if (detail.contains("share_link") && detail["share_link"].is_string()) {
    std::string link = detail["share_link"].get<std::string>();
    const size_t at = link.find("u=");
    if (at != std::string::npos) link = link.substr(0, at + 2) + std::to_string(id);
    detail["share_link"] = link;
  }
  return serviceSuccess(detail);
}

// vote.json with every counted vote added to its choice's "vote_count" and
// the asking user's votes left today as "user_vote_quota" "count".
Reply ServiceModule::voteDetail(const Request& r) {
  nlohmann::json j = context_.fixtures->json(name(), "vote.json");
  if (!j.is_object()) return serviceError("服务暂不可用");
  const int id = user_.userOf(r);
  if (!user_.user(id)) return serviceError("用户不存在");
  std::map<int, int> counted;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (int choice : votes_) ++counted[choice];
  }
  for (nlohmann::json& c : j["choices"])
    if (c.is_object()) c["vote_count"] = c.value("vote_count", 0) + counted[c.value("id", 0)];
  if (j.contains("user_vote_quota") && j["user_vote_quota"].is_object()) {
    const int quota = j["user_vote_quota"].value("count", 0);
    j["user_vote_quota"]["count"] = std::max(0, quota - user_.votesOn(id, UserRoutes::dayOf(now())));
  }
  return Reply::json(j.dump());
}

// A vote for a choice of vote.json, within the user's votes of the day.
Reply ServiceModule::vote(const Request& r) {
  std::optional<long long> choice = integer(r.param("choice_id"));
  if (!choice || !integer(r.param("user_id"))) return serviceError(kBadParameters);
  nlohmann::json j = context_.fixtures->json(name(), "vote.json");
  bool known = false;
  if (j.is_object() && j.contains("choices") && j["choices"].is_array())
    for (const nlohmann::json& c : j["choices"])
      if (c.is_object() && c.value("id", 0LL) == *choice) known = true;
  if (!known) return serviceError("投票选项不存在");
  const int quota = j.contains("user_vote_quota") && j["user_vote_quota"].is_object()
                        ? j["user_vote_quota"].value("count", 0)
                        : 0;
  const int id = user_.userOf(r);
  if (!user_.user(id)) return serviceError("用户不存在");
  if (!user_.addVote(id, UserRoutes::dayOf(now()), quota)) return serviceError("今天的投票次数已用完");
  {
    std::lock_guard<std::mutex> lock(mu_);
    votes_.push_back(static_cast<int>(*choice));
  }
  save();
  return serviceSuccess();
}

// Lists of a scene or all ("TaskInfo"), and the nearby list ("GeoTaskInfo"):
// with a position ("x" longitude, "y" latitude) the tasks with a location
// come nearest first, then, in a scene's list, the others. The nearby list
// holds only the tasks that can be done at the position: those within the
// distance they allow (a task that sets none, anywhere). "offset" and
// "limit" page the result.
Reply ServiceModule::taskList(const Request& r) {
  const std::string action = r.paramOr("action");
  if (action == "TaskScene") return serviceSuccess({{"list", page(context_.fixtures->json(name(), "scenes.json"), r)}});
  if (action == "Task") return history(r);
  if (action != "TaskInfo" && action != "GeoTaskInfo") return serviceError(kBadParameters);
  const bool nearby = action == "GeoTaskInfo";
  std::optional<double> x = number(r.param("x")), y = number(r.param("y"));
  if (nearby && (!x || !y || *x < -180 || *x > 180 || *y < -90 || *y > 90)) return serviceError(kBadParameters);
  const bool positioned = x && y;
  std::optional<long long> scene = integer(r.param("task_scene_id"));
  std::vector<std::pair<float, nlohmann::json>> located;
  nlohmann::json others = nlohmann::json::array();
  for (const nlohmann::json& t : taskInfos()) {
    if (scene && t.value("scene_id", 0) != *scene) continue;
    const nlohmann::json* where = t.contains("extra") && t["extra"].is_object() && t["extra"].contains("location") &&
                                          t["extra"]["location"].is_object()
                                      ? &t["extra"]["location"]
                                      : nullptr;
    const bool placed = where && (*where)["x"].is_number() && (*where)["y"].is_number();
    if (!positioned || !placed) {
      if (!nearby) others.push_back(t);
      continue;
    }
    const float d = measuredMetres(*x, *y, (*where)["x"].get<double>(), (*where)["y"].get<double>());
    const float allowed = allowedMetres(t);
    if (nearby && allowed > 0 && d > allowed) continue;
    located.emplace_back(d, t);
  }
  std::stable_sort(located.begin(), located.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  nlohmann::json chosen = nlohmann::json::array();
  for (auto& [d, t] : located) chosen.push_back(std::move(t));
  for (auto& t : others) chosen.push_back(std::move(t));
  return serviceSuccess({{"list", page(chosen, r)}});
}

// The asking user's handed-in tasks, newest first: each accepted submission
// ("audit_status" 0, waiting for review, with its task info, awards and
// inputs). The first user's (the demo account's) are those of history.json,
// as listed there.
Reply ServiceModule::history(const Request& r) {
  const int id = user_.userOf(r);
  if (id == user_.userOf(Request())) {
    nlohmann::json earlier = context_.fixtures->json(name(), "history.json");
    return serviceSuccess({{"list", page(earlier.is_array() ? earlier : nlohmann::json::array(), r)}});
  }
  nlohmann::json infos = taskInfos();
  std::vector<std::pair<long long, nlohmann::json>> entries;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (size_t i = 0; i < submissions_.size(); ++i) {
      if (submitters_[i] != id) continue;
      const nlohmann::json& body = submissions_[i];
      nlohmann::json info;
      for (const nlohmann::json& t : infos)
        if (t.value("id", 0LL) == submittedInfos_[i]) info = t;
      const long long completed = integer(jsonText(body, "complete_time")).value_or(0);
      nlohmann::json inputs = nlohmann::json::array();
      for (const nlohmann::json& input : body.value("input_list", nlohmann::json::array()))
        if (input.is_object())
          inputs.push_back({{"name", jsonText(input, "name").value_or("")},
                            {"content", jsonText(input, "content").value_or("")},
                            {"extra", jsonText(input, "extra").value_or("")}});
      nlohmann::json entry = {{"id", integer(jsonText(body, "task_id")).value_or(0)},
                              {"audit_status", 0},
                              {"complete_time", completed},
                              {"info", info.is_object() ? info : nlohmann::json::object()},
                              {"awards", info.is_object() ? info.value("awards", nlohmann::json::array())
                                                          : nlohmann::json::array()},
                              {"inputs", inputs}};
      entries.emplace_back(completed, std::move(entry));
    }
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  nlohmann::json list = nlohmann::json::array();
  for (auto& [when, e] : entries) {
    if (e.contains("info")) extraAsText(e["info"]);
    list.push_back(std::move(e));
  }
  return serviceSuccess({{"list", page(list, r)}});
}

Reply ServiceModule::apply(const Request& r) {
  std::optional<std::string> id = r.param("task_info_id"), time = r.param("time"), token = r.param("token");
  if (!integer(id) || !time || !token) return serviceError(kBadParameters);
  if (*token != md5Hex(*id + setting("FQ_TOKEN_SEPARATOR") + *time)) return serviceError(kBadToken);
  const long long infoId = *integer(id);
  const nlohmann::json* info = nullptr;
  nlohmann::json infos = taskInfos();
  for (const nlohmann::json& t : infos)
    if (t.value("id", 0LL) == infoId) info = &t;
  if (!info) return serviceError("任务不存在");
  const int user = user_.userOf(r);
  if (!user_.user(user)) return serviceError("用户不存在");
  // A task info may carry the code the service answers its applications
  // with: 1 enough tasks done, 2 and 3 taken, 4 an earlier task still being
  // handed in; those record no application. A task done "user_limit" times
  // by the user answers 1.
  long long code = info->contains("apply_code") && (*info)["apply_code"].is_number_integer()
                       ? (*info)["apply_code"].get<long long>()
                       : 0;
  const long long limit = info->value("user_limit", 0LL);
  if (code == 0 && limit > 0 && user_.doneCount(user, infoId) >= limit) code = 1;
  if (code != 0) return serviceSuccess({{"task", {{"error_code", code}}}});
  int taskId = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    taskId = nextTaskId_++;
    applied_.push_back(static_cast<int>(infoId));
    taskOfId_[taskId] = {static_cast<int>(infoId), user};
  }
  save();
  nlohmann::json reply = {{"task_id", taskId}};
  if (info->contains("apply_code") || limit > 0) reply["task"] = {{"error_code", 0}, {"id", taskId}};
  return serviceSuccess(reply);
}

// A submission of an application of the asking user: complete as the task's
// layout asks, its files stored ones. It earns the task's award, kept as a
// record of the user ("score_result": "score_num" the points, "total_score"
// the user's gift score after them).
Reply ServiceModule::submit(const Request& r) {
  nlohmann::json body = r.json();
  std::optional<std::string> id = jsonText(body, "task_id"), complete = jsonText(body, "complete_time"),
                             time = jsonText(body, "time"), token = jsonText(body, "token");
  if (!id || !complete || !time || !token || !body.contains("input_list") || !body["input_list"].is_array())
    return serviceError(kBadParameters);
  const std::string sep = setting("FQ_TOKEN_SEPARATOR");
  if (*token != md5Hex(*id + sep + *complete + sep + *time)) return serviceError(kBadToken);
  std::optional<long long> taskId = integer(id);
  Application application;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = taskId ? taskOfId_.find(static_cast<int>(*taskId)) : taskOfId_.end();
    if (it == taskOfId_.end()) return serviceError("任务未申请");
    application = it->second;
  }
  // Only the user who applied hands it in (a call naming no account is the
  // first user's, as its application is).
  if (user_.userOf(r) != application.user) return serviceError("任务未申请");
  nlohmann::json info;
  for (const nlohmann::json& t : taskInfos())
    if (t.value("id", 0LL) == application.info) info = t;
  const long long limit = info.is_object() ? info.value("user_limit", 0LL) : 0;
  if (limit > 0 && user_.doneCount(application.user, application.info) >= limit) return serviceError("任务已完成");
  if (std::optional<std::string> missing = missingInput(info, body["input_list"])) return serviceError(*missing);
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (const nlohmann::json& input : body["input_list"]) {
      if (!input.is_object() || !input.contains("files")) continue;
      for (const nlohmann::json& f : input["files"]) {
        std::string url = f.is_object() ? f.value("url", "") : "";
        bool stored = std::any_of(uploads_.begin(), uploads_.end(), [&](const StoredFile& s) { return s.url == url; });
        if (!stored) return serviceError("文件不存在: " + url);
      }
    }
    if (!taskOfId_.count(static_cast<int>(*taskId))) return serviceError("任务未申请");
    submissions_.push_back(body);
    submitters_.push_back(application.user);
    submittedInfos_.push_back(application.info);
    taskOfId_.erase(static_cast<int>(*taskId));  // one submission per application
  }
  UserRoutes::Record record;
  record.taskInfo = application.info;
  record.title = info.is_object() ? info.value("title", "") : "";
  record.description = record.title;
  record.score = awardPoints(info);
  // The service's time, else the time the submission carries (seconds).
  record.time = context_.clock ? context_.clock() : integer(time).value_or(0);
  const long long sceneId = info.is_object() ? info.value("scene_id", 0LL) : 0;
  record.scene = record.title;
  nlohmann::json scenes = context_.fixtures->json(name(), "scenes.json");
  if (scenes.is_array())
    for (const nlohmann::json& sc : scenes)
      if (sc.is_object() && sc.value("id", 0LL) == sceneId) {
        record.scene = sc.value("title", record.title);
        if (sc.contains("extra") && sc["extra"].is_object()) record.icon = sc["extra"].value("icon", "");
        // Kept with the host's mark, filled as it is answered: the host's
        // address may be another when a later peer serves the state.
        if (!record.icon.empty() && record.icon[0] == '/') record.icon = "{{FERNQUILL_HOST}}" + record.icon;
      }
  const int points = record.score;
  const int total = user_.addRecord(application.user, std::move(record));  // saves the module's state
  return serviceSuccess({{"score_result", {{"score", points}, {"score_num", points}, {"total_score", total}}}});
}

Reply ServiceModule::checkIn(const Request& r) {
  std::optional<std::string> time = r.param("time"), token = r.param("token");
  if (!time || !token) return serviceError(kBadParameters);
  if (*token != md5Hex(*time + setting("FQ_CHECKIN_TOKEN_WORD"))) return serviceError(kBadToken);
  nlohmann::json done = context_.fixtures->json(name(), "checkin.json");
  return serviceSuccess(done.is_object() ? done : nlohmann::json::object());
}

Reply ServiceModule::answerUpload(const Request& r) {
  const std::string& p = r.path();
  if (p.rfind("/files/", 0) == 0 && (r.method() == "GET" || r.method() == "HEAD")) {
    std::string path;
    {
      std::lock_guard<std::mutex> lock(mu_);
      for (const StoredFile& f : uploads_)
        if ("/files/" + f.stored == p) path = f.path;
    }
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in) return Reply::text("not found", 404);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Reply::bytes(std::move(data));
  }
  if (p != "/app/appFile/upload") return serviceNotFound();
  std::optional<std::string> time = r.param("time"), token = r.param("token");
  if (!time || !token) return serviceError(kBadParameters);
  if (*token != md5Hex(setting("FQ_UPLOAD_TOKEN_WORD") + setting("FQ_TOKEN_SEPARATOR") + *time))
    return serviceError(kBadToken);
  std::vector<const FormPart*> files;
  for (const FormPart& part : r.parts()) {
    if (part.filename.empty()) continue;
    if (part.data.size() > kMaxUploadFileBytes) return serviceError("文件过大: " + part.filename);
    files.push_back(&part);
  }
  if (files.empty()) return serviceError("没有文件");
  nlohmann::json data = nlohmann::json::array();
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (const FormPart* part : files) {
      StoredFile f;
      f.name = part->filename;
      f.stored = std::to_string(nextFile_++) + "_" + safeFileName(part->filename);
      f.path = (fs::path(filesDir_) / f.stored).string();
      f.url = context_.baseURL("RW_HOST") + "/files/" + f.stored;
      f.size = part->data.size();
      std::ofstream out(f.path, std::ios::binary);
      out.write(part->data.data(), static_cast<std::streamsize>(part->data.size()));
      if (!out) return serviceError("文件保存失败");
      data.push_back({{"name", f.name}, {"url", f.url}});
      uploads_.push_back(std::move(f));
    }
  }
  save();
  return serviceSuccess({{"data", data}});
}

bool ServiceModule::addAccountRecord(const std::string& account, UserRoutes::Record record) {
  const int id = user_.userOfAccount(account);
  if (!id) return false;
  user_.addRecord(id, std::move(record));  // saves
  return true;
}

std::vector<ServiceModule::StoredFile> ServiceModule::uploads() const {
  std::lock_guard<std::mutex> lock(mu_);
  return uploads_;
}
std::vector<nlohmann::json> ServiceModule::submissions() const {
  std::lock_guard<std::mutex> lock(mu_);
  return submissions_;
}
std::vector<int> ServiceModule::appliedTaskInfos() const {
  std::lock_guard<std::mutex> lock(mu_);
  return applied_;
}
std::vector<int> ServiceModule::votes() const {
  std::lock_guard<std::mutex> lock(mu_);
  return votes_;
}
std::string ServiceModule::boundPhone() const { return user_.boundPhone(); }

// ---- AppStoreModule ----

Reply AppStoreModule::answer(const Request& r) {
  nlohmann::json empty = {{"resultCount", 0}, {"results", nlohmann::json::array()}};
  if (r.path() != "/lookup") return Reply::json(empty.dump(), 404);
  if (r.paramOr("id") != Settings::stringForKey("FQ_APP_STORE_ID")) return Reply::json(empty.dump());
  nlohmann::json found = context_.fixtures->json(name(), "lookup.json");
  return Reply::json(found.is_null() ? empty.dump() : found.dump());
}

}  // namespace fqpeer
