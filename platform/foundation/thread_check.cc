/*
 * Binds a checker to one thread and turns a failed check into a message and an abort. The check
 * helpers return quietly on the right thread and otherwise end in threadCheckFailed, which does
 * not return.
 */
#include "platform/foundation/thread_check.h"

#include <cstdio>
#include <cstdlib>

#include "platform/foundation/run_loop.h"

namespace platform::foundation {

bool ThreadChecker::calledOnValidThread() const {
  const std::thread::id self = std::this_thread::get_id();
  // Acquire pairs with the release store in bindToCurrentThread and detach.
  std::thread::id bound = id_.load(std::memory_order_acquire);
  if (bound == self) return true;
  if (bound != std::thread::id()) return false;
  // Unbound: the first caller takes it (a racing caller on another thread loses).
  return id_.compare_exchange_strong(bound, self, std::memory_order_acq_rel) || bound == self;
}

namespace detail {

void threadCheckFailed(const char* expected, const char* function, const char* file, int line) {
  std::fprintf(stderr, "thread check failed: %s (%s:%d) must run on %s\n", function, file, line,
               expected);
  // abort() need not flush stdio streams, so the message is pushed out first.
  std::fflush(stderr);
  std::abort();
}

void checkMainThread(const char* function, const char* file, int line) {
  if (!RunLoop::isMainThread()) threadCheckFailed("the main thread", function, file, line);
}

}  // namespace detail
}  // namespace platform::foundation
