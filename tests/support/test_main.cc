// Entry of every test binary: the test thread is the main run loop's thread
// and the sandbox, keychain and shared device folders are in a fresh
// temporary folder, removed at the end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"

#if defined(__SANITIZE_ADDRESS__)
// The leak check's tracer reads the block bounds of each thread's dynamic
// TLS as recorded by the __tls_get_addr interceptor; with this glibc a bogus
// record of the main thread crashed the tracer in some runs (signal 11, no
// leak check at all). Without the interceptor the static TLS and the stacks
// are still scanned.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif

// Defined by test binaries declared with fq_test(... ENV K=V ...).
extern "C" const char* const* fq_test_environment() __attribute__((weak));

namespace {

#if defined(__SANITIZE_ADDRESS__)
std::set<std::string> ThreadIds() {
  std::set<std::string> ids;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec))
    ids.insert(entry.path().filename().string());
  return ids;
}

// A thread starting or ending while the leak check stops the others can
// crash the check's tracer: wait until the process's threads have stayed the
// same for 50 ms (3 s at most; workers that keep coming and going are
// checked anyway).
void WaitForSteadyThreads() {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  auto last = ThreadIds();
  auto steadySince = Clock::now();
  while (Clock::now() < deadline && Clock::now() - steadySince < std::chrono::milliseconds(50)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto now = ThreadIds();
    if (now != last) {
      last = std::move(now);
      steadySince = Clock::now();
    }
  }
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (fq_test_environment) {
    for (const char* const* entry = fq_test_environment(); *entry; ++entry) {
      std::string text = *entry;
      auto eq = text.find('=');
      if (eq != std::string::npos) setenv(text.substr(0, eq).c_str(), text.substr(eq + 1).c_str(), 1);
    }
    tzset();
  }
  platform::foundation::RunLoop::main().bindToCurrentThread();
  std::string templ = (std::filesystem::temp_directory_path() / "fq-test-XXXXXX").string();
  char* made = mkdtemp(templ.data());
  if (!made) return 2;
  std::string home = made;
  platform::foundation::Sandbox::setHome(home + "/home");
  // Stores kept outside the sandbox (keychain, shared device id) stay in it too.
  setenv("FQ_KEYCHAIN_HOME", (home + "/keychain").c_str(), 1);
  setenv("FQ_DEVICE_HOME", (home + "/device").c_str(), 1);
  testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  std::error_code ec;
  if (!std::getenv("FQ_KEEP_TEST_HOME")) std::filesystem::remove_all(home, ec);
  // Kit workers a test started (uploads, keychain writes) may still run:
  // the leak check runs now, with every thread stopped, and the process ends
  // without running static destructors under them.
#if defined(__SANITIZE_ADDRESS__)
  WaitForSteadyThreads();
  __lsan_do_leak_check();
#endif
  std::fflush(nullptr);
  std::_Exit(rc);
}
