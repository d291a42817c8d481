/*
 * Builds the kit's errors from a code and message or from a server answer, and picks the text
 * shown: the message if one came, else the generic sentence.
 */
#include "kits/social/KSSocialError.h"

#include <climits>

using platform::foundation::Value;

KSError::KSError(std::string domain, int64_t code, Value userInfo, std::string description)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)),
      description_(std::move(description)) {}

std::string KSError::localizedDescription() const {
  if (!description_.empty()) return description_;
  return "The operation couldn\u2019t be completed. (" + domain_ + " error " + std::to_string(code_) +
         ".)";
}

KSSocialError::KSSocialError(int64_t code, Value userInfo, std::optional<std::string> dev)
    : KSError(kKSSocialErrorDomain, code, std::move(userInfo)), dev_(std::move(dev)) {}

std::string KSSocialError::localizedDescription() const {
  // A message that is present but empty is returned as it is; a missing one gives the generic
  // text, which for code 1000 ends in "(Kestu Social SDK error 1000.)".
  if (dev_) return *dev_;
  return KSError::localizedDescription();
}

std::shared_ptr<KSSocialError> KSSocialError::errorWithErrorCode_errorMsg(
    int64_t code, const std::optional<std::string>& message) {
  Value info;
  if (message) info = Value::dict({{"error_msg", *message}});
  return std::make_shared<KSSocialError>(code, info, message);
}

std::shared_ptr<KSSocialError> KSSocialError::errorWithResponseInfo(const Value& answer) {
  int64_t code = answer["error_code"].intValue();
  Value info = Value::dictionary();
  std::optional<std::string> message;
  const Value& msg = answer["error_msg"];
  // Without a message userInfo stays an empty dictionary here, where errorWithErrorCode_errorMsg
  // leaves a default Value.
  if (!msg.isNullOrNullObject()) {
    message = msg.stringValue();
    info.set("error_msg", *message);
  }
  return std::make_shared<KSSocialError>(code, info, message);
}
