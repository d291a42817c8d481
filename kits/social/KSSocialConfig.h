// The social kit's one configuration: what the application registered (API
// key, platform lists, other platforms' app ids, single-sign-on bits), the
// screen settings and theme, the identifiers the kit reports to its server
// (cuid, cua, cut) and the last coarse position (crd), refreshed every 30
// minutes. currentConfig is safe from any thread; the rest is main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/value.h"
#include "platform/location/location.h"
#include "platform/ui/color.h"
#include "platform/ui/image.h"

// Single-sign-on bits of thirdPlatformsSSOFlag.
enum KSSocialSSOFlag : long { KSSocialSSOFlagSinaWeibo = 1, KSSocialSSOFlagQQ = 2 };

// Which party waits for the next URL opened from another application.
enum KSSocialHandleApp : int {
  KSSocialHandleAppNone = 0,
  KSSocialHandleAppWeiboSSO = 1,
  KSSocialHandleAppQQSSO = 2,
  KSSocialHandleAppWeChat = 3,
  KSSocialHandleAppQQ = 4,
  KSSocialHandleAppRavlo = 5,
};

class KSSocialUIDelegate;

// A theme entry: a colour, an image, a text, a flag or a number.
using KSSocialThemeValue =
    std::variant<platform::ui::Color, platform::ui::ImagePtr, std::string, bool, double, long>;

class KSSocialConfig {
 public:
  KSSocialConfig();
  ~KSSocialConfig();
  KSSocialConfig(const KSSocialConfig&) = delete;
  KSSocialConfig& operator=(const KSSocialConfig&) = delete;

  // The shared configuration, made on first use.
  static std::shared_ptr<KSSocialConfig> currentConfig();
  // Tears it down (timer, location manager) and forgets it; the next
  // currentConfig makes a fresh one.
  static void destroyConfig();

  // The full lists of platform keys, in their fixed order.
  static const std::vector<std::string>& fullAuthPlatforms();
  static const std::vector<std::string>& fullSharePlatforms();

  // Registered: apiKey set and supportPlatforms not empty.
  bool isSDKAvailable() const;

  // Orientation mask 26, status bar shown, empty theme, animation 0.3 s.
  void initUIConfig();
  // Builds cuid, cut and cua and starts the position refresh.
  void initStatisticsConfigWithComponentName_vesionInfo(const std::string& component,
                                                        const std::string& version);
  void initLocationConfig();
  // The refresh timer's action: one fix is asked for.
  void updateCoordinate();
  // A location report: crd = "lon_lat_accuracy_time", updates stop.
  void didUpdateLocation(const platform::location::Location& location);
  // The location manager's last fix.
  std::optional<platform::location::Location> getCacheLocationInfo() const;

  // Texts of a theme entry kind, or nothing when unset or of another kind.
  template <class T>
  std::optional<T> themeValue(const std::string& key) const {
    auto it = theme.find(key);
    if (it == theme.end()) return std::nullopt;
    if (auto* v = std::get_if<T>(&it->second)) return *v;
    return std::nullopt;
  }

  std::string apiKey;
  // "auth_platform" and "share_platform": arrays of platform keys.
  platform::foundation::Value supportPlatforms = platform::foundation::Value::dictionary();
  // Display name of each platform key (from "platform_name.plist").
  platform::foundation::Value supportPlatformNames;
  // App ids under "weixin", "sinaweibo", "qqdenglu", "qqfriend".
  platform::foundation::Value thirdPlatformsAppID = platform::foundation::Value::dictionary();
  long thirdPlatformsSSOFlag = 0;
  int handleApp = 0;
  double animationTime = 0.3;
  std::string imageBundleName;
  std::map<std::string, KSSocialThemeValue> theme;
  std::string cuid;
  std::string cua;
  std::string cut;
  std::string crd;
  bool isLocationAvailable = false;
  long supportedInterfaceOrientations = 26;
  bool isStatusBarHidden = false;
  std::weak_ptr<KSSocialUIDelegate> uiDelegate;
  std::shared_ptr<platform::foundation::Timer> timerForUpdateCoordinate;

 private:
  void teardown();
};
