// The device's IPv4 addresses, from the device profile. Any thread.
#pragma once

#include <optional>
#include <string>

class PEXONetworkInfo {
 public:
  // The last IPv4 address of "en0" / "pdp_ip0", or nothing.
  static std::optional<std::string> wiFiIPAddress();
  static std::optional<std::string> cellIPAddress();
  static bool connectedToWiFi();
  static bool connectedToCellNetwork();
  // Wi-Fi's address, else the cellular one, else nothing.
  static std::optional<std::string> currentIPAddress();
};
