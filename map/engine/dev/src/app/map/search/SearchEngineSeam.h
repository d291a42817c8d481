// Where the search front ends meet the process's search and cloud message
// observers (KMSearchEngine and KMCloudEngine of the public search layer),
// which turn engine messages 2000 and 0x20000 into the notifications
// "KMKNotificationSearchEngine" and "KMKNotificationCloudSearchEngine" on
// the kit's centre. The layer that owns them installs the hooks; without
// hooks no message reaches the front ends. Main thread.
#pragma once

#include <functional>

namespace _kestu_framework {
class CCloudInterface;
}

// The engine message record boxed in the two notifications.
struct _MsgParam_t {
  void* sender = nullptr;
  unsigned int msgId = 0;
  unsigned int wParam = 0;
  unsigned int lParam = 0;
};

constexpr const char* kKMKNotificationSearchEngine = "KMKNotificationSearchEngine";
constexpr const char* kKMKCurrectCityChanged = "KMKCurrectCityChanged";
constexpr const char* kKMKNotificationCloudSearchEngine = "KMKNotificationCloudSearchEngine";

// KMSearchEngine: GetInstance (made on first call), Attach (to every engine
// message, earlier registrations dropped) and DestroyInstance (detached
// first, then destroyed).
struct KMSearchEngineHooks {
  std::function<void*()> getInstance;
  std::function<int(void* observer)> attach;
  std::function<void()> destroyInstance;

  static void Install(KMSearchEngineHooks hooks);
  static const KMSearchEngineHooks& Installed();
};

// KMCloudEngine: as above; the observer holds the cloud control, which
// `control` lends to the cloud front end.
struct KMCloudEngineHooks {
  std::function<void*()> getInstance;
  std::function<int(void* observer)> attach;
  std::function<_kestu_framework::CCloudInterface*(void* observer)> control;
  std::function<void()> destroyInstance;

  static void Install(KMCloudEngineHooks hooks);
  static const KMCloudEngineHooks& Installed();
};
