// Debug-build checks of thread affinity.
//
// Put one at the entry of every function that must run on one thread:
//
//   void DraftDAO::save(const Draft& d) {
//     FQ_DCHECK_MAIN_THREAD();
//     ...
//   }
//
//   class Engine {
//     platform::foundation::ThreadChecker networkThread_;  // bound when the thread starts
//     void onSocketEvent() { FQ_DCHECK_ON_THREAD(networkThread_); ... }
//   };
//
// Contract:
// - FQ_DCHECK_MAIN_THREAD(): the caller is on the main run loop's thread
//   (RunLoop::isMainThread(): the thread that first called RunLoop::main(),
//   or the last one that called bindToCurrentThread()).
// - FQ_DCHECK_ON_THREAD(checker): the caller is on the thread `checker` is
//   bound to. An unbound checker binds to the first thread that checks it.
// - A failed check prints the function, file and line and the thread that was
//   expected to stderr, then aborts (a test sees it as a crash, EXPECT_DEATH
//   can match "thread check failed").
// - With NDEBUG (Release) both macros compile to nothing: their argument is
//   not evaluated, so a checker member may be left out of Release code paths.
//   In debug builds a check costs one atomic load and a compare; no lock.
// - Any thread may call them; they never block.
#pragma once

#include <atomic>
#include <thread>

namespace platform::foundation {

// The thread an object belongs to (e.g. the network thread for its own
// state). Any thread may call every member; all are lock-free.
class ThreadChecker {
 public:
  // Unbound: the first check binds it.
  ThreadChecker() = default;
  // True on the bound thread; an unbound checker is bound to the caller and
  // answers true.
  bool calledOnValidThread() const;
  // True when bound to the calling thread (never binds).
  bool isCurrent() const { return id_.load(std::memory_order_acquire) == std::this_thread::get_id(); }
  // Binds to the calling thread (e.g. first thing on a thread the object starts).
  void bindToCurrentThread() { id_.store(std::this_thread::get_id(), std::memory_order_release); }
  // Unbinds: the next check binds again (an object handed over to another thread).
  void detach() { id_.store(std::thread::id(), std::memory_order_release); }

  ThreadChecker(const ThreadChecker&) = delete;
  ThreadChecker& operator=(const ThreadChecker&) = delete;

 private:
  mutable std::atomic<std::thread::id> id_{};
};

namespace detail {
// Reports a failed check and aborts.
[[noreturn]] void threadCheckFailed(const char* expected, const char* function, const char* file,
                                    int line);
void checkMainThread(const char* function, const char* file, int line);
inline void checkThread(const ThreadChecker& checker, const char* function, const char* file,
                        int line) {
  if (!checker.calledOnValidThread()) threadCheckFailed("its own thread", function, file, line);
}
}  // namespace detail

}  // namespace platform::foundation

#ifdef NDEBUG
#define FQ_DCHECK_MAIN_THREAD() static_cast<void>(0)
#define FQ_DCHECK_ON_THREAD(checker) static_cast<void>(0)
#else
#define FQ_DCHECK_MAIN_THREAD() \
  ::platform::foundation::detail::checkMainThread(__func__, __FILE__, __LINE__)
#define FQ_DCHECK_ON_THREAD(checker) \
  ::platform::foundation::detail::checkThread((checker), __func__, __FILE__, __LINE__)
#endif
