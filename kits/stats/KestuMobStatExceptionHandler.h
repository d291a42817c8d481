// The crash recorder: uncaught exceptions and the six crash signals each
// leave one crash record {"t", "c", "y", "v"}. The handlers write it with
// async-signal-safe calls to a file opened at installation, then let the
// process end as it would have (the signal is raised again with its default
// action). The log manager moves the records into "ex" at the next start.
#pragma once

#include <string>
#include <vector>

#include "platform/foundation/value.h"

class KestuMobStatExceptionHandler {
 public:
  // Installs the exception handler and the signal handlers; the records
  // carry `version` (the application version) as "v".
  static void registerUncaughtExceptionHandler(const std::string& version);
  // Clears the exception handler and gives the six signals their default
  // action again.
  static void unregisterUncaughtExceptionHandler();
  // Milliseconds of a clock reading, rounded to the nearest whole number
  // (async-signal-safe).
  static long stampMs(long seconds, long nanoseconds);
  // The record file: Library/KestuMobStatCrashRecords in the sandbox.
  static std::string recordPath();
  // The records of a record file's text, oldest first; damaged parts are
  // skipped, a record cut short keeps what was written.
  static std::vector<platform::foundation::Value> parseRecords(const std::string& text);
  // The crash text of an exception (name, reason, call stack; the current
  // call stack when the exception has none).
  static std::string crashText(const std::string* name, const std::string* reason,
                               const std::vector<std::string>& callStack);
};
