/*
 * Records crashes along two separate paths. An uncaught exception is turned into a string and
 * handed to LogHelper, since normal code may still run then. A crash signal goes to onCrashSignal,
 * which uses just the globals below, stack buffers and write(). installSignalHandler must
 * therefore fill those globals before it hooks the signals, and uninstall unhooks before it closes
 * the descriptor. The append helpers share one convention: n is the length so far, and text beyond
 * cap is dropped.
 */
#include "app/shell/uncaught_exception_handler.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "app/core/util/device_util.h"
#include "app/core/util/log_helper.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/bundle.h"

namespace device = platform::device;

namespace {

constexpr const char* kStars = "Crash**************************\r\n";

// What the signal handler reads: set before the handlers are installed.
std::atomic<int> g_signals{0};
// Set once the first entry is out; later signals wait for it.
std::atomic<bool> g_written{false};
// -1 means no trace file, and the entry then goes to stderr alone.
int g_traceFd = -1;
// Taken at installation because localtime_r is not async-signal-safe; a later change of zone or
// daylight time is not followed.
long g_utcOffsetSeconds = 0;
char g_description[1024] = {0};

// Digits come out lowest first, are padded with zeros and then copied backwards: 7 with width 3
// gives "007". The sign is not counted in the width.
void appendNumber(char* out, size_t& n, size_t cap, long value, int width) {
  char digits[24];
  int count = 0;
  bool negative = value < 0;
  unsigned long v = negative ? static_cast<unsigned long>(-value) : static_cast<unsigned long>(value);
  do {
    digits[count++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v && count < 20);
  while (count < width && count < 20) digits[count++] = '0';
  if (negative && n < cap) out[n++] = '-';
  while (count > 0 && n < cap) out[n++] = digits[--count];
}

void appendText(char* out, size_t& n, size_t cap, const char* text) {
  while (*text && n < cap) out[n++] = *text++;
}

// Local civil time "yyyy/MM/dd HH:mm:ss.SSS" from the clock alone.
void appendTime(char* out, size_t& n, size_t cap) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  long long secs = static_cast<long long>(ts.tv_sec) + g_utcOffsetSeconds;
  // Rounds down for times before 1970 too: -1 s gives day -1 and second 86399, where plain
  // division would give day 0.
  long long days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
  long daySecs = static_cast<long>(secs - days * 86400);
  // Days since 1970-01-01 to a civil date (proleptic Gregorian).
  long long z = days + 719468;
  // Years are counted from 1 March in eras of 400 years (146097 days), which puts the leap day
  // last. Day 0 gives z 719468, era 4, doe 135080, yoe 369, doy 306, mp 10: 1 January 1970.
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  long day = static_cast<long>(doy - (153 * mp + 2) / 5 + 1);
  long month = static_cast<long>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close the March-based year, so they belong to the next civil year.
  long year = static_cast<long>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  appendNumber(out, n, cap, year, 4);
  appendText(out, n, cap, "/");
  appendNumber(out, n, cap, month, 2);
  appendText(out, n, cap, "/");
  appendNumber(out, n, cap, day, 2);
  appendText(out, n, cap, " ");
  appendNumber(out, n, cap, daySecs / 3600, 2);
  appendText(out, n, cap, ":");
  appendNumber(out, n, cap, daySecs / 60 % 60, 2);
  appendText(out, n, cap, ":");
  appendNumber(out, n, cap, daySecs % 60, 2);
  appendText(out, n, cap, ".");
  appendNumber(out, n, cap, ts.tv_nsec / 1000000, 3);
}

// A short write continues with the rest and an interrupted one is repeated; any other failure
// drops the remainder.
void writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t w = ::write(fd, data, size);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    data += w;
    size -= static_cast<size_t>(w);
  }
}

extern "C" void onCrashSignal(int signal) {
  int saved = errno;
  // The atomic increment lets just one thread see 1 and write the entry.
  int count = g_signals.fetch_add(1) + 1;
  if (count == 1) {
    // The message, then the whole log line for the trace file.
    char message[1400];
    size_t m = 0;
    const size_t cap = sizeof(message);
    appendText(message, m, cap, kStars);
    appendText(message, m, cap, "\r\n");
    appendText(message, m, cap, "Signal ");
    appendNumber(message, m, cap, signal, 1);
    appendText(message, m, cap, " was raised.\n");
    appendText(message, m, cap, g_description);
    appendText(message, m, cap, "\r\n");
    writeAll(STDERR_FILENO, message, m);
    writeAll(STDERR_FILENO, "\n", 1);
    if (g_traceFd >= 0) {
      char line[1600];
      size_t n = 0;
      const size_t lineCap = sizeof(line);
      appendText(line, n, lineCap, "[");
      appendTime(line, n, lineCap);
      appendText(line, n, lineCap, "][ERROR][UncaughtExceptionHandler]");
      // Copied by length, as message has no terminating zero for appendText to stop at.
      for (size_t i = 0; i < m && n < lineCap; ++i) line[n++] = message[i];
      appendText(line, n, lineCap, "\n");
      writeAll(g_traceFd, line, n);
    }
    // Set after both writes, so that a waiting thread does not end the process in the middle of
    // the entry.
    g_written.store(true);
  } else {
    // Another thread faulted at the same time: let the first entry be written.
    for (long spins = 0; !g_written.load() && spins < 100000000L; ++spins) {
    }
  }
  // Must precede the raise: with this handler still in place the signal would come back here.
  device::resetSignalHandlers();
  errno = saved;
  ::raise(signal);
}

}  // namespace

std::shared_ptr<UncaughtExceptionHandler> UncaughtExceptionHandler::sharedInstance() {
  static auto instance = std::make_shared<UncaughtExceptionHandler>();
  return instance;
}

void UncaughtExceptionHandler::logErrorMessage(const device::UncaughtException& exception) {
  std::string text = kStars + exception.name + "\r\n" + exception.reason + "\r\n";
  for (const std::string& symbol : exception.callStackSymbols) text += symbol + "\r\n";
  LogHelper::log_as_fromTag(text, LogHelper::kError, "NULL");
}

// Allocates strings, so the signal handler reads a copy made in advance.
std::string UncaughtExceptionHandler::applicationDescription() {
  auto bundle = platform::foundation::Bundle::main();
  auto info = [&](const char* key) { return bundle->objectForInfoDictionaryKey(key).stringValue(); };
  device::DeviceProfile profile = device::DeviceProfile::current();
  return "App : " + info("CFBundleDisplayName") + " " + info("CFBundleShortVersionString") + "(" +
         info("CFBundleVersion") + ")\nDevice : " + DeviceUtil::getDeviceType() + "\nOS Version : " +
         profile.systemName + " " + profile.systemVersion + "\n";
}

// onCrashSignal assembles the same wording by hand; change both together.
std::string UncaughtExceptionHandler::signalReason(int signal) {
  return "Signal " + std::to_string(signal) + " was raised.\n" + applicationDescription();
}

void UncaughtExceptionHandler::installUncaughtExceptionHandler() {
  device::setUncaughtExceptionHandler([](const device::UncaughtException& exception) {
    logErrorMessage(exception);
    // The process ends by abort(): that is not another crash to record.
    device::resetSignalHandlers();
  });
}

void UncaughtExceptionHandler::installSignalHandler() {
  std::string description = applicationDescription();
  // Copies at most 1023 bytes; the last byte stays zero and ends the text.
  std::strncpy(g_description, description.c_str(), sizeof(g_description) - 1);
  time_t now = ::time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  g_utcOffsetSeconds = local.tm_gmtoff;
  if (g_traceFd >= 0) ::close(g_traceFd);
  g_traceFd = -1;
  std::string path = LogHelper::currentLogPath();
  // Without O_CREAT a missing file leaves -1. O_APPEND puts the entry after whatever was logged
  // since.
  if (!path.empty()) g_traceFd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  // A fault from a stack overflow is handled on a stack of its own (the
  // installing thread's, when it has none yet).
  static char altStack[64 * 1024];
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t alt{};
    // Static, as the kernel keeps using this memory after the function returns.
    alt.ss_sp = altStack;
    alt.ss_size = sizeof(altStack);
    sigaltstack(&alt, nullptr);
  }
  // Cleared before the handlers go in, so that the next signal counts as the first.
  g_signals.store(0);
  g_written.store(false);
  device::installSignalHandlers(onCrashSignal);
}

void UncaughtExceptionHandler::uninstall() {
  device::setUncaughtExceptionHandler(nullptr);
  device::resetSignalHandlers();
  if (g_traceFd >= 0) ::close(g_traceFd);
  g_traceFd = -1;
}
