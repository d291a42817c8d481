/*
 * Exercises task queues, one-time calls and operation queues by letting worker threads and the
 * main thread meet at gates and atomic counters. Work is queued through lambdas that capture test
 * locals by reference, so a test has to drain, wait for or destroy its queue before those locals
 * go away. Plain vectors and bools are written by tasks only where one task runs at a time, and
 * are read after a drain or wait. Several tests have the main thread serve its run loop while it
 * waits, because workers post back to it.
 */
#include "platform/foundation/dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"

using namespace platform::foundation;

namespace {

// Shared by all tests here because the main run loop and the current clock are process-wide.
// Whatever a test leaves in them would reach the next one.
class DispatchTest : public ::testing::Test {
 protected:
  // Runs after the test body's locals are destroyed, so a task still posted to the main loop could
  // refer to dead variables. The reset comes before the clock is dropped.
  void TearDown() override {
    RunLoop::main().reset();
    setCurrentClock(nullptr);
  }
};

// A gate that holds workers until opened.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  void wait() {
    std::unique_lock<std::mutex> lock(mu);
    // The predicate covers both spurious wakeups and a release() that came before wait(): with
    // open already true, the call returns without sleeping.
    cv.wait(lock, [&] { return open; });
  }
  void release() {
    {
      // Setting the flag under the mutex keeps it from changing between a waiter's check and its
      // sleep, where the notification would be lost.
      std::lock_guard<std::mutex> lock(mu);
      open = true;
    }
    // Several workers may be parked on one gate, so all are woken. Nothing sets open back to
    // false, so later waiters pass straight through.
    cv.notify_all();
  }
};

TEST_F(DispatchTest, OnceRunsOnceAcrossThreads) {
  OnceFlag flag;
  std::atomic<int> calls{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // All eight threads race for the same flag; one increment in total means that seven found the
    // work taken.
    threads.emplace_back([&] { dispatchOnce(flag, [&] { ++calls; }); });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(calls.load(), 1);
}

TEST_F(DispatchTest, SerialQueueRunsInOrderOneAtATime) {
  auto q = DispatchQueue::createSerial("serialMakeTile");
  EXPECT_EQ(q->label(), "serialMakeTile");
  std::vector<int> order;  // touched only by the queue's thread
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  for (int i = 0; i < 200; ++i) {
    q->async([&, i] {
      // Each task raises inside on entry and lowers it on exit, so a value above 1 means that two
      // tasks ran at once.
      if (++inside > 1) overlapped = true;
      EXPECT_TRUE(q->isCurrent());
      order.push_back(i);
      --inside;
    });
  }
  // The drain has to come before order is read: the vector has no lock, and the main thread may
  // look at it only once the queue has stopped writing.
  ASSERT_TRUE(q->drain());
  EXPECT_FALSE(overlapped.load());
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
  EXPECT_FALSE(q->isCurrent());

  // sync from outside waits; sync from inside runs inline instead of deadlocking.
  int value = 0;
  // The result tells the order: the inner block stores 1, then the outer adds 1, giving 2. An
  // inner block put off until later would leave 1.
  q->sync([&] {
    q->sync([&] { value = 1; });
    value += 1;
  });
  EXPECT_EQ(value, 2);
}

TEST_F(DispatchTest, TasksOutliveTheLastReferenceAndHopToMain) {
  std::atomic<int> ran{0};
  bool onMain = false;
  Gate gate;
  {
    auto q = DispatchQueue::createSerial("short-lived");
    // Parks the queue's first task so that the following ones pile up behind it until the gate
    // opens.
    q->async([&] { gate.wait(); });
    for (int i = 0; i < 5; ++i) q->async([&] { ++ran; });
    // Blocks the queue's worker until the main thread runs the inner block, at a time when the
    // main thread may already be inside the queue's destruction.
    q->async([&] { RunLoop::main().postAndWait([&] { onMain = RunLoop::isMainThread(); }); });
    gate.release();
    // Destruction on the main thread waits for the queued tasks and serves
    // the main run loop meanwhile, so the hop to main cannot deadlock.
  }
  EXPECT_EQ(ran.load(), 5);
  EXPECT_TRUE(onMain);

  // A queue released by its own last task.
  std::atomic<bool> done{false};
  {
    auto q = DispatchQueue::createSerial("self-release");
    // The capture below moves q into the task, which leaves q empty, so the call goes through a
    // pointer taken beforehand.
    auto* raw = q.get();
    raw->async([q = std::move(q), &done]() mutable {
      // Drops what may be the last reference from inside the queue's own task. The task still has
      // to reach the next line, so its captures must outlive the queue handle.
      q.reset();
      done = true;
    });
  }
  // done is a local that the task writes by reference, so the test waits here, for up to 5000 ms,
  // before it leaves the scope.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return done.load(); }, 5000));
}

TEST_F(DispatchTest, GlobalQueueRunsConcurrentlyAndDrains) {
  auto q = DispatchQueue::globalQueue();
  std::atomic<int> inside{0}, peak{0}, done{0};
  Gate gate;
  for (int i = 0; i < 4; ++i) {
    q->async([&] {
      int now = ++inside;
      int p = peak.load();
      // Raises peak to the highest value seen. A failed exchange reloads p: with now = 3 and p =
      // 1, another task storing 2 causes a retry, while one storing 4 ends the loop.
      while (now > p && !peak.compare_exchange_weak(p, now)) {
      }
      // Only the fourth task to enter opens the gate. If fewer than four could run at once, they
      // would all stay parked and the drain below could not succeed.
      if (now == 4) gate.release();
      gate.wait();  // all four must be inside at once to get past
      --inside;
      ++done;
    });
  }
  ASSERT_TRUE(q->drain());
  EXPECT_EQ(done.load(), 4);
  EXPECT_EQ(peak.load(), 4);
  EXPECT_NE(DispatchQueue::globalQueue(DispatchQueue::Priority::High), q);
}

TEST_F(DispatchTest, MainQueueAndAfterFollowTheClock) {
  // Delays are measured against this hand-driven clock, so the test sets the order of events by
  // advancing time rather than by sleeping.
  auto clock = std::make_shared<ManualClock>();
  setCurrentClock(clock);
  auto main = DispatchQueue::mainQueue();
  auto serial = DispatchQueue::createSerial("later");
  std::vector<std::string> events;
  std::mutex mu;
  // Takes a lock because the notes come from the main thread and from the threads of two serial
  // queues.
  auto note = [&](const char* e) {
    std::lock_guard<std::mutex> lock(mu);
    events.push_back(e);
  };
  main->after(2.0, [&] { note("main 2s"); });
  serial->after(1.0, [&] { note("serial 1s"); });
  std::weak_ptr<DispatchQueue> released;
  {
    auto gone = DispatchQueue::createSerial("released before its delayed task");
    released = gone;
    gone->after(1.5, [&] { note("released 1.5s"); });
  }
  // The local handle is gone, yet the pending delayed task keeps the queue alive.
  EXPECT_FALSE(released.expired());
  main->async([&] { note("main now"); });
  EXPECT_TRUE(main->drain());
  EXPECT_EQ(events, std::vector<std::string>{"main now"});
  // Moves time on by 1000 ms, to 1.0 s, which makes only the serial task due. Draining serial next
  // makes sure its note is in before time moves again to 2.0 s, past the 1.5 s and 2.0 s tasks.
  RunLoop::main().runFor(1000);
  ASSERT_TRUE(serial->drain());
  RunLoop::main().runFor(1000);  // the released queue runs its task, then goes
  EXPECT_TRUE(released.expired());
  std::lock_guard<std::mutex> lock(mu);
  EXPECT_EQ(events,
            (std::vector<std::string>{"main now", "serial 1s", "released 1.5s", "main 2s"}));
}

TEST_F(DispatchTest, InlineForTestingRunsOnTheCaller) {
  auto q = DispatchQueue::createSerial("inline");
  q->setInlineForTesting(true);
  std::thread::id ranOn;
  q->async([&] { ranOn = std::this_thread::get_id(); });
  // No drain is needed: in inline mode the task has run by the time async returns, on this very
  // thread.
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  q->setInlineForTesting(false);
}

TEST_F(DispatchTest, OperationQueueKeepsMaxConcurrency) {
  OperationQueue queue;
  queue.setMaxConcurrentOperationCount(2);
  std::atomic<int> inside{0}, peak{0}, done{0};
  for (int i = 0; i < 20; ++i) {
    queue.addOperationWithBlock([&] {
      int now = ++inside;
      int p = peak.load();
      while (now > p && !peak.compare_exchange_weak(p, now)) {
      }
      // Gives other workers a chance to enter while this one is counted, so that a limit not being
      // kept would show up in peak.
      std::this_thread::yield();
      --inside;
      ++done;
    });
  }
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(done.load(), 20);
  // An upper bound, not an equality: the scheduler may happen never to overlap two of these short
  // tasks.
  EXPECT_LE(peak.load(), 2);
  EXPECT_EQ(queue.operationCount(), 0u);
}

TEST_F(DispatchTest, OperationQueuePriorityCancelAndDependencies) {
  OperationQueue queue;
  queue.setMaxConcurrentOperationCount(1);
  // Holds everything back until all five are queued. Otherwise "low", added first, could start
  // before the others had a chance to compete.
  queue.setSuspended(true);
  std::vector<std::string> order;  // one at a time
  auto op = [&](const char* name, int priority) {
    auto o = Operation::block([&order, name] { order.push_back(name); });
    o->setQueuePriority(priority);
    return o;
  };
  auto low = op("low", Operation::Low);
  auto normal = op("normal", Operation::Normal);
  auto high = op("high", Operation::VeryHigh);
  auto cancelled = op("cancelled", Operation::VeryHigh);
  auto afterLow = op("afterLow", Operation::VeryHigh);
  // Its priority is above that of "low", but the dependency wins, so it has to come last.
  afterLow->addDependency(low);
  std::atomic<bool> completionRan{false};
  cancelled->setCompletionBlock([&] { completionRan = true; });
  for (auto& o : {low, normal, high, cancelled, afterLow}) queue.addOperation(o);
  queue.addOperation(low);  // already queued: ignored
  EXPECT_EQ(queue.operationCount(), 5u);
  // Cancelled before it starts: its block is skipped, but it still becomes finished and its
  // completion block runs, so nobody waiting on it is left hanging.
  cancelled->cancel();
  queue.setSuspended(false);
  ASSERT_TRUE(queue.drain());
  EXPECT_EQ(order, (std::vector<std::string>{"high", "normal", "low", "afterLow"}));
  EXPECT_TRUE(cancelled->isFinished());
  EXPECT_TRUE(cancelled->isCancelled());
  EXPECT_TRUE(completionRan.load());
}

TEST_F(DispatchTest, CancelAllSkipsUnstartedOperations) {
  OperationQueue queue;
  queue.setMaxConcurrentOperationCount(1);
  // Two gates for two directions: started tells the test that the first operation is running, and
  // gate keeps it running until the test is done looking.
  Gate gate, started;
  std::atomic<int> ran{0};
  auto first = Operation::block([&] {
    started.release();
    gate.wait();
    ++ran;
  });
  queue.addOperation(first);
  for (int i = 0; i < 5; ++i) queue.addOperationWithBlock([&] { ++ran; });
  // Without this wait the cancel could arrive before the first operation starts; it would be
  // skipped too, and ran would end at 0 instead of 1.
  started.wait();
  queue.cancelAllOperations();
  EXPECT_TRUE(first->isExecuting());
  EXPECT_TRUE(first->isCancelled());  // running: told, not stopped
  gate.release();
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(ran.load(), 1);
  EXPECT_EQ(queue.operationCount(), 0u);
}

TEST_F(DispatchTest, MainOperationQueueRunsOnTheRunLoop) {
  auto queue = OperationQueue::mainQueue();
  std::vector<int> order;
  bool allOnMain = true;
  for (int i = 0; i < 3; ++i) {
    queue->addOperationWithBlock([&, i] {
      allOnMain = allOnMain && RunLoop::isMainThread();
      order.push_back(i);
    });
  }
  // Nothing has run yet, as the main queue gets its turn only when this thread serves the run
  // loop.
  EXPECT_EQ(queue->operationCount(), 3u);
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(allOnMain);
  EXPECT_EQ(queue->operationCount(), 0u);
}

// Starts in main() and finishes later, when the test (or a delayed task on
// the main run loop) says so.
class AsyncOperation : public Operation {
 public:
  AsyncOperation(std::string label, std::vector<std::string>* log) : label_(std::move(label)), log_(log) {}
  // Tells the queue that the return of main() is not the end; the slot is freed by
  // finishAsynchronousOperation().
  bool isAsynchronous() const override { return true; }
  void main() override {
    log_->push_back("start " + label_);
    // Ends the operation while main() is still on the stack. It bypasses finish(), so no "end"
    // line is logged in this case.
    if (failAtOnce) finishAsynchronousOperation();
  }
  void finish() {
    log_->push_back("end " + label_);
    finishAsynchronousOperation();
  }
  bool failAtOnce = false;

 private:
  std::string label_;
  // Not owned and not locked: the vector must outlive the operation, and main() and finish() must
  // not run on two threads at once.
  std::vector<std::string>* log_;
};

TEST_F(DispatchTest, AsynchronousOperationsHoldTheirSlotUntilTheyFinishThemselves) {
  auto queue = OperationQueue::mainQueue();
  std::vector<std::string> log;
  auto a = std::make_shared<AsyncOperation>("a", &log);
  auto b = std::make_shared<AsyncOperation>("b", &log);
  auto quick = std::make_shared<AsyncOperation>("quick", &log);
  quick->failAtOnce = true;
  auto skipped = std::make_shared<AsyncOperation>("skipped", &log);
  bool bCompleted = false;
  b->setCompletionBlock([&] { bCompleted = true; });
  for (auto& op : {a, b, quick, skipped}) queue->addOperation(op);
  skipped->cancel();
  RunLoop::main().runUntilIdle();
  // main() returned, yet "a" is still running and "b" waits for it.
  EXPECT_EQ(log, (std::vector<std::string>{"start a"}));
  EXPECT_TRUE(a->isExecuting());
  EXPECT_FALSE(a->isFinished());
  // One running and three waiting; the cancelled operation counts until its turn comes.
  EXPECT_EQ(queue->operationCount(), 4u);

  a->finish();
  RunLoop::main().runUntilIdle();
  EXPECT_TRUE(a->isFinished());
  EXPECT_FALSE(a->isExecuting());
  EXPECT_EQ(log.back(), "start b");
  EXPECT_FALSE(bCompleted);
  RunLoop::main().post([&] { b->finish(); });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return queue->operationCount() == 0; }, 5000));
  EXPECT_TRUE(bCompleted);
  // "quick" ended within main(); the cancelled one never started.
  EXPECT_EQ(log, (std::vector<std::string>{"start a", "end a", "start b", "end b", "start quick"}));
  EXPECT_TRUE(skipped->isFinished());
  b->finish();  // a second end does nothing
  EXPECT_EQ(log.back(), "end b");
}

TEST_F(DispatchTest, AsynchronousOperationsCountAgainstMaxConcurrencyOnWorkers) {
  OperationQueue queue;
  queue.setMaxConcurrentOperationCount(2);
  std::atomic<int> started{0};
  class Pending : public Operation {
   public:
    explicit Pending(std::atomic<int>* started) : started_(started) {}
    bool isAsynchronous() const override { return true; }
    void main() override {
      ++*started_;
      // The main thread may be asleep in runUntil; this makes it check the started count again.
      RunLoop::main().wakeUp();
    }
    void end() { finishAsynchronousOperation(); }

   private:
    std::atomic<int>* started_;
  };
  std::vector<std::shared_ptr<Pending>> ops;
  for (int i = 0; i < 5; ++i) {
    ops.push_back(std::make_shared<Pending>(&started));
    queue.addOperation(ops.back());
  }
  auto executing = [&] {
    return std::count_if(ops.begin(), ops.end(), [](const auto& op) { return op->isExecuting(); });
  };
  // Two start at once, then each end lets in one more, so started goes 2, 3, 4, 5 while two stay
  // executing.
  for (int want = 2; want <= 5; ++want) {
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return started.load() == want; }, 5000)) << want;
    EXPECT_EQ(executing(), 2);
    // Each end makes room for exactly one more.
    for (auto& op : ops)
      if (op->isExecuting()) {
        op->end();
        break;
      }
  }
  // Four were ended in the loop, so one is still running. Ending the other four again has no
  // effect.
  for (auto& op : ops) op->end();
  EXPECT_TRUE(queue.drain(5000));
  EXPECT_EQ(queue.operationCount(), 0u);
  EXPECT_EQ(started.load(), 5);
}

TEST_F(DispatchTest, DestroyingAnOperationQueueFinishesItsWork) {
  std::atomic<int> ran{0};
  std::atomic<int> onMain{0};
  {
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(3);
    for (int i = 0; i < 30; ++i) queue.addOperationWithBlock([&] { ++ran; });
    queue.addOperationWithBlock([&] {
      // Can finish only if the queue's destructor serves the main run loop while it waits, since
      // the main thread is the one destroying the queue.
      RunLoop::main().postAndWait([&] { onMain += RunLoop::isMainThread() ? 1 : 0; });
    });
  }
  EXPECT_EQ(ran.load(), 30);
  EXPECT_EQ(onMain.load(), 1);
  {
    OperationQueue suspended;
    // Suspension does not discard work: the destructor still runs the queued block, taking ran
    // from 30 to 31.
    suspended.setSuspended(true);
    suspended.addOperationWithBlock([&] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 31);
}

}  // namespace
