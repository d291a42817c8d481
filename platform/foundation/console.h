// The system console: one timestamped line per message, to standard error,
// as the platform's console log writes it. Tests capture the lines instead.
#pragma once

#include <cstdarg>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {

class Console {
 public:
  // Receives each finished line (without the line break).
  using Sink = std::function<void(const std::string& line)>;

  // Writes "yyyy-MM-dd HH:mm:ss.SSS fernquill[pid:tid] message" (local time
  // from the platform clock) to the sink. Any thread; lines never interleave.
  static void log(std::string_view message);
  // printf-style form of log.
  static void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static void logv(const char* format, va_list args);

  // Installs a sink and answers the one it replaces; an empty sink restores
  // standard error. The sink runs under the console's lock: it must not log.
  static Sink setSink(Sink sink);
  // The name written before "[pid:tid]" (default "fernquill").
  static void setProcessName(const std::string& name);
};

// Captures console lines for as long as it lives, then restores the sink
// that was installed before. Thread-safe reading.
class ConsoleCapture {
 public:
  ConsoleCapture();
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  // Whole lines as written, timestamp included.
  std::vector<std::string> lines() const;
  // The message parts only (after "] ").
  std::vector<std::string> messages() const;
  // True when some message contains `part`.
  bool contains(std::string_view part) const;
  void clear();

 private:
  struct State;
  std::shared_ptr<State> state_;
  Console::Sink previous_;
};

}  // namespace platform::foundation
