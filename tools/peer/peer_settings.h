// Points the host settings at a started peer: each host key the peer serves,
// and every variant of it in the settings files (KEY.prod, KEY.test,
// KEY.env<N>), is overridden with the peer's value for that key; with no
// FQ_HTTP_CA_FILE set, the peer's test CA becomes the trusted extra CA.
#pragma once

#include "tools/peer/peer.h"

namespace fqpeer {

void pointSettingsAtPeer(const Peer& peer);

}  // namespace fqpeer
