#include "tools/peer/peer_settings.h"

#include "platform/foundation/settings.h"

namespace fqpeer {

void pointSettingsAtPeer(const Peer& peer) {
  namespace pf = platform::foundation;
  const std::vector<std::string> known = pf::Settings::allKeys();
  for (const auto& [key, url] : peer.settings()) {
    pf::Settings::override(key, pf::Value(url));
    for (const std::string& name : known)
      if (name.rfind(key + ".", 0) == 0) pf::Settings::override(name, pf::Value(url));
  }
}

}  // namespace fqpeer
