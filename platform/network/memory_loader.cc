/*
 * Answers requests from memory while a loader is installed and keeps a list of what was asked.
 * answerFor and admitsConnection both fetch the installed loader, ask it whether it takes the
 * host, and record the request before they answer; otherwise they return nullopt and true.
 * gInstalledMu guards the installed pointer and mu_ the state of one loader, and neither is taken
 * while the other is held.
 */
#include "platform/network/memory_loader.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace platform::network {

namespace {

constexpr size_t kMaxRecorded = 4096;

std::mutex gInstalledMu;
std::shared_ptr<MemoryLoader> gInstalled;  // guarded by gInstalledMu

}  // namespace

bool isLoopbackHostName(const std::string& name) {
  std::string host = name;
  // inet_pton accepts no brackets, so "[::1]" is cut to "::1".
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::shared_ptr<MemoryLoader> MemoryLoader::install() {
  auto loader = std::make_shared<MemoryLoader>();
  std::lock_guard<std::mutex> lock(gInstalledMu);
  gInstalled = loader;
  return loader;
}

void MemoryLoader::uninstall() {
  std::lock_guard<std::mutex> lock(gInstalledMu);
  gInstalled.reset();
}

// The caller gets a share in the ownership, so the loader outlives an uninstall that comes during
// its use.
std::shared_ptr<MemoryLoader> MemoryLoader::current() {
  std::lock_guard<std::mutex> lock(gInstalledMu);
  return gInstalled;
}

const Bytes& MemoryLoader::picture() {
  // 8 x 8 RGB, two greens in four squares.
  static const Bytes png = [] {
    static const char kPNG[] =
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x08\x00\x00\x00\x08"
        "\x08\x02\x00\x00\x00\x4b\x6d\x29\xdc\x00\x00\x00\x1c\x49\x44\x41\x54\x78\xda\x63\xd0\xab\x35\x82"
        "\xa3\x17\x5f\x5f\xc2\x11\x03\x15\x25\x90\x39\xc8\x8a\xa8\x28\x01\x00\x78\x4b\x74\x61\x02\xe2\x4e"
        "\x4c\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
    // The array form keeps the zero bytes inside the data, and the -1 leaves out the terminating
    // zero of the literal.
    return Bytes(kPNG, kPNG + sizeof kPNG - 1);
  }();
  return png;
}

bool MemoryLoader::takes(const std::string& host) const {
  std::lock_guard<std::mutex> lock(mu_);
  return takeLoopback_ || !isLoopbackHostName(host);
}

void MemoryLoader::record(std::string what) {
  std::lock_guard<std::mutex> lock(mu_);
  ++count_;
  // The oldest entry makes room while count_ goes on: after 5000 requests the list holds 4096 and
  // count_ is 5000.
  if (recorded_.size() >= kMaxRecorded) recorded_.erase(recorded_.begin());
  recorded_.push_back(std::move(what));
}

std::optional<MemoryLoader::Answer> MemoryLoader::answerFor(const URLRequest& request, const std::string& url,
                                                            const std::string& host) {
  auto loader = current();
  if (!loader || !loader->takes(host)) return std::nullopt;
  loader->record(url);
  Responder responder;
  {
    std::lock_guard<std::mutex> lock(loader->mu_);
    // The responder is copied under the lock and called outside it, so it may itself call methods
    // of the loader without a deadlock.
    responder = loader->responder_;
  }
  if (responder) return responder(request, url);
  Answer answer;
  answer.headers.set("Content-Type", "image/png");
  answer.body = picture();
  return answer;
}

bool MemoryLoader::admitsConnection(const std::string& host, int port) {
  auto loader = current();
  if (!loader || !loader->takes(host)) return true;
  loader->record(host + ":" + std::to_string(port));
  return false;
}

void MemoryLoader::setResponder(Responder responder) {
  std::lock_guard<std::mutex> lock(mu_);
  responder_ = std::move(responder);
}

void MemoryLoader::takeLoopback(bool on) {
  std::lock_guard<std::mutex> lock(mu_);
  takeLoopback_ = on;
}

std::vector<std::string> MemoryLoader::recorded() const {
  std::lock_guard<std::mutex> lock(mu_);
  return recorded_;
}

size_t MemoryLoader::recordedCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return count_;
}

void MemoryLoader::clearRecorded() {
  std::lock_guard<std::mutex> lock(mu_);
  recorded_.clear();
  count_ = 0;
}

}  // namespace platform::network
