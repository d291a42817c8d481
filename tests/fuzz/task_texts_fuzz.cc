// The task screens' texts from outside: a picture URL's cache name stays a
// plain file in Caches, and an answer's numbering text is JSON of three
// members whatever the title.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/ViewControllers/TaskViewController/kqw_base_com.h"
#include "platform/foundation/json.h"
#include "platform/foundation/sandbox.h"
#include "tests/fuzz/fuzz_home.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzHome();
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    EMAsyncImageView view(platform::ui::Rect(0, 0, 10, 10));
    view.setImageUrl("http://127.0.0.1:1/" + text);
    const std::string path = view.filePath();
    const std::string caches = platform::foundation::Sandbox::cachesDir();
    if (!path.empty() && (path.rfind(caches, 0) != 0 || path.find('/', caches.size()) != std::string::npos ||
                          path.find("..") != std::string::npos))
      __builtin_trap();
    view.setImageUrl(std::nullopt);
  }
  KQWRemarkCom com;
  com.setExtraWithPage_andIndex_andName(1, 2, text);
  FQUserInput input;
  com.setExtrPropertyWithInput(input);
  auto parsed = platform::foundation::parseJson(input.extraDesc);
  if (!parsed.ok() || parsed.value.dictionaryItems().size() != 3) __builtin_trap();
  return 0;
}
