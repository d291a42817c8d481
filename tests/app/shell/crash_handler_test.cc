/*
 * Checks what a crash leaves in the log and how the process ends. The crash happens in the child
 * that the death test forks; the child writes to the log whose path the fixture noted beforehand,
 * and the parent then reads that file and counts its entries. The log must therefore be running
 * before the death-test statement starts.
 */
#include "app/shell/uncaught_exception_handler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>

#include "app/core/util/log_helper.h"
#include "platform/foundation/files.h"
#include "platform/foundation/run_loop.h"

namespace {

namespace pf = platform::foundation;

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class CrashHandlerDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fast style forks and runs the statement straight away, so child and parent share the log
    // path set below; the threadsafe style would start the program again and repeat this setup.
    GTEST_FLAG_SET(death_test_style, "fast");
    LogHelper::stop();
    LogHelper::start();
    path_ = LogHelper::currentLogPath();
    ASSERT_FALSE(path_.empty());
  }
  void TearDown() override { UncaughtExceptionHandler::uninstall(); }
  std::string log() const { return pf::FileManager::contentsAtPath(path_).value_or(""); }
  std::string path_;
};

TEST_F(CrashHandlerDeathTest, SegmentationFaultWritesOneEntryAndEndsBySignal11) {
  EXPECT_EXIT(
      {
        UncaughtExceptionHandler::installUncaughtExceptionHandler();
        UncaughtExceptionHandler::installSignalHandler();
        std::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "Signal 11 was raised");
  std::string text = log();
  EXPECT_EQ(count(text, "[ERROR][UncaughtExceptionHandler]Crash**************************\r\n\r\nSignal 11 was raised.\n"
                        "App : fernquill 1.0.0(1)\nDevice : "),
            1u)
      << text;
  EXPECT_EQ(count(text, "[ERROR]"), 1u) << text;
  EXPECT_NE(text.find("\nOS Version : "), std::string::npos);
}

TEST_F(CrashHandlerDeathTest, UncaughtExceptionAtTheTopOfTheRunLoopWritesOneEntry) {
  EXPECT_EXIT(
      {
        UncaughtExceptionHandler::installUncaughtExceptionHandler();
        UncaughtExceptionHandler::installSignalHandler();
        // As at the top of main: nothing catches what the run loop lets through.
        [&]() noexcept {
          // The exception passes out of runUntilIdle and meets the noexcept lambda, where the
          // language calls std::terminate; hence the SIGABRT expected below.
          pf::RunLoop::main().post([] { throw std::runtime_error("boom in a task"); });
          pf::RunLoop::main().runUntilIdle();
        }();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  std::string text = log();
  EXPECT_EQ(count(text, "[ERROR][NULL]Crash**************************\r\nstd::runtime_error\r\nboom in a task\r\n"), 1u)
      << text;
  // The abort that ends the process is not a second crash.
  EXPECT_EQ(count(text, "[ERROR]"), 1u) << text;
}

TEST(CrashHandlerTest, SignalReasonDescribesTheApplication) {
  std::string reason = UncaughtExceptionHandler::signalReason(6);
  // A reverse search from position 0 can match only at the start, so this is a prefix test; what
  // follows the device label is left open.
  EXPECT_EQ(reason.rfind("Signal 6 was raised.\nApp : fernquill 1.0.0(1)\nDevice : ", 0), 0u) << reason;
  EXPECT_EQ(reason.back(), '\n');
}

}  // namespace
