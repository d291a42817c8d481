/*
 * Formats log lines with time, process name, process id and thread id, and sends each to a
 * replaceable sink or to standard error. logf and logv build the message and end in log, which
 * does the output under one mutex shared with the sink and the name. ConsoleCapture swaps in a
 * sink that collects lines and puts the former one back when destroyed.
 */
#include "platform/foundation/console.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "platform/foundation/clock.h"
#include "platform/foundation/text.h"

namespace platform::foundation {

namespace {

struct ConsoleState {
  std::mutex mu;
  Console::Sink sink;
  std::string name = "fernquill";
};

ConsoleState& state() {
  // Never destroyed: threads may log while the process exits.
  static ConsoleState* s = new ConsoleState();
  return *s;
}

void writeStderr(const std::string& line) {
  std::string out = line + "\n";
  size_t off = 0;
  // write may take only part of the line, so the loop resumes at off; an error drops the rest.
  while (off < out.size()) {
    ssize_t n = ::write(STDERR_FILENO, out.data() + off, out.size() - off);
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
}

}  // namespace

void Console::log(std::string_view message) {
  // The stamp follows the current clock, so a manual clock shows in the log. It is taken before
  // the lock, so lines from several threads may appear slightly out of time order.
  std::string stamp = text::formatDate(nowEpochSeconds(), "yyyy-MM-dd HH:mm:ss.SSS");
  long tid = static_cast<long>(::syscall(SYS_gettid));
  ConsoleState& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  std::string line = stamp + " " + s.name + "[" + std::to_string(::getpid()) + ":" +
                     std::to_string(tid) + "] " + std::string(message);
  // The sink runs with the mutex held, so lines reach it one at a time. It must not call log,
  // setSink or setProcessName, which would lock the same mutex again.
  if (s.sink) s.sink(line);
  else writeStderr(line);
}

void Console::logv(const char* format, va_list args) {
  va_list copy;
  // The measuring pass uses up its argument list, and the second pass needs a fresh one.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) {
    log(format);
    return;
  }
  // vsnprintf also writes a terminating zero: "hello" needs 6 bytes, and the resize below cuts the
  // string back to 5.
  std::string buf(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(buf.data(), buf.size(), format, args);
  buf.resize(static_cast<size_t>(n));
  log(buf);
}

void Console::logf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logv(format, args);
  va_end(args);
}

Console::Sink Console::setSink(Sink sink) {
  ConsoleState& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  Sink old = std::move(s.sink);
  s.sink = std::move(sink);
  return old;
}

void Console::setProcessName(const std::string& name) {
  ConsoleState& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  s.name = name;
}

struct ConsoleCapture::State {
  mutable std::mutex mu;
  std::vector<std::string> lines;
};

ConsoleCapture::ConsoleCapture() : state_(std::make_shared<State>()) {
  std::shared_ptr<State> st = state_;
  // The sink shares ownership of the state, so it does not depend on the ConsoleCapture object's
  // own lifetime.
  previous_ = Console::setSink([st](const std::string& line) {
    std::lock_guard<std::mutex> lock(st->mu);
    st->lines.push_back(line);
  });
}

// Nested captures must end in reverse order of creation, because each puts back the sink it found.
ConsoleCapture::~ConsoleCapture() { Console::setSink(std::move(previous_)); }

std::vector<std::string> ConsoleCapture::lines() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->lines;
}

std::vector<std::string> ConsoleCapture::messages() const {
  std::vector<std::string> out;
  for (const std::string& line : lines()) {
    // Cuts at the first "] ", the end of the prefix: "... fernquill[12:34] a] b" gives "a] b".
    size_t at = line.find("] ");
    out.push_back(at == std::string::npos ? line : line.substr(at + 2));
  }
  return out;
}

bool ConsoleCapture::contains(std::string_view part) const {
  for (const std::string& m : messages()) {
    if (m.find(part) != std::string::npos) return true;
  }
  return false;
}

void ConsoleCapture::clear() {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->lines.clear();
}

}  // namespace platform::foundation
