// One local service peer for a whole test program, with every host setting
// pointed at it (the URL table keeps the hosts it saw first). Made on first
// use and kept until the program ends.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tools/peer/peer.h"
#include "tools/peer/peer_settings.h"

namespace fqtest {

inline fqpeer::Peer& programPeer() {
  static fqpeer::Peer* p = [] {
    auto* made = new fqpeer::Peer();
    std::string error;
    if (!made->start(&error)) ADD_FAILURE() << error;
    fqpeer::pointSettingsAtPeer(*made);
    return made;
  }();
  return *p;
}

}  // namespace fqtest
