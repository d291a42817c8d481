// Whether this process's network namespace has nothing but loopback: no
// interface besides "lo" and no route off the machine. Tests that try a
// connection off loopback on purpose (to show that it fails at once) run
// only then, so that they never send a packet anywhere else.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace fqtest {

// "" when only loopback is there; else what else is (for a skip message).
inline std::string networkBesidesLoopback() {
  // /proc/self/net belongs to this namespace (/sys/class/net to the one
  // sysfs was mounted in).
  std::string others;
  std::ifstream dev("/proc/self/net/dev");
  if (!dev) return "/proc/self/net/dev cannot be read";
  std::string line;
  for (int heading = 0; heading < 2 && std::getline(dev, line); ++heading) {
  }
  while (std::getline(dev, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    name.erase(0, name.find_first_not_of(' '));
    if (name != "lo") others += (others.empty() ? "" : ", ") + name;
  }
  if (!others.empty()) return "network interfaces besides loopback: " + others;
  // A route whose interface is not lo (IPv4: /proc/net/route; IPv6:
  // /proc/net/ipv6_route, interface name last).
  std::ifstream v4("/proc/self/net/route");
  std::getline(v4, line);  // heading
  while (std::getline(v4, line)) {
    std::istringstream fields(line);
    std::string iface;
    fields >> iface;
    if (!iface.empty() && iface != "lo") return "a route through " + iface;
  }
  std::ifstream v6("/proc/self/net/ipv6_route");
  while (std::getline(v6, line)) {
    const size_t end = line.find_last_not_of(" \n");
    const size_t start = line.find_last_of(' ', end);
    const std::string iface = line.substr(start == std::string::npos ? 0 : start + 1);
    if (!iface.empty() && iface != "lo") return "an IPv6 route through " + iface;
  }
  return "";
}

}  // namespace fqtest
