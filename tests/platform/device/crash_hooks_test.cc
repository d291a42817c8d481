#include "platform/device/crash_hooks.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace platform::device {

// Outside the anonymous namespace, so that backtraces can name them.
[[gnu::noinline]] void raiseFromHere(int signal) { ::raise(signal); }
[[gnu::noinline]] void throwPlatformException() {
  throw Exception("NSInvalidArgumentException",
                  "*** -[__NSArrayM insertObject:atIndex:]: object cannot be nil",
                  {{"UncaughtExceptionHandlerSignalKey", "11"}});
}
[[gnu::noinline]] std::vector<std::string> stackFromHere() { return callStackSymbols(); }
// An exception leaving this frame goes straight to std::terminate.
[[gnu::noinline]] void runNoexcept(const std::function<void()>& fn) noexcept { fn(); }

namespace {

struct ChildResult {
  int status = 0;
  std::string output;  // what the child wrote to the pipe
};

// Runs `body` in a forked child that gets the write end of a pipe, and
// collects what it wrote and how it ended.
ChildResult runInChild(const std::function<void(int fd)>& body) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    body(fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildResult result;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) result.output.append(buf, size_t(n));
  ::close(fds[0]);
  ::waitpid(pid, &result.status, 0);
  return result;
}

void writeText(int fd, const std::string& text) { writeSignalSafe(fd, text.c_str()); }

TEST(SignalReporterTest, EachSignalIsReportedAndEndsTheProcess) {
  for (int signal : kCrashSignals) {
    SCOPED_TRACE(signalName(signal));
    ChildResult r = runInChild([signal](int fd) {
      installSignalReporter(fd);
      raiseFromHere(signal);
      writeSignalSafe(fd, "survived\n");
    });
    ASSERT_TRUE(WIFSIGNALED(r.status));
    EXPECT_EQ(WTERMSIG(r.status), signal);
    std::string head = "Signal " + std::to_string(signal) + " (" + signalName(signal) +
                       ") was raised.\n";
    EXPECT_EQ(r.output.substr(0, head.size()), head);
    EXPECT_EQ(r.output.find("survived"), std::string::npos);
    // A backtrace follows, naming the frame that raised.
    EXPECT_NE(r.output.find("raiseFromHere"), std::string::npos) << r.output;
  }
}

TEST(SignalReporterTest, RealBrokenPipe) {
  ChildResult r = runInChild([](int fd) {
    installSignalReporter(fd);
    int p[2];
    if (::pipe(p) != 0) return;
    ::close(p[0]);
    char c = 'x';
    (void)!::write(p[1], &c, 1);
  });
  ASSERT_TRUE(WIFSIGNALED(r.status));
  EXPECT_EQ(WTERMSIG(r.status), SIGPIPE);
  EXPECT_EQ(r.output.rfind("Signal 13 (SIGPIPE) was raised.\n", 0), 0u) << r.output;
}

int g_fd = -1;
void ownHandler(int signal) {
  writeSignalSafe(g_fd, "own ");
  writeSignalSafeNumber(g_fd, signal);
  writeSignalSafe(g_fd, " ");
  writeSignalSafeNumber(g_fd, -2147483647L - 1);
  ::_exit(42);
}

TEST(SignalHandlersTest, InstallAndReset) {
  ChildResult r = runInChild([](int fd) {
    g_fd = fd;
    if (!installSignalHandlers(ownHandler)) ::_exit(1);
    ::raise(SIGILL);
  });
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(WEXITSTATUS(r.status), 42);
  EXPECT_EQ(r.output, "own 4 -2147483648");

  r = runInChild([](int fd) {
    g_fd = fd;
    installSignalHandlers(ownHandler);
    resetSignalHandlers();
    ::raise(SIGBUS);
  });
  ASSERT_TRUE(WIFSIGNALED(r.status));
  EXPECT_EQ(WTERMSIG(r.status), SIGBUS);
  EXPECT_EQ(r.output, "");
}

std::string describeForPipe(const UncaughtException& e) {
  std::string text = "name=" + e.name + "\nreason=" + e.reason + "\n";
  for (const auto& [k, v] : e.userInfo) text += "info " + k + "=" + v + "\n";
  for (const auto& frame : e.callStackSymbols) text += "frame " + frame + "\n";
  return text;
}

struct Thrower {
  const char* label;
  std::function<void()> fn;
  std::string name;
  std::string reason;
};

TEST(UncaughtExceptionTest, HandlerHearsOnceThenTheProcessAborts) {
  const Thrower throwers[] = {
      {"platform exception", [] { throwPlatformException(); }, "NSInvalidArgumentException",
       "*** -[__NSArrayM insertObject:atIndex:]: object cannot be nil"},
      {"standard exception", [] { throw std::out_of_range("index 5 beyond 3"); },
       "std::out_of_range", "index 5 beyond 3"},
      {"not an exception", [] { throw 42; }, "int", ""},
      {"from another thread",
       [] { std::thread([] { throw std::runtime_error("worker failed"); }).join(); },
       "std::runtime_error", "worker failed"},
  };
  for (const auto& t : throwers) {
    SCOPED_TRACE(t.label);
    ChildResult r = runInChild([&](int fd) {
      setUncaughtExceptionHandler([fd](const UncaughtException& e) {
        writeText(fd, describeForPipe(e));
      });
      runNoexcept(t.fn);
    });
    ASSERT_TRUE(WIFSIGNALED(r.status));
    EXPECT_EQ(WTERMSIG(r.status), SIGABRT);
    EXPECT_EQ(r.output.rfind("name=" + t.name + "\nreason=" + t.reason + "\n", 0), 0u)
        << r.output;
    EXPECT_NE(r.output.find("frame "), std::string::npos);
  }
}

TEST(UncaughtExceptionTest, PlatformExceptionKeepsItsStackAndInfo) {
  ChildResult r = runInChild([](int fd) {
    setUncaughtExceptionHandler([fd](const UncaughtException& e) {
      writeText(fd, describeForPipe(e));
    });
    runNoexcept(throwPlatformException);
  });
  EXPECT_NE(r.output.find("info UncaughtExceptionHandlerSignalKey=11\n"), std::string::npos);
  // The stack of the exception starts where it was made, demangled.
  size_t first = r.output.find("frame ");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(r.output.find("throwPlatformException()", first), std::string::npos) << r.output;
}

TEST(UncaughtExceptionTest, RemovedHandlerHearsNothing) {
  ChildResult r = runInChild([](int fd) {
    setUncaughtExceptionHandler([fd](const UncaughtException&) { writeText(fd, "heard"); });
    EXPECT_TRUE(uncaughtExceptionHandler());
    setUncaughtExceptionHandler(nullptr);
    if (uncaughtExceptionHandler()) ::_exit(3);
    runNoexcept([] { throw std::runtime_error("x"); });
  });
  ASSERT_TRUE(WIFSIGNALED(r.status));
  EXPECT_EQ(WTERMSIG(r.status), SIGABRT);
  EXPECT_EQ(r.output, "");
}

TEST(CallStackTest, NamesTheCallers) {
  auto frames = stackFromHere();
  ASSERT_FALSE(frames.empty());
  EXPECT_NE(frames[0].find("platform::device::stackFromHere[abi:cxx11]()"), std::string::npos)
      << frames[0];
  UncaughtException e = describeException(std::make_exception_ptr(std::logic_error("bad")));
  EXPECT_EQ(e.name, "std::logic_error");
  EXPECT_EQ(e.reason, "bad");
  e = describeException(nullptr);
  EXPECT_EQ(e.name, "std::terminate");
}

}  // namespace
}  // namespace platform::device
