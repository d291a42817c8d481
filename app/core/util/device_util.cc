/*
 * Answers questions about the device by reading the platform's profile at each call, keeping no
 * state but a constant table of model names. The model lookup lower-cases the hardware identifier
 * and searches that table. The network check takes its host from a setting, asks the platform for
 * the reachability of that host and turns the status into a short text.
 */
#include "app/core/util/device_util.h"

#include <map>

#include "platform/foundation/settings.h"
#include "platform/foundation/text.h"
#include "platform/network/reachability.h"
#include "platform/network/url.h"

using platform::device::DeviceProfile;

// Compare the result with whole versions such as 7.0f, which a float holds exactly; a fraction
// such as 8.1 is rounded and does not equal the double 8.1.
float DeviceUtil::getIOSVersion() { return DeviceProfile::systemVersionNumber(); }

platform::device::Rect DeviceUtil::getDeviceRect() { return DeviceProfile::current().screenBounds; }

float DeviceUtil::getDeviceHeight() {
  return static_cast<float>(DeviceProfile::current().screenBounds.height);
}

std::string DeviceUtil::getDeviceType() { return deviceTypeForMachine(DeviceProfile::current().machine); }

std::string DeviceUtil::deviceTypeForMachine(std::string_view machine) {
  // Built at the first call and shared afterwards; the language makes that first construction
  // thread-safe. New keys must be in lower case, or the lookup below cannot find them.
  static const std::map<std::string, std::string> kNames = {
      {"iphone5,3", "iPhone5c(电信,联通)"},
      {"iphone5,4", "iPhone5c(移动,联通)"},
      {"iphone6,1", "iPhone5s(model A1433, A1533 | GSM)"},
      {"iphone6,2", "iPhone5s(model A1457, A1518, A1528 (China), A1530 | Global)"},
      {"iphone7,1", "iPhone6 Plus"},
      {"iphone7,2", "iPhone6"},
      {"ipad4,1", "iPad(iPad Air)-Wifi"},
      {"ipad4,2", "iPad(iPad Air)-Cellular"},
      {"ipad4,3", "iPad Air(model A1476)"},
      {"ipad4,4", "iPad Mini-Wifi"},
      {"ipad4,5", "iPad Mini-Cellular"},
      {"ipad4,6", "ipad mini 2(model A1491)"},
      {"ipad4,7", "iPad mini 3(model A1599)"},
      {"ipad4,8", "iPad mini 3(model A1600)"},
      {"ipad4,9", "iPad mini 3(model A1601)"},
      {"ipad5,3", "iPad Air 2(model 1566)"},
      {"ipad5,4", "iPad Air 2(model 1567)"},
      {"iphone5,1", "iphone5(移动,联通)"},
      {"iphone5,2", "iphone5(移动,电信,联通)"},
      {"iphone4,1", "iphone4S"},
      {"iphone3,1", "iphone4(移动,联通)"},
      {"iphone3,2", "iphone4(联通)"},
      {"iphone3,3", "iphone4(电信)"},
      {"iphone2,1", "iphone3GS"},
      {"iphone1,2", "iphone3G"},
      {"iphone1,1", "iphone"},
      {"ipad1,1", "ipad 1"},
      {"ipad2,1", "ipad 2(Wifi)"},
      {"ipad2,2", "ipad 2(GSM)"},
      {"ipad2,3", "ipad 2(CDMA)"},
      {"ipad2,4", "ipad 2(32nm)"},
      {"ipad2,5", "ipad mini(Wifi)"},
      {"ipad2,6", "ipad mini(GSM)"},
      {"ipad2,7", "ipad mini(CDMA)"},
      {"ipad3,1", "ipad 3(Wifi)"},
      {"ipad3,2", "ipad 3(CDMA)"},
      {"ipad3,3", "ipad 3(4G)"},
      {"ipad3,4", "ipad 4(Wifi)"},
      {"ipad3,5", "ipad 4(4G)"},
      {"ipad3,6", "ipad 4(CDMA)"},
      {"ipod5,1", "ipod touch 5"},
      {"ipod4,1", "ipod touch 4"},
      {"ipod3,1", "ipod touch 3"},
      {"ipod2,1", "ipod touch 2"},
      {"ipod1,1", "ipod touch"},
  };
  // "iPhone7,2" is looked up as "iphone7,2" and gives "iPhone6".
  auto it = kNames.find(platform::foundation::text::asciiLower(machine));
  // An unknown identifier comes back with its original case, not the lower-cased form.
  return it == kNames.end() ? std::string(machine) : it->second;
}

std::string DeviceUtil::getUUID() { return DeviceProfile::vendorIdentifier(); }

std::string DeviceSecurityUtil::getNetState() {
  using platform::network::NetworkStatus;
  std::string probe = platform::foundation::Settings::stringForKey("FQ_NET_PROBE_HOST");
  // The setting may be a whole URL or a plain host: when it parses as a URL its host part is used,
  // otherwise the text goes on unchanged.
  std::string host = probe;
  if (auto url = platform::network::URL::parse(probe)) host = url->host();
  auto watcher = platform::network::Reachability::reachabilityWithHostName(host);
  // There is no default case, so the compiler can warn when a status is added. A value outside the
  // three leaves the switch and gives "none".
  switch (watcher->currentReachabilityStatus()) {
    case NetworkStatus::ReachableViaWiFi: return "wifi";
    case NetworkStatus::ReachableViaWWAN: return "3G/2G";
    case NetworkStatus::NotReachable: return "no net";
  }
  return "none";
}
