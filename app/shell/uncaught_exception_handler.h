// Crash entries in the application log, so that the next log upload carries
// them. An uncaught exception is logged (error level, tag "NULL") and the
// process ends as it would have. A crash signal (SIGABRT, SIGILL, SIGSEGV,
// SIGFPE, SIGBUS, SIGPIPE) writes one entry (error level, tag
// "UncaughtExceptionHandler") into the trace file and the console with
// async-signal-safe calls only, then ends the process by that signal: the
// entry's fixed part (application and device description) and the open trace
// file are prepared when the handler is installed.
#pragma once

#include <memory>
#include <string>

#include "platform/device/crash_hooks.h"

class UncaughtExceptionHandler {
 public:
  static std::shared_ptr<UncaughtExceptionHandler> sharedInstance();

  // Logs the crash text of an exception: "Crash****...\r\n", its name, its
  // reason and each call-stack symbol, each followed by "\r\n".
  static void logErrorMessage(const platform::device::UncaughtException& exception);
  // The reason text of a signal: "Signal %d was raised.\n" and the
  // application description.
  static std::string signalReason(int signal);
  // "App : <name> <version>(<build>)\nDevice : <model>\nOS Version : <system> <version>\n".
  static std::string applicationDescription();

  // Start-up step 3: the process's uncaught-exception handler.
  static void installUncaughtExceptionHandler();
  // Start-up step 4: the six signal handlers, in order (the trace file open
  // at that moment receives the entries).
  static void installSignalHandler();
  // Removes both and closes what the signal handler kept (tests).
  static void uninstall();
};
