/*
 * Runs up to kSlots timers on one background thread that ends when no timer is left. SetTimer
 * fills a slot and starts the thread if needed; each round adds the elapsed ticks, collects the
 * timers that are due under the table lock, and then calls them without it. The table lock covers
 * slots and firings, roundMutex the waiting between rounds. KillTimer takes roundMutex while it
 * holds the table lock, so code holding roundMutex must not ask for the table lock.
 */
#include "map/engine/dev/inc/vi/vos/VTimer.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/inc/vi/vos/VThread.h"
#include "map/engine/dev/inc/vi/vos/VTime.h"

namespace _kestu_vi {
namespace {

struct Slot {
  unsigned int id;
  VTimerProc callback;
  void* arg;
  unsigned int interval;
  unsigned int elapsed;
  unsigned int lastTick;
  unsigned int repeat;
  unsigned int count;
};

// A firing collected in a round, called after the table lock is released.
struct Firing {
  unsigned int id;
  VTimerProc callback;
  void* arg;
  bool cancelled;
};

struct TimerState {
  CVMutex lock;  // guards everything below but the round tokens
  Slot slots[CVTimer::kSlots] = {};
  int active = 0;
  bool running = false;
  CVThread thread;
  CVArray<Firing> firings;  // of the round being called

  // Manual rounds (tests).
  std::mutex roundMutex;
  std::condition_variable roundCv;
  bool manual = false;
  long requested = 0;
  long done = 0;
  std::atomic<bool> threadAlive{false};
  // Copy of active for readers that do not hold the table lock, such as WaitRound.
  std::atomic<int> activeMirror{0};
};

TimerState& State() {
  static TimerState* s = new TimerState();  // lives for the process
  return *s;
}

void WakeRounds(TimerState& s) {
  std::lock_guard<std::mutex> guard(s.roundMutex);
  s.roundCv.notify_all();
}

// Waits for the next round; false when no timer is left meanwhile.
void WaitRound(TimerState& s, bool sleep) {
  std::unique_lock<std::mutex> lock(s.roundMutex);
  if (s.manual) {
    // Also wakes when the last timer goes, so the thread can end without another step.
    s.roundCv.wait(lock, [&] { return s.requested > s.done || s.activeMirror.load() == 0; });
    return;
  }
  // The predicate stays false, so a notify does not cut the pause short.
  if (sleep) s.roundCv.wait_for(lock, std::chrono::milliseconds(CVTimer::kRoundMs), [] { return false; });
}

void RunRound(TimerState& s) {
  {
    CVMutexLock guard(s.lock);
    unsigned int now = VTime_GetTickCount();
    for (int i = 0; i < CVTimer::kSlots; ++i) {
      Slot& t = s.slots[i];
      if (t.id == 0) continue;
      // Unsigned subtraction stays right over the wrap: from 0xFFFFFFF0 to 0x10 it gives 32.
      t.elapsed += now - t.lastTick;
      t.lastTick = now;
      if (t.elapsed < t.interval) continue;
      s.firings.Add(Firing{t.id, t.callback, t.arg, false});
      // With interval 500, repeat 200 and count 3 a timer fires at about 500, 700 and 900 ms and
      // then frees its slot; with repeat 0 it fires once.
      --t.count;
      if (t.count != 0 && t.repeat != 0) {
        t.interval = t.repeat;
        t.elapsed = 0;
      } else {
        t = Slot{};
        --s.active;
      }
    }
    s.activeMirror.store(s.active);
  }
  for (int i = 0;; ++i) {
    Firing f;
    {
      // Taken anew for each firing, so that a callback may set or kill timers, and a cancellation
      // made by one callback reaches the firings still to come.
      CVMutexLock guard(s.lock);
      if (i >= s.firings.GetSize()) {
        s.firings.RemoveAll();
        break;
      }
      f = s.firings[i];
    }
    if (f.cancelled) continue;
    if (f.callback) {
      f.callback(f.id, f.arg);
    } else {
      // Without a callback the firing becomes a message with the timer's id in wParam and the low
      // 32 bits of arg in lParam.
      CVMsg::PostMessage(CVTimer::kTimerMessage, f.id,
                         static_cast<unsigned int>(reinterpret_cast<uintptr_t>(f.arg)), nullptr);
    }
  }
}

void* TimerThread(void*) {
  pthread_setname_np(pthread_self(), "Razuv-Timer");
  TimerState& s = State();
  CVThreadControlMan* controls = CVThreadControlMan::GetInstance();
  controls->CheckPoint(100);
  bool sleep = true;
  for (;;) {
    {
      CVMutexLock guard(s.lock);
      // Tested and cleared under the same lock as SetTimer's check of running, so a new timer
      // either keeps this thread going or starts a fresh one. Closing the handle lets CreateThread
      // accept that start.
      if (s.active == 0) {
        s.running = false;
        s.thread.Close();
        s.threadAlive.store(false);
        break;
      }
    }
    controls->CheckPoint(100);
    WaitRound(s, sleep);
    unsigned int start = VTime_GetTickCount();
    RunRound(s);
    // A round that took 101 ticks or more is followed by the next one without a pause.
    sleep = VTime_GetTickCount() - start < 101;
    {
      std::lock_guard<std::mutex> guard(s.roundMutex);
      if (s.manual && s.requested > s.done) ++s.done;
      s.roundCv.notify_all();
    }
  }
  WakeRounds(s);
  return nullptr;
}

// Marks collected firings of the id as cancelled. Lock held.
void CancelFirings(TimerState& s, unsigned int id) {
  for (int i = 0; i < s.firings.GetSize(); ++i)
    if (s.firings[i].id == id) s.firings[i].cancelled = true;
}

}  // namespace

void CVTimer::Init() {
  // The lock is made with the state; nothing else to prepare.
  State();
}

// Returns -1 for id 0, which marks a free slot, -2 when the table is full, and 0 otherwise. An id
// already in use is changed in place.
int CVTimer::SetTimer(unsigned int id, VTimerProc callback, void* arg, unsigned int interval,
                      unsigned int repeatInterval, unsigned int count) {
  if (id == 0) return -1;
  if (count == 0) count = 0xFFFFFFFF;
  TimerState& s = State();
  CVMutexLock guard(s.lock);
  unsigned int now = VTime_GetTickCount();
  int free = -1;
  int found = -1;
  for (int i = 0; i < kSlots; ++i) {
    if (s.slots[i].id == id) {
      found = i;
      break;
    }
    if (s.slots[i].id == 0 && free < 0) free = i;
  }
  // A firing already collected under the old settings must not be called any more.
  CancelFirings(s, id);
  if (found >= 0) {
    Slot& t = s.slots[found];
    t.callback = callback;
    t.arg = arg;
    t.interval = interval;
    t.repeat = repeatInterval;
    t.count = count;
    t.elapsed = 0;
  } else {
    if (free < 0) return -2;
    s.slots[free] = Slot{id, callback, arg, interval, 0, now, repeatInterval, count};
    ++s.active;
  }
  s.activeMirror.store(s.active);
  if (!s.running) {
    s.running = true;
    s.threadAlive.store(true);
    if (!s.thread.CreateThread(TimerThread, nullptr)) {
      s.running = false;
      s.threadAlive.store(false);
    }
  }
  return 0;
}

int CVTimer::KillTimer(unsigned int id) {
  if (id == 0) return 0;
  TimerState& s = State();
  CVMutexLock guard(s.lock);
  CancelFirings(s, id);
  for (int i = 0; i < kSlots; ++i) {
    if (s.slots[i].id == id) {
      s.slots[i] = Slot{};
      --s.active;
      s.activeMirror.store(s.active);
      if (s.active == 0) WakeRounds(s);
      return 1;
    }
  }
  return 0;
}

void CVTimer::SetManualRounds(bool manual) {
  TimerState& s = State();
  std::lock_guard<std::mutex> guard(s.roundMutex);
  s.manual = manual;
  s.requested = s.done = 0;
  s.roundCv.notify_all();
}

// Returns how many rounds ran, which is fewer than n if the thread ends first or a wait of 5
// seconds passes.
int CVTimer::StepRounds(int n) {
  TimerState& s = State();
  std::unique_lock<std::mutex> lock(s.roundMutex);
  long start = s.done;
  long target = s.done + n;
  s.requested = target;
  s.roundCv.notify_all();
  while (s.done < target) {
    if (!s.threadAlive.load()) break;
    if (!s.roundCv.wait_for(lock, std::chrono::seconds(5), [&] { return s.done >= target || !s.threadAlive.load(); }))
      break;
  }
  int ran = static_cast<int>(s.done - start);
  // Takes back the steps not served, so the thread does not run them later.
  s.requested = s.done;
  return ran;
}

bool CVTimer::IsThreadRunning() { return State().threadAlive.load(); }

int CVTimer::GetActiveCount() { return State().activeMirror.load(); }

bool CVTimer::WaitThreadEnd(unsigned int timeoutMs) {
  TimerState& s = State();
  std::unique_lock<std::mutex> lock(s.roundMutex);
  return s.roundCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !s.threadAlive.load(); });
}

}  // namespace _kestu_vi
