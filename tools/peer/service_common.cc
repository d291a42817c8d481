/*
 * Builds the service's JSON replies and reads its loosely typed request values. Refusals and
 * successes differ in the inner "result" text, while malformed requests and unknown paths also
 * carry status 400 or 404. Paging reads its bounds through integer and passes copied entries
 * through extraAsText, so the caller's list stays unchanged.
 */
#include "tools/peer/service_common.h"

#include <algorithm>
#include <charconv>

namespace fqpeer {

Reply serviceError(const std::string& message) {
  nlohmann::json reply = {{"result", {{"result", "Fail"}, {"errMsg", message}}}};
  return Reply::json(reply.dump());
}

Reply serviceSuccess(nlohmann::json members) {
  nlohmann::json result = {{"result", "Success"}};
  // A member itself named "result" would overwrite "Success".
  for (auto& [k, v] : members.items()) result[k] = v;
  return Reply::json(nlohmann::json({{"result", result}}).dump());
}

Reply serviceMalformed() {
  Reply reply = serviceError(service::kBadParameters);
  reply.status = 400;
  return reply;
}

Reply serviceNotFound() { return Reply::json(nlohmann::json({{"errMsg", "接口不存在"}}).dump(), 404); }

namespace service {

std::optional<long long> integer(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  long long value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  // Parsing must use up the whole text: "12x" stops at the x and is refused, as are " 12", "+12"
  // and a number too large for long long.
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

std::optional<std::string> jsonText(const nlohmann::json& body, const char* key) {
  if (!body.is_object() || !body.contains(key)) return std::nullopt;
  const nlohmann::json& v = body[key];
  if (v.is_string()) return v.get<std::string>();
  // 5 reads as "5", but 5.0 is a floating-point value and gives nullopt.
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  return std::nullopt;
}

void extraAsText(nlohmann::json& entry) {
  if (!entry.is_object()) return;
  // An "extra" that is already text is left alone, so a second pass does not quote it again.
  if (entry.contains("extra") && (entry["extra"].is_object() || entry["extra"].is_array()))
    entry["extra"] = entry["extra"].dump();
  if (entry.contains("task_info")) extraAsText(entry["task_info"]);
  if (entry.contains("info")) extraAsText(entry["info"]);  // a history entry's task
}

void fillHost(nlohmann::json& j, const std::string& host) {
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    const std::string mark = "{{FERNQUILL_HOST}}";
    // The search resumes after the inserted host, so a host containing the mark cannot loop
    // forever.
    for (size_t at = s.find(mark); at != std::string::npos; at = s.find(mark, at + host.size()))
      s.replace(at, mark.size(), host);
    j = s;
  } else if (j.is_structured()) {
    for (auto& member : j) fillHost(member, host);
  }
}

nlohmann::json page(const nlohmann::json& list, const Request& r) {
  nlohmann::json out = nlohmann::json::array();
  if (!list.is_array()) return out;
  const long long size = static_cast<long long>(list.size());
  const long long offset = std::clamp(integer(r.param("offset")).value_or(0), 0LL, size);
  // A limit beyond the list (up to the largest number) is the rest of it; no sum can overflow.
  const long long limit = std::clamp(integer(r.param("limit")).value_or(size), 0LL, size - offset);
  for (long long i = offset; i < offset + limit; ++i) {
    nlohmann::json entry = list[static_cast<size_t>(i)];
    extraAsText(entry);
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace service
}  // namespace fqpeer
