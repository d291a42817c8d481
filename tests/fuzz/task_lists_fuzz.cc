// Scene and task extra texts, the photo task's help and answer details
// through the task lists and detail screens.
#include <cstddef>
#include <cstdint>

#include "platform/foundation/console.h"
#include "tests/fuzz/font_cache_suppressions.h"
#include "tests/fuzz/fuzz_home.h"
#include "tests/fuzz/task_lists_fuzz_one.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzHome();
  // The font libraries build their process-wide caches once, here, not
  // inside a run where they would read as leaks.
  platform::foundation::ConsoleCapture quiet;
  TaskListsFuzzOne(R"({"rule":"r","intro":"i"})");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::foundation::ConsoleCapture quiet;
  TaskListsFuzzOne(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
