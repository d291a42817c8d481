// For seeded mutation loops that hand addresses from mutated bytes to code
// that loads them: while it lives, no load leaves for an address off
// loopback. Pictures, pages and files of such addresses are recorded and
// answered from memory (a small picture); loads of loopback (the peer, the
// test's servers) go on to the wire unless `everything` is set.
#pragma once

#include <memory>

#include "platform/network/memory_loader.h"

namespace fqtest {

class MemoryNetwork {
 public:
  explicit MemoryNetwork(bool everything = false) : loader_(platform::network::MemoryLoader::install()) {
    loader_->takeLoopback(everything);
  }
  ~MemoryNetwork() { platform::network::MemoryLoader::uninstall(); }
  MemoryNetwork(const MemoryNetwork&) = delete;
  MemoryNetwork& operator=(const MemoryNetwork&) = delete;
  platform::network::MemoryLoader& loader() const { return *loader_; }

 private:
  std::shared_ptr<platform::network::MemoryLoader> loader_;
};

}  // namespace fqtest
