// fernquill-peer: the local service peer as a program.
//
//   fernquill-peer [--port N] [--data DIR] [--store DIR] [--state DIR]
//
// Serves every host the peer stands for, the first on port N and the others on
// the ports after it (a free port each without --port), and prints one
// "KEY=URL" line per host setting: hand them to fernquill as --set options.
// Runs until SIGINT or SIGTERM.
#include <csignal>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>

#include "tools/peer/peer.h"

namespace {

int usage(const char* program, const std::string& error) {
  if (!error.empty()) std::cerr << program << ": " << error << "\n";
  std::cerr << "usage: " << program << " [--port N] [--data DIR] [--store DIR] [--state DIR]\n"
            << "  --port N     first port of the listeners (default: free ports)\n"
            << "  --data DIR   fixture folder searched before the repository's tools/peer/data\n"
            << "  --store DIR  folder for uploaded files (default: a temporary folder)\n"
            << "  --state DIR  folder where what clients changed (points, submissions) is kept across\n"
            << "               runs (default: none, each run starts from the fixtures)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  fqpeer::Options options;
  // Nobody reads the record of this program: a short one.
  options.recordLimit = 64;
  options.recordBytes = 1u << 20;
  // A served service keeps the real time (records' dates, the day's votes).
  options.clock = [] { return static_cast<long long>(std::time(nullptr)); };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return usage(argv[0], "");
    if (arg != "--port" && arg != "--data" && arg != "--store" && arg != "--state") return usage(argv[0], "unknown option " + arg);
    if (i + 1 >= argc) return usage(argv[0], arg + " needs a value");
    std::string value = argv[++i];
    if (arg == "--port") {
      int port = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (ec != std::errc() || end != value.data() + value.size() || port <= 0 || port > 65535)
        return usage(argv[0], "--port needs a port number, got " + value);
      options.firstPort = port;
    } else if (arg == "--data") {
      options.dataDirs.push_back(value);
    } else if (arg == "--state") {
      options.stateDir = value;
    } else {
      options.storeDir = value;
    }
  }

  // The stop signals are taken by sigwait below, on this thread.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  fqpeer::Peer peer(options);
  std::string error;
  if (!peer.start(&error)) {
    std::cerr << argv[0] << ": " << error << "\n";
    return 1;
  }
  for (const auto& [key, url] : peer.settings()) std::cout << key << "=" << url << "\n";
  std::cout << "store: " << peer.storeDir() << std::endl;
  int sig = 0;
  sigwait(&stop, &sig);
  peer.stop();
  return 0;
}
