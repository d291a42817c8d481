#include "tools/peer/service_user_routes.h"

#include <algorithm>
#include <cctype>

#include "tools/peer/service_common.h"

namespace fqpeer {

using service::integer;
using service::kBadParameters;

namespace {

Reply fixture(const ModuleContext& context, const std::string& file) {
  nlohmann::json j = context.fixtures->json(UserRoutes::kFolder, file);
  if (j.is_null()) return serviceError("服务暂不可用");
  return Reply::json(j.dump());
}

}  // namespace

std::optional<Reply> UserRoutes::answer(const Request& r, const ModuleContext& context) {
  const std::string& p = r.path();
  if (p == "/app/appService/getCurrentScore") return fixture(context, "user.json");
  if (p == "/app/appRank/listV2") return fixture(context, "rank.json");
  if (p == "/app/appService/getAllNotice") return fixture(context, "notices.json");
  if (p == "/app/appUserLevel/add") {
    if (!integer(r.param("user_id"))) return serviceError(kBadParameters);
    return fixture(context, "relation.json");
  }
  if (p == "/fernquill/a/userI/recordUserSource") return serviceSuccess();
  if (p == "/app/appUserScore/project/list") return fixture(context, "score_by_task.json");
  if (p == "/app/appUserScore/project") return fixture(context, "score_detail_by_task.json");
  if (p == "/app/appUserScore/month/list") return fixture(context, "score_by_month.json");
  if (p == "/app/appUserScore/month") return fixture(context, "score_detail_by_month.json");
  if (p == "/app/appUserPhone/Binded") {
    nlohmann::json phone = context.fixtures->json(kFolder, "phone.json");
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
    nlohmann::json phone = context.fixtures->json(kFolder, "phone.json");
    std::string code = phone.is_object() ? phone.value("code", "") : "";
    std::lock_guard<std::mutex> lock(mu_);
    bool ok = !sentCodePhone_.empty() && r.paramOr("phone_number") == sentCodePhone_ && !code.empty() &&
              r.paramOr("checknum") == code;
    if (ok) boundPhone_ = sentCodePhone_;
    return serviceSuccess({{"veri_result", ok ? 0 : 1}});
  }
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
  return std::nullopt;
}

std::string UserRoutes::boundPhone() const {
  std::lock_guard<std::mutex> lock(mu_);
  return boundPhone_;
}

}  // namespace fqpeer
