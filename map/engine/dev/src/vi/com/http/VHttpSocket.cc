/*
 * Runs one HTTP exchange at a time over a borrowed socket, driven by two callbacks of the socket
 * manager: Process takes queued actions and starts the pending request, OnSocketState sends,
 * receives or reports failures. Each reported step stores an event code and then calls the client,
 * which may stop or release the connection inside that call, so the socket and the stop flag are
 * tested again before work goes on. Locks are taken in the order task lock, socket lock,
 * m_connLock. Process calls Release with m_connLock held, so that lock has to be recursive.
 */
#include "map/engine/dev/src/vi/com/http/VHttpSocket.h"

#include <mutex>

#include "map/engine/dev/inc/vi/vos/VThread.h"
#include "map/engine/dev/inc/vi/vos/VTime.h"
#include "map/engine/dev/src/vi/vos/vsi/ios/VSocket.h"

namespace _kestu_vi {

namespace {
const int kSendBuffer = 5120;
const int kRecvBuffer = 21504;
const char* kModule = "vi/vos/com/http";
// The queued action that PostCancel leaves.
const char* kCancelAction = "default_cancel_key";
std::mutex g_connections;  // guards the count of live registered connections
int g_liveConnections = 0;
}  // namespace

CVHttpSocket::CVHttpSocket() {
  m_actionLock.Create(CVString("action_mutex"));
  m_connLock.Create();
}

void CVHttpSocket::Detach() {
  // A cleared callback makes a second call do nothing. m_bRegistered stays set, so the destructor
  // still lowers the count of live connections.
  if (!m_bRegistered || !m_pfnCallback) return;
  CVSocketMan* man = m_pMan;
  // The task lock is held for the tasks' part of a pass, the socket lock for
  // the state callbacks: with both, the socket thread is in neither.
  CVMutexLock tasks(man->m_taskLock);
  CVMutexLock sockets(man->m_socketLock);
  man->RemoveTask(this);
  CVMutexLock guard(m_connLock);
  if (m_pSocket) man->ReleaseSocket(m_pSocket);
  m_pSocket = nullptr;
  m_pfnCallback = nullptr;
  m_pContext = nullptr;
}

CVHttpSocket::~CVHttpSocket() {
  if (m_bRegistered) {
    CVSocketMan* man = m_pMan;
    {
      // Wait for the socket thread's pass; then no callback reaches us.
      CVMutexLock tasks(man->m_taskLock);
      CVMutexLock sockets(man->m_socketLock);
      man->RemoveTask(this);
      if (m_pSocket) man->ReleaseSocket(m_pSocket);
      m_pSocket = nullptr;
    }
    // The last connection takes the manager away (under the registration
    // lock, so that no new connection registers with it) and destroys it.
    CVSocketMan* gone = nullptr;
    {
      std::lock_guard<std::mutex> registration(g_connections);
      // The socket thread is excluded because it would delete the manager it is running in. The
      // delete itself waits until the registration lock is free.
      if (--g_liveConnections == 0 && man->GetTaskCount() == 0 && !man->IsSocketThread())
        gone = CVSocketMan::TakeInstance();
    }
    delete gone;
  }
  delete m_pPending;
  delete m_pCurrent;
  CVMem::Deallocate(m_pSendBuf);
  CVMem::Deallocate(m_pRecvBuf);
}

int CVHttpSocket::Init() {
  if (m_bRegistered) return 1;
  CVSocketMan* man;
  {
    std::lock_guard<std::mutex> registration(g_connections);
    man = CVSocketMan::GetInstance();
    if (man->GetTaskCount() >= 256) {
      VErrorLog(CVString("Error: socket counts exceeded 256"), kModule, __FILE__, __LINE__);
      return 0;
    }
    // Counted before the task is added: between the two steps GetTaskCount may still be 0, and
    // this count alone keeps another connection's destructor from taking the manager away.
    ++g_liveConnections;
  }
  man->Init(256);
  man->AddTask(this, &CVHttpSocket::ProcessProc);
  m_bRegistered = 1;
  m_pMan = man;
  man->Start();
  return 1;
}

void CVHttpSocket::SetCallback(VHttpSocketProc callback, void* context) {
  m_pfnCallback = callback;
  m_pContext = context;
}

int CVHttpSocket::SetRequest(CVHttpRequestBase* request) {
  if (!request || !request->CheckSendable()) return 0;
  CVMutexLock guard(m_connLock);
  // A request that was set but not yet started is replaced. The clone belongs to this connection;
  // the caller keeps its own object.
  delete m_pPending;
  m_pPending = request->Clone();
  m_bStopped = 0;
  // Stored without calling the client, but IsBusy is true from here on.
  m_nEventCode = VHTTP_REQUEST_SET;
  return 1;
}

void CVHttpSocket::PostRequest(const CVString& url) {
  {
    CVMutexLock guard(m_actionLock);
    // One waiting start is enough, so a second is not queued. If the single entry is a cancel, the
    // start is added behind it and both run in one pass.
    bool oneStart = m_actions.GetSize() == 1 && m_actions[0].Compare(kCancelAction) != 0;
    if (!oneStart) m_actions.Add(url.IsEmpty() ? CVString("start") : url);
  }
  if (CVSocketMan* man = CVSocketMan::PeekInstance()) man->Wake();
  CVThreadControlMan::GetInstance()->Resume(201, 0);
}

void CVHttpSocket::PostCancel(const CVString& key) {
  // The flag acts at once, as OnSocketState ignores further states; the socket itself is released
  // when the cancel is processed. An empty key sets the flag only.
  m_bStopped = 1;
  if (key.IsEmpty()) return;
  {
    CVMutexLock guard(m_actionLock);
    m_actions.RemoveAll();
    m_actions.Add(key);
  }
  if (CVSocketMan* man = CVSocketMan::PeekInstance()) man->Wake();
  CVThreadControlMan::GetInstance()->Resume(201, 0);
}

void CVHttpSocket::DropQueuedCancels() {
  CVMutexLock guard(m_actionLock);
  // Runs backwards, so a removal does not shift entries still to be checked.
  for (int i = m_actions.GetSize() - 1; i >= 0; --i)
    if (m_actions[i].Compare(kCancelAction) == 0) m_actions.RemoveAt(i);
}

int CVHttpSocket::GetActionCount() {
  CVMutexLock guard(m_actionLock);
  return m_actions.GetSize();
}

int CVHttpSocket::IsBusy() const {
  int code = m_nEventCode.load();
  // Codes 1 to 7 run from request set to complete, so a finished answer still counts as busy until
  // the code changes; the error codes from 100 up do not.
  return !m_bStopped.load() && code >= 1 && code <= 7 ? 1 : 0;
}

void CVHttpSocket::Shutdown() {
  CVSocketMan* man = CVSocketMan::GetInstance();
  CVMutexLock sockets(man->m_socketLock);
  Release();
}

void CVHttpSocket::ProcessProc(void* arg) { static_cast<CVHttpSocket*>(arg)->Process(); }

void CVHttpSocket::SocketStateProc(void* context) { static_cast<CVHttpSocket*>(context)->OnSocketState(); }

void CVHttpSocket::Release() {
  CVMutexLock guard(m_connLock);
  if (m_pSocket) CVSocketMan::GetInstance()->ReleaseSocket(m_pSocket);
  m_pSocket = nullptr;
}

void CVHttpSocket::Event(int code) {
  // Stored first, because the client reads the code inside the callback.
  m_nEventCode = code;
  if (m_pfnCallback) m_pfnCallback(m_pContext, this, 1);
}

void CVHttpSocket::Process() {
  CVArray<CVString> actions;
  {
    CVMutexLock guard(m_actionLock);
    // The queue is copied and emptied under the lock, and the callbacks run without it; actions
    // they post wait for the next pass.
    actions.Copy(m_actions);
    m_actions.RemoveAll();
  }
  bool polled = false;
  for (int i = 0; i < actions.GetSize(); ++i) {
    if (actions[i].Compare(kCancelAction) == 0) {
      CVMutexLock guard(m_connLock);
      Release();
      delete m_pPending;
      m_pPending = nullptr;
      m_nEventCode = 0;
      // The cancel is now carried out, so the stop flag is lifted and a start queued behind it can
      // run.
      m_bStopped = 0;
      continue;
    }
    if (m_pfnCallback) m_pfnCallback(m_pContext, this, 0);
    polled = true;
    // One poll serves all queued starts. No cancel is lost by leaving here, since PostCancel
    // empties the queue before adding its key and so stands in front.
    break;
  }
  // A pass without actions polls too, which lets the client set a request on its own.
  if (actions.GetSize() == 0 && m_pfnCallback) {
    m_pfnCallback(m_pContext, this, 0);
    polled = true;
  }
  if (!polled && actions.GetSize() > 0) return;  // only cancels this pass
  CVMutexLock guard(m_connLock);
  if (!m_pPending) return;
  CVSocketMan* man = CVSocketMan::GetInstance();
  Release();
  CVSocket* socket = nullptr;
  if (!man->GetSocket(socket) || !socket) {
    delete m_pCurrent;
    // The failed request becomes the current one, so the client can look at it during the event
    // and the next pass does not try it again.
    m_pCurrent = m_pPending;
    m_pPending = nullptr;
    Event(VHTTP_CONNECT_ERROR);
    return;
  }
  m_pSocket = socket;
  socket->SetTimeOut(m_nTimeOut);
  delete m_pCurrent;
  m_pCurrent = m_pPending;
  m_pPending = nullptr;
  m_nBytesSent = 0;
  m_nRequestSize = m_pCurrent->GetRequestSize();
  // A done flag left from the previous answer would make OnSocketState ignore the new socket.
  m_bAnswerDone = 0;
  m_answer.Reset();
  socket->Close();
  socket->SetSecure(m_pCurrent->IsSecure());
  if (!socket->Open(this, &CVHttpSocket::SocketStateProc)) {
    Event(VHTTP_CONNECT_ERROR);
    Release();
    return;
  }
  socket->Connect(m_pCurrent->GetHost(), m_pCurrent->GetPort());
  m_nEventCode = VHTTP_CONNECTING;
}

void CVHttpSocket::OnSocketState() {
  CVMutexLock guard(m_connLock);
  if (!m_pfnCallback || !m_pContext || !m_pSocket) return;
  // With a newer request pending or the answer done, states of the old exchange no longer concern
  // the client.
  if (m_pSocket->m_bClosing || m_bStopped || m_pPending || m_bAnswerDone) return;
  switch (m_pSocket->m_nState) {
    case 5:
      Event(VHTTP_CONNECTED);
      if (m_pSocket && !m_bStopped) Send();
      break;
    case 6:
      Receive();
      break;
    case 8:
      Send();
      break;
    // Failures are reported first and released after; Release does nothing if the client has
    // already given the socket up.
    case 10: Event(VHTTP_CONNECT_ERROR); Release(); break;
    case 11: Event(VHTTP_CONNECT_TIMEOUT); Release(); break;
    case 12: Event(VHTTP_RECV_ERROR); Release(); break;
    case 13: Event(VHTTP_RECV_TIMEOUT); Release(); break;
    case 15: Event(VHTTP_SEND_TIMEOUT); Release(); break;
    case 16: Event(VHTTP_DNS_ERROR); Release(); break;
    case 17: Event(VHTTP_DNS_TIMEOUT); Release(); break;
    case VSOCK_TLS_REFUSED: Event(VHTTP_TLS_REFUSED); Release(); break;
    default: break;
  }
}

int CVHttpSocket::Send() {
  if (!m_pSocket || !m_pCurrent) return -3;
  // Once the whole request is out, the same call turns to reading the answer.
  if (m_nBytesSent >= m_nRequestSize) return Receive();
  if (!m_pSendBuf) {
    m_pSendBuf = static_cast<unsigned char*>(CVMem::Allocate(kSendBuffer, __FILE__, __LINE__));
    if (!m_pSendBuf) {
      Event(VHTTP_NO_MEMORY);
      Release();
      return -1;
    }
  }
  // Reads from the count of bytes already sent, so a part the socket did not take is read again.
  // If each send is taken in full, 12000 bytes go out as 5120, 5120 and 1760.
  int n = m_pCurrent->ReadRequestData(m_pSendBuf, m_nBytesSent, kSendBuffer);
  int sent = n > 0 ? m_pSocket->Send(m_pSendBuf, n) : -1;
  if (sent > 0) {
    m_nBytesSent += sent;
    return sent;
  }
  if (sent == 0) return 0;  // would block: the sent state continues
  Event(VHTTP_SEND_ERROR);
  Release();
  return -3;
}

int CVHttpSocket::Receive() {
  if (!m_pSocket) return -4;
  if (!m_pRecvBuf) {
    m_pRecvBuf = static_cast<unsigned char*>(CVMem::Allocate(kRecvBuffer, __FILE__, __LINE__));
    if (!m_pRecvBuf) {
      Event(VHTTP_NO_MEMORY);
      Release();
      return -1;
    }
  }
  int got = m_pSocket->Receive(m_pRecvBuf, kRecvBuffer);
  // -2 means nothing to read yet. 0 is the peer's close, which is an error unless the body is
  // close-delimited; that test fails while headers are incomplete or a length was given.
  if (got == -2) return 0;
  if (got <= 0) {
    // A body that runs to the close of the connection ends here.
    if (got == 0 && m_answer.IsCloseDelimited()) {
      m_answer.SetPeerClosed();
      m_bAnswerDone = 1;
      Event(VHTTP_COMPLETE);
      Release();
      return 0;
    }
    Event(VHTTP_RECV_ERROR);
    Release();
    return -4;
  }
  // One piece can finish several stages, so the events follow from comparing before and after. A
  // short answer arriving whole gives status, headers and complete, without a data event.
  int statusBefore = m_answer.IsStatusLineDone();
  int headersBefore = m_answer.IsHeadersDone();
  int receivedBefore = m_answer.GetReceived();
  int r = m_answer.Feed(m_pRecvBuf, got);
  // Counts raw bytes including headers and chunk framing, unlike the parser's received count.
  m_nBytesReceived += got;
  m_nLastParse = r;
  if (r < 0) {
    Event(r == -1 ? VHTTP_NO_MEMORY : VHTTP_DATA_ERROR);
    Release();
    return r;
  }
  if (!statusBefore && m_answer.IsStatusLineDone()) {
    Event(VHTTP_STATUS);
    if (!m_pSocket || m_bStopped) return 0;
  }
  if (!headersBefore && m_answer.IsHeadersDone()) {
    CVString range, name("Content-Range"), value;
    int status = m_answer.GetStatus();
    // A range was asked for but the answer names none: with 200 or 400 this ends the exchange as
    // "no ranges" before the client takes the body for the requested part.
    if (m_pCurrent && m_pCurrent->GetHeader(CVString("Range"), range) && !m_answer.GetHeader(name, value) &&
        (status == 200 || status == 400)) {
      m_bAnswerDone = 1;
      Event(VHTTP_NO_RANGES);
      Release();
      return 0;
    }
    Event(VHTTP_HEADERS);
    if (!m_pSocket || m_bStopped) return 0;
  }
  if (!m_answer.IsComplete()) {
    // Raised only when body bytes were added; a piece holding just headers or chunk framing stays
    // silent.
    if (m_answer.GetReceived() > receivedBefore) Event(VHTTP_DATA);
    return 0;
  }
  m_bAnswerDone = 1;
  Event(VHTTP_COMPLETE);
  Release();
  return 0;
}

}  // namespace _kestu_vi
