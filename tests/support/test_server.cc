/*
 * Runs an HTTP/1.1 server on an IPv4 address for tests, plain, over TLS, or telling the two apart
 * by a connection's first byte. An accept thread hands each connection to its own worker thread,
 * which parses a request, records it, asks the scripted handler for a reply and shapes that reply
 * into bytes. Scripts, records, open descriptors and workers are shared under one mutex, whose
 * condition variable wakes both waiting tests and delayed replies. Stopping relies on a flag plus
 * a byte in a pipe that is written once and not read, so each poll on it wakes. Setup finishes
 * before the accept thread starts, and the destructor joins all threads before it frees what they
 * use.
 */
#include "tests/support/test_server.h"

#include "platform/foundation/run_loop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/network/tls_socket.h"

namespace fqtest {
namespace {

// Ceiling that pause() puts on a scripted delay, so a reply asking for 60000 ms waits 10000 ms.
constexpr int kMaxDelayMs = 10000;
// Limit on the bytes buffered for one connection, checked after each read; going past it ends the
// connection without a reply.
constexpr size_t kMaxRequestBytes = 64 * 1024 * 1024;

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts matter because tolower is undefined for negative values, which a plain char above
  // 0x7f can have.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Strips spaces and tabs from both ends and a carriage return from the tail only; a string of
// nothing but blanks comes back empty.
std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

const char* reasonFor(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // An unlisted code still gets a non-empty phrase, for example 418 gives "418 Status", unless
    // the reply sets its own reason.
    default: return "Status";
  }
}

// One accepted connection, plain or TLS.
struct Conn {
  int fd = -1;
  // Null means plain traffic, and sendAll() and readMore() choose their calls by it. The struct
  // releases nothing itself; serve() frees the session and closes the descriptor.
  SSL* ssl = nullptr;
};

// Loops until the whole of data is out, since a plain send may take only part of it. Empty data
// succeeds at once, and false means the connection can no longer be used.
bool sendAll(Conn& c, std::string_view data) {
  while (!data.empty()) {
    ssize_t n;
    if (c.ssl) {
      int w = SSL_write(c.ssl, data.data(), static_cast<int>(data.size()));
      if (w <= 0) return false;
      n = w;
    } else {
      n = ::send(c.fd, data.data(), data.size(), MSG_NOSIGNAL);
    }
    if (n <= 0) {
      // A signal that interrupts a plain send is no failure: nothing was taken, so the same bytes
      // are tried again.
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

// Decodes form style, so "a+b%21" becomes "a b!". A percent sign without two hex digits after it
// is kept as it stands: "100%" stays "100%".
std::string percentDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::strtol(std::string(s.substr(i + 1, 2)).c_str(), nullptr, 16));
      i += 2;
    } else if (s[i] == '+') {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string gzipBytes(std::string_view data) {
  z_stream z{};
  // Window bits of 15 plus 16 make zlib write a gzip header and trailer instead of its own
  // wrapper, matching the "gzip" encoding named in the reply.
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // The bound is asked for after deflateInit2 because it depends on the stream's settings. With
  // that much room a single Z_FINISH call can complete the stream, so there is no output loop.
  std::string out(deflateBound(&z, data.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// ---- RecordedRequest ----

std::string RecordedRequest::header(std::string_view name) const {
  // The first match wins when a name is repeated. An absent header and an empty one both give an
  // empty string; hasHeader() tells them apart.
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return {};
}

bool RecordedRequest::hasHeader(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return iequals(h.first, name); });
}

std::vector<std::string> RecordedRequest::headerValues(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) out.push_back(v);
  return out;
}

// Walks the raw query pair by pair and returns the first match. Names and values are decoded only
// after splitting, so an encoded "%26" inside a value does not cut it. With "a=1&b", asking for
// "b" gives an empty string, as does asking for a missing name.
std::string RecordedRequest::queryParam(std::string_view name) const {
  std::string_view q = query;
  while (!q.empty()) {
    size_t amp = q.find('&');
    std::string_view pair = q.substr(0, amp);
    size_t eq = pair.find('=');
    if (percentDecode(pair.substr(0, eq)) == name)
      return eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    q.remove_prefix(amp + 1);
  }
  return {};
}

// ---- Reply ----

Reply Reply::text(std::string body, int status) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r.header("Content-Type", "text/plain; charset=utf-8");
}

Reply Reply::json(std::string body, int status) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  // header() returns a reference to the local r, so the return statement copies the Reply out
  // before r ends.
  return r.header("Content-Type", "application/json; charset=utf-8");
}

Reply Reply::html(std::string body, int status) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r.header("Content-Type", "text/html; charset=utf-8");
}

Reply Reply::bytes(std::string body, std::string contentType) {
  Reply r;
  r.body = std::move(body);
  return r.header("Content-Type", std::move(contentType));
}

Reply Reply::code(int status) {
  Reply r;
  r.status = status;
  return r;
}

Reply Reply::redirect(int status, std::string location) {
  Reply r;
  r.status = status;
  return r.header("Location", std::move(location));
}

// The connection is dropped after the request has been read and recorded, so the test can still
// see what was asked.
Reply Reply::refuse() {
  Reply r;
  r.closeWithoutAnswer = true;
  return r;
}

// The bytes are sent as they are, with no status line or headers added, and the connection then
// ends. The separate flag lets an empty answer count as a raw one.
Reply Reply::raw(std::string bytes) {
  Reply r;
  r.rawAnswer = std::move(bytes);
  r.haveRawAnswer = true;
  return r;
}

Reply& Reply::header(std::string name, std::string value) {
  // Appends without replacing, so repeated names such as several Set-Cookie lines all go out, in
  // the order they were added.
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}
Reply& Reply::setCookie(std::string value) { return header("Set-Cookie", std::move(value)); }
Reply& Reply::withChunked(size_t size) {
  chunked = true;
  // Zero is raised to one because the loop in serve() that cuts the body advances by this size and
  // would otherwise not end.
  chunkSize = size ? size : 1;
  return *this;
}
Reply& Reply::withGzip() {
  gzip = true;
  return *this;
}
Reply& Reply::withRanges() {
  ranges = true;
  return *this;
}
Reply& Reply::withDelay(int ms) {
  delayMs = ms;
  return *this;
}
Reply& Reply::withBodyDelay(int ms) {
  delayBodyMs = ms;
  return *this;
}
// The count covers the status line and headers as well as the body: closeAfter(10) lets out just
// "HTTP/1.1 2". Zero sends nothing, and a negative value means no cut.
Reply& Reply::closeAfter(long bytes) {
  closeAfterBytes = bytes;
  return *this;
}

// ---- TestServer ----

namespace {

// A self-signed certificate for 127.0.0.1 and its key, in a server context.
SSL_CTX* makeTLSContext(std::string* pem) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  // The stored number is one less than the version, so 2 means X.509 v3, which the extension added
  // below requires.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Validity starts an hour in the past, so a clock slightly behind does not find the certificate
  // not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer and subject are the same name and the certificate's own key signs it, which makes it
  // self-signed. Both must be set before X509_sign, as the signature covers them.
  X509_set_issuer_name(cert, name);
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
  // Clients match an address against the subject alternative name, so the common name alone would
  // not be enough.
  if (X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "IP:127.0.0.1")) {
    X509_add_ext(cert, san, -1);
    X509_EXTENSION_free(san);
  }
  X509_sign(cert, key, EVP_sha256());
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  // The data pointer leads into the BIO's own memory, so the text has to be copied before
  // BIO_free.
  pem->assign(data, static_cast<size_t>(len));
  BIO_free(bio);
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate(ctx, cert);
  SSL_CTX_use_PrivateKey(ctx, key);
  // The context holds its own references to the certificate and the key, so the local ones can be
  // dropped here.
  X509_free(cert);
  EVP_PKEY_free(key);
  return ctx;
}

}  // namespace

// Approximates what one record costs by its text lengths. The body counts twice, once decoded and
// once within raw. The same sum is added on recording and subtracted on removal, so a stored
// record must not change in between.
size_t recordedSize(const RecordedRequest& r) {
  size_t n = r.method.size() + r.target.size() + r.path.size() + r.query.size() + r.version.size() + r.body.size() +
             r.raw.size();
  for (const auto& [name, value] : r.headers) n += name.size() + value.size();
  return n;
}

TestServer::TestServer(Scheme scheme) : scheme_(scheme) {
  Listen listen;
  listen.scheme = scheme;
  open(listen);
  // This constructor gives no chance to look at an error, so a server that cannot listen ends the
  // test process. The one taking a Listen leaves the check to its caller.
  if (!listening()) {
    std::fprintf(stderr, "TestServer: %s\n", error_.c_str());
    std::abort();
  }
}

TestServer::TestServer(const Listen& listen) : scheme_(listen.scheme) { open(listen); }

TestServer::Listen TestServer::withTestCertificate(std::string address) {
  Listen listen;
  listen.scheme = Scheme::HTTPS;
  listen.address = std::move(address);
  listen.certificateFile = std::string(FQ_SOURCE_ROOT) + "/tools/peer/certs/server.pem";
  listen.keyFile = std::string(FQ_SOURCE_ROOT) + "/tools/peer/certs/server-key.pem";
  return listen;
}

std::string TestServer::testCAFile() {
  return std::string(FQ_SOURCE_ROOT) + "/tools/peer/certs/test-ca.pem";
}

// Sets up the shared state, then TLS, then the socket, and starts the accept thread last, so
// nothing here needs the mutex. A failure sets error_ and returns with no thread and no listening
// descriptor, a state the destructor handles.
void TestServer::open(const Listen& listen) {
  address_ = listen.address;
  recordLimit_ = listen.recordLimit;
  recordBytes_ = listen.recordBytes;
  // The pipe is made before any early return because the destructor writes to it and closes it in
  // every case.
  if (::pipe2(wakeFds_, O_CLOEXEC) != 0) std::abort();
  otherwise_ = [](const RecordedRequest&) { return Reply::text("not found", 404); };
  if (scheme_ != Scheme::HTTP) {
    if (listen.certificateFile.empty()) {
      tls_ = makeTLSContext(&certificatePEM_);
    } else {
      SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
      if (SSL_CTX_use_certificate_chain_file(ctx, listen.certificateFile.c_str()) != 1 ||
          SSL_CTX_use_PrivateKey_file(ctx, listen.keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
          SSL_CTX_check_private_key(ctx) != 1) {
        // tls_ is not assigned yet, so the context must be freed here; the destructor would not
        // know of it.
        SSL_CTX_free(ctx);
        error_ = "cannot use the certificate " + listen.certificateFile + " with the key " +
                 listen.keyFile;
        return;
      }
      tls_ = ctx;
      // Keeps the PEM text in certificatePEM_, as the generated certificate does, so it is filled
      // in either way.
      if (FILE* f = std::fopen(listen.certificateFile.c_str(), "rb")) {
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) certificatePEM_.append(chunk, n);
        std::fclose(f);
      }
    }
  }
  if (tls_ && listen.maxTLSVersion) {
    SSL_CTX* ctx = static_cast<SSL_CTX*>(tls_);
    SSL_CTX_set_max_proto_version(ctx, listen.maxTLSVersion);
    if (listen.maxTLSVersion < TLS1_2_VERSION) {
      // Lowering the maximum is not enough for versions before TLS 1.2: a configured minimum or
      // OpenSSL's security level can still rule them out, so both are relaxed for this context.
      SSL_CTX_set_min_proto_version(ctx, 0);
      SSL_CTX_set_security_level(ctx, 0);
      SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0");
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(listen.port));
  if (::inet_pton(AF_INET, address_.c_str(), &addr.sin_addr) != 1) {
    error_ = "not an IPv4 address: " + address_;
    return;
  }
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 256) != 0) {
    error_ = "cannot listen on " + address_ + ":" + std::to_string(listen.port) + ": " +
             std::strerror(errno);
    ::close(fd);
    return;
  }
  socklen_t len = sizeof(addr);
  // With port 0 the kernel picks a free port, and the real number is known only by asking the
  // bound socket.
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  listenFd_ = fd;
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

TestServer::~TestServer() {
  // The flag is set before the lock and the notify. A pause() that has just tested it is then
  // either already waiting, and gets the notify, or still holds the mutex, which delays the notify
  // until it waits.
  stopping_.store(true);
  {
    std::lock_guard<std::mutex> lock(mu_);
    cv_.notify_all();
  }
  // This byte is not read by anyone, so the pipe stays readable and wakes the accept loop and
  // every worker polling it, not just the first.
  char c = 1;
  (void)!::write(wakeFds_[1], &c, 1);
  // Joined before the workers are collected: once the accept loop has ended, no new connection or
  // worker can appear.
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<Worker> workers;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Shutting the sockets down frees workers blocked in a send, a TLS handshake or a read, which
    // do not watch the pipe.
    for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
    workers.swap(workers_);
  }
  // Joined without the mutex, because each worker takes it at its end to remove its descriptor.
  for (auto& w : workers) w.thread.join();
  if (listenFd_ >= 0) ::close(listenFd_);
  if (tls_) SSL_CTX_free(static_cast<SSL_CTX*>(tls_));
  ::close(wakeFds_[0]);
  ::close(wakeFds_[1]);
}

std::string TestServer::baseURL() const {
  // A server that takes both schemes gives its http address here; for TLS a test has to build the
  // https one itself.
  return std::string(scheme_ == Scheme::HTTPS ? "https" : "http") + "://" + address_ + ":" +
         std::to_string(port_);
}

// The path is appended unchanged, so it needs its leading slash and any escaping already in place.
std::string TestServer::url(std::string_view path) const { return baseURL() + std::string(path); }

void TestServer::on(std::string path, Reply reply) {
  on(std::move(path), Handler([reply](const RecordedRequest&) { return reply; }));
}

// A path ending in "*" serves as a prefix, see scriptFor(). Setting a path again replaces its
// script, also while the server runs.
void TestServer::on(std::string path, Handler handler) {
  std::lock_guard<std::mutex> lock(mu_);
  scripts_[std::move(path)] = std::move(handler);
}

void TestServer::otherwise(Reply reply) {
  std::lock_guard<std::mutex> lock(mu_);
  otherwise_ = [reply](const RecordedRequest&) { return reply; };
}

void TestServer::otherwise(Handler handler) {
  std::lock_guard<std::mutex> lock(mu_);
  otherwise_ = std::move(handler);
}

std::vector<RecordedRequest> TestServer::requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  // Returns a copy of the records still kept; older ones may have been dropped by the limits.
  return {requests_.begin(), requests_.end()};
}

size_t TestServer::requestCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  // Counts requests received since the last clear, so it can be larger than the number of records
  // in requests().
  return received_;
}

RecordedRequest TestServer::lastRequest(std::string_view path) const {
  std::lock_guard<std::mutex> lock(mu_);
  // Searches from the newest back. The path is compared without its query, and no match gives a
  // default record.
  for (auto it = requests_.rbegin(); it != requests_.rend(); ++it)
    if (it->path == path) return *it;
  return {};
}

bool TestServer::waitForRequests(size_t n, int timeoutMs) const {
  // Blocking the main thread would stall a load that depends on its run loop, and the awaited
  // request might then not be sent.
  if (platform::foundation::RunLoop::isMainThread()) {
    // The main thread's own loads move on while it waits; what they bring
    // stays queued for its run loop.
    return platform::foundation::RunLoop::main().runSourceUntil(
        [&] {
          std::lock_guard<std::mutex> lock(mu_);
          return received_ >= n;
        },
        timeoutMs);
  }
  std::unique_lock<std::mutex> lock(mu_);
  // The predicate looks at the total, so requests that came before the call count too, and it
  // returns at once if n was already reached. False means the time ran out.
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                      [&] { return received_ >= n; });
}

void TestServer::clearRequests() {
  std::lock_guard<std::mutex> lock(mu_);
  requests_.clear();
  recordedBytes_ = 0;
  // The count starts again with the records, so a later waitForRequests(1) waits for a new
  // request.
  received_ = 0;
}

int TestServer::unusedPort() {
  // The socket stays bound and never listens, to the end of the process: a
  // connection to its port is refused, and no server of a test running
  // beside this one is given the port meanwhile.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port is left at zero, which makes bind choose a free one; getsockname then reports it.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  socklen_t len = sizeof(addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

Handler TestServer::scriptFor(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = scripts_.find(path);
  if (it != scripts_.end()) return it->second;
  size_t best = 0;
  Handler found;
  for (const auto& [key, h] : scripts_) {
    if (key.size() < 2 || key.back() != '*') continue;
    std::string prefix = key.substr(0, key.size() - 1);
    if (path.compare(0, prefix.size(), prefix) == 0 && prefix.size() >= best) {
      best = prefix.size();
      found = h;
    }
  }
  return found ? found : otherwise_;
}

// Waits on the condition variable rather than sleeping, so the destructor can cut it short. False
// tells the caller to drop the connection. Other notifies, such as a recorded request, do not end
// the wait early.
bool TestServer::pause(int ms) {
  ms = std::clamp(ms, 0, kMaxDelayMs);
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping_.load(); });
  return !stopping_.load();
}

void TestServer::acceptLoop() {
  while (!stopping_.load()) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the listening socket, so a pending connection is not accepted once the
    // server is stopping.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    // Head and body go out in separate sends, and without this the second small one could be held
    // back until the first is acknowledged.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    int number = ++connections_;
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_.load()) {
      ::close(fd);
      return;
    }
    openFds_.push_back(fd);
    // Threads of closed connections are joined as new ones come.
    auto done = std::partition(workers_.begin(), workers_.end(),
                               [](const Worker& w) { return !w.finished->load(); });
    // Joining under the mutex cannot deadlock: finished is set after serve() has returned, so
    // these threads no longer need the lock.
    for (auto it = done; it != workers_.end(); ++it) it->thread.join();
    workers_.erase(done, workers_.end());
    // Shared by the thread and its Worker entry, because entries move within the vector while the
    // thread still has to reach its flag.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([this, fd, number, finished] {
                          serve(fd, number);
                          finished->store(true);
                        }),
                        finished});
  }
}

namespace {

// Whether the client's first byte opens a TLS record of a handshake (0x16);
// waits for it without taking it. False on close or stop.
bool opensWithTLSHandshake(int fd, int wakeFd) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  for (;;) {
    int rc = ::poll(fds, 2, -1);
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0 || fds[1].revents) return false;
    break;
  }
  unsigned char first = 0;
  // MSG_PEEK leaves the byte in the socket, so the TLS handshake or the plain parser still sees
  // the stream from its start.
  return ::recv(fd, &first, 1, MSG_PEEK) == 1 && first == 0x16;
}

// Reads from fd into buf until `done` says enough or the peer closes.
// Answers false on close, error or stop.
bool readMore(Conn& c, int wakeFd, std::string& buf) {
  pollfd fds[2] = {{c.fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  // Bytes OpenSSL has already decrypted are not visible to poll. Waiting for the socket while some
  // are pending could hang, so the poll is skipped then.
  while (!(c.ssl && SSL_pending(c.ssl) > 0)) {
    int rc = ::poll(fds, 2, -1);
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0 || fds[1].revents) return false;
    break;
  }
  char chunk[16384];
  // One read per call; callers loop until buf holds what they need.
  ssize_t n = c.ssl ? SSL_read(c.ssl, chunk, sizeof(chunk)) : ::recv(c.fd, chunk, sizeof(chunk), 0);
  if (n <= 0) return false;
  buf.append(chunk, static_cast<size_t>(n));
  return buf.size() <= kMaxRequestBytes;
}

}  // namespace

void TestServer::serve(int fd, int connection) {
  Conn conn{fd, nullptr};
  // A closed or plain connection is read as plain HTTP (and ends there).
  const bool tls = scheme_ == Scheme::HTTPS ||
                   (scheme_ == Scheme::HTTPAndHTTPS && opensWithTLSHandshake(fd, wakeFds_[0]));
  if (tls) {
    conn.ssl = SSL_new(static_cast<SSL_CTX*>(tls_));
    // A client that has hung up makes TLS writes fail with EPIPE, never
    // SIGPIPE; plain writes send with MSG_NOSIGNAL.
    if (!platform::network::setNoSignalSocket(conn.ssl, fd) || SSL_accept(conn.ssl) != 1) goto done;  // e.g. the client refused the certificate
  }
  {
  // The inner block keeps these variables out of scope at the done label, so the jump from a
  // failed handshake does not cross their initialisation. buf outlives a single request because
  // one read may already bring the start of the next.
  std::string buf;
  bool keepOpen = true;
  while (keepOpen && !stopping_.load()) {
    // Head.
    size_t headEnd;
    while ((headEnd = buf.find("\r\n\r\n")) == std::string::npos)
      if (!readMore(conn, wakeFds_[0], buf)) goto done;
    {
      RecordedRequest req;
      req.connection = connection;
      req.tls = conn.ssl != nullptr;
      std::string head = buf.substr(0, headEnd);
      size_t lineEnd = head.find("\r\n");
      std::string requestLine = head.substr(0, lineEnd);
      {
        size_t a = requestLine.find(' ');
        size_t b = requestLine.rfind(' ');
        // For "GET /a?b=1 HTTP/1.1" this gives method "GET", target "/a?b=1" and version
        // "HTTP/1.1", then path "/a" and query "b=1". With a single space both searches find the
        // same place, and target and version stay empty.
        req.method = requestLine.substr(0, a);
        if (a != std::string::npos && b > a) {
          req.target = requestLine.substr(a + 1, b - a - 1);
          req.version = requestLine.substr(b + 1);
        }
        size_t q = req.target.find('?');
        req.path = req.target.substr(0, q);
        if (q != std::string::npos) req.query = req.target.substr(q + 1);
      }
      // Header lines start after the request line; a head with no line break has none. Lines
      // without a colon are skipped.
      size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
      while (pos < head.size()) {
        size_t e = head.find("\r\n", pos);
        if (e == std::string::npos) e = head.size();
        std::string line = head.substr(pos, e - pos);
        size_t colon = line.find(':');
        if (colon != std::string::npos)
          req.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
        pos = e + 2;
      }
      size_t consumed = headEnd + 4;
      if (iequals(req.header("Expect"), "100-continue"))
        sendAll(conn, "HTTP/1.1 100 Continue\r\n\r\n");
      // Body.
      if (iequals(req.header("Transfer-Encoding"), "chunked")) {
        // For "5\r\nhello\r\n" at p = 0, e is 1, the data starts at 3 and the next chunk at 1 + 2
        // + 5 + 2 = 10. The loop needs the data and its closing CRLF in buf before it cuts.
        size_t p = consumed;
        for (;;) {
          size_t e;
          while ((e = buf.find("\r\n", p)) == std::string::npos)
            if (!readMore(conn, wakeFds_[0], buf)) goto done;
          // Sizes are hexadecimal, and parsing stops at the first other character, so an extension
          // after ";" is ignored.
          size_t size = std::strtoul(buf.substr(p, e - p).c_str(), nullptr, 16);
          while (buf.size() < e + 2 + size + 2)
            if (!readMore(conn, wakeFds_[0], buf)) goto done;
          req.body += buf.substr(e + 2, size);
          p = e + 2 + size + 2;
          if (size == 0) break;
        }
        consumed = p;
      } else {
        // A missing Content-Length reads as an empty string and so as 0, which means no body.
        size_t length = std::strtoul(req.header("Content-Length").c_str(), nullptr, 10);
        while (buf.size() < consumed + length)
          if (!readMore(conn, wakeFds_[0], buf)) goto done;
        req.body = buf.substr(consumed, length);
        consumed += length;
      }
      // raw keeps the bytes as they arrived, chunk framing included, while body holds the decoded
      // content. Erasing just this request leaves a pipelined next one in buf.
      req.raw = buf.substr(0, consumed);
      buf.erase(0, consumed);
      Handler handler = scriptFor(req.path);
      {
        std::lock_guard<std::mutex> lock(mu_);
        ++received_;
        requests_.push_back(req);
        recordedBytes_ += recordedSize(req);
        // The oldest records go first until both limits hold. One request larger than the byte
        // limit empties the list, itself included, yet received_ still counts it.
        while (!requests_.empty() && (requests_.size() > recordLimit_ || recordedBytes_ > recordBytes_)) {
          recordedBytes_ -= recordedSize(requests_.front());
          requests_.pop_front();
        }
        cv_.notify_all();
      }
      // Runs on this connection's thread without the mutex, so a handler may call on() or
      // requests(). The request is already recorded, so a waiting test may go on before the reply
      // is sent.
      Reply reply = handler ? handler(req) : Reply::code(500);
      // The delay comes before the refusal and raw cases, so those can be delayed as well.
      if (reply.delayMs > 0 && !pause(reply.delayMs)) goto done;
      if (reply.closeWithoutAnswer) goto done;
      if (reply.haveRawAnswer) {
        sendAll(conn, reply.rawAnswer);
        goto done;
      }

      bool clientCloses = iequals(req.header("Connection"), "close") || req.version == "HTTP/1.0";
      // A reply to be cut off also closes the connection, since the client could not tell where
      // the next one starts.
      keepOpen = !clientCloses && reply.closeAfterBytes < 0;
      int status = reply.status;
      std::string body = reply.body;
      std::vector<std::pair<std::string, std::string>> headers = reply.headers;
      // Ranges are left out for a gzip reply, as the offsets here count uncompressed bytes.
      if (reply.ranges && !reply.gzip) {
        headers.emplace_back("Accept-Ranges", "bytes");
        std::string range = req.header("Range");
        if (range.rfind("bytes=", 0) == 0 && status == 200) {
          std::string spec = range.substr(6);
          size_t dash = spec.find('-');
          long total = static_cast<long>(body.size());
          long first = -1, last = -1;
          if (dash == 0) {
            // A suffix range asks for the last n bytes: "bytes=-3" of 10 gives 7 to 9. Asking for
            // more than there is starts at 0.
            long n = std::atol(spec.c_str() + 1);
            first = std::max(0L, total - n);
            last = total - 1;
          } else if (dash != std::string::npos) {
            first = std::atol(spec.substr(0, dash).c_str());
            // An open end means the last byte, so "bytes=4-" of 10 gives 4 to 9, and "bytes=4-99"
            // is clamped to the same.
            last = dash + 1 < spec.size() ? std::atol(spec.c_str() + dash + 1) : total - 1;
            last = std::min(last, total - 1);
          }
          // Also catches a range without a dash, where first is still -1, and any range of an
          // empty body.
          if (first < 0 || first >= total || last < first) {
            status = 416;
            headers.emplace_back("Content-Range", "bytes */" + std::to_string(total));
            body.clear();
          } else {
            status = 206;
            headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                      std::to_string(last) + "/" +
                                                      std::to_string(total));
            body = body.substr(static_cast<size_t>(first), static_cast<size_t>(last - first + 1));
          }
        }
      }
      if (reply.gzip) {
        body = gzipBytes(body);
        headers.emplace_back("Content-Encoding", "gzip");
      }
      // Only the payload is held back here; the headers still describe the body, so HEAD reports
      // the length that GET would have.
      bool noBody = req.method == "HEAD" || status == 204 || status == 304;
      std::string out = "HTTP/1.1 " + std::to_string(status) + " " +
                        (reply.reason.empty() ? reasonFor(status) : reply.reason) + "\r\n";
      for (const auto& [k, v] : headers) out += k + ": " + v + "\r\n";
      if (reply.chunked)
        out += "Transfer-Encoding: chunked\r\n";
      else if (status != 204 && status != 304)
        out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
      if (!keepOpen) out += "Connection: close\r\n";
      out += "\r\n";
      std::string payload;
      if (!noBody) {
        if (reply.chunked) {
          // A 10 byte body with chunkSize 4 gives chunks of 4, 4 and 2, then the zero chunk that
          // ends it. An empty body sends just the zero chunk.
          for (size_t i = 0; i < body.size(); i += reply.chunkSize) {
            size_t n = std::min(reply.chunkSize, body.size() - i);
            char size[32];
            std::snprintf(size, sizeof(size), "%zx\r\n", n);
            payload += size;
            payload += body.substr(i, n);
            payload += "\r\n";
          }
          payload += "0\r\n\r\n";
        } else {
          payload = body;
        }
      }
      if (reply.closeAfterBytes >= 0) {
        std::string all = out + payload;
        all.resize(std::min(all.size(), static_cast<size_t>(reply.closeAfterBytes)));
        sendAll(conn, all);
        goto done;
      }
      // Sent apart from the payload so that the body delay falls between the two and the client
      // sees the headers first.
      if (!sendAll(conn, out)) goto done;
      if (reply.delayBodyMs > 0 && !pause(reply.delayBodyMs)) goto done;
      if (!sendAll(conn, payload)) goto done;
    }
  }
  }
// Every way out of the function passes here, so the session, the list entry and the descriptor are
// released once.
done:
  if (conn.ssl) {
    SSL_shutdown(conn.ssl);
    SSL_free(conn.ssl);
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Removed before the close: afterwards the system may reuse the number, and the destructor
    // would shut down an unrelated socket.
    openFds_.erase(std::remove(openFds_.begin(), openFds_.end(), fd), openFds_.end());
  }
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

}  // namespace fqtest
