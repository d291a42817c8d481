// A folder of one benchmark run: made fresh under the temporary folder (or
// /dev/shm, to keep disk speed out of a measurement), so two runs at once
// never share it, and removed with everything in it when the object goes.
// Not copyable; a static one is removed at exit.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fqbench {

class TempFolder {
 public:
  enum class Where { kTemp, kMemory };

  // Aborts when no folder can be made: a benchmark cannot run without it.
  explicit TempFolder(const char* prefix, Where where = Where::kTemp) {
    std::error_code ec;
    std::string base = std::filesystem::temp_directory_path(ec).string();
    if (ec || base.empty()) base = "/tmp";
    if (where == Where::kMemory && std::filesystem::is_directory("/dev/shm", ec)) base = "/dev/shm";
    std::string t = base + "/" + prefix + "-XXXXXX";
    if (!mkdtemp(t.data())) {
      std::fprintf(stderr, "%s: cannot make a folder under %s\n", prefix, base.c_str());
      std::abort();
    }
    path_ = t;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder, without a trailing slash.
  const std::string& path() const { return path_; }
  // The folder with a trailing slash, as the engine's stores take it.
  std::string slashed() const { return path_ + "/"; }

 private:
  std::string path_;
};

}  // namespace fqbench
