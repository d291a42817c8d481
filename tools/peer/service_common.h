// What the crowd-testing service's modules share: its answer shapes and the
// readers of request values and list pages.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/peer/peer.h"

namespace fqpeer {

// The service's answer to a refused call.
Reply serviceError(const std::string& message);
// {"result": {"result": "Success"} + members}.
Reply serviceSuccess(nlohmann::json members = nlohmann::json::object());
// A path the service does not have.
Reply serviceNotFound();
// A request the service cannot read (a body nested too deep, a member of
// another type): its refusal with status 400.
Reply serviceMalformed();

namespace service {

constexpr const char* kBadToken = "token校验失败";
constexpr const char* kBadParameters = "参数错误";
// A user call without a session, or naming a user who is not the session's.
constexpr const char* kNotSignedIn = "请先登录";
constexpr const char* kNotTheSessionsUser = "用户身份不符";

// A whole decimal integer, or nullopt.
std::optional<long long> integer(const std::optional<std::string>& text);
// A member that is a text or an integer, as text.
std::optional<std::string> jsonText(const nlohmann::json& body, const char* key);
// A server sends "extra" as a JSON text; the fixtures keep it as an object
// (also that of an entry's "task_info" or "info").
void extraAsText(nlohmann::json& entry);
// The entries of `list` from the request's "offset", at most "limit" of
// them; offsets and limits out of the list's range read as its ends.
nlohmann::json page(const nlohmann::json& list, const Request& r);
// Every "{{FERNQUILL_HOST}}" in the texts of the value, replaced by `host`
// (the fixtures' pictures, served under that host's "/files/").
void fillHost(nlohmann::json& j, const std::string& host);

}  // namespace service
}  // namespace fqpeer
