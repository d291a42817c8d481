// The platform clock: wall time and a monotonic tick, replaceable by tests.
#pragma once

#include <cstdint>
#include <memory>

namespace platform::foundation {

// Source of time for the whole process. Thread-safe.
class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970-01-01 UTC, with a fraction.
  virtual double epochSeconds() const = 0;
  // Milliseconds of a clock that never goes back; origin unspecified.
  virtual int64_t monotonicMs() const = 0;
  // True for a clock that only moves when a test moves it.
  virtual bool isManual() const { return false; }
};

// The system clocks (system_clock and steady_clock).
class SystemClock final : public Clock {
 public:
  double epochSeconds() const override;
  int64_t monotonicMs() const override;
};

// A clock that stands still until advanced. Thread-safe.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(double epochSeconds = 1.7e9, int64_t monotonicMs = 1000000);
  double epochSeconds() const override;
  int64_t monotonicMs() const override;
  bool isManual() const override { return true; }
  // Moves both the wall time and the tick forward by ms (ms >= 0).
  void advanceMs(int64_t ms);
  // Sets the wall time only, as a user changing the device's time would.
  void setEpochSeconds(double seconds);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The process clock (a SystemClock until a test installs another).
std::shared_ptr<Clock> currentClock();
// Installs a clock; an empty pointer restores the system clock.
void setCurrentClock(std::shared_ptr<Clock> clock);

// Shorthands on the current clock.
double nowEpochSeconds();
int64_t nowEpochMs();
int64_t monotonicMs();

}  // namespace platform::foundation
