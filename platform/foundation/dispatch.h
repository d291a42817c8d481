// Dispatch: once-only calls, the main queue, named serial queues, the global
// concurrent queue, delayed dispatch, and operation queues.
//
// Lifetimes: a queue's pending tasks keep running after the last reference
// to the queue is dropped; a serial queue or operation queue joins its
// threads when destroyed (or, when destroyed by one of its own tasks, lets
// them finish on their own); no state is freed while a worker still uses it.
// The main queue and the global queues live for the whole process.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::foundation {

// Runs fn exactly once per flag, even when called from several threads at
// once; later callers wait until the first call has returned.
using OnceFlag = std::once_flag;
template <typename F>
void dispatchOnce(OnceFlag& flag, F&& fn) {
  std::call_once(flag, std::forward<F>(fn));
}

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
 public:
  using Task = std::function<void()>;
  enum class Priority { Background = 0, Low = 1, Default = 2, High = 3 };

  // The main thread's queue: async posts to the main run loop.
  static std::shared_ptr<DispatchQueue> mainQueue();
  // The global concurrent queue at a priority: one fixed pool of worker
  // threads shared by all priorities; higher priorities are taken first.
  static std::shared_ptr<DispatchQueue> globalQueue(Priority priority = Priority::Default);
  // A new serial queue: tasks run one at a time, in the order submitted, on
  // the queue's own thread (started at the first task).
  static std::shared_ptr<DispatchQueue> createSerial(const std::string& label);

  virtual ~DispatchQueue();
  DispatchQueue(const DispatchQueue&) = delete;
  DispatchQueue& operator=(const DispatchQueue&) = delete;

  const std::string& label() const { return label_; }
  bool isMain() const { return kind_ == Kind::Main; }

  // Submits a task; any thread; never waits.
  void async(Task task);
  // Runs a task on the queue and waits for it. Calling sync on a serial
  // queue from one of its own tasks, or on the main queue from the main
  // thread, runs the task inline instead of deadlocking.
  void sync(Task task);
  // Submits a task after `seconds` of platform-clock time, timed by the main
  // run loop (so a manual clock and runFor drive it in tests). The queue is
  // kept alive until then.
  void after(double seconds, Task task);

  // Tests: with inline set, async and after(0) run the task at once on the
  // calling thread.
  void setInlineForTesting(bool runInline);
  bool isInlineForTesting() const { return inline_.load(); }
  // Tests: waits until every task submitted so far, and those they submit
  // to this queue, has finished; on the main thread the main run loop is
  // pumped meanwhile (so tasks may post to it). Answers false after
  // `timeoutMs`. For the main queue it runs the run loop until idle; for a
  // global queue it waits until the whole pool is idle.
  bool drain(int64_t timeoutMs = 10000);
  // True on a thread that is running one of this queue's tasks.
  bool isCurrent() const;

 private:
  enum class Kind { Main, Global, Serial };
  DispatchQueue(Kind kind, std::string label, int priority);
  struct Serial;
  Kind kind_;
  std::string label_;
  int priority_;
  std::atomic<bool> inline_{false};
  std::shared_ptr<Serial> serial_;  // Serial kind only
};

// A unit of work for an OperationQueue. Subclass and override main(), or
// use Operation::block. Thread-safe.
class Operation : public std::enable_shared_from_this<Operation> {
 public:
  enum Priority { VeryLow = -8, Low = -4, Normal = 0, High = 4, VeryHigh = 8 };

  static std::shared_ptr<Operation> block(std::function<void()> fn);
  Operation() = default;
  virtual ~Operation() = default;
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

  // The work. Long operations should check isCancelled() now and then.
  virtual void main() {}

  // An asynchronous operation (the platform's "concurrent" operation) only
  // starts its work in main(): it stays executing, and keeps its place in the
  // queue's concurrency, until it calls finishAsynchronousOperation(), from
  // any thread. A cancelled one must still finish itself that way.
  virtual bool isAsynchronous() const { return false; }

  // Marks the operation cancelled: if it has not started it never runs (it
  // finishes at once, its completion block still runs); a running one sees
  // isCancelled() and may stop early.
  void cancel();
  bool isCancelled() const { return cancelled_.load(); }
  bool isExecuting() const { return executing_.load(); }
  bool isFinished() const { return finished_.load(); }

  // Set before adding to a queue.
  void setQueuePriority(int priority) { priority_.store(priority); }
  int queuePriority() const { return priority_.load(); }
  // Called on the worker thread after main() (or after a cancel of an
  // unstarted operation).
  void setCompletionBlock(std::function<void()> fn);
  // The operation does not start before `other` has finished (same or
  // another queue).
  void addDependency(std::shared_ptr<Operation> other);
  bool isReady() const;

  std::string name;

 protected:
  // Ends an asynchronous operation that has started: it is no longer
  // executing, it is finished, its completion block runs on this thread and
  // its queue starts the next operations. Later calls do nothing.
  void finishAsynchronousOperation();

 private:
  friend class OperationQueue;
  // Runs main() unless cancelled; then, unless the operation is asynchronous
  // and was started, finishes it. Called once, by the queue that claimed the
  // operation (set started_); `onEnd` runs after it has finished.
  void runClaimed(std::function<void()> onEnd);
  void finishClaimed();
  // Called on cancel and when finished (queues that wait on it).
  void addHook(std::function<void()> fn);
  mutable std::mutex mu_;
  std::function<void()> completion_;
  std::function<void()> onEnd_;
  std::vector<std::shared_ptr<Operation>> dependencies_;
  std::vector<std::function<void()>> hooks_;
  std::atomic<bool> enqueued_{false};
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> executing_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> started_{false};
  std::atomic<int> priority_{Normal};
};

// Runs operations on its own worker threads, at most
// maxConcurrentOperationCount at once, highest priority first among the
// ready ones, in the order added within a priority. Thread-safe.
class OperationQueue {
 public:
  static constexpr int kDefaultMaxConcurrentOperationCount = -1;  // one per CPU

  OperationQueue();
  // Runs the queued operations (a suspended queue too) and waits for them,
  // serving the main run loop meanwhile when on the main thread, then joins
  // its threads. Destroyed by one of its own operations, it lets them finish
  // on their own instead. An operation whose dependency never finishes keeps
  // the destructor waiting.
  ~OperationQueue();
  OperationQueue(const OperationQueue&) = delete;
  OperationQueue& operator=(const OperationQueue&) = delete;

  // A queue whose operations run one at a time on the main run loop.
  static std::shared_ptr<OperationQueue> mainQueue();

  // Adds an operation; one that already belongs to a queue is ignored.
  void addOperation(std::shared_ptr<Operation> op);
  void addOperationWithBlock(std::function<void()> fn);
  void setMaxConcurrentOperationCount(int count);
  int maxConcurrentOperationCount() const;
  // Operations added and not yet finished (running ones included).
  size_t operationCount() const;
  std::vector<std::shared_ptr<Operation>> operations() const;
  // Cancels every operation of the queue: unstarted ones never run.
  void cancelAllOperations();
  // Blocks until every operation added so far has finished. On the main
  // thread the main run loop is pumped meanwhile.
  void waitUntilAllOperationsAreFinished();
  // A suspended queue starts no new operations.
  void setSuspended(bool suspended);
  bool isSuspended() const;

  // Tests: with inline set, addOperation runs a ready operation at once on
  // the calling thread.
  void setInlineForTesting(bool runInline);
  // Tests: waitUntilAllOperationsAreFinished with a time-out; false on
  // time-out.
  bool drain(int64_t timeoutMs = 10000);

  std::string name;

 private:
  struct State;
  explicit OperationQueue(bool onMain);
  std::shared_ptr<State> state_;
};

}  // namespace platform::foundation
