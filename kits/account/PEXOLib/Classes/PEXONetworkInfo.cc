#include "kits/account/PEXOLib/Classes/PEXONetworkInfo.h"

#include "platform/device/device_profile.h"

namespace {
std::optional<std::string> lastIPv4(const std::string& name) {
  auto iface = platform::device::DeviceProfile::interfaceNamed(name);
  if (!iface || iface->ipv4.empty()) return std::nullopt;
  return iface->ipv4.back();
}
}  // namespace

std::optional<std::string> PEXONetworkInfo::wiFiIPAddress() { return lastIPv4("en0"); }
std::optional<std::string> PEXONetworkInfo::cellIPAddress() { return lastIPv4("pdp_ip0"); }
bool PEXONetworkInfo::connectedToWiFi() {
  auto a = wiFiIPAddress();
  return a && !a->empty();
}
bool PEXONetworkInfo::connectedToCellNetwork() {
  auto a = cellIPAddress();
  return a && !a->empty();
}
std::optional<std::string> PEXONetworkInfo::currentIPAddress() {
  if (connectedToWiFi()) return wiFiIPAddress();
  if (connectedToCellNetwork()) return cellIPAddress();
  return std::nullopt;
}
