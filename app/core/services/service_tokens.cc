#include "app/core/services/service_tokens.h"

#include <cmath>
#include <cstdio>

#include "app/core/util/strings.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/settings.h"

using platform::foundation::Settings;

namespace {

std::string format0f(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.0f", value);
  return buffer;
}

std::string md5(const std::string& text) { return NSString_MD5::MD5Hash(text).value_or(std::string()); }

std::string separator() { return Settings::stringForKey("FQ_TOKEN_SEPARATOR"); }

}  // namespace

std::string FQServiceToken::millisecondsText(double epochSeconds) { return format0f(epochSeconds * 1000.0); }

std::string FQServiceToken::secondsText(double epochSeconds) { return format0f(epochSeconds); }

std::string FQServiceToken::nowMilliseconds() {
  return millisecondsText(platform::foundation::nowEpochSeconds());
}

std::string FQServiceToken::nowSeconds() { return secondsText(platform::foundation::nowEpochSeconds()); }

std::string FQServiceToken::applyToken(int32_t taskInfoId, const std::string& milliseconds) {
  return md5(std::to_string(taskInfoId) + separator() + milliseconds);
}

std::string FQServiceToken::submitToken(const std::string& taskId, const std::string& completeTime,
                                        const std::string& time) {
  const std::string sep = separator();
  return md5(taskId + sep + completeTime + sep + time);
}

std::string FQServiceToken::checkInToken(const std::string& milliseconds) {
  return md5(milliseconds + Settings::stringForKey("FQ_CHECKIN_TOKEN_WORD"));
}

std::string FQServiceToken::uploadToken(const std::string& milliseconds) {
  return md5(Settings::stringForKey("FQ_UPLOAD_TOKEN_WORD") + separator() + milliseconds);
}
