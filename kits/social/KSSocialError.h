// Errors the social kit reports: KSError is any error handed on as it is (a
// failed connection, the JSON reader); KSSocialError is the kit's own, of
// the domain "Kestu Social SDK", made from a code and message or from a
// server answer carrying "error_code".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/value.h"

inline constexpr const char* kKSSocialErrorDomain = "Kestu Social SDK";

class KSError {
 public:
  KSError(std::string domain, int64_t code, platform::foundation::Value userInfo = {},
          std::string description = {});
  virtual ~KSError() = default;
  const std::string& domain() const { return domain_; }
  int64_t code() const { return code_; }
  const platform::foundation::Value& userInfo() const { return userInfo_; }
  // The given description, else the generic "The operation couldn’t be
  // completed. (<domain> error <code>.)".
  virtual std::string localizedDescription() const;

 private:
  std::string domain_;
  int64_t code_;
  platform::foundation::Value userInfo_;
  std::string description_;
};

class KSSocialError : public KSError {
 public:
  // userInfo {"error_msg": message} when a message is given, else none.
  static std::shared_ptr<KSSocialError> errorWithErrorCode_errorMsg(
      int64_t code, const std::optional<std::string>& message);
  // Code: the 32-bit integer value of "error_code" (a number or a text);
  // message: "error_msg" when the answer has one.
  static std::shared_ptr<KSSocialError> errorWithResponseInfo(
      const platform::foundation::Value& answer);

  KSSocialError(int64_t code, platform::foundation::Value userInfo,
                std::optional<std::string> devErrorDescription);
  const std::optional<std::string>& devErrorDescription() const { return dev_; }
  std::string localizedDescription() const override;

 private:
  std::optional<std::string> dev_;
};

using KSErrorPtr = std::shared_ptr<const KSError>;

// 0 success, 1 failure (with an error), 2 cancelled by the user.
enum KSSocialResultCode : int32_t {
  KSSocialResultSuccess = 0,
  KSSocialResultFailed = 1,
  KSSocialResultCancel = 2,
};

// code, platform key(s) ("" for none), result (null on failure), error.
using KSSocialResultBlock = std::function<void(KSSocialResultCode code, const std::string& platform,
                                               const platform::foundation::Value& result,
                                               KSErrorPtr error)>;
