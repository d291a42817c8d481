// The map client endpoint as the peer serves it (MAP_CLIENT_HOST):
//   "/imap/sdk/tj?qt=vmap&mb=..&os=..&sv=..&net=..&cuid=..&..." the map
//   control's usage report: the common parameters of map requests must be
//   there ("mb", "os", "sv", "net", "cuid", "channel", "pcn", "screen",
//   "dpi"), else 400; answered {"result":{"error":0}} and told on the
//   console (the process's log) as "map client peer: usage report <query>".
//   "/rchksdk.dat?" the network check: {"result":{"err_no":0}}.
// Every other path: 404. Any thread.
#pragma once

#include <string>
#include <vector>

#include "tools/peer/peer.h"

namespace fqpeer {

class MapClientModule : public Module {
 public:
  std::string name() const override { return "mapclient"; }
  std::vector<Host> hosts() const override { return {Host("MAP_CLIENT_HOST")}; }
  Reply answer(const Request& request) override;

  // The common parameters a usage report must carry.
  static const std::vector<std::string>& requiredParameters();
};

}  // namespace fqpeer
