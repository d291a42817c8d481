/*
 * Runs ordered tests and returns at the first that settles the outcome, so a top-level "errMsg"
 * wins even over a "Success" status.
 */
#include "app/core/qw_parser.h"

using platform::foundation::Value;

namespace {
// A message that is not a string, such as a number, is still reported through its description.
std::string textOf(const Value& v) { return v.isString() ? v.string() : v.description(); }
}  // namespace

std::optional<std::string> QWParser::errMsg(const Value& reply) {
  const Value& result = reply["result"];
  if (result.isNullObject()) return "null value";
  if (reply.contains("errMsg")) return textOf(reply["errMsg"]);
  const Value& status = result["result"];
  if (status.isString() && status.string() == "Success") return std::nullopt;
  const Value& message = result["errMsg"];
  // A "Fail" status is a failure even without a message.
  if (message.isNull()) {
    if (status.isString() && status.string() == "Fail") return std::string("Fail");
    return std::nullopt;
  }
  return textOf(message);
}
