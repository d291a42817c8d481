// Entry of every test binary: the test thread is the main run loop's thread.
#include <gtest/gtest.h>

#include "platform/foundation/run_loop.h"

int main(int argc, char** argv) {
  platform::foundation::RunLoop::main().bindToCurrentThread();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
