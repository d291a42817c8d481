/*
 * Drives the sockets of one table from a single thread, as a state machine that callers feed
 * through command queues. Close, Open and Connect only record what is wanted; Pass later runs the
 * poll tasks, carries out the commands, polls the descriptors, moves m_nState on and calls the
 * owner back. The owner answers with Send or Receive, which set the state that the next poll looks
 * for. Locks are taken in the order m_socketLock, then a socket's m_lock, and callbacks run with
 * both held, so CVMutex must let its holder lock it again.
 */
#include "map/engine/dev/src/vi/vos/vsi/ios/VSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VTime.h"
#include "map/engine/dev/src/vi/vos/vsi/ios/VDNSCache.h"
#include "platform/foundation/console.h"
#include "platform/foundation/settings.h"
#include "platform/network/memory_loader.h"
#include "platform/network/tls_socket.h"

namespace _kestu_vi {

namespace {

const char* kModule = "vi/vos/vsi/ios/VSocket";

// One console line for each connection that failed: host, port and the
// address tried (address 0: none was found).
void LogFailedConnection(const char* host, int port, unsigned int address, const char* why) {
  if (!address) {
    platform::foundation::Console::logf("vsocket: name look-up of %s failed (%s)", host, why);
    return;
  }
  char text[INET_ADDRSTRLEN] = "?";
  in_addr in{};
  in.s_addr = address;
  inet_ntop(AF_INET, &in, text, sizeof text);
  platform::foundation::Console::logf("vsocket: connection to %s port %d (address %s) failed: %s", host, port, text,
                                      why);
}

// One TLS client context per trust file (MAP_HTTP_CA_FILE; "" = system store).
SSL_CTX* TlsContext() {
  static std::mutex mu;
  static auto& contexts = *new std::map<std::string, SSL_CTX*>();  // kept for the process
  // Read on each call, so a changed trust file gets a context of its own at the next handshake;
  // contexts already in use are not touched.
  std::string caFile = platform::foundation::Settings::stringForKey("MAP_HTTP_CA_FILE");
  std::lock_guard<std::mutex> lock(mu);
  auto it = contexts.find(caFile);
  if (it != contexts.end()) return it->second;
  // No exit-time cleanup of OpenSSL: socket-thread handshakes may still run
  // while the process exits.
  OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr);
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) return nullptr;
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_default_verify_paths(ctx);
  if (!caFile.empty() && SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr) != 1)
    VErrorLog(CVString("Error: cannot load MAP_HTTP_CA_FILE"), kModule, __FILE__, __LINE__);
  // A write may end after part of the data, which Send reports as a short count, and a repeated
  // write may pass the same bytes from another address, which OpenSSL would otherwise reject as a
  // bad retry.
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  contexts[caFile] = ctx;
  return ctx;
}

std::mutex g_instanceMutex;
CVSocketMan* g_instance = nullptr;
std::thread::id g_socketThread;
std::mutex g_threadIdMutex;

}  // namespace

// ---- CVSocket ----

CVSocket::CVSocket() { m_lock.Create(); }

CVSocket::~CVSocket() { CloseDescriptor(); }

// Repeated calls do no harm, since both handles are reset. m_nState is left to the callers. The
// phase must return to 0 because Pass checks the TCP result only in that phase, where the next
// connection starts.
void CVSocket::CloseDescriptor() {
  if (m_pSsl) {
    SSL_free(static_cast<SSL*>(m_pSsl));
    m_pSsl = nullptr;
  }
  m_nTlsPhase = 0;
  m_nTlsWant = 0;
  if (m_nFd >= 0) ::close(m_nFd);
  m_nFd = -1;
}

// The descriptor stays open until RunCommands meets command 1. Emptying the list first cancels a
// connect that has not run yet, including one that keeps re-queuing itself during a look-up.
void CVSocket::Close() {
  CVMutexLock guard(m_lock);
  m_bClosing = 1;
  m_commands.RemoveAll();
  m_commands.Add(1);
}

int CVSocket::Open(void* context, VSocketStateProc callback) {
  CVMutexLock guard(m_lock);
  m_pfnCallback = callback;
  m_pContext = context;
  m_nState = VSOCK_CLOSED;
  m_commands.Add(2);
  return 1;
}

int CVSocket::Connect(const CVString& host, int port) {
  CVMutexLock guard(m_lock);
  std::memset(m_szHost, 0, sizeof m_szHost);
  char* bytes = VStringToCodePage0(host);
  m_bHostTooLong = 0;
  if (bytes) {
    size_t n = std::strlen(bytes);
    // The terminator needs a byte: 127 bytes fit, 128 set the flag and leave the host empty. The
    // owner hears of it through the callback when command 3 runs, not from the return value.
    if (n >= sizeof m_szHost)
      m_bHostTooLong = 1;
    else
      std::memcpy(m_szHost, bytes, n);
    CVMem::Deallocate(bytes);
  }
  m_nPort = port;
  m_nState = VSOCK_CLOSED;
  m_commands.Add(3);
  return 0;
}

unsigned int CVSocket::SetTimeOut(unsigned int ms) {
  CVMutexLock guard(m_lock);
  unsigned int old = m_nTimeOut;
  // Sending and receiving get the full time, look-up and connecting half each: 10000 means 5000 ms
  // for the look-up and another 5000 ms for connect plus TLS handshake.
  m_nTimeOut = ms;
  return old;
}

int CVSocket::GetState() {
  CVMutexLock guard(m_lock);
  return m_nState;
}

void CVSocket::SetState(int state) {
  CVMutexLock guard(m_lock);
  m_nState = state;
}

void CVSocket::CallBack() {
  if (m_pfnCallback) m_pfnCallback(m_pContext);
}

int CVSocket::Send(const unsigned char* data, int n) {
  CVMutexLock guard(m_lock);
  // One Send per sent state: the state stays VSOCK_SENDING even when all bytes went out, until
  // Pass finds the descriptor writable. If 3000 of 5000 bytes were taken, the caller goes on from
  // byte 3000 then.
  if (m_nFd < 0 || m_nState == VSOCK_SENDING || !data || n < 1) return -1;
  m_nLastActivity = VTime_GetTickCount();
  m_nState = VSOCK_SENDING;
  if (m_pSsl) {
    int r = SSL_write(static_cast<SSL*>(m_pSsl), data, n);
    if (r > 0) return r;
    int err = SSL_get_error(static_cast<SSL*>(m_pSsl), r);
    // OpenSSL's error queue belongs to the thread, not the connection; entries left here would
    // mislead SSL_get_error for the next socket served.
    ERR_clear_error();
    return (err == SSL_ERROR_WANT_WRITE || err == SSL_ERROR_WANT_READ) ? 0 : -1;
  }
  ssize_t r = ::send(m_nFd, data, static_cast<size_t>(n), MSG_NOSIGNAL);
  if (r >= 0) return static_cast<int>(r);
  return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
}

int CVSocket::Receive(unsigned char* data, int n) {
  CVMutexLock guard(m_lock);
  if (m_nFd < 0 || m_nState == VSOCK_WAITDATA || !data || n < 1) return -1;
  // The first call after a send lands here: it asks for data by setting VSOCK_WAITDATA, which Pass
  // polls for. The real read follows in the VSOCK_READABLE callback.
  if (m_nState != VSOCK_READABLE) {
    m_nState = VSOCK_WAITDATA;
    return -2;
  }
  m_nLastActivity = VTime_GetTickCount();
  int r;
  if (m_pSsl) {
    r = SSL_read(static_cast<SSL*>(m_pSsl), data, n);
    if (r <= 0) {
      int err = SSL_get_error(static_cast<SSL*>(m_pSsl), r);
      ERR_clear_error();
      if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
        m_nState = VSOCK_WAITDATA;
        return -2;
      }
      r = err == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
  } else {
    ssize_t got = ::recv(m_nFd, data, static_cast<size_t>(n), 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      m_nState = VSOCK_WAITDATA;
      return -2;
    }
    r = static_cast<int>(got);
  }
  // After one read the socket waits again, so a second Receive in the same callback returns -1.
  // VSOCK_RECV_ERROR is neither polled nor timed out and brings no callback: the caller must act
  // on the result.
  m_nState = r >= 1 ? VSOCK_WAITDATA : VSOCK_RECV_ERROR;
  return r;
}

// Pass calls this when the descriptor is ready, and it resumes where the last call stopped. The
// first call sets up the SSL object; SSL_connect then goes as far as it can and, if it must wait,
// m_nTlsWant keeps the direction for the next poll.
int CVSocket::StepHandshake() {
  SSL* ssl = static_cast<SSL*>(m_pSsl);
  if (!ssl) {
    SSL_CTX* ctx = TlsContext();
    if (!ctx) return -1;
    ssl = SSL_new(ctx);
    if (!ssl) return -1;
    // Stored before the steps that can fail, so that CloseDescriptor frees it after an early
    // return.
    m_pSsl = ssl;
    // Writes to a server that has closed fail with EPIPE, never SIGPIPE.
    if (!platform::network::setNoSignalSocket(ssl, m_nFd)) return -1;
    in_addr probe;
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    // An address is matched against the certificate's IP entries and sends no server name, because
    // that TLS extension carries DNS names only. A name is both sent and matched; a pattern such
    // as w*.host is not accepted for it, while *.host can be.
    if (inet_pton(AF_INET, m_szHost, &probe) == 1) {
      X509_VERIFY_PARAM_set1_ip_asc(param, m_szHost);
    } else {
      SSL_set_tlsext_host_name(ssl, m_szHost);
      X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      if (SSL_set1_host(ssl, m_szHost) != 1) return -1;
    }
    m_nTlsPhase = 1;
  }
  int r = SSL_connect(ssl);
  if (r == 1) {
    m_nTlsPhase = 2;
    m_nTlsWant = 0;
    return 1;
  }
  int err = SSL_get_error(ssl, r);
  if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
    m_nTlsWant = err == SSL_ERROR_WANT_READ ? 1 : 2;
    ERR_clear_error();
    return 0;
  }
  long verify = SSL_get_verify_result(ssl);
  ERR_clear_error();
  if (verify != X509_V_OK) {
    std::string text = std::string("TLS: certificate not accepted: ") + X509_verify_cert_error_string(verify);
    VErrorLog(CVString(text.c_str()), kModule, __FILE__, __LINE__);
    return -2;
  }
  return -1;
}

// ---- CVSocketMan ----

CVSocketMan::CVSocketMan() {
  m_socketLock.Create();
  m_taskLock.Create();
  // The pipe ends the thread's wait early. Non-blocking ends keep Wake from stalling on a full
  // pipe and let Pass drain it until empty. Without a pipe, poll ignores the -1 entry and the
  // thread sleeps out its time-outs.
  if (::pipe2(m_wakeFds, O_NONBLOCK | O_CLOEXEC) != 0) m_wakeFds[0] = m_wakeFds[1] = -1;
}

CVSocketMan::~CVSocketMan() {
  Stop();
  for (int i = 0; i < m_nCount; ++i) delete m_pSockets[i];
  delete[] m_pSockets;
  for (int fd : m_wakeFds)
    if (fd >= 0) ::close(fd);
}

CVSocketMan* CVSocketMan::GetInstance() {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  if (!g_instance) g_instance = new CVSocketMan();
  return g_instance;
}

CVSocketMan* CVSocketMan::PeekInstance() {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  return g_instance;
}

CVSocketMan* CVSocketMan::TakeInstance() {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  CVSocketMan* man = g_instance;
  g_instance = nullptr;
  return man;
}

// The lock is released when TakeInstance returns; holding it while the destructor joins would
// block a socket thread that asks for the instance.
void CVSocketMan::DestroyInstance() { delete TakeInstance(); }

// The first successful call fixes the table size; later valid ones keep the table and still return
// 1.
int CVSocketMan::Init(int capacity) {
  CVMutexLock guard(m_socketLock);
  if (capacity < 1) return 0;
  if (m_pSockets) return m_nCapacity == capacity ? 1 : 1;
  m_pSockets = new CVSocket*[static_cast<size_t>(capacity)]();
  m_nCapacity = capacity;
  m_nCount = 0;
  return 1;
}

int CVSocketMan::Start() {
  CVMutexLock guard(m_socketLock);
  if (m_thread.IsRunning()) return 1;
  if (!m_pSockets) Init(256);
  m_bStop = 0;
  m_thread.Close();
  return m_thread.CreateThread(&CVSocketMan::SelectProc, this);
}

int CVSocketMan::IsRunning() const { return m_thread.IsRunning() ? 1 : 0; }

// The flag is set before the wake-up so that the woken thread sees it, and the lock is dropped
// before Join because Pass needs it to finish. On the socket thread Join is skipped, as a thread
// cannot wait for itself.
void CVSocketMan::Stop() {
  {
    CVMutexLock guard(m_socketLock);
    m_bStop = 1;
  }
  Wake();
  CVThreadControlMan::GetInstance()->Resume(201, 0);
  if (!IsSocketThread() && m_thread.GetHandle()) m_thread.Join();
}

bool CVSocketMan::IsSocketThread() const {
  std::lock_guard<std::mutex> lock(g_threadIdMutex);
  return g_socketThread == std::this_thread::get_id();
}

void CVSocketMan::Wake() {
  if (m_wakeFds[1] >= 0) {
    char b = 1;
    ssize_t r = ::write(m_wakeFds[1], &b, 1);
    (void)r;
  }
}

void CVSocketMan::AddTask(void* arg, void (*proc)(void*)) {
  CVMutexLock guard(m_taskLock);
  m_tasks.Add(tagHttpTaskProc{arg, proc});
}

void CVSocketMan::RemoveTask(void* arg) {
  // Pass holds m_taskLock while tasks run, so when another thread returns from here the task is
  // not running and, if it was added once, will not run again. Entries are told apart by arg
  // alone.
  CVMutexLock guard(m_taskLock);
  for (int i = 0; i < m_tasks.GetSize(); ++i)
    if (m_tasks[i].arg == arg) {
      m_tasks.RemoveAt(i);
      return;
    }
}

int CVSocketMan::GetTaskCount() {
  CVMutexLock guard(m_taskLock);
  return m_tasks.GetSize();
}

// Sockets stay in the table until the manager is destroyed. A reused one keeps the time-out and
// TLS setting of its last user, so a new user must set both.
int CVSocketMan::GetSocket(CVSocket*& out) {
  CVMutexLock guard(m_socketLock);
  out = nullptr;
  if (!m_pSockets) Init(256);
  for (int i = 0; i < m_nCount; ++i)
    if (!m_pSockets[i]->m_bInUse) {
      out = m_pSockets[i];
      break;
    }
  if (!out) {
    if (m_nCount >= m_nCapacity) return 0;
    out = new CVSocket();
    out->m_pManager = this;
    m_pSockets[m_nCount++] = out;
  }
  CVMutexLock sguard(out->m_lock);
  out->m_bInUse = 1;
  return 1;
}

int CVSocketMan::ReleaseSocket(CVSocket* socket) {
  if (!socket) return 0;
  CVMutexLock guard(m_socketLock);
  bool found = false;
  for (int i = 0; i < m_nCount && !found; ++i) found = m_pSockets[i] == socket;
  if (!found) return 0;
  // The close is only queued, so the socket may be handed out again with command 1 pending; the
  // new owner's commands line up behind it as 1, 2, 3.
  socket->Close();
  CVMutexLock sguard(socket->m_lock);
  socket->m_pfnCallback = nullptr;
  socket->m_pContext = nullptr;
  socket->m_bInUse = 0;
  return 1;
}

int CVSocketMan::GetSocketCount() {
  CVMutexLock guard(m_socketLock);
  return m_nCount;
}

void* CVSocketMan::SelectProc(void* arg) {
  auto* self = static_cast<CVSocketMan*>(arg);
  {
    std::lock_guard<std::mutex> lock(g_threadIdMutex);
    g_socketThread = std::this_thread::get_id();
  }
  CVThreadControlMan* controls = CVThreadControlMan::GetInstance();
  controls->CheckPoint(201);
  while (!self->m_bStop) self->Pass();
  if (self->m_bUsedResolver) CVDNSParser::GetInstance()->Stop();
  {
    std::lock_guard<std::mutex> lock(g_threadIdMutex);
    g_socketThread = std::thread::id();
  }
  return nullptr;
}

// Needs s->m_lock held, as Pass does. The list is copied and emptied first because command 3 may
// queue itself again and a callback may add commands; those run on the next pass. A queue of 2, 3
// creates and connects, and leaves 3 behind while the name is being resolved.
void CVSocketMan::RunCommands(CVSocket* s) {
  CVArray<int> commands;
  commands.Copy(s->m_commands);
  s->m_commands.RemoveAll();
  for (int i = 0; i < commands.GetSize() && !m_bStop; ++i) {
    switch (commands[i]) {
      case 1:
        s->CloseDescriptor();
        s->m_nState = VSOCK_CLOSED;
        s->m_bClosing = 0;
        break;
      case 2: {
        s->CloseDescriptor();
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
          linger lg{0, 0};
          setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
          int one = 1;
          setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        }
        s->m_nFd = fd;
        break;
      }
      case 3: {
        // Command 2 makes no callback, so a failed socket() call surfaces here.
        if (s->m_nFd < 0) {
          s->m_nState = VSOCK_CONNECT_ERROR;
          s->CallBack();
          break;
        }
        if (s->m_bHostTooLong || !s->m_szHost[0]) {
          s->m_nState = VSOCK_DNS_ERROR;
          s->CallBack();
          break;
        }
        // A program that stands in for the wire (fuzzing) takes the address.
        if (!platform::network::MemoryLoader::admitsConnection(s->m_szHost, s->m_nPort)) {
          s->CloseDescriptor();
          s->m_nState = VSOCK_CONNECT_ERROR;
          s->CallBack();
          break;
        }
        unsigned int address = 0;
        in_addr literal;
        bool known = inet_pton(AF_INET, s->m_szHost, &literal) == 1;
        if (known)
          address = literal.s_addr;
        else
          known = CVDNSCache::GetInstance()->Lookup(s->m_szHost, address);
        if (known) {
          sockaddr_in sa;
          std::memset(&sa, 0, sizeof sa);
          sa.sin_family = AF_INET;
          sa.sin_addr.s_addr = address;
          sa.sin_port = htons(static_cast<uint16_t>(s->m_nPort));
          // The clock restarts here: a name found after 4 s of look-up still leaves the connect
          // its full half of m_nTimeOut.
          s->m_nState = VSOCK_CONNECTING;
          s->m_nConnectAddress = address;
          s->m_nLastActivity = VTime_GetTickCount();
          // EINPROGRESS is the normal answer of a non-blocking connect. Even an immediate success
          // stays VSOCK_CONNECTING until Pass finds the descriptor writable.
          if (::connect(s->m_nFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 && errno != EINPROGRESS) {
            LogFailedConnection(s->m_szHost, s->m_nPort, address, std::strerror(errno));
            s->CloseDescriptor();
            s->m_nState = VSOCK_CONNECT_ERROR;
            s->CallBack();
          }
          break;
        }
        if (s->m_nState != VSOCK_RESOLVING) {
          s->m_nState = VSOCK_RESOLVING;
          s->m_nLastActivity = VTime_GetTickCount();
        }
        // With m_nTimeOut 10000 the look-up is repeated up to 5000 ms and given up from 5001.
        // Repeats find VSOCK_RESOLVING above and keep the first start time; unsigned subtraction
        // survives a wrap of the tick count.
        if (VTime_GetTickCount() - s->m_nLastActivity <= s->m_nTimeOut / 2) {
          tag_DomainParam param;
          std::memset(&param, 0, sizeof param);
          std::memcpy(param.host, s->m_szHost, sizeof param.host - 1);
          m_bUsedResolver = true;
          CVDNSParser::GetInstance()->AddDomain(param);
          s->m_commands.Add(3);
        } else {
          LogFailedConnection(s->m_szHost, s->m_nPort, 0, "timed out");
          s->m_nState = VSOCK_DNS_TIMEOUT;
          s->CallBack();
        }
        break;
      }
      default:
        break;
    }
  }
}

// One round of the thread: tasks, commands, a poll that does not wait, time-outs, then the real
// wait with no lock held, so that other threads can queue work while this one sleeps.
void CVSocketMan::Pass() {
  {
    CVMutexLock guard(m_taskLock);
    // Tasks may remove themselves or others; walk a copy and re-check.
    CVArray<tagHttpTaskProc> tasks;
    tasks.Copy(m_tasks);
    for (int i = 0; i < tasks.GetSize() && !m_bStop; ++i) {
      bool still = false;
      for (int k = 0; k < m_tasks.GetSize() && !still; ++k) still = m_tasks[k].arg == tasks[i].arg;
      if (still) tasks[i].proc(tasks[i].arg);
    }
  }
  std::vector<pollfd> fds;
  std::vector<CVSocket*> owners;
  bool anyReady = false;
  bool resolving = false;
  bool pendingTls = false;
  {
    CVMutexLock guard(m_socketLock);
    bool anyDescriptor = false;
    for (int i = 0; i < m_nCount && !m_bStop; ++i) {
      CVSocket* s = m_pSockets[i];
      CVMutexLock sguard(s->m_lock);
      if (s->m_commands.GetSize() > 0) RunCommands(s);
      if (s->m_nFd >= 0) anyDescriptor = true;
      if (s->m_nState == VSOCK_RESOLVING) resolving = true;
    }
    // With no descriptor and no look-up there is nothing to poll, so control 201 is paused; Stop
    // resumes it so that the thread can leave.
    if (!anyDescriptor && !resolving) {
      CVThreadControlMan::GetInstance()->Pause(201);
    } else {
      // Readiness without waiting.
      for (int i = 0; i < m_nCount; ++i) {
        CVSocket* s = m_pSockets[i];
        CVMutexLock sguard(s->m_lock);
        if (s->m_nFd < 0) continue;
        short events = 0;
        if (s->m_nState == VSOCK_CONNECTING) {
          // The handshake may need to read or to write. Polling for writability while it waits for
          // the server's answer would return at once, again and again.
          if (s->m_nTlsPhase == 1) events = s->m_nTlsWant == 1 ? POLLIN : POLLOUT;
          else events = POLLOUT;
        } else if (s->m_nState == VSOCK_SENDING) {
          events = POLLOUT;
        } else if (s->m_nState == VSOCK_WAITDATA) {
          // Decrypted bytes held inside OpenSSL do not show in poll. If a 16 KB record is read
          // with a 4 KB buffer, 12 KB wait here; pendingTls also skips the sleep at the end of the
          // pass.
          if (s->m_pSsl && SSL_pending(static_cast<SSL*>(s->m_pSsl)) > 0) pendingTls = true;
          events = POLLIN;
        }
        if (!events) continue;
        fds.push_back(pollfd{s->m_nFd, events, 0});
        owners.push_back(s);
      }
      int ready = fds.empty() ? 0 : ::poll(fds.data(), fds.size(), 0);
      for (size_t k = 0; k < fds.size() && !m_bStop; ++k) {
        CVSocket* s = owners[k];
        CVMutexLock sguard(s->m_lock);
        if (s->m_nFd != fds[k].fd) continue;  // changed by an earlier callback
        short rev = ready > 0 ? fds[k].revents : 0;
        bool tlsBuffered = s->m_pSsl && s->m_nState == VSOCK_WAITDATA && SSL_pending(static_cast<SSL*>(s->m_pSsl)) > 0;
        if (!rev && !tlsBuffered) continue;
        anyReady = true;
        if (s->m_nState == VSOCK_WAITDATA) {
          // The state changes before the callback because Receive reads only in VSOCK_READABLE.
          s->m_nState = VSOCK_READABLE;
          s->CallBack();
        } else if (s->m_nState == VSOCK_SENDING) {
          s->m_nState = VSOCK_SENT;
          s->CallBack();
        } else if (s->m_nState == VSOCK_CONNECTING) {
          if (s->m_nTlsPhase == 0) {
            int err = 0;
            socklen_t len = sizeof err;
            // Writable only means that the attempt is over; SO_ERROR tells whether it succeeded.
            if (getsockopt(s->m_nFd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
            if (err != 0) {
              LogFailedConnection(s->m_szHost, s->m_nPort, s->m_nConnectAddress, std::strerror(err));
              s->CloseDescriptor();
              s->m_nState = VSOCK_CONNECT_ERROR;
              s->CallBack();
              continue;
            }
            if (!s->m_bSecure) {
              s->m_nState = VSOCK_CONNECTED;
              s->CallBack();
              continue;
            }
          }
          // A result of 0 leaves VSOCK_CONNECTING in place and m_nLastActivity is not renewed, so
          // the handshake shares the connect's time limit.
          int hs = s->StepHandshake();
          if (hs > 0) {
            s->m_nState = VSOCK_CONNECTED;
            s->CallBack();
          } else if (hs < 0) {
            s->CloseDescriptor();
            s->m_nState = hs == -2 ? VSOCK_TLS_REFUSED : VSOCK_CONNECT_ERROR;
            s->CallBack();
          }
        }
      }
      // Time-outs.
      unsigned int now = VTime_GetTickCount();
      for (int i = 0; i < m_nCount && !m_bStop; ++i) {
        CVSocket* s = m_pSockets[i];
        CVMutexLock sguard(s->m_lock);
        if (s->m_nFd < 0) continue;
        unsigned int idle = now - s->m_nLastActivity;
        int next = 0;
        if (s->m_nState == VSOCK_CONNECTING && idle > s->m_nTimeOut / 2) next = VSOCK_CONNECT_TIMEOUT;
        else if ((s->m_nState == VSOCK_READABLE || s->m_nState == VSOCK_WAITDATA) && idle > s->m_nTimeOut)
          next = VSOCK_RECV_TIMEOUT;
        else if (s->m_nState == VSOCK_SENDING && idle > s->m_nTimeOut)
          next = VSOCK_SEND_TIMEOUT;
        if (next) {
          if (next == VSOCK_CONNECT_TIMEOUT)
            LogFailedConnection(s->m_szHost, s->m_nPort, s->m_nConnectAddress, "timed out");
          // The new state matches no test above, so a time-out is reported once. The descriptor
          // stays open until a close is carried out.
          s->m_nState = next;
          s->CallBack();
        }
      }
    }
  }
  if (m_bStop) return;
  CVThreadControlMan::GetInstance()->CheckPoint(201);
  if (m_bStop) return;
  // Wait for the descriptors of interest or a wake-up: at most 10 ms after
  // activity, 100 ms otherwise (a resolving socket polls the cache every 10 ms).
  if (pendingTls) return;
  std::vector<pollfd> wait;
  wait.push_back(pollfd{m_wakeFds[0], POLLIN, 0});
  {
    // Built afresh because callbacks may have changed states and descriptors since the first poll.
    CVMutexLock guard(m_socketLock);
    for (int i = 0; i < m_nCount; ++i) {
      CVSocket* s = m_pSockets[i];
      CVMutexLock sguard(s->m_lock);
      if (s->m_nFd < 0 || s->m_commands.GetSize() > 0) {
        if (s->m_commands.GetSize() > 0) anyReady = true;
        continue;
      }
      short events = 0;
      if (s->m_nState == VSOCK_CONNECTING)
        events = (s->m_nTlsPhase == 1 && s->m_nTlsWant == 1) ? POLLIN : POLLOUT;
      else if (s->m_nState == VSOCK_SENDING)
        events = POLLOUT;
      else if (s->m_nState == VSOCK_WAITDATA)
        events = POLLIN;
      if (events) wait.push_back(pollfd{s->m_nFd, events, 0});
    }
  }
  int timeout = (anyReady || resolving) ? 10 : 100;
  ::poll(wait.data(), wait.size(), timeout);
  if (wait[0].revents & POLLIN) {
    char buf[64];
    // Empties the pipe, since a leftover byte would end the next wait at once.
    while (::read(m_wakeFds[0], buf, sizeof buf) > 0) {
    }
  }
}

}  // namespace _kestu_vi
