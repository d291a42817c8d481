/*
 * Writes log entries to the console and, from INFO up, to a trace file shared by the whole
 * process. The file and its path sit in one slot behind a mutex: start fills it, log_as_fromTag
 * appends to it and stop empties it. The other logging calls all end in log_as_fromTag. Until
 * start has opened a file, entries reach the console alone.
 */
#include "app/core/util/log_helper.h"

#include <cxxabi.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <vector>

#include "app/core/util/strings.h"
#include "platform/foundation/console.h"
#include "platform/foundation/files.h"
#include "platform/foundation/sandbox.h"

using platform::foundation::FileHandle;
using platform::foundation::FileManager;

namespace {
struct Slot {
  std::mutex mu;
  std::unique_ptr<FileHandle> file;
  std::string path;
};
Slot& slot() {
  // Never destroyed, so code that logs while static objects are being torn down still finds a
  // valid mutex.
  static Slot* s = new Slot;
  return *s;
}
}  // namespace

std::map<unsigned, std::string> LogHelper::logLevelDisplayNames() {
  return {{kVerbose, "VERBOSE"}, {kInfo, "INFO"}, {kWarning, "WARNING"}, {kError, "ERROR"}};
}

std::string LogHelper::logFolder() {
  std::string folder = platform::foundation::Sandbox::documentsPath() + "/Log";
  if (!FileManager::isDirectory(folder) && !FileManager::createDirectory(folder)) return "";
  return folder;
}

void LogHelper::start() {
  Slot& s = slot();
  std::lock_guard lock(s.mu);
  // A failed start leaves the file null, so a later call tries again.
  if (s.file) return;
  std::string folder = logFolder();
  if (folder.empty()) {
    // Goes straight to the console: log_as_fromTag would lock the mutex already held here and
    // block for ever. The flag limits the warning to one per process.
    static std::atomic<bool> warned{false};
    if (!warned.exchange(true))
      platform::foundation::Console::log("No trace log: " + platform::foundation::Sandbox::documentsPath() +
                                         "/Log is not a folder that can be made or used");
    return;
  }
  // Runs before this launch's file is made, so that file is not counted among the 4 kept and
  // cannot be deleted.
  shrinkLogFolder(folder);
  std::string path = folder + "/trace-" + DateHelper::getDateStringForFileName() + ".log";
  // The trace is uploaded and may hold personal data: the owner's alone.
  if (!FileManager::fileExists(path)) FileHandle::createForWriting(path, 0600);
  ::chmod(path.c_str(), 0600);
  s.file = FileHandle::openForWriting(path);
  // The path is set only beside an open file, so currentLogPath stays "" after a failure.
  if (s.file) s.path = path;
}

void LogHelper::shrinkLogFolder(const std::string& folder) {
  struct Entry {
    std::string path;
    double mtime;
  };
  std::vector<Entry> traces;
  for (const auto& name : FileManager::contentsOfDirectory(folder)) {
    if (!name.starts_with("trace-")) continue;
    std::string path = folder + "/" + name;
    // A file without a readable date counts as the oldest and goes first.
    traces.push_back({path, FileManager::modificationDate(path).value_or(0)});
  }
  if (traces.size() < 4) return;
  std::stable_sort(traces.begin(), traces.end(),
                   [](const Entry& a, const Entry& b) { return a.mtime < b.mtime; });
  // With 6 traces, i takes 0 and 1 and the two oldest go; with 4 nothing is removed.
  for (size_t i = 0; i + 4 < traces.size(); ++i) FileManager::removeItem(traces[i].path);
}

void LogHelper::log_as_fromTag(std::string_view message, unsigned level, std::string_view tag) {
  // Tests for a missing text, not an empty one: "" has a non-null pointer and still writes an
  // entry.
  if (message.data() == nullptr) return;
  auto names = logLevelDisplayNames();
  // A level without a name appears as its number, so 7 gives "[7]".
  auto name = names.count(level) ? names[level] : std::to_string(level);
  // Put together before the lock is taken, so other threads wait only for the append.
  std::string line = "[" + DateHelper::getDateString() + "][" + name + "][" + std::string(tag) +
                     "]" + std::string(message) + "\n";
  platform::foundation::Console::log(message);
  if (level == kVerbose) return;
  Slot& s = slot();
  std::lock_guard lock(s.mu);
  if (s.file) s.file->appendData(line);
}

void LogHelper::log(const char* format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  va_list copy;
  // The measuring pass uses up its argument list, so it works on a copy and leaves `args` for the
  // real pass.
  va_copy(copy, args);
  int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string message;
  if (n > 0) {
    // One byte more for the terminating zero that vsnprintf writes, cut off again below. "%d" with
    // 42 measures 2, needs 3 and ends as 2.
    message.resize(static_cast<size_t>(n) + 1);
    vsnprintf(message.data(), message.size(), format, args);
    message.resize(static_cast<size_t>(n));
  }
  va_end(args);
  log_as_fromTag(message, kInfo, "NULL");
}

std::string LogHelper::className(const std::type_info& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = (status == 0 && name) ? name : type.name();
  // The demangler allocates the name with malloc, so it is released with free, which accepts null
  // after a failure.
  std::free(name);
  return out;
}

std::string LogHelper::currentLogPath() {
  Slot& s = slot();
  std::lock_guard lock(s.mu);
  return s.path;
}

void LogHelper::stop() {
  Slot& s = slot();
  std::lock_guard lock(s.mu);
  s.file.reset();
  s.path.clear();
}
