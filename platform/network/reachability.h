// Reachability: whether the device can reach the network and how (from the
// device profile's network type), change notifications, and a one-shot
// check that a host accepts TCP connections.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/network/network_type.h"

namespace platform::network {

// Posted on the default notification centre by a watcher whose notifier is
// started, on the main run loop, each time the status changes; the object is
// the watcher (std::shared_ptr<Reachability>), userInfo {"status": 0/1/2}.
inline constexpr const char* kReachabilityChangedNotification =
    "kNetworkReachabilityChangedNotification";

enum class NetworkStatus { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

NetworkStatus networkStatusForType(NetworkType type);

// A watcher for a host name or for the internet connection as a whole. As on
// the phone platform, a host's status says whether a route to it exists; it
// does not contact the host (checkHost does). Methods: any thread.
class Reachability : public std::enable_shared_from_this<Reachability> {
 public:
  using Notifier = std::function<void(Reachability&)>;

  static std::shared_ptr<Reachability> reachabilityWithHostName(std::string hostName);
  static std::shared_ptr<Reachability> reachabilityForInternetConnection();

  const std::string& hostName() const { return host_; }
  NetworkStatus currentReachabilityStatus() const;
  bool isReachable() const { return currentReachabilityStatus() != NetworkStatus::NotReachable; }

  // From now on, each time the status changes and until stopNotifier or the
  // watcher's destruction: on the main run loop, calls `onChange` (may be
  // empty) and posts kReachabilityChangedNotification. Answers true.
  bool startNotifier(Notifier onChange = nullptr);
  void stopNotifier();

  // Process-wide observers of status changes, told on the main run loop with
  // the new status. Answers a token for removeObserver.
  static int addObserver(std::function<void(NetworkStatus)> observer);
  static void removeObserver(int token);

  // Blocks up to timeoutMs (plus name lookup) trying a TCP connection to
  // host:port; true when it is accepted. Offline (network type none) answers
  // false at once. Call it off the main thread where the wait matters.
  static bool checkHost(const std::string& host, int port, int timeoutMs = 3000);

  Reachability(const Reachability&) = delete;
  Reachability& operator=(const Reachability&) = delete;
  ~Reachability();

 private:
  explicit Reachability(std::string host) : host_(std::move(host)) {}
  std::string host_;
  mutable std::mutex mu_;
  int token_ = 0;
};

}  // namespace platform::network
