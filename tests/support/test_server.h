// A small HTTP/1.1 server for tests: listens on 127.0.0.1 on a free port,
// records every request and answers from a script per path.
//
//   fqtest::TestServer server;
//   server.on("/hello", fqtest::Reply::json(R"({"ok":1})"));
//   std::string url = server.url("/hello");
//   ... load it ...
//   server.waitForRequests(1);
//   EXPECT_EQ(server.requests()[0].header("X-Thing"), "1");
//
// Paths without a script answer 404. A script registered for "/files/*"
// answers every path that starts with "/files/". Each connection is served on
// its own thread; keep-alive is honoured. Destruction stops the server, cuts
// every delay short and joins the threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace fqtest {

// One request as received.
struct RecordedRequest {
  std::string method;   // "GET"
  std::string target;   // "/path?query" as sent
  std::string path;     // "/path"
  std::string query;    // "query" (without "?")
  std::string version;  // "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;  // in order
  std::string body;     // decoded from chunked when sent so
  std::string raw;      // the bytes of request line, headers and body
  int connection = 0;   // number of the connection it came on (from 1)
  bool tls = false;     // it came over TLS

  // The first header of that name (case-insensitive); empty when absent.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
  // Every header of that name.
  std::vector<std::string> headerValues(std::string_view name) const;
  // Value of a query parameter, percent-decoded; empty when absent.
  std::string queryParam(std::string_view name) const;
};

// The bytes a recorded request holds (what a bounded record counts).
size_t recordedSize(const RecordedRequest& request);

// How an answer is written.
struct Reply {
  int status = 200;
  std::string reason;  // standard text when empty
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool chunked = false;      // Transfer-Encoding: chunked
  size_t chunkSize = 7;      // body bytes per chunk
  bool gzip = false;         // Content-Encoding: gzip, body compressed
  bool ranges = false;       // honour a "Range: bytes=" header (206 / 416)
  int delayMs = 0;           // wait before answering (capped at 10 s)
  int delayBodyMs = 0;       // wait between head and body (capped at 10 s)
  // Close the connection without any answer.
  bool closeWithoutAnswer = false;
  // Write only this many bytes of the answer, then close (-1: all).
  long closeAfterBytes = -1;
  // Write these bytes as they are instead of an HTTP answer.
  std::string rawAnswer;
  bool haveRawAnswer = false;

  static Reply text(std::string body, int status = 200);
  static Reply json(std::string body, int status = 200);
  static Reply html(std::string body, int status = 200);
  static Reply bytes(std::string body, std::string contentType = "application/octet-stream");
  static Reply code(int status);  // empty body
  static Reply redirect(int status, std::string location);
  static Reply refuse();                  // close without answer
  static Reply raw(std::string bytes);    // literal bytes, then close

  Reply& header(std::string name, std::string value);
  Reply& setCookie(std::string value);  // adds a Set-Cookie line
  Reply& withChunked(size_t chunkSize = 7);
  Reply& withGzip();
  Reply& withRanges();
  Reply& withDelay(int ms);
  Reply& withBodyDelay(int ms);
  Reply& closeAfter(long bytes);
};

using Handler = std::function<Reply(const RecordedRequest&)>;

class TestServer {
 public:
  // HTTPS serves TLS with a self-signed certificate for 127.0.0.1 made at
  // start (no client trusts it unless told to). HTTPAndHTTPS serves both on
  // one port, as a host does that answers its http and https addresses: a
  // connection that opens with a TLS handshake is served over TLS, any other
  // as plain HTTP (baseURL() is the http form).
  enum class Scheme { HTTP, HTTPS, HTTPAndHTTPS };

  // Where and how a server listens (the constructor that takes it reports a
  // failed bind through listening()/error() instead of aborting).
  struct Listen {
    Scheme scheme = Scheme::HTTP;
    std::string address = "127.0.0.1";  // a loopback address: 127.0.0.2 ... also work
    int port = 0;                        // 0: a free port
    // HTTPS: PEM files of the certificate (chain) and its key; when empty a
    // self-signed certificate for the address is made at start.
    std::string certificateFile;
    std::string keyFile;
    // HTTPS: the newest TLS version offered (TLS1_1_VERSION = 0x0302 ...);
    // below TLS 1.2 the server also allows the old ciphers. 0: any.
    int maxTLSVersion = 0;
    // The record of requests keeps the latest this many, and within this
    // many bytes (headers, body and raw bytes); older ones are dropped.
    size_t recordLimit = 65536;
    size_t recordBytes = 256u << 20;
  };
  // HTTPS on `address` with the repository's test server certificate
  // (tools/peer/certs: 127.0.0.1, 127.0.0.2, localhost), signed by the CA of
  // testCAFile().
  static Listen withTestCertificate(std::string address = "127.0.0.1");
  // Path of the test CA's certificate (PEM), for a client's trust setting.
  static std::string testCAFile();

  // Binds 127.0.0.1 on a free port and starts serving.
  explicit TestServer(Scheme scheme = Scheme::HTTP);
  explicit TestServer(const Listen& listen);
  ~TestServer();

  int port() const { return port_; }
  // False when the address could not be bound or the TLS files not used.
  bool listening() const { return listenFd_ >= 0; }
  const std::string& error() const { return error_; }
  // "http://127.0.0.1:PORT" ("https://..." for an HTTPS server)
  std::string baseURL() const;
  // The HTTPS server's certificate (PEM); empty for HTTP.
  const std::string& certificatePEM() const { return certificatePEM_; }
  // baseURL() + path ("/x" → "http://127.0.0.1:PORT/x").
  std::string url(std::string_view path) const;

  // Scripts: a fixed reply or a handler (called on the server's threads).
  void on(std::string path, Reply reply);
  void on(std::string path, Handler handler);
  // Answers to paths without a script (default 404 "not found").
  void otherwise(Reply reply);
  void otherwise(Handler handler);

  // Recorded requests, in order of arrival (the latest, within the
  // record's bounds).
  std::vector<RecordedRequest> requests() const;
  // Requests received since the start or the last clearRequests, also those
  // no longer recorded.
  size_t requestCount() const;
  // The last request to that path; an empty one when none came.
  RecordedRequest lastRequest(std::string_view path) const;

  // Waits until at least n requests have been received or timeoutMs passes;
  // true when they came. On the main thread the loads of its run loop move
  // on meanwhile, and what they bring stays queued there.
  bool waitForRequests(size_t n, int timeoutMs = 5000) const;
  // Connections accepted so far.
  int connectionCount() const { return connections_.load(); }
  void clearRequests();

  // A port on 127.0.0.1 where nothing listens (for refused connections),
  // held for the rest of the process so that nothing else takes it.
  static int unusedPort();

  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

 private:
  void acceptLoop();
  void serve(int fd, int connection);
  Handler scriptFor(const std::string& path) const;
  bool pause(int ms);  // false when stopping

  void open(const Listen& listen);

  Scheme scheme_;
  std::string address_ = "127.0.0.1";
  std::string error_;
  void* tls_ = nullptr;  // SSL_CTX of an HTTPS server
  std::string certificatePEM_;
  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread acceptThread_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::map<std::string, Handler> scripts_;
  Handler otherwise_;
  std::deque<RecordedRequest> requests_;
  size_t recordedBytes_ = 0;
  size_t received_ = 0;
  size_t recordLimit_ = 0, recordBytes_ = 0;  // set at start
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::vector<Worker> workers_;
  std::vector<int> openFds_;
};

// gzip bytes of a text (for tests that check decoding).
std::string gzipBytes(std::string_view data);
// Percent-decoding of query and form texts ("+" is a blank).
std::string percentDecode(std::string_view text);

}  // namespace fqtest
