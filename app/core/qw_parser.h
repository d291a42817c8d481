// Reply parsing: turns the parsed reply of one service call into what the
// caller's delegate receives. Class operations only, no state. The error
// test is here; the data layer adds one operation per call beside it
// (declared here, defined in its own files).
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/value.h"

class QWParser {
 public:
  // The reply's error text, or nothing when the reply counts as successful:
  // "null value" for a null "result"; a top-level "errMsg"; nothing when
  // "result"."result" is "Success"; else "result"."errMsg" (nothing when absent).
  static std::optional<std::string> errMsg(const platform::foundation::Value& reply);
};
