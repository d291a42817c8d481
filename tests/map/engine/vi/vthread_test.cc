/*
 * Exercises the mutex, the event, the thread handle and the pause control with real threads. Where
 * a test depends on another thread being at a certain point, it spins on a flag or state before it
 * goes on, and sleeps nowhere itself. The pause control tests run on a manual clock, so a wake
 * tick set ahead stays ahead until the test moves the clock. The control manager is reached
 * through GetInstance, and its test puts back the state it found.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "map/engine/dev/inc/vi/vos/VMutex.h"
#include "map/engine/dev/inc/vi/vos/VThread.h"
#include "map/engine/dev/inc/vi/vos/VTime.h"
#include "map/engine/dev/inc/vi/vos/VTimer.h"
#include "platform/foundation/clock.h"

using namespace _kestu_vi;
namespace pf = platform::foundation;
using Clock = std::chrono::steady_clock;

namespace {

long MsSince(Clock::time_point t) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// Holds a lock on another thread until released.
class Holder {
 public:
  // Returns only once the other thread owns the lock, so a test can count on contention right
  // away. Locking and unlocking both happen on that thread, as a recursive mutex has an owner.
  explicit Holder(CVMutex& m) : thread_([&] {
      m.Lock();
      locked_ = true;
      while (!release_) std::this_thread::yield();
      m.Unlock();
    }) {
    while (!locked_) std::this_thread::yield();
  }
  ~Holder() {
    // Has to come before the join: the thread spins on this flag and would otherwise never end.
    release_ = true;
    thread_.join();
  }

 private:
  // The flags are declared before the thread because members are initialized in this order, and
  // the thread reads them as soon as it starts.
  std::atomic<bool> locked_{false}, release_{false};
  std::thread thread_;
};

}  // namespace

TEST(CVMutex, TimedLockPollsEveryTenMs) {
  CVMutex m;
  EXPECT_EQ(m.IsCreated(), 0);
  // Create reports success as 0, unlike Lock and Unlock, which return 1.
  EXPECT_EQ(m.Create(reinterpret_cast<const unsigned short*>(u"test")), 0);
  EXPECT_EQ(m.IsCreated(), 1);
  Holder h(m);
  auto t0 = Clock::now();
  EXPECT_EQ(m.Lock(25), 0);  // attempts at 0, 10 and 20 ms
  long took = MsSince(t0);
  EXPECT_GE(took, 20);
  EXPECT_LT(took, 1000);
  t0 = Clock::now();
  // As a signed 32-bit number this is -2, so it behaves like the zero timeout below. Both calls
  // together stay under 10 ms, which shows that neither sleeps for a polling step.
  EXPECT_EQ(m.Lock(0xFFFFFFFE), 0);  // negative remainder: one attempt
  EXPECT_EQ(m.Lock(0), 0);
  EXPECT_LT(MsSince(t0), 10);
}

TEST(CVMutex, Recursive) {
  CVMutex m;
  m.Create();
  EXPECT_EQ(m.Lock(), 1);
  EXPECT_EQ(m.Lock(), 1);
  // Tries the lock from a second thread, since the owner itself would get it again. A lock it does
  // get is released there, so that the probe leaves the mutex as it was.
  auto tryOther = [&] {
    int got = -1;
    std::thread t([&] {
      got = m.Lock(0);
      if (got) m.Unlock();
    });
    t.join();
    return got;
  };
  EXPECT_EQ(tryOther(), 0);
  // The depth goes from 2 to 1, so the mutex is still held; only the second unlock frees it.
  m.Unlock();
  EXPECT_EQ(tryOther(), 0);
  EXPECT_EQ(m.Unlock(), 1);
  EXPECT_EQ(tryOther(), 1);
}

TEST(CVEvent, AutoAndManualReset) {
  CVEvent none;
  EXPECT_EQ(none.Set(), 0);
  EXPECT_EQ(none.Wait(0), 0);
  EXPECT_EQ(none.Close(), 0);

  CVEvent autoEv;
  // 1 makes an auto-reset event, whose signal is used up by one wait; 0, as below, makes one that
  // stays signalled until Reset.
  ASSERT_EQ(autoEv.Create(1), 1);
  EXPECT_EQ(autoEv.Wait(0), 0);
  autoEv.Set();
  EXPECT_EQ(autoEv.Wait(0), 1);
  EXPECT_EQ(autoEv.Wait(20), 0);  // cleared by the first wait
  // Set may run before or after the wait begins. Both orders work, because the signal stays until
  // a wait takes it.
  std::thread setter([&] { autoEv.Set(); });
  EXPECT_EQ(autoEv.Wait(), 1);
  setter.join();

  CVEvent manual;
  manual.Create(0);
  manual.Set();
  EXPECT_EQ(manual.Wait(0), 1);
  EXPECT_EQ(manual.Wait(0), 1);
  manual.Reset();
  EXPECT_EQ(manual.Wait(0), 0);
}

// Closing an event while other threads wait on it wakes them; its state
// lives until they have left (no mutex destroyed while held).
TEST(CVEvent, CloseWhileWaited) {
  for (int round = 0; round < 20; ++round) {
    auto ev = std::make_unique<CVEvent>();
    ev->Create(0);
    std::atomic<int> started{0};
    std::atomic<int> results{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
      waiters.emplace_back([&] {
        // Counted before the wait, so a thread may still be on its way into Wait when Close runs;
        // it too has to get 0.
        ++started;
        // A wait that returns 0 adds 1 and any other result adds 100, so a sum of 4 means that all
        // four returned 0.
        results += ev->Wait(5000) == 0 ? 1 : 100;
      });
    }
    while (started < 4) std::this_thread::yield();
    auto t0 = Clock::now();
    ev->Close();
    for (auto& w : waiters) w.join();
    // Well below the 5000 ms timeout, so the waiters left because of Close and did not just time
    // out.
    EXPECT_LT(MsSince(t0), 2000);
    EXPECT_EQ(results, 4);
  }
}

namespace {

void* Work(void* arg) {
  auto* n = static_cast<std::atomic<int>*>(arg);
  n->fetch_add(1);
  return nullptr;
}

void* Exits(void* arg) {
  static_cast<std::atomic<int>*>(arg)->fetch_add(1);
  // Ends the thread from inside the function, so no return value follows.
  CVThread::ExitThread();
}

struct Job {
  std::atomic<bool> go{false};
  std::atomic<int> sum{0};
};

void* WaitsThenWorks(void* arg) {
  auto* job = static_cast<Job*>(arg);
  while (!job->go) std::this_thread::yield();
  for (int i = 0; i < 1000; ++i) job->sum += 1;
  return nullptr;
}

}  // namespace

TEST(CVThread, StartCloseJoin) {
  std::atomic<int> n{0};
  CVThread t;
  EXPECT_EQ(t.GetHandle(), nullptr);
  ASSERT_EQ(t.CreateThread(Work, &n), 1);
  EXPECT_EQ(t.CreateThread(Work, &n), 0);  // one thread per handle
  EXPECT_EQ(t.Join(), 1);
  EXPECT_EQ(n, 1);
  // Join waits for the end but keeps the handle; Close gives it up, which is why the second Close
  // returns 0.
  EXPECT_NE(t.GetHandle(), nullptr);  // stays after the end
  EXPECT_FALSE(t.IsRunning());
  EXPECT_EQ(t.Close(), 1);
  EXPECT_EQ(t.Close(), 0);
  EXPECT_EQ(CVThread::SetThreadName(nullptr), -1);

  CVThread e;
  ASSERT_EQ(e.CreateThread(Exits, &n), 1);
  EXPECT_EQ(e.Join(5000), 1);
  EXPECT_EQ(n, 2);
}

// Dropping the handle of a running thread frees nothing the thread uses.
TEST(CVThread, HandleGoesFirst) {
  Job job;
  CVThread observer;
  {
    auto t = std::make_unique<CVThread>();
    ASSERT_EQ(t->CreateThread(WaitsThenWorks, &job), 1);
    t.reset();
  }
  // Set after the handle is gone, so all 1000 additions run without it. Waiting for the full sum
  // also keeps job, a local variable, alive until the thread has made its last access.
  job.go = true;
  while (job.sum < 1000) std::this_thread::yield();
  EXPECT_EQ(job.sum, 1000);
}

class ThreadControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<pf::ManualClock>();
    pf::setCurrentClock(clock_);
  }
  void TearDown() override { pf::setCurrentClock(nullptr); }
  std::shared_ptr<pf::ManualClock> clock_;
};

TEST_F(ThreadControlTest, StatesWithoutSleeping) {
  // The states asserted here are 0 before Init, 1 running, 3 pause requested, 4 resumed before the
  // checkpoint and 5 closed. State 2, asleep in CheckPoint, needs a second thread and comes in the
  // next test.
  CVThreadControl c;
  EXPECT_EQ(c.GetState(), 0);
  ASSERT_EQ(c.Init(300), 1);
  EXPECT_EQ(c.GetState(), 1);
  EXPECT_EQ(c.RequestPause(), 1);
  EXPECT_EQ(c.RequestPause(), 0);
  EXPECT_EQ(c.GetState(), 3);
  EXPECT_EQ(c.IsPaused(), 1);
  // A resume before the checkpoint cancels the pause.
  EXPECT_EQ(c.Resume(0), 0);
  EXPECT_EQ(c.GetState(), 4);
  EXPECT_EQ(c.IsActive(), 0);
  EXPECT_EQ(c.CheckPoint(), 0);
  EXPECT_EQ(c.GetState(), 1);
  // A pending wake tick keeps the thread running.
  c.RequestPause();
  c.Resume(VTime_GetTickCount() + 500);
  c.SetRunning(VTime_GetTickCount() + 500);
  c.RequestPause();
  EXPECT_EQ(c.IsPaused(), 0);
  EXPECT_EQ(c.CheckPoint(), 0);
  EXPECT_EQ(c.GetState(), 1);
  c.Close();
  EXPECT_EQ(c.GetState(), 5);
  EXPECT_EQ(c.Resume(0), 0);
}

TEST_F(ThreadControlTest, PausedThreadSleepsUntilResumed) {
  CVThreadControl c;
  c.Init(300);
  ASSERT_EQ(c.RequestPause(), 1);
  // Stays -1 while CheckPoint has not returned. Then 1 means that it slept, where the test above
  // gets 0 for passing straight through.
  std::atomic<int> slept{-1};
  std::thread worker([&] { slept = c.CheckPoint(); });
  while (c.GetState() != 2) std::this_thread::yield();
  EXPECT_EQ(slept, -1);
  // Returns 1 because a sleeper was woken; the wait for state 2 makes sure there is one.
  EXPECT_EQ(c.Resume(0), 1);
  worker.join();
  EXPECT_EQ(slept, 1);
  EXPECT_EQ(c.GetState(), 1);
}

TEST_F(ThreadControlTest, Manager) {
  ASSERT_TRUE(CVTimer::WaitThreadEnd(5000));  // no timer thread sleeping in control 100
  CVThreadControlMan* man = CVThreadControlMan::GetInstance();
  EXPECT_EQ(man->Control(301)->GetState(), 3);  // start with a pause requested
  EXPECT_EQ(man->Resume(7, 0), 0);
  EXPECT_EQ(man->Pause(7), 0);
  // Counts the controls newly asked to pause. The second call finds the requests pending and
  // returns 0.
  EXPECT_EQ(man->Pause(1), 5);
  EXPECT_EQ(man->Pause(1), 0);
  // The map data thread wakes before its checkpoint: no sleep.
  EXPECT_EQ(man->Resume(300, 0), 0);
  EXPECT_EQ(man->Control(300)->GetState(), 4);
  EXPECT_EQ(man->CheckPoint(300), 0);
  EXPECT_EQ(man->Control(300)->GetState(), 1);
  // A sleeping member is woken by its group.
  std::thread dns([&] { man->CheckPoint(200); });
  while (man->Control(200)->GetState() != 2) std::this_thread::yield();
  EXPECT_EQ(man->Resume(20, 0), 1);
  dns.join();
  man->Resume(1, 0);
  for (int id : {200, 201, 300, 100, 101}) {
    // Runs on the test thread itself, which would fall asleep here if a pause were still pending;
    // the resume of group 1 has to come first.
    man->CheckPoint(id);
    EXPECT_EQ(man->Control(id)->GetState(), 1) << id;
  }
  // 301 keeps its wake tick: it stays running while the tick lies ahead.
  EXPECT_EQ(man->Resume(301, VTime_GetTickCount() + 1000), 0);
  EXPECT_EQ(man->Control(301)->IsPaused(), 0);
  // Back to the state of the start.
  man->Control(301)->SetRunning(0);
  // The wake tick was cleared just before, as a tick lying ahead would keep this request from
  // pausing the control.
  man->Control(301)->RequestPause();
}
