// Facts of the device, from the platform's device profile. Any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/device/device_profile.h"

class DeviceUtil {
 public:
  // The system version as a float ("8.1.2" gives 8.1).
  static float getIOSVersion();
  // Main screen bounds and height in points.
  static platform::device::Rect getDeviceRect();
  static float getDeviceHeight();
  // A readable model name for the hardware identifier; the identifier itself
  // when it is not in the table.
  static std::string getDeviceType();
  static std::string deviceTypeForMachine(std::string_view machine);
  // The vendor identifier (UUID text).
  static std::string getUUID();
};

class DeviceSecurityUtil {
 public:
  // How the probe host (setting "FQ_NET_PROBE_HOST") is reached: "wifi",
  // "3G/2G", "no net", or "none" for any other answer.
  static std::string getNetState();
};
