// fernquill: the program's entry.
#include <cstdio>

#include "platform/foundation/run_loop.h"

int main(int argc, char** argv) {
  platform::foundation::RunLoop::main().bindToCurrentThread();
  std::printf("fernquill started\n");
  return 0;
}
