/*
 * Runs a test peer: one listening server per host key, each passing its requests to the module
 * that claimed the key. Peer::start picks ports, opens the servers, attaches the modules and then
 * installs the handlers; from there dispatch takes each request to its module, applies a matching
 * Fault and records the exchange for requests() and waitFor(). mu_ guards faults and records,
 * while the listener and URL tables are filled by start, emptied by stop and read without it.
 * Request decodes parameters on first use, Fixtures reads answer data, and ModuleContext reads and
 * writes a module's state file.
 */
#include "tools/peer/peer.h"

#include "platform/foundation/run_loop.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fqpeer {

namespace {

// The first port of the system's ephemeral range (32768 when unknown).
int EphemeralPortsStart() {
  std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
  int low = 0, high = 0;
  // A file holding "32768 60999" gives 32768. An unreadable file, or a start outside 1025 to
  // 65535, falls through to the default, so callers can rely on a result above 1024.
  if (in >> low >> high && low > 1024 && low <= 65535) return low;
  return 32768;
}

// Chooses ports for kept listeners (one per thread); not a secret, only spread.
std::mt19937& PortChooser() {
  thread_local std::mt19937 chooser(std::random_device{}());
  return chooser;
}

}  // namespace


namespace fs = std::filesystem;

namespace {

bool iequalsPrefix(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  // The casts matter for bytes above 0x7F: where char is signed they would reach tolower as
  // negative values, which is undefined.
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// Splits before decoding, so an encoded %26 or %3D stays inside its name or value. Pairs are
// appended in order and duplicates kept: "a=1&&b" adds ("a", "1") and ("b", ""), the empty pair
// between the two ampersands being dropped.
void splitForm(std::string_view text, std::vector<std::pair<std::string, std::string>>* out) {
  while (!text.empty()) {
    size_t amp = text.find('&');
    std::string_view pair = text.substr(0, amp);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      out->emplace_back(formDecode(pair.substr(0, eq)),
                        eq == std::string_view::npos ? std::string() : formDecode(pair.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) break;
    text.remove_prefix(amp + 1);
  }
}

// The value of attribute `name` in a header value like `form-data; name="a"`.
std::string headerAttribute(std::string_view value, std::string_view name) {
  // A match must come right after a ';' and its spaces and be followed by '=', so a search for
  // "name" passes over "filename=". The text before the first ';' is never looked at.
  size_t pos = 0;
  while ((pos = value.find(';', pos)) != std::string_view::npos) {
    ++pos;
    while (pos < value.size() && value[pos] == ' ') ++pos;
    if (value.compare(pos, name.size(), name) != 0 || pos + name.size() >= value.size() ||
        value[pos + name.size()] != '=')
      continue;
    size_t start = pos + name.size() + 1;
    if (start < value.size() && value[start] == '"') {
      size_t end = value.find('"', start + 1);
      // A quoted value may contain ';'. Without a closing quote the rest of the header is taken.
      return std::string(value.substr(start + 1, end == std::string_view::npos ? end : end - start - 1));
    }
    size_t end = value.find(';', start);
    return std::string(value.substr(start, end == std::string_view::npos ? end : end - start));
  }
  return {};
}

// Appends the parts in body order and stops at the first thing that breaks the format, keeping the
// parts already read. A part counts only once the delimiter after it is found, so a body cut short
// loses its last part.
void splitMultipart(const std::string& body, const std::string& boundary, std::vector<FormPart>* out) {
  if (boundary.empty()) return;
  const std::string delimiter = "--" + boundary;
  size_t pos = body.find(delimiter);
  while (pos != std::string::npos) {
    pos += delimiter.size();
    if (body.compare(pos, 2, "--") == 0) return;  // closing delimiter
    if (body.compare(pos, 2, "\r\n") != 0) return;
    pos += 2;
    // The blank line ends the part's headers; from here headEnd points at the CRLF that closes the
    // last header line.
    size_t headEnd = body.find("\r\n\r\n", pos);
    if (headEnd == std::string::npos) return;
    // The CRLF before a delimiter belongs to the delimiter, not to the data, so it is part of the
    // search and a file's bytes come out without an extra line end.
    size_t next = body.find("\r\n" + delimiter, headEnd + 4);
    if (next == std::string::npos) return;
    FormPart part;
    std::string_view head(body.data() + pos, headEnd - pos);
    while (!head.empty()) {
      size_t e = head.find("\r\n");
      std::string_view line = head.substr(0, e);
      if (iequalsPrefix(line, "content-disposition:")) {
        part.name = headerAttribute(line, "name");
        part.filename = headerAttribute(line, "filename");
      } else if (iequalsPrefix(line, "content-type:")) {
        // 13 is the length of "content-type:", the prefix just matched without regard to case.
        std::string_view v = line.substr(13);
        while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
        part.contentType = std::string(v);
      }
      if (e == std::string_view::npos) break;
      head.remove_prefix(e + 2);
    }
    // Skips the four bytes of the blank line: with headEnd 50 and next 60 the data is the 6 bytes
    // from 54 to 59.
    part.data = body.substr(headEnd + 4, next - headEnd - 4);
    out->push_back(std::move(part));
    // Steps over the CRLF only, so that pos stands on the delimiter again, as the top of the loop
    // expects.
    pos = next + 2;
  }
}

std::string readFile(const fs::path& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  *ok = static_cast<bool>(in);
  if (!*ok) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool matches(const std::string& pattern, const std::string& path) {
  if (!pattern.empty() && pattern.back() == '*')
    return path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  return pattern == path;
}

}  // namespace

// ---- helpers ----

std::string formDecode(std::string_view s) { return fqtest::percentDecode(s); }

// Works byte by byte, so a UTF-8 character becomes one escape for each of its bytes, and a space
// becomes %20, not '+'. c is unsigned, which keeps isalnum defined and the shift below within the
// 16 digits.
std::string percentEncode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Gives a quoted literal for use inside a script element. JSON quoting handles quotes, backslashes
// and control characters; escaping '<' as well keeps a "</script>" in the text from ending the
// element. The text must be UTF-8, since dump() throws on other bytes.
std::string scriptString(std::string_view text) {
  std::string literal = nlohmann::json(std::string(text)).dump(), out;
  for (size_t i = 0; i < literal.size(); ++i) {
    if (literal[i] == '<') out += "\\u003c";
    else out += literal[i];
  }
  return out;
}

// One pass over the input, so the '&' of an entity just written is not escaped again. Both kinds
// of quote are replaced, which lets the result stand in an attribute value as well as in text.
std::string htmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Two lower-case digits per byte, high half first, which makes 32 characters for the 16 bytes of
// an MD5 digest.
std::string md5Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += digits[digest[i] >> 4];
    out += digits[digest[i] & 15];
  }
  return out;
}

// ---- ModuleContext ----

nlohmann::json ModuleContext::readState() const {
  // Without a state file, or before one exists, the result is null. A file that is not JSON gives
  // a discarded value instead of an exception, so callers test for the type they need, as
  // Peer::start does with is_object().
  if (stateFile.empty()) return nullptr;
  std::ifstream in(stateFile, std::ios::binary);
  if (!in) return nullptr;
  return nlohmann::json::parse(in, nullptr, false);
}

// Writes beside the state file and renames over it, so a reader finds either the old state or the
// new one and not a half-written file. The side name is fixed, so two writers of one state file
// must take turns.
void ModuleContext::writeState(const nlohmann::json& state) const {
  if (stateFile.empty()) return;
  const std::string aside = stateFile + ".new";
  {
    // The inner scope closes the stream, and so flushes it, before the rename below.
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    out << state.dump();
    if (!out) return;
  }
  std::error_code ec;
  std::filesystem::rename(aside, stateFile, ec);
}

// ---- Request ----

void Request::parse() const {
  // Set before the work, so the decoding runs once per request however many accessors are called.
  // Nothing here is locked: a Request belongs to the one thread that is answering it.
  if (parsed_) return;
  parsed_ = true;
  // The query goes in first and the body after it; param() searches from the back, so a name given
  // in both takes the body's value.
  splitForm(http.query, &params_);
  std::string type = http.header("Content-Type");
  if (iequalsPrefix(type, "application/x-www-form-urlencoded")) {
    splitForm(http.body, &params_);
  } else if (iequalsPrefix(type, "multipart/form-data")) {
    splitMultipart(http.body, headerAttribute(type, "boundary"), &parts_);
    // Uploaded files stay out of the parameters and are reached through parts(); parts without a
    // file name are in both.
    for (const FormPart& p : parts_)
      if (p.filename.empty()) params_.emplace_back(p.name, p.data);
  }
}

// The last value wins when a name is repeated. An empty value is still a value, which keeps "a="
// distinct from a missing "a"; paramOr therefore uses its fallback only when the name is absent.
std::optional<std::string> Request::param(std::string_view name) const {
  parse();
  for (auto it = params_.rbegin(); it != params_.rend(); ++it)
    if (it->first == name) return it->second;
  return std::nullopt;
}

std::string Request::paramOr(std::string_view name, std::string fallback) const {
  std::optional<std::string> v = param(name);
  return v ? *v : fallback;
}

std::vector<std::pair<std::string, std::string>> Request::params() const {
  parse();
  return params_;
}

// The reference points into the request and is good only as long as the request lives.
const std::vector<FormPart>& Request::parts() const {
  parse();
  return parts_;
}

// Looks at the body whatever its content type. Text that does not parse, an empty body included,
// gives null, so callers never see a discarded value.
nlohmann::json Request::json() const {
  nlohmann::json value = nlohmann::json::parse(http.body, nullptr, false);
  return value.is_discarded() ? nlohmann::json() : value;
}

// ---- Fixtures ----

Fixtures::Fixtures(std::vector<std::string> folders) : folders_(std::move(folders)) {}

std::optional<std::string> Fixtures::bytes(const std::string& service, const std::string& name) const {
  // Names come from modules, but keep them inside the service's folder.
  if (name.empty() || name.find("..") != std::string::npos || name.front() == '/') return std::nullopt;
  // The first folder that has the file wins, so earlier folders override later ones file by file.
  for (const std::string& folder : folders_) {
    bool ok = false;
    std::string data = readFile(fs::path(folder) / service / name, &ok);
    if (ok) return data;
  }
  return std::nullopt;
}

nlohmann::json Fixtures::json(const std::string& service, const std::string& name) const {
  const std::string key = service + "/" + name;
  {
    // The lock is released while the file is read and parsed. Two threads may then load the same
    // fixture at once; both store what they read, and the later store stays.
    std::lock_guard<std::mutex> lock(mu_);
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
  }
  nlohmann::json value;
  if (std::optional<std::string> data = bytes(service, name)) {
    value = nlohmann::json::parse(*data, nullptr, false);
    if (value.is_discarded()) {
      std::fprintf(stderr, "fernquill-peer: fixture %s is not JSON\n", key.c_str());
      value = nullptr;
    }
  }
  std::lock_guard<std::mutex> lock(mu_);
  // A missing or broken fixture is cached as null too, so a file added or mended afterwards is not
  // noticed by this object.
  cache_[key] = value;
  return value;
}

// ---- Fault ----

Fault Fault::replace(Reply reply) {
  // The reply is copied into the function, so the fault can answer many requests. skipsModule
  // keeps dispatch from calling the module, whose state therefore does not change.
  Fault f{[reply](const Request&, Reply) { return reply; }};
  f.skipsModule = true;
  return f;
}
Fault Fault::delay(int ms) {
  return {[ms](const Request&, Reply r) { return r.withDelay(ms); }};
}
Fault Fault::bodyDelay(int ms) {
  return {[ms](const Request&, Reply r) { return r.withBodyDelay(ms); }};
}
Fault Fault::refuse() { return replace(Reply::refuse()); }
Fault Fault::closeAfter(long bytes) {
  return {[bytes](const Request&, Reply r) { return r.closeAfter(bytes); }};
}
Fault Fault::wrongLength(long extra) {
  // Builds the whole response by hand because the announced length must differ from the body's.
  // With a body of 100 bytes, extra 20 announces 120; extra -10 wraps as unsigned and the sum
  // wraps back to 90.
  return {[extra](const Request&, Reply r) {
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " Status\r\n";
    for (const auto& [k, v] : r.headers) out += k + ": " + v + "\r\n";
    out += "Content-Length: " + std::to_string(r.body.size() + static_cast<size_t>(extra)) +
           "\r\nConnection: close\r\n\r\n" + r.body;
    return Reply::raw(out);
  }};
}
Fault Fault::gzip() {
  return {[](const Request&, Reply r) { return r.withGzip(); }};
}
Fault Fault::chunked(size_t size) {
  return {[size](const Request&, Reply r) { return r.withChunked(size); }};
}
Fault Fault::redirect(int status, std::string location) {
  return replace(Reply::redirect(status, std::move(location)));
}
Fault Fault::status(int code) {
  // The module still runs and its headers and body are kept; only the code changes.
  return {[code](const Request&, Reply r) {
    r.status = code;
    return r;
  }};
}

// ---- Peer ----

std::string Peer::repositoryDataDir() { return std::string(FQ_SOURCE_ROOT) + "/tools/peer/data"; }
std::string Peer::repositoryCertDir() { return std::string(FQ_SOURCE_ROOT) + "/tools/peer/certs"; }

Peer::Peer(Options options, bool standardModules) : options_(std::move(options)) {
  // The caller's folders come before the repository's, so a test can replace single fixtures and
  // leave the rest to the repository.
  std::vector<std::string> folders = options_.dataDirs;
  if (options_.repositoryData) folders.push_back(repositoryDataDir());
  fixtures_ = std::make_unique<Fixtures>(std::move(folders));
  if (standardModules) addStandardModules(*this);
}

// The servers stop before the store folder goes, since their threads may still be using it. Only a
// folder this peer made is removed; one given in the options stays.
Peer::~Peer() {
  stop();
  if (ownStore_) {
    std::error_code ec;
    fs::remove_all(storeDir_, ec);
  }
}

void Peer::add(std::shared_ptr<Module> module) {
  // Listeners are built from the module list in start(), so a module offered while the peer runs
  // is ignored, as is a null one. After stop() modules can be added again.
  if (running_ || !module) return;
  modules_.push_back(std::move(module));
}

bool Peer::start(std::string* error) {
  if (running_) return true;
  // Clears the member tables for a failed start. Servers opened so far still sit in the local list
  // and close when start() returns.
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    listeners_.clear();
    byKey_.clear();
    return false;
  };
  // A second start finds the folder already chosen and uses it again, so what the modules stored
  // there is still present.
  if (storeDir_.empty()) {
    if (!options_.storeDir.empty()) {
      storeDir_ = options_.storeDir;
    } else {
      const char* tmp = std::getenv("TMPDIR");
      std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fernquill-peer-XXXXXX";
      // mkdtemp writes the chosen name over the X's in place, so pattern holds the real path
      // afterwards.
      if (!::mkdtemp(pattern.data())) return fail("cannot make a store folder in " + pattern);
      storeDir_ = pattern;
      ownStore_ = true;
    }
  }
  // One listener per key; a later module for a key takes it over.
  std::vector<Listener> listeners;
  for (const auto& module : modules_) {
    for (const Host& host : module->hosts()) {
      auto it = std::find_if(listeners.begin(), listeners.end(),
                             [&](const Listener& l) { return l.host.key == host.key; });
      if (it != listeners.end()) {
        // The entry keeps its place in the list, so a takeover does not shift the firstPort
        // numbering of the others.
        it->host = host;
        it->module = module;
      } else {
        listeners.push_back({host, module, nullptr});
      }
    }
  }
  std::string certificate = options_.certificateFile, key = options_.keyFile;
  // The repository's pair is used only as a pair: both files must exist, and then the key is
  // replaced together with the certificate, since one does not work without the other.
  if (certificate.empty() && fs::exists(repositoryCertDir() + "/server.pem") &&
      fs::exists(repositoryCertDir() + "/server-key.pem")) {
    certificate = repositoryCertDir() + "/server.pem";
    key = repositoryCertDir() + "/server-key.pem";
  }
  // The ports the listeners had on an earlier start over this state folder:
  // taken again while free, so that the addresses answered then (kept by
  // clients and in the modules' state) still reach this peer.
  ModuleContext portsFile;
  if (!options_.stateDir.empty()) portsFile.stateFile = (fs::path(options_.stateDir) / kPortsFile).string();
  nlohmann::json keptPorts = portsFile.readState();
  if (!keptPorts.is_object()) keptPorts = nlohmann::json::object();
  for (size_t i = 0; i < listeners.size(); ++i) {
    Listener& l = listeners[i];
    fqtest::TestServer::Listen listen;
    listen.scheme = l.host.https     ? fqtest::TestServer::Scheme::HTTPS
                    : l.host.alsoTLS ? fqtest::TestServer::Scheme::HTTPAndHTTPS
                                     : fqtest::TestServer::Scheme::HTTP;
    listen.address = l.host.address;
    listen.recordLimit = 0;  // the peer's own record is the one kept
    auto fixed = options_.ports.find(l.host.key);
    // A port set for the key comes first, then firstPort plus the listener's index (9000 gives
    // 9002 to the third listener), and last 0, which lets the system choose.
    listen.port = fixed != options_.ports.end() ? fixed->second
                  : options_.firstPort > 0     ? options_.firstPort + static_cast<int>(i)
                                               : 0;
    if (l.host.https || l.host.alsoTLS) {
      listen.certificateFile = certificate;
      listen.keyFile = key;
    }
    // One branch is a temporary, so the expression yields a copy whose life the reference extends;
    // the assignment to keptPorts further down does not touch it.
    const nlohmann::json& kept = keptPorts.contains(l.host.key) ? keptPorts[l.host.key] : nlohmann::json();
    // A kept port is used only when the options leave the choice open. The range is checked as
    // long long first, so that the narrowing to int below cannot turn a damaged entry into another
    // port.
    const bool earlier = listen.port == 0 && kept.is_number_integer() && kept.get<long long>() > 0 &&
                         kept.get<long long>() <= 65535;
    if (earlier) listen.port = kept.get<int>();
    l.server = std::make_unique<fqtest::TestServer>(listen);
    if (!l.server->listening() && earlier) {  // taken meanwhile: a free one
      listen.port = 0;
      l.server = std::make_unique<fqtest::TestServer>(listen);
    }
    // A port to keep for later starts lies below the system's range of
    // ephemeral ports, where no outgoing connection or port-0 listener of
    // another program takes it in between.
    if (!earlier && listen.port == 0 && !portsFile.stateFile.empty()) {
      const int below = EphemeralPortsStart();
      // With the range starting at 32768 the picks run from 20000 to 32767; with a start of 15000,
      // from 14000 to 14999. The loop's below > 2024 keeps the lowest pick above 1024.
      std::uniform_int_distribution<int> pick(std::min(20000, below - 1000), below - 1);
      for (int tries = 0; tries < 64 && below > 2024; ++tries) {
        fqtest::TestServer::Listen fixedPort = listen;
        fixedPort.port = pick(PortChooser());
        // The server on the system's port stays open during the tries, so if all 64 picks are
        // taken the listener still has an address.
        auto candidate = std::make_unique<fqtest::TestServer>(fixedPort);
        if (!candidate->listening()) continue;
        l.server = std::move(candidate);
        break;
      }
    }
    if (!l.server->listening()) {
      return fail(l.host.key + ": " + l.server->error());
    }
    // Records the port really in use, however it was chosen. Entries of keys without a listener
    // this time are left in the file for a later start.
    keptPorts[l.host.key] = l.server->port();
  }
  if (!portsFile.stateFile.empty()) {
    std::error_code ec;
    fs::create_directories(options_.stateDir, ec);
    portsFile.writeState(keptPorts);
  }
  listeners_ = std::move(listeners);
  // The URLs are known before any module is attached, so attach() can already ask the context for
  // the address of any service, its own or another's.
  for (size_t i = 0; i < listeners_.size(); ++i) {
    byKey_[listeners_[i].host.key] = i;
    baseURLs_[listeners_[i].host.key] = listeners_[i].server->baseURL();
  }
  uint64_t seed = 0;
  if (options_.seed) {
    seed = *options_.seed;
  } else {
    // The device gives 32 bits at a time; two draws fill the 64-bit seed.
    std::random_device device;
    seed = (static_cast<uint64_t>(device()) << 32) ^ device();
  }
  // Goes through all modules, also one whose hosts were all taken over by later ones. A restart
  // calls attach() again on the same objects.
  for (const auto& module : modules_) {
    fs::path dir = fs::path(storeDir_) / module->name();
    std::error_code ec;
    fs::create_directories(dir, ec);
    ModuleContext context;
    context.fixtures = fixtures_.get();
    context.storeDir = dir.string();
    if (!options_.stateDir.empty()) {
      fs::create_directories(options_.stateDir, ec);
      context.stateFile = (fs::path(options_.stateDir) / (module->name() + ".json")).string();
    }
    context.baseURL = [this](const std::string& k) { return baseURL(k); };
    // Each module its own stream of the seed.
    context.seed = seed ^ std::hash<std::string>{}(module->name());
    context.clock = options_.clock;
    module->attach(context);
  }
  // Scripts are installed last: no request is answered before every module is attached.
  for (Listener& l : listeners_) {
    const std::string k = l.host.key;
    // The handler holds its own copy of the key and a plain pointer to the peer, so the servers
    // must be gone before the peer is; stop() in the destructor sees to that.
    l.server->otherwise(fqtest::Handler([this, k](const RecordedRequest& r) { return dispatch(k, r); }));
  }
  running_ = true;
  return true;
}

void Peer::stop() {
  // Every server stops (and joins its threads) before anything they read goes;
  // modules stay for the records.
  for (Listener& l : listeners_) l.server.reset();
  // The modules, the records and the store folder are left as they are, so tests can still read
  // them and start() can be called again.
  listeners_.clear();
  byKey_.clear();
  baseURLs_.clear();
  running_ = false;
}

std::map<std::string, std::string> Peer::settings() const {
  std::map<std::string, std::string> out;
  // at() finds each key because start() fills both tables from the same list. Before start and
  // after stop the map is empty.
  for (const Listener& l : listeners_) out[l.host.key] = baseURLs_.at(l.host.key) + l.host.path;
  return out;
}

std::string Peer::baseURL(const std::string& key) const {
  auto it = baseURLs_.find(key);
  return it == baseURLs_.end() ? std::string() : it->second;
}

std::vector<std::string> Peer::keys() const {
  std::vector<std::string> out;
  for (const Listener& l : listeners_) out.push_back(l.host.key);
  return out;
}

// Asks the modules and not the listeners, so it also works before start(). A key named by several
// modules appears once, at its first place.
std::vector<std::string> Peer::hostKeys() const {
  std::vector<std::string> out;
  for (const auto& module : modules_)
    for (const Host& host : module->hosts())
      if (std::find(out.begin(), out.end(), host.key) == out.end()) out.push_back(host.key);
  return out;
}

std::shared_ptr<Module> Peer::moduleNamed(const std::string& name) const {
  // The first module added under a name is returned, unlike host keys, where the last one wins.
  for (const auto& m : modules_)
    if (m->name() == name) return m;
  return nullptr;
}

namespace {

// Used both when an exchange is added and when it is dropped; the two must agree or recordedBytes_
// drifts.
size_t exchangeSize(const Exchange& e) { return fqtest::recordedSize(e.request) + e.host.size() + e.body.size(); }

}  // namespace

// Runs on the servers' threads, possibly several at once. mu_ is held for choosing the fault and
// for recording but not while the module answers, so a slow answer holds up no other listener and
// modules must guard their own state.
Reply Peer::dispatch(const std::string& key, const RecordedRequest& recorded) {
  auto it = byKey_.find(key);
  if (it == byKey_.end()) return Reply::code(503);
  const std::shared_ptr<Module>& module = listeners_[it->second].module;
  Request request;
  request.host = key;
  request.http = recorded;
  std::function<Reply(const Request&, Reply)> fault;
  bool skipModule = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The fault added last wins.
    for (auto it = faults_.rbegin(); it != faults_.rend(); ++it) {
      auto& [k, pattern, f] = *it;
      // times counts the uses left: 0 is spent and passed over, so an older fault for the same
      // path shows through again, and a negative count never runs out. Counting down under the
      // lock keeps two requests from both taking the last use.
      if (k != key || f.times == 0 || !matches(pattern, recorded.path)) continue;
      if (f.times > 0) --f.times;
      // A copy, so clearFaults() on another thread cannot take the function away while it is in
      // use.
      fault = f.apply;
      skipModule = f.skipsModule;
      break;
    }
  }
  Reply reply;
  try {
    if (!skipModule) reply = module->answer(request);
  } catch (const std::exception& e) {
    reply = Reply::text(std::string("peer module ") + module->name() + " failed: " + e.what(), 500);
  }
  if (fault) reply = fault(request, std::move(reply));
  std::lock_guard<std::mutex> lock(mu_);
  // The record holds the reply after the fault changed it, and is made before the reply goes back
  // to the server. A waiter can therefore wake before the client has its answer.
  exchanges_.push_back({key, recorded, reply.status, reply.body});
  recordedBytes_ += exchangeSize(exchanges_.back());
  // Drops the oldest first until both limits hold. An exchange larger than recordBytes by itself
  // empties the record, itself included.
  while (!exchanges_.empty() &&
         (exchanges_.size() > options_.recordLimit || recordedBytes_ > options_.recordBytes)) {
    recordedBytes_ -= exchangeSize(exchanges_.front());
    exchanges_.pop_front();
  }
  cv_.notify_all();
  return reply;
}

std::vector<Exchange> Peer::exchanges() const {
  std::lock_guard<std::mutex> lock(mu_);
  return {exchanges_.begin(), exchanges_.end()};
}

// Gives copies, oldest first, and only of what the record limits have left.
std::vector<RecordedRequest> Peer::requests(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<RecordedRequest> out;
  for (const Exchange& e : exchanges_)
    if (e.host == key) out.push_back(e.request);
  return out;
}

std::vector<RecordedRequest> Peer::requests(const std::string& key, std::string_view path) const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<RecordedRequest> out;
  for (const Exchange& e : exchanges_)
    if (e.host == key && e.request.path == path) out.push_back(e.request);
  return out;
}

// Counts the exchanges in the record, those from before the call included: after two matching
// requests, n = 3 waits for one more. Dropped or cleared exchanges no longer count. came reads
// exchanges_ and must run with mu_ held.
bool Peer::waitFor(const std::string& key, std::string_view path, size_t n, int timeoutMs) const {
  auto came = [&] {
    return static_cast<size_t>(std::count_if(exchanges_.begin(), exchanges_.end(), [&](const Exchange& e) {
             return e.host == key && e.request.path == path;
           })) >= n;
  };
  if (platform::foundation::RunLoop::isMainThread()) {
    // The main thread's own loads move on while it waits; what they bring
    // stays queued for its run loop.
    return platform::foundation::RunLoop::main().runSourceUntil(
        [&] {
          // Locked for each check only, so that dispatch can record in between.
          std::lock_guard<std::mutex> lock(mu_);
          return came();
        },
        timeoutMs);
  }
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), came);
}

void Peer::clearRecords() {
  std::lock_guard<std::mutex> lock(mu_);
  exchanges_.clear();
  // Must be reset together with the list, since dispatch trims by this sum.
  recordedBytes_ = 0;
}

// May be called while the peer runs, and takes effect from the next request that looks for a
// fault. The path is a pattern as in matches().
void Peer::fault(const std::string& key, std::string path, Fault fault) {
  std::lock_guard<std::mutex> lock(mu_);
  faults_.emplace_back(key, std::move(path), std::move(fault));
}

void Peer::clearFaults() {
  std::lock_guard<std::mutex> lock(mu_);
  faults_.clear();
}

}  // namespace fqpeer
