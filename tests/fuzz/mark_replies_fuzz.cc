// Marking replies (task list, rank list, page): the check, the builders,
// the views and the answer JSON.
#include <cstddef>
#include <cstdint>

#include "platform/foundation/console.h"
#include "tests/fuzz/font_cache_suppressions.h"
#include "tests/fuzz/fuzz_home.h"
#include "tests/fuzz/mark_replies_fuzz_one.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzHome();
  // The font libraries build their process-wide caches once, here, not
  // inside a run where they would read as leaks.
  platform::foundation::ConsoleCapture quiet;
  MarkReplyFuzzOne(R"({"result":{"result":"Success","list":[{"mark_id":"1","name":"n"}]}})");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::foundation::ConsoleCapture quiet;
  MarkReplyFuzzOne(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
