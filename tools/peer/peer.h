// The local service peer: one loopback stand-in for every server the system
// talks to. A module per service answers the host settings of that service,
// each host on a listener of its own (HTTP/1.1 or HTTPS on 127.0.0.x).
//
//   fqpeer::Peer peer;                        // every standard module
//   std::string error;
//   if (!peer.start(&error)) ...
//   for (auto& [key, url] : peer.settings())  // "FERNQUILL_HOST" → "http://127.0.0.1:41234"
//     ... point the setting at url ...
//   peer.waitFor("FERNQUILL_HOST", "/app/actionLog/add", 1);
//   peer.requests("FERNQUILL_HOST")           // what came, in order
//   peer.fault("FERNQUILL_HOST", "/app/appTaskV2/apply", fqpeer::Fault::refuse());
//
// Contract for a module (see README.md):
// - name() is the service's name; its fixtures are in <data>/<name>/.
// - hosts() are the setting keys it serves (with scheme and a path that the
//   setting's value carries after the base URL); one listener is opened per key.
// - answer() is called on the listeners' threads, concurrently: a module
//   locks its own state. It answers errors in the service's own shape.
// - A module never reads the wall clock or random numbers except through what
//   a test hands in (ModuleContext::seed); the peer reads only the
//   repository's settings.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/test_server.h"

namespace fqpeer {

using fqtest::RecordedRequest;
using fqtest::Reply;

// One host setting that a module serves.
struct Host {
  std::string key;       // the setting key without variant: "FERNQUILL_HOST"
  std::string path;      // appended to the base URL in the setting's value ("/lookup")
  bool https = false;    // served over TLS with the peer's test certificate
  std::string address = "127.0.0.1";  // another loopback address where a client's fallback needs one
  // Plain HTTP (the setting's scheme) and TLS on the same port, for a host
  // whose https addresses the client builds from the http setting.
  bool alsoTLS = false;

  Host(std::string key, std::string path = {}, bool https = false, std::string address = "127.0.0.1")
      : key(std::move(key)), path(std::move(path)), https(https), address(std::move(address)) {}
  static Host secure(std::string key, std::string path = {}) { return Host(std::move(key), std::move(path), true); }
  static Host plainAndTLS(std::string key) {
    Host h(std::move(key));
    h.alsoTLS = true;
    return h;
  }
};

// One part of a multipart/form-data body.
struct FormPart {
  std::string name;
  std::string filename;     // empty for a plain field
  std::string contentType;
  std::string data;
};

// A request as a module sees it: the recorded request, the host key it came
// to and readers of its parameters.
struct Request {
  Request() = default;
  Request(std::string host, RecordedRequest http) : host(std::move(host)), http(std::move(http)) {}

  std::string host;  // setting key of the listener
  RecordedRequest http;

  const std::string& path() const { return http.path; }
  const std::string& method() const { return http.method; }
  // Query parameters, then form (urlencoded or multipart text) fields: the
  // last value of that name; nullopt when absent.
  std::optional<std::string> param(std::string_view name) const;
  std::string paramOr(std::string_view name, std::string fallback = {}) const;
  // Every query and form field in order (multipart files left out).
  std::vector<std::pair<std::string, std::string>> params() const;
  // Parts of a multipart/form-data body (empty for another body).
  const std::vector<FormPart>& parts() const;
  // The body read as JSON; null when it is not JSON.
  nlohmann::json json() const;

 private:
  mutable bool parsed_ = false;
  mutable std::vector<std::pair<std::string, std::string>> params_;
  mutable std::vector<FormPart> parts_;
  void parse() const;
};

// Percent-decoding of form and query texts ("+" is a blank).
std::string formDecode(std::string_view text);
// Percent-encoding of everything but letters, digits and "-_.~".
std::string percentEncode(std::string_view text);
// A JavaScript string literal of a text, safe inside a <script> element.
std::string scriptString(std::string_view text);
// A text safe inside HTML text and quoted attributes.
std::string htmlEscape(std::string_view text);
// Lower-case hexadecimal MD5 of a text (the service's token digests).
std::string md5Hex(std::string_view text);

// JSON and binary fixtures, looked up in the folders in order (a test's own
// folder first, then the repository's tools/peer/data). Parsed files are
// cached. Any thread.
class Fixtures {
 public:
  explicit Fixtures(std::vector<std::string> folders);
  // <folder>/<service>/<name> of the first folder that has it.
  std::optional<std::string> bytes(const std::string& service, const std::string& name) const;
  // The file parsed as JSON; null when no folder has it or it is not JSON.
  nlohmann::json json(const std::string& service, const std::string& name) const;
  const std::vector<std::string>& folders() const { return folders_; }

 private:
  std::vector<std::string> folders_;
  mutable std::mutex mu_;
  mutable std::map<std::string, nlohmann::json> cache_;
};

class Peer;

// What a module may use of its peer.
struct ModuleContext {
  const Fixtures* fixtures = nullptr;
  std::string storeDir;  // a folder of this module's own for files clients send
  // Where the module keeps what clients changed so that a later peer on the
  // same file goes on from it (Options::stateDir); "" when kept per instance.
  std::string stateFile;
  // Base URL of a host key served by this peer ("http://127.0.0.1:P"); "" when none.
  std::function<std::string(const std::string& key)> baseURL;
  // The seed of the tokens modules issue (Options::seed).
  uint64_t seed = 0;
  // The service's time (seconds since 1970), as Options::clock gives it;
  // empty when none was handed in.
  std::function<long long()> clock;

  // The kept state: the state file's JSON; discarded (null) when there is no
  // file or it cannot be read, and the module starts afresh.
  nlohmann::json readState() const;
  // The state kept whole or not at all: written aside, then renamed over the
  // old file. Nothing without a state file.
  void writeState(const nlohmann::json& state) const;
};

class Module {
 public:
  virtual ~Module() = default;
  virtual std::string name() const = 0;
  virtual std::vector<Host> hosts() const = 0;
  // Once, after the listeners are open and before any request is answered.
  virtual void attach(const ModuleContext& context) { context_ = context; }
  virtual Reply answer(const Request& request) = 0;

 protected:
  ModuleContext context_;
};

// A scripted fault of one route: it gets the request and the module's reply
// and answers what is sent instead.
struct Fault {
  std::function<Reply(const Request&, Reply)> apply;
  int times = -1;  // how many requests it applies to (-1: every one)
  // The module is not asked (nothing it would keep is kept): replace,
  // refuse and redirect.
  bool skipsModule = false;

  static Fault replace(Reply reply);          // another answer, the module is not asked
  static Fault delay(int ms);                 // the module's answer, later
  static Fault bodyDelay(int ms);             // head at once, body later
  static Fault refuse();                      // close without answer
  static Fault closeAfter(long bytes);        // close after that many bytes of the answer
  static Fault wrongLength(long extraBytes);  // Content-Length beyond the body, then close
  static Fault gzip();
  static Fault chunked(size_t chunkSize = 7);
  static Fault redirect(int status, std::string location);
  static Fault status(int status);            // the module's body with another status
  Fault& once() { times = 1; return *this; }
};

// One exchange as the peer saw it.
struct Exchange {
  std::string host;  // setting key
  RecordedRequest request;
  int status = 0;
  std::string body;  // the reply's body before any transfer coding
};

struct Options {
  // Fixture folders searched in order before the repository's tools/peer/data.
  std::vector<std::string> dataDirs;
  bool repositoryData = true;  // also search tools/peer/data
  // Folder for files clients send (one subfolder per module); empty: a
  // temporary folder removed with the peer.
  std::string storeDir;
  // Folder where modules keep what clients changed (<stateDir>/<module>.json),
  // read at start and written on each change, so that a peer started later
  // on the same folder goes on where this one stopped; empty: that state
  // lives and dies with the peer. The listeners' ports are kept there too
  // (Peer::kPortsFile): a later peer takes each key's port again while it is
  // free (and no port is fixed for it), so that the addresses answered before
  // stay valid, as a server's do.
  std::string stateDir;
  // Fixed ports per host key; other keys take firstPort + their index in
  // order of the modules' hosts when firstPort > 0, else a free port.
  std::map<std::string, int> ports;
  int firstPort = 0;
  // TLS files of the HTTPS listeners; empty: tools/peer/certs/server.pem and
  // server-key.pem when present, else a self-signed certificate made at start.
  std::string certificateFile;
  std::string keyFile;
  // The record of exchanges keeps the latest this many, within this many
  // bytes of requests and reply bodies; older ones are dropped.
  size_t recordLimit = 65536;
  size_t recordBytes = 256u << 20;
  // The seed of the tokens modules issue (sessions): a test hands one in
  // for tokens it can foresee; without one the peer takes one from the
  // system's random source, so that no other program can.
  std::optional<uint64_t> seed;
  // The time modules stamp what they keep with and count days by (seconds
  // since 1970): a test hands in one of its own, the program the real one.
  // Without one, a module takes the time a request carries.
  std::function<long long()> clock;
};

class Peer {
 public:
  // The listeners' ports by host key, in the state folder.
  static constexpr const char* kPortsFile = "ports.json";

  // With every standard module unless standardModules is false.
  explicit Peer(Options options = {}, bool standardModules = true);
  ~Peer();

  // Before start: adds a module (a later module for a key already served
  // replaces the earlier one).
  void add(std::shared_ptr<Module> module);
  // Opens one listener per host key; false with *error when one cannot be opened.
  bool start(std::string* error = nullptr);
  void stop();
  bool running() const { return running_; }

  // Host key → the value a setting of that key takes ("http://127.0.0.1:P" + the host's path).
  std::map<std::string, std::string> settings() const;
  // Base URL of a key ("http://127.0.0.1:P"), "" when not served.
  std::string baseURL(const std::string& key) const;
  std::string url(const std::string& key, std::string_view path) const { return baseURL(key) + std::string(path); }
  std::vector<std::string> keys() const;
  // The host keys the added modules serve (also before start).
  std::vector<std::string> hostKeys() const;

  template <typename M>
  std::shared_ptr<M> module(const std::string& name) const {
    return std::dynamic_pointer_cast<M>(moduleNamed(name));
  }
  std::shared_ptr<Module> moduleNamed(const std::string& name) const;

  // Every exchange still recorded, in order of arrival; those of one key;
  // those of one key and path.
  std::vector<Exchange> exchanges() const;
  std::vector<RecordedRequest> requests(const std::string& key) const;
  std::vector<RecordedRequest> requests(const std::string& key, std::string_view path) const;
  // Waits until n requests of key and path have been answered and recorded,
  // or timeoutMs passes; true when they came. On the main thread the loads
  // of its run loop move on meanwhile, and what they bring stays queued there.
  bool waitFor(const std::string& key, std::string_view path, size_t n, int timeoutMs = 5000) const;
  void clearRecords();

  // Scripted faults per route ("*" as the path's last character matches a prefix).
  void fault(const std::string& key, std::string path, Fault fault);
  void clearFaults();

  const Fixtures& fixtures() const { return *fixtures_; }
  const std::string& storeDir() const { return storeDir_; }

  // The repository's tools/peer/data and tools/peer/certs.
  static std::string repositoryDataDir();
  static std::string repositoryCertDir();

  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

 private:
  struct Listener {
    Host host;
    std::shared_ptr<Module> module;
    std::unique_ptr<fqtest::TestServer> server;
  };
  Reply dispatch(const std::string& key, const RecordedRequest& request);

  Options options_;
  std::unique_ptr<Fixtures> fixtures_;
  std::string storeDir_;
  bool ownStore_ = false;
  bool running_ = false;
  std::vector<std::shared_ptr<Module>> modules_;
  std::vector<Listener> listeners_;  // fixed once started
  std::map<std::string, size_t> byKey_;
  std::map<std::string, std::string> baseURLs_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::deque<Exchange> exchanges_;
  size_t recordedBytes_ = 0;
  std::vector<std::tuple<std::string, std::string, Fault>> faults_;
};

// Adds the modules of every service the peer stands for.
void addStandardModules(Peer& peer);

}  // namespace fqpeer
