/*
 * Turns the current network type into a reachability status, tells observers when the type
 * changes, and probes hosts with a TCP connect. Change signals pass through networkTypeDidChange,
 * which reads the type afresh on the main run loop and compares it with the one last told. A
 * watcher's notifier is an ordinary entry in the process-wide observer map, held by its token.
 */
#include "platform/network/reachability.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <map>

#include "platform/device/device_profile.h"
#include "platform/foundation/console.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/network/memory_loader.h"

namespace platform::network {
namespace {

// mu guards the other fields. Providers and observers are called with it released, so they may
// call back into these functions.
struct TypeState {
  std::mutex mu;
  std::function<NetworkType()> provider;
  NetworkType lastTold = NetworkType::WiFi;
  int nextToken = 1;
  std::map<int, std::function<void(NetworkStatus)>> observers;
};

// Never deleted, so calls made during process exit still find a live mutex and map.
TypeState& typeState() {
  static TypeState* s = new TypeState();
  return *s;
}

NetworkType deviceNetworkType() {
  switch (device::DeviceProfile::currentNetworkType()) {
    case device::NetworkType::none: return NetworkType::None;
    case device::NetworkType::cellular: return NetworkType::Cellular;
    default: return NetworkType::WiFi;
  }
}

// The device profile tells of its changes once someone listens.
void watchDevice() {
  static std::once_flag once;
  std::call_once(once, [] {
    device::DeviceProfile::addNetworkObserver([](device::NetworkType) { networkTypeDidChange(); });
  });
}

}  // namespace

NetworkType currentNetworkType() {
  std::function<NetworkType()> p;
  {
    // Copied under the lock and called after it: the mutex is not recursive, so a provider that
    // installs another would deadlock.
    std::lock_guard<std::mutex> lock(typeState().mu);
    p = typeState().provider;
  }
  return p ? p() : deviceNetworkType();
}

void setNetworkTypeProvider(std::function<NetworkType()> provider) {
  std::lock_guard<std::mutex> lock(typeState().mu);
  typeState().provider = std::move(provider);
}

NetworkStatus networkStatusForType(NetworkType type) {
  switch (type) {
    case NetworkType::WiFi: return NetworkStatus::ReachableViaWiFi;
    case NetworkType::Cellular: return NetworkStatus::ReachableViaWWAN;
    default: return NetworkStatus::NotReachable;
  }
}

void networkTypeDidChange() {
  foundation::RunLoop::main().post([] {
    NetworkType now = currentNetworkType();
    std::vector<std::function<void(NetworkStatus)>> toTell;
    {
      std::lock_guard<std::mutex> lock(typeState().mu);
      // Signals that cancel out are dropped: WiFi to Cellular and back before this task runs
      // equals lastTold, and nobody is told.
      if (now == typeState().lastTold) return;
      typeState().lastTold = now;
      // Copies let an observer add or remove observers while being told. One removed after this
      // point still gets this call.
      for (auto& [token, fn] : typeState().observers) toTell.push_back(fn);
    }
    for (auto& fn : toTell) fn(networkStatusForType(now));
  });
}

int Reachability::addObserver(std::function<void(NetworkStatus)> observer) {
  watchDevice();
  // Read before locking, because currentNetworkType takes the same mutex.
  NetworkType now = currentNetworkType();
  auto& s = typeState();
  std::lock_guard<std::mutex> lock(s.mu);
  // Tokens start at 1, which leaves 0 to mean "not started" in a watcher's token_.
  int token = s.nextToken++;
  // Changes are measured from the moment someone listens.
  if (s.observers.empty()) s.lastTold = now;
  s.observers[token] = std::move(observer);
  return token;
}

void Reachability::removeObserver(int token) {
  std::lock_guard<std::mutex> lock(typeState().mu);
  typeState().observers.erase(token);
}

std::shared_ptr<Reachability> Reachability::reachabilityWithHostName(std::string hostName) {
  return std::shared_ptr<Reachability>(new Reachability(std::move(hostName)));
}

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection() {
  return std::shared_ptr<Reachability>(new Reachability(""));
}

Reachability::~Reachability() { stopNotifier(); }

NetworkStatus Reachability::currentReachabilityStatus() const {
  return networkStatusForType(currentNetworkType());
}

bool Reachability::startNotifier(Notifier onChange) {
  stopNotifier();
  // A strong pointer here would let the observer map keep the watcher alive, and its destructor
  // would never stop the notifier.
  std::weak_ptr<Reachability> weak = weak_from_this();
  int token = addObserver([weak, onChange](NetworkStatus status) {
    // Holds the watcher through both calls, even if onChange drops the last other reference.
    auto self = weak.lock();
    if (!self) return;
    if (onChange) onChange(*self);
    foundation::NotificationCenter::defaultCenter()->postNotificationName(
        kReachabilityChangedNotification, self,
        foundation::Value::dict({{"status", static_cast<int>(status)}}));
  });
  std::lock_guard<std::mutex> lock(mu_);
  token_ = token;
  return true;
}

void Reachability::stopNotifier() {
  int token;
  {
    // Taking the token and zeroing it in one step makes a repeated stop harmless. mu_ is released
    // before removeObserver takes the process-wide lock.
    std::lock_guard<std::mutex> lock(mu_);
    token = token_;
    token_ = 0;
  }
  if (token) removeObserver(token);
}

bool Reachability::checkHost(const std::string& host, int port, int timeoutMs) {
  if (currentNetworkType() == NetworkType::None || host.empty() || port <= 0 || port > 65535)
    return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (!MemoryLoader::admitsConnection(host, port)) return false;
  std::string service = std::to_string(port);
  if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &res); rc != 0 || !res) {
    foundation::Console::logf("network: name look-up of %s failed (%s)", host.c_str(), gai_strerror(rc));
    return false;
  }
  // One deadline for all addresses, set after the look-up: with 3000 ms, a first address that uses
  // 2000 leaves 1000 for the next.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool ok = false;
  for (addrinfo* ai = res; ai && !ok; ai = ai->ai_next) {
    int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) continue;
    int rc = connect(fd, ai->ai_addr, ai->ai_addrlen);
    int err = rc == 0 ? 0 : errno;
    if (rc == 0) {
      ok = true;
    } else if (errno == EINPROGRESS) {
      // Stands if no time is left or the poll runs out; otherwise the socket's own result replaces
      // it.
      err = ETIMEDOUT;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      pollfd p{fd, POLLOUT, 0};
      if (left > 0 && poll(&p, 1, static_cast<int>(left)) == 1) {
        // Writable only means the attempt has ended, and a refused connection wakes the poll too.
        // SO_ERROR tells which: 0 is connected.
        socklen_t len = sizeof(err);
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        ok = err == 0;
      }
    }
    if (!ok) {
      char address[INET6_ADDRSTRLEN] = "?";
      const void* in = ai->ai_family == AF_INET6
                           ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr)
                           : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr);
      inet_ntop(ai->ai_family, in, address, sizeof address);
      foundation::Console::logf("network: connection to %s port %d (address %s) failed: %s", host.c_str(), port,
                                address, std::strerror(err));
    }
    // Closed on success as well, since only the connect matters and no data is sent.
    close(fd);
  }
  freeaddrinfo(res);
  return ok;
}

}  // namespace platform::network
