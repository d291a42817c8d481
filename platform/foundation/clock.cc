/*
 * Supplies time through one replaceable process-wide clock, with a system version and one moved by
 * hand. The shorthands fetch the current clock on each call, so a replacement takes effect at
 * once. Installing a clock or advancing a manual one also wakes the main run loop.
 */
#include "platform/foundation/clock.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "platform/foundation/run_loop.h"

namespace platform::foundation {

double SystemClock::epochSeconds() const {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

int64_t SystemClock::monotonicMs() const {
  using namespace std::chrono;
  // steady_clock is unaffected by changes to the system time, so differences between ticks stay
  // meaningful.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct ManualClock::State {
  mutable std::mutex mu;
  double epoch;
  int64_t mono;
};

ManualClock::ManualClock(double epochSeconds, int64_t monotonicMs)
    : state_(std::make_shared<State>()) {
  state_->epoch = epochSeconds;
  state_->mono = monotonicMs;
}

double ManualClock::epochSeconds() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->epoch;
}

int64_t ManualClock::monotonicMs() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->mono;
}

void ManualClock::advanceMs(int64_t ms) {
  // Zero and negative steps are ignored, which keeps the tick from going back.
  if (ms <= 0) return;
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->mono += ms;
    // Both values move under one lock: 1500 ms adds 1500 to the tick and 1.5 to the epoch.
    state_->epoch += static_cast<double>(ms) / 1000.0;
  }
  // Done after the lock is released, so a woken thread can read the new time without waiting here.
  RunLoop::main().wakeUp();
}

void ManualClock::setEpochSeconds(double seconds) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->epoch = seconds;
}

namespace {
std::mutex g_clock_mu;
// Never destroyed: threads that outlive main() (the network thread) still
// read the clock while the process exits.
std::shared_ptr<Clock>& clockSlot() {
  static auto* clock = new std::shared_ptr<Clock>(std::make_shared<SystemClock>());
  return *clock;
}
}  // namespace

std::shared_ptr<Clock> currentClock() {
  std::lock_guard<std::mutex> lock(g_clock_mu);
  // The returned shared pointer keeps the clock alive for its caller even if another is installed
  // meanwhile.
  return clockSlot();
}

void setCurrentClock(std::shared_ptr<Clock> clock) {
  {
    std::lock_guard<std::mutex> lock(g_clock_mu);
    clockSlot() = clock ? std::move(clock) : std::make_shared<SystemClock>();
  }
  RunLoop::main().wakeUp();
}

double nowEpochSeconds() { return currentClock()->epochSeconds(); }
// The cast drops fractions of a millisecond: 1700000000.25 s gives 1700000000250.
int64_t nowEpochMs() { return static_cast<int64_t>(currentClock()->epochSeconds() * 1000.0); }
int64_t monotonicMs() { return currentClock()->monotonicMs(); }

}  // namespace platform::foundation
