// One HTTP connection of a client: the request being sent, the answer being
// parsed and a socket borrowed from the socket manager. Registered with the
// manager as a poll task; other threads only leave it actions (start,
// cancel). Socket state changes become numbered connection events for the
// client's callback.
#pragma once

#include <atomic>

#include "map/engine/dev/inc/vi/vos/VMutex.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/src/vi/com/http/VHttpRequestBase.h"
#include "map/engine/dev/src/vi/com/http/VHttpResponse.h"

namespace _kestu_vi {

class CVSocket;
class CVSocketMan;
class CVHttpSocket;

// callback(context, connection, flag): flag 0 = poll, 1 = event.
typedef int (*VHttpSocketProc)(void* context, CVHttpSocket* connection, int flag);

// Connection events.
enum {
  VHTTP_REQUEST_SET = 1,
  VHTTP_CONNECTING = 2,
  VHTTP_CONNECTED = 3,
  VHTTP_STATUS = 4,
  VHTTP_HEADERS = 5,
  VHTTP_DATA = 6,
  VHTTP_COMPLETE = 7,
  VHTTP_CONNECT_ERROR = 100,
  VHTTP_CONNECT_TIMEOUT = 101,
  VHTTP_SEND_ERROR = 102,
  VHTTP_SEND_TIMEOUT = 103,
  VHTTP_RECV_ERROR = 104,
  VHTTP_RECV_TIMEOUT = 105,
  VHTTP_DNS_ERROR = 106,
  VHTTP_DNS_TIMEOUT = 107,
  VHTTP_DATA_ERROR = 108,
  VHTTP_NO_MEMORY = 109,
  VHTTP_NO_RANGES = 110,
  // The server's certificate was not accepted (not tried again).
  VHTTP_TLS_REFUSED = 111,
};

class CVHttpSocket {
 public:
  CVHttpSocket();
  virtual ~CVHttpSocket();
  CVHttpSocket(const CVHttpSocket&) = delete;
  CVHttpSocket& operator=(const CVHttpSocket&) = delete;

  // Registers the poll task (starting the socket manager); 0 when the
  // manager's 256 sockets are taken.
  int Init();
  // Leaves the socket thread for good: the poll task is removed and the
  // socket released while the manager is between passes, so no callback
  // runs after it returns. Any thread but the socket thread.
  void Detach();
  void SetTimeOut(unsigned int ms) { m_nTimeOut = ms; }
  void SetCallback(VHttpSocketProc callback, void* context);
  // Socket thread (from the client's poll call): the pending request becomes
  // a clone of request; event 1; 1. 0 (nothing changes) for a request that
  // may not go out (CheckSendable).
  int SetRequest(CVHttpRequestBase* request);
  // Any thread: queue a start action and wake the socket thread.
  void PostRequest(const CVString& url);
  // Any thread: stopped; a non-empty key replaces the queued actions by one
  // cancel ("default_cancel_key").
  void PostCancel(const CVString& key);
  // Socket thread: forgets queued cancels, which are older than the request
  // just set (a pending request releases the held socket when it starts).
  void DropQueuedCancels();
  int IsBusy() const;
  int IsStopped() const { return m_bStopped.load(); }
  void SetStopped(int on) { m_bStopped = on; }
  void Shutdown();

  int GetEventCode() const { return m_nEventCode.load(); }
  CVHttpResponse& Answer() { return m_answer; }
  CVHttpRequestBase* CurrentRequest() { return m_pCurrent; }
  int GetBytesReceived() const { return m_nBytesReceived.load(); }
  void ClearBytesReceived() { m_nBytesReceived = 0; m_nLastParse = 0; }
  int GetLastParseResult() const { return m_nLastParse; }
  int GetActionCount();

 private:
  static void ProcessProc(void* arg);
  static void SocketStateProc(void* context);
  void Process();
  void OnSocketState();
  int Send();
  int Receive();
  void Event(int code);
  void Release();

  // ---- set before Init registers the task; cleared by Detach under both
  // manager locks; read on the socket thread under one of them ----
  VHttpSocketProc m_pfnCallback = nullptr;
  void* m_pContext = nullptr;
  int m_bRegistered = 0;
  CVSocketMan* m_pMan = nullptr;  // the manager registered with (lives while we do)

  // ---- any thread, atomic ----
  std::atomic<int> m_nEventCode{0};  // written on the socket thread
  std::atomic<int> m_bStopped{0};
  std::atomic<unsigned int> m_nTimeOut{10000};
  std::atomic<int> m_nBytesReceived{0};  // cleared by the client for a new record
  std::atomic<int> m_nLastParse{0};

  // ---- under m_actionLock ----
  CVMutex m_actionLock;
  CVArray<CVString> m_actions;

  // ---- socket thread only; the socket and the pending request also under
  // m_connLock ----
  CVMutex m_connLock;
  CVSocket* m_pSocket = nullptr;
  CVHttpRequestBase* m_pPending = nullptr;
  CVHttpRequestBase* m_pCurrent = nullptr;
  unsigned char* m_pSendBuf = nullptr;
  int m_nBytesSent = 0;
  int m_nRequestSize = 0;
  CVHttpResponse m_answer;
  unsigned char* m_pRecvBuf = nullptr;
  int m_bAnswerDone = 0;
};

}  // namespace _kestu_vi
