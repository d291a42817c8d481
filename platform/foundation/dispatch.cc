/*
 * Runs closures on the main run loop, on one process-wide thread pool, or on a thread that each
 * serial queue starts when first needed. Dispatch workers tag their thread with the identity of
 * the queue they serve, which is how isCurrent and sync recognise a nested call. Operation queues
 * keep their own list and threads: schedule wakes or adds a worker, pick chooses an operation,
 * runClaimed executes it, and the end callback removes it and schedules again. Hooks bring
 * cancellations and finished dependencies back to schedule. A queue's mutex is taken before an
 * operation's, so callbacks run with no operation lock held.
 */
#include "platform/foundation/dispatch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <thread>

#include "platform/foundation/run_loop.h"

namespace platform::foundation {

namespace {

// Identity of the queue whose task the current thread runs (compared only).
thread_local const void* tCurrentQueue = nullptr;

// Puts the previous tag back on exit, so tasks may nest: when a task of A calls sync on global
// queue B, the thread reads as B inside and as A again afterwards.
struct CurrentQueueScope {
  explicit CurrentQueueScope(const void* q) : saved(tCurrentQueue) { tCurrentQueue = q; }
  ~CurrentQueueScope() { tCurrentQueue = saved; }
  const void* saved;
};

// Waits for done(), up to timeoutMs. On the main thread the run loop is
// pumped in short slices so tasks that hop to main can finish.
bool waitFor(const std::function<bool()>& done, std::mutex& mu, std::condition_variable& cv,
             int64_t timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  if (RunLoop::isMainThread()) {
    for (;;) {
      // Pumping comes before the first check, so even a zero time-out serves the run loop and
      // tests the condition once. The mutex is held only around done(), because the pumped tasks
      // may need it themselves.
      RunLoop::main().runUntilIdle();
      {
        std::lock_guard<std::mutex> lock(mu);
        if (done()) return true;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0) return false;
      // A slice is the smaller of the time left and 10 ms: 25 left gives 10, 4 left gives 4.
      RunLoop::main().runUntil(
          [&] {
            std::lock_guard<std::mutex> lock(mu);
            return done();
          },
          std::min<int64_t>(left, 10));
    }
  }
  std::unique_lock<std::mutex> lock(mu);
  // Workers change the watched state under this mutex before they notify, so no wake-up is lost.
  // The answer is the condition's last value, even past the deadline.
  return cv.wait_until(lock, deadline, done);
}

unsigned workerCount() {
  // hardware_concurrency may answer 0 when it cannot tell; the floor covers that too: 0 or 2 gives
  // 4, 12 gives 12.
  unsigned n = std::thread::hardware_concurrency();
  return std::max(4u, n);
}

// The global concurrent queue's threads, shared by every priority. Never
// destroyed: workers may still run while the process exits.
class Pool {
 public:
  static Pool& shared() {
    static Pool* pool = new Pool();
    return *pool;
  }

  void submit(int priority, const void* queue, DispatchQueue::Task task) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      // Map order is run order. The priority is negated so that larger ones sort first, and the
      // sequence number keeps equal ones in submission order: High (3) with number 7 has key (-3,
      // 7) and precedes Default (2) with number 5, key (-2, 5).
      tasks_.emplace(std::make_pair(-priority, seq_++), Item{queue, std::move(task)});
      ++pending_;
      // The threads start with the first task, under the mutex, so two first callers cannot both
      // fill the pool.
      if (threads_.empty()) {
        for (unsigned i = 0; i < workerCount(); ++i) threads_.emplace_back([this] { work(); });
      }
    }
    cv_.notify_one();
  }

  // A task that submits another raises the count before its own end lowers it, so zero is not
  // reached between the two.
  bool drain(int64_t timeoutMs) {
    return waitFor([this] { return pending_ == 0; }, mu_, idle_, timeoutMs);
  }

 private:
  struct Item {
    const void* queue;
    DispatchQueue::Task task;
  };

  void work() {
    for (;;) {
      Item item;
      {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [this] { return !tasks_.empty(); });
        auto first = tasks_.begin();
        item = std::move(first->second);
        tasks_.erase(first);
      }
      {
        CurrentQueueScope scope(item.queue);
        item.task();
        // Releases the captures before the count drops, so a drain that answers true also means
        // they are gone.
        item.task = nullptr;
      }
      bool idle;
      {
        std::lock_guard<std::mutex> lock(mu_);
        idle = --pending_ == 0;
      }
      // A waiter off the main thread sleeps on idle_, one on the main thread sits in the run loop;
      // both need a signal.
      if (idle) {
        idle_.notify_all();
        RunLoop::main().wakeUp();
      }
    }
  }

  std::mutex mu_;
  std::condition_variable cv_, idle_;
  std::map<std::pair<int, uint64_t>, Item> tasks_;
  uint64_t seq_ = 0;
  size_t pending_ = 0;  // queued and running
  std::vector<std::thread> threads_;
};

}  // namespace

// ---- Serial queues

struct DispatchQueue::Serial {
  std::mutex mu;
  std::condition_variable cv, idle;
  std::deque<Task> tasks;
  bool running = false;
  bool stop = false;
  std::thread thread;
  std::thread::id threadId;

  // Holds the state itself rather than the queue, so a task may drop the last reference to the
  // queue while this loop goes on. Stop is obeyed only once the deque is empty.
  static void work(std::shared_ptr<Serial> self) {
    for (;;) {
      Task task;
      {
        std::unique_lock<std::mutex> lock(self->mu);
        self->cv.wait(lock, [&] { return !self->tasks.empty() || self->stop; });
        if (self->tasks.empty()) return;
        task = std::move(self->tasks.front());
        self->tasks.pop_front();
        // Set under the same lock as the removal; otherwise a drain could see an empty deque and
        // report idle before the task has run.
        self->running = true;
      }
      {
        CurrentQueueScope scope(self.get());
        task();
        task = nullptr;  // may destroy the queue object (not this state)
      }
      bool idle;
      {
        std::lock_guard<std::mutex> lock(self->mu);
        self->running = false;
        idle = self->tasks.empty();
      }
      if (idle) {
        self->idle.notify_all();
        RunLoop::main().wakeUp();
      }
    }
  }

  // `self` by value: the task may release the queue object that held it.
  static void submit(std::shared_ptr<Serial> self, Task task) {
    {
      std::lock_guard<std::mutex> lock(self->mu);
      self->tasks.push_back(std::move(task));
      // A moved-from thread is not joinable either, so stop is tested too: once the destructor has
      // taken the thread, a late task must not start a second worker.
      if (!self->thread.joinable() && !self->stop) {
        self->thread = std::thread(&Serial::work, self);
        self->threadId = self->thread.get_id();
      }
    }
    self->cv.notify_one();
  }
};

DispatchQueue::DispatchQueue(Kind kind, std::string label, int priority)
    : kind_(kind), label_(std::move(label)), priority_(priority) {
  if (kind_ == Kind::Serial) serial_ = std::make_shared<Serial>();
}

// Sets stop and takes the thread out of the shared state, then lets the worker finish what is
// queued. A serial queue that never got a task has no thread and returns early.
DispatchQueue::~DispatchQueue() {
  if (!serial_) return;
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(serial_->mu);
    serial_->stop = true;
    thread = std::move(serial_->thread);
  }
  serial_->cv.notify_all();
  if (!thread.joinable()) return;
  // Destroyed by one of its own tasks: the worker finishes on its own.
  if (thread.get_id() == std::this_thread::get_id()) {
    thread.detach();
    return;
  }
  // On the main thread, serve the run loop while the last tasks finish, so
  // that a task waiting for the main thread cannot deadlock the join.
  if (RunLoop::isMainThread()) {
    Serial* s = serial_.get();
    // Repeats in rounds of 60 seconds until the queue is idle; the join then only waits for the
    // worker to see stop and return.
    while (!waitFor([s] { return s->tasks.empty() && !s->running; }, s->mu, s->idle, 60000)) {
    }
  }
  thread.join();
}

std::shared_ptr<DispatchQueue> DispatchQueue::mainQueue() {
  static std::shared_ptr<DispatchQueue>* q = new std::shared_ptr<DispatchQueue>(
      new DispatchQueue(Kind::Main, "com.apple.main-thread", 2));
  return *q;
}

std::shared_ptr<DispatchQueue> DispatchQueue::globalQueue(Priority priority) {
  static std::shared_ptr<DispatchQueue>* queues = [] {
    auto* qs = new std::shared_ptr<DispatchQueue>[4];
    const char* names[] = {"global.background", "global.low", "global.default", "global.high"};
    // The index is both the array slot and the priority given to the pool, so the names must stay
    // in the order of Priority's values.
    for (int i = 0; i < 4; ++i) qs[i].reset(new DispatchQueue(Kind::Global, names[i], i));
    return qs;
  }();
  int index = std::clamp(static_cast<int>(priority), 0, 3);
  return queues[index];
}

std::shared_ptr<DispatchQueue> DispatchQueue::createSerial(const std::string& label) {
  return std::shared_ptr<DispatchQueue>(new DispatchQueue(Kind::Serial, label, 2));
}

void DispatchQueue::async(Task task) {
  if (!task) return;
  if (inline_.load()) {
    // Serial workers tag the thread with their Serial state, global ones with the queue object.
    // The inline path must use the same identity, or isCurrent would answer false inside the task.
    CurrentQueueScope scope(kind_ == Kind::Serial ? static_cast<const void*>(serial_.get()) : this);
    task();
    return;
  }
  switch (kind_) {
    case Kind::Main: RunLoop::main().post(std::move(task)); break;
    case Kind::Global: Pool::shared().submit(priority_, this, std::move(task)); break;
    case Kind::Serial: Serial::submit(serial_, std::move(task)); break;
  }
}

void DispatchQueue::sync(Task task) {
  if (!task) return;
  if (inline_.load() || isCurrent() || kind_ == Kind::Global) {
    // A global queue runs a synchronous task on the caller's thread.
    CurrentQueueScope scope(kind_ == Kind::Serial ? static_cast<const void*>(serial_.get()) : this);
    task();
    return;
  }
  if (kind_ == Kind::Main) {
    RunLoop::main().postAndWait(std::move(task));
    return;
  }
  std::promise<void> done;
  std::future<void> future = done.get_future();
  // The task can be captured by reference because this frame stays until future.wait() returns,
  // and by then it has run.
  Serial::submit(serial_, [&task, &done] {
    task();
    done.set_value();
  });
  future.wait();
}

void DispatchQueue::after(double seconds, Task task) {
  if (!task) return;
  // Only a zero or negative delay runs at once here. A positive one still goes through the run
  // loop, and async then applies the inline flag as it stands at that moment.
  if (seconds <= 0 && inline_.load()) {
    async(std::move(task));
    return;
  }
  // The queue stays alive until the task has been submitted.
  auto submit = [q = shared_from_this()](Task t) { q->async(std::move(t)); };
  // Only the hand-over happens on the main run loop; the task itself runs wherever async puts it.
  RunLoop::main().performAfterDelay(std::max(0.0, seconds),
                                    [submit = std::move(submit), task = std::move(task)]() mutable {
                                      submit(std::move(task));
                                    });
}

void DispatchQueue::setInlineForTesting(bool runInline) { inline_.store(runInline); }

// The time-out bounds the global and serial cases only; the main-queue cases answer true once
// their run-loop call returns.
bool DispatchQueue::drain(int64_t timeoutMs) {
  switch (kind_) {
    case Kind::Main:
      if (RunLoop::isMainThread()) {
        RunLoop::main().runUntilIdle();
        return true;
      } else {
        RunLoop::main().postAndWait([] {});
        return true;
      }
    case Kind::Global: return Pool::shared().drain(timeoutMs);
    case Kind::Serial: {
      Serial* s = serial_.get();
      return waitFor([s] { return s->tasks.empty() && !s->running; }, s->mu, s->idle, timeoutMs);
    }
  }
  return true;
}

bool DispatchQueue::isCurrent() const {
  if (kind_ == Kind::Main) return RunLoop::isMainThread();
  if (kind_ == Kind::Serial) return tCurrentQueue == serial_.get();
  return tCurrentQueue == this;
}

// ---- Operations

namespace {

class BlockOperation final : public Operation {
 public:
  explicit BlockOperation(std::function<void()> fn) : fn_(std::move(fn)) {}
  void main() override {
    if (fn_) fn_();
  }

 private:
  std::function<void()> fn_;
};

}  // namespace

std::shared_ptr<Operation> Operation::block(std::function<void()> fn) {
  return std::make_shared<BlockOperation>(std::move(fn));
}

void Operation::cancel() {
  // The exchange lets only the first cancel run the hooks.
  if (cancelled_.exchange(true)) return;
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Copied, not moved, because finishClaimed runs the same hooks again. They are called after
    // unlocking since they lead to schedule, which locks the queue and then, through isReady,
    // operations.
    hooks = hooks_;
  }
  for (auto& hook : hooks) hook();
}

void Operation::setCompletionBlock(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(mu_);
  completion_ = std::move(fn);
}

// Must be called before addOperation, which is where the queue hooks itself onto each dependency.
// An operation waiting for itself could never start, so that case is ignored.
void Operation::addDependency(std::shared_ptr<Operation> other) {
  if (!other || other.get() == this) return;
  std::lock_guard<std::mutex> lock(mu_);
  dependencies_.push_back(std::move(other));
}

bool Operation::isReady() const {
  // A cancelled operation counts as ready whatever it depends on, so that a queue picks it up and
  // finishes it without calling main().
  if (cancelled_.load()) return true;
  std::lock_guard<std::mutex> lock(mu_);
  for (const auto& dep : dependencies_) {
    if (!dep->isFinished()) return false;
  }
  return true;
}

void Operation::addHook(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(mu_);
  // finishClaimed takes the hooks and sets finished_ under this same lock. A hook is therefore
  // either in the list it will run, or dropped when finished_ is already visible to the caller's
  // next readiness check.
  if (!finished_.load()) hooks_.push_back(std::move(fn));
}

void Operation::runClaimed(std::function<void()> onEnd) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Stored before main(), because an asynchronous operation may finish on another thread before
    // main() has even returned.
    onEnd_ = std::move(onEnd);
  }
  if (!cancelled_.load()) {
    executing_.store(true);
    main();
    if (isAsynchronous()) return;  // finishes itself
    executing_.store(false);
  }
  finishClaimed();
}

void Operation::finishAsynchronousOperation() {
  // The exchange lets one caller through; calls before the start or after the end find executing_
  // false and do nothing.
  if (!started_.load() || !executing_.exchange(false)) return;
  finishClaimed();
}

// Takes every callback out under the lock and runs them after it. The completion block comes
// before onEnd, which removes the operation from its queue, so a drain also waits for that block.
// Dependents may start earlier, since finished_ is already set. Clearing the dependencies releases
// finished predecessors.
void Operation::finishClaimed() {
  std::function<void()> completion, onEnd;
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (finished_.load()) return;
    completion = std::move(completion_);
    completion_ = nullptr;
    onEnd = std::move(onEnd_);
    onEnd_ = nullptr;
    dependencies_.clear();
    hooks.swap(hooks_);
    finished_.store(true);
  }
  if (completion) completion();
  if (onEnd) onEnd();
  for (auto& hook : hooks) hook();
}

// ---- Operation queues

struct OperationQueue::State : std::enable_shared_from_this<OperationQueue::State> {
  std::mutex mu;
  std::condition_variable cv, idle;
  std::vector<std::shared_ptr<Operation>> ops;  // unfinished, in order added
  int maxConcurrent = kDefaultMaxConcurrentOperationCount;
  // Claimed operations not yet finished, including asynchronous ones whose main() has returned.
  int running = 0;
  int idleWorkers = 0;
  bool suspended = false;
  bool shutdown = false;
  bool onMain = false;
  bool runInline = false;
  // True while a pump is waiting in the run loop, so that several schedule calls post only one.
  bool pumpPosted = false;
  std::vector<std::thread> threads;

  int limit() const {
    if (onMain) return 1;
    // Zero and negative counts both mean the default, the pool's worker count.
    return maxConcurrent > 0 ? maxConcurrent : static_cast<int>(workerCount());
  }

  // Under mu: the next operation to start, or empty.
  std::shared_ptr<Operation> pick() {
    if ((suspended && !shutdown) || running >= limit()) return nullptr;
    std::shared_ptr<Operation> best;
    for (const auto& op : ops) {
      if (op->started_.load() || !op->isReady()) continue;
      // The strict comparison keeps the earliest among equals: with priorities 0, 4, 4 the second
      // operation wins.
      if (!best || op->queuePriority() > best->queuePriority()) best = op;
    }
    return best;
  }

  // What the queue does once a claimed operation has finished (at once, or
  // later for an asynchronous one, on the thread that finishes it).
  std::function<void()> endOf(const std::shared_ptr<Operation>& op) {
    // Weak references, because the operation stores this callback: a strong one to itself would be
    // a cycle.
    return [weak = weak_from_this(), op = std::weak_ptr<Operation>(op)] {
      auto self = weak.lock();
      auto o = op.lock();
      if (!self || !o) return;
      self->finished(o);
      self->schedule();
    };
  }

  void finished(const std::shared_ptr<Operation>& op) {
    bool empty;
    {
      std::lock_guard<std::mutex> lock(mu);
      --running;
      ops.erase(std::remove(ops.begin(), ops.end(), op), ops.end());
      empty = ops.empty();
    }
    // A freed place or a finished dependency may suit any worker, so all of them look again.
    cv.notify_all();
    if (empty) idle.notify_all();
    RunLoop::main().wakeUp();
  }

  void work() {
    for (;;) {
      std::shared_ptr<Operation> op;
      {
        std::unique_lock<std::mutex> lock(mu);
        ++idleWorkers;
        // The predicate claims as it tests: pick() and the started_ mark below happen under one
        // lock, so two workers cannot take the same operation. On shutdown a worker leaves only
        // when the list is empty.
        cv.wait(lock, [&] { return (op = pick()) != nullptr || (shutdown && ops.empty()); });
        --idleWorkers;
        if (!op) return;
        op->started_.store(true);
        ++running;
      }
      op->runClaimed(endOf(op));
    }
  }

  // Main-queue variant: runs one ready operation per run-loop task.
  void pump() {
    std::shared_ptr<Operation> op;
    {
      std::lock_guard<std::mutex> lock(mu);
      // Cleared before picking, so that a schedule call from now on can post the next pump.
      pumpPosted = false;
      op = pick();
      if (!op) return;
      op->started_.store(true);
      ++running;
    }
    op->runClaimed(endOf(op));
  }

  // Starts work for newly runnable operations.
  void schedule() {
    if (onMain) {
      {
        std::lock_guard<std::mutex> lock(mu);
        if (pumpPosted || ops.empty()) return;
        pumpPosted = true;
      }
      RunLoop::main().post([self = shared_from_this()] { self->pump(); });
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mu);
      bool waiting = std::any_of(ops.begin(), ops.end(),
                                 [](const auto& op) { return !op->started_.load(); });
      // Adds at most one thread per call, and only when something is unstarted and no worker is
      // idle. Lowering the limit ends no thread; pick() enforces it.
      if (waiting && idleWorkers == 0 && static_cast<int>(threads.size()) < limit()) {
        threads.emplace_back([self = shared_from_this()] { self->work(); });
      }
    }
    cv.notify_all();
  }
};

OperationQueue::OperationQueue() : OperationQueue(false) {}

OperationQueue::OperationQueue(bool onMain) : state_(std::make_shared<State>()) {
  state_->onMain = onMain;
}

OperationQueue::~OperationQueue() {
  bool onWorker = false;
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->shutdown = true;  // also lifts a suspension
    for (auto& t : state_->threads) onWorker = onWorker || t.get_id() == std::this_thread::get_id();
  }
  // Wakes the workers, or starts one, for operations that a suspension had held back.
  state_->schedule();
  // Destroyed by one of its operations: the workers finish on their own.
  if (!onWorker && !state_->onMain) {
    while (!drain(60000)) {
    }
  }
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    // Moved out so that the joins happen without the mutex, which the exiting workers still need.
    threads = std::move(state_->threads);
  }
  state_->cv.notify_all();
  for (auto& t : threads) {
    if (onWorker) t.detach();
    else t.join();
  }
}

std::shared_ptr<OperationQueue> OperationQueue::mainQueue() {
  static std::shared_ptr<OperationQueue>* q =
      new std::shared_ptr<OperationQueue>(new OperationQueue(true));
  return *q;
}

void OperationQueue::addOperation(std::shared_ptr<Operation> op) {
  // An operation belongs to one queue, once.
  if (!op || op->enqueued_.exchange(true)) return;
  std::weak_ptr<State> weak = state_;
  auto notify = [weak] {
    if (auto s = weak.lock()) s->schedule();
  };
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    // Listed before any hook is installed, so a cancel or a finishing dependency that fires at
    // once already finds the operation in the queue.
    state_->ops.push_back(op);
  }
  op->addHook(notify);
  std::vector<std::shared_ptr<Operation>> deps;
  {
    std::lock_guard<std::mutex> lock(op->mu_);
    // Copied first, so that this operation's lock is not held while addHook locks each dependency.
    deps = op->dependencies_;
  }
  for (const auto& dep : deps) dep->addHook(notify);
  bool runNow = false;
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    if (state_->runInline && !state_->suspended && op->isReady()) {
      runNow = true;
      op->started_.store(true);
      ++state_->running;
    }
  }
  if (runNow) {
    op->runClaimed(state_->endOf(op));
    return;
  }
  state_->schedule();
}

void OperationQueue::addOperationWithBlock(std::function<void()> fn) {
  addOperation(Operation::block(std::move(fn)));
}

// Raising the limit can start waiting operations at once; lowering it stops nothing, and pick()
// waits until enough have finished.
void OperationQueue::setMaxConcurrentOperationCount(int count) {
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->maxConcurrent = count;
  }
  state_->schedule();
}

int OperationQueue::maxConcurrentOperationCount() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->maxConcurrent;
}

size_t OperationQueue::operationCount() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->ops.size();
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->ops;
}

void OperationQueue::cancelAllOperations() {
  // Walks a copy, because each cancel calls back into schedule, which takes the queue's mutex.
  for (const auto& op : operations()) op->cancel();
  state_->schedule();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
  while (!drain(60000)) {
  }
}

bool OperationQueue::drain(int64_t timeoutMs) {
  State* s = state_.get();
  return waitFor([s] { return s->ops.empty(); }, s->mu, s->idle, timeoutMs);
}

void OperationQueue::setSuspended(bool suspended) {
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->suspended = suspended;
  }
  // Needed on resume, as nothing else would wake the workers for operations already waiting.
  state_->schedule();
}

bool OperationQueue::isSuspended() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->suspended;
}

void OperationQueue::setInlineForTesting(bool runInline) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->runInline = runInline;
}

}  // namespace platform::foundation
