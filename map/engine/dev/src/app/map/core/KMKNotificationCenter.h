// The map kit's own notification centre: the kit posts and observes all of
// its notifications there (never on the application's default centre),
// delivered synchronously on the posting thread. Engine messages travel in
// it boxed as a _MsgParam_t. Beside it, KMKNotifier relays the engine's
// network-failure message to the kit's general delegate.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/foundation/notification_center.h"

class KMKNotificationCenter {
 public:
  // The one centre, made on first use from any thread and never destroyed.
  // Making it installs its centre as the engine relay's (EnvPostMsg), so the
  // relay's background and navigation names are heard here.
  static KMKNotificationCenter& sharedInstance();
  const std::shared_ptr<platform::foundation::NotificationCenter>& defaultCenter() const { return center_; }

  KMKNotificationCenter(const KMKNotificationCenter&) = delete;
  KMKNotificationCenter& operator=(const KMKNotificationCenter&) = delete;

 private:
  KMKNotificationCenter();
  ~KMKNotificationCenter() = default;
  std::shared_ptr<platform::foundation::NotificationCenter> center_;
};

// An engine message as it travels in a notification's object
// ("{_MsgParam_t=^vIIi}"). Observers compare the sender with their own
// engine component before acting.
struct _MsgParam_t {
  void* sender = nullptr;
  uint32_t msg = 0;
  uint32_t wParam = 0;
  int32_t lParam = 0;
};

// The record of a delivered engine message (wParam truncated to 32 bits).
std::shared_ptr<_MsgParam_t> KMKBoxMessage(void* sender, uint32_t msg, uint64_t wParam, uint32_t lParam);

// The kit's general delegate (every operation optional).
class KMKGeneralDelegate {
 public:
  virtual ~KMKGeneralDelegate() = default;
  // After a request of the engine failed on the network: 2. Main thread.
  virtual void onGetNetworkState(int errorCode) {}
};

// Class operations only; main thread.
class KMKNotifier {
 public:
  static constexpr int kNetworkFailureMessage = 7;
  static void initDelegate();
  // Held weakly; nothing in the kit calls this, the application may.
  static void setGeneralDelegate(std::weak_ptr<KMKGeneralDelegate> delegate);
  // Message 7: the general delegate's onGetNetworkState(2), whatever the
  // lParam. Every other message is ignored.
  static void msgProc_wParam_lParam(int msg, uint32_t wParam, uint32_t lParam);
};

// Names posted or observed on the kit's centre.
inline constexpr const char* KMKNetworkReachabilityChangedNotification = "KMKNetworkReachabilityChangedNotification";
inline constexpr const char* KMKNotificationLocationDidUpdateHeading = "KMKNotificationLocationDidUpdateHeading";
inline constexpr const char* KMKNotificationLocationFail = "KMKNotificationLocationFail";
inline constexpr const char* KMKLocationErrorNotification = "KMKKESTUMAP.LOCATION.ERROR";
inline constexpr const char* KMKNotificationLocationUpdate = "KMKNotificationLocationUpdate";
inline constexpr const char* KMKNotificationLocationDidUpdate = "KMKNotificationLocationDidUpdate";
inline constexpr const char* KMKNotificationLocationUpdateHeading = "KMKNotificationLocationUpdateHeading";
inline constexpr const char* kKMKEngineMessageNotification = "kmk_basemap_engine_message";
inline constexpr const char* KMKNotificationLocalMapEngine = "KMKNotificationLocalMapEngine";
inline constexpr const char* KMKNotificationHeatMapUpdate = "KMKNotificationHeatMapUpdate";
inline constexpr const char* KMKGroundOverlayUpdate = "KMKGroundOverlayUpdate";
inline constexpr const char* KMKNotificationMainMapPaint = "KMKNotificationMainMapPaint";
inline constexpr const char* KMKNotificationClearPaopao = "KMKNotificationClearPaopao";
inline constexpr const char* KMKNotificationUptateAnnotationCoordinate = "KMKNotificationUptateAnnotationCoordinate";
inline constexpr const char* KMKNotificationSelectAnnotationView = "KMKNotificationSelectAnnotationView";
inline constexpr const char* KMKNotificationClickCompass = "KMKNotificationClickCompass";
