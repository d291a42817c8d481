// Folders another user or group could control, as a planted store or a
// careless set-up leaves them, for tests of code that must refuse them.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace platform::foundation::untrusted {

struct Item {
  const char* name;
  std::function<void(const std::string& path)> make;  // makes the item at path
  const char* why;                                     // what the refusal says
  bool needsRoot = false;                              // gives it to another user
};

// Makes path a folder of `mode` (its parents as needed).
inline void makeFolder(const std::string& path, mode_t mode) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ::mkdir(path.c_str(), 0700);
  ::chmod(path.c_str(), mode);
}

inline std::vector<Item> folders() {
  return {
      {"folder writable by others", [](const std::string& p) { makeFolder(p, 0777); }, "writable by others"},
      {"folder writable by its group", [](const std::string& p) { makeFolder(p, 0770); },
       "writable by its group"},
      {"folder of another user",
       [](const std::string& p) { makeFolder(p, 0700), (void)::chown(p.c_str(), 65534, 65534); },
       "owned by uid 65534", true},
      {"folder as a link",
       [](const std::string& p) {
         makeFolder(p + "-real", 0700);
         std::filesystem::create_directory_symlink(p + "-real", p);
       },
       "symbolic link"},
  };
}

}  // namespace platform::foundation::untrusted
