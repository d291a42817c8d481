/*
 * Keeps one shared configuration in a mutex-guarded slot and its position text fresh. A repeating
 * timer asks the location manager for updates, the receiver passes the newest fix to whichever
 * configuration is in the slot, and that one writes crd and stops the updates. Manager and
 * receiver live in a static of their own, outside the configuration, so destroyConfig has to clear
 * both places.
 */
#include "kits/social/KSSocialConfig.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "kits/social/KSSocialUtility.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/location/location_manager.h"
#include "platform/ui/window.h"

namespace loc = platform::location;

namespace {
std::mutex& configMu() {
  static std::mutex mu;
  return mu;
}
std::shared_ptr<KSSocialConfig>& configSlot() {
  static std::shared_ptr<KSSocialConfig> slot;
  return slot;
}

// Hands the process-wide manager's reports to the configuration of the moment.
class LocationReceiver : public loc::LocationManagerDelegate {
 public:
  bool respondsToDidUpdateLocations() const override { return true; }
  void locationManager_didUpdateLocations(loc::LocationManager&,
                                          const std::vector<loc::Location>& fixes) override {
    if (fixes.empty()) return;
    // Reads the slot directly, since currentConfig would make a new configuration for a report
    // that arrives after destroyConfig. The lock covers just the copy; the call below runs outside
    // it.
    std::shared_ptr<KSSocialConfig> config;
    {
      std::lock_guard lock(configMu());
      config = configSlot();
    }
    if (config) config->didUpdateLocation(fixes.back());
  }
};

struct LocationState {
  std::unique_ptr<loc::LocationManager> manager;
  std::shared_ptr<LocationReceiver> receiver;
};
LocationState& locationState() {
  static LocationState state;
  return state;
}
}  // namespace

KSSocialConfig::KSSocialConfig() { initUIConfig(); }

KSSocialConfig::~KSSocialConfig() { teardown(); }

void KSSocialConfig::teardown() {
  if (timerForUpdateCoordinate) {
    timerForUpdateCoordinate->invalidate();
    timerForUpdateCoordinate.reset();
  }
}

std::shared_ptr<KSSocialConfig> KSSocialConfig::currentConfig() {
  std::lock_guard lock(configMu());
  auto& slot = configSlot();
  // The constructor runs with configMu held and std::mutex is not recursive, so nothing it calls
  // may come back to currentConfig.
  if (!slot) slot = std::make_shared<KSSocialConfig>();
  return slot;
}

void KSSocialConfig::destroyConfig() {
  std::shared_ptr<KSSocialConfig> old;
  {
    std::lock_guard lock(configMu());
    old.swap(configSlot());
  }
  // Others may still hold a pointer to the old configuration, so its timer is stopped here and not
  // left to the destructor.
  if (old) old->teardown();
  auto& state = locationState();
  if (state.manager) {
    state.manager->stopUpdatingLocation();
    // The manager goes before its receiver, so that it does not outlive its delegate. The empty
    // manager also lets initLocationConfig set things up again.
    state.manager.reset();
    state.receiver.reset();
  }
}

const std::vector<std::string>& KSSocialConfig::fullAuthPlatforms() {
  static const std::vector<std::string> kList = {"sinaweibo", "qqweibo", "qqdenglu", "renren",
                                                 "kaixin"};
  return kList;
}

const std::vector<std::string>& KSSocialConfig::fullSharePlatforms() {
  static const std::vector<std::string> kList = {
      "sinaweibo", "qqweibo",  "qqdenglu", "renren", "kaixin", "weixin_session",
      "weixin_timeline", "qqfriend", "sms", "email", "copy", "ravlo"};
  return kList;
}

bool KSSocialConfig::isSDKAvailable() const {
  return !apiKey.empty() && supportPlatforms.count() > 0;
}

void KSSocialConfig::initUIConfig() {
  supportedInterfaceOrientations = 26;
  isStatusBarHidden = false;
  theme.clear();
  animationTime = 0.3;
}

void KSSocialConfig::initStatisticsConfigWithComponentName_vesionInfo(const std::string& component,
                                                                      const std::string& version) {
  auto defaults = platform::foundation::UserDefaults::standard();
  // An identifier stored by an earlier run wins over the device's own, so cuid stays the same if
  // the latter changes.
  std::string stored = defaults->stringForKey("share_sdk_cuid");
  if (!stored.empty()) {
    cuid = stored;
  } else {
    cuid = platform::device::DeviceProfile::sharedDeviceIdentifier();
    defaults->setObject_forKey(cuid, "share_sdk_cuid");
    defaults->synchronize();
  }
  auto profile = platform::device::DeviceProfile::current();
  cut = KSSocialUtility::getMachine() + "_" + profile.systemVersion + "_" + profile.systemVersion +
        "_Apple";
  auto bounds = platform::ui::Screen::bounds();
  double scale = platform::ui::Screen::scale();
  // Size in pixels, fraction dropped: 320 x 568 points at scale 2 puts "640_1136" at the front of
  // cua.
  int w = static_cast<int>(std::trunc(bounds.size.width * scale));
  int h = static_cast<int>(std::trunc(bounds.size.height * scale));
  cua = std::to_string(w) + "_" + std::to_string(h) + "_" +
        std::to_string(KSSocialUtility::getDevicePpi()) + "_ios_" + component + "_" + version + "_" +
        platform::foundation::Bundle::main()->bundleIdentifier();
  initLocationConfig();
}

void KSSocialConfig::initLocationConfig() {
  auto& state = locationState();
  // A second registration stops here and keeps the manager of the first.
  if (state.manager) return;
  state.manager = std::make_unique<loc::LocationManager>();
  state.receiver = std::make_shared<LocationReceiver>();
  isLocationAvailable = true;
  state.manager->setDelegate(state.receiver);
  state.manager->setDesiredAccuracy(-1.0);
  if (timerForUpdateCoordinate) timerForUpdateCoordinate->invalidate();
  // The action looks up the configuration when it fires and captures nothing, so the timer does
  // not keep its owner alive.
  timerForUpdateCoordinate = platform::foundation::RunLoop::main().scheduleTimer(
      1800, true, [](platform::foundation::Timer&) {
        if (auto c = KSSocialConfig::currentConfig()) c->updateCoordinate();
      });
  // A repeating timer first fires after a whole interval; this call asks for a position at once.
  timerForUpdateCoordinate->fire();
}

void KSSocialConfig::updateCoordinate() {
  if (auto& m = locationState().manager) m->startUpdatingLocation();
}

void KSSocialConfig::didUpdateLocation(const loc::Location& l) {
  char buf[160];
  // %f writes six decimals: longitude 10.5, latitude 20.25, accuracy 65 and time 1000 become
  // "10.500000_20.250000_65.000000_1000.000000".
  std::snprintf(buf, sizeof buf, "%f_%f_%f_%f", l.coordinate.longitude, l.coordinate.latitude,
                l.horizontalAccuracy, l.timestamp);
  crd = buf;
  if (auto& m = locationState().manager) m->stopUpdatingLocation();
}

std::optional<loc::Location> KSSocialConfig::getCacheLocationInfo() const {
  if (auto& m = locationState().manager) return m->location();
  return std::nullopt;
}
