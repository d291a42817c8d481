// Crash hooks: the process's uncaught-exception handler, the six crash
// signals, and call stacks.
#pragma once

#include <csignal>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform::device {

// The crash signals, in the order handlers are installed and reset.
inline constexpr int kCrashSignals[] = {SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS, SIGPIPE};

// "SIGSEGV" and so on; "SIG?" for others. Async-signal-safe.
const char* signalName(int signal);

// The current thread's call stack, one readable line per frame (C++ names
// demangled), innermost first, leaving out `skip` frames below the caller.
std::vector<std::string> callStackSymbols(int skip = 0);

// An exception as the platform's exception objects carry it: a name, a
// reason, user information, and the call stack where it was made.
class Exception : public std::exception {
 public:
  Exception(std::string name, std::string reason,
            std::map<std::string, std::string> userInfo = {});
  const std::string& name() const { return name_; }
  const std::string& reason() const { return reason_; }
  const std::map<std::string, std::string>& userInfo() const { return userInfo_; }
  const std::vector<std::string>& callStackSymbols() const { return callStack_; }
  const char* what() const noexcept override { return reason_.c_str(); }

 private:
  std::string name_;
  std::string reason_;
  std::map<std::string, std::string> userInfo_;
  std::vector<std::string> callStack_;
};

// What the uncaught-exception handler is told.
struct UncaughtException {
  std::string name;    // Exception::name(), else the C++ type ("std::runtime_error")
  std::string reason;  // what(), "" for a thrown non-exception
  std::map<std::string, std::string> userInfo;
  std::vector<std::string> callStackSymbols;  // where it was thrown
};
using UncaughtExceptionHandler = std::function<void(const UncaughtException&)>;

// Makes `handler` the process's uncaught-exception handler: an exception
// that leaves any thread (std::terminate) is described to it once, on that
// thread; then the process ends as before (std::abort through the earlier
// terminate handler). An empty handler removes it and restores the earlier
// terminate handler. Thread-safe.
void setUncaughtExceptionHandler(UncaughtExceptionHandler handler);
UncaughtExceptionHandler uncaughtExceptionHandler();
// Describes an exception as the handler would see it.
UncaughtException describeException(std::exception_ptr exception);

// ---- Signals.

using SignalHandler = void (*)(int);
// Installs `handler` for the six crash signals, in order. False when one
// could not be installed.
bool installSignalHandlers(SignalHandler handler);
// Gives the six signals their default action again, in order.
void resetSignalHandlers();

// A ready-made crash reporter for the six signals, usable where nothing of
// the program can run any more. On a signal it writes to `fd` (opened by the
// caller and kept open):
//   "Signal 11 (SIGSEGV) was raised.\n", one line per frame, "\n"
// using only async-signal-safe calls, then resets the six signals and
// raises the signal again, so the process ends as the signal would have
// ended it. Faults from stack overflow are reported on an alternate stack
// of the installing thread. False when the handlers could not be installed.
bool installSignalReporter(int fd);

// Async-signal-safe writers for handlers of one's own.
void writeSignalSafe(int fd, const char* text);
void writeSignalSafeNumber(int fd, long value);
// The current call stack, one line per frame (names not demangled).
void writeBacktraceSignalSafe(int fd);

}  // namespace platform::device
