// The engine's timer service: 50 timers served by the thread "Razuv-Timer"
// in rounds of 100 ms while any timer exists. A due timer calls its
// callback on the timer thread, outside the table lock, or, without one,
// posts engine message 17 (wParam = id, lParam = low 32 bits of the argument).
#pragma once

#include <cstdint>

namespace _kestu_vi {

typedef void (*VTimerProc)(unsigned int id, void* arg);

class CVTimer {
 public:
  enum { kSlots = 50, kRoundMs = 100, kTimerMessage = 17 };

  // Creates the table lock unless done. Any thread.
  static void Init();
  // Adds the timer, or replaces the one with this id (its elapsed time
  // restarts). count 0 means practically unlimited. 0, -1 for id 0, -2 when
  // the table is full. Any thread, also from a callback.
  static int SetTimer(unsigned int id, VTimerProc callback, void* arg, unsigned int interval,
                      unsigned int repeatInterval, unsigned int count);
  // 1 when a timer with the id existed. A callback already collected for the
  // current round is not called after its timer was killed on the timer
  // thread; from another thread a kill may cross one last call.
  static int KillTimer(unsigned int id);

  // ---- For tests.
  // Manual rounds: the timer thread runs a round only when StepRounds asks,
  // instead of every 100 ms. Set before the first timer.
  static void SetManualRounds(bool manual);
  // Runs n rounds on the timer thread and waits for them (at most 5 s each);
  // answers the rounds run (fewer when the thread ended).
  static int StepRounds(int n);
  // True while the timer thread runs.
  static bool IsThreadRunning();
  static int GetActiveCount();
  // Waits (at most timeoutMs) until the timer thread has ended.
  static bool WaitThreadEnd(unsigned int timeoutMs);
};

}  // namespace _kestu_vi
