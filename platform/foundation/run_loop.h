// The main thread's run loop: posted tasks, timers, delayed performs and
// display links. Tests drive it explicitly (runUntilIdle, runFor, runUntil).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform::foundation {

class RunLoop;

// How the main run loop sleeps while nothing is due. Without a waiter it
// sleeps on a condition of its own; a window backend installs one that runs
// its toolkit's event loop for at most that long, so that one loop serves
// both (see platform/ui/README.md).
class RunLoopWaiter {
 public:
  virtual ~RunLoopWaiter() = default;
  // Main thread: sleeps until woken, until something of the waiter's own
  // arrives, until `descriptor` (unless -1) is readable, or for timeoutMs
  // (negative: no limit). May return early.
  virtual void wait(int64_t timeoutMs, int descriptor) = 0;
  // Any thread: makes a wait in progress, or the next one, return at once.
  virtual void wake() = 0;
};

// Work the main thread does on a descriptor of its own (the sockets of the
// loads it runs): while the source is active the run loop sleeps on the
// descriptor as well, and performs the source whenever it runs its tasks
// (runUntilIdle), so after the descriptor turns readable and at the
// source's deadline. Every call is made on the main thread.
class RunLoopSource {
 public:
  virtual ~RunLoopSource() = default;
  // True while the source waits for its descriptor or its deadline.
  virtual bool isActive() const = 0;
  // Readable when the source has work.
  virtual int descriptor() const = 0;
  // When the source must be performed at the latest, on the steady clock
  // (std::chrono::steady_clock, milliseconds; real time even while a test
  // holds the platform clock); -1: no deadline.
  virtual int64_t deadlineSteadyMs() const = 0;
  // Does what is ready, without blocking.
  virtual void perform() = 0;
};

// A timer scheduled on the main run loop. Returned as a shared pointer; the
// run loop keeps its own reference until the timer is invalidated (or, for a
// one-shot timer, until it has fired). Thread-safe.
class Timer {
 public:
  double interval() const { return interval_; }
  bool repeats() const { return repeats_; }
  // True until invalidated or, for a one-shot timer, fired.
  bool isValid() const;
  // Stops the timer; its callback is not called afterwards (a callback that is
  // running on the main thread at that moment completes).
  void invalidate();
  // Calls the callback now on the calling thread (main thread), as a fire
  // request does; a one-shot timer is then invalid.
  void fire();

 private:
  friend class RunLoop;
  Timer(RunLoop* loop, double interval, bool repeats, std::function<void(Timer&)> fn,
        const void* target)
      : loop_(loop), interval_(interval), repeats_(repeats), fn_(std::move(fn)), target_(target) {}
  RunLoop* loop_;
  double interval_;
  bool repeats_;
  std::function<void(Timer&)> fn_;
  const void* target_;
  std::atomic<bool> valid_{true};
  // Guarded by the run loop's lock.
  int64_t due_ = 0;
  uint64_t seq_ = 0;

 public:
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
};

class RunLoop {
 public:
  using Task = std::function<void()>;

  // The main run loop. Its thread is the first thread that calls main() or
  // the one that calls bindToCurrentThread().
  static RunLoop& main();
  // True on the main run loop's thread.
  static bool isMainThread();

  // Makes the calling thread the main thread (program start, test main).
  void bindToCurrentThread();

  // Queues a task; any thread. Tasks run in the order posted.
  void post(Task task);
  // Runs a task on the main thread and waits for it. Must not be called on
  // the main thread (it asserts in debug builds and runs inline otherwise).
  void postAndWait(Task task);

  // Schedules a timer firing after `seconds` (and every `seconds` when
  // repeats). Any thread; callbacks run on the main thread. An interval below
  // 0.0001 s is taken as 0.0001 s.
  std::shared_ptr<Timer> scheduleTimer(double seconds, bool repeats,
                                       std::function<void(Timer&)> fn);
  // Runs fn once after `seconds`; `target` groups requests for
  // cancelPerforms (may be null). Invalidate the result to cancel one.
  std::shared_ptr<Timer> performAfterDelay(double seconds, Task fn,
                                           const void* target = nullptr);
  // Cancels every pending performAfterDelay of `target`.
  void cancelPerforms(const void* target);

  // Main thread only. Runs queued tasks and due timers until none is left;
  // returns how many ran. Never waits and never moves a manual clock.
  size_t runUntilIdle();
  // Main thread only. Runs for `ms` of clock time: with a manual clock the
  // clock is moved from timer to timer up to the end; with the system clock it
  // waits for posts and timers in real time.
  void runFor(int64_t ms);
  // Main thread only. Runs until pred() is true (checked after every task)
  // or `timeoutMs` of real time have passed; answers pred's last value.
  // Waits for tasks posted by other threads; never moves a manual clock.
  bool runUntil(const std::function<bool()>& pred, int64_t timeoutMs = 10000);
  // Main thread only. Runs until stop() is called.
  void run();
  // Any thread: makes run() return after the current task.
  void stop();
  // Any thread: wakes a waiting loop so it rechecks its timers.
  void wakeUp();

  // Hands the loop's sleep to `waiter` (not owned; it must outlive its
  // use); null restores the loop's own. Main thread.
  void setWaiter(RunLoopWaiter* waiter);
  RunLoopWaiter* waiter() const;

  // Adds the one source of the loop (not owned; null removes it). Main
  // thread.
  void setSource(RunLoopSource* source);
  // Main thread only. Serves only the source (no task or timer runs: what
  // the source posts stays queued) until pred() is true or `timeoutMs` of
  // real time have passed; answers pred's last value. A wait of the main
  // thread on something its own loads bring about.
  bool runSourceUntil(const std::function<bool()>& pred, int64_t timeoutMs = 10000);

  // Number of queued tasks plus scheduled timers (for tests).
  size_t pendingCount() const;
  // Drops every queued task and timer (test teardown).
  void reset();

  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

 private:
  RunLoop();
  ~RunLoop();
  void removeTimer(Timer* timer);
  friend class Timer;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A frame timer for drawing: calls its callback once every frameInterval
// display frames (60 frames a second) while added and not paused.
class DisplayLink {
 public:
  explicit DisplayLink(std::function<void(DisplayLink&)> fn);
  ~DisplayLink();
  void setFrameInterval(int frames);  // at least 1
  int frameInterval() const { return frameInterval_; }
  // Starts firing on the main run loop.
  void addToRunLoop();
  void setPaused(bool paused);
  bool isPaused() const { return paused_; }
  // Stops for good.
  void invalidate();
  // Seconds (monotonic) of the last frame, and of one frame.
  double timestamp() const { return timestamp_; }
  double duration() const { return 1.0 / 60.0; }
  // Fires one frame now (tests).
  void step();

  DisplayLink(const DisplayLink&) = delete;
  DisplayLink& operator=(const DisplayLink&) = delete;

 private:
  void reschedule();
  std::function<void(DisplayLink&)> fn_;
  int frameInterval_ = 1;
  bool paused_ = false;
  bool added_ = false;
  bool invalid_ = false;
  double timestamp_ = 0;
  std::shared_ptr<Timer> timer_;
};

}  // namespace platform::foundation
