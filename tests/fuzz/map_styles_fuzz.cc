// The style side's parsers of outside bytes: the first byte picks a style
// file, a resource pack, a merge of two packs, a pack's overlay style files
// or an old settings file.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_home.h"
#include "tests/map/engine/app/map/control/style_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzHome();
  stylefuzz::One(data, size);
  return 0;
}
