#include "platform/foundation/run_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/foundation/clock.h"

using namespace platform::foundation;

namespace {

class RunLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<ManualClock>();
    setCurrentClock(clock_);
  }
  void TearDown() override {
    RunLoop::main().reset();
    setCurrentClock(nullptr);
  }
  RunLoop& loop() { return RunLoop::main(); }
  std::shared_ptr<ManualClock> clock_;
};

TEST_F(RunLoopTest, PostedTasksRunInOrderOnMain) {
  std::vector<int> order;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) loop().post([&order, i] { order.push_back(i); });
  });
  worker.join();
  loop().post([&] { order.push_back(3); });
  EXPECT_EQ(loop().runUntilIdle(), 4u);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(RunLoopTest, TimersFireByTheManualClockInDueOrder) {
  std::vector<std::string> fired;
  auto a = loop().scheduleTimer(0.5, false, [&](Timer&) { fired.push_back("a"); });
  auto b = loop().scheduleTimer(0.2, true, [&](Timer&) { fired.push_back("b"); });
  loop().runUntilIdle();
  EXPECT_TRUE(fired.empty());
  clock_->advanceMs(199);
  loop().runUntilIdle();
  EXPECT_TRUE(fired.empty());
  loop().runFor(401);  // to 600 ms: b at 200, 400, a at 500, b at 600
  EXPECT_EQ(fired, (std::vector<std::string>{"b", "b", "a", "b"}));
  EXPECT_FALSE(a->isValid());
  EXPECT_TRUE(b->isValid());
  b->invalidate();
  loop().runFor(1000);
  EXPECT_EQ(fired.size(), 4u);
}

TEST_F(RunLoopTest, RepeatingTimerSkipsMissedFires) {
  int count = 0;
  auto t = loop().scheduleTimer(0.1, true, [&](Timer&) { ++count; });
  clock_->advanceMs(350);
  loop().runUntilIdle();
  EXPECT_EQ(count, 1);
  clock_->advanceMs(50);  // next due at 400
  loop().runUntilIdle();
  EXPECT_EQ(count, 2);
  t->invalidate();
}

TEST_F(RunLoopTest, CancelPerformsByTarget) {
  int mine = 0, other = 0;
  int targetA = 0, targetB = 0;
  loop().performAfterDelay(1, [&] { ++mine; }, &targetA);
  loop().performAfterDelay(1, [&] { ++mine; }, &targetA);
  loop().performAfterDelay(1, [&] { ++other; }, &targetB);
  loop().cancelPerforms(&targetA);
  loop().runFor(2000);
  EXPECT_EQ(mine, 0);
  EXPECT_EQ(other, 1);
}

TEST_F(RunLoopTest, InvalidateFromInsideCallbackStopsRepeats) {
  int count = 0;
  loop().scheduleTimer(0.01, true, [&](Timer& t) {
    if (++count == 3) t.invalidate();
  });
  loop().runFor(1000);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(loop().pendingCount(), 0u);
}

TEST_F(RunLoopTest, RunUntilWaitsForOtherThreadsInRealTime) {
  std::atomic<bool> done{false};
  std::thread worker([&] { loop().post([&] { done = true; }); });
  EXPECT_TRUE(loop().runUntil([&] { return done.load(); }, 5000));
  worker.join();
  EXPECT_FALSE(loop().runUntil([] { return false; }, 20));
}

TEST_F(RunLoopTest, PostAndWaitFromWorker) {
  int value = 0;
  std::thread worker([&] { loop().postAndWait([&] { value = 42; }); });
  EXPECT_TRUE(loop().runUntil([&] { return value == 42; }));
  worker.join();
}

TEST_F(RunLoopTest, DisplayLinkFiresPerFrameInterval) {
  int frames = 0;
  DisplayLink link([&](DisplayLink&) { ++frames; });
  link.setFrameInterval(2);
  link.addToRunLoop();
  loop().runFor(1000);
  EXPECT_NEAR(frames, 30, 1);
  link.setPaused(true);
  loop().runFor(1000);
  EXPECT_NEAR(frames, 30, 1);
  link.step();
  EXPECT_NEAR(frames, 31, 1);
}

TEST(RunLoopRealClock, RunForWaitsRealTime) {
  setCurrentClock(nullptr);
  int fired = 0;
  RunLoop::main().scheduleTimer(0.02, false, [&](Timer&) { ++fired; });
  auto start = monotonicMs();
  RunLoop::main().runFor(60);
  EXPECT_EQ(fired, 1);
  EXPECT_GE(monotonicMs() - start, 60);
}

}  // namespace

namespace {

// A toolkit's event loop in miniature: it sleeps on a condition of its own
// and counts how it was woken.
class RecordingWaiter : public RunLoopWaiter {
 public:
  void wait(int64_t timeoutMs, int descriptor) override {
    std::unique_lock<std::mutex> lock(mu_);
    ++waits;
    descriptors.push_back(descriptor);
    timeouts.push_back(timeoutMs);
    if (timeoutMs < 0) sleepingUnbounded = true;
    auto woken = [&] { return wakeups_ > seen_; };
    if (timeoutMs < 0) cv_.wait(lock, woken);
    else cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), woken);
    seen_ = wakeups_;
  }
  void wake() override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      ++wakeups_;
    }
    cv_.notify_all();
  }
  int waits = 0;  // main thread only
  std::vector<int64_t> timeouts;
  std::vector<int> descriptors;
  std::atomic<bool> sleepingUnbounded{false};

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  uint64_t wakeups_ = 0, seen_ = 0;
};

TEST(RunLoopWaiterTest, TheLoopSleepsInTheWaiterWhichPostsFromOtherThreadsWake) {
  RecordingWaiter waiter;
  RunLoop& loop = RunLoop::main();
  loop.setWaiter(&waiter);
  // A timer bounds the sleep: the waiter is asked for no longer than its due time.
  bool fired = false;
  auto timer = loop.scheduleTimer(0.05, false, [&](Timer&) { fired = true; });
  loop.runFor(80);
  EXPECT_TRUE(fired);
  ASSERT_FALSE(waiter.timeouts.empty());
  for (int64_t t : waiter.timeouts) {
    EXPECT_GE(t, 0);
    EXPECT_LE(t, 80);
  }
  // With nothing due, run() sleeps without a limit until a post arrives.
  int before = waiter.waits;
  std::atomic<bool> ran{false};
  std::thread worker([&] {
    while (!waiter.sleepingUnbounded) std::this_thread::yield();
    loop.post([&] {
      ran = true;
      RunLoop::main().stop();
    });
  });
  loop.run();
  worker.join();
  EXPECT_TRUE(ran);
  EXPECT_GT(waiter.waits, before);
  EXPECT_EQ(-1, waiter.timeouts.back());
  loop.setWaiter(nullptr);
  EXPECT_EQ(nullptr, loop.waiter());
  loop.reset();
}

}  // namespace

namespace {

int64_t steadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A source on a pipe: readable when another thread writes a byte; perform
// reads what came.
class PipeSource : public RunLoopSource {
 public:
  PipeSource() {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      readFd = fds[0];
      writeFd = fds[1];
    }
  }
  ~PipeSource() override {
    ::close(readFd);
    ::close(writeFd);
  }
  bool isActive() const override { return active; }
  int descriptor() const override { return readFd; }
  int64_t deadlineSteadyMs() const override { return deadline; }
  void perform() override {
    ++performs;
    char c;
    while (::read(readFd, &c, 1) == 1) ++bytes;
    if (deadline >= 0 && steadyNowMs() >= deadline) {
      deadlineMet = true;
      deadline = -1;
    }
  }
  void send() { (void)!::write(writeFd, "x", 1); }
  int readFd = -1, writeFd = -1;
  bool active = true;
  int64_t deadline = -1;
  int performs = 0, bytes = 0;
  bool deadlineMet = false;
};

class RunLoopSourceTest : public RunLoopTest {
 protected:
  void TearDown() override {
    loop().setSource(nullptr);
    RunLoopTest::TearDown();
  }
};

// The loop sleeps on the descriptor of an active source, beside posts and
// timers: a byte written by another thread wakes it (nothing else would
// before the 5 s limit), and the source is performed before any task runs.
TEST_F(RunLoopSourceTest, AnActiveSourceWakesTheLoopAndIsPerformedWhenReadable) {
  PipeSource source;
  loop().setSource(&source);
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    std::thread writer([&] { source.send(); });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(loop().runUntil([&] { return source.bytes == round; }, 5000));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
    writer.join();
  }
  // Performed whenever the loop runs its tasks; an inactive one not at all,
  // nor read.
  int before = source.performs;
  loop().runUntilIdle();
  EXPECT_EQ(before + 1, source.performs);
  source.active = false;
  source.send();
  loop().runUntilIdle();
  loop().runFor(10);
  EXPECT_EQ(before + 1, source.performs);
  EXPECT_EQ(3, source.bytes);
}

// The source's deadline is kept in real time while the platform clock
// stands still, and a post still wakes a loop sleeping on the descriptor.
TEST_F(RunLoopSourceTest, TheDeadlineIsRealTimeAndPostsStillWake) {
  PipeSource source;
  loop().setSource(&source);
  source.deadline = steadyNowMs() + 30;
  EXPECT_TRUE(loop().runUntil([&] { return source.deadlineMet; }, 5000));
  EXPECT_EQ(0, source.bytes);
  bool ran = false;
  std::thread poster([&] { loop().post([&] { ran = true; }); });
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(loop().runUntil([&] { return ran; }, 5000));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
  poster.join();
}

// runSourceUntil serves the source only: a task posted meanwhile waits for
// the run loop.
TEST_F(RunLoopSourceTest, RunSourceUntilRunsNoTask) {
  PipeSource source;
  loop().setSource(&source);
  bool ran = false;
  loop().post([&] { ran = true; });
  std::thread writer([&] { source.send(); });
  EXPECT_TRUE(loop().runSourceUntil([&] { return source.bytes == 1; }, 5000));
  writer.join();
  EXPECT_FALSE(ran);
  loop().runUntilIdle();
  EXPECT_TRUE(ran);
}

// A waiter sleeps on the active source's descriptor too; without an
// active source it is given none.
TEST_F(RunLoopSourceTest, AWaiterIsGivenTheDescriptorOfAnActiveSource) {
  RecordingWaiter waiter;
  PipeSource source;
  loop().setWaiter(&waiter);
  loop().setSource(&source);
  source.deadline = steadyNowMs() + 20;
  loop().runUntil([&] { return source.deadlineMet; }, 5000);
  ASSERT_FALSE(waiter.descriptors.empty());
  EXPECT_EQ(source.readFd, waiter.descriptors.back());
  source.active = false;
  loop().runUntil([] { return false; }, 20);
  EXPECT_EQ(-1, waiter.descriptors.back());
  loop().setWaiter(nullptr);
}

}  // namespace
