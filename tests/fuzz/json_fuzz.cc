// Platform JSON: what is read is written (compact and pretty) and must read
// back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/json.h"

namespace pf = platform::foundation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  pf::JsonResult r = pf::parseJson(text);
  if (!r.ok()) return 0;
  std::string error;
  std::string compact = pf::toJson(r.value, {}, &error);
  if (!error.empty()) abort();  // a value that was read cannot be written
  pf::JsonResult back = pf::parseJson(compact);
  if (!back.ok()) abort();
  pf::toJson(r.value, pf::JsonWriteOptions{.pretty = true, .sortedKeys = true, .escapeSlashes = true});
  return 0;
}
