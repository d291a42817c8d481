// The log lines of replies, URLs and form bodies: any bytes through the
// masking, and what comes out of a JSON reply is JSON again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/core/log_mask.h"
#include "platform/foundation/json.h"

namespace pf = platform::foundation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  pf::JsonResult parsed = pf::parseJson(text);
  std::string reply = FQLogMask::maskedReply(text, parsed);
  if (parsed.ok() && (parsed.value.isDictionary() || parsed.value.isArray()) && !pf::parseJson(reply).ok())
    std::abort();
  FQLogMask::maskedURL(text);
  FQLogMask::maskedForm(text);
  return 0;
}
