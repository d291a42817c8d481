// For targets that touch the sandbox or the main run loop: the calling
// thread becomes the main run loop's thread and the sandbox, keychain and
// shared device folders go into a fresh temporary folder, removed at exit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"

inline void fuzzHome() {
  static std::string home;
  if (!home.empty()) return;
  platform::foundation::RunLoop::main().bindToCurrentThread();
  std::string templ = (std::filesystem::temp_directory_path() / "fq-fuzz-XXXXXX").string();
  if (!mkdtemp(templ.data())) std::abort();
  home = templ;
  platform::foundation::Sandbox::setHome(home + "/home");
  setenv("FQ_KEYCHAIN_HOME", (home + "/keychain").c_str(), 1);
  setenv("FQ_DEVICE_HOME", (home + "/device").c_str(), 1);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  });
}
