// Linked into every fuzz target: no load leaves the process. Each load of
// the URL loading system, loopback included, is recorded and answered from
// memory (a small picture), and the map engine's sockets connect nowhere.
#include "platform/network/memory_loader.h"

namespace {

const bool kInstalled = [] {
  platform::network::MemoryLoader::install()->takeLoopback(true);
  return true;
}();

}  // namespace
