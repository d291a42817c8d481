// The map kit's own notification centre: the kit posts and observes all its
// engine notifications there, delivered on the posting thread.
#pragma once

#include <memory>

#include "platform/foundation/notification_center.h"

class KMKNotificationCenter {
 public:
  static KMKNotificationCenter& sharedInstance() {
    static KMKNotificationCenter instance;
    return instance;
  }
  const std::shared_ptr<platform::foundation::NotificationCenter>& defaultCenter() const { return center_; }

 private:
  KMKNotificationCenter() : center_(std::make_shared<platform::foundation::NotificationCenter>()) {}
  std::shared_ptr<platform::foundation::NotificationCenter> center_;
};

inline constexpr const char* KMKNotificationClickCompass = "KMKNotificationClickCompass";
inline constexpr const char* KMKNotificationSelectAnnotationView = "KMKNotificationSelectAnnotationView";
inline constexpr const char* KMKNotificationClearPaopao = "KMKNotificationClearPaopao";
