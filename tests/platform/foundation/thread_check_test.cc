/*
 * Checks the debug assertions that tie code to the main thread or to one owning thread. The death
 * tests are built only without NDEBUG and expect a call from a worker to abort with a message. The
 * others move the main thread's identity and let several threads compete for an unbound checker.
 */
#include "platform/foundation/thread_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/foundation/run_loop.h"

using namespace platform::foundation;

namespace {

void mainOnly() { FQ_DCHECK_MAIN_THREAD(); }

struct Owned {
  ThreadChecker thread;
  void own() { FQ_DCHECK_ON_THREAD(thread); }
};

#ifndef NDEBUG

TEST(ThreadCheckDeathTest, MainThreadCheckAbortsOnAWorker) {
  // This style runs the test program afresh for the dying statement, which avoids forking a
  // process that may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  mainOnly();
  EXPECT_DEATH(std::thread([] { mainOnly(); }).join(),
               "thread check failed: mainOnly .*thread_check_test.cc:[0-9]+.* the main thread");
}

TEST(ThreadCheckDeathTest, ObjectCheckAbortsOffItsThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Owned o;
  o.own();  // binds to the test thread
  EXPECT_DEATH(std::thread([&] { o.own(); }).join(), "thread check failed: own .*its own thread");
}

#endif

TEST(ThreadCheckTest, MainThreadFollowsBindToCurrentThread) {
  EXPECT_TRUE(RunLoop::isMainThread());
  std::atomic<bool> workerWasMain{false};
  std::thread([&] {
    RunLoop::main().bindToCurrentThread();
    mainOnly();
    workerWasMain = RunLoop::isMainThread();
  }).join();
  EXPECT_TRUE(workerWasMain);
  EXPECT_FALSE(RunLoop::isMainThread());
  // Without this, main would stay bound to a thread that has ended, and later tests would fail.
  RunLoop::main().bindToCurrentThread();
  EXPECT_TRUE(RunLoop::isMainThread());
}

TEST(ThreadCheckTest, UnboundCheckerBindsToOneOfRacingThreadsOnly) {
  for (int round = 0; round < 20; ++round) {
    ThreadChecker checker;
    std::atomic<int> valid{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
      threads.emplace_back([&] {
        if (checker.calledOnValidThread()) ++valid;
        // The winner stays valid; the others stay refused.
        if (checker.calledOnValidThread() != checker.isCurrent()) valid += 100;
      });
    for (auto& t : threads) t.join();
    // One winner adds 1, and any inconsistent second answer adds 100, so exactly 1 proves both.
    EXPECT_EQ(valid.load(), 1);
    EXPECT_FALSE(checker.isCurrent());
    checker.detach();
    // Once detached, the checker binds to the next caller, here the test thread.
    EXPECT_TRUE(checker.calledOnValidThread());
    EXPECT_TRUE(checker.isCurrent());
  }
}

}  // namespace
