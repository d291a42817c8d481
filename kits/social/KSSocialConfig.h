// The social kit's one configuration: what the application registered (API
// key, platform lists, other platforms' app ids, single-sign-on bits) and the
// screen settings. currentConfig is safe from any thread; the rest is main
// thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

// Single-sign-on bits of thirdPlatformsSSOFlag.
enum KSSocialSSOFlag : long { KSSocialSSOFlagSinaWeibo = 1, KSSocialSSOFlagQQ = 2 };

class KSSocialConfig {
 public:
  // The shared configuration, made on first use.
  static std::shared_ptr<KSSocialConfig> currentConfig();
  // Forgets it; the next currentConfig makes a fresh one.
  static void destroyConfig();

  // The full lists of platform keys, in their fixed order.
  static const std::vector<std::string>& fullAuthPlatforms();
  static const std::vector<std::string>& fullSharePlatforms();

  // Registered: apiKey set and supportPlatforms not empty.
  bool isSDKAvailable() const;

  std::string apiKey;
  // "auth_platform" and "share_platform": arrays of platform keys.
  platform::foundation::Value supportPlatforms = platform::foundation::Value::dictionary();
  // App ids under "weixin", "sinaweibo", "qqdenglu", "qqfriend".
  platform::foundation::Value thirdPlatformsAppID = platform::foundation::Value::dictionary();
  long thirdPlatformsSSOFlag = 0;
  int handleApp = 0;
  double animationTime = 0.3;
  std::string imageBundleName;
  long supportedInterfaceOrientations = 26;
  bool isStatusBarHidden = false;
};
