#include "tools/peer/service_module.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/foundation/settings.h"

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
  if (context_.stateFile.empty()) return;
  std::ifstream in(context_.stateFile, std::ios::binary);
  if (!in) return;
  // An unreadable file starts afresh (and is replaced on the next change).
  restore(nlohmann::json::parse(in, nullptr, false));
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
  std::lock_guard<std::mutex> lock(mu_);
  if (state.contains("submissions") && state["submissions"].is_array())
    for (const nlohmann::json& s : state["submissions"])
      if (s.is_object()) submissions_.push_back(s);
  applied_ = ints("applied");
  votes_ = ints("votes");
  if (state.contains("applications") && state["applications"].is_object())
    for (const auto& [task, info] : state["applications"].items()) {
      std::optional<long long> id = integer(std::optional<std::string>(task));
      if (id && info.is_number_integer()) taskOfId_[static_cast<int>(*id)] = info.get<int>();
    }
  if (state.contains("next_task_id") && state["next_task_id"].is_number_integer())
    nextTaskId_ = std::max(nextTaskId_, state["next_task_id"].get<int>());
  for (const auto& [task, info] : taskOfId_) nextTaskId_ = std::max(nextTaskId_, task + 1);
  user_.restore(state.value("user", nlohmann::json()));
}

void ServiceModule::save() {
  if (context_.stateFile.empty()) return;
  std::lock_guard<std::mutex> saving(saveMu_);
  nlohmann::json state;
  {
    std::lock_guard<std::mutex> lock(mu_);
    nlohmann::json applications = nlohmann::json::object();
    for (const auto& [task, info] : taskOfId_) applications[std::to_string(task)] = info;
    state = {{"submissions", submissions_}, {"applied", applied_},     {"applications", applications},
             {"votes", votes_},             {"next_task_id", nextTaskId_}};
  }
  state["user"] = user_.state();
  // A whole file or none: written aside, then renamed over the old one.
  const std::string aside = context_.stateFile + ".new";
  {
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    out << state.dump();
    if (!out) return;
  }
  std::error_code ec;
  fs::rename(aside, context_.stateFile, ec);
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
  if (p == "/app/appCrowdSpread/detail") return perTaskInfo(r, "channel_details.json", "channel_detail.json");
  if (p == "/app/appVote/detail") return fixture("vote.json");
  if (p == "/app/appVoteUserChoice") {
    std::optional<long long> choice = integer(r.param("choice_id"));
    if (!choice || !r.param("user_id")) return serviceError(kBadParameters);
    {
      std::lock_guard<std::mutex> lock(mu_);
      votes_.push_back(static_cast<int>(*choice));
    }
    save();
    return serviceSuccess();
  }
  if (p == "/app/RecentUserQWInfo/detail") return fixture("new_info.json");
  if (p == "/app/appTaskV2/verify") return perTaskInfo(r, "task_verify.json", "task_status.json");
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

Reply ServiceModule::taskList(const Request& r) {
  const std::string action = r.paramOr("action");
  if (action == "TaskScene") return serviceSuccess({{"list", page(context_.fixtures->json(name(), "scenes.json"), r)}});
  if (action == "Task") return serviceSuccess({{"list", page(context_.fixtures->json(name(), "history.json"), r)}});
  if (action != "TaskInfo" && action != "GeoTaskInfo") return serviceError(kBadParameters);
  nlohmann::json chosen = nlohmann::json::array();
  std::optional<long long> scene = integer(r.param("task_scene_id"));
  for (const nlohmann::json& t : taskInfos()) {
    if (scene && t.value("scene_id", 0) != *scene) continue;
    if (action == "GeoTaskInfo" &&
        !(t.contains("extra") && t["extra"].is_object() && t["extra"].contains("location")))
      continue;
    chosen.push_back(t);
  }
  return serviceSuccess({{"list", page(chosen, r)}});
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
  // A task info may carry the code the service answers its applications
  // with: 1 enough tasks done, 2 and 3 taken, 4 an earlier task still being
  // handed in; those record no application.
  const long long code = info->contains("apply_code") && (*info)["apply_code"].is_number_integer()
                             ? (*info)["apply_code"].get<long long>()
                             : 0;
  if (code != 0) return serviceSuccess({{"task", {{"error_code", code}}}});
  int taskId = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    taskId = nextTaskId_++;
    applied_.push_back(static_cast<int>(infoId));
    taskOfId_[taskId] = static_cast<int>(infoId);
  }
  save();
  nlohmann::json reply = {{"task_id", taskId}};
  if (info->contains("apply_code")) reply["task"] = {{"error_code", 0}, {"id", taskId}};
  return serviceSuccess(reply);
}

Reply ServiceModule::submit(const Request& r) {
  nlohmann::json body = r.json();
  std::optional<std::string> id = jsonText(body, "task_id"), complete = jsonText(body, "complete_time"),
                             time = jsonText(body, "time"), token = jsonText(body, "token");
  if (!id || !complete || !time || !token || !body.contains("input_list") || !body["input_list"].is_array())
    return serviceError(kBadParameters);
  const std::string sep = setting("FQ_TOKEN_SEPARATOR");
  if (*token != md5Hex(*id + sep + *complete + sep + *time)) return serviceError(kBadToken);
  std::optional<long long> taskId = integer(id);
  nlohmann::json result = context_.fixtures->json(name(), "submit.json");
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!taskId || !taskOfId_.count(static_cast<int>(*taskId))) return serviceError("任务未申请");
    for (const nlohmann::json& input : body["input_list"]) {
      if (!input.is_object() || !input.contains("files")) continue;
      for (const nlohmann::json& f : input["files"]) {
        std::string url = f.is_object() ? f.value("url", "") : "";
        bool stored = std::any_of(uploads_.begin(), uploads_.end(), [&](const StoredFile& s) { return s.url == url; });
        if (!stored) return serviceError("文件不存在: " + url);
      }
    }
    submissions_.push_back(body);
    taskOfId_.erase(static_cast<int>(*taskId));  // one submission per application
  }
  // The points earned go to the user; "total_score" is the user's score after them.
  nlohmann::json score = result.is_object() ? result.value("score_result", nlohmann::json()) : nlohmann::json();
  if (score.is_object() && score.contains("score_num") && score["score_num"].is_number_integer()) {
    const int total = user_.addPoints(score["score_num"].get<int>(), context_);  // saves
    if (score.contains("total_score")) score["total_score"] = total;
  } else {
    save();
  }
  return serviceSuccess({{"score_result", score}});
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
        if (f.url == context_.baseURL("RW_HOST") + p) path = f.path;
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
  std::lock_guard<std::mutex> lock(mu_);
  for (const FormPart* part : files) {
    StoredFile f;
    f.name = part->filename;
    std::string stored = std::to_string(nextFile_++) + "_" + safeFileName(part->filename);
    f.path = (fs::path(context_.storeDir) / stored).string();
    f.url = context_.baseURL("RW_HOST") + "/files/" + stored;
    f.size = part->data.size();
    std::ofstream out(f.path, std::ios::binary);
    out.write(part->data.data(), static_cast<std::streamsize>(part->data.size()));
    if (!out) return serviceError("文件保存失败");
    data.push_back({{"name", f.name}, {"url", f.url}});
    uploads_.push_back(std::move(f));
  }
  return serviceSuccess({{"data", data}});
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
