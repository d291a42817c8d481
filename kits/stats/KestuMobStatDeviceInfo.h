// Device facts for the statistics log header, and the device identifier and
// MAC address kept as keychain items (they outlive a reinstall). Class
// operations only, no state; any thread.
#pragma once

#include <optional>
#include <string>
#include <utility>

class KestuMobStatDeviceInfo {
 public:
  // Mobile country code followed by the mobile network code; none without a
  // carrier or without a network code.
  static std::optional<std::string> getNOP();
  // "wifi" when the internet is reachable over Wi-Fi, else "".
  static std::string getInternetConnection();
  // The hardware model identifier ("iPhone7,2").
  static std::string platform();
  // Width and height of the main screen in pixels.
  static std::pair<double, double> getScreenResolution();
  // The main bundle's "CFBundleVersion".
  static std::string getBundleVersion();
  // "02:00:00:00:00:00" form of the "en0" address in upper case, or "".
  static std::string getMacAddress();
};

class KestuUDID {
 public:
  // The keychain item "ruzozeriduzid": the keyed archive of the id text,
  // filled from the device identifier the maker's applications share.
  static std::string value();
  // The keychain item "vcgodfwolmpntksivj", filled from getMacAddress.
  static std::string macAddress();
  // One kept text item: answers its archived text when that is not empty,
  // else stores and answers fallback().
  template <typename F>
  static std::string keptText(const std::string& item, const char* failureLine, F fallback) {
    if (auto text = readItem(item, failureLine)) return *text;
    std::string fresh = fallback();
    writeItem(item, fresh);
    return fresh;
  }

 private:
  static std::optional<std::string> readItem(const std::string& item, const char* failureLine);
  static void writeItem(const std::string& item, const std::string& text);
};
