// The local service peer's readers of what it keeps and of the bodies its
// service reads: the first byte picks the input's place, the rest is the
// input. 0-2: the state file of the account, service or marking module,
// read at attach, then answered from and written again; 3: a submission's
// JSON body; 4: a questionnaire page's answer text. Whatever the bytes, the
// peer answers (or sets the file aside) and never fails.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_home.h"
#include "tests/fuzz/peer_state_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzHome();
  peer_state_fuzz::One(data, size);
  return 0;
}
