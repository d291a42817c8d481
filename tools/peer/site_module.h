// The service's public web site as the peer serves it (siteHost): the user
// pictures "/fernquill/file/showImage/fileid/<id>" (id 1 to 999999999) as
// PNG, data/site/<id>.png when there is one, else data/site/person.png; the
// pictures are drawn by tools/site_images. Every other path, and id 0: 404.
// Any thread.
#pragma once

#include <string>
#include <vector>

#include "tools/peer/peer.h"

namespace fqpeer {

class SiteModule : public Module {
 public:
  std::string name() const override { return "site"; }
  std::vector<Host> hosts() const override { return {Host("siteHost")}; }
  Reply answer(const Request& request) override;
};

}  // namespace fqpeer
