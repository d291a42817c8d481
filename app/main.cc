// fernquill: the program's entry. With no service host set on the command
// line it serves every host with the local service peer, in-process on free
// loopback ports, and says so in its first log lines.
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/kqw_app_delegate.h"
#include "app/shell/shell.h"
#include "app/shell/storyboards.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/console.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/settings.h"
#include "tools/peer/peer.h"
#include "tools/peer/peer_settings.h"

namespace pf = platform::foundation;

namespace {

std::unique_ptr<fqpeer::Peer>& embeddedPeer() {
  static auto* peer = new std::unique_ptr<fqpeer::Peer>();
  return *peer;
}

bool startEmbeddedPeer(const app::shell::Options& options, std::ostream& err) {
  // Nothing in the program reads the peer's record: a short one.
  fqpeer::Options peerOptions;
  peerOptions.recordLimit = 64;
  peerOptions.recordBytes = 1u << 20;
  // What the person changed on the service (points, submissions) outlives
  // the program, as on a real server: kept beside the sandbox's folders.
  peerOptions.stateDir = pf::Sandbox::home() + "/peer";
  peerOptions.clock = [] { return static_cast<long long>(pf::nowEpochSeconds()); };
  auto peer = std::make_unique<fqpeer::Peer>(peerOptions);
  const std::vector<std::string> served = peer->hostKeys();
  for (const std::string& set : options.sets) {
    std::string key = set.substr(0, set.find('='));
    std::string base = key.substr(0, key.find('.'));
    if (std::find(served.begin(), served.end(), base) != served.end()) {
      pf::Console::log("service host " + key + " set: no local service peer");
      return true;
    }
  }
  std::string error;
  if (!peer->start(&error)) {
    err << "fernquill: cannot start the local service peer: " << error << "\n";
    return false;
  }
  pf::Console::log("no service host set: every service is the local service peer on 127.0.0.1 (fixtures " +
                   fqpeer::Peer::repositoryDataDir() + ")");
  fqpeer::pointSettingsAtPeer(*peer);
  for (const auto& [key, url] : peer->settings()) pf::Console::log("local service peer: " + key + " = " + url);
  embeddedPeer() = std::move(peer);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  app::shell::setPrelaunchHook(startEmbeddedPeer);
  app::shell::setApplicationDelegateFactory([]() -> std::shared_ptr<platform::ui::ApplicationDelegate> {
    app::shell::registerApplicationStoryboards();
    return std::make_shared<KQWAppDelegate>();
  });
  std::vector<std::string> args(argv, argv + argc);
  int rc = app::shell::run(args, std::cout, std::cerr);
  embeddedPeer().reset();
  return rc;
}
