// The user's screens' readers of score, rank, relation and notice answers.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "app/core/env.h"
#include "app/core/fq_models.h"
#include "platform/foundation/console.h"
#include "tests/fuzz/fuzz_home.h"
#include "tests/fuzz/user_answers_fuzz_one.h"

// Runs once, before the first input: the fuzz home is prepared first, then a default FQUser
// becomes the shared Env's current user, which the inputs that follow all read under.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzHome();
  Env::sharedEnv()->setCurrentUser(std::make_shared<FQUser>());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::foundation::ConsoleCapture quiet;
  UserAnswerFuzzOne(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
