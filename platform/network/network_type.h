// The device's network type as the URL loading system and reachability see
// it: the device profile's network type, unless a provider is installed
// (a seam for tests that want to answer without touching the profile).
// Thread-safe.
#pragma once

#include <functional>

namespace platform::network {

enum class NetworkType { None = 0, WiFi = 1, Cellular = 2 };

// The current type: the provider's answer, else the device profile's.
NetworkType currentNetworkType();
// Installs the provider (called on any thread, must be thread-safe); an
// empty function restores the default.
void setNetworkTypeProvider(std::function<NetworkType()> provider);
// Tells reachability that the type may have changed. Changes of the device
// profile arrive here by themselves; tests call it after changing what a
// provider answers. Any thread; observers are told on the main run loop.
void networkTypeDidChange();

}  // namespace platform::network
