// What this process holds, read from /proc/self: the resident and
// proportional set of the whole process, and the mappings by name (a
// library's file, a shared-memory segment).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <fstream>
#include <string>
#include <vector>

namespace fqtest {

// Kilobytes of a field of /proc/self/smaps_rollup ("Rss:", "Pss:"); -1 when
// unreadable.
inline long rollupKb(const std::string& field) {
  std::ifstream in("/proc/self/smaps_rollup");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, field.size(), field) == 0) return std::atol(line.c_str() + field.size());
  return -1;
}

// The mapped files (and named segments) of the process whose name contains
// `part`, once each (a file's neighbouring mappings are one entry).
inline std::vector<std::string> mappingsNamed(const std::string& part) {
  std::vector<std::string> found;
  std::ifstream in("/proc/self/maps");
  std::string line;
  while (std::getline(in, line)) {
    const size_t name = line.find('/');
    if (name == std::string::npos || line.find(part, name) == std::string::npos) continue;
    if (found.empty() || found.back() != line.substr(name)) found.push_back(line.substr(name));
  }
  return found;
}

// Resident kilobytes of the mappings whose name contains `part`.
inline long residentKbOfMappingsNamed(const std::string& part) {
  std::ifstream in("/proc/self/smaps");
  std::string line;
  bool matching = false;
  long kb = 0;
  while (std::getline(in, line)) {
    // A mapping's header starts with its address range ("7f..-7f.. rw-s").
    const size_t dash = line.find('-');
    const size_t space = line.find(' ');
    if (dash != std::string::npos && space != std::string::npos && dash < space &&
        line.find_first_not_of("0123456789abcdef") == dash) {
      const size_t name = line.find('/');
      matching = name != std::string::npos && line.find(part, name) != std::string::npos;
    } else if (matching && line.compare(0, 4, "Rss:") == 0) {
      kb += std::atol(line.c_str() + 4);
    }
  }
  return kb;
}

// The processes below this one (children, theirs, ...) whose name starts
// with `prefix` (the kernel keeps 15 characters of a name: "WebKitWebProc").
inline std::vector<long> descendantsNamed(const std::string& prefix) {
  std::map<long, long> parentOf;
  std::map<long, std::string> nameOf;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    long ppid = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &ppid) != 2 || state == 'Z') continue;
    parentOf[std::atol(pid.c_str())] = ppid;
    nameOf[std::atol(pid.c_str())] = stat.substr(open + 1, close - open - 1);
  }
  std::vector<long> found;
  const long self = long(getpid());
  for (const auto& [pid, ppid] : parentOf) {
    if (nameOf[pid].rfind(prefix, 0) != 0) continue;
    bool below = false;
    long p = ppid;
    for (int hops = 0; p > 1 && hops < 64 && !below; ++hops) {
      below = p == self;
      auto up = parentOf.find(p);
      p = up == parentOf.end() ? 0 : up->second;
    }
    if (below) found.push_back(pid);
  }
  return found;
}

// Resident kilobytes of a process (0 when it is gone).
inline long residentKbOfProcess(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, 4, "Rss:") == 0) return std::atol(line.c_str() + 4);
  return 0;
}

// The mappings of a GL driver: its loader for the display server, the
// driver and, for software rendering, its code generator.
inline std::vector<std::string> glDriverMappings() {
  std::vector<std::string> all;
  for (const char* part : {"_dri.so", "libLLVM", "libGLX_mesa", "libEGL_mesa"}) {
    auto some = mappingsNamed(part);
    all.insert(all.end(), some.begin(), some.end());
  }
  return all;
}

}  // namespace fqtest
