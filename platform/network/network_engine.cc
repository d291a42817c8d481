#include "platform/network/network_engine.h"
#include "platform/network/url_connection.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/foundation/console.h"
#include "platform/foundation/files.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/network/cookie_storage.h"
#include "platform/network/memory_loader.h"
#include "platform/network/network_type.h"
#include "platform/network/url.h"

namespace platform::network::detail {
namespace {

constexpr int kMaxRedirects = 16;
constexpr const char* kUserAgent = "fernquill/1.0";
constexpr const char* kAcceptEncoding = "gzip, deflate";
constexpr int64_t kDefaultMaxAnswerBytes = 64ll << 20;
// Where the system's CA bundle is when libcurl does not say.
constexpr const char* kSystemCABundle = "/etc/ssl/certs/ca-certificates.crt";

// The bundle settings of the transport, read again when the settings change.
struct TransportSettings {
  std::vector<std::string> cleartextHosts;  // lower-case, besides loopback
  std::string proxy;                        // "" = no proxy at all
  int64_t maxAnswerBytes = kDefaultMaxAnswerBytes;
  std::string caFile;  // PEM CA certificates trusted besides the system's

  static TransportSettings current() {
    using foundation::Settings;
    TransportSettings s;
    std::string hosts = Settings::stringForKey("FQ_CLEARTEXT_HOSTS");
    size_t pos = 0;
    while (pos <= hosts.size()) {
      size_t comma = std::min(hosts.find(',', pos), hosts.size());
      std::string host;
      for (size_t i = pos; i < comma; ++i)
        if (hosts[i] != ' ' && hosts[i] != '\t')
          host.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(hosts[i]))));
      if (!host.empty()) s.cleartextHosts.push_back(std::move(host));
      pos = comma + 1;
    }
    s.proxy = Settings::stringForKey("FQ_HTTP_PROXY");
    int64_t cap = Settings::integerForKey("FQ_HTTP_MAX_ANSWER_BYTES");
    if (cap > 0) s.maxAnswerBytes = cap;
    s.caFile = Settings::stringForKey("FQ_HTTP_CA_FILE");
    return s;
  }
};

// Plain http is spoken only to loopback and the cleartext exceptions.
bool transportAllows(const URL& url, const TransportSettings& settings) {
  if (url.isHTTPS() || isLoopbackHostName(url.host())) return true;
  return std::find(settings.cleartextHosts.begin(), settings.cleartextHosts.end(), url.host()) !=
         settings.cleartextHosts.end();
}

bool sameOrigin(const URL& a, const URL& b) {
  return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}

// Transfers measure their idle time on the steady clock: the wire runs in
// real time even when a test holds the platform clock still.
int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool hasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos || s.find('\0') != std::string_view::npos;
}

int mapCurlCode(CURLcode rc) {
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT: return URLErrorTimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return URLErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT: return URLErrorCannotConnectToHost;
    case CURLE_URL_MALFORMAT: return URLErrorBadURL;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: return URLErrorNetworkConnectionLost;
    // The scheme was checked before the start: here this means an answer
    // that is not HTTP/1.x (curl refuses HTTP/0.9).
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP3: return URLErrorBadServerResponse;
    case CURLE_BAD_CONTENT_ENCODING: return URLErrorCannotDecodeContentData;
    case CURLE_FILESIZE_EXCEEDED: return URLErrorDataLengthExceedsMaximum;
    case CURLE_TOO_MANY_REDIRECTS: return URLErrorHTTPTooManyRedirects;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return URLErrorServerCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE: return URLErrorSecureConnectionFailed;
    case CURLE_SSL_CERTPROBLEM: return URLErrorClientCertificateRejected;
    default: return URLErrorUnknown;
  }
}

struct Transfer {
  uint64_t id = 0;
  URLRequest request;
  std::optional<URL> current;
  std::string method;
  Bytes body;
  std::shared_ptr<TransferSink> sink;
  CURL* easy = nullptr;
  // The request's header lines; loads with the same lines share one list.
  std::shared_ptr<curl_slist> headerList;
  // The handle holds only the options of a plain GET under `transport`
  // (see configure): kept without a reset for the next such load.
  bool plainOptions = false;
  char errbuf[CURL_ERROR_SIZE] = {};
  int redirects = 0;
  std::shared_ptr<const TransportSettings> transport;
  // Body bytes of the current answer (decoded; redirect answers too): over
  // the cap the transfer fails.
  int64_t answerBytes = 0;
  bool overAnswerCap = false;
  int64_t idleLimitMs = 60000;
  int64_t lastActivityMs = 0;
  // Bytes moved since the last idle check, which then takes its time as
  // the last activity (one clock reading a turn, not one a callback).
  bool moved = false;
  curl_off_t lastUploaded = 0;
  // Head of the answer being received.
  int status = 0;
  HTTPHeaders headers;
  bool inHead = false;
  bool responseSent = false;
  std::optional<URL> redirectTo;
  // The thread of the engine that runs the transfer.
  const foundation::ThreadChecker* thread = nullptr;

  ~Transfer() { release(); }
  void release() {
    if (easy) curl_easy_cleanup(easy);
    easy = nullptr;
    headerList.reset();
  }
};

size_t onHeader(char* data, size_t size, size_t n, void* userp);
size_t onBody(char* data, size_t size, size_t n, void* userp);
int onProgress(void* userp, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow);

}  // namespace

// Two kinds of engine share this: the network thread's, which runs
// libcurl's multi interface in a loop on a thread of its own, and the main
// run loop's, which drives it on its socket interface as a source of the
// run loop (an epoll set of libcurl's sockets), so that its loads send and
// read on the main thread.
struct NetworkEngine::Impl : foundation::RunLoopSource {
  CURLM* multi = nullptr;
  // The thread that runs the engine's turns: the network thread, or the
  // main thread for the main run loop's engine.
  foundation::ThreadChecker thread;
  std::thread worker;
  const bool onMainLoop;
  // The main run loop's engine: the epoll set of libcurl's sockets, when
  // libcurl wants its timeout action (steady ms; -1: none), whether a turn
  // runs, and the starts and cancels made during one (main thread only).
  int epollFd = -1;
  // The sockets in the epoll set and the events asked for. A connection's
  // socket stays in the set between its transfers ("parked": libcurl stops
  // watching it when a transfer ends and watches it again when the next
  // transfer reuses the connection), which saves a delete and an add per
  // request; a parked socket leaves the set when it turns ready or when
  // libcurl closes it.
  struct Watch {
    int fd;
    uint32_t events;
    bool parked;
  };
  std::vector<Watch> watched;
  // The sockets libcurl opened for connections and has not closed (their
  // close is reported): only those are parked.
  std::vector<int> connectionSockets;
  int64_t curlDueMs = -1;
  bool inTurn = false;
  std::vector<std::function<void()>> mainCommands;
  mutable std::mutex mu;
  std::vector<std::function<void()>> commands;  // guarded by mu
  // The thread blocks, or is about to, in curl_multi_poll (guarded by mu):
  // only then does a new command need curl_multi_wakeup to reach it; while
  // it works or looks for work it finds the command itself.
  bool sleeping = false;
  std::atomic<bool> stopping{false};
  std::atomic<uint64_t> nextId{1};
  std::atomic<size_t> active{0};
  // Network thread only.
  std::map<uint64_t, std::unique_ptr<Transfer>> transfers;
  std::map<std::string, std::string> trustBundles;  // by FQ_HTTP_CA_FILE
  // The transport settings as last read, and the settings' generation then.
  std::shared_ptr<const TransportSettings> transport;
  uint64_t transportGeneration = 0;
  // The URL text last started and what it parses to: a text loaded again
  // is not parsed again.
  std::string lastURLText;
  std::optional<URL> lastURL;
  // The settings' generation under which lastURL passed the transport rule
  // (0: not checked under any).
  uint64_t lastURLAllowedGeneration = 0;
  // Easy handles of ended transfers, for the next ones: either reset, or
  // (plainFor set) still holding the options of a plain GET configured
  // under those transport settings, so that the next such GET sets only
  // what differs from load to load.
  struct IdleHandle {
    CURL* easy = nullptr;
    std::shared_ptr<const TransportSettings> plainFor;
  };
  std::vector<IdleHandle> idleHandles;
  // The header lines of the load being configured (scratch, reused), and
  // the lines and list of the last list made.
  std::vector<std::string> headerLines;
  std::vector<std::string> listedHeaderLines;
  std::shared_ptr<curl_slist> listedHeaders;
  // Tasks for the main run loop queued during this turn (network thread),
  // and those posted that the main thread has yet to run (guarded by mainMu).
  std::vector<std::function<void()>> mainOutbox;
  bool endedThisTurn = false;  // a load finished or failed in this turn
  std::mutex mainMu;
  std::deque<std::function<void()>> mainQueue;

  explicit Impl(bool mainLoop) : onMainLoop(mainLoop) {}
  ~Impl() override {
    for (IdleHandle& h : idleHandles) curl_easy_cleanup(h.easy);
    if (epollFd >= 0) ::close(epollFd);
  }

  // The main run loop's engine.

  Watch* findWatch(int fd) {
    for (Watch& w : watched)
      if (w.fd == fd) return &w;
    return nullptr;
  }
  // Takes the socket out of the epoll set.
  void unwatch(int fd) {
    for (size_t i = 0; i < watched.size(); ++i) {
      if (watched[i].fd != fd) continue;
      epoll_event ev{};
      epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, &ev);
      watched[i] = watched.back();
      watched.pop_back();
      return;
    }
  }
  bool isConnectionSocket(int fd) const {
    return std::find(connectionSockets.begin(), connectionSockets.end(), fd) != connectionSockets.end();
  }

  static int onSocket(CURL*, curl_socket_t s, int what, void* userp, void*) {
    auto* impl = static_cast<Impl*>(userp);
    FQ_DCHECK_ON_THREAD(impl->thread);
    Watch* w = impl->findWatch(s);
    if (what == CURL_POLL_REMOVE) {
      // Parked while it waits for nothing but an answer; a socket that
      // waited to write would be ready at once.
      if (w && !(w->events & EPOLLOUT) && impl->isConnectionSocket(s)) w->parked = true;
      else if (w) impl->unwatch(s);
      return 0;
    }
    epoll_event ev{};
    ev.data.fd = s;
    ev.events = (what & CURL_POLL_IN ? EPOLLIN : 0u) | (what & CURL_POLL_OUT ? EPOLLOUT : 0u);
    if (w) {
      w->parked = false;
      if (w->events == ev.events) return 0;
      w->events = ev.events;
      if (epoll_ctl(impl->epollFd, EPOLL_CTL_MOD, s, &ev) != 0 && errno == ENOENT)
        epoll_ctl(impl->epollFd, EPOLL_CTL_ADD, s, &ev);
      return 0;
    }
    if (epoll_ctl(impl->epollFd, EPOLL_CTL_ADD, s, &ev) != 0 && errno == EEXIST)
      epoll_ctl(impl->epollFd, EPOLL_CTL_MOD, s, &ev);
    impl->watched.push_back({s, ev.events, false});
    return 0;
  }

  // A socket libcurl has just opened for a connection. Its number was free,
  // so a socket of that number still listed has been closed (and left the
  // epoll set with its close).
  static int onSocketOpened(void* clientp, curl_socket_t s, curlsocktype purpose) {
    auto* impl = static_cast<Impl*>(clientp);
    FQ_DCHECK_ON_THREAD(impl->thread);
    if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKOPT_OK;
    for (size_t i = 0; i < impl->watched.size(); ++i) {
      if (impl->watched[i].fd != s) continue;
      impl->watched[i] = impl->watched.back();
      impl->watched.pop_back();
      break;
    }
    if (!impl->isConnectionSocket(s)) impl->connectionSockets.push_back(s);
    return CURL_SOCKOPT_OK;
  }

  // libcurl closes a connection's socket: out of the set first.
  static int onCloseSocket(void* clientp, curl_socket_t s) {
    auto* impl = static_cast<Impl*>(clientp);
    FQ_DCHECK_ON_THREAD(impl->thread);
    impl->unwatch(s);
    auto it = std::find(impl->connectionSockets.begin(), impl->connectionSockets.end(), s);
    if (it != impl->connectionSockets.end()) {
      *it = impl->connectionSockets.back();
      impl->connectionSockets.pop_back();
    }
    return ::close(s);
  }

  static int onTimer(CURLM*, long timeoutMs, void* userp) {
    auto* impl = static_cast<Impl*>(userp);
    if (timeoutMs < 0) impl->curlDueMs = -1;
    else if (timeoutMs == 0) impl->curlDueMs = 0;  // at once: a time long past stands for it
    else impl->curlDueMs = steadyMs() + timeoutMs;
    return 0;
  }
  bool curlDue() const { return curlDueMs == 0 || (curlDueMs > 0 && curlDueMs <= steadyMs()); }

  // One turn on the main thread: `work`, then libcurl's timer while it is
  // due (a request just added leaves at once), the ended loads, the idle
  // checks, and the turn's tasks for the main run loop.
  template <class Work>
  void mainTurn(Work&& work) {
    FQ_DCHECK_ON_THREAD(thread);
    inTurn = true;
    work();
    for (int i = 0; i <= kMaxRedirects && curlDue(); ++i) {
      curlDueMs = -1;
      int running = 0;
      curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &running);
      drainMessages();
    }
    drainMessages();
    checkIdle();
    inTurn = false;
    flushMainOutbox();
  }

  // Runs `command` in a turn now, or after the turn under way, or on the
  // main thread when called on another.
  void onMainThread(std::function<void()> command) {
    if (!foundation::RunLoop::isMainThread()) {
      foundation::RunLoop::main().post([this, command = std::move(command)]() mutable {
        onMainThread(std::move(command));
      });
    } else if (inTurn) {
      mainCommands.push_back(std::move(command));
    } else {
      mainTurn(command);
    }
  }

  // The one socket the engine waits for, when it waits for one only and
  // only to read (a load waiting for its answer); -1 otherwise.
  int loneReadSocket() const {
    int fd = -1;
    for (const Watch& w : watched) {
      if (w.parked) continue;
      if (fd >= 0 || w.events != EPOLLIN) return -1;
      fd = w.fd;
    }
    return fd;
  }

  bool isActive() const override { return !transfers.empty() || !mainCommands.empty(); }
  // The lone socket itself while there is one (the run loop then wakes on
  // it directly, and a turn needs no look into the epoll set), else the set.
  int descriptor() const override {
    int lone = loneReadSocket();
    return lone >= 0 ? lone : epollFd;
  }
  int64_t deadlineSteadyMs() const override {
    if (!mainCommands.empty()) return 0;
    int64_t due = curlDueMs;
    for (auto& [id, t] : transfers) {
      int64_t idle = t->lastActivityMs + t->idleLimitMs;
      due = due < 0 ? idle : std::min(due, idle);
    }
    return due;
  }
  void perform() override {
    if (inTurn) return;
    const int lone = loneReadSocket();
    constexpr int kMaxEvents = 64;
    epoll_event events[kMaxEvents];
    int ready = lone >= 0 ? 0 : epoll_wait(epollFd, events, kMaxEvents, 0);
    mainTurn([&] {
      std::vector<std::function<void()>> cmds;
      cmds.swap(mainCommands);
      for (auto& c : cmds) c();
      if (lone >= 0) {
        // Read without knowing that bytes wait (the run loop may have woken
        // for something else): libcurl's read then finds none and the load
        // waits on.
        int running = 0;
        curl_multi_socket_action(multi, lone, CURL_CSELECT_IN, &running);
        return;
      }
      for (int i = 0; i < ready; ++i) {
        Watch* w = findWatch(events[i].data.fd);
        if (w && w->parked) {
          // An idle connection's socket: closed by the server, or bytes
          // nobody asked for. libcurl finds out when it reuses it.
          unwatch(w->fd);
          continue;
        }
        uint32_t got = events[i].events;
        int mask = (got & EPOLLIN ? CURL_CSELECT_IN : 0) | (got & EPOLLOUT ? CURL_CSELECT_OUT : 0) |
                   (got & (EPOLLERR | EPOLLHUP) ? CURL_CSELECT_ERR : 0);
        int running = 0;
        curl_multi_socket_action(multi, events[i].data.fd, mask, &running);
      }
    });
  }

  const std::shared_ptr<const TransportSettings>& currentTransport() {
    uint64_t generation = foundation::Settings::generation();
    if (!transport || generation != transportGeneration) {
      transport = std::make_shared<const TransportSettings>(TransportSettings::current());
      transportGeneration = generation;
    }
    return transport;
  }

  // Takes the easy handle and header list from a transfer that is out of the
  // multi handle; the handle is kept for a later transfer.
  void recycle(Transfer& t) {
    constexpr size_t kMaxIdleHandles = 16;
    if (t.easy && idleHandles.size() < kMaxIdleHandles) {
      IdleHandle h{t.easy, nullptr};
      if (t.plainOptions) h.plainFor = t.transport;
      else curl_easy_reset(t.easy);
      idleHandles.push_back(std::move(h));
      t.easy = nullptr;
    }
    t.release();
  }

  IdleHandle takeHandle() {
    if (idleHandles.empty()) return {curl_easy_init(), nullptr};
    IdleHandle h = std::move(idleHandles.back());
    idleHandles.pop_back();
    return h;
  }

  // Posts the turn's tasks for the main run loop as one task. They go
  // through one queue, and each posted task runs as many of its front
  // entries as it brought: a run loop nested in one of them runs the later
  // entries first, so every task still runs in the order it was queued.
  void flushMainOutbox() {
    if (mainOutbox.empty()) return;
    size_t n = mainOutbox.size();
    {
      std::lock_guard<std::mutex> lock(mainMu);
      for (auto& task : mainOutbox) mainQueue.push_back(std::move(task));
    }
    mainOutbox.clear();
    foundation::RunLoop::main().post([this, n] {
      for (size_t i = 0; i < n; ++i) {
        std::function<void()> task;
        {
          std::lock_guard<std::mutex> lock(mainMu);
          if (mainQueue.empty()) return;
          task = std::move(mainQueue.front());
          mainQueue.pop_front();
        }
        task();
      }
    });
  }

  // The thread looks for work for a moment before it sleeps after a turn
  // that moved a load on: a request just sent is often answered within that
  // moment (loopback, a near server), and after a load has ended the caller
  // often starts the next one at once (a chain of requests). Either then
  // reaches the thread without it being woken and scheduled. While it looks
  // it yields its processor to any thread waiting to run there: the thread
  // it has just woken (the server of a loopback request, the main thread) is
  // often placed on this processor and would otherwise wait behind the
  // looking. True when something came.
  bool stayAwake() {
    constexpr auto kAwake = std::chrono::microseconds(150);
    auto until = std::chrono::steady_clock::now() + kAwake;
    do {
      int ready = 0;
      curl_multi_poll(multi, nullptr, 0, 0, &ready);
      if (ready > 0 || stopping.load()) return true;
      {
        std::lock_guard<std::mutex> lock(mu);
        if (!commands.empty()) return true;
      }
      std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }

  void postCommand(std::function<void()> fn) {
    bool wake;
    {
      std::lock_guard<std::mutex> lock(mu);
      commands.push_back(std::move(fn));
      wake = sleeping;
    }
    if (wake) curl_multi_wakeup(multi);
  }

  // Blocks in curl_multi_poll for up to `ms` unless a command is waiting.
  // True when a socket is ready.
  bool sleepFor(int64_t ms) {
    {
      std::lock_guard<std::mutex> lock(mu);
      if (!commands.empty()) return false;
      sleeping = true;
    }
    int ready = 0;
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(ms), &ready);
    std::lock_guard<std::mutex> lock(mu);
    sleeping = false;
    return ready > 0;
  }

  void run() {
    FQ_DCHECK_ON_THREAD(thread);
    // This turn started or cancelled a load, or data moved on a socket: a
    // turn woken only by a timer does not keep the thread awake.
    bool moved = false;
    while (!stopping.load()) {
      std::vector<std::function<void()>> cmds;
      {
        std::lock_guard<std::mutex> lock(mu);
        cmds.swap(commands);
      }
      moved = moved || !cmds.empty();
      for (auto& c : cmds) c();
      int running = 0;
      curl_multi_perform(multi, &running);
      drainMessages();
      checkIdle();
      bool ended = endedThisTurn;
      endedThisTurn = false;
      flushMainOutbox();
      long curlWait = -1;
      curl_multi_timeout(multi, &curlWait);
      int64_t wait = 1000;
      if (curlWait >= 0) wait = std::min<int64_t>(wait, curlWait);
      int64_t now = steadyMs();
      for (auto& [id, t] : transfers)
        wait = std::min<int64_t>(wait, std::max<int64_t>(0, t->lastActivityMs + t->idleLimitMs - now));
      if (wait > 0 && (ended || (moved && !transfers.empty())) && stayAwake()) {
        moved = true;
        continue;
      }
      moved = wait > 0 && sleepFor(wait);
    }
    for (auto& [id, t] : transfers) curl_multi_remove_handle(multi, t->easy);
    transfers.clear();
  }

  void fail(uint64_t id, int code, const std::string& detail = {}) {
    FQ_DCHECK_ON_THREAD(thread);
    auto it = transfers.find(id);
    if (it == transfers.end()) return;
    std::unique_ptr<Transfer> t = std::move(it->second);
    transfers.erase(it);
    logFailedConnection(*t, code, detail);
    if (t->easy) curl_multi_remove_handle(multi, t->easy);
    recycle(*t);
    active.fetch_sub(1);
    std::string url = t->current ? t->current->absoluteString() : t->request.URLString();
    endedThisTurn = true;
    t->sink->onFail(URLError::make(code, url, detail));
  }

  // One console line for each load that could not reach its server: the
  // host, port and address tried (what a run that must stay on loopback is
  // checked by).
  static void logFailedConnection(const Transfer& t, int code, const std::string& detail) {
    if (code != URLErrorCannotConnectToHost && code != URLErrorCannotFindHost && code != URLErrorTimedOut)
      return;
    if (!t.current) return;
    const std::string& host = t.current->host();
    const int port = t.current->port();
    if (code == URLErrorCannotFindHost) {
      foundation::Console::logf("network: name look-up of %s failed (%s)", host.c_str(),
                                detail.empty() ? "no address" : detail.c_str());
      return;
    }
    char* ip = nullptr;
    if (t.easy) curl_easy_getinfo(t.easy, CURLINFO_PRIMARY_IP, &ip);
    std::string address = ip && *ip ? ip : "";
    if (address.empty()) {
      // A connection that failed at once leaves libcurl without one: the
      // host is the address when it is one.
      std::string bare = host.size() > 2 && host.front() == '[' ? host.substr(1, host.size() - 2) : host;
      in6_addr any{};
      if (inet_pton(AF_INET, bare.c_str(), &any) == 1 || inet_pton(AF_INET6, bare.c_str(), &any) == 1)
        address = bare;
    }
    foundation::Console::logf("network: connection to %s port %d (address %s) failed: %s", host.c_str(), port,
                              address.empty() ? "none" : address.c_str(), detail.empty() ? URLError::descriptionForCode(code).c_str()
                                                                      : detail.c_str());
  }

  // A load the installed memory loader takes: its answer (or error) in
  // place of the wire's. The transfer has no handle in the multi handle.
  void answerFromMemory(Transfer* t, const MemoryLoader::Answer& answer) {
    FQ_DCHECK_ON_THREAD(thread);
    if (answer.errorCode) return fail(t->id, *answer.errorCode, "answered from memory");
    URLResponse r;
    r.statusCode = answer.statusCode;
    r.URL = t->current->absoluteString();
    r.allHeaderFields = answer.headers;
    r.expectedContentLength = static_cast<int64_t>(answer.body.size());
    auto it = transfers.find(t->id);
    if (it == transfers.end()) return;
    std::unique_ptr<Transfer> owned = std::move(it->second);
    transfers.erase(it);
    recycle(*owned);
    active.fetch_sub(1);
    endedThisTurn = true;
    owned->sink->onResponse(std::move(r));
    if (!answer.body.empty() && owned->method != "HEAD") owned->sink->onData(Bytes(answer.body));
    owned->sink->onFinish();
  }

  void finish(uint64_t id) {
    FQ_DCHECK_ON_THREAD(thread);
    auto it = transfers.find(id);
    if (it == transfers.end()) return;
    std::unique_ptr<Transfer> t = std::move(it->second);
    transfers.erase(it);
    curl_multi_remove_handle(multi, t->easy);
    recycle(*t);
    active.fetch_sub(1);
    endedThisTurn = true;
    t->sink->onFinish();
  }

  void checkIdle() {
    FQ_DCHECK_ON_THREAD(thread);
    int64_t now = steadyMs();
    std::vector<uint64_t> late;
    for (auto& [id, t] : transfers) {
      if (t->moved) {
        t->moved = false;
        t->lastActivityMs = now;
      } else if (now - t->lastActivityMs >= t->idleLimitMs) {
        late.push_back(id);
      }
    }
    for (uint64_t id : late) fail(id, URLErrorTimedOut);
  }

  void drainMessages() {
    FQ_DCHECK_ON_THREAD(thread);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
      if (!t) continue;
      CURLcode rc = msg->data.result;
      uint64_t id = t->id;
      if (t->overAnswerCap) {
        fail(id, URLErrorDataLengthExceedsMaximum,
             "answer over " + std::to_string(t->transport->maxAnswerBytes) + " bytes");
      } else if (rc != CURLE_OK) {
        fail(id, mapCurlCode(rc), t->errbuf[0] ? t->errbuf : curl_easy_strerror(rc));
      } else if (t->redirectTo) {
        followRedirect(t);
      } else if (!t->responseSent) {
        fail(id, URLErrorBadServerResponse);
      } else {
        finish(id);
      }
    }
  }

  void followRedirect(Transfer* t) {
    FQ_DCHECK_ON_THREAD(thread);
    curl_multi_remove_handle(multi, t->easy);
    recycle(*t);
    if (++t->redirects > kMaxRedirects) return fail(t->id, URLErrorHTTPTooManyRedirects);
    URL next = *t->redirectTo;
    t->redirectTo.reset();
    if (!next.isHTTP()) return fail(t->id, URLErrorUnsupportedURL);
    const URL& prev = *t->current;
    if (prev.isHTTPS() && !next.isHTTPS()) {
      foundation::Console::logf("transport: redirect from https to http refused (%s to %s)",
                                prev.host().c_str(), next.host().c_str());
      return fail(t->id, URLErrorAppTransportSecurityRequiresSecureConnection,
                  "redirect to " + next.absoluteString());
    }
    if (!checkTransport(next, *t->transport))
      return fail(t->id, URLErrorAppTransportSecurityRequiresSecureConnection);
    bool crossOrigin = !sameOrigin(prev, next);
    bool keepsMethod = t->status == 307 || t->status == 308;
    // 303 turns every method but HEAD into GET, 301 and 302 turn POST into
    // GET; 307 and 308 keep method and body, to another origin only over https.
    bool toGet = (t->status == 303 && t->method != "HEAD") ||
                 ((t->status == 301 || t->status == 302) && t->method == "POST") ||
                 (keepsMethod && crossOrigin && !next.isHTTPS() && t->method != "GET" &&
                  t->method != "HEAD");
    if (toGet) {
      t->method = "GET";
      t->body.clear();
      t->request.setValue_forHTTPHeaderField("", "Content-Type");
      t->request.setValue_forHTTPHeaderField("", "Content-Length");
    }
    if (crossOrigin && keepsMethod) {
      // The caller's own header fields stay with the origin they were given
      // for; only the type of a body that goes along is kept.
      std::vector<std::string> names;
      for (const auto& field : t->request.allHTTPHeaderFields().fields())
        if (toGet || !equalsIgnoringCase(field.first, "Content-Type")) names.push_back(field.first);
      for (const std::string& name : names) t->request.setValue_forHTTPHeaderField("", name);
    } else if (crossOrigin) {
      // Credentials given for one origin are not handed to another.
      t->request.setValue_forHTTPHeaderField("", "Authorization");
      t->request.setValue_forHTTPHeaderField("", "Proxy-Authorization");
      t->request.setValue_forHTTPHeaderField("", "Cookie");
    }
    t->current = next;
    if (auto answer = MemoryLoader::answerFor(t->request, next.absoluteString(), next.host()))
      return answerFromMemory(t, *answer);
    if (!configure(t)) return fail(t->id, URLErrorUnknown, "could not restart the transfer");
  }

  // False, with a console line naming the host, for plain http that the
  // transport policy does not allow.
  static bool checkTransport(const URL& url, const TransportSettings& settings) {
    if (transportAllows(url, settings)) return true;
    foundation::Console::logf(
        "transport: plain http to %s refused (neither loopback nor in FQ_CLEARTEXT_HOSTS)",
        url.host().c_str());
    return false;
  }

  // The system's CA bundle followed by `caFile`, once per file (network
  // thread only). A file that cannot be read is logged once and left out.
  const std::string& trustBundle(const std::string& caFile, CURL* e) {
    auto it = trustBundles.find(caFile);
    if (it != trustBundles.end()) return it->second;
    std::string bundle;
    char* systemPath = nullptr;
    curl_easy_getinfo(e, CURLINFO_CAINFO, &systemPath);
    constexpr uint64_t kMaxBundleBytes = 16u << 20;
    auto system = foundation::FileManager::contentsAtPath(systemPath ? systemPath : kSystemCABundle,
                                                          nullptr, kMaxBundleBytes);
    if (system) bundle = std::move(*system);
    auto extra = foundation::FileManager::contentsAtPath(caFile, nullptr, kMaxBundleBytes);
    if (extra && !extra->empty()) {
      bundle += "\n";
      bundle += *extra;
    } else {
      foundation::Console::logf("transport: FQ_HTTP_CA_FILE %s cannot be read; not trusted",
                                caFile.c_str());
    }
    return trustBundles.emplace(caFile, std::move(bundle)).first->second;
  }

  // Sets up an easy handle (one kept from an ended transfer, or a new one)
  // for the transfer's current URL and adds it.
  bool configure(Transfer* t) {
    FQ_DCHECK_ON_THREAD(thread);
    IdleHandle handle = takeHandle();
    t->easy = handle.easy;
    if (!t->easy) return false;
    CURL* e = t->easy;
    const TransportSettings& transport = *t->transport;
    // A plain GET (no body, no extra trust) leaves the handle as the next
    // plain GET wants it; anything else starts from a reset handle. So an
    // option set for some loads only either makes them not plain or is set
    // below for every load.
    t->plainOptions = t->method == "GET" && transport.caFile.empty();
    if (handle.plainFor && !t->plainOptions) {
      curl_easy_reset(e);
      handle.plainFor = nullptr;
    }
    t->thread = &thread;
    t->status = 0;
    t->headers = HTTPHeaders();
    t->inHead = false;
    t->errbuf[0] = 0;
    t->lastActivityMs = steadyMs();
    t->moved = false;
    t->lastUploaded = 0;
    t->answerBytes = 0;
    // Options every load has, unless the handle kept them.
    if (!handle.plainFor) {
      curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
      curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
      curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
      curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
      curl_easy_setopt(e, CURLOPT_PROXY_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
      // Decodes gzip and deflate; the field saying so is in the header list.
      curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, kAcceptEncoding);
      curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
      curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
      if (onMainLoop) {
        // The epoll set learns of the connections' sockets.
        curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, &Impl::onSocketOpened);
        curl_easy_setopt(e, CURLOPT_SOCKOPTDATA, this);
        curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &Impl::onCloseSocket);
        curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, this);
      }
    }
    // Options of the transport settings, unless the handle has these.
    if (handle.plainFor != t->transport) {
      if (!transport.caFile.empty()) {
        // A blob, not a callback on the TLS context: a connection is then only
        // reused by transfers that trust the same certificates.
        const std::string& bundle = trustBundle(transport.caFile, e);
        curl_blob blob{const_cast<char*>(bundle.data()), bundle.size(), CURL_BLOB_COPY};
        curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
      }
      // The environment's proxy variables are never followed: "" is no proxy,
      // and a named proxy carries everything but loopback.
      curl_easy_setopt(e, CURLOPT_PROXY, transport.proxy.c_str());
      curl_easy_setopt(e, CURLOPT_NOPROXY,
                       transport.proxy.empty() ? "*" : "localhost,127.0.0.0/8,::1");
      // The Content-Length of a HEAD answer describes what was not sent.
      if (t->method != "HEAD")
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transport.maxAnswerBytes));
    }
    // Options of this load.
    curl_easy_setopt(e, CURLOPT_PRIVATE, t);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
    curl_easy_setopt(e, CURLOPT_URL, t->current->absoluteString().c_str());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t->idleLimitMs));
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t);
    const std::string& m = t->method;
    bool sendsBody = m != "GET" && m != "HEAD";
    if (m == "GET") {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (m == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (m == "POST" || !t->body.empty()) {
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      if (m != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
    } else {
      sendsBody = false;
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
    }
    if (sendsBody) {
      // Progress of the upload counts as activity.
      curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
      curl_easy_setopt(e, CURLOPT_XFERINFODATA, t);
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.empty() ? "" : reinterpret_cast<const char*>(t->body.data()));
    }

    // Request headers. Fields holding line breaks are dropped: they would
    // let a value write headers of its own.
    size_t lines = 0;
    auto push = [&](std::string_view a, std::string_view b = {}, std::string_view c = {}) {
      if (lines == headerLines.size()) headerLines.emplace_back();
      std::string& line = headerLines[lines++];
      line.assign(a);
      line.append(b);
      line.append(c);
    };
    bool haveCookie = false, haveAgent = false, haveEncoding = false;
    for (const auto& [name, value] : t->request.allHTTPHeaderFields().fields()) {
      if (name.empty() || hasLineBreak(name) || hasLineBreak(value) ||
          name.find(':') != std::string::npos)
        continue;
      if (equalsIgnoringCase(name, "Content-Length")) continue;  // curl writes the true length
      if (equalsIgnoringCase(name, "Cookie")) haveCookie = true;
      if (equalsIgnoringCase(name, "User-Agent")) haveAgent = true;
      if (equalsIgnoringCase(name, "Accept-Encoding")) haveEncoding = true;
      push(name, ": ", value);
    }
    if (t->request.HTTPShouldHandleCookies() && !haveCookie) {
      std::string cookie = CookieStorage::shared().cookieHeaderForURL(*t->current);
      if (!cookie.empty() && !hasLineBreak(cookie)) push("Cookie: ", cookie);
    }
    // These two lines in the list rather than made by libcurl from its
    // options: the same lines, without libcurl formatting them anew for every
    // request. No "Expect: 100-continue" before a body.
    if (!haveAgent) push("User-Agent: ", kUserAgent);
    if (!haveEncoding) push("Accept-Encoding: ", kAcceptEncoding);
    if (sendsBody) push("Expect:");
    t->headerList = headerListFor(lines);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList.get());
    return curl_multi_add_handle(multi, e) == CURLM_OK;
  }

  // The list of the first `count` header lines: the last list made when it
  // has the same lines.
  std::shared_ptr<curl_slist> headerListFor(size_t count) {
    if (listedHeaders && listedHeaderLines.size() == count &&
        std::equal(listedHeaderLines.begin(), listedHeaderLines.end(), headerLines.begin()))
      return listedHeaders;
    curl_slist* list = nullptr;
    for (size_t i = 0; i < count; ++i) {
      curl_slist* longer = curl_slist_append(list, headerLines[i].c_str());
      if (!longer) {
        curl_slist_free_all(list);
        return nullptr;
      }
      list = longer;
    }
    listedHeaderLines.assign(headerLines.begin(), headerLines.begin() + static_cast<std::ptrdiff_t>(count));
    listedHeaders = std::shared_ptr<curl_slist>(list, [](curl_slist* l) { curl_slist_free_all(l); });
    return listedHeaders;
  }

  void startTransfer(std::unique_ptr<Transfer> t) {
    FQ_DCHECK_ON_THREAD(thread);
    uint64_t id = t->id;
    Transfer* raw = t.get();
    transfers[id] = std::move(t);
    const std::string& text = raw->request.URLString();
    if (!lastURL || text != lastURLText) {
      lastURL = URL::parse(text);
      lastURLText = text;
      lastURLAllowedGeneration = 0;
    }
    const std::optional<URL>& url = lastURL;
    if (!url) return fail(id, URLErrorBadURL);
    raw->current = url;
    if (!url->isHTTP()) return fail(id, URLErrorUnsupportedURL);
    raw->transport = currentTransport();
    if (auto answer = MemoryLoader::answerFor(raw->request, url->absoluteString(), url->host()))
      return answerFromMemory(raw, *answer);
    if (lastURLAllowedGeneration != transportGeneration) {
      if (!checkTransport(*url, *raw->transport))
        return fail(id, URLErrorAppTransportSecurityRequiresSecureConnection);
      lastURLAllowedGeneration = transportGeneration;
    }
    if (currentNetworkType() == NetworkType::None) return fail(id, URLErrorNotConnectedToInternet);
    if (!configure(raw)) return fail(id, URLErrorUnknown, "could not start the transfer");
  }

  void cancelTransfer(uint64_t id) {
    FQ_DCHECK_ON_THREAD(thread);
    auto it = transfers.find(id);
    if (it == transfers.end()) return;
    std::unique_ptr<Transfer> t = std::move(it->second);
    transfers.erase(it);
    if (t->easy) curl_multi_remove_handle(multi, t->easy);
    recycle(*t);
    active.fetch_sub(1);
  }
};

namespace {

std::string_view trimLine(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

void headEnded(Transfer* t) {
  FQ_DCHECK_ON_THREAD(*t->thread);
  t->inHead = false;
  if (t->status >= 100 && t->status < 200) return;  // interim answer
  if (t->request.HTTPShouldHandleCookies()) {
    auto lines = t->headers.getAll("Set-Cookie");
    if (!lines.empty()) CookieStorage::shared().setCookiesFromHeaders(lines, *t->current);
  }
  int s = t->status;
  if (s == 301 || s == 302 || s == 303 || s == 307 || s == 308) {
    std::string location = t->headers.get("Location");
    if (!location.empty()) {
      if (auto next = t->current->resolve(location)) {
        t->redirectTo = next;
        return;
      }
    }
  }
  int64_t declared = -1;
  std::string len = t->headers.get("Content-Length");
  if (!len.empty() && len.size() <= 18 &&
      std::all_of(len.begin(), len.end(), [](char c) { return c >= '0' && c <= '9'; }))
    declared = std::strtoll(len.c_str(), nullptr, 10);
  bool bodyless = t->method == "HEAD" || s == 204 || s == 304;
  if (!bodyless && declared > t->transport->maxAnswerBytes) {
    t->overAnswerCap = true;
    return;
  }
  URLResponse r;
  r.statusCode = t->status;
  r.URL = t->current->absoluteString();
  r.allHeaderFields = std::move(t->headers);  // the head is done with
  t->headers = HTTPHeaders();
  r.expectedContentLength = declared;
  t->responseSent = true;
  t->sink->onResponse(std::move(r));
}

size_t onHeader(char* data, size_t size, size_t n, void* userp) {
  auto* t = static_cast<Transfer*>(userp);
  FQ_DCHECK_ON_THREAD(*t->thread);
  size_t len = size * n;
  t->moved = true;
  std::string_view line(data, len);
  if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
    t->inHead = true;
    t->headers = HTTPHeaders();
    size_t sp = line.find(' ');
    t->status = sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
    return len;
  }
  if (!t->inHead) return len;
  if (line == "\r\n" || line == "\n") {
    headEnded(t);
    return t->overAnswerCap ? 0 : len;  // 0 stops the transfer
  }
  if ((line[0] == ' ' || line[0] == '\t') && !t->headers.empty()) {
    // A folded line continues the previous field.
    auto fields = t->headers.fields();
    HTTPHeaders rebuilt;
    for (size_t i = 0; i + 1 < fields.size(); ++i) rebuilt.append(fields[i].first, fields[i].second);
    rebuilt.append(fields.back().first, fields.back().second + " " + std::string(trimLine(line)));
    t->headers = rebuilt;
    return len;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return len;
  t->headers.append(trimLine(line.substr(0, colon)), trimLine(line.substr(colon + 1)));
  return len;
}

size_t onBody(char* data, size_t size, size_t n, void* userp) {
  auto* t = static_cast<Transfer*>(userp);
  FQ_DCHECK_ON_THREAD(*t->thread);
  size_t len = size * n;
  t->moved = true;
  t->answerBytes += static_cast<int64_t>(len);
  if (t->answerBytes > t->transport->maxAnswerBytes) {
    t->overAnswerCap = true;
    return 0;  // stops the transfer
  }
  if (t->redirectTo || !t->responseSent || len == 0) return len;  // a redirect's body is dropped
  t->sink->onData(Bytes(reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + len));
  return len;
}

int onProgress(void* userp, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(userp);
  FQ_DCHECK_ON_THREAD(*t->thread);
  if (ulnow != t->lastUploaded) {
    t->lastUploaded = ulnow;
    t->moved = true;
  }
  return 0;
}

}  // namespace

// Destroyed at exit, which stops and joins the network thread before the
// statics made before it go; what that thread reads is never destroyed.
NetworkEngine& NetworkEngine::shared() {
  static NetworkEngine engine(false);
  return engine;
}

// Never destroyed: the run loop keeps it as its source, and connections may
// still end while the process exits.
NetworkEngine& NetworkEngine::mainLoop() {
  static NetworkEngine* engine = new NetworkEngine(true);
  return *engine;
}

NetworkEngine::NetworkEngine(bool onMainLoop) : impl_(std::make_unique<Impl>(onMainLoop)) {
  // Before libcurl initialises OpenSSL: no exit-time cleanup of OpenSSL, so
  // transfers still running while the process exits find it intact.
  OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  Impl* impl = impl_.get();
  impl->multi = curl_multi_init();
  curl_multi_setopt(impl->multi, CURLMOPT_MAXCONNECTS, 64L);
  if (onMainLoop) {
    impl->epollFd = epoll_create1(EPOLL_CLOEXEC);
    if (impl->epollFd < 0) std::abort();
    curl_multi_setopt(impl->multi, CURLMOPT_SOCKETFUNCTION, &Impl::onSocket);
    curl_multi_setopt(impl->multi, CURLMOPT_SOCKETDATA, impl);
    curl_multi_setopt(impl->multi, CURLMOPT_TIMERFUNCTION, &Impl::onTimer);
    curl_multi_setopt(impl->multi, CURLMOPT_TIMERDATA, impl);
    impl->thread.bindToCurrentThread();
    foundation::RunLoop::main().setSource(impl);
    return;
  }
  impl->worker = std::thread([impl] {
    impl->thread.bindToCurrentThread();
    impl->run();
  });
}

NetworkEngine::~NetworkEngine() {
  impl_->stopping.store(true);
  curl_multi_wakeup(impl_->multi);
  if (impl_->worker.joinable()) impl_->worker.join();
  curl_multi_cleanup(impl_->multi);
}

uint64_t NetworkEngine::start(URLRequest request, std::shared_ptr<TransferSink> sink) {
  auto t = std::make_unique<Transfer>();
  t->id = impl_->nextId.fetch_add(1);
  t->method = request.HTTPMethod().empty() ? "GET" : request.HTTPMethod();
  for (char& c : t->method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  t->body = request.HTTPBody();
  double timeout = request.timeoutInterval();
  if (!(timeout > 0)) timeout = URLRequest::kDefaultTimeoutInterval;
  t->idleLimitMs = static_cast<int64_t>(std::min(timeout, 1e7) * 1000.0);
  if (t->idleLimitMs < 1) t->idleLimitMs = 1;
  t->request = std::move(request);
  t->sink = std::move(sink);
  uint64_t id = t->id;
  impl_->active.fetch_add(1);
  Impl* impl = impl_.get();
  if (impl->onMainLoop && foundation::RunLoop::isMainThread() && !impl->inTurn) {
    // The main thread starts a load of its own engine: at once, in a turn.
    impl->mainTurn([&] { impl->startTransfer(std::move(t)); });
    return id;
  }
  auto holder = std::make_shared<std::unique_ptr<Transfer>>(std::move(t));
  auto command = [impl, holder] { impl->startTransfer(std::move(*holder)); };
  if (impl->onMainLoop) impl->onMainThread(command);
  else impl->postCommand(command);
  return id;
}

void NetworkEngine::cancel(uint64_t id) {
  Impl* impl = impl_.get();
  auto command = [impl, id] { impl->cancelTransfer(id); };
  if (impl->onMainLoop) impl->onMainThread(command);
  else impl->postCommand(command);
}

void NetworkEngine::postToMain(std::function<void()> task) {
  FQ_DCHECK_ON_THREAD(impl_->thread);
  impl_->mainOutbox.push_back(std::move(task));
}

bool NetworkEngine::isNetworkThread() const { return impl_->thread.isCurrent(); }

const foundation::ThreadChecker& NetworkEngine::networkThread() const { return impl_->thread; }

size_t NetworkEngine::activeCount() const { return impl_->active.load(); }

}  // namespace platform::network::detail

namespace platform::network {

bool transportAllowsURL(const URL& url) {
  return detail::transportAllows(url, detail::TransportSettings::current());
}

}  // namespace platform::network
