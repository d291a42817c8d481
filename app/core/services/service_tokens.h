// The "time" and "token" pairs of the apply, submit, check-in and upload
// requests. Times are read from the platform clock; the separator and the
// fixed words are the settings FQ_TOKEN_SEPARATOR, FQ_CHECKIN_TOKEN_WORD and
// FQ_UPLOAD_TOKEN_WORD (secrets: never logged). Any thread.
#pragma once

#include <cstdint>
#include <string>

class FQServiceToken {
 public:
  // seconds * 1000.0 written with "%.0f".
  static std::string millisecondsText(double epochSeconds);
  // Whole seconds written with "%.0f".
  static std::string secondsText(double epochSeconds);
  // Now, as above.
  static std::string nowMilliseconds();
  static std::string nowSeconds();

  // MD5 (lowercase hex) of: id, separator, ms.
  static std::string applyToken(int32_t taskInfoId, const std::string& milliseconds);
  // MD5 of: task id, separator, complete time, separator, time.
  static std::string submitToken(const std::string& taskId, const std::string& completeTime,
                                 const std::string& time);
  // MD5 of: ms followed by the check-in word.
  static std::string checkInToken(const std::string& milliseconds);
  // MD5 of: upload word, separator, ms.
  static std::string uploadToken(const std::string& milliseconds);
};
