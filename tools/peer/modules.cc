// The modules of every service the peer stands for. A service's module is
// added here with one line.
#include "tools/peer/peer.h"

namespace fqpeer {

void addStandardModules(Peer& peer) {
  (void)peer;
}

}  // namespace fqpeer
