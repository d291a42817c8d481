/*
 * Tests the timer table and its thread, mostly in rounds that the test triggers after moving a
 * manual clock by 100 ms. SetTimer enters a timer and starts the thread if needed; a round calls
 * the due callbacks, which append their id to g_fired under a lock. A timer without a callback
 * takes another path, through CVMsg to an observer served by the main run loop. The thread ends
 * when no timer is left, so the fixture kills the timers and waits for that end before it changes
 * the clock or the round mode.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/inc/vi/vos/VTimer.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"

using namespace _kestu_vi;
namespace pf = platform::foundation;

namespace {

std::mutex g_firedLock;
std::vector<unsigned int> g_fired;  // ids, in firing order

void Record(unsigned int id, void*) {
  std::lock_guard<std::mutex> guard(g_firedLock);
  g_fired.push_back(id);
}

// Also wakes the main run loop, which the test pumps while it waits.
void RecordAndWake(unsigned int id, void* arg) {
  // Recorded before the post, so that the woken loop finds the id when it checks its condition
  // again.
  Record(id, arg);
  pf::RunLoop::main().post([] {});
}

// Hands out a copy, so that the caller can compare it without holding the lock.
std::vector<unsigned int> Fired() {
  std::lock_guard<std::mutex> guard(g_firedLock);
  return g_fired;
}

// Rounds driven by the test with a manual tick: one round per 100 ms.
class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A timer thread left from an earlier test has to be gone before the clock is replaced.
    ASSERT_TRUE(CVTimer::WaitThreadEnd(5000));
    clock_ = std::make_shared<pf::ManualClock>();
    pf::setCurrentClock(clock_);
    CVTimer::Init();
    CVTimer::SetManualRounds(true);
    std::lock_guard<std::mutex> guard(g_firedLock);
    g_fired.clear();
  }
  void TearDown() override {
    // Covers the ids the tests use. Killing an id that is not set just returns 0.
    for (unsigned int id = 1; id <= 60; ++id) CVTimer::KillTimer(id);
    CVTimer::KillTimer(1090);
    EXPECT_TRUE(CVTimer::WaitThreadEnd(5000));
    CVTimer::SetManualRounds(false);
    pf::setCurrentClock(nullptr);
  }
  // Advances the tick by 100 ms and runs one round, n times.
  void Rounds(int n) {
    for (int i = 0; i < n; ++i) {
      // The clock moves first, so the round sees the full 100 ms as elapsed.
      clock_->advanceMs(100);
      ASSERT_EQ(CVTimer::StepRounds(1), 1);
    }
  }
  std::shared_ptr<pf::ManualClock> clock_;
};

}  // namespace

TEST_F(TimerTest, OneShotFiresAtTheThirdRound) {
  EXPECT_EQ(CVTimer::SetTimer(0, Record, nullptr, 100, 0, 1), -1);
  // 250 ms is not reached at 100 or 200, so the timer fires in the round at 300.
  ASSERT_EQ(CVTimer::SetTimer(1, Record, nullptr, 250, 0, 1), 0);
  EXPECT_TRUE(CVTimer::IsThreadRunning());
  Rounds(2);
  EXPECT_TRUE(Fired().empty());
  clock_->advanceMs(100);
  CVTimer::StepRounds(1);
  EXPECT_EQ(Fired(), std::vector<unsigned int>{1});
  EXPECT_EQ(CVTimer::GetActiveCount(), 0);
  EXPECT_TRUE(CVTimer::WaitThreadEnd(5000));  // no timer left: the thread ends
  // A new timer starts it again.
  ASSERT_EQ(CVTimer::SetTimer(2, Record, nullptr, 100, 0, 1), 0);
  EXPECT_TRUE(CVTimer::IsThreadRunning());
  Rounds(1);
  EXPECT_EQ(Fired(), (std::vector<unsigned int>{1, 2}));
}

TEST_F(TimerTest, CountedRepeats) {
  // First after 1000 ms, then each 1000 ms, three times in all: 25 rounds reach 2500 ms and two
  // calls, and the round at 3000 ms brings the third and removes the timer.
  ASSERT_EQ(CVTimer::SetTimer(3, Record, nullptr, 1000, 1000, 3), 0);
  Rounds(25);
  EXPECT_EQ(Fired().size(), 2u);
  Rounds(5);
  EXPECT_EQ(Fired().size(), 3u);
  EXPECT_EQ(CVTimer::GetActiveCount(), 0);
}

TEST_F(TimerTest, SettingAnIdAgainReplacesIt) {
  ASSERT_EQ(CVTimer::SetTimer(4, Record, nullptr, 1000, 0, 1), 0);
  Rounds(5);
  // 500 ms have passed by now. If they still counted, the new 200 ms would be over in the next
  // round; instead it takes two.
  ASSERT_EQ(CVTimer::SetTimer(4, Record, nullptr, 200, 0, 1), 0);  // elapsed restarts
  EXPECT_EQ(CVTimer::GetActiveCount(), 1);
  Rounds(1);
  EXPECT_TRUE(Fired().empty());
  Rounds(1);
  EXPECT_EQ(Fired(), std::vector<unsigned int>{4});
}

TEST_F(TimerTest, FiftySlots) {
  for (unsigned int id = 1; id <= 50; ++id) ASSERT_EQ(CVTimer::SetTimer(id, Record, nullptr, 100000, 0, 1), 0);
  // A new id finds no free slot and gets -2. Once 17 is killed, the same call succeeds and the
  // count is 50 again.
  EXPECT_EQ(CVTimer::SetTimer(51, Record, nullptr, 100, 0, 1), -2);
  EXPECT_EQ(CVTimer::KillTimer(17), 1);
  EXPECT_EQ(CVTimer::KillTimer(17), 0);
  EXPECT_EQ(CVTimer::SetTimer(51, Record, nullptr, 100, 0, 1), 0);
  EXPECT_EQ(CVTimer::GetActiveCount(), 50);
}

namespace {
// -99 means the callback has not run, -100 that SetTimer did not finish within 3 seconds, and 0
// that it succeeded.
std::atomic<int> g_setFromOtherThread{-99};

// Calls SetTimer from another thread and waits for it: that only finishes
// when the callback does not hold the table lock.
void SetsFromAnotherThread(unsigned int, void*) {
  auto f = std::async(std::launch::async, [] { return CVTimer::SetTimer(6, Record, nullptr, 100000, 0, 1); });
  g_setFromOtherThread = f.wait_for(std::chrono::seconds(3)) == std::future_status::ready ? f.get() : -100;
}

void KillsFive(unsigned int id, void*) {
  Record(id, nullptr);
  CVTimer::KillTimer(5);
}
}  // namespace

TEST_F(TimerTest, CallbacksRunOutsideTheTableLock) {
  g_setFromOtherThread = -99;
  ASSERT_EQ(CVTimer::SetTimer(7, SetsFromAnotherThread, nullptr, 100, 0, 1), 0);
  Rounds(1);
  EXPECT_EQ(g_setFromOtherThread, 0);
}

TEST_F(TimerTest, KilledInTheSameRoundIsNotCalled) {
  // Both timers are due in the same round and 8 is called first, so 5 is killed after the round
  // has begun but before its own turn.
  ASSERT_EQ(CVTimer::SetTimer(8, KillsFive, nullptr, 100, 100, 0), 0);
  ASSERT_EQ(CVTimer::SetTimer(5, Record, nullptr, 100, 100, 0), 0);
  Rounds(1);
  EXPECT_EQ(Fired(), std::vector<unsigned int>{8});
}

namespace {
class TimerMessages : public CVMsgObserver {
 public:
  int Update(void* data, unsigned int id, unsigned int w, unsigned int l) override {
    // w carries the timer id and l the low 32 bits of the timer's argument.
    ids.push_back(w);
    lparams.push_back(l);
    datas.push_back(data);
    return 0;
  }
  std::vector<unsigned int> ids, lparams;
  std::vector<void*> datas;
};
}  // namespace

TEST_F(TimerTest, TimerWithoutCallbackPostsMessage17) {
  CVMsg::InitMsg();
  TimerMessages obs;
  ASSERT_EQ(CVMsg::AttachMsgObserver(CVTimer::kTimerMessage, &obs), 1);
  // The argument is wider than 32 bits on purpose: 0x1234567890 arrives as 0x34567890.
  ASSERT_EQ(CVTimer::SetTimer(1090, nullptr, reinterpret_cast<void*>(0x1234567890ull), 100, 100, 2), 0);
  Rounds(2);
  // The rounds only post the messages; they reach the observer while the main run loop is pumped
  // here.
  ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return obs.ids.size() == 2; }, 5000));
  EXPECT_EQ(obs.ids, (std::vector<unsigned int>{1090, 1090}));
  EXPECT_EQ(obs.lparams[0], 0x34567890u);
  EXPECT_EQ(obs.datas[0], nullptr);
  // obs is a local variable, so it has to be detached before it goes out of scope.
  CVMsg::DetachMsgObserver(&obs);
}

// With the system clock and real rounds.
TEST(TimerRealTime, FiresOnItsOwn) {
  ASSERT_TRUE(CVTimer::WaitThreadEnd(5000));
  // In manual mode rounds wait for StepRounds, which this test does not call.
  CVTimer::SetManualRounds(false);
  {
    std::lock_guard<std::mutex> guard(g_firedLock);
    g_fired.clear();
  }
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(CVTimer::SetTimer(9, RecordAndWake, nullptr, 150, 0, 1), 0);
  pf::RunLoop::main().runUntil([] { return !Fired().empty(); }, 5000);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(Fired(), std::vector<unsigned int>{9});
  // Firing late is accepted up to the 5000 ms limit above, firing early is not.
  EXPECT_GE(took, 150);
  EXPECT_TRUE(CVTimer::WaitThreadEnd(5000));
}
