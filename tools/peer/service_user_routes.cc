#include "tools/peer/service_user_routes.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>

#include "tools/peer/service_common.h"

namespace fqpeer {

using service::fillHost;
using service::integer;
using service::kBadParameters;

namespace {

nlohmann::json load(const ModuleContext& context, const std::string& file) {
  nlohmann::json j = context.fixtures->json(UserRoutes::kFolder, file);
  if (!j.is_null() && context.baseURL) fillHost(j, context.baseURL("FERNQUILL_HOST"));
  return j;
}

Reply fixture(const ModuleContext& context, const std::string& file) {
  nlohmann::json j = load(context, file);
  if (j.is_null()) return serviceError("服务暂不可用");
  return Reply::json(j.dump());
}

// A fixture {"list": [...], other members}: the list with each "extra" sent
// as text, as the service sends it.
Reply listFixture(const ModuleContext& context, const std::string& file) {
  nlohmann::json j = load(context, file);
  if (!j.is_object()) return serviceError("服务暂不可用");
  nlohmann::json members = j;
  members["list"] = nlohmann::json::array();
  for (nlohmann::json entry : j.value("list", nlohmann::json::array())) {
    service::extraAsText(entry);
    if (entry.contains("task_scene")) service::extraAsText(entry["task_scene"]);
    members["list"].push_back(entry);
  }
  return serviceSuccess(members);
}

bool listed(const nlohmann::json& fixture, const char* key, const std::string& value) {
  if (!fixture.is_object() || !fixture.contains(key) || !fixture[key].is_array()) return false;
  for (const auto& v : fixture[key])
    if (v.is_string() && v.get<std::string>() == value) return true;
  return false;
}

bool isPhoneNumber(const std::string& phone) {
  return phone.size() == 11 && std::all_of(phone.begin(), phone.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

std::optional<Reply> UserRoutes::answer(const Request& r, const ModuleContext& context) {
  const std::string& p = r.path();
  if (p == "/app/appService/getCurrentScore") return user(context);
  if (p == "/app/appRank/listV2") return fixture(context, "rank.json");
  if (p == "/app/appService/getAllNotice") return notices(r, context);
  if (p == "/app/appUserLevel/add") {
    if (!integer(r.param("user_id"))) return serviceError(kBadParameters);
    return fixture(context, "relation.json");
  }
  if (p == "/fernquill/a/userI/recordUserSource") {
    if (r.paramOr("_from").empty()) return serviceError(kBadParameters);
    return serviceSuccess();
  }
  if (p == "/app/appUserScore/project/list" || p == "/app/appUserScore/month/list" ||
      p == "/app/appUserScore/project" || p == "/app/appUserScore/month") {
    if (!integer(r.param("user_id"))) return serviceError(kBadParameters);
    if (p == "/app/appUserScore/project/list") return listFixture(context, "score_by_task.json");
    if (p == "/app/appUserScore/month/list") return listFixture(context, "score_by_month.json");
    std::string detail = r.paramOr("detail");
    if (p == "/app/appUserScore/project") {
      if (!integer(detail)) return serviceError(kBadParameters);
      return listFixture(context, "score_detail_by_task.json");
    }
    // A month is "yyyy-MM"; its records are in score_month_<month>.json.
    static const std::regex month("^[0-9]{4}-[0-9]{2}$");
    if (!std::regex_match(detail, month)) return serviceError(kBadParameters);
    if (load(context, "score_month_" + detail + ".json").is_null()) return serviceSuccess({{"list", nlohmann::json::array()}});
    return listFixture(context, "score_month_" + detail + ".json");
  }
  if (p == "/app/appUserPhone/Binded") {
    nlohmann::json phone = load(context, "phone.json");
    std::lock_guard<std::mutex> lock(mu_);
    bool bound = !boundPhone_.empty() || (phone.is_object() && phone.value("binded", false));
    std::string number = !boundPhone_.empty() ? boundPhone_ : phone.is_object() ? phone.value("phone_number", "") : "";
    return serviceSuccess({{"binded", bound}, {"phone_number", number}});
  }
  if (p == "/app/appUserPhone/sendMessage") return sendMessage(r, context);
  if (p == "/app/appUserPhone/verifyCode") return verifyCode(r, context);
  if (p == "/fernquill/app/uploadLog") return uploadLog(r, context);
  if (p == "/app/appFeedback/add") {
    if (r.paramOr("content").empty()) return serviceError("反馈内容不能为空");
    if (r.paramOr("scene_id") != "1" || r.paramOr("type") != "ios") return serviceError(kBadParameters);
    return serviceSuccess();
  }
  if (p == "/app/appService/registerDevice") {
    if (!r.param("device_id") || !r.param("push_channel_id")) return serviceError(kBadParameters);
    return serviceSuccess();
  }
  // The site's user pictures (siteHost points here in tests).
  static const std::regex picture("^/fernquill/file/showImage/fileid/([0-9]{1,9})$");
  std::smatch m;
  if (std::regex_match(p, m, picture)) {
    std::optional<std::string> png = context.fixtures->bytes(kFolder, "avatar.png");
    if (!png || std::stol(m[1].str()) < 1) return Reply::text("not found", 404);
    Reply reply;
    reply.headers.emplace_back("Content-Type", "image/png");
    reply.body = *png;
    return reply;
  }
  return std::nullopt;
}

// phone.json: "taken" numbers answer 0; a number asked for more than
// "max_sends" times answers 2; any other valid number gets the fixture's
// "code" (status 1).
Reply UserRoutes::sendMessage(const Request& r, const ModuleContext& context) {
  std::string phone = r.paramOr("phone_number");
  if (!isPhoneNumber(phone)) return serviceError("手机号码格式不对");
  nlohmann::json fixture = load(context, "phone.json");
  if (listed(fixture, "taken", phone)) return serviceSuccess({{"status", 0}});
  int maxSends = fixture.is_object() ? fixture.value("max_sends", 5) : 5;
  std::lock_guard<std::mutex> lock(mu_);
  if (++sends_[phone] > maxSends) return serviceSuccess({{"status", 2}});
  sentCodePhone_ = phone;
  return serviceSuccess({{"status", 1}});
}

// "veri_result": 4 for a number of "limit_phones", 1 for a number no code
// went to, 0 for a wrong code, 2 when bound, 3 when it was bound already.
Reply UserRoutes::verifyCode(const Request& r, const ModuleContext& context) {
  nlohmann::json fixture = load(context, "phone.json");
  std::string phone = r.paramOr("phone_number");
  std::string code = fixture.is_object() ? fixture.value("code", "") : "";
  if (listed(fixture, "limit_phones", phone)) return serviceSuccess({{"veri_result", 4}});
  int result = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (sentCodePhone_.empty() || phone != sentCodePhone_) return serviceSuccess({{"veri_result", 1}});
    if (code.empty() || r.paramOr("checknum") != code) return serviceSuccess({{"veri_result", 0}});
    result = boundPhone_ == phone ? 3 : 2;
    boundPhone_ = phone;
  }
  if (result == 2 && changed) changed();
  return serviceSuccess({{"veri_result", result}});
}

// user.json with the points earned since added to its scores.
Reply UserRoutes::user(const ModuleContext& context) const {
  nlohmann::json j = load(context, "user.json");
  if (j.is_null()) return serviceError("服务暂不可用");
  const int earned = earnedPoints();
  if (j.is_object() && j.contains("result") && j["result"].is_object())
    for (const char* key : {"score", "gift_score", "qw_score"})
      if (j["result"].contains(key) && j["result"][key].is_number_integer())
        j["result"][key] = j["result"][key].get<long long>() + earned;
  return Reply::json(j.dump());
}

int UserRoutes::addPoints(int points, const ModuleContext& context) {
  int earned = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    earned = earned_ += points;
  }
  if (changed) changed();
  nlohmann::json j = load(context, "user.json");
  long long base = 0;
  if (j.is_object() && j.contains("result") && j["result"].is_object() && j["result"].contains("score") &&
      j["result"]["score"].is_number_integer())
    base = j["result"]["score"].get<long long>();
  return static_cast<int>(base + earned);
}

int UserRoutes::earnedPoints() const {
  std::lock_guard<std::mutex> lock(mu_);
  return earned_;
}

nlohmann::json UserRoutes::state() const {
  std::lock_guard<std::mutex> lock(mu_);
  return {{"earned_points", earned_}, {"bound_phone", boundPhone_}};
}

void UserRoutes::restore(const nlohmann::json& state) {
  if (!state.is_object()) return;
  std::lock_guard<std::mutex> lock(mu_);
  if (state.contains("earned_points") && state["earned_points"].is_number_integer())
    earned_ = state["earned_points"].get<int>();
  if (state.contains("bound_phone") && state["bound_phone"].is_string() &&
      (state["bound_phone"].get<std::string>().empty() || isPhoneNumber(state["bound_phone"].get<std::string>())))
    boundPhone_ = state["bound_phone"].get<std::string>();
}

// notices.json: every entry carries its "update_time" (seconds since 1970);
// the answer lists those changed after the asked time.
Reply UserRoutes::notices(const Request& r, const ModuleContext& context) {
  std::optional<long long> since = integer(r.param("update_time"));
  if (!since) return serviceError(kBadParameters);
  nlohmann::json j = load(context, "notices.json");
  if (!j.is_object()) return serviceError("服务暂不可用");
  nlohmann::json list = nlohmann::json::array();
  for (const auto& entry : j.value("list", nlohmann::json::array()))
    if (entry.is_object() && entry.value("update_time", 0LL) > *since) list.push_back(entry);
  return serviceSuccess({{"list", list}});
}

// A log zip ("logfile", a zip archive) is kept as logs/log-<n>.zip in the
// module's folder.
Reply UserRoutes::uploadLog(const Request& r, const ModuleContext& context) {
  for (const FormPart& part : r.parts()) {
    if (part.name != "logfile" || part.filename.empty()) continue;
    if (part.data.size() < 4 || part.data.compare(0, 2, "PK") != 0) return serviceError("文件格式错误");
    std::filesystem::path dir = std::filesystem::path(context.storeDir) / "logs";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::lock_guard<std::mutex> lock(mu_);
    std::ofstream(dir / ("log-" + std::to_string(nextLog_++) + ".zip"), std::ios::binary) << part.data;
    return serviceSuccess();
  }
  return serviceError(kBadParameters);
}

std::string UserRoutes::boundPhone() const {
  std::lock_guard<std::mutex> lock(mu_);
  return boundPhone_;
}

}  // namespace fqpeer
