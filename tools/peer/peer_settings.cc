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
  // The peer's TLS listeners carry the repository's test certificate; the
  // client trusts its CA only here, where every host is this peer.
  if (pf::Settings::stringForKey("FQ_HTTP_CA_FILE").empty())
    pf::Settings::override("FQ_HTTP_CA_FILE", pf::Value(Peer::repositoryCertDir() + "/test-ca.pem"));
}

}  // namespace fqpeer
