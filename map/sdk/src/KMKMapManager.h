// The map kit's manager: the application makes one at launch and starts the
// kit. Making it brings the engine up (reachability watcher for the network
// kind of map requests, the engine's resource files, the engine's
// application manager and the map engine's start); starting it opens the
// HTTP layer and the relay of request failures. Main thread.
#pragma once

#include <memory>
#include <string>

#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/value.h"

namespace platform::network {
class Reachability;
}

class KMKMapManager : public std::enable_shared_from_this<KMKMapManager> {
 public:
  // The current resource-pack version stored after a complete install.
  static constexpr const char* kResourceVersionKey = "respackversion";

  KMKMapManager();
  // Stops observing, stops the kit and releases the engine's base
  // components.
  ~KMKMapManager();
  KMKMapManager(const KMKMapManager&) = delete;
  KMKMapManager& operator=(const KMKMapManager&) = delete;

  // Starts the HTTP layer and the failure relay; the text is not examined.
  // On success keeps the delegate (not owned); false (delegate not kept)
  // when the HTTP layer does not start.
  bool start_generalDelegate(const std::string& key, std::weak_ptr<KMKGeneralDelegate> delegate);
  // Always true.
  bool stop();
  // True from a successful start until stop.
  bool isStarted() const { return started_; }
  std::weak_ptr<KMKGeneralDelegate> generalDelegate() const { return delegate_; }

  // The watcher's change: "net" of map requests becomes 1 (Wi-Fi), 2
  // (cellular) or 0.
  void reachabilityChanged(const platform::foundation::Notification& notification);
  // Stores the watcher's network kind as the "net" of the map requests.
  static void SetNetworkKind(const platform::network::Reachability* watcher);
  // "key=value" pairs in the dictionary's order joined by "&", each key and
  // value UTF-8 with every byte outside A-Z a-z 0-9 - . _ ~ percent-escaped.
  static std::string encodeDictionary(const platform::foundation::Value& dictionary);

  const std::shared_ptr<platform::network::Reachability>& reachability() const { return reachability_; }

 private:
  std::shared_ptr<platform::network::Reachability> reachability_;
  int reachabilityToken_ = 0;
  std::weak_ptr<KMKGeneralDelegate> delegate_;
  bool started_ = false;
};
