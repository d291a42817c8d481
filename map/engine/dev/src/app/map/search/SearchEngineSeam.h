// What the search front ends share with the process's message observers:
// the names of "KMKNotificationSearchEngine" (KMSearchEngine) and
// "KMKNotificationCloudSearchEngine", and the seam to the cloud observer
// (KMCloudEngine of the public search layer), which turns engine message
// 0x20000 into the latter; the layer that owns it installs the hooks, and
// without them no cloud message reaches the cloud front end. Main thread.
#pragma once

#include <functional>

#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"

namespace _kestu_framework {
class CCloudInterface;
}

constexpr const char* kKMKNotificationSearchEngine = "KMKNotificationSearchEngine";
constexpr const char* kKMKCurrectCityChanged = "KMKCurrectCityChanged";
constexpr const char* kKMKNotificationCloudSearchEngine = "KMKNotificationCloudSearchEngine";

// KMCloudEngine: GetInstance (made on first call), Attach (to every engine
// message, earlier registrations dropped) and DestroyInstance (detached
// first, then destroyed); the observer holds the cloud control, which
// `control` lends to the cloud front end.
struct KMCloudEngineHooks {
  std::function<void*()> getInstance;
  std::function<int(void* observer)> attach;
  std::function<_kestu_framework::CCloudInterface*(void* observer)> control;
  std::function<void()> destroyInstance;

  static void Install(KMCloudEngineHooks hooks);
  static const KMCloudEngineHooks& Installed();
};
