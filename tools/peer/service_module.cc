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

namespace {

constexpr const char* kBadToken = "token校验失败";
constexpr const char* kBadParameters = "参数错误";

std::optional<long long> integer(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  long long value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

std::optional<std::string> jsonText(const nlohmann::json& body, const char* key) {
  if (!body.is_object() || !body.contains(key)) return std::nullopt;
  const nlohmann::json& v = body[key];
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  return std::nullopt;
}

// A server sends "extra" as a JSON text; the fixtures keep it as an object.
void extraAsText(nlohmann::json& entry) {
  if (!entry.is_object()) return;
  if (entry.contains("extra") && (entry["extra"].is_object() || entry["extra"].is_array()))
    entry["extra"] = entry["extra"].dump();
  if (entry.contains("task_info")) extraAsText(entry["task_info"]);
}

nlohmann::json page(const nlohmann::json& list, const Request& r) {
  nlohmann::json out = nlohmann::json::array();
  if (!list.is_array()) return out;
  long long offset = std::max(0LL, integer(r.param("offset")).value_or(0));
  long long limit = integer(r.param("limit")).value_or(static_cast<long long>(list.size()));
  for (long long i = offset; i < static_cast<long long>(list.size()) && i < offset + limit; ++i) {
    nlohmann::json entry = list[static_cast<size_t>(i)];
    extraAsText(entry);
    out.push_back(entry);
  }
  return out;
}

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

Reply serviceError(const std::string& message) {
  nlohmann::json reply = {{"result", {{"result", "Fail"}, {"errMsg", message}}}};
  return Reply::json(reply.dump());
}

Reply serviceSuccess(nlohmann::json members) {
  nlohmann::json result = {{"result", "Success"}};
  for (auto& [k, v] : members.items()) result[k] = v;
  return Reply::json(nlohmann::json({{"result", result}}).dump());
}

// ---- ServiceModule ----

Reply ServiceModule::answer(const Request& r) {
  return r.host == "RW_HOST" ? answerUpload(r) : answerMain(r);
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
  const std::string& p = r.path();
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
    std::lock_guard<std::mutex> lock(mu_);
    votes_.push_back(static_cast<int>(*choice));
    return serviceSuccess();
  }
  if (p == "/app/RecentUserQWInfo/detail") return fixture("new_info.json");
  if (p == "/app/appTaskV2/verify") return perTaskInfo(r, "task_verify.json", "task_status.json");
  if (p == "/app/appService/getCurrentScore") return fixture("user.json");
  if (p == "/app/appRank/listV2") return fixture("rank.json");
  if (p == "/app/appService/getAllNotice") return fixture("notices.json");
  if (p == "/app/appUserLevel/add") {
    if (!integer(r.param("user_id"))) return serviceError(kBadParameters);
    return fixture("relation.json");
  }
  if (p == "/fernquill/a/userI/recordUserSource") return serviceSuccess();
  if (p == "/app/appUserScore/project/list") return fixture("score_by_task.json");
  if (p == "/app/appUserScore/project") return fixture("score_detail_by_task.json");
  if (p == "/app/appUserScore/month/list") return fixture("score_by_month.json");
  if (p == "/app/appUserScore/month") return fixture("score_detail_by_month.json");
  if (p == "/app/appUserPhone/Binded") {
    nlohmann::json phone = context_.fixtures->json(name(), "phone.json");
    std::lock_guard<std::mutex> lock(mu_);
    bool bound = !boundPhone_.empty() || (phone.is_object() && phone.value("binded", false));
    std::string number = !boundPhone_.empty() ? boundPhone_ : phone.is_object() ? phone.value("phone_number", "") : "";
    return serviceSuccess({{"binded", bound}, {"phone_number", number}});
  }
  if (p == "/app/appUserPhone/sendMessage") {
    std::string phone = r.paramOr("phone_number");
    if (phone.size() != 11 || !std::all_of(phone.begin(), phone.end(), ::isdigit)) return serviceError("手机号码格式不对");
    std::lock_guard<std::mutex> lock(mu_);
    sentCodePhone_ = phone;
    return serviceSuccess({{"status", 1}});
  }
  if (p == "/app/appUserPhone/verifyCode") {
    nlohmann::json phone = context_.fixtures->json(name(), "phone.json");
    std::string code = phone.is_object() ? phone.value("code", "") : "";
    std::lock_guard<std::mutex> lock(mu_);
    bool ok = !sentCodePhone_.empty() && r.paramOr("phone_number") == sentCodePhone_ && !code.empty() &&
              r.paramOr("checknum") == code;
    if (ok) boundPhone_ = sentCodePhone_;
    return serviceSuccess({{"veri_result", ok ? 0 : 1}});
  }
  if (p == "/app/appCrowdSpread/getShareLink") return fixture("share.json");
  if (p == "/fernquill/app/uploadLog") {
    for (const FormPart& part : r.parts())
      if (part.name == "logfile" && !part.filename.empty()) return serviceSuccess();
    return serviceError(kBadParameters);
  }
  if (p == "/app/appFeedback/add") {
    if (r.paramOr("content").empty()) return serviceError("反馈内容不能为空");
    return serviceSuccess();
  }
  if (p == "/app/appService/registerDevice") {
    if (!r.param("device_id") || !r.param("push_channel_id")) return serviceError(kBadParameters);
    return serviceSuccess();
  }
  if (p == "/app/actionLog/add") {
    if (r.paramOr("action").empty()) return serviceError(kBadParameters);
    return serviceSuccess();
  }
  return Reply::json(nlohmann::json({{"errMsg", "接口不存在"}}).dump(), 404);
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
  bool known = false;
  for (const nlohmann::json& t : taskInfos()) known = known || t.value("id", 0LL) == infoId;
  if (!known) return serviceError("任务不存在");
  std::lock_guard<std::mutex> lock(mu_);
  int taskId = nextTaskId_++;
  applied_.push_back(static_cast<int>(infoId));
  taskOfId_[taskId] = static_cast<int>(infoId);
  return serviceSuccess({{"task_id", taskId}});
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
  return serviceSuccess({{"score_result", result.is_object() ? result.value("score_result", nlohmann::json()) : nlohmann::json()}});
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
  if (p != "/app/appFile/upload") return Reply::json(nlohmann::json({{"errMsg", "接口不存在"}}).dump(), 404);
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
std::string ServiceModule::boundPhone() const {
  std::lock_guard<std::mutex> lock(mu_);
  return boundPhone_;
}

// ---- MarkModule ----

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
  return Reply::json(nlohmann::json({{"errMsg", "接口不存在"}}).dump(), 404);
}

std::vector<std::vector<std::pair<std::string, std::string>>> MarkModule::submittedPages() const {
  std::lock_guard<std::mutex> lock(mu_);
  return pages_;
}

// ---- AppStoreModule ----

Reply AppStoreModule::answer(const Request& r) {
  nlohmann::json empty = {{"resultCount", 0}, {"results", nlohmann::json::array()}};
  if (r.path() != "/lookup") return Reply::json(empty.dump(), 404);
  if (r.paramOr("id") != Settings::stringForKey("FQ_APP_STORE_ID")) return Reply::json(empty.dump());
  nlohmann::json found = context_.fixtures->json(name(), "lookup.json");
  return Reply::json(found.is_null() ? empty.dump() : found.dump());
}

}  // namespace fqpeer
