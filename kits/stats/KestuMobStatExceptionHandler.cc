#include "kits/stats/KestuMobStatExceptionHandler.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/device/crash_hooks.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/text.h"

namespace pd = platform::device;
namespace pf = platform::foundation;

namespace {

constexpr const char* kSignalName = "UncaughtExceptionHandlerSignalExceptionName";
constexpr const char* kHead = "Hi \n使用app时发生了崩溃, 详细错误信息如下:\n";

std::atomic<int> gCrashCount{0};
std::atomic<int> gFd{-1};
// The version written into each record, fixed at installation.
char gVersion[256];
std::mutex gInstallMu;

void writeRecordHead(int fd, const char* name) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  pd::writeSignalSafe(fd, "t=");
  pd::writeSignalSafeNumber(fd, KestuMobStatExceptionHandler::stampMs(now.tv_sec, now.tv_nsec));
  pd::writeSignalSafe(fd, "\ny=");
  pd::writeSignalSafe(fd, name);
  pd::writeSignalSafe(fd, "\nv=");
  pd::writeSignalSafe(fd, gVersion);
  pd::writeSignalSafe(fd, "\n\n");
}

void endRecord(int fd) {
  const char end = '\0';
  (void)!write(fd, &end, 1);
  fsync(fd);
}

void signalHandler(int signal) {
  if (gCrashCount.fetch_add(1) + 1 > 10) return;
  const int fd = gFd.load();
  if (fd >= 0) {
    writeRecordHead(fd, kSignalName);
    pd::writeSignalSafe(fd, kHead);
    pd::writeSignalSafe(fd, "*** Terminating app due to uncaught exception '(null)', reason: '(null)'\n\n");
    pd::writeSignalSafe(fd, "详细错误信息:\n ( \n");
    pd::writeBacktraceSignalSafe(fd);
    pd::writeSignalSafe(fd, ") \n");
    endRecord(fd);
  }
  pd::resetSignalHandlers();
  raise(signal);
}

void exceptionHandler(const pd::UncaughtException& exception) {
  if (gCrashCount.fetch_add(1) + 1 > 10) return;
  pd::resetSignalHandlers();
  const int fd = gFd.load();
  if (fd < 0) return;
  const std::string text =
      KestuMobStatExceptionHandler::crashText(&exception.name, &exception.reason, exception.callStackSymbols);
  // A NUL ends a record; none may stand inside one.
  std::string name = exception.name, body = text;
  for (std::string* s : {&name, &body})
    for (char& c : *s)
      if (c == '\0' || (s == &name && c == '\n')) c = ' ';
  writeRecordHead(fd, name.c_str());
  pd::writeSignalSafe(fd, body.c_str());
  endRecord(fd);
}

}  // namespace

long KestuMobStatExceptionHandler::stampMs(long seconds, long nanoseconds) {
  return seconds * 1000 + (nanoseconds + 500000) / 1000000;
}

std::string KestuMobStatExceptionHandler::recordPath() {
  return pf::Sandbox::libraryPath() + "/KestuMobStatCrashRecords";
}

std::string KestuMobStatExceptionHandler::crashText(const std::string* name, const std::string* reason,
                                                    const std::vector<std::string>& callStack) {
  std::string trace;
  for (const auto& line : callStack.empty() ? pd::callStackSymbols(1) : callStack) trace += line + "\n";
  return std::string(kHead) + "*** Terminating app due to uncaught exception '" + (name ? *name : "(null)") +
         "', reason: '" + (reason ? *reason : "(null)") + "'\n\n详细错误信息:\n ( \n" + trace + ") \n";
}

void KestuMobStatExceptionHandler::registerUncaughtExceptionHandler(const std::string& version) {
  std::lock_guard lock(gInstallMu);
  std::string clean = pf::text::sanitizeUtf8(version).substr(0, sizeof(gVersion) - 1);
  for (char& c : clean)
    if (c == '\n' || c == '\0') c = ' ';
  std::memcpy(gVersion, clean.c_str(), clean.size() + 1);
  if (gFd.load() < 0) {
    const int fd = open(recordPath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    gFd.store(fd);
  }
  pd::setUncaughtExceptionHandler(exceptionHandler);
  pd::installSignalHandlers(signalHandler);
}

void KestuMobStatExceptionHandler::unregisterUncaughtExceptionHandler() {
  std::lock_guard lock(gInstallMu);
  pd::setUncaughtExceptionHandler(nullptr);
  pd::resetSignalHandlers();
  const int fd = gFd.exchange(-1);
  if (fd >= 0) close(fd);
}

std::vector<pf::Value> KestuMobStatExceptionHandler::parseRecords(const std::string& text) {
  std::vector<pf::Value> records;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\0', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view record(text.data() + at, end - at);
    at = end + 1;
    const size_t split = record.find("\n\n");
    if (split == std::string_view::npos) continue;
    pf::Value fields = pf::Value::dictionary();
    std::string_view head = record.substr(0, split);
    while (!head.empty()) {
      const size_t nl = std::min(head.find('\n'), head.size());
      const std::string_view line = head.substr(0, nl);
      head.remove_prefix(std::min(nl + 1, head.size()));
      if (line.size() >= 2 && line[1] == '=') fields.set(std::string(1, line[0]), std::string(line.substr(2)));
    }
    const std::string crash = pf::text::sanitizeUtf8(record.substr(split + 2));
    const std::string stamp = fields["t"].stringValue();
    if (crash.empty() || stamp.empty() || stamp.size() > 15 ||
        stamp.find_first_not_of("0123456789") != std::string::npos)
      continue;
    records.push_back(pf::Value::dict({{"t", static_cast<double>(std::stoll(stamp))},
                                       {"c", crash},
                                       {"y", pf::text::sanitizeUtf8(fields["y"].stringValue())},
                                       {"v", pf::text::sanitizeUtf8(fields["v"].stringValue())}}));
  }
  return records;
}
