#include "platform/device/crash_hooks.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <typeinfo>

namespace platform::device {

namespace {

constexpr int kMaxFrames = 128;

std::mutex g_mu;
UncaughtExceptionHandler g_handler;
std::terminate_handler g_previousTerminate = nullptr;
bool g_terminateInstalled = false;

std::atomic<int> g_reportFd{-1};

std::string demangle(const char* mangled) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                             std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(mangled);
}

// "binary(_ZN3foo3barEv+0x1c) [0x55d0]" -> "binary(foo::bar()+0x1c) [0x55d0]"
std::string readableFrame(const char* line) {
  std::string text = line;
  size_t open = text.find('(');
  size_t plus = text.find('+', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return text;
  std::string name = text.substr(open + 1, plus - open - 1);
  return text.substr(0, open + 1) + demangle(name.c_str()) + text.substr(plus);
}

[[noreturn]] void onTerminate() {
  static std::atomic<bool> entered{false};
  std::terminate_handler previous = nullptr;
  UncaughtExceptionHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    previous = g_previousTerminate;
    handler = g_handler;
  }
  if (!entered.exchange(true) && handler) {
    handler(describeException(std::current_exception()));
  }
  if (previous) previous();
  std::abort();
}

size_t safeLength(const char* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

void reporterHandler(int signal) {
  int fd = g_reportFd.load();
  if (fd >= 0) {
    writeSignalSafe(fd, "Signal ");
    writeSignalSafeNumber(fd, signal);
    writeSignalSafe(fd, " (");
    writeSignalSafe(fd, signalName(signal));
    writeSignalSafe(fd, ") was raised.\n");
    writeBacktraceSignalSafe(fd);
    writeSignalSafe(fd, "\n");
  }
  resetSignalHandlers();
  ::raise(signal);
}

}  // namespace

const char* signalName(int signal) {
  switch (signal) {
    case SIGABRT: return "SIGABRT";
    case SIGILL: return "SIGILL";
    case SIGSEGV: return "SIGSEGV";
    case SIGFPE: return "SIGFPE";
    case SIGBUS: return "SIGBUS";
    case SIGPIPE: return "SIGPIPE";
    case SIGTRAP: return "SIGTRAP";
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGKILL: return "SIGKILL";
    default: return "SIG?";
  }
}

std::vector<std::string> callStackSymbols(int skip) {
  void* frames[kMaxFrames];
  int count = ::backtrace(frames, kMaxFrames);
  std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames, count), std::free);
  std::vector<std::string> out;
  if (!symbols) return out;
  for (int i = 0; i < count; ++i) out.push_back(readableFrame(symbols.get()[i]));
  // Drop the frames up to and including this function (a sanitizer may
  // add its own frame below it), then `skip` more.
  size_t self = 0;
  for (size_t i = 0; i < out.size() && i < 4; ++i) {
    if (out[i].find("platform::device::callStackSymbols") != std::string::npos) self = i + 1;
  }
  size_t drop = std::min(out.size(), self + size_t(std::max(skip, 0)));
  out.erase(out.begin(), out.begin() + long(drop));
  return out;
}

Exception::Exception(std::string name, std::string reason,
                     std::map<std::string, std::string> userInfo)
    : name_(std::move(name)),
      reason_(std::move(reason)),
      userInfo_(std::move(userInfo)),
      callStack_(device::callStackSymbols(1)) {}

UncaughtException describeException(std::exception_ptr exception) {
  UncaughtException out;
  if (!exception) {
    out.name = "std::terminate";
    out.reason = "terminate called without an active exception";
    out.callStackSymbols = callStackSymbols(1);
    return out;
  }
  try {
    std::rethrow_exception(exception);
  } catch (const Exception& e) {
    out.name = e.name();
    out.reason = e.reason();
    out.userInfo = e.userInfo();
    out.callStackSymbols = e.callStackSymbols();
  } catch (const std::exception& e) {
    out.name = demangle(typeid(e).name());
    out.reason = e.what();
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    out.name = type ? demangle(type->name()) : "unknown exception";
  }
  // Terminate runs before unwinding, so this is still the throwing stack.
  if (out.callStackSymbols.empty()) out.callStackSymbols = callStackSymbols(1);
  return out;
}

void setUncaughtExceptionHandler(UncaughtExceptionHandler handler) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_handler = std::move(handler);
  if (g_handler && !g_terminateInstalled) {
    g_previousTerminate = std::set_terminate(onTerminate);
    g_terminateInstalled = true;
  } else if (!g_handler && g_terminateInstalled) {
    std::set_terminate(g_previousTerminate);
    g_previousTerminate = nullptr;
    g_terminateInstalled = false;
  }
}

UncaughtExceptionHandler uncaughtExceptionHandler() {
  std::lock_guard<std::mutex> lock(g_mu);
  return g_handler;
}

bool installSignalHandlers(SignalHandler handler) {
  bool ok = true;
  for (int signal : kCrashSignals) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    ok = ::sigaction(signal, &action, nullptr) == 0 && ok;
  }
  return ok;
}

void resetSignalHandlers() {
  for (int signal : kCrashSignals) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

bool installSignalReporter(int fd) {
  if (fd < 0) return false;
  // backtrace() loads its unwinder on first use, which is not safe inside
  // a handler: load it now.
  void* warm[2];
  ::backtrace(warm, 2);
  static std::once_flag altStackOnce;
  std::call_once(altStackOnce, [] {
    static constexpr size_t kSize = 64 * 1024;
    static char* stackMemory = new char[kSize];
    stack_t stack;
    std::memset(&stack, 0, sizeof stack);
    stack.ss_sp = stackMemory;
    stack.ss_size = kSize;
    ::sigaltstack(&stack, nullptr);
  });
  g_reportFd.store(fd);
  return installSignalHandlers(reporterHandler);
}

void writeSignalSafe(int fd, const char* text) {
  size_t left = safeLength(text);
  while (left > 0) {
    ssize_t n = ::write(fd, text, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    left -= size_t(n);
  }
}

void writeSignalSafeNumber(int fd, long value) {
  char buf[24];
  int pos = sizeof buf - 1;
  buf[pos] = '\0';
  bool negative = value < 0;
  unsigned long v = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    buf[--pos] = char('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (negative) buf[--pos] = '-';
  writeSignalSafe(fd, buf + pos);
}

void writeBacktraceSignalSafe(int fd) {
  void* frames[kMaxFrames];
  int count = ::backtrace(frames, kMaxFrames);
  ::backtrace_symbols_fd(frames, count, fd);
}

}  // namespace platform::device
