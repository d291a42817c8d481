// The device's network type as the URL loading system and reachability see
// it. The device profile supplies it through a provider; until one is
// installed the device is on Wi-Fi. Thread-safe.
#pragma once

#include <functional>

namespace platform::network {

enum class NetworkType { None = 0, WiFi = 1, Cellular = 2 };

// The current type: the provider's answer, else WiFi.
NetworkType currentNetworkType();
// Installs the provider (called on any thread, must be thread-safe); an
// empty function restores the default.
void setNetworkTypeProvider(std::function<NetworkType()> provider);
// Tells reachability that the type may have changed (the device profile calls
// it after a change; so do tests after installing a provider). Any thread;
// observers are told on the main run loop.
void networkTypeDidChange();

}  // namespace platform::network
