// A stand-in for the wire, for programs that hand addresses taken from
// outside bytes to code that loads them (fuzz targets, seeded mutation
// loops): while one is installed, no load of such an address leaves the
// process.
//
// Every load of the URL loading system (URLConnection in each of its forms,
// so also the image views, web views' own requests and the kits) asks the
// installed loader first, at the start and at each redirect. A load it takes
// never reaches libcurl: the loader records its URL and answers from memory
// (by default 200 with a small PNG picture, so that image decoding and
// layout still run). By default it takes every load whose host is not a
// loopback literal (127.0.0.0/8, ::1, "localhost") and lets loopback loads
// (a test's own servers, the peer) go to the wire; takeLoopback(true) takes
// those too.
//
// Sockets outside the URL loading system (the map engine's) ask
// admitsConnection before they connect; the web engine asks
// isInstalled and then refuses every host that is not loopback.
//
// Thread-safe. The loader answers on the network thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/network/url_request.h"

namespace platform::network {

class MemoryLoader {
 public:
  // What a taken load gets: an answer, or a URL error (its code).
  struct Answer {
    int statusCode = 200;
    HTTPHeaders headers;
    Bytes body;
    std::optional<int> errorCode;
  };
  using Responder = std::function<Answer(const URLRequest& request, const std::string& url)>;

  // Installs a fresh loader process-wide and answers it (replacing one
  // installed before).
  static std::shared_ptr<MemoryLoader> install();
  static void uninstall();
  // The installed loader, or nothing.
  static std::shared_ptr<MemoryLoader> current();
  static bool isInstalled() { return current() != nullptr; }

  // Asked by the URL loading system for every load and redirect hop (any
  // thread): the answer when the installed loader takes the URL.
  static std::optional<Answer> answerFor(const URLRequest& request, const std::string& url,
                                         const std::string& host);
  // Asked by sockets outside the URL loading system before they connect:
  // true when no loader is installed or the host is loopback (and the
  // loader does not take loopback); else the address is recorded.
  static bool admitsConnection(const std::string& host, int port);

  // The small picture every taken load gets by default (an 8 x 8 PNG).
  static const Bytes& picture();
  // Answers every taken load through `responder` from now on (empty: the
  // default picture).
  void setResponder(Responder responder);
  void takeLoopback(bool on);
  // The URLs (and host:port of sockets) taken so far, in order; at most the
  // last 4096.
  std::vector<std::string> recorded() const;
  size_t recordedCount() const;
  void clearRecorded();

 private:
  bool takes(const std::string& host) const;
  void record(std::string what);
  mutable std::mutex mu_;
  Responder responder_;
  bool takeLoopback_ = false;
  std::vector<std::string> recorded_;
  size_t count_ = 0;
};

// True for a loopback literal: 127.0.0.0/8, ::1 (with or without brackets),
// "localhost".
bool isLoopbackHostName(const std::string& host);

}  // namespace platform::network
