/*
 * Runs the main thread's work from two containers guarded by one mutex: a queue of posted tasks
 * and a map of timers sorted by due time. Other threads change these under the lock, raise
 * wakeCount and then call notify(), while the main thread drains them in runUntilIdle and runs the
 * callbacks with the lock released. runFor, runUntil and run repeat the same cycle: drain, take
 * the lock, look again for work that slipped in, note wakeCount, and sleep until it changes or a
 * time limit comes. An optional source is performed at the start of each drain, and its descriptor
 * and deadline also end a sleep. DisplayLink sits on top as a repeating timer that is replaced
 * whenever its settings change.
 */
#include "platform/foundation/run_loop.h"

#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/foundation/clock.h"
#include "platform/foundation/thread_check.h"

namespace platform::foundation {

struct RunLoop::Impl {
  // Guards the containers, the counters and stopRequested, and also due_, seq_ and target_ of the
  // timers. It is not recursive, so no callback may run while it is held.
  mutable std::mutex mu;
  std::condition_variable cv;
  std::deque<Task> tasks;
  // Timers by (due tick, sequence): earliest first, ties in scheduling order.
  std::map<std::pair<int64_t, uint64_t>, std::shared_ptr<Timer>> timers;
  uint64_t nextSeq = 1;
  bool stopRequested = false;
  // Raised under mu with each post, newly scheduled timer, stop and wakeUp. A sleeper compares it
  // with the value it saw under the same lock, so a change made just before it falls asleep is not
  // lost.
  uint64_t wakeCount = 0;
  // Atomic because notify() reads it without the lock.
  std::atomic<RunLoopWaiter*> waiter{nullptr};
  // Main thread only.
  RunLoopSource* source = nullptr;
  // The loop's own sleep on a source's descriptor: it polls this eventfd
  // beside the descriptor, and a change made meanwhile writes it. Set under
  // mu, so a change made after the loop looked finds it set.
  int wakeFd = -1;
  std::atomic<bool> polling{false};

  Impl() { wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }
  ~Impl() {
    if (wakeFd >= 0) ::close(wakeFd);
  }

  // Wakes a sleeping loop (called after the change, outside the lock).
  void notify() {
    // One notification goes to every way the loop may be sleeping: the condition variable, the
    // installed waiter, and the poll on wakeFd.
    cv.notify_all();
    if (RunLoopWaiter* w = waiter.load(std::memory_order_acquire)) w->wake();
    if (polling.load(std::memory_order_acquire)) {
      uint64_t one = 1;
      (void)!::write(wakeFd, &one, sizeof(one));
    }
  }
  // The active source's descriptor and the wait shortened to its deadline
  // (main thread); -1 without one.
  int sourceDescriptor(int64_t& timeoutMs) const {
    // timeoutMs is both input and output. With a deadline 120 ms away, a limit of 500 or of -1
    // (none) becomes 120; a deadline already past gives 0.
    if (!source || !source->isActive()) return -1;
    int64_t due = source->deadlineSteadyMs();
    if (due >= 0) {
      int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
      int64_t left = std::max<int64_t>(0, due - now);
      timeoutMs = timeoutMs < 0 ? left : std::min(timeoutMs, left);
    }
    return source->descriptor();
  }
  // Performs an active source (main thread, lock not held).
  void performSource() {
    if (source && source->isActive()) source->perform();
  }
  // Sleeps until woken() holds or timeoutMs (negative: no limit) passed,
  // or an active source's descriptor is readable or its deadline came;
  // with a waiter the lock is released around its wait.
  template <class Pred>
  void sleep(std::unique_lock<std::mutex>& lock, int64_t timeoutMs, Pred woken) {
    const int fd = sourceDescriptor(timeoutMs);
    if (RunLoopWaiter* w = waiter.load(std::memory_order_acquire)) {
      // The lock has to be released for the wait, so the condition is tested first, while it is
      // still held.
      if (woken()) return;
      lock.unlock();
      w->wait(timeoutMs, fd);
      lock.lock();
    } else if (fd >= 0 && wakeFd >= 0) {
      if (woken()) return;
      // Set before the lock is released: whoever changes the queues after that sees it and writes
      // wakeFd. The eventfd stays readable until read, so a write that lands before poll() begins
      // still ends it at once.
      polling.store(true, std::memory_order_release);
      lock.unlock();
      pollfd fds[2] = {{wakeFd, POLLIN, 0}, {fd, POLLIN, 0}};
      // The cap makes the limit fit poll's int, and a negative limit stays negative, which poll
      // takes as no limit. Returning early does no harm, as the callers loop and look again.
      if (::poll(fds, 2, static_cast<int>(std::min<int64_t>(timeoutMs, 1 << 30))) > 0 && fds[0].revents) {
        // Reading sets the eventfd's counter back to zero; otherwise the next poll would return
        // immediately.
        uint64_t count;
        (void)!::read(wakeFd, &count, sizeof(count));
      }
      lock.lock();
      polling.store(false, std::memory_order_release);
    } else if (timeoutMs < 0) {
      cv.wait(lock, woken);
    } else {
      cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), woken);
    }
  }
};

namespace {
// The main run loop's thread: read by every thread check, so kept apart from
// the loop's lock. Set when the main loop is made and by bindToCurrentThread.
std::atomic<std::thread::id> gMainThread{};
}  // namespace

RunLoop::RunLoop() : impl_(std::make_unique<Impl>()) {
  gMainThread.store(std::this_thread::get_id(), std::memory_order_release);
}
RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main() {
  // Never destroyed: threads may post while the process exits.
  static RunLoop* loop = new RunLoop();
  return *loop;
}

bool RunLoop::isMainThread() {
  // If no loop exists yet, the calling thread becomes the main thread by this call.
  main();  // the first call makes the loop and its thread
  return gMainThread.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void RunLoop::bindToCurrentThread() {
  gMainThread.store(std::this_thread::get_id(), std::memory_order_release);
}

void RunLoop::post(Task task) {
  // An empty task must not enter the queue: runUntilIdle takes an empty task to mean that it
  // picked a timer.
  if (!task) return;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->tasks.push_back(std::move(task));
    ++impl_->wakeCount;
  }
  impl_->notify();
}

void RunLoop::postAndWait(Task task) {
  if (!task) return;
  if (isMainThread()) {
    assert(!"postAndWait called on the main thread");
    task();
    return;
  }
  // The promise is shared because std::function needs a copyable callable and a promise can only
  // be moved.
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  post([task = std::move(task), done]() {
    task();
    done->set_value();
  });
  future.wait();
}

std::shared_ptr<Timer> RunLoop::scheduleTimer(double seconds, bool repeats,
                                              std::function<void(Timer&)> fn) {
  if (seconds < 0.0001) seconds = 0.0001;
  auto timer = std::shared_ptr<Timer>(new Timer(this, seconds, repeats, std::move(fn), nullptr));
  // Rounded to whole milliseconds: 1/60 s becomes 17 ms, and the smallest interval becomes 0, due
  // at once.
  int64_t delay = static_cast<int64_t>(seconds * 1000.0 + 0.5);
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    timer->due_ = monotonicMs() + delay;
    timer->seq_ = impl_->nextSeq++;
    impl_->timers.emplace(std::make_pair(timer->due_, timer->seq_), timer);
    ++impl_->wakeCount;
  }
  impl_->notify();
  return timer;
}

std::shared_ptr<Timer> RunLoop::performAfterDelay(double seconds, Task fn, const void* target) {
  auto timer = scheduleTimer(seconds, false, [fn = std::move(fn)](Timer&) { fn(); });
  // The target is only read under the lock by cancelPerforms.
  std::lock_guard<std::mutex> lock(impl_->mu);
  timer->target_ = target;
  return timer;
}

void RunLoop::cancelPerforms(const void* target) {
  // Timers scheduled without a target hold null, so a null here would match all the one-shot ones.
  if (!target) return;
  // Keeps the timers alive until the lock is released, since destroying a callback may destroy
  // captured objects whose destructors call the loop.
  std::vector<std::shared_ptr<Timer>> cancelled;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    for (auto it = impl_->timers.begin(); it != impl_->timers.end();) {
      if (it->second->target_ == target && !it->second->repeats_) {
        it->second->valid_ = false;
        cancelled.push_back(it->second);
        it = impl_->timers.erase(it);
      } else {
        ++it;
      }
    }
  }
}

void RunLoop::removeTimer(Timer* timer) {
  std::shared_ptr<Timer> keep;  // released outside the lock
  std::lock_guard<std::mutex> lock(impl_->mu);
  // The key is read under the lock because runUntilIdle gives a repeating timer a new one at each
  // fire. A one-shot timer that is already firing has left the map, and nothing is found.
  auto it = impl_->timers.find({timer->due_, timer->seq_});
  if (it != impl_->timers.end() && it->second.get() == timer) {
    keep = it->second;
    impl_->timers.erase(it);
  }
}

bool Timer::isValid() const { return valid_.load(); }

void Timer::invalidate() {
  // The exchange lets just the first caller go on to the removal. The loop's lock must not be held
  // here, as removeTimer takes it.
  if (!valid_.exchange(false)) return;
  loop_->removeTimer(this);
}

// The caller must hold a reference to the timer, because invalidating it drops the loop's own. A
// repeating timer keeps its schedule.
void Timer::fire() {
  if (!valid_.load()) return;
  if (fn_) fn_(*this);
  if (!repeats_) invalidate();
}

size_t RunLoop::runUntilIdle() {
  FQ_DCHECK_MAIN_THREAD();
  impl_->performSource();
  size_t count = 0;
  for (;;) {
    Task task;
    std::shared_ptr<Timer> timer;
    {
      std::lock_guard<std::mutex> lock(impl_->mu);
      // Tasks go before due timers, and one item is taken per turn, so work added by a callback is
      // seen in this same call.
      if (!impl_->tasks.empty()) {
        task = std::move(impl_->tasks.front());
        impl_->tasks.pop_front();
      } else if (!impl_->timers.empty() && impl_->timers.begin()->first.first <= monotonicMs()) {
        auto it = impl_->timers.begin();
        timer = it->second;
        impl_->timers.erase(it);
        // A repeating timer goes back into the map before its callback runs, so the callback can
        // invalidate it and have it found under the new key.
        if (timer->repeats_) {
          // At least 1 ms: a step of 0 would divide by zero below.
          int64_t step = std::max<int64_t>(1, static_cast<int64_t>(timer->interval_ * 1000.0 + 0.5));
          int64_t now = monotonicMs();
          int64_t due = timer->due_ + step;
          // Stays on the timer's original grid. Due at 100 with step 50 and now 270: due is 150,
          // (120 / 50 + 1) * 50 adds 150, and the next fire is at 300.
          if (due <= now) due += ((now - due) / step + 1) * step;  // missed fires are skipped
          timer->due_ = due;
          timer->seq_ = impl_->nextSeq++;
          impl_->timers.emplace(std::make_pair(timer->due_, timer->seq_), timer);
        }
      } else {
        return count;
      }
    }
    ++count;
    if (task) {
      task();
    } else if (timer->valid_.load()) {
      // Cleared before the callback, so a one-shot timer already reads as invalid inside it.
      if (!timer->repeats_) timer->valid_ = false;
      if (timer->fn_) timer->fn_(*timer);
    }
  }
}

void RunLoop::runFor(int64_t ms) {
  FQ_DCHECK_MAIN_THREAD();
  auto clock = currentClock();
  int64_t end = clock->monotonicMs() + std::max<int64_t>(0, ms);
  for (;;) {
    runUntilIdle();
    std::unique_lock<std::mutex> lock(impl_->mu);
    // A task may have been posted between the drain and taking the lock.
    if (!impl_->tasks.empty()) continue;
    int64_t now = clock->monotonicMs();
    int64_t next = end;
    if (!impl_->timers.empty()) next = std::min(next, impl_->timers.begin()->first.first);
    if (clock->isManual()) {
      lock.unlock();
      if (next > now) {
        // Jumps straight to the next event. For 100 ms from 0 with timers at 40 and 100, the clock
        // moves by 40, the first timer runs, then it moves by 60.
        if (auto* manual = dynamic_cast<ManualClock*>(clock.get())) manual->advanceMs(next - now);
      }
      if (next >= end) {
        // Runs what falls due exactly at the end before returning.
        runUntilIdle();
        return;
      }
      continue;
    }
    if (now >= end) return;
    if (next > now) {
      uint64_t seen = impl_->wakeCount;
      impl_->sleep(lock, next - now, [&] { return impl_->wakeCount != seen; });
    }
  }
}

bool RunLoop::runUntil(const std::function<bool()>& pred, int64_t timeoutMs) {
  FQ_DCHECK_MAIN_THREAD();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    runUntilIdle();
    // Asked once the drain is over and without the lock, so pred may itself use the loop.
    if (pred()) return true;
    std::unique_lock<std::mutex> lock(impl_->mu);
    if (!impl_->tasks.empty()) continue;
    auto wakeAt = deadline;
    auto clock = currentClock();
    // Real time brings a manual clock's timers no nearer, so they do not shorten the sleep.
    if (!clock->isManual() && !impl_->timers.empty()) {
      int64_t wait = impl_->timers.begin()->first.first - clock->monotonicMs();
      wakeAt = std::min(wakeAt, std::chrono::steady_clock::now() +
                                    std::chrono::milliseconds(std::max<int64_t>(0, wait)));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      lock.unlock();
      return pred();
    }
    uint64_t seen = impl_->wakeCount;
    // Rounded up, because a remainder below 1 ms would become 0 and the loop would spin until the
    // deadline.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(wakeAt - std::chrono::steady_clock::now());
    impl_->sleep(lock, std::max<int64_t>(0, left.count()), [&] { return impl_->wakeCount != seen; });
  }
}

void RunLoop::run() {
  FQ_DCHECK_MAIN_THREAD();
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    // Clears an earlier request, so a stop() made before run() has no effect on it.
    impl_->stopRequested = false;
  }
  for (;;) {
    runUntilIdle();
    std::unique_lock<std::mutex> lock(impl_->mu);
    // Looked at after the drain: tasks queued behind the one that called stop() still run first.
    if (impl_->stopRequested) return;
    if (!impl_->tasks.empty()) continue;
    auto clock = currentClock();
    uint64_t seen = impl_->wakeCount;
    auto pred = [&] { return impl_->wakeCount != seen || impl_->stopRequested; };
    int64_t timeout = -1;
    if (!impl_->timers.empty()) {
      int64_t wait = impl_->timers.begin()->first.first - clock->monotonicMs();
      if (wait <= 0) continue;
      // With a manual clock the timeout stays -1, and the loop sleeps until a change or the source
      // wakes it.
      if (!clock->isManual()) timeout = wait;
    }
    impl_->sleep(lock, timeout, pred);
  }
}

void RunLoop::stop() {
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->stopRequested = true;
    ++impl_->wakeCount;
  }
  impl_->notify();
}

void RunLoop::wakeUp() {
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    // The count has to change too; a bare notification would find the sleeper's condition still
    // false.
    ++impl_->wakeCount;
  }
  impl_->notify();
}

void RunLoop::setWaiter(RunLoopWaiter* waiter) {
  FQ_DCHECK_MAIN_THREAD();
  impl_->waiter.store(waiter, std::memory_order_release);
  // Comes after the store, so the wake reaches the new waiter.
  wakeUp();
}

RunLoopWaiter* RunLoop::waiter() const { return impl_->waiter.load(std::memory_order_acquire); }

bool RunLoop::runSourceUntil(const std::function<bool()>& pred, int64_t timeoutMs) {
  FQ_DCHECK_MAIN_THREAD();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    impl_->performSource();
    if (pred()) return true;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return pred();
    int64_t wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    // Short sleeps: what pred() waits for may come from another thread.
    wait = std::min<int64_t>(wait, 5);
    // May shorten the wait further: a source deadline 2 ms away turns 5 into 2.
    const int fd = impl_->sourceDescriptor(wait);
    if (fd < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(wait));
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(wait));
  }
}

void RunLoop::setSource(RunLoopSource* source) {
  FQ_DCHECK_MAIN_THREAD();
  // The pointer is not owned, so it must be set to null before the source is destroyed.
  impl_->source = source;
  wakeUp();
}

size_t RunLoop::pendingCount() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->tasks.size() + impl_->timers.size();
}

void RunLoop::reset() {
  std::deque<Task> tasks;
  std::map<std::pair<int64_t, uint64_t>, std::shared_ptr<Timer>> timers;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    // Swapped out so that the callbacks are destroyed after the lock is released. Clearing valid_
    // tells those who still hold a timer that it will not fire.
    tasks.swap(impl_->tasks);
    timers.swap(impl_->timers);
    for (auto& entry : timers) entry.second->valid_ = false;
  }
}

// DisplayLink

DisplayLink::DisplayLink(std::function<void(DisplayLink&)> fn) : fn_(std::move(fn)) {}

// The timer's callback captures this, so it must be cancelled before the object goes.
DisplayLink::~DisplayLink() { invalidate(); }

void DisplayLink::setFrameInterval(int frames) {
  frameInterval_ = frames < 1 ? 1 : frames;
  reschedule();
}

void DisplayLink::addToRunLoop() {
  if (invalid_) return;
  added_ = true;
  reschedule();
}

void DisplayLink::setPaused(bool paused) {
  paused_ = paused;
  reschedule();
}

void DisplayLink::invalidate() {
  // Never set back, so reschedule() and addToRunLoop() do nothing useful to the link from here on.
  invalid_ = true;
  added_ = false;
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void DisplayLink::step() {
  if (invalid_) return;
  // Set before the callback, which can then read the time of its own frame.
  timestamp_ = static_cast<double>(monotonicMs()) / 1000.0;
  if (fn_) fn_(*this);
}

void DisplayLink::reschedule() {
  // The old timer goes first, so a link has at most one. Any change of settings therefore starts a
  // new full interval.
  if (timer_) timer_->invalidate();
  timer_.reset();
  if (!added_ || paused_ || invalid_) return;
  // An interval of 1 frame gives a timer step of 17 ms, and 2 frames give 33 ms.
  timer_ = RunLoop::main().scheduleTimer(frameInterval_ / 60.0, true, [this](Timer&) { step(); });
}

}  // namespace platform::foundation
